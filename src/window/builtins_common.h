// Helpers of the window area's built-in families.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rvalue.h"
#include "script/builtins_rows.h"

#define VX_BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

// Hands implementations over by name, unless another area already provided one.
void WindowBuiltins_Provide(const BuiltinRow* rows, size_t count);
template <size_t N>
void WindowBuiltins_Provide(const BuiltinRow (&rows)[N]) {
  WindowBuiltins_Provide(rows, N);
}
// Adds the rows whose names the table does not hold yet (the owning family may have added them
// with the provided implementations already).
void WindowBuiltins_AddMissing(const BuiltinRow* rows, size_t count);
template <size_t N>
void WindowBuiltins_AddMissing(const BuiltinRow (&rows)[N]) {
  WindowBuiltins_AddMissing(rows, N);
}
inline double Truth(bool b) { return b ? 1.0 : 0.0; }
