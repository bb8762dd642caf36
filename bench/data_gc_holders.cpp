// The longest incremental mark step of one collection over n live structs, by what holds them: one
// array, one ds_list, one ds_map, one grid, or a chain of members. Every holder should keep its
// steps near the 100 us budget (max_mark_step_us), however many objects it holds.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>

#include "core/array.h"
#include "core/clock.h"
#include "core/gc.h"
#include "core/gc_container.h"
#include "core/gc_internal.h"
#include "core/gc_worker.h"
#include "core/object.h"
#include "core/value_ops.h"
#include "data/ds_grid.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "data/ds_map.h"

namespace {

// Finds the longest single mark step of a collection while n structs hang from one holder of a
// chosen kind. Build makes the holder and its structs; the benchmark then calls GC_Step until the
// collection ends and keeps the maximum of the marking steps, by clock and by thread CPU time. The
// collector, the ds tables and g_container are shared by the whole process, so each run sets them
// up first and takes them down at the end.
constexpr int32_t kNext = 100000;  // member ids; no name table is needed
constexpr int32_t kHeld = 100001;

// The values index kHolderNames and are also the first benchmark argument, so both lists must keep
// the same order.
enum Holder : int { kArray, kList, kMap, kGrid, kChain };
const char* const kHolderNames[] = {"array", "ds_list", "ds_map", "grid", "member_chain"};

// Counts the calling thread's CPU time alone, so a step that is long by the clock but short here
// was spent waiting, not marking.
int64_t CpuMicros() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

VXObjectBase* NewStruct() {
  return VXObjectBase::CreatePooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
}

GCObjectContainer* g_container;
// Writes at most one root and returns how many it wrote: 0 when there is no room or no container
// is set.
int ContainerRoot(VXObjectBase** out, int max) {
  if (max < 1 || g_container == nullptr) return 0;
  out[0] = g_container;
  return 1;
}

// n structs held by one holder of the kind, reachable from the pinned root.
void Build(int kind, int n, VXObjectBase* root) {
  switch (kind) {
    case kArray: {
      RValue arr;
      RValue_InitArray(&arr, RValue_ArrayCreate());
      // Until the array is stored in the root's member just this local refers to it, so it is
      // rooted while NewStruct allocates.
      GCRootScope scope(arr.arr);
      // Going down from n - 1 makes the first write reach the highest index, so later writes fall
      // inside the array.
      for (int i = n - 1; i >= 0; --i) {
        RValue v = RValue_Object(NewStruct());
        RValue_AssignIndexed(&arr, &v, nullptr, i);
      }
      RValue* cell = root->GetOrAddMemberById(kHeld);
      *cell = arr;
      // The root was made with birth generation 4 and the array with 0, so the collector must be
      // told of this old-to-young reference.
      GC_WriteBarrier(root, arr.arr);
      break;
    }
    case kList: {
      CDS_List* l = DS_Lists.At(DSList_New());
      for (int i = 0; i < n; ++i) {
        RValue v = RValue_Object(NewStruct());
        l->Append(&v);
      }
      break;
    }
    case kMap: {
      CDS_HashMap* m = DS_Maps.At(DSMap_New());
      for (int i = 0; i < n; ++i) {
        RValue k = RValue_Real(i), v = RValue_Object(NewStruct());
        m->Add(&k, &v);
      }
      break;
    }
    case kGrid: {
      // The smallest square with room for n: 125000 gives side 354 (125316 cells, 316 left unset),
      // 1000000 gives exactly 1000.
      const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
      CDS_Grid2D* g = DS_Grids.At(DSGrid_New(side, side));
      for (int i = 0; i < n; ++i) {
        RValue v = RValue_Object(NewStruct());
        g->Set(i % side, i / side, &v);
      }
      break;
    }
    default: {
      // Each struct is reachable just through the one before it, so marking discovers them one at
      // a time.
      VXObjectBase* prev = root;
      for (int i = 0; i < n; ++i) {
        VXObjectBase* s = NewStruct();
        RValue* cell = prev->GetOrAddMemberById(prev == root ? kHeld : kNext);
        *cell = RValue_Object(s);
        GC_WriteBarrier(prev, s);
        prev = s;
      }
      break;
    }
  }
}

void BM_WorstMarkStepByHolder(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  GC_SetEnabled(true);
  GC_SetBirthGeneration(4);
  g_container = new GCObjectContainer();
  VXObjectBase* root = NewStruct();
  GC_SetBirthGeneration(0);
  GC_SetGlobalContainer(g_container);
  GC_SetExtraRootsHook(ContainerRoot);
  GC_PinObject(root);
  Build(kind, n, root);
  GC_SetFrameBudget(100);
  GC_CollectAll();
  int64_t maxStep = 0, maxCpu = 0, steps = 0;
  for (auto _ : state) {
    GC_SetNextGeneration(3);  // the whole heap, step by step as the frame loop runs it
    do {
      // Read before the step, because GC_Step can move the collection to another phase.
      const bool marking = gc_detail::phase <= gc_detail::kPhaseMarking;
      const int64_t t0 = Clock_Now();
      const int64_t c0 = CpuMicros();
      GC_Step(-1);
      const int64_t dt = Clock_Now() - t0, dc = CpuMicros() - c0;
      // A step counts if it both began and ended in marking; the one that passes into a later
      // phase is left out.
      if (marking && GC_CollectionInProgress() && gc_detail::phase <= gc_detail::kPhaseMarking) {
        maxStep = std::max(maxStep, dt);
        maxCpu = std::max(maxCpu, dc);
        ++steps;
      }
    } while (GC_CollectionInProgress());
  }
  state.SetLabel(kHolderNames[kind]);
  state.counters["max_mark_step_us"] = static_cast<double>(maxStep);
  state.counters["max_mark_cpu_us"] = static_cast<double>(maxCpu);
  state.counters["mark_steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
  // The holders, the pin and the root hook go before the last collection, so that it can reclaim
  // the structs; the pools are freed after it.
  DS_FreeAll();
  GC_UnpinObject(root);
  GC_SetExtraRootsHook(nullptr);
  GC_SetGlobalContainer(nullptr);
  g_container = nullptr;
  GC_CollectAll();
  GC_Reset();
  VXObjectBase::FreeAllPools();
  MemberCell_FreeAll();
}
BENCHMARK(BM_WorstMarkStepByHolder)
    ->ArgsProduct({{kArray, kList, kMap, kGrid, kChain}, {125000, 1000000}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
