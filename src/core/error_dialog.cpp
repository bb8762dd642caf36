/*
 * Runs the error dialog as a message loop over a replaceable presenter. ErrorForm_ShowDialog
 * pauses and pumps messages, sends the init message to ErrorForm_DialogProc, then feeds it each
 * button the presenter returns until one sets an end code. The form and the presenter pointer are
 * process-wide, and the console presenter stands in when none is installed.
 */
#include "core/error_dialog.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/console.h"
#include "core/error_display.h"

namespace {

ErrorForm g_form;
constinit ConsoleErrorPresenter* g_consolePresenter = nullptr;
ErrorDialogPresenter* g_presenter = nullptr;

// A breakpoint only helps with a debugger attached; without one SIGTRAP would end the game.
bool NativeDebuggerAttached() {
  FILE* f = fopen("/proc/self/status", "r");
  if (f == nullptr) return false;
  char line[256];
  bool attached = false;
  while (fgets(line, sizeof line, f) != nullptr) {
    // Linux reports the tracing process's id on this line, and 0 when there is none.
    if (strncmp(line, "TracerPid:", 10) == 0) {
      attached = atoi(line + 10) != 0;
      break;
    }
  }
  fclose(f);
  return attached;
}

void Pump() {
  if (auto pump = RuntimeError_DisplayHooks().pumpMessages) pump();
}

}  // namespace

void ErrorForm_Create() {
  g_form = ErrorForm{};
}

ErrorForm& ErrorForm_Get() {
  return g_form;
}

void ConsoleErrorPresenter::SetEditText(const char* text) {
  if (text != nullptr && text[0] != '\0') {
    // Each piece goes out as a single text, so a percent sign in the error message is printed and
    // not read as a format.
    DebugConsole->WriteFormatted("Code Error\n");
    DebugConsole->WriteFormatted(text);
    DebugConsole->WriteFormatted("\n");
  }
}

void ErrorForm_SetPresenter(ErrorDialogPresenter* presenter) {
  g_presenter = presenter;
}

ErrorDialogPresenter& ErrorForm_Presenter() {
  if (g_presenter != nullptr) return *g_presenter;
  // Made on first use and kept: no global constructor.
  if (g_consolePresenter == nullptr) g_consolePresenter = new ConsoleErrorPresenter;
  return *g_consolePresenter;
}

bool ErrorForm_DialogProc(ErrorForm& form, ErrorDialogPresenter& view, int32_t message, int32_t command,
                          int32_t* endCode) {
  if (message == kErrorDlgMsgInit) {
    if (!view.Open(form.showIgnore)) return false;
    view.SetEditText(form.text ? form.text : "");
    return true;
  }
  if (message != kErrorDlgMsgCommand) return false;
  switch (command) {
    case kErrorDlgAbort:
      if (endCode) *endCode = 1;
      return true;
    case kErrorDlgIgnore:
      if (endCode) *endCode = 0;
      return true;
    case kErrorDlgCopy:
      if (form.text != nullptr) view.SetClipboardText(form.text);
      return true;
    case kErrorDlgClear:
      // Drops the pointer without freeing, since the form does not own the text. A Copy after this
      // finds null and leaves the clipboard alone.
      form.text = nullptr;
      view.SetEditText(" ");
      return true;
    default:
      return false;
  }
}

int32_t ErrorForm_ShowDialog(ErrorForm& form) {
  const ErrorDisplaySettings& settings = RuntimeError_Settings();
  if (settings.breakOnError && NativeDebuggerAttached()) raise(SIGTRAP);
  Thread_SleepMs(settings.settleMs);
  Pump();
  Thread_SleepMs(settings.settleMs);
  Pump();

  ErrorDialogPresenter& view = ErrorForm_Presenter();
  // When the presenter cannot open, the dialog ends here without a Close call.
  if (!ErrorForm_DialogProc(form, view, kErrorDlgMsgInit, 0, nullptr)) return -1;
  int32_t result = -1;
  for (;;) {
    const int32_t command = view.NextCommand();
    if (command < 0) break;
    // Stays -1 for Copy, Clear and unknown commands, which keeps the loop running; Abort sets 1
    // and Ignore sets 0.
    int32_t end = -1;
    ErrorForm_DialogProc(form, view, kErrorDlgMsgCommand, command, &end);
    if (end >= 0) {
      result = end;
      break;
    }
  }
  view.Close();
  return result;
}
