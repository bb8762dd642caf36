/*
 * Creates the game window, turns its messages into input writes and display requests, and carries
 * those requests out. Window_PumpMessages hands queued messages to MainWindowProc, which writes
 * keys, text, buttons and the mouse position to the window-side input. Size and full-screen
 * changes are not made on the spot: they leave wanted values in DisplayState and start
 * DisplayResetCountdown, which Window_ApplyDisplayRequests counts down and applies unless the
 * device does so itself. Window_GameInfo and the allocateDevices hook must be filled before
 * Window_CreateMainWindow, which reads them first. MainWindow.handle marks a usable window, and
 * many operations do nothing without it.
 */
#include "window/main_window.h"

#include <cstring>
#include <thread>

#include "gfx/display.h"
#include "platform/display_state.h"
#include "world/runner_log.h"
#include "window/input_state.h"

MainWindowData MainWindow;
WindowDeviceHooks Window_DeviceHooks;
const char* const kDefaultCaption = "Made with Ardent: Studio";

namespace {

std::thread::id g_mainThread;
// Until Window_SetMainThread has run, the pump accepts calls from whatever thread makes them.
bool g_mainThreadSet = false;

// Sign-extends the word, because a captured mouse can be left of or above the client area: 0xFFFB
// reads as -5, not 65531.
int32_t lo16s(int64_t v) { return int16_t(uint16_t(v & 0xFFFF)); }
int32_t hi16s(int64_t v) { return int16_t(uint16_t((v >> 16) & 0xFFFF)); }

bool showCursorOption() { return Window_GameInfo().showCursorOption; }

void applyCursor() {
  if (!MainWindow.handle) return;
  if (MainWindow.cursorShape >= 0 && showCursorOption()) {
    WinSys_SetCursorShape(MainWindow.cursorShape);
  } else {
    WinSys_ShowCursor(false);
  }
}

// Records the request only. Each call restarts the count, so a run of size changes is applied
// once, after it has settled. A size of -1 by -1 asks for a reset without resizing the window.
void requestReset(int32_t w, int32_t h) {
  DisplayState.sizeChangePending = true;
  DisplayState.wantedWidth = w;
  DisplayState.wantedHeight = h;
  DisplayResetCountdown = 10;
}

// Capture is taken with the first button down and kept until the last is up, so a drag that leaves
// the window still delivers its release. Left down, right down, left up gives counts 1, 2, 1 and
// capture stays; right up gives 0 and ends it.
void buttonDown(int32_t b, int64_t lParam) {
  if (++MainWindow.captureCount == 1) WinSys_SetCapture();
  WinInput_ButtonDown(b, lo16s(lParam), hi16s(lParam));
}

void buttonUp(int32_t b, int64_t lParam) {
  // A release whose press went elsewhere would take the count to -1, and the next press would then
  // reach 0 and miss the capture. Resetting to 0 prevents that.
  if (--MainWindow.captureCount <= 0) {
    MainWindow.captureCount = 0;
    WinSys_ReleaseCapture();
  }
  WinInput_ButtonUp(b, lo16s(lParam), hi16s(lParam));
}

}  // namespace

// Built on first use, so code that runs during static initialisation can fill it whatever the
// order of the source files.
WindowGameInfo& Window_GameInfo() {
  static WindowGameInfo info;
  return info;
}

void Window_SetMainThread() {
  g_mainThread = std::this_thread::get_id();
  g_mainThreadSet = true;
}

// The system window goes first, then every field returns to its default, firstSizeSkip included.
// DisplayState, the hooks and the game information are left as they are.
void MainWindow_Reset() {
  WinSys_DestroyWindow();
  MainWindow = MainWindowData{};
}

// Several constants share an entry. Entry 1 is the one Window_SetCursorConstant turns into a
// hidden cursor, so -1 and -5 both hide it.
int32_t Window_CursorEntry(int32_t c) {
  switch (c) {
    case 0: case -2: return 0;
    case -1: case -5: return 1;
    case -3: return 2;
    case -4: return 3;
    case -6: return 4;
    case -7: return 5;
    case -8: return 6;
    case -9: return 7;
    case -10: return 8;
    case -11: return 9;
    case -12: case -21: return 10;
    case -13: case -14: case -15: case -16: case -17: case -18: return 11;
    case -19: return 12;
    case -20: return 13;
    case -22: return 14;
    default: return -1;
  }
}

void Window_CreateMainWindow(int32_t width, int32_t height) {
  const WindowGameInfo& info = Window_GameInfo();
  if (Window_DeviceHooks.allocateDevices) Window_DeviceHooks.allocateDevices();
  WinSys_Init(info.headless);
  WinSys_SetWindowProc(MainWindowProc);
  int32_t sw = 0, sh = 0;
  WinSys_ScreenSize(&sw, &sh);
  const bool keepAspect = (info.infoFlags & kInfoKeepAspect) != 0;
  const bool borderless = (info.infoFlags & kInfoBorderless) != 0;
  // Width is fitted first, and the height test then works on the result. With keepAspect on a 1920
  // x 1080 screen, 3840 x 2160 becomes 1920 x 1080; if 1040 rows are usable, it then becomes 1848
  // x 1040, the fraction cut off. Without keepAspect each side is cut alone.
  if (width > sw) {
    if (keepAspect) height = int32_t(float(height) * (float(sw) / float(width)));
    width = sw;
  }
  const int32_t usable = sh - (borderless ? 0 : WinSys_CaptionHeight() + 2 * WinSys_FrameThickness());
  if (height > usable) {
    if (keepAspect) width = int32_t(float(width) * (float(usable) / float(height)));
    height = usable;
  }
  MainWindow.clientWidth = MainWindow.outerWidth = width;
  MainWindow.clientHeight = MainWindow.outerHeight = height;
  // The display makes its frame target at this size when the device starts.
  Display_SetWindowSize(width, height);
  MainWindow.handle = false;
  if (borderless)
    MainWindow.windowedStyle = WS_POPUP;
  else
    MainWindow.windowedStyle = (info.infoFlags & kInfoSizeable) ? WS_OVERLAPPEDWINDOW : WS_CAPTION_SYSMENU_MINIMIZE;
  MainWindow.fullscreenStyle = WS_POPUP;
  const bool fullscreen = (info.infoFlags & kInfoFullscreen) != 0;
  const uint32_t style = fullscreen ? WS_POPUP : MainWindow.windowedStyle;
  if (fullscreen) {
    MainWindow.restoreWidth = info.defaultWidth;
    MainWindow.restoreHeight = info.defaultHeight;
  }
  // The render size stays the game's default even when the client area was reduced to fit the
  // screen.
  MainWindow.renderWidth = info.defaultWidth;
  MainWindow.renderHeight = info.defaultHeight;
  WinRect r{(sw - width) / 2, (sh - height) / 2, 0, 0};
  r.right = r.left + width;
  r.bottom = r.top + height;
  RUN_TRACE("AdjustWindowRectEx\n");
  r = WinSys_AdjustRect(r, style);
  MainWindow.outerWidth = r.width();
  MainWindow.outerHeight = r.height();
  // The program carries no icon resource.
  RUN_RELEASE("Unable to load icon\n");
  RUN_RELEASE("Unable to load small icon\n");
  RUN_TRACE("RegisterClassEx\n");
  RUN_TRACE("CreateWindowEx\n");
  // The position is worked out again from the outer size, so the window is centred with its frame;
  // of the adjusted rectangle only the width and height are used.
  const int32_t x = (sw - MainWindow.outerWidth) / 2, y = (sh - MainWindow.outerHeight) / 2;
  const WinRect rect{x, y, x + MainWindow.outerWidth, y + MainWindow.outerHeight};
  bool created = WinSys_CreateWindow(rect, style, true);
  // A failure on the dummy driver itself is not retried, since the second attempt would be the
  // same. After the restart the window procedure has to be set again.
  if (!created && WinSys_HasDevice() && std::strcmp(WinSys_DriverName(), "dummy") != 0) {
    // A display that cannot open the window: run on the dummy driver, as with no display.
    WinSys_Shutdown();
    WinSys_Init(true);
    WinSys_SetWindowProc(MainWindowProc);
    created = WinSys_CreateWindow(rect, style, true);
  }
  // Returning here leaves handle false and skips startDevices, so the window operations that test
  // handle stay inactive.
  if (!created) {
    RUN_RELEASE("Failed to create mainwindow\n");
    return;
  }
  // Must come before applyCursor below, which returns at once while handle is false.
  MainWindow.handle = true;
  DisplayState.fullscreenWanted = fullscreen;
  DisplayState.keepAspect = keepAspect;
  if (fullscreen) DisplayResetCountdown = 10;  // the first reset enters full screen
  Window_SetCaptionText(kDefaultCaption);
  // The information flag decides only the starting cursor; a later Window_SetCursorConstant looks
  // at showCursorOption alone and can show one.
  if ((info.infoFlags & kInfoShowCursor) && info.showCursorOption) {
    MainWindow.cursorShape = 0;
    MainWindow.cursorConstant = 0;
  } else {
    MainWindow.cursorShape = -1;
    MainWindow.cursorConstant = -1;
  }
  applyCursor();
  if (Window_DeviceHooks.startDevices) Window_DeviceHooks.startDevices();
}

// A case that breaks still reaches the default procedure at the end; a case that returns keeps the
// message from it.
int64_t MainWindowProc(uint32_t message, uint64_t wParam, int64_t lParam) {
  MainWindowData& mw = MainWindow;
  switch (message) {
    case WM_DESTROY:
      Window_PostQuitMessage();
      break;
    case WM_SIZE:
      // During a drag the size is read once, at WM_EXITSIZEMOVE. Full screen, minimising and the
      // swap chain's own resize must not start a reset from here.
      if (mw.sizing || DisplayState.fullscreenWanted || (wParam != SIZE_RESTORED && wParam != SIZE_MAXIMIZED) ||
          DisplayState.resizingSwapChain)
        break;
      // Drops one size message, the first to pass the tests above; messages filtered out there do
      // not use up the skip.
      if (mw.firstSizeSkip) {
        mw.firstSizeSkip = false;
        break;
      }
      {
        // Sizes are unsigned words, unlike mouse positions. If either side is 0, the stored client
        // size stays and no new size is requested.
        const int32_t w = int32_t(lParam & 0xFFFF), h = int32_t((lParam >> 16) & 0xFFFF);
        if (w != 0 && h != 0) {
          mw.clientWidth = w;
          mw.clientHeight = h;
          requestReset(w, h);
        } else {
          requestReset(-1, -1);
        }
      }
      break;
    // A low word of 0 means the window is losing activation. The pause event is requested only if
    // lParam names no other window, while a full-screen window is minimised on the way out and
    // restored on the way in.
    case WM_ACTIVATE:
      if ((wParam & 0xFFFF) == 0 && lParam == 0 && Window_DeviceHooks.requestPauseEvent)
        Window_DeviceHooks.requestPauseEvent();
      if (DisplayState.fullscreenWanted) (wParam & 0xFFFF) == 0 ? WinSys_Minimise() : WinSys_Restore();
      break;
    case WM_SETFOCUS:
      mw.focus = true;
      return 0;
    case WM_KILLFOCUS:
      mw.focus = false;
      return 0;
    case WM_CLOSE:
      Window_PostQuitMessage();
      return 0;
    // A key or button released while another program is active sends no release here and would
    // stay held, so both are cleared on either switch.
    case WM_ACTIVATEAPP:
      IO_ClearKeyboard();
      IO_ClearMouseDevice(0);
      mw.focus = wParam != 0;
      break;
    case WM_SETCURSOR:
      // Returning 1 keeps the default procedure from setting a cursor of its own. Borders are left
      // to it, so they keep their sizing arrows.
      if ((lParam & 0xFFFF) == HTCLIENT) {
        applyCursor();
        return 1;
      }
      break;
    // Limits are stored as client sizes but the system wants outer ones, so the frame is added:
    // outer width 816 with client width 800 makes a minimum of 320 into 336. A limit of 0 or less
    // leaves the system's value.
    case WM_GETMINMAXINFO:
      if (mw.clientWidth >= 1 && lParam) {
        auto* mm = reinterpret_cast<WinMinMaxInfo*>(lParam);
        WinRect outer;
        int32_t fw = 0, fh = 0;
        if (WinSys_GetWindowRect(&outer)) fw = outer.width() - mw.clientWidth, fh = outer.height() - mw.clientHeight;
        if (mw.minWidth > 0) mm->minTrackWidth = mw.minWidth + fw;
        if (mw.minHeight > 0) mm->minTrackHeight = mw.minHeight + fh;
        if (mw.maxWidth > 0) mm->maxTrackWidth = mw.maxWidth + fw;
        if (mw.maxHeight > 0) mm->maxTrackHeight = mw.maxHeight + fh;
      }
      break;
    case WM_NCACTIVATE:
      if (!mw.focus && wParam == 1) mw.focus = true;
      if (DisplayState.fullscreenWanted && !DisplayState.inFullscreen) {
        RUN_DEBUG("Trying to reset display as we're not in fullscreen\n");
        DisplayResetCountdown = 10;
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const bool repeat = (lParam & kKeyRepeatBit) != 0;
      const bool ext = (lParam & kKeyExtendedBit) != 0;
      // Alt and Control set two keys, the general code and the one for their side, so a check for
      // either works: right Alt sets 18 and 165. Key-up must clear the same pair. Shift sets only
      // 16.
      if (wParam == uint64_t(VK_MENU)) {
        WinInput_KeyDown(18, repeat);
        WinInput_KeyDown(ext ? 165 : 164, repeat);
      } else if (wParam == uint64_t(VK_CONTROL)) {
        WinInput_KeyDown(17, repeat);
        WinInput_KeyDown(ext ? 163 : 162, repeat);
      } else if (wParam == uint64_t(VK_SHIFT)) {
        WinInput_KeyDown(16, repeat);
      } else if (message == WM_SYSKEYDOWN && wParam == uint64_t(VK_F4)) {
        return WinSys_DefWindowProc(message, wParam, lParam);
      } else {
        WinInput_KeyDown(int32_t(wParam), repeat);
      }
      return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const bool ext = (lParam & kKeyExtendedBit) != 0;
      if (wParam == uint64_t(VK_MENU)) {
        WinInput_KeyUp(18);
        WinInput_KeyUp(ext ? 165 : 164);
      } else if (wParam == uint64_t(VK_CONTROL)) {
        WinInput_KeyUp(17);
        WinInput_KeyUp(ext ? 163 : 162);
      } else {
        WinInput_KeyUp(int32_t(wParam));
      }
      return 0;
    }
    case WM_CHAR:
      WinInput_Char(int32_t(wParam & 0xFFFF));
      return 0;
    case WM_SYSCOMMAND:
      // Alt with Enter. It toggles the wanted state, not the present one, so a second press before
      // the countdown ends cancels the first.
      if (wParam == SC_KEYMENU && lParam == 13 && Window_GameInfo().altEnterOption)
        Window_SetFullscreenWanted(!DisplayState.fullscreenWanted);
      break;
    case WM_MOUSEMOVE:
      WindowInput.mouseX = lo16s(lParam);
      WindowInput.mouseY = hi16s(lParam);
      break;
    case WM_POINTERDOWN: WinInput_TouchDown(int32_t(wParam), lo16s(lParam), hi16s(lParam)); break;
    case WM_POINTERUPDATE: WinInput_TouchMove(int32_t(wParam), lo16s(lParam), hi16s(lParam)); break;
    case WM_POINTERUP: WinInput_TouchUp(int32_t(wParam), lo16s(lParam), hi16s(lParam)); break;
    case WM_LBUTTONDOWN: buttonDown(1, lParam); break;
    case WM_RBUTTONDOWN: buttonDown(2, lParam); break;
    case WM_MBUTTONDOWN: buttonDown(3, lParam); break;
    // Releases over the title bar or border count too; otherwise a button pressed inside and let
    // go there would stay held and keep the capture.
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP: buttonUp(1, lParam); break;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP: buttonUp(2, lParam); break;
    case WM_MBUTTONUP:
    case WM_NCMBUTTONUP: buttonUp(3, lParam); break;
    case WM_MOUSEWHEEL: {
      // The high word is signed: 0x0078 is 120, 0xFF88 is -120. Only the sign matters, so one
      // message is one wheel step however large its delta.
      const int32_t delta = int16_t(uint16_t((wParam >> 16) & 0xFFFF));
      if (delta > 0) WinInput_WheelUp();
      if (delta < 0) WinInput_WheelDown();
      return delta == 0 ? 1 : 0;
    }
    case WM_SIZING:
      mw.sizing = true;
      return 0;
    case WM_EXITSIZEMOVE:
      // A plain move ends with this message too, and without a preceding WM_SIZING it requests
      // nothing. Sides are raised to at least 1 so the request counts as a real size.
      if (mw.sizing) {
        mw.sizing = false;
        int32_t w = mw.clientWidth, h = mw.clientHeight;
        WinSys_GetClientSize(&w, &h);
        mw.clientWidth = w;
        mw.clientHeight = h;
        requestReset(w < 1 ? 1 : w, h < 1 ? 1 : h);
      }
      return 0;
    case WM_DEVICECHANGE:
      if (Window_DeviceHooks.enumerateJoysticks) Window_DeviceHooks.enumerateJoysticks();
      if (Window_DeviceHooks.rescanXInput) Window_DeviceHooks.rescanXInput();
      if (!Window_GameInfo().noDirectInput && Window_DeviceHooks.rescanDirectInput)
        Window_DeviceHooks.rescanDirectInput();
      break;
    default:
      break;
  }
  return WinSys_DefWindowProc(message, wParam, lParam);
}

// A call from another thread returns without taking messages. On WM_QUIT the pump stops at once
// and leaves the rest of the queue unread.
void Window_PumpMessages() {
  if (g_mainThreadSet && std::this_thread::get_id() != g_mainThread) return;
  WinMsg m;
  while (WinSys_PeekMessage(&m)) {
    if (m.message == WM_QUIT) {
      if (Window_DeviceHooks.quit) Window_DeviceHooks.quit();
      return;
    }
    WinSys_TranslateMessage(m);
    MainWindowProc(m.message, m.wParam, m.lParam);
  }
}

void Window_PostQuitMessage() {
  WinSys_PostQuitMessage();
}

void Window_BringToFront() {
  if (!MainWindow.handle) return;
  WinSys_Show(true);
  WinSys_Raise();
}

void Window_Destroy() {
  if (!MainWindow.handle) return;
  MainWindow.handle = false;
  WinSys_DestroyWindow();
}

// From 10, nine calls only count and the tenth applies; at 0 there is nothing pending.
void Window_ApplyDisplayRequests() {
  if (DisplayState.deviceAppliesResets || !MainWindow.handle || DisplayResetCountdown <= 0) return;
  if (--DisplayResetCountdown > 0) return;
  if (DisplayState.fullscreenWanted != DisplayState.inFullscreen) {
    // Saved before the switch, because the client size read back afterwards is that of the full
    // screen.
    if (DisplayState.fullscreenWanted) {
      MainWindow.restoreWidth = MainWindow.clientWidth;
      MainWindow.restoreHeight = MainWindow.clientHeight;
    }
    WinSys_SetFullscreen(DisplayState.fullscreenWanted);
    DisplayState.inFullscreen = DisplayState.fullscreenWanted;
  }
  const int32_t w = DisplayState.wantedWidth, h = DisplayState.wantedHeight;
  // The frame is measured as outer minus client and added to the wanted size, with the top left
  // corner kept: 1024 x 768 with a 16 x 39 frame moves to 1040 x 807.
  if (!DisplayState.inFullscreen && w > 0 && h > 0 && (w != MainWindow.clientWidth || h != MainWindow.clientHeight)) {
    WinRect outer;
    int32_t cw = 0, ch = 0;
    if (WinSys_GetWindowRect(&outer) && WinSys_GetClientSize(&cw, &ch))
      WinSys_MoveWindow(outer.left, outer.top, w + outer.width() - cw, h + outer.height() - ch);
  }
  // The size is read back because the system may not grant what was asked. Starting from the old
  // values keeps them if the query fails.
  int32_t cw = MainWindow.clientWidth, ch = MainWindow.clientHeight;
  WinSys_GetClientSize(&cw, &ch);
  MainWindow.clientWidth = cw;
  MainWindow.clientHeight = ch;
  DisplayState.backBufferWidth = cw;
  DisplayState.backBufferHeight = ch;
  DisplayState.sizeChangePending = false;
}

// ---- window operations ----

void Window_Center() {
  if (DisplayState.fullscreenWanted || !MainWindow.handle) return;
  WinRect outer;
  if (!WinSys_GetWindowRect(&outer)) return;
  // The display's own size, as display_get_width gives it: the copy in DisplayState is read back
  // only at the end of a frame, and before the first one it still holds the start-up 640 x 480.
  const int32_t dw = Display_Hooks.displayWidth ? Display_Hooks.displayWidth() : DisplayState.displayWidth;
  const int32_t dh = Display_Hooks.displayHeight ? Display_Hooks.displayHeight() : DisplayState.displayHeight;
  WinSys_MoveWindow((dw - outer.width()) / 2, (dh - outer.height()) / 2, outer.width(), outer.height());
}

// The position is that of the client area, so the frame and caption are subtracted. With an
// 8-pixel frame and a 31-pixel caption, 100, 100 puts the outer corner at 92, 61.
void Window_SetPosition(int32_t x, int32_t y) {
  if (DisplayState.fullscreenWanted || !MainWindow.handle) return;
  WinRect outer;
  int32_t cw = 0, ch = 0;
  if (!WinSys_GetWindowRect(&outer) || !WinSys_GetClientSize(&cw, &ch)) return;
  const int32_t frame = (outer.width() - cw) / 2;
  const int32_t caption = (Window_GameInfo().infoFlags & kInfoBorderless) ? 0 : WinSys_CaptionHeight();
  WinSys_MoveWindow(x - frame, y - frame - caption, outer.width(), outer.height());
}

void Window_SetSize(int32_t w, int32_t h) {
  if (w < 1 || h < 1) return;
  // Stored before the early return, so a size set in full screen is there to be applied when the
  // window leaves it.
  DisplayState.wantedWidth = w;
  DisplayState.wantedHeight = h;
  if ((w == MainWindow.clientWidth && h == MainWindow.clientHeight) || DisplayState.fullscreenWanted) return;
  // A count of 1 is left alone so the reset due at the next step is not put off; it picks up the
  // new size anyway. A count above 10 is not shortened.
  if (DisplayResetCountdown <= 10 && DisplayResetCountdown != 1) DisplayResetCountdown = 10;
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t w, int32_t h) {
  Window_SetPosition(x, y);
  Window_SetSize(w, h);
  DisplayState.sizeChangePending = true;
}

void Window_SetFullscreenWanted(bool flag) {
  if (flag == DisplayState.fullscreenWanted) return;
  if (flag) {
    // A window that never was in full screen has no restore size yet: it keeps its client size.
    if (MainWindow.restoreWidth <= 0 || MainWindow.restoreHeight <= 0) {
      MainWindow.restoreWidth = MainWindow.clientWidth;
      MainWindow.restoreHeight = MainWindow.clientHeight;
    }
    // Set on the way in but used on the way out: resizing is skipped in full screen, and on
    // leaving it the wanted size is what the window returns to.
    DisplayState.wantedWidth = MainWindow.restoreWidth;
    DisplayState.wantedHeight = MainWindow.restoreHeight;
  }
  DisplayState.fullscreenWanted = flag;
  DisplayResetCountdown = 10;
}

bool Window_GetFullscreen() { return DisplayState.fullscreenWanted; }

int32_t Window_GetClientWidth() {
  int32_t w = 0, h = 0;
  if (!WinSys_GetClientSize(&w, &h)) {
    RUN_DEBUG("GetClientRect failed (%d)\n", 1400);
    return 0;
  }
  return w;
}

int32_t Window_GetClientHeight() {
  int32_t w = 0, h = 0;
  if (!WinSys_GetClientSize(&w, &h)) return 0;
  return h;
}

// Converts the client point 0, 0, so this is the corner of the client area, the same point
// Window_SetPosition places.
int32_t Window_GetX() {
  int32_t x = 0, y = 0;
  WinSys_ClientToScreen(&x, &y);
  return x;
}

int32_t Window_GetY() {
  int32_t x = 0, y = 0;
  WinSys_ClientToScreen(&x, &y);
  return y;
}

int32_t Window_GetRenderWidth() { return MainWindow.renderWidth; }
int32_t Window_GetRenderHeight() { return MainWindow.renderHeight; }

void Window_SetCaptionText(const char* utf8) {
  MainWindow.caption = utf8 ? utf8 : "";
  WinSys_SetTitle(MainWindow.caption);
}

const std::string& Window_GetCaption() { return MainWindow.caption; }

// The top byte is forced to FF in storage and stripped on reading: 0x123456 is kept as 0xFF123456
// and returned as 0x123456.
void Window_SetColourValue(uint32_t colour) { MainWindow.colour = colour | 0xFF000000u; }
uint32_t Window_GetColour() { return MainWindow.colour & 0xFFFFFFu; }

void Window_SetCursorConstant(int32_t constant) {
  // Kept even when the constant selects no entry or the option is off, so Window_GetCursor returns
  // the last value set while the visible cursor stays unchanged.
  MainWindow.cursorConstant = constant;
  const int32_t entry = Window_CursorEntry(constant);
  if (entry >= 0 && showCursorOption()) {
    MainWindow.cursorShape = entry == 1 ? -1 : entry;
    applyCursor();
  }
}

int32_t Window_GetCursor() { return MainWindow.cursorConstant; }
namespace {
// The desktop system asks the procedure for the limits at each sizing; SDL keeps them itself.
void applySizeLimits() {
  const MainWindowData& m = MainWindow;
  WinSys_SetSizeLimits(m.minWidth, m.minHeight, m.maxWidth, m.maxHeight);
}
}  // namespace

void Window_SetMinWidth(int32_t v) { MainWindow.minWidth = v, applySizeLimits(); }
void Window_SetMinHeight(int32_t v) { MainWindow.minHeight = v, applySizeLimits(); }
void Window_SetMaxWidth(int32_t v) { MainWindow.maxWidth = v, applySizeLimits(); }
void Window_SetMaxHeight(int32_t v) { MainWindow.maxHeight = v, applySizeLimits(); }

void Window_SetMousePosition(int32_t x, int32_t y) {
  // Without focus the pointer belongs to another program and is not moved.
  if (!Window_HasFocus()) return;
  if (!WinSys_ClientToScreen(&x, &y)) {
    WinRect outer;
    if (WinSys_GetWindowRect(&outer)) x += outer.left, y += outer.top;
  }
  WinSys_SetCursorPos(x, y);
}

// Reads the game-side copy, so the position holds still within a frame while WM_MOUSEMOVE updates
// the window side.
int32_t Window_GetMouseX() { return Input.mouseX[0]; }
int32_t Window_GetMouseY() { return Input.mouseY[0]; }

// Asks the window system directly and does not use MainWindow.focus, which follows the focus and
// activation messages.
bool Window_HasFocus() { return MainWindow.handle && WinSys_HasFocus(); }
