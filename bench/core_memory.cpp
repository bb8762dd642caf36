// Memory manager pools against the C heap for the small sizes the engine allocates most.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/memory_manager.h"

namespace {

constexpr int kBatch = 1000;

void PoolsOn() {
  MemMgr_EnableBuckets(true);
}

void BM_MemMgr_AllocFree(benchmark::State& state) {
  PoolsOn();
  const size_t size = size_t(state.range(0));
  for (auto _ : state) {
    void* p = MemMgr_Alloc(size, __FILE__, __LINE__, false);
    benchmark::DoNotOptimize(p);
    MemMgr_Free(p);
  }
}

void BM_MemMgr_AllocClearFree(benchmark::State& state) {
  PoolsOn();
  const size_t size = size_t(state.range(0));
  for (auto _ : state) {
    void* p = MemMgr_Alloc(size, __FILE__, __LINE__, true);
    benchmark::DoNotOptimize(p);
    MemMgr_Free(p);
  }
}

void BM_Malloc_Free(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  for (auto _ : state) {
    void* p = malloc(size);
    benchmark::DoNotOptimize(p);
    free(p);
  }
}

void BM_Calloc_Free(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  for (auto _ : state) {
    void* p = calloc(1, size);
    benchmark::DoNotOptimize(p);
    free(p);
  }
}

// kBatch live blocks at once, freed in allocation order: beyond what a per-thread cache holds.
void BM_MemMgr_Batch(benchmark::State& state) {
  PoolsOn();
  const size_t size = size_t(state.range(0));
  std::vector<void*> held(kBatch);
  for (auto _ : state) {
    for (void*& p : held) p = MemMgr_Alloc(size, __FILE__, __LINE__, false);
    benchmark::DoNotOptimize(held.data());
    for (void* p : held) MemMgr_Free(p);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Malloc_Batch(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  std::vector<void*> held(kBatch);
  for (auto _ : state) {
    for (void*& p : held) p = malloc(size);
    benchmark::DoNotOptimize(held.data());
    for (void* p : held) free(p);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// Mixed sizes 8..512 bytes: frees land on pages of different classes one after another.
std::vector<size_t> MixedSizes() {
  std::vector<size_t> sizes(kBatch);
  uint32_t x = 99;
  for (size_t& s : sizes) {
    x = x * 1103515245u + 12345u;
    s = 8 + (x >> 16) % 505;
  }
  return sizes;
}

void BM_MemMgr_Mixed(benchmark::State& state) {
  PoolsOn();
  const std::vector<size_t> sizes = MixedSizes();
  std::vector<void*> held(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i)
      held[size_t(i)] = MemMgr_Alloc(sizes[size_t(i)], __FILE__, __LINE__, false);
    benchmark::DoNotOptimize(held.data());
    for (void* p : held) MemMgr_Free(p);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Malloc_Mixed(benchmark::State& state) {
  const std::vector<size_t> sizes = MixedSizes();
  std::vector<void*> held(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) held[size_t(i)] = malloc(sizes[size_t(i)]);
    benchmark::DoNotOptimize(held.data());
    for (void* p : held) free(p);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int s : {16, 32, 64, 128, 256}) b->Arg(s);
}

BENCHMARK(BM_MemMgr_AllocFree)->Apply(Sizes);
BENCHMARK(BM_Malloc_Free)->Apply(Sizes);
BENCHMARK(BM_MemMgr_AllocClearFree)->Apply(Sizes);
BENCHMARK(BM_Calloc_Free)->Apply(Sizes);
BENCHMARK(BM_MemMgr_Batch)->Apply(Sizes);
BENCHMARK(BM_Malloc_Batch)->Apply(Sizes);
BENCHMARK(BM_MemMgr_Mixed);
BENCHMARK(BM_Malloc_Mixed);
BENCHMARK(BM_MemMgr_AllocFree)->Apply(Sizes)->Threads(4)->Name("BM_MemMgr_AllocFree_4threads");
BENCHMARK(BM_Malloc_Free)->Apply(Sizes)->Threads(4)->Name("BM_Malloc_Free_4threads");

}  // namespace
