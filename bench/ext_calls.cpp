// external_call of a two-double function against calling the same function pointer directly.
#include <benchmark/benchmark.h>

#include "core/value_ops.h"
#include "ext/dll_call.h"
#include "ext/ext_builtins.h"

// Both benchmarks end in this function, kept out of line so that each iteration pays for a real
// call.
extern "C" __attribute__((noinline)) double bench_add(double a, double b) {
  return a + b;
}

namespace {

int g_library;
// The loader hooks ignore the names passed in: opening yields the address of g_library and every
// symbol resolves to bench_add, so no bench.so has to exist.
void* openAny(const char*) { return &g_library; }
void* symbolAdd(void*, const char*) { return reinterpret_cast<void*>(&bench_add); }
void closeNone(void*) {}

void BM_DirectPointer(benchmark::State& state) {
  // The volatile pointer is read again on each pass, so the compiler cannot turn the call into a
  // direct one.
  double (*volatile fn)(double, double) = &bench_add;
  double x = 0;
  for (auto _ : state) {
    x = fn(x, 1.0);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_DirectPointer);

void BM_ExternalCall(benchmark::State& state) {
  DLL_SetSystem({openAny, symbolAdd, closeNone});
  const int32_t flags[2] = {0, 0};
  const int32_t id = DLL_Define("bench.so", "bench_add", 0, 2, flags, false);
  RValue args[3] = {RValue_Real(id), RValue_Real(0), RValue_Real(1)};
  RValue result = RValue_Undefined();
  for (auto _ : state) {
    F_ExternalCall(result, nullptr, nullptr, 3, args);
    // Feeding the sum back makes each call depend on the one before, as x does in the direct loop.
    args[1].real = result.real;
    benchmark::DoNotOptimize(result.real);
  }
  DLL_Reset();
  DLL_SetSystem({});
}
BENCHMARK(BM_ExternalCall);

}  // namespace
