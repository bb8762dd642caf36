// Collector figures: small-struct allocation, a whole collection of a large live heap, and the
// pause of each incremental step against the per-frame budget.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <vector>

#include "core/clock.h"
#include "core/gc.h"
#include "core/gc_container.h"
#include "core/gc_internal.h"
#include "core/gc_worker.h"
#include "core/object.h"
#include "core/value_ops.h"

namespace {

constexpr int32_t kNext = 100000;  // member ids; no name table is needed
constexpr int32_t kValue = 100002;
constexpr int32_t kChains = 200000;

// Thread CPU time: a step that the scheduler preempts on a loaded machine is not charged for it.
int64_t CpuMicros() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

VXObjectBase* NewStruct() {
  return VXObjectBase::CreatePooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
}

void StoreObject(VXObjectBase* parent, int32_t id, VXObjectBase* child) {
  RValue* cell = parent->GetOrAddMemberById(id);
  *cell = RValue_Object(child);
  GC_WriteBarrier(parent, child);
}

// A load-time root holding n live structs as a tree of chains (each struct one real member).
VXObjectBase* BuildHeap(int n) {
  GC_SetBirthGeneration(4);
  VXObjectBase* root = NewStruct();
  GC_SetBirthGeneration(0);
  VXObjectBase* prev = root;
  for (int i = 0; i < n; ++i) {
    VXObjectBase* s = NewStruct();
    *s->GetOrAddMemberById(kValue) = RValue_Real(i);
    if (i % 64 == 0) {
      StoreObject(root, kChains + i / 64, s);
    } else {
      StoreObject(prev, kNext, s);
    }
    prev = s;
  }
  return root;
}

void TearDownHeap() {
  GC_CollectAll();
  GC_Reset();
  VXObjectBase::FreeAllPools();
  MemberCell_FreeAll();
}

void BM_AllocateSmallStruct(benchmark::State& state) {
  GC_SetEnabled(true);
  std::vector<VXObjectBase*> made;
  made.reserve(4096);
  for (auto _ : state) {
    VXObjectBase* s = NewStruct();
    *s->GetOrAddMemberById(kValue) = RValue_Real(1.0);
    *s->GetOrAddMemberById(kNext) = RValue_Real(2.0);
    made.push_back(s);
    if (made.size() == 4096) {
      state.PauseTiming();
      for (VXObjectBase* o : made) VXObjectBase::FreeNow(o, false);  // back to the pool
      made.clear();
      state.ResumeTiming();
    }
  }
  for (VXObjectBase* o : made) VXObjectBase::FreeNow(o, false);
  TearDownHeap();
}
BENCHMARK(BM_AllocateSmallStruct);

// A whole non-incremental collection of generation 3 over n live objects (nothing to free).
void BM_FullCollection(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BuildHeap(n);
  GC_Step(3);  // settle promotions
  for (auto _ : state) GC_Step(3);
  state.counters["objects"] = n;
  state.counters["ns_per_object"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  TearDownHeap();
}
BENCHMARK(BM_FullCollection)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Automatic incremental steps at the default 100 us budget over n live objects, with a trickle of
// garbage each frame. A step that starts in the collection's start or marking counts as a mark
// step; one that starts in the sweep, the frees or the compaction (or ends the collection) as a
// final step. max_step_us is the longest collector work of any one frame.
void BM_IncrementalStepPause(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BuildHeap(n);
  GC_SetFrameBudget(100);
  std::vector<int64_t> markSteps;
  std::vector<int64_t> markCpu;
  int64_t maxFinalStep = 0;
  int64_t maxFinalCpu = 0;
  int64_t maxStep = 0;
  int64_t steps = 0;
  int64_t finalSteps = 0;
  int64_t collections = 0;
  for (auto _ : state) {
    // One collection of generation 3, step by step, as the frame loop would run it.
    for (int i = 0; i < 64; ++i) NewStruct();
    GC_SetNextGeneration(3);  // every collection traces the whole heap
    do {
      const bool marking = gc_detail::phase <= gc_detail::kPhaseMarking;
      const int64_t t0 = Clock_Now();
      const int64_t c0 = CpuMicros();
      GC_Step(-1);
      const int64_t dt = Clock_Now() - t0;
      const int64_t dc = CpuMicros() - c0;
      ++steps;
      maxStep = std::max(maxStep, dt);
      if (marking && GC_CollectionInProgress() && gc_detail::phase <= gc_detail::kPhaseMarking) {
        markSteps.push_back(dt);
        markCpu.push_back(dc);
      } else {
        ++finalSteps;
        maxFinalStep = std::max(maxFinalStep, dt);
        maxFinalCpu = std::max(maxFinalCpu, dc);
      }
    } while (GC_CollectionInProgress());
    ++collections;
  }
  std::sort(markSteps.begin(), markSteps.end());
  std::sort(markCpu.begin(), markCpu.end());
  auto at = [](const std::vector<int64_t>& v, double q) {
    return v.empty() ? 0.0
                     : static_cast<double>(v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))]);
  };
  state.counters["mark_step_p50_us"] = at(markSteps, 0.5);
  state.counters["mark_step_p99_us"] = at(markSteps, 0.99);
  state.counters["max_mark_step_us"] = at(markSteps, 1.0);
  state.counters["mark_cpu_p99_us"] = at(markCpu, 0.99);
  state.counters["max_mark_cpu_us"] = at(markCpu, 1.0);
  state.counters["max_final_step_us"] = static_cast<double>(maxFinalStep);
  state.counters["max_final_cpu_us"] = static_cast<double>(maxFinalCpu);
  state.counters["max_step_us"] = static_cast<double>(maxStep);
  state.counters["final_steps_per_collection"] =
      static_cast<double>(finalSteps) / static_cast<double>(collections);
  state.counters["steps_per_collection"] = static_cast<double>(steps) / static_cast<double>(collections);
  TearDownHeap();
}
BENCHMARK(BM_IncrementalStepPause)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Freeing objects that are still gray, while a collection of n live objects has a deep gray
// stack: the free must not search the stack.
void BM_FreeWhileGray(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  VXObjectBase* root = BuildHeap(n);
  GC_SetFrameBudget(100);
  std::vector<VXObjectBase*> gray;
  int64_t depth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    gray.clear();
    // Fresh young structs in the old root's members: remembered, so the next start grays them.
    for (int i = 0; i < 256; ++i) {
      VXObjectBase* s = NewStruct();
      StoreObject(root, kChains + n + i, s);
      gray.push_back(s);
    }
    while (GC_CollectionInProgress()) GC_Step(-1);
    GC_SetNextGeneration(0);
    GC_Step(-1);
    while (gc_detail::phase != gc_detail::kPhaseMarking) GC_Step(-1);
    depth += gc_detail::grayCount;
    for (int i = 0; i < 256; ++i) *root->GetOrAddMemberById(kChains + n + i) = RValue_Real(0);
    state.ResumeTiming();
    for (VXObjectBase* s : gray) VXObjectBase::FreeNow(s, false);
  }
  state.counters["gray_stack_entries"] = static_cast<double>(depth) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * 256);
  while (GC_CollectionInProgress()) GC_Step(-1);
  TearDownHeap();
}
// Each iteration runs a whole young collection outside the timing: a fixed count keeps it short.
BENCHMARK(BM_FreeWhileGray)->Arg(1000000)->Iterations(20)->Unit(benchmark::kMicrosecond);

GCObjectContainer* g_benchContainer;
int ContainerRoot(VXObjectBase** out, int max) {
  if (max < 1 || g_benchContainer == nullptr) return 0;
  out[0] = g_benchContainer;
  return 1;
}

// A young collection (generation 0 or 1) while n old objects are pinned in the load-time global
// container, which is also an extra root as the runner makes it: what the container costs each
// frame beyond the young objects themselves.
void BM_YoungCollectionWithOldPinnedObjects(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int g = static_cast<int>(state.range(1));
  GC_SetBirthGeneration(4);
  auto* container = new GCObjectContainer();
  GC_SetBirthGeneration(0);
  GC_SetGlobalContainer(container);
  g_benchContainer = container;
  GC_SetExtraRootsHook(ContainerRoot);
  for (int i = 0; i < n; ++i) {
    VXObjectBase* s = NewStruct();
    *s->GetOrAddMemberById(kValue) = RValue_Real(i);
    GC_PinObject(s);
  }
  GC_Step(2);  // promoted to generation 2, as the collections that climb leave them
  GC_Step(3);
  GC_WaitForWorker();
  for (auto _ : state) {
    for (int i = 0; i < 16; ++i) NewStruct();  // a little young garbage each frame
    GC_Step(g);
  }
  state.counters["pinned"] = n;
  GC_SetExtraRootsHook(nullptr);
  g_benchContainer = nullptr;
  GC_SetGlobalContainer(nullptr);
  TearDownHeap();
}
BENCHMARK(BM_YoungCollectionWithOldPinnedObjects)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMicrosecond);

// Stores of young structs into the load-time root holding n young structs, each store entering
// its struct in generation 0's remembered set and a forget taking it out again: outside a
// collection, and while a collection of generation 0 has grayed part of that set (the inserts and
// removes the running scan must guard against).
void BM_OldToYoungStore(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool graying = state.range(1) != 0;
  GC_SetBirthGeneration(4);
  VXObjectBase* root = NewStruct();
  GC_SetBirthGeneration(0);
  for (int i = 0; i < n; ++i) StoreObject(root, kChains + i, NewStruct());
  std::vector<VXObjectBase*> pool(1024);
  for (VXObjectBase*& s : pool) s = NewStruct();
  if (graying) {
    GC_SetFrameBudget(1000000000);
    GC_SetStepEntryLimit(n / 3);
    GC_SetNextGeneration(0);
    for (int i = 0;
         i < 100 && !(gc_detail::phase == gc_detail::kPhaseRoots && gc_detail::RootScanCursor() > 0); ++i)
      GC_Step(-1);
    if (gc_detail::phase != gc_detail::kPhaseRoots)
      state.SkipWithError("the scan of the remembered set was not reached");
  }
  size_t i = 0;
  for (auto _ : state) {
    VXObjectBase* s = pool[i++ & 1023];
    StoreObject(root, kNext, s);
    GC_ForgetObject(s);
  }
  state.counters["remembered"] = n;
  GC_SetStepEntryLimit(0);
  GC_SetFrameBudget(100);
  *root->GetOrAddMemberById(kNext) = RValue_Real(0);
  TearDownHeap();
}
BENCHMARK(BM_OldToYoungStore)->Args({10000, 0})->Args({10000, 1})->Args({100000, 0})->Args({100000, 1});

}  // namespace
