// The random built-ins over the global generator (builtins_rng.h).
#pragma once

#include <cstdint>

#include "core/rvalue.h"

double random_Direct(double x);
double random_range_Direct(double a, double b);
int64_t irandom_range_Direct(int64_t a, int64_t b);
// irandom: 0 to n inclusive, on either side of 0.
int64_t Random_Irandom(int64_t n);

#ifndef VX_BUILTIN
#define VX_BUILTIN(name) \
  void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
#endif

VX_BUILTIN(F_Random);
VX_BUILTIN(F_RandomRange);
VX_BUILTIN(F_Irandom);
VX_BUILTIN(F_IrandomRange);
VX_BUILTIN(F_RandomSetSeed);
VX_BUILTIN(F_RandomGetSeed);
VX_BUILTIN(F_Randomize);
