// The "Code Error" dialog: a modal box with the framed error text (read-only, scrolling) and
// the buttons Abort (3), Ignore (4, shown only when offered), Copy (1063) and Clear (1064).
// The box itself is drawn by a presenter: the window layer installs a real one; until then
// (and with no display) the console presenter logs the text and answers Abort.
#pragma once

#include <cstdint>

// What the dialog shows. text is valid while the dialog runs; Clear makes it null.
struct ErrorForm {
  const char* text = nullptr;
  bool showIgnore = false;
};

// The one form, made by the start-up stage "Create Error Form".
void ErrorForm_Create();
ErrorForm& ErrorForm_Get();

// Control and command ids of the dialog.
constexpr int32_t kErrorDlgAbort = 3;
constexpr int32_t kErrorDlgIgnore = 4;
constexpr int32_t kErrorDlgEdit = 1001;
constexpr int32_t kErrorDlgCopy = 1063;
constexpr int32_t kErrorDlgClear = 1064;

class ErrorDialogPresenter {
 public:
  virtual ~ErrorDialogPresenter() = default;
  // Shows the dialog; the Ignore button only when showIgnore. False when it cannot be shown.
  virtual bool Open(bool showIgnore) = 0;
  // The edit control's text.
  virtual void SetEditText(const char* text) = 0;
  // Waits for the next button; its command id, or -1 when the dialog cannot go on.
  virtual int32_t NextCommand() = 0;
  // Plain UTF-8 text onto the clipboard; failures go unreported.
  virtual void SetClipboardText(const char* text) = 0;
  virtual void Close() = 0;
};

// Logs the text on the debug console and answers Abort, as a headless run would.
class ConsoleErrorPresenter final : public ErrorDialogPresenter {
 public:
  bool Open(bool showIgnore) override { return true; }
  void SetEditText(const char* text) override;
  int32_t NextCommand() override { return kErrorDlgAbort; }
  void SetClipboardText(const char*) override {}
  void Close() override {}
};

// Null puts the console presenter back.
void ErrorForm_SetPresenter(ErrorDialogPresenter* presenter);
ErrorDialogPresenter& ErrorForm_Presenter();

// Dialog messages.
constexpr int32_t kErrorDlgMsgInit = 0x110;
constexpr int32_t kErrorDlgMsgCommand = 0x111;

// Handles one dialog message; answers whether it was handled. endCode gets the dialog's
// result when the message ends the dialog (1 Abort, 0 Ignore) and is left alone otherwise.
bool ErrorForm_DialogProc(ErrorForm& form, ErrorDialogPresenter& view, int32_t message, int32_t command,
                          int32_t* endCode);

// Runs the dialog modally: 1 Abort, 0 Ignore, -1 when it could not be shown.
int32_t ErrorForm_ShowDialog(ErrorForm& form);
