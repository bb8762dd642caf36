// Bounding boxes of instances and the collision tests between an instance and another instance,
// a point, a rectangle, an ellipse or a segment.
//
// A box is an inclusive pixel rectangle (left..right, top..bottom) recomputed lazily: setters set
// the dirty bit and the readers below compute it. Each test rejects by the integer box first, then
// runs the oriented-box stage (rotated-rectangle sprites, or precise pairs) and last the precise
// mask stage, which the sprite module performs through CollisionSprite_Hooks.
#pragma once

#include <cstdint>

class CInstance;

// What the collision code reads of a sprite.
struct CollisionSpriteInfo {
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;  // sprite pixels, inclusive
  int32_t originX = 0, originY = 0;
  int32_t frameCount = 0;  // a sprite with no frames never collides
  int32_t width = 0, height = 0;
  bool precise = false;
  bool rotatedRect = false;
  // The sprite's own playback speed: frames a second (type 0) or frames a game frame (type 1).
  float playbackSpeed = 1.0f;
  int32_t playbackSpeedType = 1;
  bool skeletal = false;  // posed by the skeleton hooks (world/skeleton_hooks.h)
};

// One instance's collision sprite as placed for a mask test.
struct MaskPlacement {
  int32_t sprite, frame;
  int32_t left, top, right, bottom;
  int32_t x, y;
  float xscale, yscale, angle;
};

// Filled by the sprite module. Without lookup no sprite exists; without a mask routine the
// precise stage answers yes (the box and oriented stages decide).
struct CollisionSpriteHooks {
  bool (*lookup)(int32_t sprite, CollisionSpriteInfo* out) = nullptr;
  bool (*masksOverlap)(const MaskPlacement& a, const MaskPlacement& b) = nullptr;
  bool (*maskContainsPoint)(const MaskPlacement& a, int32_t px, int32_t py) = nullptr;
  bool (*maskOverlapsRectangle)(const MaskPlacement& a, int32_t l, int32_t t, int32_t r, int32_t b) = nullptr;
  bool (*maskOverlapsEllipse)(const MaskPlacement& a, int32_t l, int32_t t, int32_t r, int32_t b) = nullptr;
  bool (*maskOverlapsLine)(const MaskPlacement& a, int32_t x1, int32_t y1, int32_t x2, int32_t y2) = nullptr;
};
extern CollisionSpriteHooks CollisionSprite_Hooks;

// The collision sprite: the mask when it is 0 or more, else the sprite.
int32_t Instance_CollisionSprite(const CInstance* inst);
bool CollisionSprite_Get(int32_t sprite, CollisionSpriteInfo* out);

// Nearest integer, halves to even; 0 for NaN and values outside int32.
int32_t Nearest(double v);

// Recomputes the box, PreciseMask and BoxDirty; with updateTree the collision tree entry follows.
void Compute_BoundingBox(CInstance* inst, bool updateTree);
// Computes the box only when BoxDirty is set.
void Instance_EnsureBox(CInstance* inst, bool updateTree);

// Four corners (x, y) in the order (xmin, ymin), (xmax, ymin), (xmax, ymax), (xmin, ymax).
struct OrientedBox {
  double x[4], y[4];
  bool Overlaps(const OrientedBox& other) const;
  bool OverlapsEllipse(double cx, double cy, double rx, double ry) const;
  bool OverlapsSegment(double x1, double y1, double x2, double y2) const;
  bool ContainsPoint(double px, double py) const;
  // The unit normals of edges 0-1 and 1-2 (single precision).
  void Axes(float ax[2], float ay[2]) const;
};
OrientedBox Instance_GetOrientedBox(const CInstance* inst);

bool Collision_Instance(CInstance* a, CInstance* b, bool precise, bool refresh);
bool Instance_CollidesPoint(CInstance* inst, float px, float py, bool precise);
bool Instance_CollidesRectangle(CInstance* inst, float x1, float y1, float x2, float y2, bool precise);
bool Instance_CollidesEllipse(CInstance* inst, float x1, float y1, float x2, float y2, bool precise);
bool Instance_CollidesLine(CInstance* inst, float x1, float y1, float x2, float y2, bool precise);
