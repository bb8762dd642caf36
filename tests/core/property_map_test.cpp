#include "core/property_map.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

namespace {

RValue* Cell(uintptr_t n) {
  return reinterpret_cast<RValue*>(n * 16);
}

// Ids whose home index in a table of the given capacity is home.
std::vector<int32_t> IdsWithHome(int32_t capacity, int32_t home, int count) {
  std::vector<int32_t> ids;
  for (int32_t id = 1; static_cast<int>(ids.size()) < count; ++id) {
    if ((PropertyMap::HashInt(id) & (capacity - 1)) == home) ids.push_back(id);
  }
  return ids;
}

TEST(PropertyMapTest, HashesAreMaskedTo31Bits) {
  EXPECT_EQ(PropertyMap::HashInt(0), 1);
  EXPECT_EQ(PropertyMap::HashInt(1), static_cast<int32_t>((0x9E3779B1u + 1u) & 0x7FFFFFFFu));
  EXPECT_GE(PropertyMap::HashInt(-1), 0);
  int probe = 0;
  EXPECT_EQ(OpenHashMap::HashPointer(&probe),
            static_cast<int32_t>(((reinterpret_cast<uintptr_t>(&probe) >> 6) * 7 + 1) & 0x7FFFFFFF));
}

TEST(PropertyMapTest, GrowsOnTheSixthInsertOfACapacityEightMap) {
  PropertyMap map(8);
  EXPECT_EQ(map.growThreshold, 4);
  for (int32_t id = 0; id < 5; ++id) map.Insert(100000 + id, Cell(id + 1));
  EXPECT_EQ(map.capacity, 8);
  EXPECT_EQ(map.count, 5);
  map.Insert(100005, Cell(6));
  EXPECT_EQ(map.capacity, 16);
  EXPECT_EQ(map.growThreshold, 9);
  EXPECT_EQ(map.count, 6);
  for (int32_t id = 0; id < 6; ++id) EXPECT_EQ(map.Find(100000 + id), Cell(id + 1));
}

TEST(PropertyMapTest, InsertingAPresentIdOverwritesWithoutCounting) {
  PropertyMap map(8);
  map.Insert(7, Cell(1));
  map.Insert(9, Cell(2));
  map.Insert(7, Cell(3));
  EXPECT_EQ(map.count, 2);
  EXPECT_EQ(map.Find(7), Cell(3));
  EXPECT_EQ(map.Find(9), Cell(2));
  EXPECT_EQ(map.Find(8), nullptr);
}

TEST(PropertyMapTest, RemovalInAProbeRunShiftsFollowersBack) {
  PropertyMap map(16);
  const std::vector<int32_t> ids = IdsWithHome(16, 3, 4);
  for (size_t i = 0; i < ids.size(); ++i) map.Insert(ids[i], Cell(i + 1));
  // A run at 3, 4, 5, 6 with distances 0..3.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(map.ProbeDistance(3 + i), i);

  EXPECT_EQ(map.Remove(ids[1]), Cell(2));
  EXPECT_EQ(map.count, 3);
  EXPECT_EQ(map.Find(ids[1]), nullptr);
  EXPECT_EQ(map.Find(ids[0]), Cell(1));
  EXPECT_EQ(map.Find(ids[2]), Cell(3));
  EXPECT_EQ(map.Find(ids[3]), Cell(4));
  EXPECT_EQ(map.ProbeDistance(4), 1);
  EXPECT_EQ(map.ProbeDistance(5), 2);
  EXPECT_EQ(map.entries[6].hash, 0);
  EXPECT_EQ(map.Remove(ids[1]), nullptr);
  EXPECT_EQ(map.capacity, 16);
}

TEST(PropertyMapTest, RandomOperationsAgreeWithAStandardMap) {
  std::mt19937 rng(12345);
  PropertyMap map(8);
  std::unordered_map<int32_t, RValue*> model;
  for (int step = 0; step < 20000; ++step) {
    const int32_t id = 100000 + static_cast<int32_t>(rng() % 600);
    switch (rng() % 3) {
      case 0:
      case 1: {
        RValue* c = Cell(step + 1);
        map.Insert(id, c);
        model[id] = c;
        break;
      }
      default:
        EXPECT_EQ(map.Remove(id), model.count(id) ? model[id] : nullptr);
        model.erase(id);
        break;
    }
    ASSERT_EQ(map.count, static_cast<int32_t>(model.size()));
  }
  for (int32_t id = 100000; id < 100600; ++id) {
    auto it = model.find(id);
    EXPECT_EQ(map.Find(id), it == model.end() ? nullptr : it->second) << id;
  }
}

TEST(OpenHashMapTest, RandomOperationsAgreeWithAStandardMap) {
  std::mt19937 rng(99);
  OpenHashMap map(16);
  std::unordered_map<const void*, void*> model;
  std::vector<int64_t> storage(400);
  for (int step = 0; step < 20000; ++step) {
    const void* key = &storage[rng() % storage.size()];
    if (rng() % 3 != 2) {
      map.Insert(key, const_cast<void*>(key));
      model[key] = const_cast<void*>(key);
    } else {
      EXPECT_EQ(map.Remove(key), model.erase(key) == 1);
    }
    ASSERT_EQ(map.count, static_cast<int32_t>(model.size()));
  }
  for (const int64_t& slot : storage) EXPECT_EQ(map.Contains(&slot), model.count(&slot) == 1);
}

// The inverse of an odd number modulo 2^32 (Newton's iteration doubles the correct bits).
uint32_t InverseOdd(uint32_t a) {
  uint32_t x = a;
  for (int i = 0; i < 5; ++i) x *= 2u - a * x;
  return x;
}

// Keys whose hash formula comes out 0, the empty-entry marker: they must still be stored, found,
// kept through displacement and growth, and removed.
// The collector scans a member map in slices and trusts it unless the map says an entry moved:
// an insert that carries a member on past the table's end must say so, and one that moves
// nothing need not.
TEST(PropertyMapTest, AnInsertThatCarriesAMemberRoundTheEndSetsMoved) {
  PropertyMap map(8);
  const std::vector<int32_t> six = IdsWithHome(8, 6, 3), seven = IdsWithHome(8, 7, 1);
  map.Insert(six[0], Cell(1));    // slot 6
  map.Insert(six[1], Cell(2));    // slot 7, one from home
  map.Insert(seven[0], Cell(3));  // round the end to slot 0, one from home
  map.moved = false;
  map.Insert(IdsWithHome(8, 2, 1)[0], Cell(4));  // an empty home: nothing moves
  EXPECT_FALSE(map.moved);
  // Two from home at slot 0 takes the place of the member one from home there, which is carried
  // on to slot 1.
  map.Insert(six[2], Cell(5));
  EXPECT_TRUE(map.moved);
  EXPECT_EQ(map.entries[0].key, six[2]);
  EXPECT_EQ(map.entries[1].key, seven[0]);
  EXPECT_EQ(map.Find(seven[0]), Cell(3));
}

TEST(PropertyMapTest, AnIdWhoseHashFormulaGivesZeroIsKeptThroughLaterInserts) {
  const int32_t zeroId = static_cast<int32_t>((0x7FFFFFFFu * InverseOdd(0x9E3779B1u)) & 0x7FFFFFFFu);
  ASSERT_EQ((static_cast<uint32_t>(zeroId) * 0x9E3779B1u + 1u) & 0x7FFFFFFFu, 0u);
  EXPECT_NE(PropertyMap::HashInt(zeroId), 0);
  PropertyMap map(8);
  map.Insert(zeroId, Cell(1));
  // Later ids, some homed where the zero id sits, displace it and grow the table twice.
  std::vector<int32_t> others = IdsWithHome(8, PropertyMap::HashInt(zeroId) & 7, 3);
  for (int32_t id = 1000000; others.size() < 12; ++id) others.push_back(id);
  for (size_t i = 0; i < others.size(); ++i) map.Insert(others[i], Cell(i + 2));
  EXPECT_EQ(map.count, 13);
  EXPECT_EQ(map.Find(zeroId), Cell(1));
  for (size_t i = 0; i < others.size(); ++i) EXPECT_EQ(map.Find(others[i]), Cell(i + 2));
  EXPECT_EQ(map.Remove(zeroId), Cell(1));
  EXPECT_EQ(map.Find(zeroId), nullptr);
  EXPECT_EQ(map.count, 12);
  for (size_t i = 0; i < others.size(); ++i) EXPECT_EQ(map.Find(others[i]), Cell(i + 2));
}

TEST(OpenHashMapTest, APointerWhoseHashFormulaGivesZeroIsFoundAndRemoved) {
  // (p >> 6) x 7 + 1 is 0 modulo 2^31 for p >> 6 = 0x49249249: one 64-byte window every 128 GiB.
  const uintptr_t window = uintptr_t{0x49249249} << 6;
  for (uintptr_t offset : {uintptr_t{0}, uintptr_t{8}, uintptr_t{63}}) {
    SCOPED_TRACE(offset);
    const void* zeroKey = reinterpret_cast<const void*>(window + offset);
    EXPECT_NE(OpenHashMap::HashPointer(zeroKey), 0);
    OpenHashMap map(8);
    int64_t value = 0;
    map.Insert(zeroKey, &value);
    std::vector<int64_t> others(12);
    for (int64_t& k : others) map.Insert(&k, &k);
    EXPECT_EQ(map.count, 13);
    EXPECT_TRUE(map.Contains(zeroKey));
    EXPECT_EQ(map.Find(zeroKey), &value);
    map.Insert(zeroKey, &others[0]);
    EXPECT_EQ(map.count, 13) << "a second insert of the key overwrites";
    EXPECT_TRUE(map.Remove(zeroKey));
    EXPECT_FALSE(map.Contains(zeroKey));
    EXPECT_EQ(map.count, 12);
    for (int64_t& k : others) EXPECT_TRUE(map.Contains(&k));
  }
}

TEST(OpenHashMapTest, ShrinkToFitFollowsTheTargetRule) {
  struct Case {
    int32_t capacity;
    int entries;
    int32_t minimum;
    int32_t expected;
  };
  // target = next power of two at or above max(minimum, count x 1.6666666); smaller tables stay.
  const Case cases[] = {
      {64, 3, 8, 8},   {64, 5, 8, 8},   {16, 6, 8, 16}, {64, 10, 8, 16},
      {64, 11, 8, 32}, {64, 3, 16, 16}, {8, 4, 16, 8},
  };
  for (const Case& c : cases) {
    OpenHashMap map(c.capacity);
    std::vector<int64_t> keys(static_cast<size_t>(c.entries));
    for (int64_t& k : keys) map.Insert(&k, &k);
    map.ShrinkToFit(c.minimum);
    EXPECT_EQ(map.capacity, c.expected) << c.capacity << " " << c.entries;
    for (int64_t& k : keys) EXPECT_TRUE(map.Contains(&k));
    EXPECT_EQ(map.count, c.entries);
  }
}

}  // namespace
