// The fixed-order frame step and the lists of changes that scripts ask for during a stage
// (activation, change of object, change of depth), applied by UpdateActiveLists after every
// stage.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;

extern std::vector<CInstance*> PendingActivationList;
extern std::vector<CInstance*> PendingObjectList;
extern std::vector<CInstance*> PendingDepthList;
extern std::vector<int32_t> PendingParticleMoveList;

// Every dispatch pass takes a number from this counter; instances created after a pass began
// (their creation stamp is newer) do not receive that pass's event.
extern int64_t DispatchPassCounter;
inline int64_t DispatchPass_Take() {
  return DispatchPassCounter++;
}

// Microseconds between the starts of the last two steps, and completed steps.
extern int64_t Step_DeltaTime;
extern int64_t Step_Counter;
void Step_ResetClock();

void PendingLists_Reset();
void PendingLists_RemoveInstance(CInstance* inst);
// Appends unless listed; returns the instance's index in the list.
int32_t PendingDepthList_AddUnique(CInstance* inst);
void ApplyPendingActivation();
void UpdateActiveLists();

// Returns true when the room's physics world was stepped instead of moving instances.
bool HandleInstanceMovement(bool anyPath);
void DoAStep();
