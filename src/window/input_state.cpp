/*
 * Keeps input in two layers: the WinInput_ functions collect window messages in WindowInput and
 * RawTouchPoints, and the queries read the frame's picture in Input. Once a frame IO_UpdateState
 * clears the press, release and wheel flags of Input, then either takes over what was collected or
 * reads a recorded frame in its place. Functions that clear or set input often write both layers,
 * since the next takeover would otherwise bring the old value back. IO_InitState applies the
 * recording options and creates the virtual buttons; IO_ShutdownState closes the file and frees
 * them.
 */
#include "window/input_state.h"

#include <cstring>

#include "core/clock.h"
#include "platform/window_system.h"
#include "script/builtins_rng.h"

InputState Input;
WindowInputState WindowInput;
// Counts code points, not UTF-8 bytes, and is the index of the terminating 0. Both layers share
// it, so code that replaces one string has to keep the other and this count in step.
int32_t KeyboardStringLength = 0;
TouchPoint RawTouchPoints[kTouchPoints];
InputRecording InputRec;
InputHooks Input_Hooks;

namespace {

bool g_playbackFailed = false;
// Wishes stored by InputState_SetRecording; they take effect when IO_InitState copies them to
// InputRec.
std::string g_recordName;
bool g_recordWanted = false, g_playbackWanted = false;

inline bool keyOk(int32_t k) { return k >= 0 && k < kKeyCount; }
inline bool buttonOk(int32_t b) { return b >= 1 && b <= kMouseButtons; }
inline bool deviceOk(int32_t d) { return d >= 0 && d < kMouseDevices; }

// A mapped code outside 0-255 drops the key.
int32_t mapped(int32_t key) {
  // IO_SetKeyMap stores values unchecked, so the mapped code is tested as well as the key.
  if (!keyOk(key)) return -1;
  const int32_t k = Input.keyMap[key];
  return keyOk(k) ? k : -1;
}

// Clearing the pointer makes a second call harmless; reset, start and shutdown all call this.
void closeFile() {
  if (InputRec.file) std::fclose(InputRec.file);
  InputRec.file = nullptr;
}

// A recording ends in a trailer shorter than a record: "VXRS" and the seed that randomize takes
// during the run, so that a playback draws the same random numbers. A reader of bare records
// reads the trailer as an incomplete record at the end, which it passes over; a recording
// without the trailer (an older one) plays with the clock's seed.
constexpr size_t kTrailerSize = 8;
// Four marker bytes and four seed bytes make up the eight of kTrailerSize.
constexpr uint8_t kTrailerMagic[4] = {'V', 'X', 'R', 'S'};
uint8_t g_trailer[kTrailerSize];

void makeTrailer(uint32_t seed) {
  std::memcpy(g_trailer, kTrailerMagic, 4);
  std::memcpy(g_trailer + 4, &seed, 4);  // little-endian host
}

// The seed of a recording's trailer; false for a recording without one.
bool readTrailer(FILE* f, uint32_t* seed) {
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
  const long size = std::ftell(f);
  bool found = false;
  uint8_t t[kTrailerSize];
  // What precedes the trailer must be a whole number of records: three records plus 8 bytes pass,
  // three and a half records do not. Without this test, the end of a damaged file could be taken
  // for a trailer more easily.
  if (size >= long(kTrailerSize) && (size_t(size) - kTrailerSize) % kInputRecordSize == 0 &&
      std::fseek(f, size - long(kTrailerSize), SEEK_SET) == 0 &&
      std::fread(t, 1, kTrailerSize, f) == kTrailerSize && std::memcmp(t, kTrailerMagic, 4) == 0) {
    std::memcpy(seed, t + 4, 4);
    found = true;
  }
  // Playback reads records from the start, so the file is rewound whether or not a trailer was
  // found.
  std::fseek(f, 0, SEEK_SET);
  return found;
}

// The field's type sets its width in the file, so changing the type of a recorded field changes
// the record format. memcpy is used because p need not be aligned.
template <typename T>
void put(uint8_t*& p, T v) {
  std::memcpy(p, &v, sizeof v);  // little-endian host
  p += sizeof v;
}
template <typename T>
void get(const uint8_t*& p, T* v) {
  std::memcpy(v, p, sizeof *v);
  p += sizeof *v;
}

}  // namespace

// Stores the mapped code, so a remapped key shows up in the queries under its new code.
// previousKey remembers one key back for WinInput_KeyUp.
void WinInput_KeyDown(int32_t key, bool repeat) {
  const int32_t k = mapped(key);
  if (k < 0) return;
  WindowInputState& w = WindowInput;
  w.previousKey = w.currentKey;
  w.currentKey = k;
  w.lastKey = k;
  // Must be tested before keyHeld is set. A repeat message never counts as a press; after
  // IO_ClearKey it makes the key held again without one.
  if (!w.keyHeld[k] && !repeat) w.keyPressed[k] = 1;
  w.keyHeld[k] = 1;
}

void WinInput_KeyUp(int32_t key) {
  const int32_t k = mapped(key);
  if (k < 0) return;
  WindowInputState& w = WindowInput;
  if (w.currentKey == k) {
    // Hold A, then B, and releasing B makes A current again. The p != k test is needed because k
    // is still marked held here, and a repeated key has itself as previousKey.
    const int32_t p = w.previousKey;
    w.currentKey = (keyOk(p) && w.keyHeld[p] && p != k) ? p : 0;
  }
  // keyPressed is left alone, so a key tapped between two frames reports both its press and its
  // release.
  w.keyHeld[k] = 0;
  w.keyReleased[k] = 1;
}

// Takes UTF-16 units and joins surrogate pairs: 0xD83D is kept, then 0xDE00 gives 0x10000 + 0xF400
// + 0x200 = 0x1F600. A half without its partner becomes 0xFFFD. The pending half is cleared before
// the recursive call, so that call cannot recurse again.
void WinInput_Char(int32_t unit) {
  WindowInputState& w = WindowInput;
  const bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
  const int32_t pending = w.highSurrogate;
  w.highSurrogate = 0;
  if (pending && !low) WinInput_Char(0xFFFD);  // its second half never came
  if (high) {
    w.highSurrogate = unit;
    return;
  }
  if (low) unit = pending ? 0x10000 + ((pending - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD;
  w.lastChar = unit;
  int32_t& len = KeyboardStringLength;
  // Near the end of the buffer the text starts over with its last character in slot 0, which
  // leaves room for the new character and the terminator.
  if (len >= kKeyboardStringEntries - 2) {
    w.keyboardString[0] = w.keyboardString[len - 1];
    len = 1;
  }
  // Backspace removes one code point. Other codes below 32 change lastChar but add no text.
  if (unit == 8) {
    if (len > 0) --len;
  } else if (unit >= 32) {
    w.keyboardString[len++] = unit;
  }
  w.keyboardString[len] = 0;
}

// A second down message for a held button gives no new press. The position goes to touch point 0
// alone, for button 1; the mouse position itself is taken from w.mouseX and w.mouseY at the
// takeover.
void WinInput_ButtonDown(int32_t b, int32_t x, int32_t y) {
  if (!buttonOk(b)) return;
  WindowInputState& w = WindowInput;
  w.lastButton = b;
  w.button = b;
  if (!w.mouseHeld[b - 1]) w.mousePressed[b - 1] = 1;
  w.mouseHeld[b - 1] = 1;
  if (b == 1) RawTouchPoints[0] = TouchPoint{0x80000003u, x, y, RawTouchPoints[0].unused, 0};
}

void WinInput_ButtonUp(int32_t b, int32_t x, int32_t y) {
  if (!buttonOk(b)) return;
  WindowInputState& w = WindowInput;
  w.button = 0;
  w.mouseHeld[b - 1] = 0;
  // Unlike a key, a button clicked between two frames loses its press and reports the release
  // alone.
  w.mousePressed[b - 1] = 0;
  w.mouseReleased[b - 1] = 1;
  if (b == 1) RawTouchPoints[0] = TouchPoint{0, x, y, RawTouchPoints[0].unused, 0};
}

// Device 0 is the mouse and is refused here. A repeated down message updates the position without
// a second press.
void WinInput_TouchDown(int32_t d, int32_t x, int32_t y) {
  if (d < 1 || d >= kMouseDevices) return;
  WindowInputState& w = WindowInput;
  if (!w.touchHeld[d]) w.touchPressed[d] = 1;
  w.touchHeld[d] = 1;
  w.touchX[d] = x, w.touchY[d] = y;
  RawTouchPoints[d] = TouchPoint{0x80000003u, x, y, RawTouchPoints[d].unused, 0};
}

// Moves the point without touching the held flag, so a move cannot start a touch.
void WinInput_TouchMove(int32_t d, int32_t x, int32_t y) {
  if (d < 1 || d >= kMouseDevices) return;
  WindowInput.touchX[d] = x, WindowInput.touchY[d] = y;
  RawTouchPoints[d].x = x, RawTouchPoints[d].y = y;
}

void WinInput_TouchUp(int32_t d, int32_t x, int32_t y) {
  if (d < 1 || d >= kMouseDevices) return;
  WindowInputState& w = WindowInput;
  w.touchHeld[d] = 0;
  w.touchPressed[d] = 0;  // as with buttons: a tap between two frames leaves only the release
  w.touchReleased[d] = 1;
  w.touchX[d] = x, w.touchY[d] = y;
  RawTouchPoints[d] = TouchPoint{0, x, y, RawTouchPoints[d].unused, 0};
}

// Wheel steps are flags, not counts: several steps between two frames are reported as one.
void WinInput_WheelUp() {
  WindowInput.wheelUp = 1;
}

void WinInput_WheelDown() {
  WindowInput.wheelDown = 1;
}

void InputState_SetRecording(bool record, bool playback, const std::string& fileName) {
  g_recordWanted = record;
  g_playbackWanted = playback;
  g_recordName = fileName;
}

// The virtual buttons are freed before the memset, which would lose their pointer. The key map is
// filled afterwards, since zeros would map every key to 0. InputRec is reset field by field
// because it holds a std::string.
void InputState_Reset() {
  closeFile();
  Rng_HoldTimeSeed(false);
  delete[] Input.virtualButtons;
  std::memset(&Input, 0, sizeof Input);
  InputRec.record = InputRec.playback = false;
  InputRec.fileName.clear();
  std::memset(&WindowInput, 0, sizeof WindowInput);
  WindowInput.firstSync = true;
  KeyboardStringLength = 0;
  std::memset(RawTouchPoints, 0, sizeof RawTouchPoints);
  for (int32_t k = 0; k < kKeyCount; ++k) Input.keyMap[k] = k;
  g_playbackFailed = false;
  InputState_SetRecording(false, false, "");
}

// Starts a run: clears the state, restores the identity key map, opens the recording if one was
// asked for by name, and makes a new set of virtual buttons. Without a file name neither recording
// nor playback is on.
void IO_InitState() {
  std::memset(Input.touchCopy, 0, sizeof Input.touchCopy);
  IO_ClearState();
  for (int32_t k = 0; k < kKeyCount; ++k) Input.keyMap[k] = k;
  InputRec.record = g_recordWanted;
  InputRec.playback = g_playbackWanted;
  InputRec.fileName = g_recordName;
  g_playbackFailed = false;
  if ((InputRec.record || InputRec.playback) && !InputRec.fileName.empty()) {
    // Playback wins when both are asked for; otherwise the mode "w+b" would empty the file that is
    // to be played.
    if (InputRec.playback) InputRec.record = false;
    closeFile();
    InputRec.file = std::fopen(InputRec.fileName.c_str(), InputRec.playback ? "rb" : "w+b");
    if (InputRec.file) std::setvbuf(InputRec.file, nullptr, _IONBF, 0);
    if (!InputRec.file && InputRec.playback) g_playbackFailed = true;
    uint32_t seed = 0;
    if (InputRec.file && InputRec.playback && readTrailer(InputRec.file, &seed)) Rng_HoldTimeSeed(true, seed);
    if (InputRec.file && InputRec.record) {
      // The seed is fixed before the first frame and held, so randomize draws the same one that
      // the file carries.
      seed = Rng_TimeSeed(Clock_Now() + Clock_Base());
      makeTrailer(seed);
      std::fwrite(g_trailer, 1, kTrailerSize, InputRec.file);
      std::fflush(InputRec.file);
      // Back to the start, so that the first record overwrites this trailer and writes a new one
      // behind itself.
      std::fseek(InputRec.file, 0, SEEK_SET);
      Rng_HoldTimeSeed(true, seed);
    }
  } else {
    InputRec.record = InputRec.playback = false;
  }
  // The old array is freed, so pointers from IO_AllocVirtualButton do not outlive this call. The
  // () zeroes the new buttons, which marks them free.
  delete[] Input.virtualButtons;
  Input.virtualButtons = new VirtualButton[kVirtualButtons]();
  for (int32_t i = 0; i < kVirtualButtons; ++i) Input.virtualButtons[i].index = uint16_t(i);
}

// Can follow a run that never opened a file. Afterwards virtualButtons is null, and allocating or
// freeing a virtual button does nothing until the next IO_InitState.
void IO_ShutdownState() {
  if (Input_Hooks.shutdownGamepads) Input_Hooks.shutdownGamepads();
  closeFile();
  Rng_HoldTimeSeed(false);
  InputRec.fileName.clear();
  InputRec.record = InputRec.playback = false;
  // The options were this pass's: the next one gives its own.
  InputState_SetRecording(false, false, "");
  delete[] Input.virtualButtons;
  Input.virtualButtons = nullptr;
}

// Moves collected input into Input: held flags and current values are copied, while presses and
// releases are handed over once and then cleared on the window side.
void IO_TakeOverWindowInput() {
  InputState& g = Input;
  WindowInputState& w = WindowInput;
  // While firstSync is set the copy first goes the other way, so the keys, buttons, wheel and text
  // in Input replace what the window collected. Touches and the mouse position are not part of
  // this.
  if (w.firstSync) {
    w.lastChar = g.lastChar;
    std::memcpy(w.keyboardString, g.keyboardString, sizeof w.keyboardString);
    w.lastKey = g.lastKey;
    w.currentKey = g.currentKey;
    std::memcpy(w.keyHeld, g.keyHeld, sizeof w.keyHeld);
    std::memcpy(w.keyReleased, g.keyReleased, sizeof w.keyReleased);
    std::memcpy(w.keyPressed, g.keyPressed, sizeof w.keyPressed);
    w.lastButton = g.lastButton[0];
    w.button = g.button[0];
    std::memcpy(w.mouseHeld, g.mouseHeld[0], sizeof w.mouseHeld);
    std::memcpy(w.mouseReleased, g.mouseReleased[0], sizeof w.mouseReleased);
    std::memcpy(w.mousePressed, g.mousePressed[0], sizeof w.mousePressed);
    w.wheelUp = g.wheelUp[0];
    w.wheelDown = g.wheelDown[0];
    w.firstSync = false;
  }
  WinSys_GetCursorPos(&g.cursorScreenX, &g.cursorScreenY);
  g.mouseX[0] = g.windowMouseX = RawTouchPoints[0].x = w.mouseX;
  g.mouseY[0] = g.windowMouseY = RawTouchPoints[0].y = w.mouseY;
  RawTouchPoints[0].last = 0;
  // Left and right Shift share one message code, so their sides are polled.
  for (int32_t k : {VK_LSHIFT, VK_RSHIFT}) {
    // g.keyHeld still has the last frame's value here, and the comparison makes the edge: down now
    // and up before is a press. This loop must therefore stay above the copy of keyHeld.
    if (WinSys_KeyDown(k)) {
      w.keyHeld[k] = 1;
      w.keyReleased[k] = 0;
      w.keyPressed[k] = g.keyHeld[k] ? 0 : 1;
    } else {
      w.keyHeld[k] = 0;
      w.keyPressed[k] = 0;
      w.keyReleased[k] = g.keyHeld[k] ? 1 : 0;
    }
  }
  g.lastChar = w.lastChar;
  std::memcpy(g.keyboardString, w.keyboardString, sizeof g.keyboardString);
  g.lastKey = w.lastKey;
  g.currentKey = w.currentKey;
  std::memcpy(g.keyHeld, w.keyHeld, sizeof g.keyHeld);
  // Combined with |= so that flags already set in this frame survive another takeover;
  // IO_UpdateState clears them at the start of a frame.
  for (int32_t k = 0; k < kKeyCount; ++k) {
    g.keyPressed[k] |= w.keyPressed[k];
    g.keyReleased[k] |= w.keyReleased[k];
  }
  g.lastButton[0] = w.lastButton;
  g.button[0] = w.button;
  for (int32_t b = 0; b < kMouseButtons; ++b) {
    g.mouseHeld[0][b] = w.mouseHeld[b];
    g.mousePressed[0][b] |= w.mousePressed[b];
    g.mouseReleased[0][b] |= w.mouseReleased[b];
  }
  g.wheelUp[0] = w.wheelUp;
  g.wheelDown[0] = w.wheelDown;
  // Touch devices have a single button, stored at index 0, so a touch is read as button 1 of its
  // device.
  for (int32_t d = 1; d < kMouseDevices; ++d) {
    g.mouseHeld[d][0] = w.touchHeld[d];
    g.mousePressed[d][0] |= w.touchPressed[d];
    g.mouseReleased[d][0] |= w.touchReleased[d];
    if (w.touchPressed[d]) g.lastButton[d] = 1;
    g.button[d] = w.touchHeld[d] ? 1 : 0;
    g.mouseX[d] = w.touchX[d];
    g.mouseY[d] = w.touchY[d];
  }
  // Without these clears one press would be reported again every frame. Held flags stay, as they
  // last until the up message.
  std::memset(w.touchPressed, 0, sizeof w.touchPressed);
  std::memset(w.touchReleased, 0, sizeof w.touchReleased);
  std::memset(w.keyPressed, 0, sizeof w.keyPressed);
  std::memset(w.keyReleased, 0, sizeof w.keyReleased);
  std::memset(w.mousePressed, 0, sizeof w.mousePressed);
  std::memset(w.mouseReleased, 0, sizeof w.mouseReleased);
  w.wheelUp = w.wheelDown = 0;
}

// Runs once per frame, before the event stages read Input. Playback replaces live input
// completely: window input, gamepads and virtual buttons are not consulted.
void IO_UpdateState() {
  InputState& g = Input;
  // Copied before the takeover changes point 0, and in playback too, since a record does not
  // contain the touch points.
  std::memcpy(g.touchCopy, RawTouchPoints, sizeof g.touchCopy);
  std::memset(g.keyPressed, 0, sizeof g.keyPressed);
  std::memset(g.keyReleased, 0, sizeof g.keyReleased);
  std::memset(g.mousePressed, 0, sizeof g.mousePressed);
  std::memset(g.mouseReleased, 0, sizeof g.mouseReleased);
  std::memset(g.wheelUp, 0, sizeof g.wheelUp);
  std::memset(g.wheelDown, 0, sizeof g.wheelDown);
  if (InputRec.playback) {
    uint8_t record[kInputRecordSize];
    // At the end of the file or at the trailer the read comes up short. Input then keeps the held
    // keys and positions of the last record, with the press and release flags already cleared.
    if (InputRec.file && std::fread(record, 1, kInputRecordSize, InputRec.file) == kInputRecordSize)
      InputState_ReadRecord(record);
    return;
  }
  if (g_playbackFailed) return;  // live input stays off for a run whose playback failed to open
  IO_TakeOverWindowInput();
  // The hooks run after the takeover, which would overwrite held flags they set, and before the
  // record is written, so their changes to Input are recorded.
  if (Input_Hooks.updateGamepads) Input_Hooks.updateGamepads();
  if (Input_Hooks.updateVirtualButtons) Input_Hooks.updateVirtualButtons();
  if (InputRec.record && InputRec.file) {
    // The trailer follows every record, so a recording cut short still carries its seed; one
    // write a frame (the file is unbuffered).
    uint8_t record[kInputRecordSize + kTrailerSize];
    InputState_WriteRecord(record);
    std::memcpy(record + kInputRecordSize, g_trailer, kTrailerSize);
    std::fwrite(record, 1, sizeof record, InputRec.file);
    // Steps back over the trailer for the next record to overwrite. After two frames the file
    // holds two records and the trailer, and the position is at the end of the second record.
    std::fseek(InputRec.file, -long(kTrailerSize), SEEK_CUR);
  }
}

// The fields, their order and their widths must match InputState_ReadRecord and add up to
// kInputRecordSize. The key map, touch points, virtual buttons and positions of devices 1-9 are
// not recorded.
void InputState_WriteRecord(uint8_t out[kInputRecordSize]) {
  const InputState& g = Input;
  uint8_t* p = out;
  put(p, g.lastChar);
  for (int32_t v : g.keyboardString) put(p, v);
  put(p, g.lastKey);
  put(p, g.currentKey);
  std::memcpy(p, g.keyHeld, kKeyCount), p += kKeyCount;
  std::memcpy(p, g.keyReleased, kKeyCount), p += kKeyCount;
  std::memcpy(p, g.keyPressed, kKeyCount), p += kKeyCount;
  for (int32_t v : g.lastButton) put(p, v);
  for (int32_t v : g.button) put(p, v);
  // 30 bytes are ten devices with three buttons each, and the 10 below one wheel flag per device.
  // These literals do not follow kMouseDevices or kMouseButtons, so a change there has to be made
  // here and in the reader.
  std::memcpy(p, g.mouseHeld, 30), p += 30;
  std::memcpy(p, g.mouseReleased, 30), p += 30;
  std::memcpy(p, g.mousePressed, 30), p += 30;
  std::memcpy(p, g.wheelUp, 10), p += 10;
  std::memcpy(p, g.wheelDown, 10), p += 10;
  put(p, g.cursorScreenX);
  put(p, g.cursorScreenY);
  put(p, g.windowMouseX);
  put(p, g.windowMouseY);
}

void InputState_ReadRecord(const uint8_t in[kInputRecordSize]) {
  InputState& g = Input;
  const uint8_t* p = in;
  get(p, &g.lastChar);
  for (int32_t& v : g.keyboardString) get(p, &v);
  get(p, &g.lastKey);
  get(p, &g.currentKey);
  std::memcpy(g.keyHeld, p, kKeyCount), p += kKeyCount;
  std::memcpy(g.keyReleased, p, kKeyCount), p += kKeyCount;
  std::memcpy(g.keyPressed, p, kKeyCount), p += kKeyCount;
  for (int32_t& v : g.lastButton) get(p, &v);
  for (int32_t& v : g.button) get(p, &v);
  std::memcpy(g.mouseHeld, p, 30), p += 30;
  std::memcpy(g.mouseReleased, p, 30), p += 30;
  std::memcpy(g.mousePressed, p, 30), p += 30;
  std::memcpy(g.wheelUp, p, 10), p += 10;
  std::memcpy(g.wheelDown, p, 10), p += 10;
  get(p, &g.cursorScreenX);
  get(p, &g.cursorScreenY);
  get(p, &g.windowMouseX);
  get(p, &g.windowMouseY);
  // The record keeps device 0's window position only here: replayed clicks land where they were.
  g.mouseX[0] = g.windowMouseX;
  g.mouseY[0] = g.windowMouseY;
  // The length is not in the record, so it is counted again. The bound keeps it inside the array
  // when the recorded text has no terminator.
  KeyboardStringLength = 0;
  while (KeyboardStringLength < kKeyboardStringEntries - 1 && g.keyboardString[KeyboardStringLength])
    ++KeyboardStringLength;
}

// Covers the keyboard, its text and device 0 in both layers; touches and positions stay. Setting
// the first entry to 0 is enough to empty a string.
void IO_ClearState() {
  KeyboardStringLength = 0;
  Input.keyboardString[0] = 0;
  WindowInput.keyboardString[0] = 0;
  IO_ClearKeyboard();
  Input.lastButton[0] = Input.button[0] = 0;
  std::memset(Input.mouseHeld[0], 0, kMouseButtons);
  std::memset(Input.mousePressed[0], 0, kMouseButtons);
  std::memset(Input.mouseReleased[0], 0, kMouseButtons);
  Input.wheelUp[0] = Input.wheelDown[0] = 0;
  WindowInput.lastButton = WindowInput.button = 0;
  std::memset(WindowInput.mouseHeld, 0, kMouseButtons);
  std::memset(WindowInput.mousePressed, 0, kMouseButtons);
  std::memset(WindowInput.mouseReleased, 0, kMouseButtons);
  WindowInput.wheelUp = WindowInput.wheelDown = 0;
}

// Clears held flags too, so a key that is still down reads as up until its next down message. The
// typed text is kept.
void IO_ClearKeyboard() {
  Input.lastKey = Input.currentKey = Input.lastChar = 0;
  WindowInput.lastKey = WindowInput.currentKey = WindowInput.lastChar = 0;
  std::memset(Input.keyHeld, 0, kKeyCount);
  std::memset(Input.keyPressed, 0, kKeyCount);
  std::memset(Input.keyReleased, 0, kKeyCount);
  std::memset(WindowInput.keyHeld, 0, kKeyCount);
  std::memset(WindowInput.keyPressed, 0, kKeyCount);
  std::memset(WindowInput.keyReleased, 0, kKeyCount);
}

void IO_ClearKey(int32_t key) {
  if (!keyOk(key)) return;
  Input.keyHeld[key] = Input.keyPressed[key] = Input.keyReleased[key] = 0;
  WindowInput.keyHeld[key] = WindowInput.keyPressed[key] = WindowInput.keyReleased[key] = 0;
}

void IO_ClearMouseButton(int32_t button, int32_t device) {
  if (!buttonOk(button) || !deviceOk(device)) return;
  const int32_t b = button - 1;
  Input.mouseHeld[device][b] = Input.mousePressed[device][b] = Input.mouseReleased[device][b] = 0;
  if (device == 0) WindowInput.mouseHeld[b] = WindowInput.mousePressed[b] = WindowInput.mouseReleased[b] = 0;
}

// Clears both layers but not the position. A finger that is still down stays released for the game
// until the next WinInput_TouchDown.
void IO_ClearMouseDevice(int32_t device) {
  if (!deviceOk(device)) return;
  Input.lastButton[device] = Input.button[device] = 0;
  std::memset(Input.mouseHeld[device], 0, kMouseButtons);
  std::memset(Input.mousePressed[device], 0, kMouseButtons);
  std::memset(Input.mouseReleased[device], 0, kMouseButtons);
  Input.wheelUp[device] = Input.wheelDown[device] = 0;
  if (device > 0) {
    WindowInput.touchHeld[device] = WindowInput.touchPressed[device] = WindowInput.touchReleased[device] = 0;
  }
  if (device == 0) {
    WindowInput.lastButton = WindowInput.button = 0;
    std::memset(WindowInput.mouseHeld, 0, kMouseButtons);
    std::memset(WindowInput.mousePressed, 0, kMouseButtons);
    std::memset(WindowInput.mouseReleased, 0, kMouseButtons);
    WindowInput.wheelUp = WindowInput.wheelDown = 0;
  }
}

bool IO_KeyHeld(int32_t key) { return keyOk(key) && Input.keyHeld[key]; }
bool IO_KeyPressed(int32_t key) { return keyOk(key) && Input.keyPressed[key]; }
bool IO_KeyReleased(int32_t key) { return keyOk(key) && Input.keyReleased[key]; }
int32_t IO_GetKey() { return Input.currentKey; }
// Changes Input alone, so the value lasts until the next takeover copies the window's current key.
void IO_SetKey(int32_t key) {
  if (keyOk(key)) Input.currentKey = key;
}
int32_t IO_GetLastKey() { return Input.lastKey; }
// Written to both layers to survive the takeover. The window's current key is dropped, so
// IO_GetKey gives 0 from the next takeover until another key goes down.
void IO_SetLastKey(int32_t key) {
  Input.lastKey = WindowInput.lastKey = key;
  WindowInput.currentKey = 0;
}
int32_t IO_GetLastChar() { return Input.lastChar; }
void IO_SetLastChar(int32_t ch) {
  Input.lastChar = WindowInput.lastChar = ch;
}
// A key outside the table is returned unchanged, as if mapped to itself.
int32_t IO_GetKeyMap(int32_t key) { return keyOk(key) ? Input.keyMap[key] : key; }
void IO_SetKeyMap(int32_t key, int32_t value) {
  if (keyOk(key)) Input.keyMap[key] = value;
}
// Buttons are numbered from 1 and stored from 0. A button or device out of range reads as not
// held.
bool IO_MouseHeld(int32_t button, int32_t device) {
  return buttonOk(button) && deviceOk(device) && Input.mouseHeld[device][button - 1];
}
bool IO_MousePressed(int32_t button, int32_t device) {
  return buttonOk(button) && deviceOk(device) && Input.mousePressed[device][button - 1];
}
bool IO_MouseReleased(int32_t button, int32_t device) {
  return buttonOk(button) && deviceOk(device) && Input.mouseReleased[device][button - 1];
}
int32_t IO_GetMouseButton(int32_t device) { return deviceOk(device) ? Input.button[device] : 0; }
void IO_SetMouseButton(int32_t value, int32_t device) {
  if (buttonOk(value) && deviceOk(device)) Input.button[device] = value;
}
int32_t IO_GetLastMouseButton(int32_t device) { return deviceOk(device) ? Input.lastButton[device] : 0; }
void IO_SetLastMouseButton(int32_t value, int32_t device) {
  if (buttonOk(value) && deviceOk(device)) Input.lastButton[device] = value;
}
bool IO_WheelUp(int32_t device) { return deviceOk(device) && Input.wheelUp[device]; }
bool IO_WheelDown(int32_t device) { return deviceOk(device) && Input.wheelDown[device]; }

// Encodes the code points as UTF-8 with one to four bytes: 0x20AC becomes E2 82 AC. Stops at the
// first 0 or at the end of the array.
std::string IO_GetKeyboardString() {
  std::string out;
  for (int32_t i = 0; i < kKeyboardStringEntries && Input.keyboardString[i]; ++i) {
    const uint32_t c = uint32_t(Input.keyboardString[i]);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | ((c >> 18) & 0x07));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Replaces the typed text in both layers, so that typing goes on behind the new text. Null gives
// an empty string, and text too long for the buffer is cut with room left for the terminator.
void IO_SetKeyboardString(const char* utf8) {
  int32_t n = 0;
  if (utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p && n < kKeyboardStringEntries - 1) {
      uint32_t c = *p;
      // The lead byte gives the length; a byte that cannot lead a sequence is taken alone as its
      // own code point. The mask keeps the payload bits: C3 A9 has length 2, so 3 << 6 | 0x29 =
      // 0xE9.
      int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
      uint32_t cp = len == 1 ? c : c & (0x7F >> len);
      int k = 1;
      // Stops at the first byte that is not a continuation byte. The terminating 0 is one of
      // these, so a cut-off sequence does not read past the end.
      for (; k < len && (p[k] & 0xC0) == 0x80; ++k) cp = (cp << 6) | (p[k] & 0x3F);
      p += k;
      Input.keyboardString[n++] = int32_t(cp);
    }
  }
  Input.keyboardString[n] = 0;
  KeyboardStringLength = n;
  std::memcpy(WindowInput.keyboardString, Input.keyboardString, sizeof WindowInput.keyboardString);
}

// 0 asks whether no key is held and 1 whether any is, so these two codes cannot be tested as keys.
bool IO_KeyboardCheck(int32_t key) {
  if (key == 0 || key == 1) {
    bool any = false;
    for (int32_t k = 0; k < kKeyCount && !any; ++k) any = Input.keyHeld[k];
    return key == 0 ? !any : any;
  }
  return IO_KeyHeld(key);
}

namespace {
// The same rule for press and release flags: key 0 is true in a frame in which no such flag is
// set.
bool anyOrKey(const uint8_t* flags, int32_t key) {
  if (key == 0 || key == 1) {
    bool any = false;
    for (int32_t k = 0; k < kKeyCount && !any; ++k) any = flags[k];
    return key == 0 ? !any : any;
  }
  return keyOk(key) && flags[key];
}
// 0 means no button and -1 any button. A bad device gives false even for 0, so false there does
// not mean that a button is down.
bool buttonTest(const uint8_t (*flags)[kMouseButtons], int32_t button, int32_t device) {
  if (!deviceOk(device)) return false;
  const uint8_t* f = flags[device];
  const bool any = f[0] || f[1] || f[2];
  if (button == 0) return !any;
  if (button == -1) return any;
  return buttonOk(button) && f[button - 1];
}
}  // namespace

bool IO_KeyboardCheckPressed(int32_t key) { return anyOrKey(Input.keyPressed, key); }
bool IO_KeyboardCheckReleased(int32_t key) { return anyOrKey(Input.keyReleased, key); }
bool IO_MouseCheckButton(int32_t button, int32_t device) { return buttonTest(Input.mouseHeld, button, device); }
bool IO_MouseCheckButtonPressed(int32_t button, int32_t device) {
  return buttonTest(Input.mousePressed, button, device);
}
bool IO_MouseCheckButtonReleased(int32_t button, int32_t device) {
  return buttonTest(Input.mouseReleased, button, device);
}

// Gives the lowest free slot, with bit 0 of flags as its in-use mark. Fields other than flags keep
// what an earlier user left, so the caller has to set them. Null means that all slots are taken or
// that IO_InitState has not run.
VirtualButton* IO_AllocVirtualButton() {
  if (!Input.virtualButtons) return nullptr;
  for (int32_t i = 0; i < kVirtualButtons; ++i) {
    VirtualButton& b = Input.virtualButtons[i];
    if (!(b.flags & 1)) {
      b.flags = 1;
      return &b;
    }
  }
  return nullptr;
}

// Clears all flag bits, not just the in-use mark, and the slot can be handed out again at once. An
// index out of range is ignored.
void IO_FreeVirtualButton(int32_t index) {
  if (!Input.virtualButtons || index < 0 || index >= kVirtualButtons) return;
  Input.virtualButtons[index].flags = 0;
}
