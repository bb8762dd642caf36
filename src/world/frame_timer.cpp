#include "world/frame_timer.h"

#include <algorithm>

#include "core/float_int.h"
#include "world/clock_now.h"

namespace {
CFrameTimer g_timer;
// A usable speed keeps its exact step; a speed so small that its step would not fit the clock
// (or would stall the game for ages) steps an hour a frame.
constexpr int64_t kMaxFrameMicros = 3600LL * 1000000;
}  // namespace

CFrameTimer& FrameTimer() {
  return g_timer;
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
  int64_t next = target > 0 ? last + std::min(Float_ToInt64(1000000.0 / target), kMaxFrameMicros)
                             : Clock_NowMicros();
  frameLength = next - last;
  last = next;
  if (!paused) total += frameLength;
  return frameLength;
}
