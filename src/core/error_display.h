// Showing and recording script errors that nobody handled: the framed text in the "Code
// Error" dialog (unless headless or -noerrors), the last error kept for error_last, the
// release console line "ERROR!!! :: ..." and, when the error aborts, the quit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct ErrorState {
  bool aborting = false;                 // an aborting error was shown: every later display is skipped
  bool errorShown = false;               // error_occurred
  std::optional<std::string> lastError;  // error_last
};
ErrorState& RuntimeError_State();

struct ErrorDisplaySettings {
  bool headless = false;        // -headless: no dialog and no before-dialog hook
  bool dialogsOn = true;        // -noerrors clears it
  bool allErrorsFatal = false;  // the game option that makes every runtime error abort
  bool breakOnError = false;    // debug event "BreakOnError"
  int32_t settleMs = 100;       // the pauses before the dialog, while messages are pumped
};
ErrorDisplaySettings& RuntimeError_Settings();

// What the display needs of the window, input, frame-step and debugger layers. Null members do
// nothing (a null debuggerConnected means no debugger).
struct ErrorDisplayHooks {
  void (*beforeDialog)() = nullptr;
  void (*clearInput)() = nullptr;
  void (*setRoomChange)(int32_t code) = nullptr;
  void (*postQuit)() = nullptr;
  void (*pumpMessages)() = nullptr;
  bool (*debuggerConnected)() = nullptr;
  void (*debuggerShowError)(const char* framedText) = nullptr;
  void (*debuggerPauseLoop)() = nullptr;
};
void RuntimeError_SetDisplayHooks(const ErrorDisplayHooks& hooks);
const ErrorDisplayHooks& RuntimeError_DisplayHooks();

// The room-change code an aborting error sets: quit at once.
constexpr int32_t kRoomChangeQuitNow = -400;

// Shows and records an error.
void RuntimeError_Display(const char* text, bool abort);

// Frames the text for the dialog, shows it (or hands it to an attached debugger) and answers
// whether Abort was chosen.
bool RuntimeError_FrameText(const char* text, bool offerIgnore);

// The framed text: a CR LF, 43 underscores, CR LF, then the text line by line with CR LF line
// ends (a tab becomes seven spaces; a run of CR and LF ends one line), the last line without a
// line end; at most 2 x length + 256 bytes including the terminator.
std::string RuntimeError_FramedText(const char* text);

// Back to the start state (tests, restart).
void RuntimeError_ResetState();
