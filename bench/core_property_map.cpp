// Member lookups: the object's property map against std::unordered_map with the same keys.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "core/property_map.h"

namespace {

// Times lookups in, and building of, a PropertyMap and a std::unordered_map over identical keys,
// so the two rows of one size compare directly. Both kinds of map store pointers into a vector of
// cells made before the timed loop, so filling a map creates no values. The Get pair fills its map
// once and then cycles through the keys; the Set pair makes a new map in each iteration.
std::vector<int32_t> Keys(int n) {
  std::vector<int32_t> keys;
  // For n = 4 the keys are 100000, 100003, 100006 and 100009: ascending and distinct, so each
  // insert adds a member.
  for (int i = 0; i < n; ++i) keys.push_back(100000 + i * 3);  // variable ids are dense from 100000
  return keys;
}

void BM_PropertyMapGet(benchmark::State& state) {
  const std::vector<int32_t> keys = Keys(static_cast<int>(state.range(0)));
  std::vector<RValue> cells(keys.size());
  PropertyMap map(8);
  for (size_t i = 0; i < keys.size(); ++i) map.Insert(keys[i], &cells[i]);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.Find(keys[i]));
    // Wrapping by comparison keeps a division out of the timed loop.
    if (++i == keys.size()) i = 0;
  }
}
BENCHMARK(BM_PropertyMapGet)->Arg(4)->Arg(16)->Arg(256);

void BM_UnorderedMapGet(benchmark::State& state) {
  const std::vector<int32_t> keys = Keys(static_cast<int>(state.range(0)));
  std::vector<RValue> cells(keys.size());
  std::unordered_map<int32_t, RValue*> map;
  for (size_t i = 0; i < keys.size(); ++i) map[keys[i]] = &cells[i];
  size_t i = 0;
  for (auto _ : state) {
    // The iterator is used without a test against end(), which holds because each key was inserted
    // above.
    benchmark::DoNotOptimize(map.find(keys[i])->second);
    if (++i == keys.size()) i = 0;
  }
}
BENCHMARK(BM_UnorderedMapGet)->Arg(4)->Arg(16)->Arg(256);

// Building a map of n members from empty (the set path, growth included).
void BM_PropertyMapSet(benchmark::State& state) {
  const std::vector<int32_t> keys = Keys(static_cast<int>(state.range(0)));
  std::vector<RValue> cells(keys.size());
  for (auto _ : state) {
    PropertyMap map(8);
    for (size_t i = 0; i < keys.size(); ++i) map.Insert(keys[i], &cells[i]);
    benchmark::DoNotOptimize(map.count);
  }
  // One item is one insert, so the rates for 4, 16 and 256 members can be compared.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_PropertyMapSet)->Arg(4)->Arg(16)->Arg(256);

void BM_UnorderedMapSet(benchmark::State& state) {
  const std::vector<int32_t> keys = Keys(static_cast<int>(state.range(0)));
  std::vector<RValue> cells(keys.size());
  for (auto _ : state) {
    std::unordered_map<int32_t, RValue*> map;
    for (size_t i = 0; i < keys.size(); ++i) map[keys[i]] = &cells[i];
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_UnorderedMapSet)->Arg(4)->Arg(16)->Arg(256);

}  // namespace
