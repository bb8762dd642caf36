#include "world/frame_timer.h"

#include "world/clock_now.h"

namespace {
CFrameTimer g_timer;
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
  int64_t next = target > 0 ? last + static_cast<int64_t>(1000000.0 / target) : Clock_NowMicros();
  frameLength = next - last;
  last = next;
  if (!paused) total += frameLength;
  return frameLength;
}
