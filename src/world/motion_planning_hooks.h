// What the grid path finder and the step planners use of collisions, paths, drawing and data-
// structure grids. MotionPlanning_InstallHooks (motion_planning_install.h) fills them from their
// owners; a missing hook makes the planners behave as if nothing collides, no path exists and
// nothing is drawn.
#pragma once

#include <cstdint>

class CInstance;

struct MotionPoint {
  float x, y, speed;
};

struct MotionPlanningHooks {
  // Recomputes the instance's bounding box when its dirty bit is set.
  void (*updateBoundingBox)(CInstance* inst) = nullptr;
  // True when the instance's collision kind is the rotated rectangle (it has no mask, and its
  // sprite's kind is rotated rectangle).
  bool (*isRotatedRectangle)(CInstance* inst) = nullptr;
  bool (*collidesRectangle)(CInstance* inst, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            bool precise) = nullptr;
  // The placement cores: the instance is put at (x, y) and back.
  bool (*placeMeeting)(CInstance* inst, float x, float y, int32_t target) = nullptr;
  bool (*placeEmpty)(CInstance* inst, float x, float y, int32_t target) = nullptr;
  bool (*placeFree)(CInstance* inst, float x, float y) = nullptr;
  // Paths: existence, and replacing a path's points (the path becomes straight and open).
  bool (*pathExists)(int32_t path) = nullptr;
  void (*pathAssign)(int32_t path, const MotionPoint* points, int32_t count) = nullptr;
  // A filled rectangle in one colour (0xBBGGRR) with the current draw alpha.
  void (*drawRectangle)(float x1, float y1, float x2, float y2, uint32_t colour) = nullptr;
  // Data-structure grids: size (false for a bad index) and cell writes.
  bool (*dsGridSize)(int32_t index, int32_t* width, int32_t* height) = nullptr;
  void (*dsGridSet)(int32_t index, int32_t x, int32_t y, double value) = nullptr;
};

extern MotionPlanningHooks MotionPlanning_Hooks;
