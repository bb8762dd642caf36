// Registration helpers shared by the built-in families.
//
// A family's registration routine adds its rows in a fixed order, including rows whose
// implementations live in other modules. Those modules hand their implementations over by name
// with Builtin_Provide before the families register (or swap them in later with
// FunctionTable_Replace); a row with neither gets a stand-in that logs and returns undefined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/rvalue.h"

struct BuiltinRow {
  const char* name;
  BuiltinFunction implementation;  // null: take the provided one
  int32_t argumentCount;           // -1 any number
};

void Builtin_Provide(const char* name, BuiltinFunction implementation);
BuiltinFunction Builtin_Provided(const char* name);
void Builtin_ClearProvided();
void Builtin_AddRows(const BuiltinRow* rows, size_t count);
template <size_t N>
void Builtin_AddRows(const BuiltinRow (&rows)[N]) {
  Builtin_AddRows(rows, N);
}
// The stand-in for a row nobody implements: writes "<name>: not available" to the debug console.
void F_BuiltinNotAvailable(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);

// Result helpers: the result cell is released first, so a built-in may overwrite what it set.
void Builtin_SetString(RValue& result, std::string_view text);
void Builtin_SetReal(RValue& result, double value);
// A scratch string for building texts; reused, so texts built by one call are gone by the next.
std::string& Builtin_Scratch();
// The argument as a text view (RValue_ArgString's rule: numbers are converted, never null).
std::string_view Builtin_ArgText(const RValue* args, int index);
