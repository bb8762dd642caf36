/*
 * Holds the queued changes and applies them in a fixed order: activation, object, depth, then
 * particle moves. A depth change queued while objects are being changed is therefore still applied
 * in the same call, while a further object change waits for the next one. The lists hold bare
 * pointers, so an instance must be taken out with PendingLists_RemoveInstance before it is
 * deleted.
 */
#include "world/pending_lists.h"
#include "core/profile_regions.h"

#include <algorithm>

#include "world/game_header.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/particle_hooks.h"
#include "world/room.h"

std::vector<CInstance*> PendingActivationList;
std::vector<CInstance*> PendingObjectList;
std::vector<CInstance*> PendingDepthList;
std::vector<int32_t> PendingParticleMoveList;
int64_t DispatchPassCounter = 0;

namespace {

void eraseFrom(std::vector<CInstance*>& list, CInstance* inst) {
  list.erase(std::remove(list.begin(), list.end(), inst), list.end());
}

void applyPendingObjectChanges() {
  // A handler run while applying could append; take the list first.
  std::vector<CInstance*> list;
  list.swap(PendingObjectList);
  for (CInstance* inst : list) {
    inst->ApplyObjectChange();
    inst->flags &= ~INST_OBJECT_CHANGE_PENDING;
  }
}

void applyPendingDepthChanges() {
  std::vector<CInstance*> list;
  list.swap(PendingDepthList);
  if (!CurrentRoom) return;
  if (GameHeader().layered()) {
    for (CInstance* inst : list) Layer_MoveInstanceByDepth(CurrentRoom, inst);
    return;
  }
  // All moved instances are unlinked before any is inserted again. Inserting one while another
  // with a changed depth still sat in its old place would compare against a list that is out of
  // order.
  std::vector<CInstance*> moved;
  for (CInstance* inst : list) {
    if (inst->flags & INST_IN_DEACTIVATED_LIST) continue;
    if (CurrentRoom->activeInstances.Unlink(inst)) moved.push_back(inst);
  }
  for (CInstance* inst : moved) CurrentRoom->activeInstances.InsertByDepth(inst);
}

}  // namespace

void PendingLists_Reset() {
  PendingObjectList.clear();
  PendingDepthList.clear();
  PendingParticleMoveList.clear();
}

void PendingLists_RemoveInstance(CInstance* inst) {
  bool hadActivation = !PendingActivationList.empty();
  eraseFrom(PendingActivationList, inst);
  eraseFrom(PendingDepthList, inst);
  eraseFrom(PendingObjectList, inst);
  if (hadActivation && CurrentRoom) CurrentRoom->UnlinkDeactivated(inst);
}

int32_t PendingDepthList_AddUnique(CInstance* inst) {
  // Several depth changes in one stage share one entry, as the list stores the instance and not
  // the depth.
  auto it = std::find(PendingDepthList.begin(), PendingDepthList.end(), inst);
  if (it != PendingDepthList.end()) return static_cast<int32_t>(it - PendingDepthList.begin());
  PendingDepthList.push_back(inst);
  return static_cast<int32_t>(PendingDepthList.size() - 1);
}

void ApplyPendingActivation() {
  // SyncActiveLists goes by the instances' flags; the list only signals that there is something to
  // do.
  if (CurrentRoom) CurrentRoom->SyncActiveLists();
  PendingActivationList.clear();
}

void UpdateActiveLists() {
  ProfileRegionScope region(PROFILE_ENGINE, PROF_UPDATE_ACTIVE_LISTS);
  if (!PendingActivationList.empty()) ApplyPendingActivation();
  if (!PendingObjectList.empty()) applyPendingObjectChanges();
  if (!PendingDepthList.empty()) applyPendingDepthChanges();
  if (!PendingParticleMoveList.empty()) ApplyPendingParticleMoves();
}
