// The math family: numbers, angles, vectors, kind tests and conversions. Its registration also
// adds the string, random, array, method and weak-reference rows in their fixed order.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

// Adds the family's 138 rows to the built-in function table.
void Math_RegisterBuiltins();

// Direct forms called by compiled scripts; each computes what its built-in computes.
double abs_Direct(double x);
double degtorad_Direct(double x);
double sign_Direct(double x);
double ord_Direct(const char* text);
double point_direction_Direct(float x1, float y1, float x2, float y2);
double lengthdir_x_Direct(float len, float dir);
double lengthdir_y_Direct(float len, float dir);
void max_Direct(RValue* result, int argc, RValue** args);
void min_Direct(RValue* result, int argc, RValue** args);

// Cores shared with the motion code.
float Math_PointDirection(float x1, float y1, float x2, float y2);
double Math_Round(double x);
// The compiled code's array owner stamp.
void ArrayOwner_Set(int64_t owner);

#define VX_BUILTIN(name) \
  void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

VX_BUILTIN(F_Abs);
VX_BUILTIN(F_Round);
VX_BUILTIN(F_Sin);
VX_BUILTIN(F_Cos);
VX_BUILTIN(F_Arccos);
VX_BUILTIN(F_Arcsin);
VX_BUILTIN(F_Min);
VX_BUILTIN(F_Max);
VX_BUILTIN(F_Choose);
VX_BUILTIN(F_Median);
VX_BUILTIN(F_Sqrt);
VX_BUILTIN(F_Sign);
VX_BUILTIN(F_PointDirection);
VX_BUILTIN(F_LengthdirX);
VX_BUILTIN(F_MathSetEpsilon);
VX_BUILTIN(F_MathGetEpsilon);
VX_BUILTIN(F_IsNan);
VX_BUILTIN(F_IsMatrix);
VX_BUILTIN(F_Instanceof);
