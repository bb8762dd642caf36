// The lists of changes that scripts ask for during a stage of the frame step (activation, change
// of object, change of depth), applied by UpdateActiveLists after every stage, and the counter
// of dispatch passes.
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

void PendingLists_Reset();
void PendingLists_RemoveInstance(CInstance* inst);
// Appends unless listed; returns the instance's index in the list.
int32_t PendingDepthList_AddUnique(CInstance* inst);
void ApplyPendingActivation();
void UpdateActiveLists();
