// List and grid operations.
#include <benchmark/benchmark.h>

#include "core/value_ops.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"

namespace {

// Times appending to a list and searching it, sorting a list in both directions, and region and
// disk operations on a square grid. The append benchmark builds a new list in each iteration; the
// other two prepare their data once and reuse it.
void BM_List_AppendFind(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  for (auto _ : state) {
    CDS_List l;
    for (int32_t i = 0; i < n; ++i) {
      RValue v = RValue_Real(i);
      l.Append(&v);
    }
    // This value sits at the last index alone, so a search from the front has to pass all n
    // elements.
    RValue last = RValue_Real(n - 1);
    benchmark::DoNotOptimize(l.FindIndex(&last));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_List_AppendFind)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_List_Sort(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  CDS_List l;
  for (int32_t i = 0; i < n; ++i) {
    // 7919 shares no factor with 100000, so each value from 0 to 99999 appears once, scattered: 0,
    // 7919, 15838. The product fits int32_t up to i = 271181.
    RValue v = RValue_Real(double((i * 7919) % n));
    l.Append(&v);
  }
  for (auto _ : state) {
    // Alternating the direction means a sort does not start from data already in its order.
    l.Sort(true);
    l.Sort(false);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_List_Sort)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Grid_RegionOps(benchmark::State& state) {
  const int32_t w = int32_t(state.range(0));
  CDS_Grid2D g(w, w);
  RValue one = RValue_Real(1), two = RValue_Real(2);
  RValue out = RValue_Real(0);
  for (auto _ : state) {
    // Setting the cells to 1 first keeps the additions from piling up: after the add each
    // iteration sees 3 in each cell.
    g.ApplyRegion(DS_CELL_SET, 0, 0, w - 1, w - 1, &one);
    g.ApplyRegion(DS_CELL_ADD, 0, 0, w - 1, w - 1, &two);
    g.RegionSum(&out, 0, 0, w - 1, w - 1);
    g.DiskMax(&out, w / 2.0, w / 2.0, w / 4.0);
    benchmark::DoNotOptimize(out.real);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(w) * w * 3);
}
BENCHMARK(BM_Grid_RegionOps)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
