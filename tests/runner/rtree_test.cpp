#include "world/rtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

CInstance* fake(intptr_t n) {
  return reinterpret_cast<CInstance*>(n * 16);
}

std::set<CInstance*> search(const RTree& t, RTreeRect r) {
  std::set<CInstance*> found;
  t.Search(
      r,
      [](CInstance* i, void* ctx) {
        static_cast<std::set<CInstance*>*>(ctx)->insert(i);
        return true;
      },
      &found);
  return found;
}

bool overlaps(const RTreeRect& a, const RTreeRect& b) {
  return a.maxX >= b.minX && b.maxX >= a.minX && a.maxY >= b.minY && b.maxY >= a.minY;
}

TEST(RTree, SevenEqualBoxesSplitTheRootAndStayFindable) {
  RTree t;
  const RTreeRect r{5, 5, 10, 10};
  for (int i = 1; i <= 7; ++i) t.Insert(r, fake(i));
  EXPECT_EQ(t.Height(), 1);
  EXPECT_EQ(search(t, r).size(), 7u);
  for (int i = 1; i <= 7; ++i) {
    EXPECT_TRUE(t.Remove(r, fake(i))) << i;
    EXPECT_EQ(t.Count(), 7 - i);
  }
  EXPECT_FALSE(t.Remove(r, fake(1)));
  EXPECT_EQ(t.Height(), 0);
}

TEST(RTree, RandomInsertsAndRemovalsMatchABruteForceList) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pos(0, 1000), size(0, 40);
  RTree t(16);  // small pool blocks exercise block growth and the free list
  std::vector<std::pair<RTreeRect, CInstance*>> live;
  for (int step = 0; step < 3000; ++step) {
    if (live.empty() || rng() % 3 != 0) {
      int x = pos(rng), y = pos(rng);
      RTreeRect r{x, y, x + size(rng), y + size(rng)};
      live.emplace_back(r, fake(step + 1));
      t.Insert(r, live.back().second);
    } else {
      size_t k = rng() % live.size();
      // Every other removal forgets the rectangle.
      bool ok = (step & 1) ? t.Remove(live[k].first, live[k].second) : t.RemoveAnywhere(live[k].second);
      ASSERT_TRUE(ok) << step;
      live.erase(live.begin() + static_cast<long>(k));
    }
    if (step % 100 == 0) {
      int x = pos(rng), y = pos(rng);
      RTreeRect q{x, y, x + 100, y + 100};
      std::set<CInstance*> want;
      for (auto& [r, i] : live)
        if (overlaps(r, q)) want.insert(i);
      ASSERT_EQ(search(t, q), want) << step;
    }
  }
  EXPECT_EQ(t.Count(), static_cast<int32_t>(live.size()));
}

TEST(RTree, SearchStopsWhenTheCallbackSaysSo) {
  RTree t;
  for (int i = 1; i <= 20; ++i) t.Insert({i, 0, i, 0}, fake(i));
  int calls = 0;
  EXPECT_FALSE(t.Search(
      {0, 0, 100, 0}, [](CInstance*, void* ctx) { return ++*static_cast<int*>(ctx) < 3; }, &calls));
  EXPECT_EQ(calls, 3);
}

}  // namespace
