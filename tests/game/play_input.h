// A scripted player's hands: keys and the mouse reach the game through the window system's
// message queue, as a player's would, and are taken over by the next frame's input update.
#pragma once

#include <cstdint>

#include "game_run.h"
#include "platform/window_system.h"

namespace play {

inline void keyDown(int32_t vk) {
  WinSys_InjectKey(vk, false);
}
inline void keyUp(int32_t vk) {
  WinSys_InjectKey(vk, true);
}

// Room pixels to window pixels: the round's rooms fill the window through one view.
inline int64_t windowPoint(double roomX, double roomY) {
  const double sx = GameRun::real("window_get_width", {}) / 160.0;
  const double sy = GameRun::real("window_get_height", {}) / 128.0;
  const int32_t x = int32_t(roomX * sx + sx / 2), y = int32_t(roomY * sy + sy / 2);
  return int64_t(uint16_t(x)) | (int64_t(uint16_t(y)) << 16);
}
inline void mouseTo(double roomX, double roomY) {
  WinSys_PostMessage(WM_MOUSEMOVE, 0, windowPoint(roomX, roomY));
}
inline void mouseDown(double roomX, double roomY) {
  WinSys_PostMessage(WM_LBUTTONDOWN, 1, windowPoint(roomX, roomY));
}
inline void mouseUp(double roomX, double roomY) {
  WinSys_PostMessage(WM_LBUTTONUP, 0, windowPoint(roomX, roomY));
}

}  // namespace play
