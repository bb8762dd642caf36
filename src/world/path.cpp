/*
 * Edits control-point paths, derives from them the computed points that position queries read, and
 * keeps the table that owns the paths by index. Editing methods change the control points or a
 * setting and then call Recompute, which rebuilds the computed points, their running distances and
 * the total length from scratch; GetPosition only reads that result. Table slots hold raw pointers
 * and may be empty, so lookups go through PathTable_Get, which returns null for a hole or a bad
 * index.
 */
#include "world/path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/runtime_error.h"
#include "world/game_wad.h"
#include "world/motion_planning_hooks.h"

namespace {

constexpr float kPiF = 3.1415927f;

// A null path marks a hole. Deleting leaves the hole in place so the indices of later paths stay
// valid, and PathTable_Add appends rather than refilling it.
struct PathSlot {
  CMotionPath* path = nullptr;
  std::string name;
};
std::vector<PathSlot> g_paths;

PathPoint mid(const PathPoint& a, const PathPoint& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

std::string newName(size_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "__newpath%zu", index);
  return buf;
}

}  // namespace

int32_t CMotionPath::AddPoint(float x, float y, float speed) {
  const int32_t n = PointCount();
  InsertPoint(n, x, y, speed);
  return n;
}

// n equal to PointCount() is allowed and appends, which AddPoint relies on; anything outside
// 0..PointCount() is ignored.
void CMotionPath::InsertPoint(int32_t n, float x, float y, float speed) {
  if (n < 0 || n > PointCount()) return;
  points_.insert(points_.begin() + n, PathPoint{x, y, speed});
  Recompute();
}

void CMotionPath::ChangePoint(int32_t n, float x, float y, float speed) {
  if (n < 0 || n >= PointCount()) return;
  points_[n] = {x, y, speed};
  Recompute();
}

void CMotionPath::DeletePoint(int32_t n) {
  if (n < 0 || n >= PointCount()) return;
  points_.erase(points_.begin() + n);
  Recompute();
}

void CMotionPath::Clear() {
  points_.clear();
  points_.shrink_to_fit();
  computed_.clear();
  computed_.shrink_to_fit();
  length_ = 0;
}

void CMotionPath::Append(const CMotionPath* other) {
  if (!other || other->points_.empty()) return;
  std::vector<PathPoint> add = other->points_;  // other may be this path
  points_.insert(points_.end(), add.begin(), add.end());
  Recompute();
}

// Copies only the control points and settings and derives the rest again. The name belongs to the
// table slot, so it does not follow.
void CMotionPath::Assign(const CMotionPath* other) {
  if (!other || other == this) return;
  kind_ = other->kind_;
  closed_ = other->closed_;
  precision_ = other->precision_;
  points_ = other->points_;
  Recompute();
}

void CMotionPath::SetKind(int32_t k) {
  kind_ = (k == 0 || k == 1) ? k : 0;
  Recompute();
}

void CMotionPath::SetClosed(bool b) {
  closed_ = b;
  Recompute();
}

void CMotionPath::SetPrecision(int32_t p) {
  precision_ = std::clamp(p, 0, 8);
  Recompute();
}

void CMotionPath::Shift(float dx, float dy) {
  for (PathPoint& p : points_) {
    p.x += dx;
    p.y += dy;
  }
  Recompute();
}

// Centre of the control points' bounding box, not their average: x values 0, 0 and 10 give 5.
// Flip, Mirror, Rotate and Scale all work about it.
void CMotionPath::centre(float* cx, float* cy) const {
  float minx = 1e8f, miny = 1e8f, maxx = -1e8f, maxy = -1e8f;
  for (const PathPoint& p : points_) {
    minx = std::min(minx, p.x);
    maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y);
    maxy = std::max(maxy, p.y);
  }
  if (points_.empty()) {
    *cx = *cy = 0;
    return;
  }
  *cx = (minx + maxx) / 2;
  *cy = (miny + maxy) / 2;
}

void CMotionPath::Flip() {
  float cx, cy;
  centre(&cx, &cy);
  for (PathPoint& p : points_) p.y = -(p.y - cy) + cy;
  Recompute();
}

void CMotionPath::Mirror() {
  float cx, cy;
  centre(&cx, &cy);
  for (PathPoint& p : points_) p.x = -(p.x - cx) + cx;
  Recompute();
}

void CMotionPath::Rotate(float degrees) {
  float cx, cy;
  centre(&cx, &cy);
  const float r = degrees * kPiF / 180.0f;
  const float c = std::cos(r), s = std::sin(r);
  for (PathPoint& p : points_) {
    // Both offsets are taken before p is written, since each new coordinate needs both old ones.
    // With y pointing down a positive angle turns counter-clockwise: offset (10, 0) at 90 degrees
    // becomes (0, -10).
    const float dx = p.x - cx, dy = p.y - cy;
    p.x = cx + c * dx + s * dy;
    p.y = cy + c * dy - s * dx;
  }
  Recompute();
}

void CMotionPath::Scale(float xs, float ys) {
  float cx, cy;
  centre(&cx, &cy);
  for (PathPoint& p : points_) {
    p.x = cx + (p.x - cx) * xs;
    p.y = cy + (p.y - cy) * ys;
  }
  Recompute();
}

void CMotionPath::Reverse() {
  const int32_t n = PointCount();
  if (n < 2) return;
  for (int32_t i = 0; i <= (n - 1) / 2; ++i) std::swap(points_[i], points_[n - 1 - i]);
  Recompute();
}

// Subdivides the quadratic curve from s to e with control point c, adding points in travel order:
// first half by recursion, then the midpoint m, then the second half by looping with s and c moved
// on. The ends s and e are never added here. A half is refined only while its end lies more than 4
// units from c (16 is that distance squared), and a piece adds at most 2^depth - 1 points, so 15
// at depth 4.
void CMotionPath::handlePiece(int32_t depth, PathPoint s, PathPoint c, PathPoint e) {
  while (depth > 0) {
    // The curve's point at its middle parameter: s (0, 0), c (10, 0), e (10, 10) give (7.5, 2.5).
    const PathPoint m{(s.x + 2 * c.x + e.x) / 4, (s.y + 2 * c.y + e.y) / 4,
                      (s.speed + 2 * c.speed + e.speed) / 4};
    const float sx = c.x - s.x, sy = c.y - s.y;
    if (sx * sx + sy * sy > 16) handlePiece(depth - 1, s, mid(s, c), m);
    addComputed(m);
    const float ex = c.x - e.x, ey = c.y - e.y;
    if (!(ex * ex + ey * ey > 16)) return;
    --depth;
    s = m;
    c = mid(c, e);
  }
}

void CMotionPath::Recompute() {
  computed_.clear();
  const int32_t n = PointCount();
  if (n > 0) {
    if (kind_ == 1) {
      if (!closed_) addComputed(points_[0]);
      // Each piece bends around one control point, between the midpoints to its neighbours. An
      // open path has pieces only for its inner points, so four points give i = 1 and 2; a closed
      // one runs to i = n, where the modulo wraps to point 0.
      const int32_t last = closed_ ? n : n - 2;
      for (int32_t i = 1; i <= last; ++i) {
        const PathPoint& p = points_[i % n];
        const PathPoint& a = points_[(i - 1) % n];
        const PathPoint& b = points_[(i + 1) % n];
        handlePiece(precision_, mid(a, p), p, mid(p, b));
      }
      if (!closed_) {
        addComputed(points_[n - 1]);
      } else if (!computed_.empty()) {
        // Repeating the first computed point makes the closing segment part of the distances and
        // the length.
        computed_.push_back(computed_.front());
      }
      // A closed smooth path whose pieces add nothing has no curve to follow; its control
      // points stand in for it, closed, so the path still goes round.
      if (closed_ && computed_.empty()) {
        // Precision 0 leads here, because handlePiece then returns without adding a point.
        for (const PathPoint& p : points_) addComputed(p);
        addComputed(points_[0]);
      }
    } else {
      for (const PathPoint& p : points_) addComputed(p);
      if (closed_) addComputed(points_[0]);
    }
  }
  length_ = 0;
  if (computed_.empty()) return;
  // Distances are running sums of straight segment lengths: (0, 0), (3, 4), (3, 10) get 0, 5 and
  // 11, and the length is 11.
  computed_[0].distance = 0;
  for (size_t i = 1; i < computed_.size(); ++i) {
    const float dx = computed_[i].x - computed_[i - 1].x, dy = computed_[i].y - computed_[i - 1].y;
    computed_[i].distance = computed_[i - 1].distance + std::sqrt(dx * dx + dy * dy);
  }
  length_ = computed_.back().distance;
}

PathComputedPoint CMotionPath::GetPosition(float fraction) const {
  if (computed_.empty()) return {0, 0, 100, 0};
  const float f = std::clamp(fraction, 0.0f, 1.0f);
  // A NaN passes none of the range comparisons, so it is tested for explicitly and gives the start
  // of the path.
  if (computed_.size() == 1 || length_ == 0 || f == 0 || std::isnan(fraction)) return computed_.front();
  if (f == 1) return computed_.back();
  const float d = length_ * f;
  // The segment the linear walk would stop at: the last one whose start distance is at most d
  // (distances never decrease, so a binary search finds the same one).
  const auto after = std::upper_bound(computed_.begin() + 1, computed_.end(), d,
                                      [](float v, const PathComputedPoint& p) { return v < p.distance; });
  // Searching from the second point keeps the subtraction from going below 0, and the min keeps j
  // + 1 in range when rounding brings d up to the full length. With distances 0, 5, 11 and
  // fraction 0.5, d is 5.5, j is 1 and t is 0.5 / 6.
  const size_t j = std::min(static_cast<size_t>(after - computed_.begin()) - 1, computed_.size() - 2);
  const PathComputedPoint& a = computed_[j];
  const PathComputedPoint& b = computed_[j + 1];
  // Avoids dividing by zero when the min above lands on a final segment of no length.
  if (a.distance == b.distance) return a;
  const float t = (d - a.distance) / (b.distance - a.distance);
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.speed + (b.speed - a.speed) * t, d};
}

PathPoint CMotionPath::GetPoint(int32_t n) const {
  if (n < 0 || n >= PointCount()) return {0, 0, 1};
  return points_[n];
}

void CMotionPath::LoadFromChunk(uint32_t record) {
  const GameWad& w = TheGameWad();
  kind_ = w.I32(record + 4);
  closed_ = w.I32(record + 8) != 0;
  // Stored precisions go through the setter's range: each step doubles a smooth path's points.
  precision_ = std::clamp(w.I32(record + 12), 0, 8);
  const int32_t count = w.I32(record + 16);
  if (count < 0) w.Fail(record + 16, "negative point count");
  // The size is widened to 64 bits before multiplying, as a large count times 12 would wrap in 32,
  // and it is checked before the resize allocates.
  w.need(record + 20, static_cast<uint64_t>(count) * 12);
  points_.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t at = record + 20 + static_cast<uint32_t>(i) * 12;
    points_[i] = {w.F32(at), w.F32(at + 4), w.F32(at + 8)};
  }
  Recompute();
}

void Path_Init() {
  PathTable_Clear();
}

bool PATH_Load(uint32_t body, uint32_t) {
  const GameWad& w = TheGameWad();
  PathTable_Clear();
  const uint32_t n = w.ListCount(body);
  g_paths.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t record = w.U32(body + 4 + i * 4);
    // The slot stays as a hole, so table indices keep matching positions in the chunk.
    if (record == 0) continue;
    auto* p = new CMotionPath;
    // The table owns the path before its record is read, so PathTable_Clear can still free it if
    // loading breaks off.
    g_paths[i].path = p;
    g_paths[i].name = w.TextOr(w.U32(record), "");
    p->LoadFromChunk(record);
  }
  return true;
}

int32_t PathTable_Add() {
  const size_t index = g_paths.size();
  g_paths.push_back({new CMotionPath, newName(index)});
  return static_cast<int32_t>(index);
}

int32_t PathTable_Duplicate(int32_t n) {
  CMotionPath* src = PathTable_Get(n);
  if (!src) return -1;
  // Adding may reallocate the slots, but src points to the path object itself, which does not
  // move. The copy keeps its generated name.
  const int32_t index = PathTable_Add();
  g_paths[index].path->Assign(src);
  return index;
}

bool PathTable_Assign(int32_t target, int32_t source) {
  CMotionPath* src = PathTable_Get(source);
  if (!src || target < 0 || target >= PathTable_Count()) return false;
  if (target == source) {
    Runtime_FatalError("ERROR: Can not assign a path to itself!");
    return false;
  }
  // A hole inside the table can be a target and gets a fresh path; an index past the end was
  // refused above.
  if (!g_paths[target].path) g_paths[target].path = new CMotionPath;
  g_paths[target].path->Assign(src);
  return true;
}

bool PathTable_Delete(int32_t n) {
  if (!PathTable_Has(n)) return false;
  delete g_paths[n].path;
  g_paths[n] = PathSlot{};
  return true;
}

CMotionPath* PathTable_Get(int32_t n) {
  return n >= 0 && n < PathTable_Count() ? g_paths[n].path : nullptr;
}

bool PathTable_Has(int32_t n) {
  return PathTable_Get(n) != nullptr;
}

// The pointer refers to the slot's own string, so use it before the table is next changed.
const char* PathTable_Name(int32_t n) {
  return PathTable_Has(n) ? g_paths[n].name.c_str() : "<undefined>";
}

int32_t PathTable_Find(const char* name) {
  for (size_t i = 0; i < g_paths.size(); ++i)
    if (g_paths[i].path && g_paths[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

// Counts slots, holes included, so it is the bound for indices; PathTable_CountUsed leaves the
// holes out.
int32_t PathTable_Count() {
  return static_cast<int32_t>(g_paths.size());
}

int32_t PathTable_CountUsed() {
  int32_t n = 0;
  for (const PathSlot& s : g_paths) n += s.path != nullptr;
  return n;
}

void PathTable_Clear() {
  for (PathSlot& s : g_paths) delete s.path;
  g_paths.clear();
}

void Path_InstallMotionHooks() {
  MotionPlanning_Hooks.pathExists = PathTable_Has;
  // An index without a path is ignored. Otherwise the route replaces the points and makes the path
  // straight and open, with a single Recompute.
  MotionPlanning_Hooks.pathAssign = [](int32_t path, const MotionPoint* points, int32_t count) {
    CMotionPath* p = PathTable_Get(path);
    if (p) p->SetStraightRoute(points, count);
  };
}
