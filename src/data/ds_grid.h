// CDS_Grid2D: the script grid, width x height values, cell (x, y) at x + y * width. Rectangles
// are two corners in any order, both included, clipped to the grid; disks are a centre and a
// radius. Walks go column by column (x outer, y inner).
#pragma once

#include <cstdint>

#include "core/rvalue.h"
#include "data/ds_core.h"

enum DS_CellOp : int32_t { DS_CELL_SET = 1, DS_CELL_ADD = 2, DS_CELL_MULTIPLY = 3 };

// Largest number of cells a grid may hold; bigger sizes are refused as empty grids.
constexpr int64_t kGridMaxCells = int64_t(1) << 26;

class CDS_Grid2D {
 public:
  explicit CDS_Grid2D(int32_t width = 0, int32_t height = 0);
  ~CDS_Grid2D();
  CDS_Grid2D(const CDS_Grid2D&) = delete;
  CDS_Grid2D& operator=(const CDS_Grid2D&) = delete;

  // Negative sizes count as 0; sizes past kGridMaxCells give an empty grid.
  void Allocate(int32_t width, int32_t height);
  void Set(int32_t x, int32_t y, const RValue* value);
  RValue* At(int32_t x, int32_t y) const { return &cells[x + int64_t(y) * width]; }
  bool Contains(int32_t x, int32_t y) const { return x >= 0 && x < width && y >= 0 && y < height; }
  void ApplyAt(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value);
  void ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
  void ApplyDisk(int32_t op, double cx, double cy, double r, const RValue* value);
  void ApplyGridRegion(int32_t op, const CDS_Grid2D* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t dx, int32_t dy);
  void Fill(const RValue* value);
  void Assign(const CDS_Grid2D* source);
  void Resize(int32_t width, int32_t height);
  void RegionMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void RegionMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void RegionMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void RegionSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void DiskMax(RValue* out, double cx, double cy, double r) const;
  void DiskMin(RValue* out, double cx, double cy, double r) const;
  void DiskMean(RValue* out, double cx, double cy, double r) const;
  void DiskSum(RValue* out, double cx, double cy, double r) const;
  // which: 0 exists, 1 x, 2 y.
  void RegionValue(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value,
                   int which) const;
  void DiskValue(RValue* out, double cx, double cy, double r, const RValue* value, int which) const;
  void Sort(int32_t column, int32_t direction);
  void Shuffle();
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  RValue* cells = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  DS_GCProxy* proxy = nullptr;

 private:
  void ApplyOp(int32_t op, RValue* cell, const RValue* value);
  template <class Fn>
  void ForRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Fn&& fn) const;
  template <class Fn>
  void ForDisk(double cx, double cy, double r, Fn&& fn) const;
};
