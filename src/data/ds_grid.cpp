/*
 * Holds the cells of a script grid and edits, searches, reorders and serialises them. Rectangle
 * and disk operations hand a callback to ForRegion or ForDisk, which clip the shape and walk it; a
 * callback that returns false ends the whole walk. Writers such as Set, Fill and ApplyRegion first
 * make the collector proxy if the value needs one, then open a DS_StoreScope on it, then store,
 * and that order must stay. The cell block and its two sizes belong together and are replaced only
 * by Allocate and Resize. Sort and Shuffle move values bit for bit instead of storing them again.
 */
#include "data/ds_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value_ops.h"
#include "data/ds_sort.h"
#include "data/ds_text.h"
#include "script/builtins_rng.h"

namespace {

// A marked real has extra bits in its kind, so the first test misses it; the marks are stripped
// from a local copy and the cell keeps its own. A nested map index 7 therefore counts as the
// number 7.
double AsNumber(const RValue* v) {
  if (v->kind == VALUE_REAL) return v->real;
  RValue plain = *v;
  plain.kind &= KIND_MASK;
  if (plain.kind == VALUE_REAL) return plain.real;
  return RValue_ToReal(&plain);
}

// A cell handed to a script, without marks.
void CopyOut(RValue* out, const RValue* v) {
  // The caller's slot must already hold a valid value, because it is released before the copy.
  // Dropping the marks means the script receives a plain index that no longer stands for ownership
  // of a nested container.
  RValue_Release(out);
  RValueOp_CopyInit(out, v);
  out->kind &= KIND_MASK;
}

// Clamps a double coordinate into [lo, hi] before it becomes an integer.
int32_t ClampToInt(double d, int32_t lo, int32_t hi) {
  // Written as a negated comparison so that NaN also lands on lo. Converting an out-of-range
  // double to int32_t is undefined in C++, so the range tests must come before the cast.
  if (!(d >= lo)) return lo;
  if (d > hi) return hi;
  return int32_t(d);
}

}  // namespace

CDS_Grid2D::CDS_Grid2D(int32_t w, int32_t h) {
  Allocate(w, h);
}

CDS_Grid2D::~CDS_Grid2D() {
  Allocate(0, 0);
  DS_LetProxyGo(&proxy);
}

// Drops all contents and starts again at the new size; use Resize to keep cells. The proxy is left
// alone, so a grid that once needed one keeps it until destruction.
void CDS_Grid2D::Allocate(int32_t w, int32_t h) {
  // The old cells are counted and released while width and height still describe the old block.
  // The product is taken in 64 bits because two int32_t sizes can overflow.
  int64_t old = int64_t(width) * height;
  for (int64_t i = 0; i < old; ++i) DS_ReleaseValue(&cells[i]);
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  // The limit is inclusive: 8192 x 8192 is exactly 2^26 cells and is accepted, 8193 x 8192 becomes
  // 0 x 0.
  if (int64_t(w) * h > kGridMaxCells) w = h = 0;
  // An empty grid still remembers the side that is not zero: Allocate(5, 0) leaves width 5, height
  // 0 and a null cell pointer.
  if (w == 0 || h == 0) {
    MM_FREE(cells);
    cells = nullptr;
    width = w;
    height = h;
    return;
  }
  size_t n = size_t(w) * size_t(h);
  MM_FREE(cells);
  cells = static_cast<RValue*>(MM_ALLOC(sizeof(RValue) * n));  // every cell the real 0
  width = w;
  height = h;
}

// There is no bounds check here; x and y must satisfy Contains. ApplyAt is the checked way in.
void CDS_Grid2D::Set(int32_t x, int32_t y, const RValue* value) {
  if (DS_ValueNeedsProxy(value)) DS_EnsureProxy(&proxy, DS_KIND_GRID, this);
  DS_StoreScope root(proxy);
  DS_StoreValue(At(x, y), value);
}

// Changes one cell in place. Combinations an operation can't handle, such as adding a number to a
// string, leave the cell as it was, without a message.
void CDS_Grid2D::ApplyOp(int32_t op, RValue* cell, const RValue* value) {
  switch (op) {
    case DS_CELL_SET:
      DS_StoreValue(cell, value);
      break;
    case DS_CELL_ADD: {
      uint32_t kc = cell->kind, kv = value->kind;
      if (kc == VALUE_STRING && kv == VALUE_STRING) {
        // The whole join: cutting it at a fixed length would lose text silently.
        std::string joined = RValue_StringText(cell);
        joined += RValue_StringText(value);
        // The cell is released only once the joined text is complete, since value may be the same
        // cell when a grid is applied onto itself.
        RValue_Release(cell);
        RValue_InitStringN(cell, joined.data(), joined.size());
        break;
      }
      uint32_t mc = kc & KIND_MASK, mv = kv & KIND_MASK;
      if (mc != VALUE_STRING && mv != VALUE_STRING && mc != VALUE_OBJECT && mv != VALUE_OBJECT) {
        // The result is a plain real, so a marked cell loses its mark here without its nested
        // container being destroyed. The sum is computed before the release because value may be
        // this very cell.
        double sum = AsNumber(cell) + AsNumber(value);
        RValue_Release(cell);
        *cell = RValue_Real(sum);
      }
      break;
    }
    case DS_CELL_MULTIPLY: {
      if ((cell->kind & KIND_MASK) == VALUE_STRING || (value->kind & KIND_MASK) == VALUE_STRING) break;
      double product = AsNumber(cell) * AsNumber(value);
      RValue_Release(cell);
      *cell = RValue_Real(product);
      break;
    }
    default:
      break;
  }
}

void CDS_Grid2D::ApplyAt(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value) {
  if (!Contains(x, y)) {
    ReleaseConsole->WriteFormatted("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n",
                                   gridIndex, x, y, width, height);
    return;
  }
  // Only SET can bring in an array or struct; ADD and MULTIPLY write nothing but reals and joined
  // strings, so they need no new proxy.
  if (op == DS_CELL_SET && DS_ValueNeedsProxy(value)) DS_EnsureProxy(&proxy, DS_KIND_GRID, this);
  DS_StoreScope root(proxy);
  ApplyOp(op, At(x, y), value);
}

// Sorts the corners, then clips them. With width 10, x1 = 12 and x2 = 7 give columns 7 to 9. A
// rectangle wholly outside, or an empty grid, ends with lo above hi and the callback is never
// called.
template <class Fn>
void CDS_Grid2D::ForRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Fn&& fn) const {
  int32_t xlo = std::max(0, std::min(x1, x2)), xhi = std::min(width - 1, std::max(x1, x2));
  int32_t ylo = std::max(0, std::min(y1, y2)), yhi = std::min(height - 1, std::max(y1, y2));
  for (int32_t x = xlo; x <= xhi; ++x)
    for (int32_t y = ylo; y <= yhi; ++y)
      if (!fn(x, y)) return;
}

// Walks the clipped bounding square and keeps cells whose distance from the centre is at most r,
// edge included. Centre (2, 2) with radius 1 scans columns and rows 1 to 3 and passes five cells:
// (1, 1) has squared distance 2 and is dropped.
template <class Fn>
void CDS_Grid2D::ForDisk(double cx, double cy, double r, Fn&& fn) const {
  if (std::isnan(cx) || std::isnan(cy) || std::isnan(r) || width <= 0 || height <= 0) return;
  // The upper bounds may clamp to -1, below every valid index, so a disk wholly left of or above
  // the grid gives an empty range and not column or row 0.
  int32_t xlo = ClampToInt(std::floor(cx - r), 0, width - 1),
          xhi = ClampToInt(std::ceil(cx + r), -1, width - 1);
  int32_t ylo = ClampToInt(std::floor(cy - r), 0, height - 1),
          yhi = ClampToInt(std::ceil(cy + r), -1, height - 1);
  if (std::floor(cx - r) > width - 1 || std::floor(cy - r) > height - 1) return;
  double r2 = r * r;
  for (int32_t x = xlo; x <= xhi; ++x)
    for (int32_t y = ylo; y <= yhi; ++y) {
      double dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy <= r2 && !fn(x, y)) return;
    }
}

void CDS_Grid2D::ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                             const RValue* value) {
  if (op == DS_CELL_SET && DS_ValueNeedsProxy(value)) DS_EnsureProxy(&proxy, DS_KIND_GRID, this);
  DS_StoreScope root(proxy);
  ForRegion(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    ApplyOp(op, At(x, y), value);
    return true;
  });
}

void CDS_Grid2D::ApplyDisk(int32_t op, double cx, double cy, double r, const RValue* value) {
  if (op == DS_CELL_SET && DS_ValueNeedsProxy(value)) DS_EnsureProxy(&proxy, DS_KIND_GRID, this);
  DS_StoreScope root(proxy);
  ForDisk(cx, cy, r, [&](int32_t x, int32_t y) {
    ApplyOp(op, At(x, y), value);
    return true;
  });
}

// Applies a source rectangle cell by cell, with its low corner landing on (dxIn, dyIn) here. The
// source may be this same grid.
void CDS_Grid2D::ApplyGridRegion(int32_t op, const CDS_Grid2D* src, int32_t x1, int32_t y1, int32_t x2,
                                 int32_t y2, int32_t dxIn, int32_t dyIn) {
  if (!src) return;
  // Coordinates are 64-bit from here on, so negating the smallest int32_t offset or adding sizes
  // can't overflow.
  int64_t xlo = std::max(0, std::min(x1, x2)), xhi = std::min(src->width - 1, std::max(x1, x2));
  int64_t ylo = std::max(0, std::min(y1, y2)), yhi = std::min(src->height - 1, std::max(y1, y2));
  int64_t dx = dxIn, dy = dyIn;
  // The part that would fall before column 0 is cut from the source instead: a target of -2 with
  // xlo 3 starts reading at column 5 and writing at column 0. Rows work the same way.
  if (dx < 0) {
    xlo += -dx;
    dx = 0;
  }
  if (dy < 0) {
    ylo += -dy;
    dy = 0;
  }
  // Trims the source so the last target is width - 1. With width 10, dx 7 and xlo 0, xhi is at
  // most 2 and the targets are columns 7 to 9.
  if (xhi > xlo + width - dx - 1) xhi = xlo + width - dx - 1;
  if (yhi > ylo + height - dy - 1) yhi = ylo + height - dy - 1;
  // Which source cells hold collected values isn't known here, so a proxy on the source is reason
  // enough to make one.
  if (!proxy && src->proxy) DS_EnsureProxy(&proxy, DS_KIND_GRID, this);
  DS_StoreScope root(proxy);
  // Overlapping copies inside one grid run away from the destination.
  const bool xDown = xlo < dx, yDown = ylo < dy;
  // Moving columns 0 to 2 onto 1 to 3 in one grid runs 2, 1, 0, so each column is read before it
  // is overwritten. Going upwards would spread column 0 over all of them.
  for (int64_t i = 0; i <= xhi - xlo; ++i) {
    int64_t x = xDown ? xhi - i : xlo + i;
    for (int64_t j = 0; j <= yhi - ylo; ++j) {
      int64_t y = yDown ? yhi - j : ylo + j;
      int64_t tx = dx + x - xlo, ty = dy + y - ylo;
      if (x < 0 || y < 0 || x >= src->width || y >= src->height) continue;
      if (tx < 0 || ty < 0 || tx >= width || ty >= height) continue;
      ApplyOp(op, At(int32_t(tx), int32_t(ty)), src->At(int32_t(x), int32_t(y)));
    }
  }
}

void CDS_Grid2D::Fill(const RValue* value) {
  if (DS_ValueNeedsProxy(value)) DS_EnsureProxy(&proxy, DS_KIND_GRID, this);
  DS_StoreScope root(proxy);
  int64_t n = int64_t(width) * height;
  for (int64_t i = 0; i < n; ++i) DS_StoreValue(&cells[i], value);
}

void CDS_Grid2D::Assign(const CDS_Grid2D* src) {
  // Assigning a grid to itself must stop here, because Allocate would release the very cells about
  // to be copied.
  if (!src || src == this) return;
  Allocate(src->width, src->height);
  if (!proxy && src->proxy) DS_EnsureProxy(&proxy, DS_KIND_GRID, this);
  DS_StoreScope root(proxy);
  int64_t n = int64_t(width) * height;
  // Both grids now have the same width, so equal linear positions are equal coordinates.
  for (int64_t i = 0; i < n; ++i) DS_StoreValue(&cells[i], &src->cells[i]);
}

void CDS_Grid2D::Resize(int32_t w, int32_t h) {
  RValue* oldCells = cells;
  int32_t ow = width, oh = height;
  // The old block is detached first, so Allocate sees an empty grid and releases nothing. New
  // cells outside the old area stay 0.
  cells = nullptr;
  width = height = 0;
  Allocate(w, h);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (x < ow && y < oh) Set(x, y, &oldCells[x + int64_t(y) * ow]);
  int64_t n = int64_t(ow) * oh;
  for (int64_t i = 0; i < n; ++i) DS_ReleaseValue(&oldCells[i]);
  MM_FREE(oldCells);
}

// ---- statistics ---------------------------------------------------------------------------------

namespace {

// Running minimum or maximum over a walk. best points into the grid and nothing is copied until
// Finish, so the cells must not change in between.
struct Extreme {
  const RValue* best = nullptr;
  bool mixed = false;
  bool max;
  void Visit(const RValue* cell) {
    if (!best) {
      best = cell;
      return;
    }
    bool cs = (cell->kind & KIND_MASK) == VALUE_STRING, bs = (best->kind & KIND_MASK) == VALUE_STRING;
    // Comparing with the current best is enough to notice any mix: best keeps the kind of the
    // first cell until the first cell of the other kind arrives.
    if (cs != bs) mixed = true;
    int c = DS_Compare(best, cell);
    // Cells that compare equal within the precision don't replace best, so the first one in walk
    // order wins.
    if (max ? c < 0 : c >= 1) best = cell;
  }
  void Finish(RValue* out, const char* warning) {
    if (mixed && DS_ChecksEnabled) ReleaseConsole->WriteFormatted("%s", warning);
    // With no cell visited, out is neither released nor written; the caller must have set it
    // beforehand.
    if (best) CopyOut(out, best);
  }
};

const char* const kMaxWarning =
    "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n";
const char* const kMinWarning =
    "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n";
const char* const kDiskMinWarning =
    "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n";

// Only unmarked reals count, in the sum and in the divisor: cells 2, "a" and 4 give 6 / 2 = 3. No
// such cell gives 0.
struct Mean {
  double sum = 0;
  int64_t n = 0;
  void Visit(const RValue* cell) {
    if (cell->kind == VALUE_REAL) {
      sum += cell->real;
      ++n;
    }
  }
  void Finish(RValue* out) const {
    RValue_Release(out);
    *out = RValue_Real(n > 0 ? sum / double(n) : 0);
  }
};

}  // namespace

void CDS_Grid2D::RegionMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Extreme e{nullptr, false, true};
  ForRegion(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    e.Visit(At(x, y));
    return true;
  });
  e.Finish(out, kMaxWarning);
}

void CDS_Grid2D::RegionMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Extreme e{nullptr, false, false};
  ForRegion(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    e.Visit(At(x, y));
    return true;
  });
  e.Finish(out, kMinWarning);
}

void CDS_Grid2D::DiskMax(RValue* out, double cx, double cy, double r) const {
  Extreme e{nullptr, false, true};
  ForDisk(cx, cy, r, [&](int32_t x, int32_t y) {
    e.Visit(At(x, y));
    return true;
  });
  e.Finish(out, kMaxWarning);
}

void CDS_Grid2D::DiskMin(RValue* out, double cx, double cy, double r) const {
  Extreme e{nullptr, false, false};
  ForDisk(cx, cy, r, [&](int32_t x, int32_t y) {
    e.Visit(At(x, y));
    return true;
  });
  e.Finish(out, kDiskMinWarning);
}

void CDS_Grid2D::RegionMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Mean m;
  ForRegion(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    m.Visit(At(x, y));
    return true;
  });
  m.Finish(out);
}

void CDS_Grid2D::DiskMean(RValue* out, double cx, double cy, double r) const {
  Mean m;
  ForDisk(cx, cy, r, [&](int32_t x, int32_t y) {
    m.Visit(At(x, y));
    return true;
  });
  m.Finish(out);
}

void CDS_Grid2D::RegionSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  double sum = 0;
  ForRegion(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    // Every cell goes through RValue_ArgReal with its marks removed, whereas DiskSum adds plain
    // reals only.
    RValue plain = *At(x, y);
    plain.kind &= KIND_MASK;
    sum += RValue_ArgReal(&plain, 0);
    return true;
  });
  RValue_Release(out);
  *out = RValue_Real(sum);
}

void CDS_Grid2D::DiskSum(RValue* out, double cx, double cy, double r) const {
  Mean m;
  ForDisk(cx, cy, r, [&](int32_t x, int32_t y) {
    m.Visit(At(x, y));
    return true;
  });
  RValue_Release(out);
  *out = RValue_Real(m.sum);
}

void CDS_Grid2D::RegionValue(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value,
                             int which) const {
  // Stays -1 when nothing matches, which is then the answer for x and y. The first match is by
  // column: of (2, 0) and (1, 3), (1, 3) is found.
  int32_t fx = -1, fy = -1;
  ForRegion(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    if (DS_Compare(At(x, y), value) != 0) return true;
    fx = x;
    fy = y;
    return false;
  });
  RValue_Release(out);
  *out = RValue_Real(which == 0 ? (fx >= 0 ? 1 : 0) : which == 1 ? fx : fy);
}

void CDS_Grid2D::DiskValue(RValue* out, double cx, double cy, double r, const RValue* value,
                           int which) const {
  int32_t fx = -1, fy = -1;
  ForDisk(cx, cy, r, [&](int32_t x, int32_t y) {
    if (DS_Compare(At(x, y), value) != 0) return true;
    fx = x;
    fy = y;
    return false;
  });
  RValue_Release(out);
  *out = RValue_Real(which == 0 ? (fx >= 0 ? 1 : 0) : which == 1 ? fx : fy);
}

// ---- reordering ---------------------------------------------------------------------------------

void CDS_Grid2D::Sort(int32_t column, int32_t direction) {
  if (column < 0 || column >= width || height < 2) return;
  // Positions change their contents, so a collector scan part way through could otherwise pass
  // over a value moved to a place it has already done.
  if (proxy) proxy->heldMoved = true;
  // Row numbers are sorted, not rows. Column values 3, 1, 2 with direction 1 give 1, 2, 0, so old
  // row 1 becomes row 0; direction -1 reverses the comparison.
  std::vector<int32_t> rows(static_cast<size_t>(height));
  for (int32_t i = 0; i < height; ++i) rows[size_t(i)] = i;
  const double eps = DS_Precision;
  DS_MergeSort(rows.data(), height, [&](int32_t a, int32_t b) {
    return DS_CompareEps(At(column, a), At(column, b), eps) * direction < 0;
  });
  // Rows move bit for bit: references travel with them.
  std::vector<RValue> rebuilt(size_t(width) * size_t(height));
  for (int32_t i = 0; i < height; ++i)
    memcpy(static_cast<void*>(&rebuilt[size_t(i) * size_t(width)]), &cells[int64_t(rows[size_t(i)]) * width],
           sizeof(RValue) * size_t(width));
  // Overwrites without releasing: the same values come back in another order, so a release here
  // would drop references still in use.
  memcpy(static_cast<void*>(cells), rebuilt.data(), sizeof(RValue) * rebuilt.size());
}

void CDS_Grid2D::Shuffle() {
  if (proxy) proxy->heldMoved = true;
  // Eight random swaps per cell, 96 for a 3 x 4 grid. An empty grid takes no steps and draws no
  // random numbers.
  int64_t steps = int64_t(width) * height * 8;
  for (int64_t s = 0; s < steps; ++s) {
    // Four numbers are drawn in every step, even one that swaps nothing; changing their count or
    // order changes what a given random sequence produces.
    uint32_t x1 = Rng_IntBelow(width), x2 = Rng_IntBelow(width);
    uint32_t y1 = Rng_IntBelow(height), y2 = Rng_IntBelow(height);
    if (x1 >= uint32_t(width) || x2 >= uint32_t(width) || y1 >= uint32_t(height) || y2 >= uint32_t(height))
      continue;
    if (x1 == x2 && y1 == y2) continue;
    RValue* a = At(int32_t(x1), int32_t(y1));
    RValue* b = At(int32_t(x2), int32_t(y2));
    RValue t = *a;
    *a = *b;
    *b = t;
  }
}

// ---- text form ----------------------------------------------------------------------------------

char* CDS_Grid2D::WriteText() const {
  // The layout is version, width, height, then cells column by column. ReadText depends on this
  // order.
  DSStream s;
  s.WriteInt32(603);
  s.WriteInt32(width);
  s.WriteInt32(height);
  for (int32_t x = 0; x < width; ++x)
    for (int32_t y = 0; y < height; ++y) DS_WriteValue(&s, At(x, y));
  return s.ToHex();
}

bool CDS_Grid2D::ReadText(const char* text, bool legacy) {
  DSStream s;
  s.FromHex(text);
  int32_t version = s.ReadInt32();
  // All header checks come before Allocate, so a refused text leaves the grid's contents
  // untouched.
  if (version < 601 || version > 603) return false;
  int32_t w = s.ReadInt32(), h = s.ReadInt32();
  if (w < 0 || h < 0 || int64_t(w) * h > kGridMaxCells || !s.PlausibleTopCount(int64_t(w) * h)) return false;
  Allocate(w, h);
  int mode = DS_ReadModeFor(version, legacy);
  for (int32_t x = 0; x < width; ++x)
    for (int32_t y = 0; y < height; ++y) {
      RValue* cell = At(x, y);
      DS_ReadValue(cell, &s, mode);
      if ((cell->kind & KIND_MASK) == VALUE_UNSET) cell->kind = VALUE_UNDEFINED;
      // The kind is known only after reading, so here the proxy follows the value.
      if (DS_ValueNeedsProxy(cell)) DS_EnsureProxy(&proxy, DS_KIND_GRID, this);
    }
  return true;
}
