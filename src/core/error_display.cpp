/*
 * Takes an unhandled error through display, recording and, if it aborts, the quit.
 * RuntimeError_Display decides whether a dialog is due, and RuntimeError_FrameText frames the
 * message and passes it to the debugger or the dialog. State, settings and hooks are process-wide;
 * resetting the state leaves the other two as they are.
 */
#include "core/error_display.h"

#include <cstring>

#include "core/console.h"
#include "core/error_dialog.h"
#include "core/runtime_error.h"

namespace {

ErrorState g_state;
ErrorDisplaySettings g_settings;
ErrorDisplayHooks g_hooks;

constexpr const char* kRule = "___________________________________________";

}  // namespace

ErrorState& RuntimeError_State() {
  return g_state;
}

ErrorDisplaySettings& RuntimeError_Settings() {
  return g_settings;
}

void RuntimeError_SetDisplayHooks(const ErrorDisplayHooks& hooks) {
  g_hooks = hooks;
}

const ErrorDisplayHooks& RuntimeError_DisplayHooks() {
  return g_hooks;
}

void RuntimeError_ResetState() {
  g_state = ErrorState{};
}

std::string RuntimeError_FramedText(const char* text) {
  if (text == nullptr) text = "";
  const size_t length = strlen(text);
  const size_t limit = 2 * length + 256 - 1;  // bytes, leaving room for the terminator
  std::string out;
  out.reserve(limit);
  out += "\r\n";
  out += kRule;
  out += "\r\n";
  std::string line;
  bool afterBreak = false;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // The first CR or LF of a run ends the line and the rest are skipped, so "a\r\n\r\nb" gives
      // two lines and the blank one is lost.
      if (!afterBreak) {
        out += line;
        out += "\r\n";
        line.clear();
      }
      afterBreak = true;
      continue;
    }
    afterBreak = false;
    if (c == '\t') {
      line.append(7, ' ');
    } else {
      line.push_back(c);
    }
  }
  out += line;
  // Tabs can outgrow the limit: 42 of them make 47 + 294 = 341 bytes against 339. The cut then
  // backs up to the start of a UTF-8 character so that none is split.
  if (out.size() > limit) {
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
    out.resize(end);
  }
  return out;
}

bool RuntimeError_FrameText(const char* text, bool offerIgnore) {
  const std::string framed = RuntimeError_FramedText(text);
  ErrorForm& form = ErrorForm_Get();
  // Borrows the local string's buffer, so the pointer must be cleared before returning.
  form.text = framed.c_str();
  form.showIgnore = offerIgnore;
  bool abort = false;
  if (g_hooks.debuggerConnected != nullptr && g_hooks.debuggerConnected()) {
    if (g_hooks.debuggerShowError) g_hooks.debuggerShowError(framed.c_str());
    if (g_hooks.debuggerPauseLoop) g_hooks.debuggerPauseLoop();
  } else {
    // A dialog that could not be shown gives -1 and counts as no abort, as does the debugger path.
    abort = ErrorForm_ShowDialog(form) == 1;
  }
  form.text = nullptr;  // the framed text ends here
  return abort;
}

void RuntimeError_Display(const char* text, bool abort) {
  if (g_state.aborting) return;
  if (text == nullptr) text = "";
  if (g_settings.allErrorsFatal) abort = true;
  if (!g_settings.headless) {
    if (g_hooks.beforeDialog) g_hooks.beforeDialog();
    if (g_settings.dialogsOn) {
      if (abort) {
        // The answer is dropped because the abort is already decided.
        RuntimeError_FrameText(text, false);
      } else {
        abort = RuntimeError_FrameText(text, true);
      }
    }
  }
  if (g_hooks.clearInput) g_hooks.clearInput();
  g_state.lastError = std::string(text);
  if (!ErrorsSuppressed) ReleaseConsole->WriteFormatted("ERROR!!! :: %s\n", text);
  g_state.errorShown = true;
  if (abort) {
    // Set before the hooks run, so an error raised inside them returns at the top of this
    // function.
    g_state.aborting = true;
    if (g_hooks.setRoomChange) g_hooks.setRoomChange(kRoomChangeQuitNow);
    if (g_hooks.postQuit) g_hooks.postQuit();
  }
}
