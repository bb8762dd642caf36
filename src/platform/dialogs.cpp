/*
 * Shows dialogs through zenity child processes or the window layer's message box, and logs and
 * answers defaults where there is no display. Callers get a back end from Dialogs_Backend: the one
 * set last, or the system one. Modal zenity forms build an argument list, spawn the child, read
 * its pipe to the end and then take the exit status as OK or cancel. Modeless forms share the
 * spawn step but are polled; if it fails, the base class runs the blocking form on a thread and
 * hands its answer over under a mutex.
 */
#include "platform/dialogs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/console.h"
#include "platform/window_system.h"

extern char** environ;

namespace {

bool g_headless = false;

bool onPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p = path;
  size_t start = 0;
  // Walks the entries between colons: "/bin:/usr/bin" tries "/bin/zenity", then "/usr/bin/zenity".
  // After the last entry start is p.size() + 1, which ends the loop.
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    const std::string candidate = p.substr(start, end - start) + "/" + program;
    if (!candidate.empty() && access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool haveDisplay() {
  return !g_headless && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"));
}

// Starts zenity with the arguments (no shell), its output on a pipe; false when it could not.
bool spawnZenity(const std::vector<std::string>& args, pid_t* pid, int* outFd) {
  if (!haveDisplay() || !onPath("zenity")) return false;
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard output becomes the pipe's write end, and the read end is closed since
  // only the parent reads.
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
  std::vector<char*> argv;
  std::vector<std::string> all = {"zenity"};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers refer into the strings of all, so they are taken only once that vector has
  // stopped growing, and it must live until the spawn call returns.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawnp(pid, "zenity", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its copy of the write end; otherwise reading would never reach end of
  // file after the child exits.
  close(pipeFd[1]);
  if (rc != 0) {
    close(pipeFd[0]);
    return false;
  }
  *outFd = pipeFd[0];
  return true;
}

// Appends until end of file on a blocking descriptor. On a non-blocking one it also stops when
// nothing is waiting, which lets Poll call it repeatedly.
void readAll(int fd, std::string* text) {
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text->append(buf, size_t(n));
}

// Output less the final line break.
void trimLine(std::string* text) {
  if (!text->empty() && text->back() == '\n') text->pop_back();
}

// Runs zenity to the end; true when it exited 0, with its output.
bool zenity(const std::vector<std::string>& args, std::string* out) {
  pid_t pid = 0;
  int fd = -1;
  if (!spawnZenity(args, &pid, &fd)) return false;
  std::string text;
  // Read before waiting: a child with more output than the pipe holds would block on its write
  // while we block in waitpid.
  readAll(fd, &text);
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  trimLine(&text);
  *out = text;
  // A child killed by a signal has no exit code and counts as cancelled.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The login form's output: user name, separator, password.
void splitLogin(const std::string& text, std::string* user, std::string* password) {
  // Cuts at the first separator only, so a password may contain that byte itself. Without a
  // separator the whole text is the user name and the password is empty.
  const size_t cut = text.find('\x1f');
  *user = text.substr(0, cut);
  *password = cut == std::string::npos ? "" : text.substr(cut + 1);
}

// The separator must stay the byte splitLogin looks for. A control character is unlikely to be
// typed into a user name.
std::vector<std::string> loginArgs(const std::string& caption) {
  return {"--forms", "--title=" + caption, "--add-entry=Username", "--add-password=Password", "--separator=\x1f"};
}

// A zenity child the game polls: its output is read as it comes, its exit is the answer.
class ZenityDialog final : public ModelessDialog {
 public:
  ZenityDialog(DialogKind kind, pid_t pid, int fd) : kind_(kind), pid_(pid), fd_(fd) {
    // Non-blocking, so that a poll returns at once while the player is still typing.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~ZenityDialog() override {
    // After an answer both members are -1 and nothing is left to do. Otherwise the child is asked
    // to end and then waited for, so it does not remain as a zombie.
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Poll(DialogAnswer* out) override {
    // The answer is delivered once; later calls return false.
    if (pid_ <= 0) return false;
    readAll(fd_, &text_);
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    // Zero means the child is still running, and an interrupted wait is tried again at the next
    // poll. Any other failure falls through and is answered as not OK.
    if (done == 0 || (done < 0 && errno == EINTR)) return false;
    // The child has been reaped and its id may be reused, so the destructor must not signal it.
    pid_ = -1;
    // Picks up what the child wrote between the read above and its exit.
    readAll(fd_, &text_);
    close(fd_);
    fd_ = -1;
    trimLine(&text_);
    *out = DialogAnswer{};
    out->ok = done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!out->ok) return true;
    if (kind_ == DialogKind::Login)
      splitLogin(text_, &out->text, &out->password);
    else if (kind_ == DialogKind::Input)
      out->text = text_;
    // Overwrites this copy of the output, which may hold a password.
    std::fill(text_.begin(), text_.end(), '\0');
    return true;
  }

 private:
  DialogKind kind_;
  pid_t pid_;
  int fd_;
  std::string text_;
};

// The modal form on a thread of its own; the thread may outlive the dialog object (a box nobody
// answers at shutdown), so what they share is held by both.
class ThreadedDialog final : public ModelessDialog {
 public:
  ThreadedDialog(DialogBackend* backend, const DialogForm& form) : shared_(std::make_shared<Shared>()) {
    // The form and the shared pointer are captured by value, so both survive this object. The back
    // end is a bare pointer and must outlive the thread.
    thread_ = std::thread([backend, form, shared = shared_] {
      DialogAnswer a;
      switch (form.kind) {
        case DialogKind::Input:
          a.ok = backend->Input(form.caption, form.text, form.defaultText, &a.text);
          break;
        case DialogKind::Question:
          a.ok = backend->Question(form.caption, form.text);
          break;
        case DialogKind::Message:
          backend->Message(form.caption, form.text);
          a.ok = true;
          break;
        case DialogKind::Login:
          a.ok = backend->Login(form.caption, form.defaultText, form.defaultPassword, &a.text, &a.password);
          break;
      }
      // Locked only now, after the blocking call, so Poll does not wait for the player.
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->answer = std::move(a);
      shared->done = true;
    });
  }
  // A std::thread that is still joinable when destroyed terminates the program, so it is either
  // joined or detached. Joining is brief, as done is set at the very end of the thread's work.
  ~ThreadedDialog() override {
    bool done;
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      done = shared_->done;
    }
    // A box still waiting for the player is left to its thread.
    if (done)
      thread_.join();
    else
      thread_.detach();
  }
  bool Poll(DialogAnswer* out) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (!shared_->done || answered_) return false;
    answered_ = true;
    *out = shared_->answer;
    // Wipes the shared copy of the password once the caller has its own.
    std::fill(shared_->answer.password.begin(), shared_->answer.password.end(), '\0');
    return true;
  }

 private:
  struct Shared {
    std::mutex mutex;
    bool done = false;
    DialogAnswer answer;
  };
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  bool answered_ = false;
};

void logDialog(const char* what, const std::string& text) {
  DebugConsole->WriteFormatted("%s: %s\n", what, text.c_str());
}

class SystemDialogs final : public DialogBackend {
 public:
  void Message(const std::string& caption, const std::string& text) override {
    if (g_headless || WinSys_MessageBox(caption.c_str(), text.c_str(), {"OK"}) < 0) logDialog("Message", text);
  }
  bool Question(const std::string& caption, const std::string& text) override {
    if (g_headless) {
      logDialog("Question", text);
      return true;
    }
    const int32_t r = WinSys_MessageBox(caption.c_str(), text.c_str(), {"Yes", "No"});
    if (r < 0) {
      logDialog("Question", text);
      return true;
    }
    // The result is the index of the button, so 0 is "Yes"; any other button counts as No.
    return r == 0;
  }
  bool Input(const std::string& caption, const std::string& prompt, const std::string& fallback,
             std::string* out) override {
    // Only a missing display answers the fallback. With a display but no zenity, the call below
    // returns false, which reads as a cancel.
    if (!haveDisplay()) {
      logDialog("Input", prompt);
      *out = fallback;
      return true;
    }
    return zenity({"--entry", "--title=" + caption, "--text=" + prompt, "--entry-text=" + fallback}, out);
  }
  bool Login(const std::string& caption, const std::string& user, const std::string& password, std::string* userOut,
             std::string* passwordOut) override {
    if (!haveDisplay()) {
      // The password is never written out.
      logDialog("Login", user);
      *userOut = user;
      *passwordOut = password;
      return true;
    }
    std::string text;
    if (!zenity(loginArgs(caption), &text)) return false;
    splitLogin(text, userOut, passwordOut);
    return true;
  }
  bool PickFile(bool save, const std::string& filter, const std::string& defaultName, const std::string& folder,
                const std::string& title, std::string* out) override {
    if (!haveDisplay()) {
      logDialog(save ? "Save file" : "Open file", defaultName);
      return false;
    }
    std::vector<std::string> args = {"--file-selection"};
    if (save) args.push_back("--save");
    if (!title.empty()) args.push_back("--title=" + title);
    // Folder "saves" and name "a.txt" give "saves/a.txt". With an empty name the trailing slash
    // remains, so the picker starts inside the folder.
    std::string start = folder.empty() ? defaultName : folder + "/" + defaultName;
    if (!start.empty()) args.push_back("--filename=" + start);
    // "description|pattern|..." becomes one filter per pair; ';' separates patterns.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= filter.size() && !filter.empty()) {
      size_t j = filter.find('|', i);
      if (j == std::string::npos) j = filter.size();
      parts.push_back(filter.substr(i, j - i));
      i = j + 1;
    }
    // "Text|*.txt;*.md" becomes the filter "Text | *.txt *.md". A last description without a
    // pattern is skipped.
    for (size_t p = 0; p + 1 < parts.size(); p += 2) {
      std::string patterns = parts[p + 1];
      for (char& c : patterns)
        if (c == ';') c = ' ';
      args.push_back("--file-filter=" + parts[p] + " | " + patterns);
    }
    // A successful exit without a path counts as cancelled, so true comes with a non-empty path.
    return zenity(args, out) && !out->empty();
  }
  std::unique_ptr<ModelessDialog> OpenModeless(const DialogForm& form) override {
    std::vector<std::string> args;
    switch (form.kind) {
      case DialogKind::Input:
        args = {"--entry", "--title=" + form.caption, "--text=" + form.text, "--entry-text=" + form.defaultText};
        break;
      case DialogKind::Question:
        // Without --no-markup zenity would read characters such as "<" and "&" in the text as
        // markup.
        args = {"--question", "--no-markup", "--title=" + form.caption, "--text=" + form.text};
        break;
      case DialogKind::Message:
        args = {"--info", "--no-markup", "--title=" + form.caption, "--text=" + form.text};
        break;
      case DialogKind::Login:
        args = loginArgs(form.caption);
        break;
    }
    pid_t pid = 0;
    int fd = -1;
    if (spawnZenity(args, &pid, &fd)) return std::make_unique<ZenityDialog>(form.kind, pid, fd);
    return DialogBackend::OpenModeless(form);
  }
};

SystemDialogs& systemDialogs() {
  // Deliberately never deleted, so a detached dialog thread can still use it while the process
  // shuts down.
  static auto* s = new SystemDialogs;
  return *s;
}

DialogBackend* g_backend = nullptr;

}  // namespace

std::unique_ptr<ModelessDialog> DialogBackend::OpenModeless(const DialogForm& form) {
  return std::make_unique<ThreadedDialog>(this, form);
}

void Dialogs_SetBackend(DialogBackend* backend) {
  // Only the pointer is kept: the caller owns the back end and must keep it alive until another
  // one, or null, is set.
  g_backend = backend;
}

DialogBackend& Dialogs_Backend() {
  return g_backend ? *g_backend : systemDialogs();
}

void Dialogs_SetHeadless(bool headless) {
  g_headless = headless;
}
