/*
 * Draws random numbers from the shared generator, both for compiled scripts and for the table's
 * built-ins. The F_ functions convert their arguments, call the direct forms and store a real, so
 * both routes give the same distribution. Each draw advances the one generator, so the number and
 * order of calls affect later results.
 */
#include "script/builtins_random.h"

#include "core/clock.h"
#include "core/value_ops.h"
#include "script/builtins_rng.h"

double random_Direct(double x) {
  return x * Rng_Real(1.0);
}

double random_range_Direct(double a, double b) {
  const double low = a < b ? a : b;
  const double high = a < b ? b : a;
  // The bounds may come in either order; equal bounds give that value but still use up a draw.
  return low + (high - low) * Rng_Real(1.0);
}

// Spans are counted in unsigned arithmetic so the extreme 64-bit arguments cannot overflow; for
// every other argument the draw is exactly "modulo span + 1".
int64_t Random_Irandom(int64_t n) {
  if (n >= 0) return int64_t(Rng_Uint64Below(uint64_t(n) + 1));
  // For n = -5 the magnitude is 5, the draw is 0 to 5 and the result 0 to -5.
  return -int64_t(Rng_Uint64Below((0u - uint64_t(n)) + 1));
}

int64_t irandom_range_Direct(int64_t a, int64_t b) {
  const int64_t low = a < b ? a : b;
  const int64_t high = a < b ? b : a;
  const uint64_t span = uint64_t(high) - uint64_t(low) + 1;  // 0 stands for 2^64
  // For -3 and 2 the span is 6; a draw of 5 added to -3 wraps round in unsigned arithmetic to 2.
  return int64_t(uint64_t(low) + Rng_Uint64Below(span));
}

namespace {

void SetReal(RValue& result, double v) {
  RValue_Release(&result);
  result = RValue_Real(v);
}

}  // namespace

VX_BUILTIN(F_Random) {
  // result is overwritten before the arguments are read, so it must not be one of them.
  SetReal(result, 0);
  result.real = random_Direct(RValue_ArgReal(args, 0));
}

VX_BUILTIN(F_RandomRange) {
  SetReal(result, 0);
  // Separate locals fix the conversion order, which C++ leaves open for arguments within one call.
  const double a = RValue_ArgReal(args, 0);
  const double b = RValue_ArgReal(args, 1);
  result.real = random_range_Direct(a, b);
}

VX_BUILTIN(F_Irandom) {
  SetReal(result, 0);
  result.real = double(Random_Irandom(RValue_ArgInt64(args, 0)));
}

VX_BUILTIN(F_IrandomRange) {
  SetReal(result, 0);
  const int64_t a = RValue_ArgInt64(args, 0);
  const int64_t b = RValue_ArgInt64(args, 1);
  // A double holds integers exactly only up to 2^53, so larger draws are rounded.
  result.real = double(irandom_range_Direct(a, b));
}

VX_BUILTIN(F_RandomSetSeed) {
  SetReal(result, 0);
  Rng_Seed(RValue_ArgUInt32(args, 0));
}

VX_BUILTIN(F_RandomGetSeed) {
  SetReal(result, double(Rng_GetSeed()));
}

VX_BUILTIN(F_Randomize) {
  SetReal(result, double(Rng_SeedFromTime(Clock_Now() + Clock_Base())));
}
