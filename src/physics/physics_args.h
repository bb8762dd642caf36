// Script numbers reach the physics library only when a float holds them: a NaN, an infinity or a
// value beyond float range, once in the world, spreads to every body it touches at the next step.
#pragma once

#include <cmath>
#include <limits>

#include "core/rvalue.h"

// True when a float holds v finitely: v is the product or sum a built-in would hand the library,
// worked out in double, where it cannot overflow first.
inline bool Physics_FloatFits(double v) {
  return std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}
// Raises "<built-in>: a value it gives the physics library is not a finite number", for numbers
// that fit one by one but not once converted or combined.
void Physics_RefuseOverflow(const char* builtin);

// True for a number argument no float holds finitely.
bool Physics_ArgNotFinite(const RValue& value);
// Raises "<built-in>: argument <n> is not a finite number" for the row whose implementation is fn.
void Physics_RefuseNotFinite(BuiltinFunction fn, int index);

// A built-in that refuses any argument Physics_ArgNotFinite names, before it does anything.
template <BuiltinFunction Fn>
void Physics_Finite(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
  for (int i = 0; i < argc; ++i)
    if (Physics_ArgNotFinite(args[i])) return Physics_RefuseNotFinite(&Physics_Finite<Fn>, i);
  Fn(result, self, other, argc, args);
}
