// The window layer: one main window and a message queue carrying Win32-style messages (key
// down/up with virtual-key codes, UTF-16 character units, mouse buttons, wheel, motion, size,
// focus, close), so that the engine's window procedure reads them as it would on the desktop
// system it was written for. A back end (platform/window_backend.h) turns device events into
// these messages: SDL2 when a video driver opens, else the null back end (no window, no input).
//
// Message parameters follow the desktop layout: lParam of mouse messages packs x in the low and y
// in the high 16 bits; key messages carry bit 24 (extended key) and bit 30 (repeat) in lParam;
// WM_MOUSEWHEEL carries the signed delta (120 per notch) in the high word of wParam.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

// Message numbers (the desktop system's values).
enum : uint32_t {
  WM_NULL = 0x0000,
  WM_DESTROY = 0x0002,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_ACTIVATEAPP = 0x001C,
  WM_SETCURSOR = 0x0020,
  WM_GETMINMAXINFO = 0x0024,
  WM_NCACTIVATE = 0x0086,
  WM_NCLBUTTONUP = 0x00A2,
  WM_NCRBUTTONUP = 0x00A5,
  WM_NCMBUTTONUP = 0x00A8,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCHAR = 0x0106,
  WM_SYSCOMMAND = 0x0112,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MOUSEWHEEL = 0x020A,
  WM_SIZING = 0x0214,
  WM_DEVICECHANGE = 0x0219,
  WM_EXITSIZEMOVE = 0x0232,
  // Touch points past the first (pointer devices 1-9): wParam the device, lParam the point.
  WM_POINTERUPDATE = 0x0245,
  WM_POINTERDOWN = 0x0246,
  WM_POINTERUP = 0x0247,
};
// WM_SIZE kinds, WM_SETCURSOR hit test, WM_SYSCOMMAND command.
enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
constexpr uint32_t HTCLIENT = 1;
constexpr uint32_t SC_KEYMENU = 0xF100;
constexpr int64_t kKeyExtendedBit = int64_t(1) << 24;
constexpr int64_t kKeyRepeatBit = int64_t(1) << 30;

// Virtual-key codes the layer itself needs to name.
enum : int32_t {
  VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
  VK_CAPITAL = 20, VK_ESCAPE = 27, VK_F4 = 115, VK_F10 = 121, VK_NUMLOCK = 144,
  VK_LSHIFT = 160, VK_RSHIFT = 161, VK_LCONTROL = 162, VK_RCONTROL = 163, VK_LMENU = 164,
  VK_RMENU = 165,
};

// Window styles the window code stores and hands to the display code.
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000u;
constexpr uint32_t WS_CAPTION_SYSMENU_MINIMIZE = 0x00CA0000u;
constexpr uint32_t WS_THICKFRAME = 0x00040000u;

struct WinMsg {
  uint32_t message = WM_NULL;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};

struct WinRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
};

// The minimum and maximum tracking sizes of WM_GETMINMAXINFO (lParam points at one).
struct WinMinMaxInfo {
  int32_t minTrackWidth = 0, minTrackHeight = 0;
  int32_t maxTrackWidth = 0, maxTrackHeight = 0;
};

// The window procedure the layer delivers messages to; its result is the message's result.
using WinProc = int64_t (*)(uint32_t message, uint64_t wParam, int64_t lParam);

// Starts the layer. headless (or no display in the environment) selects SDL's "dummy" driver;
// when no SDL video driver opens at all the null back end is used. Idempotent.
void WinSys_Init(bool headless);
// Stops the layer (destroys the window, shuts the back end down).
void WinSys_Shutdown();
// True when the SDL back end is in use (false: the null back end).
bool WinSys_HasDevice();
// The SDL video driver's name, or "null".
const char* WinSys_DriverName();

// Creates the main window at an outer rectangle with a style (WS_*). With wantGl the window is
// made for an OpenGL 4.5 core context, falling back to a plain window when that fails.
bool WinSys_CreateWindow(const WinRect& outer, uint32_t style, bool wantGl);
void WinSys_DestroyWindow();
bool WinSys_HasWindow();
void WinSys_SetWindowProc(WinProc proc);

// Removes the next message; false when none is left. Device events are translated on demand.
bool WinSys_PeekMessage(WinMsg* msg);
void WinSys_PostMessage(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
void WinSys_PostQuitMessage();
// Delivers a message to the window procedure now and returns its result.
int64_t WinSys_SendMessage(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
// Default handling of messages the procedure passes on: WM_CLOSE destroys the window,
// WM_SYSKEYDOWN of F4 closes it, WM_SYSCHAR becomes WM_SYSCOMMAND SC_KEYMENU with the character.
int64_t WinSys_DefWindowProc(uint32_t message, uint64_t wParam, int64_t lParam);
// The character messages that follow a key message (backspace, tab, enter, escape, control
// characters; Alt+key gives WM_SYSCHAR). Text input proper arrives as WM_CHAR from the back end.
void WinSys_TranslateMessage(const WinMsg& msg);

// Key state as the system keeps it (virtual-key codes 0-255): down now, and the toggle of
// Caps Lock / Num Lock.
bool WinSys_KeyDown(int32_t vk);
bool WinSys_KeyToggled(int32_t vk);
// A synthetic key event: the key's message is queued as if typed.
void WinSys_InjectKey(int32_t vk, bool up);
// Sets Num Lock's toggle.
void WinSys_SetNumLock(bool on);
// Clears the layer's key table (used by tests and on focus loss).
void WinSys_ResetKeyState();

// Mouse capture (motion and button-up outside the window still arrive).
void WinSys_SetCapture();
void WinSys_ReleaseCapture();
bool WinSys_HasCapture();

// Screen and window geometry, in screen pixels.
void WinSys_ScreenSize(int32_t* width, int32_t* height);
// The display the main window is on (-1 unknown) and refresh rates in Hz (0 unknown).
int32_t WinSys_DisplayIndex();
int32_t WinSys_RefreshRate();
int32_t WinSys_DesktopRefreshRate();
int32_t WinSys_CaptionHeight();
int32_t WinSys_FrameThickness();
// The outer rectangle the given client size takes with a style.
WinRect WinSys_AdjustRect(const WinRect& client, uint32_t style);
bool WinSys_GetWindowRect(WinRect* outer);
bool WinSys_GetClientSize(int32_t* width, int32_t* height);
bool WinSys_ClientToScreen(int32_t* x, int32_t* y);
void WinSys_MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height);
void WinSys_SetTitle(const std::string& utf8);
// Client-size limits the user's sizing keeps to; values of 0 or below mean no limit.
void WinSys_SetSizeLimits(int32_t minW, int32_t minH, int32_t maxW, int32_t maxH);
void WinSys_Show(bool show);
void WinSys_Minimise();
void WinSys_Restore();
void WinSys_Raise();
void WinSys_SetFullscreen(bool on);
bool WinSys_HasFocus();
// Dots per inch of the main display; false (96, 96) when unknown.
bool WinSys_Dpi(float* horizontal, float* vertical);
// The desktop rectangles of the monitors, in order.
std::vector<WinRect> WinSys_Monitors();

// Cursor: the system cursor position in screen pixels, moving it, showing it, and the shape.
void WinSys_GetCursorPos(int32_t* x, int32_t* y);
void WinSys_SetCursorPos(int32_t x, int32_t y);
void WinSys_ShowCursor(bool show);
// Shapes of the cursor table (0 arrow .. 14 size-all, 15 none).
void WinSys_SetCursorShape(int32_t shape);

// The legacy joystick read of system joystick index (0 or 1): axes as 0-65535 with the centre at
// 32767, one bit per button. False when there is no such joystick.
bool WinSys_JoystickRead(int32_t index, uint32_t* x, uint32_t* y, uint32_t* buttons);

// Clipboard text (UTF-8).
bool WinSys_ClipboardHasText();
std::string WinSys_ClipboardText();
bool WinSys_SetClipboardText(const std::string& utf8);

// A modal message box with the given buttons; the index of the pressed button, or -1 when no
// box can be shown (no display).
int32_t WinSys_MessageBox(const char* title, const char* text, const std::vector<std::string>& buttons);

// The SDL window the graphics device makes its context on; null when there is none.
SDL_Window* Platform_MainSdlWindow();

// UTF-8 to UTF-16 units (invalid bytes become U+FFFD).
void WinSys_Utf8ToUtf16(const std::string& utf8, std::vector<uint16_t>* out);
// The same into a fixed buffer of capacity units (a zero-terminated text); returns the count.
size_t WinSys_Utf8ToUtf16Units(const char* utf8, uint16_t* out, size_t capacity);
