// Path assets: control points with a speed factor, and the computed points (the control points of
// a straight path, a subdivided curve for a smooth one) that every position query reads.
//
// PATH chunk: uint32 N, then N uint32 offsets of path records (0 leaves a slot empty). Record:
// name text offset, kind int32 (1 smooth, anything else computes straight), closed int32,
// precision int32, point count P, then P times {x, y, speed} float32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/rvalue.h"

struct PathPoint {
  float x, y, speed;
};
struct PathComputedPoint {
  float x, y, speed, distance;
};

class CMotionPath {
 public:
  int32_t AddPoint(float x, float y, float speed);
  void InsertPoint(int32_t n, float x, float y, float speed);
  void ChangePoint(int32_t n, float x, float y, float speed);
  void DeletePoint(int32_t n);
  void Clear();
  void Append(const CMotionPath* other);
  void Assign(const CMotionPath* other);
  void SetKind(int32_t k);
  void SetClosed(bool b);
  void SetPrecision(int32_t p);
  void Shift(float dx, float dy);
  void Flip();
  void Mirror();
  void Rotate(float degrees);
  void Scale(float xs, float ys);
  void Reverse();
  // Replaces the points by a straight, open route (anything with x, y and speed), computed once.
  template <typename Point>
  void SetStraightRoute(const Point* points, int32_t count) {
    points_.clear();
    points_.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) points_.push_back({points[i].x, points[i].y, points[i].speed});
    kind_ = 0;
    closed_ = false;
    Recompute();
  }
  PathComputedPoint GetPosition(float fraction) const;  // distance unused
  float GetX(float f) const { return GetPosition(f).x; }
  float GetY(float f) const { return GetPosition(f).y; }
  float GetSpeed(float f) const { return GetPosition(f).speed; }
  PathPoint GetPoint(int32_t n) const;
  void LoadFromChunk(uint32_t record);
  void Recompute();

  int32_t PointCount() const { return static_cast<int32_t>(points_.size()); }
  int32_t Kind() const { return kind_; }
  bool Closed() const { return closed_; }
  int32_t Precision() const { return precision_; }
  float Length() const { return length_; }
  const std::vector<PathComputedPoint>& Computed() const { return computed_; }

 private:
  void centre(float* cx, float* cy) const;
  void handlePiece(int32_t depth, PathPoint s, PathPoint c, PathPoint e);
  void addComputed(const PathPoint& p) { computed_.push_back({p.x, p.y, p.speed, 0}); }

  std::vector<PathPoint> points_;
  std::vector<PathComputedPoint> computed_;
  int32_t kind_ = 0;
  bool closed_ = true;
  int32_t precision_ = 4;
  float length_ = 0;
};

void Path_Init();
bool PATH_Load(uint32_t body, uint32_t length);
int32_t PathTable_Add();
int32_t PathTable_Duplicate(int32_t n);
bool PathTable_Assign(int32_t target, int32_t source);
bool PathTable_Delete(int32_t n);
CMotionPath* PathTable_Get(int32_t n);
bool PathTable_Has(int32_t n);
const char* PathTable_Name(int32_t n);
int32_t PathTable_Find(const char* name);
int32_t PathTable_Count();
int32_t PathTable_CountUsed();
void PathTable_Clear();

// Hands the path_* built-ins to the resource family's registration (path_start and path_end
// belong to the game family).
void Path_ProvideBuiltins();
// Lets the grid path finder and planners test and fill paths.
void Path_InstallMotionHooks();
