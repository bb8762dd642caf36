#include "runner/frame_step.h"

#include <algorithm>
#include <cmath>

#include "room/layers.h"
#include "room/room.h"
#include "runner/clock_now.h"
#include "runner/collision.h"
#include "runner/events.h"
#include "runner/frame_loop.h"
#include "runner/game_header.h"
#include "runner/instance.h"
#include "runner/neighbours.h"
#include "runner/object_type.h"
#include "runner/path_follow.h"
#include "runner/runner_state.h"

std::vector<CInstance*> PendingActivationList;
std::vector<CInstance*> PendingObjectList;
std::vector<CInstance*> PendingDepthList;
std::vector<int32_t> PendingParticleMoveList;
int64_t DispatchPassCounter = 0;
int64_t Step_DeltaTime = 0;
int64_t Step_Counter = 0;

namespace {

int64_t g_stepClock = 0;

bool stop() {
  return Run_RoomChange != kRoomChangeNone;
}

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
  std::vector<CInstance*> moved;
  for (CInstance* inst : list) {
    if (inst->flags & INST_IN_DEACTIVATED_LIST) continue;
    if (CurrentRoom->activeInstances.Unlink(inst)) moved.push_back(inst);
  }
  for (CInstance* inst : moved) CurrentRoom->activeInstances.InsertByDepth(inst);
}

}  // namespace

void Step_ResetClock() {
  g_stepClock = Clock_NowMicros();
}

void PendingLists_Reset() {
  PendingObjectList.clear();
  PendingDepthList.clear();
}

void PendingLists_RemoveInstance(CInstance* inst) {
  bool hadActivation = !PendingActivationList.empty();
  eraseFrom(PendingActivationList, inst);
  eraseFrom(PendingDepthList, inst);
  eraseFrom(PendingObjectList, inst);
  if (hadActivation && CurrentRoom) CurrentRoom->UnlinkDeactivated(inst);
}

int32_t PendingDepthList_AddUnique(CInstance* inst) {
  auto it = std::find(PendingDepthList.begin(), PendingDepthList.end(), inst);
  if (it != PendingDepthList.end()) return static_cast<int32_t>(it - PendingDepthList.begin());
  PendingDepthList.push_back(inst);
  return static_cast<int32_t>(PendingDepthList.size() - 1);
}

void ApplyPendingActivation() {
  if (CurrentRoom) CurrentRoom->SyncActiveLists();
  PendingActivationList.clear();
}

void UpdateActiveLists() {
  if (!PendingActivationList.empty()) ApplyPendingActivation();
  if (!PendingObjectList.empty()) applyPendingObjectChanges();
  if (!PendingDepthList.empty()) applyPendingDepthChanges();
  PendingParticleMoveList.clear();
}

void CInstance::UpdateAnimation() {
  // Sprite speeds and sprites built on sequences are not part of this build: every instance
  // advances by image_speed a step.
  int32_t frames = GetImageNumber();
  imageIndex += imageSpeed;
  float n = static_cast<float>(frames);
  if (imageIndex >= n && std::floor(imageIndex) >= n) {
    imageIndex -= n;
    PerformInstanceEvent(this, this, EV_OTHER, EV_OTHER_ANIMATION_END);
  }
}

bool HandleInstanceMovement(bool anyPath) {
  (void)anyPath;
  if (!CurrentRoom) return false;
  int64_t pass = DispatchPass_Take();
  for (CInstance* inst = CurrentRoom->activeInstances.first; inst;) {
    CInstance* next = inst->nextInRoom;
    if (inst->IsLive()) {
      Instance_ApplyFrictionGravity(inst);
      if (Instance_AdvancePath(inst) && inst->eventPassStamp <= pass)
        PerformInstanceEvent(inst, inst, EV_OTHER, EV_OTHER_END_OF_PATH);
      inst->SetPosition(inst->x + inst->hspeed, inst->y + inst->vspeed);
    }
    inst = next;
  }
  return false;
}

void DoAStep() {
  int64_t now = Clock_NowMicros();
  Step_DeltaTime = now - g_stepClock;
  g_stepClock = now;

  IO_Update();
  if (GameOptions().pauseWhenInactive && !Window_IsActive()) return;
  if (!CurrentRoom) return;

  bool anyTimeline = false, anyPath = false;
  for (CInstance* inst = CurrentRoom->activeInstances.first; inst;) {
    CInstance* next = inst->nextInRoom;
    inst->xprevious = inst->x;
    inst->yprevious = inst->y;
    if (inst->pathTimeline) {
      inst->pathTimeline->pathPositionPrevious = inst->pathTimeline->pathPosition;
      anyPath |= inst->pathTimeline->pathIndex >= 0;
    }
    if (inst->IsLive()) inst->UpdateAnimation();
    anyTimeline |= (inst->flags & INST_TIMELINE_RUNNING) != 0;
    inst = next;
  }
  CurrentRoom->UpdateLayersAndBackdrops();

  HandleStep(EV_STEP_BEGIN);
  UpdateActiveLists();
  if (stop()) return;
  UpdateActiveLists();
  if (stop()) return;
  (void)anyTimeline;  // timelines are not part of this build
  HandleAlarm();
  UpdateActiveLists();
  if (stop()) return;
  IO_DispatchKeyEvents();
  UpdateActiveLists();
  if (stop()) return;
  IO_DispatchMouseEvents();
  UpdateActiveLists();
  if (stop()) return;
  HandleStep(EV_STEP_NORMAL);
  UpdateActiveLists();
  if (stop()) return;
  bool physics = HandleInstanceMovement(anyPath);
  UpdateActiveLists();
  if (stop()) return;
  HandleOther();
  UpdateActiveLists();
  if (stop()) return;
  Async_ProcessRequests();
  UpdateActiveLists();
  if (stop()) return;
  if (!physics) {
    HandleCollision();
    UpdateActiveLists();
    if (stop()) return;
  }
  HandleStep(EV_STEP_END);
  UpdateActiveLists();
  if (stop()) return;

  CurrentRoom->RemoveDestroyedInstances();
  if (Run_GameValues().drawEventsEnabled) {
    DrawRoom();
    UpdateActiveLists();
  }
  CurrentRoom->ScrollBackdrops();
  UpdateActiveLists();
  ++Step_Counter;
  GC_FrameStep();
}
