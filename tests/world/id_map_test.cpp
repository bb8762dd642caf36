/*
 * Tests the id map at the points where a hash table tends to go wrong: the insert that makes it
 * grow, keys that share a hash, and long random use compared with std::map.
 */
#include "world/id_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

// Only the addresses matter; the map stores pointers and the tests compare them.
int g_values[4];

TEST(IdMap, GrowsOnlyWhenPastSixtyPercentBeforeTheInsert) {
  IdMap<int> m;
  // Sixty percent of 128 is 76.8. The 77th insert finds 76 entries and stays; the 78th finds 77
  // and doubles the table first.
  for (int32_t k = 0; k < 77; ++k) m.Insert(k, &g_values[0]);
  EXPECT_EQ(m.Capacity(), 128);
  m.Insert(77, &g_values[0]);
  EXPECT_EQ(m.Capacity(), 256);
  EXPECT_EQ(m.Count(), 78);
  for (int32_t k = 0; k < 78; ++k) EXPECT_EQ(m.Find(k), &g_values[0]) << k;
}

TEST(IdMap, ReinsertReplacesAndKeysAreComparedNotOnlyHashes) {
  IdMap<int> m;
  m.Insert(5, &g_values[0]);
  m.Insert(5, &g_values[1]);
  EXPECT_EQ(m.Count(), 1);
  EXPECT_EQ(m.Find(5), &g_values[1]);
  // Keys differing only in the top bit share a masked hash.
  const int32_t low = 0x1234, high = int32_t(0x80001234u);
  ASSERT_EQ(IntKeyHash(uint32_t(low)), IntKeyHash(uint32_t(high)));
  m.Insert(low, &g_values[2]);
  EXPECT_EQ(m.Find(high), nullptr);
  m.Insert(high, &g_values[3]);
  EXPECT_EQ(m.Find(low), &g_values[2]);
  EXPECT_EQ(m.Find(high), &g_values[3]);
  // A key whose hash is 0 (1 + k x 0x9E3779B1 = 2^31 mod 2^32) is still stored and found.
  uint32_t zeroKey = 0;
  // The multiplier is odd, so 1 + k x multiplier takes every 32-bit value and the search must end.
  for (uint32_t k = 0;; ++k)
    if (((1u + k * 0x9E3779B1u) & 0x7FFFFFFFu) == 0) {
      zeroKey = k;
      break;
    }
  m.Insert(int32_t(zeroKey), &g_values[0]);
  EXPECT_EQ(m.Find(int32_t(zeroKey)), &g_values[0]);
  EXPECT_TRUE(m.Remove(int32_t(zeroKey)));
  EXPECT_EQ(m.Find(int32_t(zeroKey)), nullptr);
}

// Random inserts and removes against std::map, through several growths.
TEST(IdMap, AgreesWithAnOrderedMap) {
  IdMap<int> m;
  std::map<int32_t, int*> ref;
  // A fixed seed repeats the same sequence in every run.
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    // Keys run from -1000 to 1999, the range checked at the end.
    int32_t k = int32_t(rng() % 3000) - 1000;
    if (rng() % 3 == 0) {
      EXPECT_EQ(m.Remove(k), ref.erase(k) == 1);
    } else {
      int* v = &g_values[rng() % 4];
      m.Insert(k, v);
      ref[k] = v;
    }
  }
  EXPECT_EQ(m.Count(), int32_t(ref.size()));
  for (int32_t k = -1000; k < 2000; ++k) {
    auto it = ref.find(k);
    ASSERT_EQ(m.Find(k), it == ref.end() ? nullptr : it->second) << k;
  }
}

}  // namespace
