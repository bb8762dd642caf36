// The frame loop: one call of RunLoop_Frame is one frame (wait until due, the frame step,
// present, apply the pending room change).
#pragma once

#include <cstdint>

#include "core/rvalue.h"

#include "world/frame_timer.h"

class VXObjectBase;

struct FrameLoopState {
  int64_t frameStart = 0;
  int64_t lastFrameEnd = 0;
  int64_t elapsed = 0;
  int64_t wait = 0;
  int32_t currentRate = 60;
  int64_t secondStart = 0;
  int32_t frameCounter = 0;
  int32_t fps = 0;
  // The debug overlay's rate of the last drawn frame: one million over the microseconds from
  // the display's frame begin to the end of its drawing.
  float realFps = 0.0f;
  int64_t frameNumber = 0;
  int32_t swapInterval = 1;
  float displayRate = 60.0f;
  bool pacing = true;
  bool syncToDisplay = false;
  bool keepDisplaySync = false;
};
FrameLoopState& FrameLoop();

// The wait before the step, in microseconds (single precision, as the pacing computes it).
int64_t FrameLoop_ComputeWait(int32_t rate, int64_t elapsed);
// Swap interval for a display rate and a frame rate: n when rate is within 0.1 of display/n
// (n < 5), else 0 (a timed wait).
int32_t FrameLoop_VsyncInterval(float displayRate, int32_t rate);

// Starts the game (the first room) and the frame loop's clocks.
void Run_Start();
void RunLoop_Begin();
// Applies Run_RoomChange after a frame; true when the main loop is to stop.
bool Run_ApplyRoomChange();
int32_t RunLoop_Frame();

void F_GameGetSpeed(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_GameSetSpeed(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
