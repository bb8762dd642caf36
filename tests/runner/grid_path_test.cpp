/*
 * Checks the grid table, the path search on a grid and the built-in functions over both.
 * Grid_Create gives an id, Grid_Get turns it into a CGrid, and FindPath writes a route from the
 * exact start, through the centres of the cells between, to the exact goal. A cell reads 0 when
 * free and -1 when forbidden, and a search has to leave the cells as it found them. The table is
 * global, so the tests end by calling GridTable_Free, directly or through a fixture's TearDown.
 */
#include "world/grid_path.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Points = std::vector<MotionPoint>;

// A 5 x 5 grid of 10-pixel cells at (0, 0).
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    id_ = Grid_Create(0, 0, 5, 5, 10, 10);
    grid_ = Grid_Get(id_);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use grid_
    // without a check of their own.
    ASSERT_NE(grid_, nullptr);
  }
  void TearDown() override { GridTable_Free(); }

  // Any other number would be a mark left over from a search, and later searches and reads of the
  // cell would see it.
  void ExpectClean() {
    for (int c = 0; c < grid_->Columns(); ++c)
      for (int r = 0; r < grid_->Rows(); ++r) {
        const int v = grid_->GetCell(c, r);
        EXPECT_TRUE(v == 0 || v == -1) << c << "," << r << " = " << v;
      }
  }
  // Drops the speed so that routes can be compared by position alone.
  static std::vector<std::pair<float, float>> Xy(const Points& p) {
    std::vector<std::pair<float, float>> out;
    for (const MotionPoint& m : p) out.emplace_back(m.x, m.y);
    return out;
  }

  int32_t id_ = -1;
  CGrid* grid_ = nullptr;
};

TEST_F(GridTest, TableReusesFreeSlots) {
  const int32_t second = Grid_Create(0, 0, 1, 1, 1, 1);
  EXPECT_EQ(second, id_ + 1);
  Grid_Destroy(id_);
  EXPECT_EQ(Grid_Get(id_), nullptr);
  // The freed id is handed out again before the table grows, so an id kept after Grid_Destroy may
  // later name another grid.
  EXPECT_EQ(Grid_Create(0, 0, 1, 1, 1, 1), id_);
  EXPECT_EQ(Grid_CountUsed(), 2);
  // 2^20 by 2^20 is 2^40 cells. The size has to be refused with -1 rather than allocated or
  // wrapped.
  EXPECT_EQ(Grid_Create(0, 0, 1 << 20, 1 << 20, 1, 1), -1);  // far too many cells
}

TEST_F(GridTest, FreedOutOfOrderTheLowestIsTakenFirst) {
  for (int32_t i = 1; i < 5; ++i) ASSERT_EQ(Grid_Create(0, 0, 1, 1, 1, 1), id_ + i);
  Grid_Destroy(id_ + 3);
  Grid_Destroy(id_ + 1);
  Grid_Destroy(id_ + 4);
  // Ids are relative to id_. The three freed ones return in rising order, whatever order they were
  // freed in, and 5 is the first new slot.
  for (int32_t expected : {1, 3, 4, 5}) EXPECT_EQ(Grid_Create(0, 0, 1, 1, 1, 1), id_ + expected);
  GridTable_Free();
  EXPECT_EQ(Grid_Create(0, 0, 1, 1, 1, 1), 0);
}

TEST_F(GridTest, SameCellGivesStartAndGoal) {
  Points p;
  ASSERT_TRUE(grid_->FindPath(12, 13, 17, 18, false, p));
  // Both points lie in cell (1, 1). The route is just the two given points, and the cell's centre
  // (15, 15) is not added.
  EXPECT_EQ(Xy(p), (std::vector<std::pair<float, float>>{{12, 13}, {17, 18}}));
  EXPECT_EQ(p[0].speed, 100.0f);
}

TEST_F(GridTest, BlockedOrOutsideGoalLeavesThePath) {
  grid_->SetCell(4, 4, -1);
  // The path starts with one point, so a refused search that cleared or extended it would be
  // noticed.
  Points p{{1, 2, 3}};
  EXPECT_FALSE(grid_->FindPath(5, 5, 45, 45, true, p));
  // Five cells of 10 end at 50, so x = 50 is the first position outside.
  EXPECT_FALSE(grid_->FindPath(5, 5, 50, 5, true, p));
  // -1 / 10 truncates to column 0, so a start just left of the grid has to be refused by its sign
  // and not by its column.
  EXPECT_FALSE(grid_->FindPath(-1, 5, 5, 5, true, p));
  ASSERT_EQ(p.size(), 1u);
  ExpectClean();
}

TEST_F(GridTest, StraightRouteAroundAWall) {
  // Wall down column 2 except the bottom row.
  for (int r = 0; r < 4; ++r) grid_->SetCell(2, r, -1);
  Points p;
  ASSERT_TRUE(grid_->FindPath(5, 5, 45, 5, false, p));
  ExpectClean();
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ(p.front().x, 5);
  EXPECT_EQ(p.back().x, 45);
  // Every step between centres is one straight cell.
  for (size_t i = 1; i + 2 < p.size(); ++i) {
    // The loop leaves out the legs at both ends, since the start and goal need not be cell
    // centres. With diagonals off, each leg between centres changes one axis by 10.
    const float dx = std::abs(p[i + 1].x - p[i].x), dy = std::abs(p[i + 1].y - p[i].y);
    EXPECT_EQ(dx + dy, 10.0f) << i;
  }
  // 0,0 -> down to row 4, across, up to 4,0: 12 steps, 11 centres between the ends.
  EXPECT_EQ(p.size(), 13u);
  // The search restores free cells only, and the wall has to outlast it.
  EXPECT_EQ(grid_->GetCell(2, 0), -1);
}

TEST_F(GridTest, DiagonalsNeverCutCorners) {
  // Two forbidden cells touching at a corner: (1,0) and (0,1).
  grid_->SetCell(1, 0, -1);
  // The goal cell (1, 1) touches the start only at a corner. Both cells beside that corner are
  // forbidden, so no straight route exists and the diagonal would squeeze between them.
  grid_->SetCell(0, 1, -1);
  Points p;
  EXPECT_FALSE(grid_->FindPath(5, 5, 15, 15, true, p));
  ExpectClean();
  grid_->ClearAll();
  ASSERT_TRUE(grid_->FindPath(5, 5, 45, 45, true, p));
  EXPECT_EQ(p.size(), 5u);  // start, three centres on four diagonal steps, goal
}

TEST_F(GridTest, BackWalkPrefersLeftRightUpDown) {
  // Start (0,0) to goal (1,1) without diagonals: two equal routes; from the goal the walk tries
  // left first, so it goes through (0,1).
  Points p;
  ASSERT_TRUE(grid_->FindPath(5, 5, 15, 15, false, p));
  // The other route of equal length would pass through (15, 5). Fixing the order of the walk keeps
  // such ties the same from run to run.
  EXPECT_EQ(Xy(p), (std::vector<std::pair<float, float>>{{5, 5}, {5, 15}, {15, 15}}));
}

TEST_F(GridTest, RectanglesCoverTheSameCellsEitherWay) {
  // With 10-pixel cells, 25 falls in cell 2 and 11 in cell 1. Corners given in reverse still cover
  // columns and rows 1 to 2.
  grid_->AddRectangle(25, 25, 11, 11);
  std::vector<int> a;
  for (int c = 0; c < 5; ++c)
    for (int r = 0; r < 5; ++r) a.push_back(grid_->GetCell(c, r));
  grid_->ClearAll();
  grid_->AddRectangle(11, 11, 25, 25);
  std::vector<int> b;
  for (int c = 0; c < 5; ++c)
    for (int r = 0; r < 5; ++r) b.push_back(grid_->GetCell(c, r));
  EXPECT_EQ(a, b);
  EXPECT_EQ(grid_->GetCell(1, 1), -1);
  EXPECT_EQ(grid_->GetCell(2, 2), -1);
  EXPECT_EQ(grid_->GetCell(3, 3), 0);
  // Less than a cell left of the grid still reaches column 0.
  grid_->ClearAll();
  // -9 and -1 both truncate to column 0 when divided by 10, so the rectangle marks that column
  // although it lies outside the grid.
  grid_->AddRectangle(-9, 0, -1, 0);
  EXPECT_EQ(grid_->GetCell(0, 0), -1);
  // The rectangle reaches far past the grid on every side and has to be cut to its cells.
  grid_->ClearRectangle(-100, -100, 100, 100);
  EXPECT_EQ(grid_->GetCell(0, 0), 0);
  EXPECT_EQ(grid_->GetCell(5, 0), -1);  // out of range reads -1
}

TEST(GridCentres, OddCellSizes) {
  const int32_t id = Grid_Create(100, 50, 3, 1, 7, 5);
  Points p;
  ASSERT_TRUE(Grid_Get(id)->FindPath(100, 50, 120, 50, false, p));
  ASSERT_EQ(p.size(), 3u);
  // Half of a 7 by 5 cell is taken in whole numbers, 3 and 2. The centre of column 1 is therefore
  // (110, 52), not (110.5, 52.5).
  EXPECT_EQ(p[1].x, 100 + 7 + 3);
  EXPECT_EQ(p[1].y, 50 + 2);
  GridTable_Free();
}

TEST(GridQueueGrowth, WideWaveDoublesTheRing) {
  // From the centre of a 2200-cell-wide grid the wave front passes 4096 cells.
  const int32_t id = Grid_Create(0, 0, 2200, 2200, 1, 1);
  Points p;
  // Without diagonals, the cells at distance d number 4 * d, which passes 4096 once d is above
  // 1024. The corner is 2200 steps away, so the ring has to grow during the search without losing
  // cells.
  ASSERT_TRUE(Grid_Get(id)->FindPath(1100, 1100, 0, 0, false, p));
  EXPECT_GT(GridQueue_Capacity(), 4096);
  EXPECT_EQ(p.size(), 2200u + 1u);
  GridTable_Free();
}

}  // namespace

#include "core/runtime_error.h"
#include "core/value_ops.h"

namespace {

// The built-ins over the table, with path and data-structure grid hooks standing in for their
// owners.
class GridBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = MotionPlanning_Hooks;
    MotionPlanning_Hooks = MotionPlanningHooks{};
    // Path 3 exists and the others do not, so a test can ask for an unknown path by any other
    // number.
    MotionPlanning_Hooks.pathExists = [](int32_t p) { return p == 3; };
    MotionPlanning_Hooks.pathAssign = [](int32_t, const MotionPoint* pts, int32_t n) {
      s_path.assign(pts, pts + n);
    };
    // Stands for one data-structure grid, index 0, of 2 columns by 3 rows. The return value tells
    // whether the index exists.
    MotionPlanning_Hooks.dsGridSize = [](int32_t i, int32_t* w, int32_t* h) {
      *w = 2;
      *h = 3;
      return i == 0;
    };
    MotionPlanning_Hooks.dsGridSet = [](int32_t, int32_t x, int32_t y, double v) { s_ds[y][x] = v; };
    s_path.clear();
  }
  void TearDown() override {
    MotionPlanning_Hooks = saved_;
    GridTable_Free();
    RValue_Release(&result_);
  }
  // The argument count is taken from the braced list. The returned reference is to result_, which
  // the next call releases and overwrites, so a value has to be read before then.
  template <size_t N>
  const RValue& Call(BuiltinFunction fn, const double (&v)[N]) {
    RValue args[N];
    for (size_t i = 0; i < N; ++i) args[i] = RValue_Real(v[i]);
    RValue_Release(&result_);
    fn(result_, nullptr, nullptr, int(N), args);
    return result_;
  }
  // Gives the message of the error raised, or empty text when the call went through.
  template <size_t N>
  std::string ErrorOf(BuiltinFunction fn, const double (&v)[N]) {
    try {
      Call(fn, v);
    } catch (const VXARSException& e) {
      return e.message;
    }
    return "";
  }
  static inline std::vector<MotionPoint> s_path;
  static inline double s_ds[3][2];
  MotionPlanningHooks saved_;
  RValue result_ = RValue_Undefined();
};

TEST_F(GridBuiltins, PathAndCopies) {
  const double id = Call(F_MpGridCreate, {0, 0, 2, 3, 16, 16}).real;
  EXPECT_EQ(id, 0);
  Call(F_MpGridAddCell, {id, 1, 1});
  EXPECT_EQ(Call(F_MpGridGetCell, {id, 1, 1}).real, -1);
  EXPECT_EQ(Call(F_MpGridGetCell, {9, 0, 0}).real, -1);  // no such grid
  EXPECT_EQ(ErrorOf(F_MpGridPath, {id, 7, 8, 8, 8, 40, 0}), "Trying to assign to a non-existing path.");
  // From (8, 8) in cell (0, 0) to (8, 40) in cell (0, 2). The forbidden (1, 1) is not in the way,
  // and the cell between has its centre at y = 16 + 8 = 24.
  EXPECT_EQ(Call(F_MpGridPath, {id, 3, 8, 8, 8, 40, 0}).real, 1);
  ASSERT_EQ(s_path.size(), 3u);  // start, the centre of (0, 1), goal
  EXPECT_EQ(s_path[1].y, 24);
  // An unknown grid gives 0 without an error, while an unknown path above raises one.
  EXPECT_EQ(Call(F_MpGridPath, {5, 3, 8, 8, 8, 40, 0}).real, 0);  // bad grid: false

  Call(F_MpGridToDsGrid, {id, 0});
  EXPECT_EQ(s_ds[1][1], -1);
  EXPECT_EQ(s_ds[0][0], 0);
  EXPECT_EQ(ErrorOf(F_MpGridToDsGrid, {id, 4}), "Invalid source or destination grid");
  // Three columns against two: the copy has to be refused by its size, before any cell is written.
  const double other = Call(F_MpGridCreate, {0, 0, 3, 3, 16, 16}).real;
  EXPECT_EQ(ErrorOf(F_MpGridToDsGrid, {other, 0}), "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
  Call(F_MpGridDestroy, {id});
  EXPECT_EQ(Grid_Get(int32_t(id)), nullptr);
}

}  // namespace
