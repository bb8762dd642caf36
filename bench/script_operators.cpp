// The tagged value's cost: add, compare and concatenate through the compiled code's operators,
// beside the same loop on raw doubles.
#include <benchmark/benchmark.h>

#include "core/value_ops.h"
#include "script/value_operators.h"

// Pairs loops on plain doubles with the same loops through the RValue operators, so the difference
// is the price of the tagged value. Each arithmetic or compare iteration performs 1000 operations
// and reports them as items; the string concatenation does one. Sums carry over between
// iterations, while the compare loops start again from 0.
static void BM_RawDoubleAdd(benchmark::State& state) {
  double acc = 0, step = 1.5;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) acc += step;
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RawDoubleAdd);

static void BM_OperatorAdd(benchmark::State& state) {
  RValue acc = RValue_Real(0), step = RValue_Real(1.5);
  for (auto _ : state) {
    // The accumulator is both destination and left operand, the aliased case of the three-operand
    // form.
    for (int i = 0; i < 1000; ++i) RValueOp_Add_VV(&acc, &acc, &step);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_OperatorAdd);

static void BM_OperatorAddAssign(benchmark::State& state) {
  RValue acc = RValue_Real(0), step = RValue_Real(1.5);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) RValueOp_AddAssign_V(&acc, &step);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_OperatorAddAssign);

static void BM_RawDoubleCompare(benchmark::State& state) {
  double v = 0;
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      // The value runs from 1 to 1000, so 499 of the compares succeed in each iteration.
      v += 1;
      hits += v < 500;
    }
    benchmark::DoNotOptimize(hits);
    v = 0;
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RawDoubleCompare);

static void BM_OperatorCompare(benchmark::State& state) {
  RValue v = RValue_Real(0);
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      // Bumps the real field directly, so only the compare goes through an operator.
      v.real += 1;
      hits += RValueOp_Less_VI(&v, 500);
    }
    benchmark::DoNotOptimize(hits);
    v.real = 0;
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_OperatorCompare);

static void BM_OperatorConcat(benchmark::State& state) {
  RValue a, b, r = RValue_Undefined();
  RValue_InitCString(&a, "score: ");
  RValue_InitCString(&b, "1234");
  for (auto _ : state) {
    RValueOp_Add_VV(&r, &a, &b);
    benchmark::DoNotOptimize(r);
  }
  // The result still holds the string from the last iteration, so it is released along with both
  // operands.
  RValue_Release(&r);
  RValue_Release(&a);
  RValue_Release(&b);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OperatorConcat);
