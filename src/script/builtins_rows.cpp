/*
 * Turns lists of rows into function table entries and keeps the implementations that other modules
 * supply by name. Builtin_AddRows settles each row as it is added, so Builtin_Provide affects only
 * rows added after it. The remaining helpers read text arguments and store results.
 */
#include "script/builtins_rows.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/value_ops.h"
#include "script/function_table.h"

namespace {

// Looked up once per registered row at every start-up, so by name rather than by a walk.
std::unordered_map<std::string, BuiltinFunction>& Provided() {
  // Created on first use, so it is ready even when a static initialiser elsewhere provides an
  // implementation.
  static std::unordered_map<std::string, BuiltinFunction> provided;
  return provided;
}

}  // namespace

void Builtin_Provide(const char* name, BuiltinFunction implementation) {
  // A second call with the same name replaces the first.
  Provided()[name] = implementation;
}

BuiltinFunction Builtin_Provided(const char* name) {
  const auto found = Provided().find(name);
  return found == Provided().end() ? nullptr : found->second;
}

void Builtin_ClearProvided() {
  Provided().clear();
}

void Builtin_AddRows(const BuiltinRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    BuiltinFunction fn = rows[i].implementation;
    if (!fn) fn = Builtin_Provided(rows[i].name);
    if (!fn) fn = F_BuiltinNotAvailable;
    FunctionTable_Add(rows[i].name, fn, rows[i].argumentCount);
  }
}

void F_BuiltinNotAvailable(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  RValue_Release(&result);
  if (DebugConsole && CurrentBuiltin)
    DebugConsole->WriteFormatted("%s: not available\n", BuiltinFunctionEntry_Name(CurrentBuiltin));
}

void Builtin_SetString(RValue& result, std::string_view text) {
  // Happens before text is read, so text must not view result's own string.
  RValue_Release(&result);
  RValue_InitStringN(&result, text.data(), text.size());
}

void Builtin_SetReal(RValue& result, double value) {
  RValue_Release(&result);
  result = RValue_Real(value);
}

std::string& Builtin_Scratch() {
  static std::string scratch;
  return scratch;
}

std::string_view Builtin_ArgText(const RValue* args, int index) {
  const RValue& v = args[index];
  if (v.Kind() == VALUE_STRING) {
    // A string argument is used in place: its record knows the byte length.
    if (!v.str || !v.str->text) return std::string_view();
    // Using the stored length keeps zero bytes inside the text; a converted value is measured up
    // to its first zero instead.
    return std::string_view(v.str->text, size_t(v.str->length));
  }
  const char* text = RValue_ArgString(args, index);
  return std::string_view(text, std::strlen(text));
}
