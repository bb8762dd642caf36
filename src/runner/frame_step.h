// The fixed-order frame step. The changes scripts ask for during a stage are applied after every
// stage (world/pending_lists.h).
#pragma once

#include <cstdint>

#include "world/pending_lists.h"

// Microseconds between the starts of the last two steps, and completed steps.
extern int64_t Step_DeltaTime;
extern int64_t Step_Counter;
void Step_ResetClock();

// Returns true when the room's physics world was stepped instead of moving instances.
bool HandleInstanceMovement(bool anyPath);
void DoAStep();
