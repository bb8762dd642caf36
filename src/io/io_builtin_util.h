// Small result and argument helpers shared by the io built-in families.
#pragma once

#include <string>

#include "core/rvalue.h"
#include "core/value_ops.h"

#define IO_BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

inline void Io_SetReal(RValue& result, double d) {
  RValue_Release(&result);
  result = RValue_Real(d);
}

inline void Io_SetText(RValue& result, const std::string& text) {
  RValue_Release(&result);
  RValue_InitStringN(&result, text.data(), text.size());
}

inline bool Io_IsString(const RValue& v) {
  return (v.kind & KIND_MASK) == VALUE_STRING;
}

// The value as text the way scripts print it.
std::string Io_ValueText(const RValue* value);
