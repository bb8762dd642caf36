// The dialog layer: message boxes, questions, text inputs, logins and file pickers.
//
// The system back end shows message boxes through the window layer and text inputs, logins and
// file pickers through zenity when it is on PATH (spawned without a shell); without zenity those
// are cancelled. With no display (headless, or no box could be shown) every dialog is logged and
// answers its default: OK, Yes, the default text, the default login; file pickers are cancelled,
// so nothing is whitelisted on a guess. Tests install a scripted back end.
//
// Modeless dialogs run zenity as a child process that the game polls each frame; without zenity
// they fall back to the modal form on a thread of their own.
#pragma once

#include <memory>
#include <string>

enum class DialogKind { Input = 0, Question = 1, Message = 2, Login = 3 };

struct DialogForm {
  DialogKind kind = DialogKind::Message;
  std::string caption, text, defaultText, defaultPassword;
};

struct DialogAnswer {
  bool ok = false;  // OK or Yes
  std::string text, password;
};

// A dialog on screen while the game runs on; polled from the main thread. Destroying one that is
// still open closes it unanswered.
class ModelessDialog {
 public:
  virtual ~ModelessDialog() = default;
  // True once the player answered, with the answer.
  virtual bool Poll(DialogAnswer* out) = 0;
};

class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  virtual void Message(const std::string& caption, const std::string& text) = 0;
  // True for Yes.
  virtual bool Question(const std::string& caption, const std::string& text) = 0;
  // True for OK, with the entered text.
  virtual bool Input(const std::string& caption, const std::string& prompt, const std::string& fallback,
                     std::string* out) = 0;
  virtual bool Login(const std::string& caption, const std::string& user, const std::string& password,
                     std::string* userOut, std::string* passwordOut) = 0;
  // filter: "description|pattern|description|pattern..."; true with the chosen full path.
  virtual bool PickFile(bool save, const std::string& filter, const std::string& defaultName,
                        const std::string& folder, const std::string& title, std::string* out) = 0;
  // Shows the dialog without waiting for it. The default runs the modal form above on a thread of
  // its own, for back ends that can only wait.
  virtual std::unique_ptr<ModelessDialog> OpenModeless(const DialogForm& form);
};

// Null restores the system back end.
void Dialogs_SetBackend(DialogBackend* backend);
DialogBackend& Dialogs_Backend();
// The system back end's headless switch (no dialog is shown, defaults are answered).
void Dialogs_SetHeadless(bool headless);
