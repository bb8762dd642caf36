#include "platform/dialogs.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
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

// Runs zenity with the arguments (no shell); true when it exited 0, with its output less the
// final line break.
bool zenity(const std::vector<std::string>& args, std::string* out) {
  if (!haveDisplay() || !onPath("zenity")) return false;
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
  std::vector<char*> argv;
  std::vector<std::string> all = {"zenity"};
  all.insert(all.end(), args.begin(), args.end());
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFd[1]);
  if (rc != 0) {
    close(pipeFd[0]);
    return false;
  }
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFd[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  close(pipeFd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  *out = text;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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
    return r == 0;
  }
  bool Input(const std::string& caption, const std::string& prompt, const std::string& fallback,
             std::string* out) override {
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
    if (!zenity({"--forms", "--title=" + caption, "--add-entry=Username", "--add-password=Password",
                 "--separator=\x1f"},
                &text))
      return false;
    const size_t cut = text.find('\x1f');
    *userOut = text.substr(0, cut);
    *passwordOut = cut == std::string::npos ? "" : text.substr(cut + 1);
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
    for (size_t p = 0; p + 1 < parts.size(); p += 2) {
      std::string patterns = parts[p + 1];
      for (char& c : patterns)
        if (c == ';') c = ' ';
      args.push_back("--file-filter=" + parts[p] + " | " + patterns);
    }
    return zenity(args, out) && !out->empty();
  }
};

SystemDialogs& systemDialogs() {
  static auto* s = new SystemDialogs;
  return *s;
}

DialogBackend* g_backend = nullptr;

}  // namespace

void Dialogs_SetBackend(DialogBackend* backend) {
  g_backend = backend;
}

DialogBackend& Dialogs_Backend() {
  return g_backend ? *g_backend : systemDialogs();
}

void Dialogs_SetHeadless(bool headless) {
  g_headless = headless;
}
