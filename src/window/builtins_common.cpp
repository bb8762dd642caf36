#include "window/builtins_common.h"

#include <cstring>

#include "script/function_table.h"

void WindowBuiltins_Provide(const BuiltinRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (rows[i].implementation && !Builtin_Provided(rows[i].name)) Builtin_Provide(rows[i].name, rows[i].implementation);
}

void WindowBuiltins_AddMissing(const BuiltinRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    bool present = false;
    for (int32_t r = 0; r < FunctionTable_Count && !present; ++r)
      present = std::strcmp(BuiltinFunctionEntry_Name(&FunctionTable[r]), rows[i].name) == 0;
    if (present) continue;
    BuiltinRow row = rows[i];
    if (BuiltinFunction provided = Builtin_Provided(row.name)) row.implementation = provided;
    Builtin_AddRows(&row, 1);
  }
}
