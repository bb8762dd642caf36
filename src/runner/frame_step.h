// The fixed-order frame step. The changes scripts ask for during a stage are applied after every
// stage (world/pending_lists.h).
#pragma once

#include <cstdint>

#include "world/pending_lists.h"

// Microseconds between the starts of the last two steps, and completed steps.
extern int64_t Step_DeltaTime;
extern int64_t Step_Counter;
void Step_ResetClock();

// The update stage's walk over the current room's active instances: previous positions (the
// path's too) and the animation step with its Animation End events; what the stage needs of it.
struct UpdateWalk {
  bool anyPath = false;      // some instance follows a path
  bool anyTimeline = false;  // some instance runs a timeline
};
UpdateWalk Step_UpdateInstances();

// Returns true when the room's physics world was stepped instead of moving instances.
bool HandleInstanceMovement(bool anyPath);
void DoAStep();
