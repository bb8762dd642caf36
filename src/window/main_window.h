// The game's one main window: creation for the first room's size, the window procedure that turns
// window messages into window-side input (window/input_state.h), focus, sizing and full-screen
// requests to the display (platform/display_state.h), and the message pump the frame loop runs
// once per frame. Also the window operations behind the window built-ins. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window_system.h"

struct MainWindowData {
  bool handle = false;  // a window exists
  uint32_t windowedStyle = 0;
  uint32_t fullscreenStyle = WS_POPUP;
  int32_t clientWidth = 0, clientHeight = 0;
  int32_t outerWidth = 0, outerHeight = 0;
  int32_t restoreWidth = 0, restoreHeight = 0;
  int32_t renderWidth = 0, renderHeight = 0;
  int32_t cursorConstant = 0;
  int32_t cursorShape = 0;  // entry of the cursor table shown in the client area, -1 none
  int32_t captureCount = 0;
  bool sizing = false;
  bool firstSizeSkip = true;
  bool focus = true;
  std::string caption;
  uint32_t colour = 0xFF000000u;
  int32_t minWidth = -1, minHeight = -1, maxWidth = -1, maxHeight = -1;
};
extern MainWindowData MainWindow;

// Information flags of the data file this module reads.
constexpr uint32_t kInfoFullscreen = 0x0001, kInfoKeepAspect = 0x0010, kInfoShowCursor = 0x0020,
                   kInfoSizeable = 0x0040, kInfoRoaming = 0x2000, kInfoBorderless = 0x4000;
extern const char* const kDefaultCaption;

// What the window reads of the loaded game; the install fills it from the data file's header.
struct WindowGameInfo {
  uint32_t infoFlags = 0;
  int32_t defaultWidth = 0, defaultHeight = 0;
  bool showCursorOption = true;
  bool altEnterOption = true;
  bool headless = false;
  bool noDirectInput = false;
};
WindowGameInfo& Window_GameInfo();

// Hooks of the gamepad and legacy joystick Parts; null does nothing.
struct WindowDeviceHooks {
  void (*allocateDevices)() = nullptr;
  void (*startDevices)() = nullptr;
  void (*enumerateJoysticks)() = nullptr;
  void (*rescanXInput)() = nullptr;
  void (*rescanDirectInput)() = nullptr;
  void (*requestPauseEvent)() = nullptr;
  // Ends the game loop (WM_QUIT).
  void (*quit)() = nullptr;
};
extern WindowDeviceHooks Window_DeviceHooks;

void Window_CreateMainWindow(int32_t width, int32_t height);
int64_t MainWindowProc(uint32_t message, uint64_t wParam, int64_t lParam);
void Window_PumpMessages();
void Window_PostQuitMessage();
void Window_BringToFront();
void Window_Destroy();
// The thread the pump accepts (the program's main thread); set at install.
void Window_SetMainThread();
// Back to the state before creation (tests).
void MainWindow_Reset();

// Without a graphics device that resets the display, carries out the window's own requests once
// per frame: counts DisplayResetCountdown down and, when it ends, applies full screen and the
// wanted client size to the window.
void Window_ApplyDisplayRequests();

// Window operations.
void Window_Center();
void Window_SetPosition(int32_t x, int32_t y);
void Window_SetSize(int32_t w, int32_t h);
void Window_SetRectangle(int32_t x, int32_t y, int32_t w, int32_t h);
void Window_SetFullscreenWanted(bool flag);
bool Window_GetFullscreen();
int32_t Window_GetClientWidth();
int32_t Window_GetClientHeight();
int32_t Window_GetX();
int32_t Window_GetY();
int32_t Window_GetRenderWidth();
int32_t Window_GetRenderHeight();
void Window_SetCaptionText(const char* utf8);
const std::string& Window_GetCaption();
void Window_SetColourValue(uint32_t colour);
uint32_t Window_GetColour();
void Window_SetCursorConstant(int32_t constant);
int32_t Window_GetCursor();
void Window_SetMinWidth(int32_t v);
void Window_SetMinHeight(int32_t v);
void Window_SetMaxWidth(int32_t v);
void Window_SetMaxHeight(int32_t v);
void Window_SetMousePosition(int32_t x, int32_t y);
int32_t Window_GetMouseX();
int32_t Window_GetMouseY();
bool Window_HasFocus();
// The cursor-table entry of a cursor constant, -1 for a constant that selects none.
int32_t Window_CursorEntry(int32_t constant);
