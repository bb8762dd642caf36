// The game speed of version-2 data files (set from the header, read by rooms, advanced by the
// frame loop): a fixed step per frame while a target is set.
#pragma once

#include <cstdint>

class CFrameTimer {
 public:
  double GetFps() const;
  void Reset() { SetTargetFps(target); }
  void SetTargetFps(double fps);
  int64_t Advance();
  double Target() const { return target; }

  int64_t total = 0;
  int64_t last = 0;
  bool paused = false;
  double target = 0;
  int64_t frameLength = 0;
};
CFrameTimer& FrameTimer();
