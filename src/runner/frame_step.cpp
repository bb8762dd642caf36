#include "runner/frame_step.h"

#include "core/debug_markers.h"
#include "core/profile_regions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runner/frame_loop.h"
#include "runner/game_setup.h"
#include "runner/neighbours.h"
#include "runner/runner_state.h"
#include "world/clock_now.h"
#include "world/collision.h"
#include "world/events.h"
#include "world/frame_timer.h"
#include "world/game_header.h"
#include "world/instance.h"
#include "world/instance_animation.h"
#include "world/layers.h"
#include "world/object_type.h"
#include "world/particle_hooks.h"
#include "world/path_follow.h"
#include "world/room.h"
#include "world/room_walk.h"

int64_t Step_DeltaTime = 0;
int64_t Step_Counter = 0;

namespace {

int64_t g_stepClock = 0;

bool stop() {
  return Run_RoomChange != kRoomChangeNone;
}

// The step's "Update" stage; false when a room change ends the step.
bool updateStage() {
  DebugMarkerScope marker(kMarkerUpdate, "Update");
  const UpdateWalk walked = Step_UpdateInstances();
  const bool anyPath = walked.anyPath, anyTimeline = walked.anyTimeline;
  CurrentRoom->UpdateLayersAndBackdrops();

  Sequences_BroadcastStep(EV_STEP_BEGIN);
  HandleStep(EV_STEP_BEGIN);
  UpdateActiveLists();
  if (stop()) return false;
  Async_NetworkStep();
  UpdateActiveLists();
  if (stop()) return false;
  if (anyTimeline) HandleTimelines();
  UpdateActiveLists();
  if (stop()) return false;
  HandleAlarm();
  UpdateActiveLists();
  if (stop()) return false;
  IO_DispatchKeyEvents();
  UpdateActiveLists();
  if (stop()) return false;
  IO_DispatchMouseEvents();
  UpdateActiveLists();
  if (stop()) return false;
  Sequences_Step();
  Sequences_BroadcastStep(EV_STEP_NORMAL);
  HandleStep(EV_STEP_NORMAL);
  UpdateActiveLists();
  if (stop()) return false;
  Sequences_PostSpriteEvents();
  bool physics = HandleInstanceMovement(anyPath);
  UpdateActiveLists();
  if (stop()) return false;
  HandleOther();
  UpdateActiveLists();
  if (stop()) return false;
  Async_ProcessRequests();
  UpdateActiveLists();
  if (stop()) return false;
  if (!physics) {
    HandleCollision();
    UpdateActiveLists();
    if (stop()) return false;
  }
  Sequences_BroadcastStep(EV_STEP_END);
  HandleStep(EV_STEP_END);
  UpdateActiveLists();
  if (stop()) return false;
  if (Particle_Hooks.updateAll) Particle_Hooks.updateAll();

  return true;
}

// Out of line, so that the loop over instances with nothing to move stays small.
[[gnu::noinline]] void move(CInstance* inst, int64_t pass) {
  Instance_ApplyFrictionGravity(inst);
  if (Instance_AdvancePath(inst) && inst->eventPassStamp <= pass)
    PerformInstanceEvent(inst, inst, EV_OTHER, EV_OTHER_END_OF_PATH);
  inst->SetPosition(inst->x + inst->hspeed, inst->y + inst->vspeed);
}

// Checked builds verify that a skipped walk had nothing to do: anything else is a write that
// missed the flag.
#if !defined(NDEBUG) || defined(VX_CHECKED_BUILD)
constexpr bool kCheckSkippedMotion = true;
#else
constexpr bool kCheckSkippedMotion = false;
#endif
void checkNothingToMove() {
  for (CInstance* inst = CurrentRoom->activeInstances.first; inst; inst = inst->nextInRoom) {
    if (Instance_NothingToMove(inst)) continue;
    std::fprintf(stderr, "motion pass skipped with instance %d to move\n", inst->id);
    std::abort();
  }
}

}  // namespace

UpdateWalk Step_UpdateInstances() {
  bool anyPath = false;
  uint32_t flagsSeen = 0;
  Animation_BySpriteSpeed = GameHeader().layered();
  Animation_GameSpeed = float(FrameTimer().GetFps());
  AnimationPass animation;
  Room_ForEachActive(CurrentRoom, [&](CInstance* inst) -> bool {
    inst->xprevious = inst->x;
    inst->yprevious = inst->y;
    if (inst->pathTimeline) [[unlikely]] {
      inst->pathTimeline->pathPositionPrevious = inst->pathTimeline->pathPosition;
      anyPath |= inst->pathTimeline->pathIndex >= 0;
    }
    const uint32_t flags = inst->flags;
    const bool ran = (flags & (INST_DESTROYED | INST_DEACTIVATED)) == 0 && inst->UpdateAnimation(animation);
    // The timeline flag as the instance's own Animation End left it.
    flagsSeen |= ran ? inst->flags : flags;
    return ran;
  });
  return {anyPath, (flagsSeen & INST_TIMELINE_RUNNING) != 0};
}

void Step_ResetClock() {
  g_stepClock = Clock_NowMicros();
}

bool HandleInstanceMovement(bool anyPath) {
  if (!CurrentRoom) return false;
  ProfileRegionScope region(PROFILE_ENGINE, PROF_HANDLE_INSTANCE_MOVEMENT);
  if (CurrentRoom->physics && Neighbours.physics.stepWorld(anyPath)) return true;
  int64_t pass = DispatchPass_Take();
  if (!Motion_MayMove) {
    if constexpr (kCheckSkippedMotion) checkNothingToMove();
    return false;
  }
  // Cleared first, so that what the moves and the events they run start is kept.
  Motion_MayMove = false;
  bool any = false;
  Room_ForEachActive(CurrentRoom, [pass, &any](CInstance* inst) -> bool {
    if (Instance_NothingToMove(inst)) return false;
    // One that is not live keeps the walk too: it may be live again without joining the list.
    any = true;
    if (!inst->IsLive()) return false;
    move(inst, pass);
    return true;
  });
  if (any) Motion_MayMove = true;
  return false;
}

void DoAStep() {
  int64_t now = Clock_NowMicros();
  Step_DeltaTime = now - g_stepClock;
  g_stepClock = now;
  DebugOverlay_PushMarker(kMarkerCollector, "Garbage Collector");
  DebugOverlay_PopMarker();

  Async_GameLoadStep();
  {
    DebugMarkerScope io(kMarkerIoVexa, "IO&Vexa");
    IO_Update();
  }
  if (GameOptions().pauseWhenInactive && !Window_IsActive()) return;
  if (!CurrentRoom) return;
  if (!updateStage()) return;

  {
    DebugMarkerScope draw(kMarkerDraw, "Draw");
    CurrentRoom->RemoveDestroyedInstances();
    if (Run_GameValues().drawEventsEnabled) {
      Neighbours_DrawRoom();
      UpdateActiveLists();
    }
  }
  {
    DebugMarkerScope scroll(kMarkerScroll, "Scroll");
    CurrentRoom->ScrollBackdrops();
    UpdateActiveLists();
    ++Step_Counter;
  }
  DebugMarkerScope collector(kMarkerCollector, "Garbage Collector");
  GC_FrameStep();
}

