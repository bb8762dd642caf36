// Random stores, releases and collections cut into slices of every size, checked after each step
// against a shadow graph of what the program can still reach: nothing reachable may be freed, and
// every member must still name the object stored in it. Pooling is off, so a freed object that is
// read again is reported by the sanitizer.
//
// The suite runs a few fixed seeds. A longer run is started by hand:
//   VX_GC_SHADOW_SEEDS=1000 build/ci/tests/core_tests --gtest_filter='GCShadowTest.*'
// (a count of seeds from 1, or FIRST-LAST).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/gc_internal.h"
#include "gc_fixture.h"

namespace {

using gctest::NewStruct;
using gctest::Store;

constexpr int kSlots = 6;
constexpr int kRootSlots = 24;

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

class GCShadowTest : public gctest::GCTest {
 protected:
  void SetUp() override {
    GCTest::SetUp();
    ObjectPool_SetEnabled(false);
    GC_SetWorkerSetting(false);
    // Steps end on the entry limit alone, so that a seed always slices the same way.
    GC_SetFrameBudget(1000000000);
  }
  void TearDown() override {
    GC_SetStepEntryLimit(0);
    ObjectPool_SetEnabled(true);
    GCTest::TearDown();
  }

  // Runs one seed; returns an empty text when every check held, else what failed first.
  std::string RunSeed(uint32_t seed, int operations) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    nodes_.clear();
    nodes_.push_back(Node{root, std::vector<int>(kRootSlots, -1)});
    std::string failure;
    for (int op = 0; op < operations && failure.empty(); ++op) {
      const int r = pick(100);
      if (r < 30) {
        // A new struct stored into a reachable holder; now and then a chain of them.
        const int holder = PickReachable(pick);
        const int slot = pick(SlotCount(holder));
        VXObjectBase* s = NewStruct();
        nodes_.push_back(Node{s, std::vector<int>(kSlots, -1)});
        StoreSlot(holder, slot, static_cast<int>(nodes_.size()) - 1);
        if (pick(4) == 0) {
          VXObjectBase* t = NewStruct();
          nodes_.push_back(Node{t, std::vector<int>(kSlots, -1)});
          StoreSlot(static_cast<int>(nodes_.size()) - 2, pick(kSlots), static_cast<int>(nodes_.size()) - 1);
        }
      } else if (r < 55) {
        // A reachable object stored into another (old into young, young into old, cycles).
        const int holder = PickReachable(pick);
        StoreSlot(holder, pick(SlotCount(holder)), PickReachable(pick));
      } else if (r < 70) {
        // A release.
        const int holder = PickReachable(pick);
        const int slot = pick(SlotCount(holder));
        gctest::Drop(nodes_[holder].obj, SlotName(slot));
        nodes_[holder].slots[slot] = -1;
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
    GC_SetStepEntryLimit(0);
    GC_Step(3);
    return failure;
  }

 private:
  int SlotCount(int node) const { return node == 0 ? kRootSlots : kSlots; }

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
        const RValue* cell = gctest::Member(node.obj, SlotName(slot));
        VXObjectBase* want = node.slots[slot] >= 0 ? nodes_[node.slots[slot]].obj : nullptr;
        VXObjectBase* got = cell != nullptr && (cell->kind & KIND_MASK) == VALUE_OBJECT ? cell->obj : nullptr;
        if (got != want) return Describe("a member names another object than was stored", n);
      }
    }
    std::vector<Node> kept(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      kept[i] = std::move(nodes_[order[i]]);
      for (int& child : kept[i].slots) child = child >= 0 ? newIndex[child] : -1;
    }
    nodes_ = std::move(kept);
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
