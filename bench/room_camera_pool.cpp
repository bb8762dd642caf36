// Making n cameras at run time: each takes the lowest free slot from the pool's search start,
// which must not mean a search from there every time; and destroying them, each found by its id.
// The time per camera of the 8n row should match the n row's (flat, not 8x).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "room/camera.h"

namespace {

void BM_CameraCreate(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    CameraPool.FreeAll();
    CameraPool.slots.assign(size_t(n) + 1, nullptr);
    state.ResumeTiming();
    for (int32_t i = 0; i < n; ++i) benchmark::DoNotOptimize(CameraPool.Create());
  }
  CameraPool.FreeAll();
  state.counters["per_create"] =
      benchmark::Counter(double(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CameraCreate)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

// n cameras made, then destroyed oldest first.
void BM_CameraDestroy(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    CameraPool.FreeAll();
    CameraPool.slots.assign(size_t(n) + 1, nullptr);
    for (int32_t i = 0; i < n; ++i) CameraPool.Create();
    state.ResumeTiming();
    for (int32_t i = 0; i < n; ++i) CameraPool.Remove(i);
  }
  CameraPool.FreeAll();
  state.counters["per_destroy"] =
      benchmark::Counter(double(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CameraDestroy)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
