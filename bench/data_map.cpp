// Map set, get and delete of many keys against std::unordered_map.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "core/value_ops.h"
#include "data/ds_map.h"

namespace {

// Runs three passes, set, get and delete of all keys, over the engine's map and over
// std::unordered_map. Each iteration starts from a new empty map, while the keys are made once
// outside the timing. Both sides use the same multiples of 1.5, as RValue on one and as plain
// double on the other.
std::vector<RValue> Keys(int64_t n) {
  std::vector<RValue> keys(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) keys[size_t(i)] = RValue_Real(double(i) * 1.5);
  return keys;
}

// range(0): keys, range(1): buckets (256 is what scripts get by default).
void BM_DSMap_SetGetDelete(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<RValue> keys = Keys(n);
  RValue value = RValue_Real(1);
  for (auto _ : state) {
    CDS_HashMap m(int32_t(state.range(1)));
    for (const RValue& k : keys) m.Set(&k, &value);
    double sum = 0;
    // The result is used without a null test, which relies on the pass above having set each key;
    // the sum comes to n.
    for (const RValue& k : keys) sum += m.FindElement(&k)->value.real;
    for (const RValue& k : keys) m.Delete(&k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n * 3);
}
// 1000000 keys over 1048576 buckets start at just under one key a bucket; 100000 over 256 come to
// about 391.
BENCHMARK(BM_DSMap_SetGetDelete)
    ->Args({1000000, 1 << 20})
    ->Args({100000, 256})
    ->Unit(benchmark::kMillisecond);

void BM_UnorderedMap_SetGetDelete(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<double> keys(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) keys[size_t(i)] = double(i) * 1.5;
  for (auto _ : state) {
    std::unordered_map<double, double> m;
    for (double k : keys) m[k] = 1;
    double sum = 0;
    for (double k : keys) sum += m.find(k)->second;
    for (double k : keys) m.erase(k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n * 3);
}
BENCHMARK(BM_UnorderedMap_SetGetDelete)->Arg(1000000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
