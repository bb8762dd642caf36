// The one three-way comparison of values, and the serial form of values over a buffer.
#pragma once

#include "core/rvalue.h"

class IBuffer;

// The math epsilon: numbers closer than it compare equal (math_set_epsilon changes it).
extern double Math_Epsilon;

// 0 equal, -1 lhs before rhs, 1 lhs after rhs (or not equal), -2 not ordered. report allows the
// conversion and "Illegal array use" messages; "Cannot compare unset variables" is always raised.
int RValue_Compare(const RValue* lhs, const RValue* rhs, double epsilon, bool report);

// Appends the serial form: the whole kind word (s32) and a payload chosen by it.
void RValue_Serialize(const RValue* value, IBuffer* buffer);
// Reads one serial form into value, overwriting it without a release (pass a fresh cell).
void RValue_Deserialize(RValue* value, IBuffer* buffer);
