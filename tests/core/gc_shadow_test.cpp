// Random stores, releases and collections cut into slices of every size, checked after each step
// against a shadow graph of what the program can still reach: nothing reachable may be freed, and
// every member must still name the object stored in it. Besides members, the program stores into
// and takes out of one container of each kind (map, list, stack, queue, grid, priority queue),
// some of them large enough to be marked in several slices, and throws and catches values (a
// caught value may stay pending, as until a finally block has run). Pooling is off, so a freed
// object that is read again is reported by the sanitizer.
//
// The suite runs a few fixed seeds. A longer run is started by hand:
//   VX_GC_SHADOW_SEEDS=1000 build/ci/tests/core_tests --gtest_filter='GCShadowTest.*'
// (a count of seeds from 1, or FIRST-LAST).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <deque>
#include <map>

#include "core/gc_internal.h"
#include "core/runtime_error.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_stack_queue.h"
#include "gc_fixture.h"
#include "script/function_table.h"
#include "script/language_helpers.h"

namespace {

using gctest::NewStruct;
using gctest::Store;

constexpr int kSlots = 6;
constexpr int kRootSlots = 24;
constexpr int kGridSide = 16;  // 256 cells: more than one slice of a container's values

GCObjectContainer* g_pinned = nullptr;
// The runner's roots: the global container and a pending thrown value.
int ShadowRoots(VXObjectBase** out, int max) {
  int n = 0;
  if (g_pinned != nullptr && n < max) out[n++] = g_pinned;
  if (VXObjectBase* thrown = Exception_PendingRoot(); thrown != nullptr && n < max) out[n++] = thrown;
  return n;
}

const char* SlotName(int slot);

// The member id of a slot's name, looked up once.
int32_t SlotId(int slot) {
  static int32_t ids[kRootSlots] = {};
  if (ids[slot] == 0) ids[slot] = gctest::FindOrAdd(SlotName(slot));
  return ids[slot];
}

const char* SlotName(int slot) {
  static const char* const kNames[kRootSlots] = {"m0",  "m1",  "m2",  "m3",  "m4",  "m5",  "m6",  "m7",
                                                 "m8",  "m9",  "m10", "m11", "m12", "m13", "m14", "m15",
                                                 "m16", "m17", "m18", "m19", "m20", "m21", "m22", "m23"};
  return kNames[slot];
}

// One object the test made and the node each of its members names (-1: none).
struct Node {
  VXObjectBase* obj;
  std::vector<int> slots;
};

// What the program put in its containers, by node.
struct Containers {
  CDS_HashMap map;
  CDS_List list;
  CDS_Stack stack;
  CDS_Queue queue;
  CDS_Grid2D grid{kGridSide, kGridSide};
  CDS_Priority priority;
  std::map<int, int> mapShadow;
  std::vector<int> listShadow, stackShadow;
  std::deque<int> queueShadow;
  std::vector<int> gridShadow = std::vector<int>(kGridSide * kGridSide, -1);
  std::vector<int> priorityShadow;  // in no order
};

class GCShadowTest : public gctest::GCTest {
 protected:
  void SetUp() override {
    GCTest::SetUp();
    ObjectPool_SetEnabled(false);
    GC_SetWorkerSetting(false);
    // Steps end on the entry limit alone, so that a seed always slices the same way.
    GC_SetFrameBudget(1000000000);
    GC_SetBirthGeneration(4);
    g_pinned = new GCObjectContainer();
    GC_SetBirthGeneration(0);
    GC_SetGlobalContainer(g_pinned);
    GC_SetExtraRootsHook(ShadowRoots);
    FunctionTable_Free();
    RegisterLanguageHelpers();
    ASSERT_TRUE(FunctionId_Resolve("@@throw@@", &throwId_));
    ASSERT_TRUE(FunctionId_Resolve("@@finish_catch@@", &finishId_));
  }
  void TearDown() override {
    GC_SetStepEntryLimit(0);
    RValue_Release(&Exception_Pending);
    Exception_Pending = RValue_Unset();
    Exception_IsPending = false;
    GC_SetExtraRootsHook(nullptr);
    GC_SetGlobalContainer(nullptr);
    g_pinned = nullptr;
    FunctionTable_Free();
    ObjectPool_SetEnabled(true);
    GCTest::TearDown();
  }

  // Runs one seed; returns an empty text when every check held, else what failed first.
  std::string RunSeed(uint32_t seed, int operations) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    nodes_.clear();
    nodes_.push_back(Node{root, std::vector<int>(kRootSlots, -1)});
    byObject_.clear();
    byObject_[root] = 0;
    c_ = std::make_unique<Containers>();
    pending_ = -1;
    std::string failure;
    for (int op = 0; op < operations && failure.empty(); ++op) {
      const int r = pick(100);
      if (r < 30) {
        // A new struct stored into a reachable holder; now and then a chain of them.
        const int holder = PickReachable(pick);
        const int slot = pick(SlotCount(holder));
        const int s = NewNode();
        StoreSlot(holder, slot, s);
        if (pick(4) == 0) StoreSlot(s, pick(kSlots), NewNode());
      } else if (r < 55) {
        // A reachable object stored into another (old into young, young into old, cycles).
        const int holder = PickReachable(pick);
        StoreSlot(holder, pick(SlotCount(holder)), PickReachable(pick));
      } else if (r < 62) {
        // A release.
        const int holder = PickReachable(pick);
        const int slot = pick(SlotCount(holder));
        gctest::Drop(nodes_[holder].obj, SlotName(slot));
        nodes_[holder].slots[slot] = -1;
      } else if (r < 80) {
        ContainerOperation(pick);
      } else if (r < 83) {
        ThrowAndCatch(pick);
      } else {
        if (!GC_CollectionInProgress()) {
          static const int kGenerationsPicked[] = {0, 0, 0, 0, 1, 1, 2, 3};
          GC_SetNextGeneration(kGenerationsPicked[pick(8)]);
        }
        static const int kLimits[] = {1, 1, 2, 3, 5, 8, 16, 64, 0};
        GC_SetStepEntryLimit(kLimits[pick(9)]);
        if (pick(40) == 0) {
          GC_Step(pick(4));  // whole, cutting short a collection under way
        } else {
          GC_Step(-1);
        }
        failure = Check();
      }
    }
    if (failure.empty()) {
      GC_SetStepEntryLimit(0);
      GC_Step(3);
      failure = Check();
    }
    if (failure.empty()) {
      std::string report;
      if (!GC_CheckHeap(&report)) failure = "heap check: " + report;
    }
    // What the seed made is garbage to the next one.
    for (int slot = 0; slot < kRootSlots; ++slot) gctest::Drop(root, SlotName(slot));
    c_.reset();
    RValue_Release(&Exception_Pending);
    Exception_Pending = RValue_Unset();
    Exception_IsPending = false;
    GC_SetStepEntryLimit(0);
    GC_Step(3);
    return failure;
  }

 private:
  int SlotCount(int node) const { return node == 0 ? kRootSlots : kSlots; }

  int NewNode() {
    nodes_.push_back(Node{NewStruct(), std::vector<int>(kSlots, -1)});
    byObject_[nodes_.back().obj] = static_cast<int>(nodes_.size()) - 1;
    return static_cast<int>(nodes_.size()) - 1;
  }
  RValue ValueOf(int node) const { return RValue_Object(nodes_[node].obj); }
  int NodeOf(const RValue& v) const {
    if ((v.kind & KIND_MASK) != VALUE_OBJECT) return -1;
    auto it = byObject_.find(v.obj);
    return it == byObject_.end() ? -2 : it->second;  // -2: an object the program never made
  }
  // A value taken out of a container: kept in a member now and then, else dropped.
  template <typename Pick>
  void TakeOut(Pick& pick, RValue* out) {
    const int n = NodeOf(*out);
    if (n >= 0 && pick(2) == 0) {
      const int holder = PickReachable(pick);
      StoreSlot(holder, pick(SlotCount(holder)), n);
    }
    RValue_Release(out);
  }
  // A reachable node, or now and then a fresh struct held by the container alone.
  template <typename Pick>
  int PickStored(Pick& pick) {
    return pick(3) == 0 ? NewNode() : PickReachable(pick);
  }

  template <typename Pick>
  void ContainerOperation(Pick& pick) {
    Containers& c = *c_;
    const int kind = pick(6);
    const int what = pick(20);
    switch (kind) {
      case 0: {  // map
        if (what < 11) {
          const int key = pick(64), n = PickStored(pick);
          RValue k = RValue_Real(key), v = ValueOf(n);
          c.map.Set(&k, &v);
          c.mapShadow[key] = n;
        } else if (what < 17) {
          const int key = pick(64);
          RValue k = RValue_Real(key);
          c.map.Delete(&k);
          c.mapShadow.erase(key);
        } else {
          for (int i = 0; i < 40; ++i) {
            const int key = 64 + pick(400), n = NewNode();
            RValue k = RValue_Real(key), v = ValueOf(n);
            c.map.Set(&k, &v);
            c.mapShadow[key] = n;
          }
        }
        break;
      }
      case 1: {  // list
        const int count = static_cast<int>(c.listShadow.size());
        if (what < 7) {
          const int n = PickStored(pick);
          RValue v = ValueOf(n);
          c.list.Append(&v);
          c.listShadow.push_back(n);
        } else if (what < 10) {
          const int at = pick(count + 1), n = PickStored(pick);
          RValue v = ValueOf(n);
          c.list.Insert(at, &v);
          c.listShadow.insert(c.listShadow.begin() + at, n);
        } else if (what < 14 && count > 0) {
          const int at = pick(count);
          c.list.Delete(at);
          c.listShadow.erase(c.listShadow.begin() + at);
        } else if (what < 16 && count > 0) {
          const int at = pick(count), n = PickStored(pick);
          RValue v = ValueOf(n);
          c.list.Replace(at, &v);
          c.listShadow[static_cast<size_t>(at)] = n;
        } else if (what < 17) {
          c.list.Shuffle();
          for (int i = 0; i < count; ++i) c.listShadow[static_cast<size_t>(i)] = NodeOf(c.list.entries[i]);
        } else if (what < 19) {
          // Past one slice of values, and no further.
          for (int i = 0; i < 40 && c.listShadow.size() < 300; ++i) {
            const int n = NewNode();
            RValue v = ValueOf(n);
            c.list.Append(&v);
            c.listShadow.push_back(n);
          }
        } else {
          c.list.Clear();
          c.listShadow.clear();
        }
        break;
      }
      case 2: {  // stack
        if (what < 10) {
          const int n = PickStored(pick);
          RValue v = ValueOf(n);
          c.stack.Push(&v);
          c.stackShadow.push_back(n);
        } else if (what < 19) {
          RValue out = RValue_Undefined();
          if (c.stack.Pop(&out)) c.stackShadow.pop_back();
          TakeOut(pick, &out);
        } else {
          c.stack.Clear();
          c.stackShadow.clear();
        }
        break;
      }
      case 3: {  // queue
        if (what < 10) {
          const int n = PickStored(pick);
          RValue v = ValueOf(n);
          c.queue.Enqueue(&v);
          c.queueShadow.push_back(n);
        } else if (what < 19) {
          RValue out = RValue_Undefined();
          if (const RValue* head = c.queue.Dequeue()) {
            RValueOp_CopyInit(&out, head);
            c.queueShadow.pop_front();
          }
          TakeOut(pick, &out);
        } else {
          c.queue.Clear();
          c.queueShadow.clear();
        }
        break;
      }
      case 4: {  // grid
        if (what < 12) {
          const int cell = pick(kGridSide * kGridSide), n = PickStored(pick);
          RValue v = ValueOf(n);
          c.grid.Set(cell % kGridSide, cell / kGridSide, &v);
          c.gridShadow[static_cast<size_t>(cell)] = n;
        } else if (what < 16) {
          const int cell = pick(kGridSide * kGridSide);
          RValue zero = RValue_Real(0);
          c.grid.Set(cell % kGridSide, cell / kGridSide, &zero);
          c.gridShadow[static_cast<size_t>(cell)] = -1;
        } else if (what < 18) {
          c.grid.Shuffle();
          for (int i = 0; i < kGridSide * kGridSide; ++i) c.gridShadow[static_cast<size_t>(i)] = NodeOf(c.grid.cells[i]);
        } else {
          for (int i = 0; i < 40; ++i) {
            const int cell = pick(kGridSide * kGridSide), n = NewNode();
            RValue v = ValueOf(n);
            c.grid.Set(cell % kGridSide, cell / kGridSide, &v);
            c.gridShadow[static_cast<size_t>(cell)] = n;
          }
        }
        break;
      }
      default: {  // priority queue
        if (what < 10) {
          const int n = PickStored(pick);
          RValue v = ValueOf(n), p = RValue_Real(pick(50));
          c.priority.Add(&v, &p);
          c.priorityShadow.push_back(n);
        } else if (what < 18) {
          RValue out = RValue_Undefined();
          if (what < 14)
            c.priority.DeleteMin(&out);
          else
            c.priority.DeleteMax(&out);
          const int n = NodeOf(out);
          for (size_t i = 0; i < c.priorityShadow.size(); ++i) {
            if (c.priorityShadow[i] == n) {
              c.priorityShadow.erase(c.priorityShadow.begin() + static_cast<std::ptrdiff_t>(i));
              break;
            }
          }
          TakeOut(pick, &out);
        } else if (!c.priorityShadow.empty()) {
          const size_t i = static_cast<size_t>(pick(static_cast<int>(c.priorityShadow.size())));
          RValue v = ValueOf(c.priorityShadow[i]);
          c.priority.DeleteValue(&v);
          c.priorityShadow.erase(c.priorityShadow.begin() + static_cast<std::ptrdiff_t>(i));
        }
        break;
      }
    }
  }

  // A throw of a reachable value or of a fresh struct, caught; the catch keeps the value in a
  // member now and then, and finishes (letting go of the pending value) most of the time.
  template <typename Pick>
  void ThrowAndCatch(Pick& pick) {
    const int n = pick(2) == 0 ? NewNode() : PickReachable(pick);
    RValue v = ValueOf(n);
    RValue* args[] = {&v};
    RValue result = RValue_Undefined();
    bool caught = false;
    try {
      FunctionTable_Call(nullptr, nullptr, &result, 1, throwId_, args);
    } catch (const VXARSException& e) {
      caught = NodeOf(e.value) == n;
    }
    RValue_Release(&result);
    EXPECT_TRUE(caught);
    pending_ = n;
    if (pick(2) == 0) {
      const int holder = PickReachable(pick);
      StoreSlot(holder, pick(SlotCount(holder)), n);
    }
    if (pick(4) != 0) {
      FunctionTable_Call(nullptr, nullptr, &result, 0, finishId_, nullptr);
      pending_ = -1;
    }
  }

  // A node reachable now; after each check only those are left (the root is node 0).
  template <typename Pick>
  int PickReachable(Pick& pick) {
    return pick(4) == 0 ? 0 : pick(static_cast<int>(nodes_.size()));
  }

  void StoreSlot(int holder, int slot, int child) {
    Store(nodes_[holder].obj, SlotName(slot), nodes_[child].obj);
    nodes_[holder].slots[slot] = child;
  }

  // Checks what the root reaches in the shadow graph, then keeps only that (an unreachable
  // object may be freed at any step and is never read again).
  std::string Check() {
    std::vector<int> newIndex(nodes_.size(), -1);
    std::vector<int> order{0};
    newIndex[0] = 0;
    // What the containers and the pending throw hold is reachable as well.
    auto root = [&](int n) {
      if (n >= 0 && newIndex[n] < 0) {
        newIndex[n] = static_cast<int>(order.size());
        order.push_back(n);
      }
    };
    Containers& c = *c_;
    for (auto& [key, n] : c.mapShadow) root(n);
    for (int n : c.listShadow) root(n);
    for (int n : c.stackShadow) root(n);
    for (int n : c.queueShadow) root(n);
    for (int n : c.gridShadow) root(n);
    for (int n : c.priorityShadow) root(n);
    root(pending_);
    for (size_t i = 0; i < order.size(); ++i) {
      for (int child : nodes_[order[i]].slots) {
        if (child >= 0 && newIndex[child] < 0) {
          newIndex[child] = static_cast<int>(order.size());
          order.push_back(child);
        }
      }
    }
    std::unordered_set<const VXObjectBase*> registered;
    for (int32_t i = 0; i < ObjectRegistry.capacity; ++i) {
      if (ObjectRegistry.objects[i] != nullptr) registered.insert(ObjectRegistry.objects[i]);
    }
    // Every reachable object first, before any is read.
    for (int n : order) {
      if (registered.count(nodes_[n].obj) == 0) return Describe("a reachable object was freed", n);
    }
    for (int n : order) {
      const Node& node = nodes_[n];
      for (int slot = 0; slot < SlotCount(n); ++slot) {
        const RValue* cell = node.obj->FindMemberById(SlotId(slot));
        VXObjectBase* want = node.slots[slot] >= 0 ? nodes_[node.slots[slot]].obj : nullptr;
        VXObjectBase* got = cell != nullptr && (cell->kind & KIND_MASK) == VALUE_OBJECT ? cell->obj : nullptr;
        if (got != want) return Describe("a member names another object than was stored", n);
      }
    }
    if (std::string bad = CheckContainers(); !bad.empty()) return bad;
    std::vector<Node> kept(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      kept[i] = std::move(nodes_[order[i]]);
      for (int& child : kept[i].slots) child = child >= 0 ? newIndex[child] : -1;
    }
    nodes_ = std::move(kept);
    byObject_.clear();
    for (size_t i = 0; i < nodes_.size(); ++i) byObject_[nodes_[i].obj] = static_cast<int>(i);
    auto remap = [&](int& n) { n = n >= 0 ? newIndex[n] : -1; };
    for (auto& [key, n] : c.mapShadow) remap(n);
    for (int& n : c.listShadow) remap(n);
    for (int& n : c.stackShadow) remap(n);
    for (int& n : c.queueShadow) remap(n);
    for (int& n : c.gridShadow) remap(n);
    for (int& n : c.priorityShadow) remap(n);
    remap(pending_);
    return std::string();
  }

  // Every container still holds what was put in it (by node), the pending value what was thrown.
  std::string CheckContainers() const {
    const Containers& c = *c_;
    auto is = [&](const RValue& v, int n) {
      return n < 0 ? (v.kind & KIND_MASK) != VALUE_OBJECT : (v.kind & KIND_MASK) == VALUE_OBJECT && v.obj == nodes_[n].obj;
    };
    if (c.map.Count() != static_cast<int32_t>(c.mapShadow.size())) return "the map's count changed";
    for (const auto& [key, n] : c.mapShadow) {
      RValue k = RValue_Real(key);
      const DSMapElement* e = c.map.FindElement(&k);
      if (e == nullptr || !is(e->value, n)) return "a map value changed";
    }
    if (c.list.count != static_cast<int32_t>(c.listShadow.size())) return "the list's count changed";
    for (size_t i = 0; i < c.listShadow.size(); ++i)
      if (!is(c.list.entries[i], c.listShadow[i])) return "a list entry changed";
    if (c.stack.count != static_cast<int32_t>(c.stackShadow.size())) return "the stack's count changed";
    for (size_t i = 0; i < c.stackShadow.size(); ++i)
      if (!is(c.stack.entries[i], c.stackShadow[i])) return "a stack entry changed";
    if (c.queue.Count() != static_cast<int32_t>(c.queueShadow.size())) return "the queue's count changed";
    for (size_t i = 0; i < c.queueShadow.size(); ++i)
      if (!is(c.queue.entries[static_cast<size_t>(c.queue.head) + i], c.queueShadow[i])) return "a queue entry changed";
    for (size_t i = 0; i < c.gridShadow.size(); ++i)
      if (!is(c.grid.cells[i], c.gridShadow[i])) return "a grid cell changed";
    std::vector<int> held;
    for (int32_t i = 0; i < c.priority.count; ++i) held.push_back(NodeOf(c.priority.values[i]));
    std::vector<int> want = c.priorityShadow;
    std::sort(held.begin(), held.end());
    std::sort(want.begin(), want.end());
    if (held != want) return "the priority queue's values changed";
    if (pending_ >= 0 && !is(Exception_Pending, pending_)) return "the pending value changed";
    return std::string();
  }

  std::string Describe(const char* what, int node) const {
    char text[160];
    std::snprintf(text, sizeof text, "%s (node %d of %zu, phase %d, generation %d)", what, node,
                  nodes_.size(), static_cast<int>(gc_detail::phase),
                  static_cast<int>(gc_detail::collectedGeneration));
    return text;
  }

  std::vector<Node> nodes_;
  std::unordered_map<const VXObjectBase*, int> byObject_;
  std::unique_ptr<Containers> c_;
  int pending_ = -1;  // the node a catch left pending
  int32_t throwId_ = -1;
  int32_t finishId_ = -1;
};

// Seeds to run: the fixed ones, or those VX_GC_SHADOW_SEEDS names ("N": 1 to N; "A-B").
std::vector<uint32_t> Seeds() {
  const char* text = std::getenv("VX_GC_SHADOW_SEEDS");
  if (text == nullptr || *text == '\0') return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  unsigned long first = 1;
  unsigned long last = 0;
  char* end = nullptr;
  const unsigned long a = std::strtoul(text, &end, 10);
  if (end != nullptr && *end == '-') {
    first = a;
    last = std::strtoul(end + 1, nullptr, 10);
  } else {
    last = a;
  }
  std::vector<uint32_t> seeds;
  for (unsigned long s = first; s <= last; ++s) seeds.push_back(static_cast<uint32_t>(s));
  return seeds;
}

TEST_F(GCShadowTest, SlicedCollectionsBetweenRandomStoresFreeNothingReachable) {
#ifdef VX_GC_STRESS
  GTEST_SKIP() << "every step is a whole collection";
#endif
  for (uint32_t seed : Seeds()) {
    const std::string failure = RunSeed(seed, 6000);
    ASSERT_TRUE(failure.empty()) << "seed " << seed << ": " << failure;
  }
}

}  // namespace
