// random and irandom per call, as the core draws and through the built-in row.
#include <benchmark/benchmark.h>

#include "core/value_ops.h"
#include "script/builtins_random.h"
#include "script/builtins_rng.h"

namespace {

// Times one draw per iteration at each layer: the bare generator step, the core functions taking
// plain numbers, and the built-ins taking RValue arguments. Comparing a core row with its built-in
// row shows what the script-facing call adds.
void BM_RngNext(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(Rng_Next());
}
BENCHMARK(BM_RngNext);

void BM_Random_Direct(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(random_Direct(100.0));
}
BENCHMARK(BM_Random_Direct);

void BM_Irandom_Core(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(Random_Irandom(100));
}
BENCHMARK(BM_Irandom_Core);

void BM_Random_Builtin(benchmark::State& st) {
  // Argument and result are built once, so the loop times the call and not their setup.
  RValue arg = RValue_Real(100.0);
  RValue result = RValue_Undefined();
  for (auto _ : st) {
    F_Random(result, nullptr, nullptr, 1, &arg);
    benchmark::DoNotOptimize(result.real);
  }
}
BENCHMARK(BM_Random_Builtin);

void BM_Irandom_Builtin(benchmark::State& st) {
  RValue arg = RValue_Real(100.0);
  RValue result = RValue_Undefined();
  for (auto _ : st) {
    F_Irandom(result, nullptr, nullptr, 1, &arg);
    benchmark::DoNotOptimize(result.real);
  }
}
BENCHMARK(BM_Irandom_Builtin);

}  // namespace
