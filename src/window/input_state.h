// Keyboard and mouse state, kept twice. The window procedure writes the window-side copy as
// messages arrive; IO_Update, once per frame, clears the last frame's edges and takes the window
// side over into the game-side copy, which is all that built-ins and input events read. So
// pressed and released edges last exactly one frame, and a tap between two frames reads pressed
// and released in the same frame (keys; a click leaves only released).
//
// IO_Update can instead replay a recording (one 5086-byte record per frame, below), and can
// record every frame. Playback wins over live input and over recording.
//
// Fixed-size and allocation-free after IO_Init.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr int32_t kKeyCount = 256;
constexpr int32_t kMouseDevices = 10;
constexpr int32_t kMouseButtons = 3;  // 1 left, 2 right, 3 middle
constexpr int32_t kKeyboardStringEntries = 1025;
constexpr int32_t kTouchPoints = 128;
constexpr int32_t kVirtualButtons = 128;
constexpr size_t kInputRecordSize = 5086;

// 20 bytes: state 0x80000003 while down (readers test the sign bit), x, y, unused, last word.
struct TouchPoint {
  uint32_t state;
  int32_t x, y;
  int32_t unused;
  int32_t last;
};
static_assert(sizeof(TouchPoint) == 20);

// An on-screen button in GUI coordinates that turns touches into a key or a mouse button.
struct VirtualButton {
  uint16_t flags;  // bit 0 in use, bit 1 visible
  uint16_t index;
  int32_t x, y, right, bottom, width, height;
  int32_t u, v;  // texture position as loaded
  int32_t key;  // key code it sets, 0 for none
  int32_t mouseButton;  // button 1-3 of device 0 it sets when it has no key
};

struct InputState {
  int32_t lastChar;
  int32_t keyboardString[kKeyboardStringEntries];
  int32_t lastKey;
  int32_t currentKey;
  uint8_t keyHeld[kKeyCount], keyReleased[kKeyCount], keyPressed[kKeyCount];
  int32_t lastButton[kMouseDevices];
  int32_t button[kMouseDevices];
  uint8_t mouseHeld[kMouseDevices][kMouseButtons], mouseReleased[kMouseDevices][kMouseButtons],
      mousePressed[kMouseDevices][kMouseButtons];
  uint8_t wheelUp[kMouseDevices], wheelDown[kMouseDevices];
  int32_t keyMap[kKeyCount];
  int32_t mouseX[kMouseDevices], mouseY[kMouseDevices];
  int32_t cursorScreenX, cursorScreenY;
  int32_t windowMouseX, windowMouseY;
  TouchPoint touchCopy[kTouchPoints];
  VirtualButton* virtualButtons;
};

// The recording options and the open file of -record / -playback.
struct InputRecording {
  bool record = false, playback = false;
  std::string fileName;
  FILE* file = nullptr;
};
extern InputRecording InputRec;

struct WindowInputState {
  int32_t lastChar;
  int32_t keyboardString[kKeyboardStringEntries];
  int32_t lastKey, currentKey, previousKey;
  uint8_t keyHeld[kKeyCount], keyReleased[kKeyCount], keyPressed[kKeyCount];
  int32_t lastButton, button;
  uint8_t mouseHeld[kMouseButtons], mouseReleased[kMouseButtons], mousePressed[kMouseButtons];
  uint8_t wheelUp, wheelDown;
  int32_t mouseX, mouseY;
  bool firstSync;
  int32_t highSurrogate;  // the first half of a character above U+FFFF, until its second arrives
  // Pointer devices 1-9 (touch points past the first); index 0 unused.
  uint8_t touchHeld[kMouseDevices], touchPressed[kMouseDevices], touchReleased[kMouseDevices];
  int32_t touchX[kMouseDevices], touchY[kMouseDevices];
};

extern InputState Input;
extern WindowInputState WindowInput;
// One length for both copies of the keyboard string.
extern int32_t KeyboardStringLength;
// Written between frames (point 0 by the left button), copied whole before each frame.
extern TouchPoint RawTouchPoints[kTouchPoints];

// Window side (the window procedure only).
void WinInput_KeyDown(int32_t key, bool repeat);
void WinInput_KeyUp(int32_t key);
// One UTF-16 unit of typed text: a surrogate pair becomes one character; a lone half becomes
// U+FFFD.
void WinInput_Char(int32_t unit);
void WinInput_ButtonDown(int32_t button, int32_t x, int32_t y);
void WinInput_ButtonUp(int32_t button, int32_t x, int32_t y);
void WinInput_WheelUp();
void WinInput_WheelDown();
// A touch point past the first: device 1-9 down, moved or lifted at a window position; it reads
// as button 1 of that device and drives raw touch point `device`.
void WinInput_TouchDown(int32_t device, int32_t x, int32_t y);
void WinInput_TouchMove(int32_t device, int32_t x, int32_t y);
void WinInput_TouchUp(int32_t device, int32_t x, int32_t y);

// Frame and life cycle. IO_Init reads the recording options given with InputState_SetRecording.
void InputState_SetRecording(bool record, bool playback, const std::string& fileName);
void InputState_Reset();  // the state as at process start (tests)
void IO_InitState();
void IO_UpdateState();
void IO_ShutdownState();
void IO_TakeOverWindowInput();

// Hooks of the neighbouring input Parts (gamepads, virtual buttons); null does nothing.
struct InputHooks {
  void (*updateGamepads)() = nullptr;
  void (*shutdownGamepads)() = nullptr;
  void (*updateVirtualButtons)() = nullptr;
};
extern InputHooks Input_Hooks;

// State access.
void IO_ClearState();
void IO_ClearKeyboard();
void IO_ClearKey(int32_t key);
void IO_ClearMouseButton(int32_t button, int32_t device);
void IO_ClearMouseDevice(int32_t device);
bool IO_KeyHeld(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
int32_t IO_GetKey();
void IO_SetKey(int32_t key);
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
int32_t IO_GetLastChar();
void IO_SetLastChar(int32_t ch);
int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t value);
bool IO_MouseHeld(int32_t button, int32_t device);
bool IO_MousePressed(int32_t button, int32_t device);
bool IO_MouseReleased(int32_t button, int32_t device);
int32_t IO_GetMouseButton(int32_t device);
void IO_SetMouseButton(int32_t value, int32_t device);
int32_t IO_GetLastMouseButton(int32_t device);
void IO_SetLastMouseButton(int32_t value, int32_t device);
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
std::string IO_GetKeyboardString();
void IO_SetKeyboardString(const char* utf8);

// Shared tests of the keyboard and mouse built-ins (and the compiled code).
bool IO_KeyboardCheck(int32_t key);
bool IO_KeyboardCheckPressed(int32_t key);
bool IO_KeyboardCheckReleased(int32_t key);
bool IO_MouseCheckButton(int32_t button, int32_t device);
bool IO_MouseCheckButtonPressed(int32_t button, int32_t device);
bool IO_MouseCheckButtonReleased(int32_t button, int32_t device);

// Virtual-button records: the first unused one (null when all are in use), and freeing one.
VirtualButton* IO_AllocVirtualButton();
void IO_FreeVirtualButton(int32_t index);

// The game side as one recording record, and back.
void InputState_WriteRecord(uint8_t out[kInputRecordSize]);
void InputState_ReadRecord(const uint8_t in[kInputRecordSize]);
