/*
 * Keeps a table of grids whose cells are free or blocked, and finds paths through them. Scripts
 * reach a grid by its table index through the built-ins at the end, which block or clear cells and
 * then ask for a path. A search spreads a numbered wave from the start over the free cells, walks
 * the numbers back from the goal, and wipes them before it returns. Grids share one search queue,
 * so only one search can run at a time. Collision tests, drawing, paths and data grids are reached
 * through MotionPlanning_Hooks.
 */
#include "world/grid_path.h"

#include <algorithm>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/builtins_rows.h"
#include "world/instance.h"
#include "world/object_type.h"

// Each hook may be null and is tested before its call; a precise AddInstance without
// collidesRectangle, for example, blocks nothing.
MotionPlanningHooks MotionPlanning_Hooks;

namespace {

// Cells beyond this many are refused at creation: a grid is one int per cell, and a script asking
// for more has passed a bad size.
constexpr int64_t kMaxCells = int64_t(1) << 26;

// The one search queue shared by every grid: a ring of cell numbers that only grows.
struct GridQueue {
  // The size is 0 or a power of two (4096, then doubled), which lets the index wrap with a mask:
  // (4095 + 1) & 4095 is 0.
  std::vector<int32_t> ring;
  // read equals write both when the ring is empty and when it is full; count tells the two apart.
  size_t read = 0, write = 0, count = 0;

  void Reset() { read = write = count = 0; }
  void Push(int32_t cell) {
    if (ring.empty()) ring.resize(4096);
    if (count == ring.size()) {
      std::vector<int32_t> bigger(ring.size() * 2);
      // Unrolls the old ring from its oldest entry, so the order survives and the free half
      // follows directly. Copying the storage as it lies would break the order whenever read is
      // not 0.
      for (size_t i = 0; i < count; ++i) bigger[i] = ring[(read + i) & (ring.size() - 1)];
      ring.swap(bigger);
      read = 0;
      write = count;
    }
    ring[write] = cell;
    write = (write + 1) & (ring.size() - 1);
    ++count;
  }
  // The caller checks count first; popping an empty queue would wrap count around.
  int32_t Pop() {
    const int32_t cell = ring[read];
    read = (read + 1) & (ring.size() - 1);
    --count;
    return cell;
  }
};

GridQueue& Queue() {
  static GridQueue queue;
  return queue;
}

std::vector<CGrid*>& Table() {
  static std::vector<CGrid*> table;
  return table;
}
// Every entry below it is taken: a create searches from there, so N grids cost N, not N^2.
size_t g_freeHint = 0;

int32_t ClampCount(int64_t v) {
  return v < 0 ? 0 : int32_t(v);
}

}  // namespace

// Negative counts become 0, which gives an empty grid. cells_ is sized from columns_ and rows_, so
// the class must declare those two before it.
CGrid::CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight)
    : left_(left),
      top_(top),
      // Every cell lookup divides by the cell size; sizes below 1 are taken as 1.
      cellWidth_(cellWidth < 1 ? 1 : cellWidth),
      cellHeight_(cellHeight < 1 ? 1 : cellHeight),
      columns_(ClampCount(columns)),
      rows_(ClampCount(rows)),
      cells_(size_t(columns_) * size_t(rows_), 0) {}

void CGrid::ClearAll() {
  std::fill(cells_.begin(), cells_.end(), 0);
}

// Cells outside the grid are ignored.
void CGrid::SetCell(int32_t col, int32_t row, int32_t value) {
  if (col >= 0 && col < columns_ && row >= 0 && row < rows_) At(col, row) = value;
}

// Outside the grid the answer is -1, the same as for a blocked cell.
int32_t CGrid::GetCell(int32_t col, int32_t row) const {
  if (col < 0 || col >= columns_ || row < 0 || row >= rows_) return -1;
  // Cells are stored column after column: with 10 rows, column 3, row 4 is entry 34. Between
  // searches a cell holds 0 for free or -1 for blocked; positive values exist only while FindPath
  // runs.
  return cells_[size_t(col) * size_t(rows_) + size_t(row)];
}

// Only an exact 0 is free, so during a search a cell the wave has already reached does not count
// either.
bool CGrid::Free(int32_t col, int32_t row) const {
  return col >= 0 && col < columns_ && row >= 0 && row < rows_ &&
         cells_[size_t(col) * size_t(rows_) + size_t(row)] == 0;
}

// Works in three ways. Without an instance, test picks the value written: true blocks, false
// clears. With an instance and no test, the whole box is blocked. With both, only the cells that
// the instance really touches are blocked.
void CGrid::FillBox(int64_t x1, int64_t y1, int64_t x2, int64_t y2, CInstance* inst, bool test) {
  // Integer divisions truncate toward zero, so a box ending less than a cell before the grid
  // still reaches column or row 0.
  const int64_t c0 = std::max<int64_t>(0, (x1 - left_) / cellWidth_);
  // The far edge is inclusive. With left 0, cells 32 wide and 10 columns, a box from 40 to 96
  // covers columns 1 to 3. A box wholly past the right edge gives c1 < c0 and the loop does
  // nothing.
  const int64_t c1 = std::min<int64_t>((x2 - left_) / cellWidth_, int64_t(columns_) - 1);
  const int64_t r0 = std::max<int64_t>(0, (y1 - top_) / cellHeight_);
  const int64_t r1 = std::min<int64_t>((y2 - top_) / cellHeight_, int64_t(rows_) - 1);
  for (int64_t c = c0; c <= c1; ++c) {
    for (int64_t r = r0; r <= r1; ++r) {
      int32_t& cell = At(int32_t(c), int32_t(r));
      if (!inst) {
        cell = test ? -1 : 0;
        continue;
      }
      if (!test) {
        cell = -1;
        continue;
      }
      // Already blocked; this saves the collision test.
      if (cell < 0) continue;
      // The tested rectangle includes its far edges, hence the - 1 below: a cell starting at 32
      // and 32 wide spans 32 to 63, so neighbouring cells do not overlap.
      const int64_t l = left_ + c * cellWidth_, t = top_ + r * cellHeight_;
      if (MotionPlanning_Hooks.collidesRectangle &&
          MotionPlanning_Hooks.collidesRectangle(inst, int32_t(l), int32_t(t), int32_t(l + cellWidth_ - 1),
                                                 int32_t(t + cellHeight_ - 1), true))
        cell = -1;
    }
  }
}

void CGrid::FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  // The corners may come in any order. Any value other than 0 blocks, passed on as the test flag.
  FillBox(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), nullptr, value != 0);
}

void CGrid::AddInstance(CInstance* inst, bool precise) {
  // The box must be brought up to date first, because FillBox takes the cells from it.
  if ((inst->flags & INST_BOX_DIRTY) && MotionPlanning_Hooks.updateBoundingBox)
    MotionPlanning_Hooks.updateBoundingBox(inst);
  const bool rotated =
      MotionPlanning_Hooks.isRotatedRectangle && MotionPlanning_Hooks.isRotatedRectangle(inst);
  // Without the precise flag a plain box is taken as it stands; a rotated rectangle is always
  // tested cell by cell.
  FillBox(inst->bboxLeft, inst->bboxTop, inst->bboxRight, inst->bboxBottom, inst, precise || rotated);
}

// Breadth-first search. Returns false and leaves out untouched when either end is outside the grid
// or blocked, or when the wave runs dry before the goal. On success out runs from start to goal.
bool CGrid::FindPath(int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowDiagonal,
                     std::vector<MotionPoint>& out) {
  GridQueue& q = Queue();
  q.Reset();
  auto cellOf = [&](int32_t x, int32_t y, int32_t* c, int32_t* r) {
    const int64_t dx = int64_t(x) - left_, dy = int64_t(y) - top_;
    // Checked before dividing, since division truncates toward zero: 5 pixels left of the grid
    // would otherwise land in column 0. An empty grid fails here too, which keeps rows from being
    // 0 in the divisions below.
    if (dx < 0 || dy < 0 || dx >= int64_t(columns_) * cellWidth_ || dy >= int64_t(rows_) * cellHeight_)
      return false;
    *c = int32_t(dx / cellWidth_);
    *r = int32_t(dy / cellHeight_);
    return true;
  };
  int32_t sc, sr, gc, gr;
  if (!cellOf(xstart, ystart, &sc, &sr) || At(sc, sr) < 0) return false;
  if (!cellOf(xgoal, ygoal, &gc, &gr) || At(gc, gr) < 0) return false;

  const int32_t rows = rows_;
  // The start is numbered 1, not 0, so that it no longer counts as free.
  At(sc, sr) = 1;
  q.Push(sc * rows + sr);
  bool found = false;
  while (q.count > 0) {
    const int32_t cell = q.Pop();
    // Undoes the numbering column * rows + row: with 10 rows, 34 is column 3, row 4.
    const int32_t c = cell / rows, r = cell % rows;
    if (c == gc && r == gr) {
      found = true;
      break;
    }
    const int32_t v = At(c, r) + 1;
    // All eight neighbours are read before any is numbered. give makes a cell non-zero, so a later
    // Free would report the side cells as taken and rule out the diagonals.
    const bool left = Free(c - 1, r), right = Free(c + 1, r), up = Free(c, r - 1), down = Free(c, r + 1);
    const bool leftDown = Free(c - 1, r + 1), leftUp = Free(c - 1, r - 1);
    const bool rightDown = Free(c + 1, r + 1), rightUp = Free(c + 1, r - 1);
    // Numbers the cell as it is queued, not as it is popped, so no cell enters the queue twice.
    auto give = [&](int32_t cc, int32_t rr) {
      At(cc, rr) = v;
      q.Push(cc * rows + rr);
    };
    if (left) give(c - 1, r);
    if (right) give(c + 1, r);
    if (up) give(c, r - 1);
    if (down) give(c, r + 1);
    if (allowDiagonal) {
      // A diagonal step also needs both cells beside it free, so the wave does not squeeze past a
      // blocked corner.
      if (leftDown && left && down) give(c - 1, r + 1);
      if (leftUp && left && up) give(c - 1, r - 1);
      if (rightDown && right && down) give(c + 1, r + 1);
      if (rightUp && right && up) give(c + 1, r - 1);
    }
  }

  if (found) {
    out.clear();
    // The points are gathered from goal to start and reversed at the end. Both ends keep their
    // exact positions, so a start and goal in one cell give just those two points.
    out.push_back({float(xgoal), float(ygoal), 100.0f});
    int32_t c = gc, r = gr;
    static constexpr int32_t kStraight[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    static constexpr int32_t kDiagonal[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    while (c != sc || r != sr) {
      // The previous cell of the wave has a number one lower. Straight neighbours are tried first,
      // so they win over diagonal ones with the same number.
      const int32_t want = At(c, r) - 1;
      bool moved = false;
      for (int k = 0; k < 8 && !moved; ++k) {
        if (k >= 4 && !allowDiagonal) break;
        const int32_t* d = k < 4 ? kStraight[k] : kDiagonal[k - 4];
        if (GetCell(c + d[0], r + d[1]) == want && want > 0) {
          c += d[0];
          r += d[1];
          moved = true;
        }
      }
      if (!moved) break;  // cannot happen for a wave that reached the goal; keeps the walk finite
      // Cells in between add their centre: with left 0 and cells 32 wide, column 2 gives x = 64 +
      // 16 = 80. The start cell is left out because the exact start follows.
      if (c != sc || r != sr)
        out.push_back({float(left_ + c * cellWidth_ + cellWidth_ / 2),
                       float(top_ + r * cellHeight_ + cellHeight_ / 2), 100.0f});
    }
    out.push_back({float(xstart), float(ystart), 100.0f});
    std::reverse(out.begin(), out.end());
  }
  // Wipes the wave after a failed search too, and keeps the blocked cells at -1. Numbers left
  // behind would not count as free in the next search.
  for (int32_t& cell : cells_)
    if (cell > 0) cell = 0;
  return found;
}

void CGrid::Draw() const {
  if (!MotionPlanning_Hooks.drawRectangle) return;
  for (int32_t c = 0; c < columns_; ++c) {
    for (int32_t r = 0; r < rows_; ++r) {
      const float x = float(left_ + c * cellWidth_), y = float(top_ + r * cellHeight_);
      const uint32_t colour = GetCell(c, r) < 0 ? 0x0000FFu : 0x008000u;
      MotionPlanning_Hooks.drawRectangle(x, y, x + float(cellWidth_), y + float(cellHeight_), colour);
    }
  }
}

int32_t Grid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth,
                    int32_t cellHeight) {
  // Multiplied in 64 bits so that the product cannot wrap. 8192 by 8192 is exactly the limit and
  // passes; 10000 by 10000 is refused with -1.
  if (int64_t(ClampCount(columns)) * ClampCount(rows) > kMaxCells) return -1;
  std::vector<CGrid*>& t = Table();
  CGrid* grid = new CGrid(left, top, columns, rows, cellWidth, cellHeight);
  for (size_t i = std::min(g_freeHint, t.size()); i < t.size(); ++i) {
    if (!t[i]) {
      t[i] = grid;
      // Slots up to i are now all taken, which keeps the hint's rule.
      g_freeHint = i + 1;
      return int32_t(i);
    }
  }
  t.push_back(grid);
  g_freeHint = t.size();
  return int32_t(t.size() - 1);
}

// Null for an id out of range and for a destroyed grid.
CGrid* Grid_Get(int32_t id) {
  std::vector<CGrid*>& t = Table();
  return id >= 0 && size_t(id) < t.size() ? t[size_t(id)] : nullptr;
}

void Grid_Destroy(int32_t id) {
  if (CGrid* g = Grid_Get(id)) {
    delete g;
    // The slot is emptied, not erased, so the other grids keep their ids; a later create may hand
    // this id out again.
    Table()[size_t(id)] = nullptr;
    g_freeHint = std::min(g_freeHint, size_t(id));
  }
}

int32_t Grid_CountUsed() {
  int32_t n = 0;
  for (CGrid* g : Table()) n += g != nullptr;
  return n;
}

// Ids start again from 0 afterwards. The search queue keeps its storage.
void GridTable_Free() {
  for (CGrid* g : Table()) delete g;
  Table().clear();
  g_freeHint = 0;
}

int32_t GridQueue_Capacity() {
  return int32_t(Queue().ring.size());
}

// ---- built-ins ----

namespace {

void SetReal(RValue& result, double v) {
  Builtin_SetReal(result, v);
}

CGrid* GridArg(RValue* args) {
  return Grid_Get(RValue_ArgInt32(args, 0));
}

}  // namespace

VX_BUILTIN(F_MpGridCreate) {
  int32_t v[6];
  for (int i = 0; i < 6; ++i) v[i] = RValue_ArgInt32(args, i);
  SetReal(result, Grid_Create(v[0], v[1], v[2], v[3], v[4], v[5]));
}

VX_BUILTIN(F_MpGridDestroy) {
  RValue_Release(&result);
  Grid_Destroy(RValue_ArgInt32(args, 0));
}

VX_BUILTIN(F_MpGridClearAll) {
  RValue_Release(&result);
  if (CGrid* g = GridArg(args)) g->ClearAll();
}

VX_BUILTIN(F_MpGridAddCell) {
  RValue_Release(&result);
  if (CGrid* g = GridArg(args)) g->SetCell(RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2), -1);
}

VX_BUILTIN(F_MpGridClearCell) {
  RValue_Release(&result);
  if (CGrid* g = GridArg(args)) g->SetCell(RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2), 0);
}

VX_BUILTIN(F_MpGridGetCell) {
  CGrid* g = GridArg(args);
  // An unknown grid reads as -1, like a cell outside the grid.
  SetReal(result, g ? g->GetCell(RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2)) : -1);
}

VX_BUILTIN(F_MpGridAddRectangle) {
  RValue_Release(&result);
  if (CGrid* g = GridArg(args))
    g->AddRectangle(RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2), RValue_ArgInt32(args, 3),
                    RValue_ArgInt32(args, 4));
}

VX_BUILTIN(F_MpGridClearRectangle) {
  RValue_Release(&result);
  if (CGrid* g = GridArg(args))
    g->ClearRectangle(RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2), RValue_ArgInt32(args, 3),
                      RValue_ArgInt32(args, 4));
}

VX_BUILTIN(F_MpGridAddInstances) {
  RValue_Release(&result);
  CGrid* g = GridArg(args);
  if (!g) return;
  const int32_t target = RValue_ArgInt32(args, 1);
  const bool precise = RValue_ArgBool(args, 2);
  CTargetIterator it;
  it.Init(target, self, other);
  for (VXObjectBase* o = it.Current(); o; it.Next(), o = it.Current()) {
    // The cast below holds only for instances, so other kinds are passed over first.
    if (o->objectKind != OBJECT_KIND_INSTANCE) continue;
    CInstance* inst = static_cast<CInstance*>(o);
    if (inst->IsLive()) g->AddInstance(inst, precise);
  }
}

VX_BUILTIN(F_MpGridPath) {
  // Set first, so that the early returns for an unknown grid or no path answer 0.
  SetReal(result, 0);
  const int32_t id = RValue_ArgInt32(args, 0);
  const int32_t path = RValue_ArgInt32(args, 1);
  // The path is checked before the grid, so a bad path raises the error even when the grid id is
  // unknown too.
  if (!MotionPlanning_Hooks.pathExists || !MotionPlanning_Hooks.pathExists(path)) {
    RValue_Release(&result);
    return Runtime_FatalError("Trying to assign to a non-existing path.");
  }
  CGrid* g = Grid_Get(id);
  if (!g) return;
  int32_t v[4];
  for (int i = 0; i < 4; ++i) v[i] = RValue_ArgInt32(args, 2 + i);
  const bool diag = RValue_ArgBool(args, 6);
  std::vector<MotionPoint> points;
  if (!g->FindPath(v[0], v[1], v[2], v[3], diag, points)) return;
  // points dies with this call, so the hook has to copy what it keeps.
  if (MotionPlanning_Hooks.pathAssign)
    MotionPlanning_Hooks.pathAssign(path, points.data(), int32_t(points.size()));
  result.real = 1;
}

VX_BUILTIN(F_MpGridDraw) {
  RValue_Release(&result);
  if (CGrid* g = GridArg(args)) g->Draw();
}

VX_BUILTIN(F_MpGridToDsGrid) {
  RValue_Release(&result);
  CGrid* g = GridArg(args);
  const int32_t ds = RValue_ArgInt32(args, 1);
  int32_t w = 0, h = 0;
  // The grid is tested first; dsGridSize then fills w and h for the comparison below.
  if (!g || !MotionPlanning_Hooks.dsGridSize || !MotionPlanning_Hooks.dsGridSize(ds, &w, &h))
    return Runtime_FatalError("Invalid source or destination grid");
  if (g->Columns() != w || g->Rows() != h)
    return Runtime_FatalError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
  if (!MotionPlanning_Hooks.dsGridSet) return;
  // Copies the cells one to one: -1 for blocked, 0 for free.
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) MotionPlanning_Hooks.dsGridSet(ds, c, r, double(g->GetCell(c, r)));
}
