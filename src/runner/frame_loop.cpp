#include "core/value_ops.h"
#include "runner/frame_loop.h"

#include <cmath>

#include "core/runtime_error.h"
#include "room/room.h"
#include "runner/clock_now.h"
#include "runner/frame_step.h"
#include "runner/game_header.h"
#include "runner/neighbours.h"
#include "runner/room_transition.h"
#include "runner/runner_log.h"
#include "runner/runner_state.h"

namespace {
CFrameTimer g_timer;
FrameLoopState g_loop;

int32_t roomRate() {
  if (!CurrentRoom) return 60;
  if (CurrentRoom->speed <= 0) CurrentRoom->speed = 1;
  return CurrentRoom->speed;
}

// Built-ins read their numbers through the shared argument reader and its messages.
double argReal(const RValue& v) { return RValue_ArgReal(&v, 0); }
}  // namespace

CFrameTimer& FrameTimer() {
  return g_timer;
}
FrameLoopState& FrameLoop() {
  return g_loop;
}

double CFrameTimer::GetFps() const {
  if (target > 0) return target;
  if (frameLength > 0) return 1000000.0 / static_cast<double>(frameLength);
  return 30;
}

void CFrameTimer::SetTargetFps(double fps) {
  target = fps;
  total = 0;
  last = fps > 0 ? Clock_NowMicros() : 0;
  frameLength = 0;
  paused = false;
}

int64_t CFrameTimer::Advance() {
  int64_t next = target > 0 ? last + static_cast<int64_t>(1000000.0 / target) : Clock_NowMicros();
  frameLength = next - last;
  last = next;
  if (!paused) total += frameLength;
  return frameLength;
}

int64_t FrameLoop_ComputeWait(int32_t rate, int64_t elapsed) {
  float slot = 1000000.0f / static_cast<float>(rate);
  float w = slot - static_cast<float>(elapsed);
  if (w < 0) w = 0;
  if (w > 1000000.0f) w = 1000000.0f;
  return static_cast<int64_t>(w);
}

int32_t FrameLoop_VsyncInterval(float displayRate, int32_t rate) {
  float x = displayRate / static_cast<float>(rate);
  float lo = std::floor(x), hi = std::ceil(x);
  float n = (x - lo) <= (hi - x) ? lo : hi;
  float d = std::fabs(x - n);
  return (d < 0.1f && n < 5 && n >= 1) ? static_cast<int32_t>(n) : 0;
}

void RunLoop_Begin() {
  int64_t now = Clock_NowMicros();
  g_loop.lastFrameEnd = g_loop.secondStart = now;
  g_loop.fps = 0;
  g_loop.frameCounter = 0;
  PumpWindowMessages();
  RUN_RELEASE("**********************************.\n");
  RUN_RELEASE("Entering main loop.\n");
  RUN_RELEASE("**********************************.\n");
  Step_ResetClock();
}

int32_t RunLoop_Frame() {
  const bool v2 = GameHeader().layered();
  g_loop.frameStart = Clock_NowMicros();
  if (g_loop.lastFrameEnd > g_loop.frameStart) g_loop.lastFrameEnd = g_loop.frameStart;

  int32_t rate = 60;
  bool pacing = true;
  if (v2) {
    g_timer.Advance();
    if (g_timer.target > 0) {
      rate = static_cast<int32_t>(g_timer.GetFps());
    } else {
      pacing = false;
    }
  } else {
    rate = roomRate();
  }
  if (rate < 1) rate = 1;
  g_loop.currentRate = rate;
  g_loop.elapsed = g_loop.frameStart - g_loop.lastFrameEnd;
  g_loop.wait = (v2 && !pacing) ? 0 : FrameLoop_ComputeWait(rate, g_loop.elapsed);

  if (g_loop.pacing) {
    if (!g_loop.keepDisplaySync) {
      g_loop.swapInterval = g_loop.syncToDisplay ? 1 : 0;
      if (pacing) {
        int32_t n = FrameLoop_VsyncInterval(g_loop.displayRate, rate);
        // The display only paces frames once it presents them; without one the timed wait stays.
        if (n > 0 && Display_PacesFrames()) {
          g_loop.swapInterval = std::max(g_loop.swapInterval, n);
          g_loop.wait = 0;
        }
      }
    }
    Clock_WaitMicros(g_loop.wait, Runner_SleepMargin());
  }
  if (!Run_Running) return 60;

  int64_t now = Clock_NowMicros();
  g_loop.lastFrameEnd = now;
  if (g_loop.secondStart > now) g_loop.secondStart = now;
  if (now / 1000000 > g_loop.secondStart / 1000000) {
    g_loop.fps = g_loop.frameCounter;
    g_loop.frameCounter = 0;
    g_loop.secondStart = now;
  }
  ++g_loop.frameCounter;
  Audio_Tick();

  if (!Run_Paused) {
    Display_BeginFrame();
    DoAStep();
    Display_EndFrame(Run_RoomChange < 0 && Run_GameValues().drawEventsEnabled);
    if (Runner_PendingGameChange().pending) Run_RoomChange = kRoomChangeQuit;
    if (Run_ApplyRoomChange()) return 60;
  }
  ++g_loop.frameNumber;
  return v2 ? static_cast<int32_t>(g_timer.GetFps()) : roomRate();
}

void F_GameGetSpeed(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  result.flags = 0;
  result.kind = VALUE_REAL;
  double type = argc >= 1 ? argReal(args[0]) : 0;
  if (g_timer.target <= 0) {
    result.real = 0;
    return;
  }
  double fps = g_timer.GetFps();
  result.real = type == 0 ? fps : 1000000.0 / fps;
}

void F_GameSetSpeed(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  result.flags = 0;
  result.kind = VALUE_REAL;
  result.real = 0;
  if (argc < 2) return;
  double value = argReal(args[0]);
  double type = argReal(args[1]);
  if (value < 0) {
    Runtime_FatalError("game_set_speed() - game time can't run backwards");
    return;
  }
  double target = g_timer.target;
  if (value == 0)
    target = 0;
  else if (type == 0)
    target = value;
  else if (type == 1)
    target = 1000000.0 / value;
  else
    return;
  g_timer.SetTargetFps(target);
}
