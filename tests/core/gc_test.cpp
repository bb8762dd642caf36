#include "core/gc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/method.h"
#include "core/weak_ref.h"
#include "gc_fixture.h"

namespace {

using gctest::IsRegistered;
using gctest::Member;
using gctest::NewStruct;
using gctest::Store;

using GCCollectTest = gctest::GCTest;

TEST_F(GCCollectTest, UnreachableObjectsGoWhileAStoreIntoTheLoadTimeRootKeepsItsObject) {
  VXObjectBase* kept = NewStruct();
  VXObjectBase* lost = NewStruct();
  VXObjectBase* keptChild = NewStruct();
  Store(root, "kept", kept);
  Store(kept, "child", keptChild);
  EXPECT_EQ(root->generation, 4);
  EXPECT_EQ(kept->generation, 0);
  ExpectHeapOk();

  GC_Step(0);
  EXPECT_TRUE(GC_StepFinished());
  EXPECT_TRUE(IsRegistered(kept));
  EXPECT_TRUE(IsRegistered(keptChild));
  EXPECT_EQ(lost->registryIndex, -1) << "unreachable struct was not freed";
  EXPECT_EQ(Member(kept, "child")->obj, keptChild);
  ExpectHeapOk();
}

TEST_F(GCCollectTest, TheHeapWalkerReportsAStoreThatSkippedTheBarrier) {
  VXObjectBase* young = NewStruct();
  RValue* cell = root->GetOrAddMemberById(gctest::FindOrAdd("sneaky"));
  *cell = RValue_Object(young);  // no barrier: young is in no remembered set
  std::string report;
  EXPECT_FALSE(GC_CheckHeap(&report));
  EXPECT_NE(report.find("remembered set"), std::string::npos) << report;
  GC_WriteBarrier(root, young);
  EXPECT_TRUE(GC_CheckHeap(&report));
}

TEST_F(GCCollectTest, IncrementalMarkingWithAZeroBudgetSpansStepsAndKeepsBarrierStores) {
  GC_SetFrameBudget(0);
  std::vector<VXObjectBase*> chain;
  VXObjectBase* prev = root;
  for (int i = 0; i < 3000; ++i) {
    VXObjectBase* s = NewStruct();
    Store(prev, "next", s);
    prev = s;
    chain.push_back(s);
  }
  // Let the quota be known and small, then start an incremental collection of generation 0.
  GC_Step(-1);
  int steps = 0;
  VXObjectBase* late = nullptr;
  VXObjectBase* moved = nullptr;
  while (true) {
    GC_Step(-1);
    ++steps;
    if (!GC_CollectionInProgress()) break;
    ExpectHeapOk();
    if (late == nullptr) {
      // Made mid-collection: outside the collected range, never swept by this collection.
      late = NewStruct();
      int lo = 0;
      int hi = 0;
      ASSERT_TRUE(GC_MarkingRange(&lo, &hi));
      EXPECT_TRUE(late->registryIndex < lo || late->registryIndex >= hi);
      // Move the tail of the chain under an already-black object: the barrier must gray it.
      moved = chain.back();
      Store(chain.front(), "moved", moved);
      gctest::Drop(chain[chain.size() - 2], "next");
      ExpectHeapOk();
    }
    ASSERT_LT(steps, 100000);
  }
#ifndef VX_GC_STRESS
  EXPECT_GT(steps, 1) << "a zero budget should spread marking over several steps";
#endif
  if (late != nullptr) {
    EXPECT_TRUE(IsRegistered(late));
    EXPECT_TRUE(IsRegistered(moved));
  }
  for (VXObjectBase* s : chain) EXPECT_TRUE(IsRegistered(s));
  ExpectHeapOk();
}

TEST_F(GCCollectTest, GcCollectRunsGenerationThreeInOneStep) {
  GC_SetFrameBudget(0);
  for (int i = 0; i < 500; ++i) Store(root, ("m" + std::to_string(i)).c_str(), NewStruct());
  GC_RequestCollect();
  GC_Step(-1);
  EXPECT_FALSE(GC_CollectionInProgress());
  EXPECT_TRUE(GC_StepFinished());
  const GCStats stats = GC_GetStats();
  EXPECT_EQ(stats.generationCollected, 3);
  EXPECT_GE(stats.objectsTouched, 500);
  ExpectHeapOk();
}

TEST_F(GCCollectTest, StatsBeforeAnyFinishedCollectionAreZero) {
  GC_Reset();
  const GCStats stats = GC_GetStats();
  EXPECT_EQ(stats.objectsTouched, 0);
  EXPECT_EQ(stats.objectsCollected, 0);
  EXPECT_EQ(stats.traversalTime, 0);
  EXPECT_EQ(stats.objectsInGeneration[4], 1) << "the root";
}

TEST_F(GCCollectTest, FrameBudgetIsClampedAtZero) {
  GC_SetFrameBudget(-5);
  EXPECT_EQ(GC_GetFrameBudget(), 0);
  GC_SetFrameBudget(250);
  EXPECT_EQ(GC_GetFrameBudget(), 250);
}

TEST_F(GCCollectTest, DisabledCollectorStepsOnlyOnRequest) {
  GC_SetEnabled(false);
  VXObjectBase* lost = NewStruct();
  GC_Step(-1);
  EXPECT_TRUE(IsRegistered(lost));
  GC_RequestCollect();
  GC_Step(-1);
  EXPECT_FALSE(IsRegistered(lost));
  GC_SetEnabled(true);
}

TEST_F(GCCollectTest, PromotionMovesYoungSurvivorsUpAndKeepsTheInvariants) {
  std::vector<VXObjectBase*> kept;
  for (int i = 0; i < 50; ++i) {
    VXObjectBase* s = NewStruct();
    Store(root, ("k" + std::to_string(i)).c_str(), s);
    kept.push_back(s);
    NewStruct();  // garbage between survivors, so compaction has holes to fill
  }
  GC_Step(2);
  for (VXObjectBase* s : kept) {
    EXPECT_TRUE(IsRegistered(s));
    EXPECT_EQ(s->generation, 1);
  }
  ExpectHeapOk();
  // Indices were compacted downwards: the survivors sit in one dense block, the garbage's holes
  // filled. The root, or an object an earlier test in the process left alive, may sit among them
  // where earlier tests left the registry's low slots free.
  int lo = 1 << 30;
  int hi = -1;
  for (VXObjectBase* s : kept) {
    lo = std::min(lo, s->registryIndex);
    hi = std::max(hi, s->registryIndex);
  }
  int holes = 0;
  for (int i = lo; i <= hi; ++i) holes += ObjectRegistry.objects[i] == nullptr;
  EXPECT_EQ(holes, 0);
  EXPECT_LE(hi - lo + 1, 50 + 1 + baseline_);
  GC_Step(3);
  for (VXObjectBase* s : kept) EXPECT_EQ(s->generation, 2);
  ExpectHeapOk();
  // Young objects stored into promoted ones must still be remembered.
  VXObjectBase* young = NewStruct();
  Store(kept[7], "young", young);
  ExpectHeapOk();
  GC_Step(0);
  EXPECT_TRUE(IsRegistered(young));
}

// A random graph of structs, arrays, methods, weak references and containers, changed between
// collector steps; after every step the heap is checked, and at the end exactly the objects the
// model says are reachable are alive.
struct GraphCase {
  const char* name;
  bool worker;
  int64_t budget;
  int requested;       // -1 automatic, else the generation of every step
  int entryLimit;      // gray entries per incremental step, 0 for the budget alone
  int nextGeneration;  // forced generation of each automatic collection, -1 for the statistics
  bool pins = false;   // objects are also pinned in, and unpinned from, a load-time global container
};

class GCGraphTest : public gctest::GCTest, public ::testing::WithParamInterface<GraphCase> {};

TEST_P(GCGraphTest, RandomMutationsAcrossStepsNeverFreeALiveObject) {
  const GraphCase& c = GetParam();
  ObjectPool_SetEnabled(false);  // every free is a real free: a use after it is reported
  if (c.worker) GC_StartThread();
  GC_SetFrameBudget(c.budget);
  GC_SetStepEntryLimit(c.entryLimit);
  std::mt19937 rng(777);
  std::vector<VXObjectBase*> live;  // every object reachable from root, in creation order
  std::vector<CWeakRef*> weak;
  auto pick = [&]() -> VXObjectBase* { return live.empty() ? root : live[rng() % live.size()]; };
  const char* slots[] = {"a", "b", "c", "d"};
  GCObjectContainer* container = nullptr;
  std::vector<VXObjectBase*> pinned;
  // Load-time objects pinned too make the container's map larger than the young remembered sets,
  // so that young collections find its young members through the sets.
  std::vector<VXObjectBase*> ballast;
  if (c.pins) {
    GC_SetBirthGeneration(4);
    container = new GCObjectContainer();
    GC_SetGlobalContainer(container);
    for (int i = 0; i < 3000; ++i) {
      ballast.push_back(NewStruct());
      GC_PinObject(ballast.back());
    }
    GC_SetBirthGeneration(0);
  }

  for (int round = 0; round < 60; ++round) {
    for (int op = 0; op < 80; ++op) {
      VXObjectBase* parent = pick();
      if (parent->objectKind != OBJECT_KIND_STRUCT) parent = root;
      const char* slot = slots[rng() % 4];
      switch (rng() % 6) {
        case 0:
        case 1: {
          VXObjectBase* s = NewStruct();
          s->AddString("text", "payload", 0);
          Store(parent, slot, s);
          break;
        }
        case 2: {
          RValue arr;
          RValue_InitArray(&arr, RValue_ArrayCreate());
          {
            GCRootScope scope(parent);
            RValue* cell = parent->GetOrAddMemberById(gctest::FindOrAdd(slot));
            RValue_Assign(cell, &arr);
          }
          RValue_Release(&arr);
          RValue* held = Member(parent, slot);
          VXObjectBase* inner = NewStruct();
          RValue innerValue = RValue_Object(inner);
          RValue text;
          RValue_InitCString(&text, "element");
          RValue_ArraySetElement(held, &innerValue, nullptr, 0);
          RValue_ArraySetElement(held, &text, nullptr, 1);
          RValue_Release(&text);
          break;
        }
        case 3: {
          auto* m = new CScriptRef(0, VALUE_UNSET);
          m->BindSelf(pick());
          Store(parent, slot, m);
          break;
        }
        case 4: {
          // A target marks its weak references, so none may aim at the root that outlives the test.
          VXObjectBase* target = pick();
          CWeakRef* w = WeakRef_Create(target == root ? NewStruct() : target);
          Store(parent, slot, w);
          break;
        }
        default:
          gctest::Drop(parent, slot);
          break;
      }
      if (!c.pins) continue;
      switch (rng() % 6) {
        case 0: {
          // Held by nothing but the container, with a struct of its own.
          VXObjectBase* s = NewStruct();
          Store(s, "a", NewStruct());
          GC_PinObject(s);
          pinned.push_back(s);
          break;
        }
        case 1: {
          VXObjectBase* s = pick();
          if (s == root || container->Contains(s)) break;
          GC_PinObject(s);
          pinned.push_back(s);
          break;
        }
        case 2:
          if (pinned.empty()) break;
          {
            const size_t k = rng() % pinned.size();
            GC_UnpinObject(pinned[k]);
            pinned.erase(pinned.begin() + static_cast<std::ptrdiff_t>(k));
          }
          break;
        default:
          break;
      }
    }
    // Recompute the reachable set from the root and the pinned objects by walking the graph.
    live.clear();
    std::vector<VXObjectBase*> stack{root};
    std::set<VXObjectBase*> seen{root};
    for (VXObjectBase* p : pinned) {
      if (seen.insert(p).second) stack.push_back(p);
    }
    while (!stack.empty()) {
      VXObjectBase* o = stack.back();
      stack.pop_back();
      if (o != root) live.push_back(o);
      struct Ctx {
        std::vector<VXObjectBase*>* stack;
        std::set<VXObjectBase*>* seen;
      } ctx{&stack, &seen};
      GC_ForEachChild(
          o,
          [](VXObjectBase* child, void* user) {
            auto* x = static_cast<Ctx*>(user);
            if (x->seen->insert(child).second) x->stack->push_back(child);
          },
          &ctx);
      // Weak references keep nothing alive; their targets appear only when strongly held.
    }
    if (c.nextGeneration >= 0 && !GC_CollectionInProgress()) GC_SetNextGeneration(c.nextGeneration);
    GC_Step(c.requested);
    ExpectHeapOk();
    for (VXObjectBase* o : live) ASSERT_TRUE(IsRegistered(o)) << c.name;
  }
  // Drop everything: a full collection must free every object.
  for (const char* s : slots) gctest::Drop(root, s);
  for (VXObjectBase* p : pinned) GC_UnpinObject(p);
  GC_Step(3);
  GC_WaitForWorker();
  const int32_t loadTime = c.pins ? 2 + static_cast<int32_t>(ballast.size()) : 1;
  EXPECT_EQ(ObjectRegistry.count, baseline_ + loadTime) << "only the load-time objects are left";
  for (VXObjectBase* p : ballast) GC_UnpinObject(p);
  if (c.pins) GC_SetGlobalContainer(nullptr);
  ObjectPool_SetEnabled(true);
  GC_SetStepEntryLimit(0);
}

// clang-format off
const GraphCase kGraphCases[] = {
    {"InlineFreesAutomatic", false, 100, -1, 0, -1},
    {"InlineFreesZeroBudget", false, 0, -1, 0, -1},
    {"WorkerZeroBudget", true, 0, -1, 0, -1},
    {"WorkerFullSteps", true, 100, 3, 0, -1},
    {"InlineGenerationTwo", false, 0, 2, 0, -1},
    {"OneEntryPerStep", false, 1000000, -1, 1, -1},
    {"SevenEntriesPerStepGenerationOne", false, 1000000, -1, 7, 1},
    {"FiveEntriesPerStepGenerationTwo", true, 1000000, -1, 5, 2},
    {"ThreeEntriesPerStepGenerationThree", false, 1000000, -1, 3, 3},
    {"PinsAutomatic", false, 100, -1, 0, -1, true},
    {"PinsGenerationOne", false, 100, -1, 0, 1, true},
    {"PinsGenerationTwoWorker", true, 100, -1, 0, 2, true},
    {"PinsGenerationThreeZeroBudget", false, 0, -1, 0, 3, true},
    {"PinsOneEntryPerStepGenerationOne", false, 1000000, -1, 1, 1, true},
    {"PinsFiveEntriesPerStepGenerationTwo", true, 1000000, -1, 5, 2, true},
    {"PinsThreeEntriesPerStepGenerationThree", false, 1000000, -1, 3, 3, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Graphs, GCGraphTest, ::testing::ValuesIn(kGraphCases),
                         [](const ::testing::TestParamInfo<GraphCase>& info) { return info.param.name; });

}  // namespace

namespace {

using FullCollectionTest = gctest::GCTest;

TEST_F(FullCollectionTest, PinnedObjectsSurviveAFullCollectionUntilTheContainerIsDropped) {
  GC_SetBirthGeneration(4);
  auto* container = new GCObjectContainer();
  GC_SetBirthGeneration(0);
  GC_SetGlobalContainer(container);
  VXObjectBase* pinned = gctest::NewStruct();
  VXObjectBase* held = gctest::NewStruct();
  gctest::Store(pinned, "held", held);
  GC_PinObject(pinned);
  VXObjectBase* loose = gctest::NewStruct();

  GC_CollectAll();
  EXPECT_TRUE(gctest::IsRegistered(container));
  EXPECT_TRUE(gctest::IsRegistered(pinned));
  EXPECT_TRUE(gctest::IsRegistered(held));
  EXPECT_FALSE(gctest::IsRegistered(loose));
  ExpectHeapOk();

  GC_UnpinObject(pinned);
  GC_Step(0);  // still remembered from the pin: young collections keep it until promoted
  GC_CollectAll();
  EXPECT_FALSE(gctest::IsRegistered(pinned));
  EXPECT_TRUE(gctest::IsRegistered(container));
  GC_SetGlobalContainer(nullptr);  // what the collector's shutdown does before the last collection
}

// A reset empties the remembered sets, through which young collections find what is pinned.
TEST_F(FullCollectionTest, PinnedObjectsSurviveYoungCollectionsAfterAReset) {
  GC_SetBirthGeneration(4);
  auto* container = new GCObjectContainer();
  GC_SetBirthGeneration(0);
  GC_SetGlobalContainer(container);
  VXObjectBase* pinned = gctest::NewStruct();
  VXObjectBase* held = gctest::NewStruct();
  gctest::Store(pinned, "held", held);
  GC_PinObject(pinned);
  GC_Reset();
  ExpectHeapOk();
  for (int g : {0, 1, 2, 3, 0}) {
    SCOPED_TRACE(g);
    GC_Step(g);
    EXPECT_TRUE(gctest::IsRegistered(pinned));
    EXPECT_TRUE(gctest::IsRegistered(held));
    ExpectHeapOk();
  }
  GC_UnpinObject(pinned);
  GC_SetGlobalContainer(nullptr);
}

}  // namespace

namespace {

class GCFreeNowTest : public gctest::GCTest {
 protected:
  // Steps the collection that starts now until one of objs is marked.
  void StepUntilOneIsMarked(std::initializer_list<VXObjectBase*> objs) {
    for (int i = 0; i < 10000; ++i) {
      GC_Step(-1);
      ASSERT_TRUE(GC_CollectionInProgress());
      for (VXObjectBase* o : objs) {
        if (o->markEpoch == GC_Epoch()) return;
      }
    }
    FAIL() << "none was marked";
  }
};

std::string* g_debugText;
void CaptureDebug(const char* text) {
  *g_debugText += text;
}

// Freed with FreeNow while gray and remembered: nothing of the collector may touch it afterwards
// (pooling is off, so the address sanitizer reports any use).
TEST_F(GCFreeNowTest, AnObjectFreedMidCollectionLeavesNoTraceInTheCollector) {
#ifdef VX_GC_STRESS
  GTEST_SKIP() << "every step is a whole collection: none stays in progress";
#endif
  ObjectPool_SetEnabled(false);
  GC_SetStepEntryLimit(1);
  VXObjectBase* a = NewStruct();
  VXObjectBase* b = NewStruct();
  VXObjectBase* c = NewStruct();
  Store(root, "a", a);
  Store(root, "b", b);
  Store(root, "c", c);  // all three remembered in generation 0
  // One entry a step: once the first of them is marked, the other two are still gray.
  StepUntilOneIsMarked({a, b, c});
  VXObjectBase* gray = (b->flags & OBJ_GRAY) != 0 ? b : c;
  ASSERT_NE(gray->flags & OBJ_GRAY, 0u);
  gctest::Drop(root, gray == b ? "b" : "c");
  VXObjectBase::FreeNow(gray, false);
  FinishCollection();
  GC_Step(0);
  GC_SetStepEntryLimit(0);
  ExpectHeapOk();
  ObjectPool_SetEnabled(true);
}

// Freed with FreeNow after the collection in progress already marked it (no longer gray, but its
// entry still stands in the processed part of the gray list): a full collection started next, as
// the shutdown does, must not touch it.
TEST_F(GCFreeNowTest, AnObjectFreedAfterItWasMarkedIsNotTouchedByTheNextCollection) {
#ifdef VX_GC_STRESS
  GTEST_SKIP() << "every step is a whole collection: none stays in progress";
#endif
  ObjectPool_SetEnabled(false);
  GC_SetStepEntryLimit(1);
  VXObjectBase* a = NewStruct();
  VXObjectBase* b = NewStruct();
  VXObjectBase* c = NewStruct();
  Store(root, "a", a);
  Store(root, "b", b);
  Store(root, "c", c);
  StepUntilOneIsMarked({a, b, c});
  VXObjectBase* marked = nullptr;
  const char* name = nullptr;
  for (auto [obj, key] : {std::pair{a, "a"}, std::pair{b, "b"}, std::pair{c, "c"}}) {
    if ((obj->flags & OBJ_GRAY) == 0) marked = obj, name = key;
  }
  ASSERT_NE(marked, nullptr);
  gctest::Drop(root, name);
  VXObjectBase::FreeNow(marked, false);
  GC_SetStepEntryLimit(0);
  GC_CollectAll();
  ExpectHeapOk();
  ObjectPool_SetEnabled(true);
}

TEST_F(GCFreeNowTest, AMisplacedEntryIsReportedAndFreed) {
  std::string text;
  g_debugText = &text;
  GC_SetDebugSink(CaptureDebug);
  VXObjectBase* lost = NewStruct();
  const int actual = lost->registryIndex;
  lost->registryIndex = actual + 1000;
  GC_Step(0);
  GC_SetDebugSink(nullptr);
  EXPECT_EQ(ObjectRegistry.objects[actual], nullptr);
  EXPECT_NE(text.find("Entry in wrong slot - entry = " + std::to_string(actual + 1000) +
                      ", actual = " + std::to_string(actual)),
            std::string::npos)
      << text;
}

}  // namespace

namespace {

using GCMethodTest = gctest::GCTest;

// A method made while a collection marks lies outside the marked range and is never traced by it:
// whatever it is given (bound self, statics, prototype) must be grayed as it is stored, or the
// sweep frees an object the method still holds once its last other holder lets go.
TEST_F(GCMethodTest, AMethodMadeMidCollectionKeepsWhatItIsGiven) {
#ifdef VX_GC_STRESS
  GTEST_SKIP() << "every step is a whole collection: none stays in progress";
#endif
  ObjectPool_SetEnabled(false);
  GC_SetStepEntryLimit(1);
  enum Field { kBoundSelf, kStatics, kPrototype };
  for (Field field : {kBoundSelf, kStatics, kPrototype}) {
    SCOPED_TRACE(field);
    VXObjectBase* holder = NewStruct();
    VXObjectBase* given = NewStruct();
    Store(root, "holder", holder);
    Store(root, "other", NewStruct());  // a second root entry keeps the collection open
    Store(holder, "given", given);
    GC_Step(-1);
    ASSERT_TRUE(GC_CollectionInProgress());
    ASSERT_NE(given->markEpoch, GC_Epoch()) << "given must still be unmarked";

    auto* m = new CScriptRef(0, VALUE_UNSET);
    int lo = 0;
    int hi = 0;
    ASSERT_TRUE(GC_MarkingRange(&lo, &hi));
    EXPECT_TRUE(m->registryIndex < lo || m->registryIndex >= hi);
    if (field == kBoundSelf) m->BindSelf(given);
    if (field == kStatics) m->SetStatics(given);
    if (field == kPrototype) m->SetPrototype(given);
    Store(root, "method", m);
    gctest::Drop(holder, "given");
    gctest::Drop(root, "holder");
    ExpectHeapOk();

    FinishCollection();
    EXPECT_TRUE(IsRegistered(m));
    EXPECT_TRUE(IsRegistered(given)) << "freed while the method holds it";
    ExpectHeapOk();
    gctest::Drop(root, "method");
    gctest::Drop(root, "other");
    GC_Step(0);
  }
  GC_SetStepEntryLimit(0);
  ObjectPool_SetEnabled(true);
}

}  // namespace

namespace {

using GCWeakTest = gctest::GCTest;

// A young weak reference to an old target dies first; the target must not keep its address.
TEST_F(GCWeakTest, ACollectedWeakReferenceLeavesItsOldTargetsList) {
  ObjectPool_SetEnabled(false);
  VXObjectBase* target = NewStruct();
  Store(root, "target", target);
  GC_Step(3);  // promote the target out of generation 0
  GC_Step(3);
  ASSERT_GT(target->generation, 0);
  WeakRef_Create(target);  // held by nothing
  EXPECT_EQ(target->weakRefCount, 1u);
  GC_Step(0);
  EXPECT_EQ(target->weakRefCount, 0u);
  gctest::Drop(root, "target");
  VXObjectBase::FreeNow(target, false);  // would clear a freed weak reference otherwise
  ObjectPool_SetEnabled(true);
}

}  // namespace
