// What instances and their collision tests need of skeletal sprites (the drawing area fills
// these; null: no skeletal sprites). An instance whose sprite is skeletal owns a pose state
// (CInstance::skeletonState) made and released through these hooks.
#pragma once

#include <cstdint>

class CInstance;

struct SkeletonHooks {
  // The state goes with its instance.
  void (*destroyState)(CInstance* inst) = nullptr;
  // sprite_index changed: the old state goes, a skeletal sprite gets a new one at once.
  void (*spriteChanged)(CInstance* inst) = nullptr;
  // A copied instance gets its own copy of the source's state.
  void (*copyState)(CInstance* to, CInstance* from) = nullptr;
  // Length in frames of the track-0 animation (0 when none).
  float (*frameCount)(CInstance* inst) = nullptr;
  // The state's last frame scaled by factor (an animation of another length was selected).
  void (*rescaleLastFrame)(CInstance* inst, float factor) = nullptr;
  // The posed skeleton's box {left, top, right, bottom}; false when it has no bounds.
  bool (*boundingBox)(CInstance* inst, int32_t out[4]) = nullptr;
  // Precise tests of an instance whose collision sprite is skeletal.
  bool (*collidesPoint)(CInstance* inst, float px, float py) = nullptr;
  bool (*collidesLine)(CInstance* inst, float x1, float y1, float x2, float y2) = nullptr;
  bool (*collidesRectangle)(CInstance* inst, float x1, float y1, float x2, float y2) = nullptr;
  bool (*collidesEllipse)(CInstance* inst, const int32_t rect[4]) = nullptr;
  // a or b (or both) skeletal: skeleton against skeleton, or against the other's sprite mask.
  bool (*collidesInstance)(CInstance* a, CInstance* b) = nullptr;
};
extern SkeletonHooks Skeleton_Hooks;

// The instance whose draw event, default draw or collision test is running; null otherwise.
extern CInstance* CurrentDrawInstance;
// The map index behind the built-in variable event_data (-1: none).
extern int32_t EventData_MapIndex;

// Sets CurrentDrawInstance for a scope and puts the previous one back.
class CurrentDrawScope {
 public:
  explicit CurrentDrawScope(CInstance* inst) : saved_(CurrentDrawInstance) { CurrentDrawInstance = inst; }
  ~CurrentDrawScope() { CurrentDrawInstance = saved_; }
  CurrentDrawScope(const CurrentDrawScope&) = delete;
  CurrentDrawScope& operator=(const CurrentDrawScope&) = delete;

 private:
  CInstance* saved_;
};
