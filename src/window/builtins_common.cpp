/*
 * Offers built-in implementations by name, where the first one provided wins, and adds rows for
 * names the function table lacks.
 */
#include "window/builtins_common.h"

#include "script/function_table.h"

void WindowBuiltins_Provide(const BuiltinRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (rows[i].implementation && !Builtin_Provided(rows[i].name)) Builtin_Provide(rows[i].name, rows[i].implementation);
}

void WindowBuiltins_AddMissing(const BuiltinRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (FunctionTable_Find(rows[i].name) >= 0) continue;
    // Copied because the caller's row is const and its implementation may be replaced.
    BuiltinRow row = rows[i];
    if (BuiltinFunction provided = Builtin_Provided(row.name)) row.implementation = provided;
    Builtin_AddRows(&row, 1);
  }
}
