// Collections spread over steps: large objects marked in slices, the remembered set grayed in
// pieces, the sweep and the compaction walked over several steps, with the program changing the
// heap between them. Pooling is off, so a use of a freed object is reported by the sanitizer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/array.h"
#include "core/gc_internal.h"
#include "core/weak_ref.h"
#include "gc_fixture.h"

namespace {

using gctest::NewStruct;
using gctest::Store;

// Whether the registry lists the object; never reads the object, which may be freed.
bool Listed(const void* obj) {
  for (int32_t i = 0; i < ObjectRegistry.capacity; ++i)
    if (ObjectRegistry.objects[i] == obj) return true;
  return false;
}

std::string Name(const char* prefix, int i) {
  return prefix + std::to_string(i);
}

BuiltinFunction g_arrayDelete;
BuiltinFunction g_arrayInsert;
int32_t CaptureArrayRow(const char* name, BuiltinFunction fn, int32_t, bool) {
  const std::string n = name;
  if (n == "array_delete") g_arrayDelete = fn;
  if (n == "array_insert") g_arrayInsert = fn;
  return 0;
}

class GCSliceTest : public gctest::GCTest {
 protected:
  void SetUp() override {
    GCTest::SetUp();
    ObjectPool_SetEnabled(false);
    GC_SetWorkerSetting(false);
    GC_SetStepEntryLimit(1);
  }
  void TearDown() override {
    GC_SetStepEntryLimit(0);
    ObjectPool_SetEnabled(true);
    GCTest::TearDown();
  }

  // Automatic steps of a collection of generation g until done(), which must come before the end.
  template <typename Done>
  void StepUntil(int g, Done done) {
    if (!GC_CollectionInProgress()) GC_SetNextGeneration(g);
    for (int i = 0; i < 200000; ++i) {
      GC_Step(-1);
      ASSERT_TRUE(GC_CollectionInProgress()) << "the collection ended first";
      if (done()) return;
    }
    FAIL() << "never reached";
  }
};

// A struct of many members, each holding a young struct, is being marked in slices; between
// slices its map is changed in ways that move entries (removal shifts entries back, insertion
// displaces them forward or rebuilds the table). Every struct it still holds must survive.
TEST_F(GCSliceTest, AStructChangedBetweenSlicesKeepsEveryMember) {
#ifdef VX_GC_STRESS
  GTEST_SKIP() << "every step is a whole collection";
#endif
  enum Change { kShiftBehindTheCursor, kRemove, kInsert, kRemoveAndInsert };
  for (Change change : {kShiftBehindTheCursor, kRemove, kInsert, kRemoveAndInsert}) {
    SCOPED_TRACE(change);
    VXObjectBase* big = NewStruct();
    Store(root, "big", big);
    std::vector<VXObjectBase*> held;
    for (int i = 0; i < 600; ++i) {
      held.push_back(NewStruct());
      Store(big, Name("m", i).c_str(), held.back());
    }
    if (change == kShiftBehindTheCursor) {
      // A few more members whose home is just before the first slice's end, so that they crowd
      // past it.
      const int32_t mask = big->propertyMap->mask;
      int added = 0;
      for (int k = 0; added < 10 && k < 100000; ++k) {
        const std::string n = Name("c", k);
        const int32_t home = OpenHashMapBase::HashInt(gctest::FindOrAdd(n.c_str())) & mask;
        if (home < gc_detail::kSliceMembers - 4 || home >= gc_detail::kSliceMembers) continue;
        held.push_back(NewStruct());
        Store(big, n.c_str(), held.back());
        ++added;
      }
      ASSERT_EQ(big->propertyMap->mask, mask) << "the map must not grow here";
    }
    GC_Step(0);  // settle: a fresh collection starts below
    StepUntil(0, [&] { return (big->flags & OBJ_SLICED) != 0; });

    std::vector<VXObjectBase*> kept;
    if (change == kShiftBehindTheCursor) {
      // Remove the entry just behind the scan position while the one at it sits away from its
      // home: back-shifting moves that one behind the scan.
      PropertyMap* map = big->propertyMap;
      const int32_t cursor = gc_detail::kSliceMembers;
      int shifted = 0;
      for (int n = 0; n < 50 && map->entries[cursor].hash != 0 && map->ProbeDistance(cursor) > 0 &&
                      map->entries[cursor - 1].hash != 0;
           ++n, ++shifted) {
        RValue* cell = map->Remove(map->entries[cursor - 1].key);
        for (VXObjectBase*& h : held) {
          if (h != nullptr && cell->obj == h) h = nullptr;
        }
        RValue_Release(cell);
        MemberCell_Free(cell);
      }
      ASSERT_GT(shifted, 0) << "no entry sits at the scan position away from its home";
      for (VXObjectBase* h : held) {
        if (h != nullptr) kept.push_back(h);
      }
    }
    for (int i = 0; change != kShiftBehindTheCursor && i < 600; ++i) {
      if (change != kInsert && i % 2 == 0) {
        RValue* cell = big->propertyMap->Remove(gctest::FindOrAdd(Name("m", i).c_str()));
        RValue_Release(cell);
        MemberCell_Free(cell);
      } else {
        kept.push_back(held[static_cast<size_t>(i)]);
      }
    }
    if (change == kInsert || change == kRemoveAndInsert) {
      for (int i = 0; i < 900; ++i) big->AddReal(Name("pad", i).c_str(), i, 0);
    }
    ExpectHeapOk();
    FinishCollection();
    for (VXObjectBase* s : kept) ASSERT_TRUE(Listed(s)) << "a member was freed while its struct holds it";
    ExpectHeapOk();
    gctest::Drop(root, "big");
    GC_Step(0);
  }
}

// The same for an array whose elements the array built-ins move between slices (a delete moves
// elements behind the scan; an insert moves them ahead and may move the storage).
TEST_F(GCSliceTest, AnArrayReorderedBetweenSlicesKeepsEveryElement) {
#ifdef VX_GC_STRESS
  GTEST_SKIP() << "every step is a whole collection";
#endif
  Array_RegisterBuiltins(CaptureArrayRow);
  ASSERT_NE(g_arrayDelete, nullptr);
  enum Change { kDeleteFront, kInsertFront };
  for (Change change : {kDeleteFront, kInsertFront}) {
    SCOPED_TRACE(change);
    RValue arr;
    RValue_InitArray(&arr, RValue_ArrayCreate());
    {
      GCRootScope scope(root);
      RValue_Assign(root->GetOrAddMemberById(gctest::FindOrAdd("arr")), &arr);
    }
    RValue_Release(&arr);
    RValue* held = gctest::Member(root, "arr");
    RefDynamicArrayOfRValue* array = held->arr;
    std::vector<VXObjectBase*> elements;
    for (int i = 0; i < 600; ++i) {
      elements.push_back(NewStruct());
      RValue v = RValue_Object(elements.back());
      RValue_ArraySetElement(held, &v, nullptr, i);
    }
    GC_Step(0);
    StepUntil(0, [&] { return (array->flags & OBJ_SLICED) != 0; });

    RValue result = RValue_Undefined();
    if (change == kDeleteFront) {
      RValue args[3] = {*held, RValue_Real(0), RValue_Real(300)};
      g_arrayDelete(result, nullptr, nullptr, 3, args);
      elements.erase(elements.begin(), elements.begin() + 300);
    } else {
      RValue args[3] = {*held, RValue_Real(0), RValue_Real(7)};
      for (int i = 0; i < 300; ++i) g_arrayInsert(result, nullptr, nullptr, 3, args);
    }
    RValue_Release(&result);
    ExpectHeapOk();
    FinishCollection();
    for (VXObjectBase* s : elements) ASSERT_TRUE(Listed(s)) << "an element was freed while its array holds it";
    ExpectHeapOk();
    gctest::Drop(root, "arr");
    GC_Step(0);
  }
}

// A partly scanned struct counts as marked: what is stored into it later is grayed by the barrier.
// One freed before its slices are done leaves nothing behind for them.
TEST_F(GCSliceTest, StoresIntoAndFreesOfAPartlyScannedStruct) {
#ifdef VX_GC_STRESS
  GTEST_SKIP() << "every step is a whole collection";
#endif
  VXObjectBase* big = NewStruct();
  VXObjectBase* doomed = NewStruct();
  VXObjectBase* late = NewStruct();
  Store(root, "big", big);
  Store(root, "doomed", doomed);
  Store(root, "late", late);
  for (int i = 0; i < 600; ++i) {
    Store(big, Name("m", i).c_str(), NewStruct());
    Store(doomed, Name("m", i).c_str(), NewStruct());
  }
  GC_Step(0);
  StepUntil(0, [&] { return (big->flags & OBJ_SLICED) != 0 && (doomed->flags & OBJ_SLICED) != 0; });
  Store(big, "late", late);
  gctest::Drop(root, "late");
  gctest::Drop(root, "doomed");
  VXObjectBase::FreeNow(doomed, false);
  ExpectHeapOk();
  FinishCollection();
  EXPECT_TRUE(Listed(late));
  ExpectHeapOk();
}

// Processed entries are dropped from the front of a full gray stack; an object freed while gray
// after that must still find and clear its own entry.
TEST_F(GCSliceTest, AnObjectFreedWhileGrayAfterTheGrayStackDroppedItsFront) {
#ifdef VX_GC_STRESS
  GTEST_SKIP() << "every step is a whole collection";
#endif
  constexpr int kChains = 8;
  const int length = (2 * gc_detail::grayCapacity + 200) / kChains;
  std::vector<std::vector<VXObjectBase*>> chains(kChains);
  for (int c = 0; c < kChains; ++c) {
    VXObjectBase* prev = root;
    for (int i = 0; i < length; ++i) {
      VXObjectBase* s = NewStruct();
      Store(prev, i == 0 ? Name("chain", c).c_str() : "next", s);
      chains[static_cast<size_t>(c)].push_back(s);
      prev = s;
    }
  }
  GC_Step(0);
  GC_SetStepEntryLimit(64);
  StepUntil(0, [&] { return gc_detail::grayBase > 0; });
  // Cut chain 0 before one of its gray objects and free that object.
  std::vector<VXObjectBase*>& cut = chains[0];
  size_t at = 0;
  for (size_t i = 1; i < cut.size() && at == 0; ++i) {
    if ((cut[i]->flags & OBJ_GRAY) != 0) at = i;
  }
  ASSERT_NE(at, 0u) << "no gray object in the first chain";
  gctest::Drop(cut[at - 1], "next");
  VXObjectBase::FreeNow(cut[at], false);
  cut.resize(at);
  FinishCollection();
  for (const auto& chain : chains) {
    for (VXObjectBase* s : chain) ASSERT_TRUE(Listed(s));
  }
  ExpectHeapOk();
}

// The remembered set is grayed a few entries per step. A free meanwhile takes its object out of
// the set, and back-shifting can move the entry at the scan position behind it: no root may be
// missed.
TEST_F(GCSliceTest, RootsMovedWhileTheRememberedSetIsGrayedAreAllKept) {
#ifdef VX_GC_STRESS
  GTEST_SKIP() << "every step is a whole collection";
#endif
  const OpenHashMap* rs = gc_detail::Generations()[0].remembered;
  std::vector<VXObjectBase*> young;
  for (int i = 0; i < 60; ++i) {
    young.push_back(NewStruct());
    Store(root, Name("y", i).c_str(), young.back());
  }
  // More roots whose home is just before the point where the scan will be stopped, so that they
  // crowd past it.
  constexpr int32_t kStop = 40;
  std::vector<VXObjectBase*> spare;
  for (int i = 0; i < 4000 && young.size() < 70; ++i) {
    VXObjectBase* s = NewStruct();
    const int32_t home = OpenHashMapBase::HashPointer(s) & rs->mask;
    if (home < kStop - 3 || home >= kStop) {
      spare.push_back(s);  // garbage
      continue;
    }
    Store(root, Name("y", static_cast<int>(young.size())).c_str(), s);
    young.push_back(s);
  }
  const int32_t mask = rs->mask;
  GC_Step(0);
  ASSERT_EQ(rs->mask, mask);
  StepUntil(0, [&] { return gc_detail::phase == gc_detail::kPhaseRoots && gc_detail::RootScanCursor() == kStop; });
  int shifted = 0;
  while (rs->entries[kStop].hash != 0 && ((kStop - (rs->entries[kStop].hash & rs->mask)) & rs->mask) > 0 &&
         rs->entries[kStop - 1].hash != 0 && shifted < 20) {
    auto* gone = static_cast<VXObjectBase*>(rs->entries[kStop - 1].value);
    for (size_t i = 0; i < young.size(); ++i) {
      if (young[i] != gone) continue;
      gctest::Drop(root, Name("y", static_cast<int>(i)).c_str());
      young[i] = nullptr;
    }
    VXObjectBase::FreeNow(gone, false);
    ++shifted;
  }
  ASSERT_GT(shifted, 0) << "no remembered entry sits at the scan position away from its home";
  FinishCollection();
  for (VXObjectBase* s : young) {
    if (s == nullptr) continue;
    ASSERT_TRUE(Listed(s)) << "a remembered root was missed";
  }
  ExpectHeapOk();
}

// The remembered set is grayed a few entries per step. A new root inserted meanwhile displaces
// entries of its probe run forward, and one carried past the table's end lands behind the scan.
// Not only the table's last entry can be carried round: a displaced entry passes over the
// entries of its own home, so here the one before the last is.
TEST_F(GCSliceTest, RootsCarriedRoundTheTableEndByAnInsertAreAllKept) {
#ifdef VX_GC_STRESS
  GTEST_SKIP() << "every step is a whole collection";
#endif
  // A table of 128 entries, whatever earlier cases left (the set is empty here).
  OpenHashMap* rs = gc_detail::Generations()[0].remembered;
  ASSERT_EQ(rs->count, 0);
  rs->ShrinkToFit(128);
  std::vector<int64_t> dummies(70);
  for (int64_t& d : dummies) rs->Insert(&d, &d);
  for (int64_t& d : dummies) rs->Remove(&d);
  constexpr int32_t kCapacity = 128;
  ASSERT_EQ(rs->capacity, kCapacity);

  // Structs by their home index; those not taken are garbage.
  auto withHome = [](auto accept) {
    for (int i = 0; i < 100000; ++i) {
      VXObjectBase* s = NewStruct();
      if (accept(OpenHashMapBase::HashPointer(s) & (kCapacity - 1))) return s;
    }
    return static_cast<VXObjectBase*>(nullptr);
  };
  std::vector<VXObjectBase*> young;
  auto keep = [&](VXObjectBase* s) {
    ASSERT_NE(s, nullptr);
    Store(root, Name("y", static_cast<int>(young.size())).c_str(), s);
    young.push_back(s);
  };
  // Roots early in the table for the scan to pass, then the end of the table: d at 125, a and b
  // (both of home 126) at 126 and 127, index 0 empty.
  for (int i = 0; i < 50; ++i) keep(withHome([](int32_t h) { return h >= 1 && h < 60; }));
  VXObjectBase* d = withHome([](int32_t h) { return h == kCapacity - 3; });
  VXObjectBase* a = withHome([](int32_t h) { return h == kCapacity - 2; });
  VXObjectBase* b = withHome([](int32_t h) { return h == kCapacity - 2; });
  VXObjectBase* late = withHome([](int32_t h) { return h == kCapacity - 3; });
  keep(d);
  keep(a);
  keep(b);
  ASSERT_NE(late, nullptr);
  ASSERT_EQ(rs->capacity, kCapacity);
  ASSERT_EQ(rs->entries[kCapacity - 2].value, a);
  ASSERT_EQ(rs->entries[kCapacity - 1].value, b);
  ASSERT_EQ(rs->entries[0].hash, 0);

  constexpr int32_t kStop = 40;
  StepUntil(
      0, [&] { return gc_detail::phase == gc_detail::kPhaseRoots && gc_detail::RootScanCursor() == kStop; });
  // late (garbage until stored: the store grays it) takes a's place; a passes over b, of its own
  // home, to index 0.
  keep(late);
  ASSERT_EQ(rs->capacity, kCapacity);
  ASSERT_EQ(rs->entries[0].value, a) << "the insert did not carry a round the table's end";
  FinishCollection();
  for (VXObjectBase* s : young) ASSERT_TRUE(Listed(s)) << "a remembered root was missed";
  ExpectHeapOk();
}

// Between sweep steps an unreachable object is still registered; weak references must read it
// as gone at once, as they would had the whole sweep run in the step that ended marking.
TEST_F(GCSliceTest, AWeakReferenceToAnObjectAwaitingTheSweepReadsAsGone) {
#ifdef VX_GC_STRESS
  GTEST_SKIP() << "every step is a whole collection";
#endif
  for (int i = 0; i < 100; ++i) Store(root, Name("f", i).c_str(), NewStruct());
  // Held through a young holder: a store into the old root itself would remember it for good.
  VXObjectBase* holder = NewStruct();
  VXObjectBase* target = NewStruct();
  CWeakRef* ref = WeakRef_Create(target);
  Store(root, "ref", ref);
  Store(root, "holder", holder);
  Store(holder, "target", target);
  GC_Step(0);
  ASSERT_TRUE(Listed(target));
  gctest::Drop(holder, "target");  // now only the weak reference leads to it
  StepUntil(0, [&] { return gc_detail::phase == gc_detail::kPhaseSweeping; });
  ASSERT_TRUE(Listed(target)) << "swept too early for this test";
  EXPECT_TRUE(GC_IsCondemned(target));
  EXPECT_EQ(ref->LiveTarget(), nullptr);
  RValue got = RValue_Undefined();
  CWeakRef_RefGetter(got, ref, nullptr, 0, nullptr);
  EXPECT_EQ(got.Kind(), VALUE_PTR);
  EXPECT_EQ(got.ptr, nullptr);
  ExpectHeapOk();
  FinishCollection();
  EXPECT_FALSE(Listed(target));
  EXPECT_EQ(ref->target, nullptr);
  ExpectHeapOk();
}

// Promotion walks the registry over several steps. A store made meanwhile between an object the
// walk has promoted and one it has not reached must be remembered as of their new generations;
// a requested collection in the middle finishes the walk first.
TEST_F(GCSliceTest, AStoreMadeDuringPromotionIsRememberedAtTheNewGenerations) {
#ifdef VX_GC_STRESS
  GTEST_SKIP() << "every step is a whole collection";
#endif
  enum Then { kStepOn, kRequestYoungCollection };
  for (Then then : {kStepOn, kRequestYoungCollection}) {
    SCOPED_TRACE(then);
    VXObjectBase* t = NewStruct();  // generation 0, the lower index
    for (int i = 0; i < 50; ++i) Store(root, Name("f", i).c_str(), NewStruct());
    GC_SetBirthGeneration(1);
    VXObjectBase* c = NewStruct();  // generation 1, a higher index
    GC_SetBirthGeneration(0);
    Store(root, "t", t);
    Store(root, "c", c);
    ASSERT_LT(t->registryIndex, c->registryIndex);
    // Generation 3: 0 becomes 1 and 1 becomes 2.
    StepUntil(3, [&] { return gc_detail::phase == gc_detail::kPhaseCompacting && t->generation == 1; });
    ASSERT_EQ(c->generation, 1) << "the walk must not have reached c yet";
    Store(c, "t", t);
    gctest::Drop(root, "t");
    ExpectHeapOk();
    if (then == kRequestYoungCollection) {
      GC_Step(0);
      EXPECT_FALSE(GC_CollectionInProgress());
    } else {
      FinishCollection();
    }
    EXPECT_EQ(c->generation, 2);
    EXPECT_EQ(t->generation, 1);
    ExpectHeapOk();
    GC_Step(1);  // t is reachable only through the older c
    EXPECT_TRUE(Listed(t));
    ExpectHeapOk();
    gctest::Drop(root, "c");
    for (int i = 0; i < 50; ++i) gctest::Drop(root, Name("f", i).c_str());
    GC_Step(3);
  }
}

}  // namespace

// Outside a young collection the global container reaches its collected members through the
// younger generations' remembered sets, a slice at a time. Between slices the set changes: a free
// back-shifts an entry behind the scan, or many new pins rebuild the table. Every object still
// pinned must survive; one unpinned before the collection is garbage to it.
TEST_F(GCSliceTest, PinnedObjectsFoundThroughTheRememberedSetsSurviveChangesBetweenSlices) {
#ifdef VX_GC_STRESS
  GTEST_SKIP() << "every step is a whole collection";
#endif
  enum Change { kUnpinBefore, kShiftBehindTheCursor, kPinMore };
  // kPinMore last: the set keeps the capacity it grows to, and a set larger than the container's
  // map makes the container scan its map instead.
  for (Change change : {kUnpinBefore, kShiftBehindTheCursor, kPinMore}) {
    SCOPED_TRACE(change);
    GC_CollectAll();  // nothing young is left remembered
    GC_SetBirthGeneration(4);
    auto* container = new GCObjectContainer();
    GC_SetBirthGeneration(0);
    GC_SetGlobalContainer(container);
    const OpenHashMap* rs = gc_detail::Generations()[0].remembered;
    std::vector<VXObjectBase*> pinned;
    for (int i = 0; i < 600; ++i) {
      pinned.push_back(NewStruct());
      GC_PinObject(pinned.back());
    }
    // More pins whose home is just before the first slice's end, so that they crowd past it.
    constexpr int32_t kSliceEnd = gc_detail::kSliceMembers;
    const int32_t mask = rs->mask;
    for (int i = 0, added = 0; i < 20000 && added < 12; ++i) {
      VXObjectBase* s = NewStruct();
      const int32_t home = OpenHashMapBase::HashPointer(s) & mask;
      if (home < kSliceEnd - 4 || home >= kSliceEnd) continue;  // garbage
      GC_PinObject(s);
      pinned.push_back(s);
      ++added;
    }
    ASSERT_EQ(rs->mask, mask) << "the set must not grow here";
    std::vector<VXObjectBase*> unpinned;
    if (change == kUnpinBefore) {
      for (size_t i = 0; i < pinned.size(); i += 2) {
        GC_UnpinObject(pinned[i]);
        unpinned.push_back(pinned[i]);
        pinned[i] = nullptr;
      }
      GC_Step(0);  // still remembered from the pin: a young collection of their generation keeps them
      for (VXObjectBase* s : unpinned) ASSERT_TRUE(Listed(s));
    }

    StepUntil(1, [&] { return (container->flags & OBJ_SLICED) != 0; });
    const gc_detail::GrayEntry& resume = gc_detail::grayStack[container->grayIndex - gc_detail::grayBase];
    ASSERT_EQ(resume.ptr, static_cast<void*>(static_cast<VXObjectBase*>(container)));
    ASSERT_EQ(resume.part, gc_detail::kPartRemembered) << "the container scans generation 0's remembered set";
    ASSERT_EQ(resume.cursor, kSliceEnd);

    if (change == kShiftBehindTheCursor) {
      int shifted = 0;
      while (rs->entries[kSliceEnd].hash != 0 &&
             ((kSliceEnd - (rs->entries[kSliceEnd].hash & rs->mask)) & rs->mask) > 0 &&
             rs->entries[kSliceEnd - 1].hash != 0 && shifted < 20) {
        auto* gone = static_cast<VXObjectBase*>(rs->entries[kSliceEnd - 1].value);
        for (VXObjectBase*& p : pinned) {
          if (p == gone) p = nullptr;
        }
        GC_UnpinObject(gone);
        VXObjectBase::FreeNow(gone, false);
        ++shifted;
      }
      ASSERT_GT(shifted, 0) << "no remembered entry sits at the scan position away from its home";
    } else if (change == kPinMore) {
      for (int i = 0; i < 2000; ++i) {
        pinned.push_back(NewStruct());
        GC_PinObject(pinned.back());
      }
      ASSERT_NE(rs->mask, mask) << "the set was rebuilt larger";
    }
    ExpectHeapOk();
    FinishCollection();
    for (VXObjectBase* s : pinned) {
      if (s != nullptr) {
        ASSERT_TRUE(Listed(s)) << "a pinned object was freed";
      }
    }
    for (VXObjectBase* s : unpinned) EXPECT_FALSE(Listed(s)) << "an object unpinned before the collection was kept";
    ExpectHeapOk();
    for (VXObjectBase* s : pinned) {
      if (s != nullptr) GC_UnpinObject(s);
    }
    GC_SetGlobalContainer(nullptr);
  }
}
