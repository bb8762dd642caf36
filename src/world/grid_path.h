// Motion-planning grids: cells laid over the room, free (0) or forbidden (-1), searched for the
// shortest route in cell steps by a breadth-first wave (every step, straight or diagonal, costs
// one). Cells are column-major: cell (col, row) is cells[col * rows + row]. During a search cells
// hold their wave values (1 at the start); the search clears them again before it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/rvalue.h"
#include "world/motion_planning_hooks.h"

class CGrid {
 public:
  CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
  virtual ~CGrid() = default;

  int32_t Columns() const { return columns_; }
  int32_t Rows() const { return rows_; }
  void ClearAll();
  void SetCell(int32_t col, int32_t row, int32_t value);  // ignored out of range
  int32_t GetCell(int32_t col, int32_t row) const;        // -1 out of range
  void AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { FillRectangle(x1, y1, x2, y2, -1); }
  void ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { FillRectangle(x1, y1, x2, y2, 0); }
  void AddInstance(CInstance* inst, bool precise);
  // The route from the start point through the cell centres to the goal point, or false (out
  // untouched) when there is none or either end is outside the grid or forbidden.
  bool FindPath(int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowDiagonal,
                std::vector<MotionPoint>& out);
  void Draw() const;

 private:
  void FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  void FillBox(int64_t left, int64_t top, int64_t right, int64_t bottom, CInstance* inst, bool test);
  int32_t& At(int32_t col, int32_t row) { return cells_[size_t(col) * size_t(rows_) + size_t(row)]; }
  bool Free(int32_t col, int32_t row) const;

  int32_t left_, top_, cellWidth_, cellHeight_, columns_, rows_;
  std::vector<int32_t> cells_;
};

// The grid table: ids are slots; a free slot is null.
int32_t Grid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth,
                    int32_t cellHeight);
CGrid* Grid_Get(int32_t id);
void Grid_Destroy(int32_t id);
int32_t Grid_CountUsed();
void GridTable_Free();
// Capacity of the shared search queue (0 before the first search), for tests.
int32_t GridQueue_Capacity();

#ifndef VX_BUILTIN
#define VX_BUILTIN(name) \
  void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
#endif

VX_BUILTIN(F_MpGridCreate);
VX_BUILTIN(F_MpGridDestroy);
VX_BUILTIN(F_MpGridClearAll);
VX_BUILTIN(F_MpGridAddCell);
VX_BUILTIN(F_MpGridClearCell);
VX_BUILTIN(F_MpGridGetCell);
VX_BUILTIN(F_MpGridAddRectangle);
VX_BUILTIN(F_MpGridClearRectangle);
VX_BUILTIN(F_MpGridAddInstances);
VX_BUILTIN(F_MpGridPath);
VX_BUILTIN(F_MpGridDraw);
VX_BUILTIN(F_MpGridToDsGrid);
