/*
 * Exercises the keyed map, the chained table under it and the index-based calls through which
 * other code reaches maps and lists. Some cases build a CDS_HashMap on the stack; others make
 * containers in the shared DS_Maps and DS_Lists tables and name them by index. Those tables
 * outlive a single case, so the fixture resets them afterwards, and cases that count slots or
 * expect a certain index depend on that. A nested container is stored as a real holding its index,
 * with a mark bit in the kind that lets a clear or free destroy it too. The last case compares
 * lookups with a plain walk of the chains.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/array.h"
#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/chained_hash_table.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data_test_support.h"

namespace {

// Ties a string value to a scope: the constructor creates it and the destructor releases it, so a
// failed ASSERT that returns early still gives it back.
struct Str {
  RValue v;
  explicit Str(const char* s) { RValue_InitCString(&v, s); }
  ~Str() { RValue_Release(&v); }
};

// Maps declared inside a test body are destroyed before TearDown runs, so the reset comes after
// their destructors have let go of what they held.
class MapTest : public ::testing::Test {
 protected:
  void TearDown() override { datatest::ResetDataState(); }
};

// Takes over a buffer from the memory manager: copies it, then frees it, so the caller must not
// use the pointer again. Null reads as an empty string.
std::string Owned(char* text) {
  std::string s = text ? text : "";
  MemMgr_Free(text);
  return s;
}

// With 128 buckets, keys 5 and 133 both land in bucket 5 (133 - 128 = 5), so one chain holds 5,
// 133, 5 in the order of insertion.
TEST(ChainedHashTable, ChainsKeepInsertionOrder) {
  struct E {
    int v;
  };
  CChainedHashTable<E> t(128);
  auto make = [](int v) {
    E* e = static_cast<E*>(MM_ALLOC(sizeof(E)));
    e->v = v;
    return e;
  };
  t.Insert(5, make(1));
  t.Insert(133, make(2));
  t.Insert(5, make(3));
  EXPECT_EQ(t.buckets[5].head->key, 5);
  EXPECT_EQ(t.Find(133)->v, 2);
  EXPECT_TRUE(t.Delete(5, 1));  // only the first node of key 5
  EXPECT_EQ(t.Find(5)->v, 3);
  // Deleting an absent key reports false and leaves the count alone: three inserts less one delete
  // is 2.
  EXPECT_FALSE(t.Delete(77, 1));
  EXPECT_EQ(t.count, 2);
  EXPECT_TRUE(t.Delete(5, 1));
  // The node removed here was the tail, so the tail must move back to 133; a stale tail would make
  // the next insert link onto a removed node.
  EXPECT_EQ(t.buckets[5].tail->key, 133);
  EXPECT_TRUE(t.Delete(133, 1));
  EXPECT_EQ(t.buckets[5].head, nullptr);
  EXPECT_EQ(t.buckets[5].tail, nullptr);
  // The table has been emptied and filled again, and First has to pass the empty buckets before
  // key 10 to find the node.
  t.Insert(10, make(4));
  EXPECT_EQ(t.First()->element->v, 4);
}

// Numeric keys match across kinds, so int32 5 is found as real 5 and int64 5, and true is found as
// 1.0. A text key of the same digits is a different key, and so is -0.0 beside 0.0, although the
// two are numerically equal.
TEST_F(MapTest, KeyKindsAndPrecision) {
  CDS_HashMap m;
  RValue five = RValue_Int32(5), one = RValue_Real(1);
  m.Add(&five, &one);
  RValue fiveReal = RValue_Real(5), fiveLong = RValue_Int64(5);
  EXPECT_TRUE(m.Exists(&fiveReal));
  EXPECT_TRUE(m.Exists(&fiveLong));
  Str fiveText("5");
  EXPECT_FALSE(m.Exists(&fiveText.v));
  RValue zero = RValue_Real(0.0), negZero = RValue_Real(-0.0);
  m.Add(&zero, &one);
  EXPECT_FALSE(m.Exists(&negZero));
  RValue t = RValue_Bool(true), oneKey = RValue_Real(1.0);
  m.Add(&t, &one);
  EXPECT_TRUE(m.Exists(&oneKey));
}

// A lookup needs the same hash as well as an equal comparison, while a neighbour search compares
// only. With precision 0.5, 1.3 is within 0.3 of key 1: Exists misses it, yet NextKey treats it as
// key 1.
TEST_F(MapTest, NextKeyUsesPrecisionOnly) {
  DS_SetPrecision(0.5);
  CDS_HashMap m;
  RValue k1 = RValue_Real(1), k9 = RValue_Real(9), v = RValue_Real(0), probe = RValue_Real(1.3);
  m.Add(&k1, &v);
  m.Add(&k9, &v);
  EXPECT_FALSE(m.Exists(&probe));
  DSMapElement* first = m.FirstKey();
  DSMapElement* next = m.NextKey(&probe);
  // Bucket order decides whether 1 or 9 comes first, so both outcomes are accepted: if 1 leads,
  // its neighbour is 9; if 1 is last, there is none.
  if (first->key.real == 1) {
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->key.real, 9);
  } else {
    EXPECT_EQ(next, nullptr);
  }
  EXPECT_EQ(m.PreviousKey(&m.FirstKey()->key), nullptr);
}

TEST_F(MapTest, SetAddReplaceDelete) {
  CDS_HashMap m;
  RValue k5 = RValue_Real(5), i5 = RValue_Int32(5);
  Str a("a"), b("b");
  m.Add(&k5, &a.v);
  RValue out;
  DS_InitValues(&out, 1);
  // Set over an equal key keeps one entry but replaces the key as well, so its kind turns from
  // real to int32. The old value is handed out through the third argument.
  m.Set(&i5, &b.v, &out);
  EXPECT_EQ(m.Count(), 1);
  EXPECT_EQ(m.FirstKey()->key.kind, VALUE_INT32);
  EXPECT_STREQ(RValue_StringText(&m.FirstKey()->value), "b");
  EXPECT_STREQ(RValue_StringText(&out), "a");
  RValue k6 = RValue_Real(6);
  m.Set(&k6, &a.v, &out);
  EXPECT_STREQ(RValue_StringText(&out), "a");
  RValue_Release(&out);
  RValue k7 = RValue_Real(7);
  // Replace on an absent key returns false but still stores the pair, so false means "was not
  // there" and not "nothing done". Add on a present key also returns false, but there the old
  // value stays.
  EXPECT_FALSE(m.Replace(&k7, &a.v));
  EXPECT_TRUE(m.Exists(&k7));
  EXPECT_FALSE(m.Add(&k7, &b.v));
  EXPECT_STREQ(RValue_StringText(&m.FindElement(&k7)->value), "a");
  RValue absent = RValue_Real(100);
  m.Delete(&absent);
  EXPECT_EQ(m.Count(), 3);
  m.Delete(&k6);
  EXPECT_FALSE(m.Exists(&k6));
  EXPECT_EQ(m.Count(), 2);
}

// The exact text is pinned because a written map must remain readable later: a change in field
// order or width shows up here even if writer and reader still agree with each other. Reading
// takes hex digits in either case.
TEST_F(MapTest, TextFormGoldenAndRoundTrip) {
  CDS_HashMap m;
  Str k("k");
  RValue two = RValue_Real(2);
  m.Add(&k.v, &two);
  std::string text = Owned(m.WriteText());
  EXPECT_EQ(text, "930100000100000001000000010000006B000000000000000000000040");
  CDS_HashMap back;
  std::string lower = text;
  for (char& c : lower) c = char(tolower(c));
  EXPECT_TRUE(back.ReadText(lower.c_str()));
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.FindElement(&k.v)->value.real, 2);
}

TEST_F(MapTest, ReadTextRefusals) {
  CDS_HashMap m;
  RValue k = RValue_Real(1);
  m.Add(&k, &k);
  // A refused text still empties the map: the entry added above is gone after the failed read.
  EXPECT_FALSE(m.ReadText(""));
  EXPECT_EQ(m.Count(), 0);
  EXPECT_FALSE(m.ReadText("7"));
  EXPECT_FALSE(m.ReadText("2F01000000000000"));  // a list text
  // A damaged count asks for more entries than the text holds.
  EXPECT_FALSE(m.ReadText("93010000FFFFFF7F"));
  EXPECT_EQ(m.Count(), 0);
}

// In this older form a leading number tells how the key and value are to be read: 0 gives a real
// key and a real value, each as the hex of a double with the high byte first (3FF0000000000000 is
// 1.0), and 1 gives a text key as hex bytes (6162 is "ab"). Commas separate entries, and each read
// replaces what the map held.
TEST_F(MapTest, LegacyForm) {
  CDS_HashMap m;
  EXPECT_TRUE(m.ReadText("0:3FF0000000000000:4000000000000000"));
  ASSERT_EQ(m.Count(), 1);
  EXPECT_EQ(m.FirstKey()->key.real, 1.0);
  EXPECT_EQ(m.FirstKey()->value.real, 2.0);
  EXPECT_TRUE(m.ReadText("1:6162:3FF0000000000000"));
  ASSERT_EQ(m.Count(), 1);
  EXPECT_STREQ(RValue_StringText(&m.FirstKey()->key), "ab");
  EXPECT_TRUE(m.ReadText("3:61:62,3:61:63"));
  EXPECT_EQ(m.Count(), 2);  // repeated keys stay repeated
}

// Ownership follows the source map, not its copies. Clearing or overwriting a copy leaves the
// nested map alive, while freeing the outer map destroys the one it holds at that moment.
TEST_F(MapTest, ClearDestroysNestedButAssignDoesNot) {
  int32_t inner = DSMap_New();
  int32_t outer = DSMap_New();
  RValue key = RValue_Real(1), marked = RValue_Real(inner);
  marked.kind |= DS_MARK_MAP;
  CDS_HashMap* o = DS_Maps.At(outer);
  o->Add(&key, &marked);
  CDS_HashMap copy;
  copy.Assign(o);
  copy.Clear();  // the copy names the same map without owning it: the source still does
  EXPECT_NE(DS_Maps.At(inner), nullptr);
  int32_t inner2 = DSMap_New();
  RValue marked2 = RValue_Real(inner2);
  marked2.kind |= DS_MARK_MAP;
  o->Replace(&key, &marked2);  // replacing releases without destroying
  EXPECT_NE(DS_Maps.At(inner), nullptr);
  CDS_HashMap target;
  target.Assign(o);
  // Assigning the emptied copy drops what target held, yet inner2 survives, because target had it
  // only through an earlier Assign.
  target.Assign(&copy);
  EXPECT_NE(DS_Maps.At(inner2), nullptr);
  DSMap_Free(outer);
  EXPECT_EQ(DS_Maps.At(inner2), nullptr);
  // Replace let go of inner without destroying it, so it has to be freed by its own index.
  DSMap_Free(inner);
}

// Freeing follows marked values into other containers, so a container that reaches itself,
// directly or through a partner, must not be entered again; otherwise the free would recurse
// without end or destroy it twice.
TEST_F(MapTest, SelfAndMutualCyclesAreDestroyedOnce) {
  int32_t self = DSMap_New();
  RValue key = RValue_Real(0), marked = RValue_Real(self);
  marked.kind |= DS_MARK_MAP;
  DS_Maps.At(self)->Add(&key, &marked);
  DSMap_Free(self);
  EXPECT_EQ(DS_Maps.At(self), nullptr);

  int32_t a = DSList_New(), b = DSList_New();
  RValue toB = RValue_Real(b), toA = RValue_Real(a);
  toB.kind |= DS_MARK_LIST;
  toA.kind |= DS_MARK_LIST;
  DS_Lists.At(a)->Append(&toB);
  DS_Lists.At(b)->Append(&toA);
  DSList_Destroy(a);
  EXPECT_EQ(DS_Lists.At(a), nullptr);
  EXPECT_EQ(DS_Lists.At(b), nullptr);
}

}  // namespace

namespace {

// The collector's proxy is made lazily: a list of plain numbers has none, the first array brings
// one that points back to the list, and Clear drops it.
TEST_F(MapTest, ProxyMadeForObjectsAndLetGoOnClear) {
  int32_t l = DSList_New();
  CDS_List* list = DS_Lists.At(l);
  RValue n = RValue_Real(1);
  list->Append(&n);
  EXPECT_EQ(list->proxy, nullptr);
  RValue arr;
  RValue_InitArray(&arr, RValue_ArrayCreate());
  list->Append(&arr);
  ASSERT_NE(list->proxy, nullptr);
  EXPECT_EQ(list->proxy->containerKind, DS_KIND_LIST);
  EXPECT_EQ(list->proxy->objectKind, OBJECT_KIND_CONTAINER);
  DS_GCProxy* proxy = list->proxy;
  EXPECT_EQ(proxy->container, list);
  list->Clear();
  EXPECT_EQ(list->proxy, nullptr);
  RValue_Release(&arr);
}

// Creation and destruction of maps must be able to run on several threads at once. 4 threads times
// 500 maps gives 2000 indexes, and the set reaches that size only if no index was handed out
// twice.
TEST_F(MapTest, WorkerThreadsBuildResultMaps) {
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> threads;
  // Sized before the threads start, so the outer vector never moves and each worker appends to its
  // own inner vector without a lock.
  std::vector<std::vector<int32_t>> made(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &made] {
      for (int i = 0; i < kEach; ++i)
        made[size_t(t)].push_back(DSMap_NewFromEntries(2, "id", double(i), static_cast<const char*>(nullptr),
                                                       "result", 0.0, "text"));
    });
  // The main thread destroys maps while the workers make them.
  for (int i = 0; i < 200; ++i) DSMap_Free(DSMap_New());
  for (auto& th : threads) th.join();
  std::set<int32_t> all;
  for (auto& v : made) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), size_t(kThreads * kEach));
  for (int32_t index : all) EXPECT_EQ(DS_Maps.At(index)->Count(), 2);
}

}  // namespace

namespace {

// Returns the message of the runtime error fn raises, or an empty string if it raises none. It
// takes a plain function pointer, so the lambdas passed in cannot capture and must spell out their
// indexes.
std::string ErrorOf(void (*fn)()) {
  try {
    fn();
  } catch (const VXARSException& e) {
    return e.message;
  }
  return "";
}

TEST_F(MapTest, InterfaceForOtherSubsystems) {
  // Each entry is a key, a number and a text; a null text means the number is stored. The repeated
  // "a" keeps its first value, 1.
  int32_t m = DSMap_NewFromEntries(3, "a", 1.0, static_cast<const char*>(nullptr), "a", 2.0,
                                   static_cast<const char*>(nullptr), "b", 0.0, "x");
  CDS_HashMap* map = DS_Maps.At(m);
  Str a("a"), b("b");
  EXPECT_EQ(map->FindElement(&a.v)->value.real, 1);
  EXPECT_STREQ(RValue_StringText(&map->FindElement(&b.v)->value), "x");
  RValue two = RValue_Real(2);
  EXPECT_FALSE(DSMap_AddDirect(m, &a.v, &two));
  EXPECT_EQ(map->FindElement(&a.v)->value.real, 1);
  DSMap_InsertInt64(m, "big", int64_t(1) << 40);
  DSMap_InsertText(m, "t", "text");
  EXPECT_EQ(map->Count(), 4);
  // The Safe form answers false for a negative index, an index without a map and a null key, where
  // DSMap_InsertReal raises an error for a missing map.
  EXPECT_FALSE(DSMap_SafeInsertReal(-1, "k", 1));
  EXPECT_FALSE(DSMap_SafeInsertReal(500, "k", 1));
  EXPECT_FALSE(DSMap_SafeInsertReal(m, nullptr, 1));
  EXPECT_TRUE(DSMap_SafeInsertReal(m, "k", 1));
  EXPECT_EQ(DSMap_FromIndex(77), nullptr);
  EXPECT_EQ(ErrorOf([] { DSMap_InsertList(0, "l", 9); }), "Invalid list index for value");
  EXPECT_EQ(ErrorOf([] {
              RValue k = RValue_Real(1);
              DSMap_AddDirect(42, &k, &k);
            }),
            "Data structure with index 42, does not exist");
  EXPECT_EQ(ErrorOf([] { DSMap_InsertReal(42, "x", 1); }), "Data structure with index does not exist.");
  int32_t l = DSList_New();
  DSMap_InsertList(m, "list", l);
  Str list("list");
  // The kind carries the list mark on top of real, and this mark is what makes the erase below
  // destroy the list.
  EXPECT_EQ(map->FindElement(&list.v)->value.kind, VALUE_REAL | DS_MARK_LIST);
  DSMap_EraseAll(m);
  EXPECT_EQ(map->Count(), 0);
  EXPECT_EQ(DS_Lists.At(l), nullptr);  // erasing destroyed the marked list
  EXPECT_TRUE(DSMap_TryInsertText(m, "s", "v"));
  EXPECT_FALSE(DSMap_TryInsertText(m, "s", "w"));
  const DSMapEntry listed[] = {{"k", 1, nullptr}, {"k", 2, nullptr}, {"s", 0, "t"}};
  int32_t fromList = DSMap_NewFromEntryList(listed, 3);
  EXPECT_EQ(DS_Maps.At(fromList)->Count(), 2);
  DSMap_Free(fromList);
  DSMap_Free(m);
  DSMap_Free(m);  // an empty slot inside the table does nothing
  EXPECT_EQ(DS_CountLiveMaps(), 0);
}

// The 17th list no longer fits in 16 slots, so capacity goes to 32. Destroying list 3 lowers the
// live count to 16 but leaves length at 17, since length covers used slots including holes, and
// the next list fills the hole at 3.
TEST_F(MapTest, TablesGrowBySixteen) {
  for (int i = 0; i < 17; ++i) DSList_New();
  EXPECT_EQ(DS_Lists.capacity, 32);
  DSList_Destroy(3);
  EXPECT_EQ(DS_CountLiveLists(), 16);
  EXPECT_EQ(DS_Lists.length, 17);
  EXPECT_EQ(DSList_New(), 3);
}

// The lookup index must find exactly what a walk of the chains finds: the oldest node of the hash
// whose key compares equal, and the iteration neighbours of the first match. Few buckets, close
// reals (equal within the precision), mixed kinds, deletes and re-adds; a model walks the chains.
TEST_F(MapTest, IndexAgreesWithTheChains) {
  // The model for FindElement: walks one bucket from its oldest node and requires both the full
  // hash and an equal comparison, since different hashes share a bucket.
  auto chainFind = [](const CDS_HashMap& m, const RValue* key) -> DSMapElement* {
    const uint32_t hash = DS_HashKey(key);
    for (DSMapNode* n = m.table.buckets[m.table.BucketOf(int32_t(hash))].head; n; n = n->next)
      if (uint32_t(n->key) == hash && DS_Compare(&n->element->key, key) == 0) return n->element;
    return nullptr;
  };
  // The model for NextKey and PreviousKey: goes through the whole table in iteration order and
  // ignores hashes. It strips the mark bits from a copy of the stored key, so that only the plain
  // kind is compared.
  auto walkNext = [](const CDS_HashMap& m, const RValue* key, bool next) -> DSMapElement* {
    DSMapNode* prev = nullptr;
    for (DSMapNode* n = m.table.First(); n; prev = n, n = m.table.Next(n)) {
      RValue k = n->element->key;
      k.kind &= KIND_MASK;
      if (DS_Compare(&k, key) != 0) continue;
      DSMapNode* r = next ? m.table.Next(n) : prev;
      return r ? r->element : nullptr;
    }
    return nullptr;
  };
  for (bool withReals : {false, true}) {
    CDS_HashMap m(4);
    // A fixed seed makes a failing step repeat exactly. The shift drops the low bits, which are
    // the weakest in this kind of generator; the first draw from seed 7 is 277, giving the key
    // "k37".
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    RValue one = RValue_Real(1);
    for (int step = 0; step < 6000; ++step) {
      RValue key;
      const uint32_t pick = next(300);
      if (withReals && pick % 3 == 0)
        key = RValue_Real(double(pick % 40) + (pick % 2 ? 1e-12 : 0));  // equal within the precision
      else
        RValue_InitCString(&key, ("k" + std::to_string(pick % 120)).c_str());
      // Of the four draws one deletes, one adds and two set, so keys keep vanishing and returning
      // while the map stays populated.
      switch (next(4)) {
        case 0:
          m.Delete(&key);
          break;
        case 1:
          m.Add(&key, &one);
          break;
        default:
          m.Set(&key, &one);
          break;
      }
      // These compare element addresses and not contents, so finding another node with an equal
      // key counts as a mismatch.
      EXPECT_EQ(m.FindElement(&key), chainFind(m, &key)) << step;
      EXPECT_EQ(m.NextKey(&key), walkNext(m, &key, true)) << step;
      EXPECT_EQ(m.PreviousKey(&key), walkNext(m, &key, false)) << step;
      RValue_Release(&key);
    }
    int32_t walked = 0;
    for (DSMapNode* n = m.FirstNode(); n; n = m.NextNode(n)) {
      ++walked;
      EXPECT_EQ(m.FindElement(&n->element->key), chainFind(m, &n->element->key));
    }
    EXPECT_EQ(walked, m.Count());
  }
}

}  // namespace
