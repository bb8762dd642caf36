#include "platform/os_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/digest.h"

extern char** environ;

namespace {

std::string g_testMachineId;
const char* g_urlOpener = nullptr;  // a test's one program in place of the lookup
UrlHandler g_urlHandler = nullptr;

// The engine's own application id, mixed into every game's identifier.
constexpr char kAppId[] = "6f1d2c9e-3b8a-4e57-9c0d-vexa-runner";

std::string readMachineId() {
  if (!g_testMachineId.empty()) return g_testMachineId;
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    if (FILE* f = std::fopen(path, "rb")) {
      char buf[128] = {};
      const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
      std::fclose(f);
      std::string id(buf, n);
      while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
      if (!id.empty()) return id;
    }
  }
  return {};
}

void sha1(const std::string& a, const std::string& b, uint8_t out[20]) {
  Sha1Context ctx;
  Sha1_Reset(&ctx);
  Sha1_Add(&ctx, a.data(), a.size());
  Sha1_Add(&ctx, b.data(), b.size());
  Sha1_Finish(&ctx);
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 4; ++k) out[i * 4 + k] = uint8_t(ctx.digest[i] >> (24 - 8 * k));
}

std::string localeName() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return {};
}

bool isPlainPart(const std::string& part) { return !part.empty() && part != "." && part != ".."; }

}  // namespace

std::string Os_HmacSha1Hex(const std::string& keyIn, const std::string& message) {
  std::string key = keyIn;
  if (key.size() > 64) {
    uint8_t d[20];
    sha1(key, "", d);
    key.assign(reinterpret_cast<char*>(d), 20);
  }
  key.resize(64, '\0');
  std::string ipad(64, 0), opad(64, 0);
  for (size_t i = 0; i < 64; ++i) {
    ipad[i] = char(key[i] ^ 0x36);
    opad[i] = char(key[i] ^ 0x5c);
  }
  uint8_t inner[20], outer[20];
  sha1(ipad, message, inner);
  sha1(opad, std::string(reinterpret_cast<char*>(inner), 20), outer);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (uint8_t b : outer) out += hex[b >> 4], out += hex[b & 15];
  return out;
}

bool Os_AppSpecificMachineId(const std::string& gameName, std::string* out) {
  const std::string id = readMachineId();
  if (id.empty()) return false;
  *out = Os_HmacSha1Hex(id, std::string(kAppId) + "\n" + gameName).substr(0, 32);
  return true;
}

void Os_SetMachineIdForTests(const std::string& id) { g_testMachineId = id; }

bool Os_UrlHasControlCharacters(const std::string& url) {
  for (unsigned char c : url)
    if (c < 32 || c == 127) return true;
  return false;
}

void Os_SetUrlOpenerForTests(const char* program) { g_urlOpener = program; }
void Os_SetUrlHandlerForTests(UrlHandler handler) { g_urlHandler = handler; }

namespace {

using Command = std::vector<std::string>;

// One $BROWSER entry: words split on blanks (no shell), "%s" standing for the URL, else the URL last.
Command browserEntry(const std::string& entry, const std::string& url) {
  Command words;
  bool placed = false;
  for (size_t at = 0; at < entry.size();) {
    const size_t start = entry.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    const size_t end = std::min(entry.find_first_of(" \t", start), entry.size());
    std::string word = entry.substr(start, end - start);
    for (size_t p = word.find("%s"); p != std::string::npos; p = word.find("%s", p + url.size())) {
      word.replace(p, 2, url);
      placed = true;
    }
    words.push_back(std::move(word));
    at = end;
  }
  if (!words.empty() && !placed) words.push_back(url);
  return words;
}

bool desktopIs(const char* name) {
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  if (!desktops) return false;
  const std::string list = desktops;
  for (size_t at = 0; at <= list.size();) {
    const size_t end = std::min(list.find(':', at), list.size());
    if (strncasecmp(list.c_str() + at, name, end - at) == 0 && std::strlen(name) == end - at) return true;
    at = end + 1;
  }
  return false;
}

// The openers in the order desktop programs try them: the user's $BROWSER list, xdg-open, then the
// desktop's own opener (every known one when the desktop is not known).
std::vector<Command> openers(const std::string& url) {
  std::vector<Command> out;
  if (g_urlOpener) return {{g_urlOpener, url}};
  if (const char* browsers = std::getenv("BROWSER")) {
    const std::string list = browsers;
    for (size_t at = 0; at <= list.size();) {
      const size_t end = std::min(list.find(':', at), list.size());
      Command c = browserEntry(list.substr(at, end - at), url);
      if (!c.empty()) out.push_back(std::move(c));
      at = end + 1;
    }
  }
  out.push_back({"xdg-open", url});
  const Command gio{"gio", "open", url}, kde5{"kde-open5", url}, kde{"kde-open", url}, exo{"exo-open", url},
      gnome{"gnome-open", url};
  if (desktopIs("KDE")) {
    out.insert(out.end(), {kde5, kde});
  } else if (desktopIs("XFCE")) {
    out.push_back(exo);
  } else if (desktopIs("GNOME") || desktopIs("Unity") || desktopIs("Cinnamon") || desktopIs("MATE") ||
             desktopIs("Budgie") || desktopIs("Pantheon") || desktopIs("LXDE")) {
    out.insert(out.end(), {gio, gnome});
  } else {
    out.insert(out.end(), {gio, kde5, kde, exo, gnome});
  }
  return out;
}

// 0 started, an errno value otherwise.
int spawn(const Command& command, pid_t* pid) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const int rc = posix_spawnp(pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

}  // namespace

int32_t Os_OpenUrl(const std::string& url) {
  if (url.empty() || Os_UrlHasControlCharacters(url)) return kOpenUrlFailed;
  // "--" would not help xdg-open; a leading '-' could read as an option of the opener.
  if (url[0] == '-') return kOpenUrlFailed;
  if (g_urlHandler) return g_urlHandler(url);
  pid_t pid = 0;
  bool started = false, failed = false;
  for (const Command& command : openers(url)) {
    const int rc = spawn(command, &pid);
    if (rc == 0) {
      started = true;
      break;
    }
    // A program that is not on this machine (or not runnable) is passed over for the next one.
    if (g_urlOpener || (rc != ENOENT && rc != EACCES && rc != ENOTDIR && rc != ENOEXEC)) {
      failed = true;
      break;
    }
  }
  if (!started) return failed || g_urlOpener ? kOpenUrlFailed : kOpenUrlNoOpener;
  // The launch does not wait for the browser; openers that ended before are reaped here.
  static std::vector<pid_t> running;
  running.push_back(pid);
  for (size_t i = 0; i < running.size();) {
    if (waitpid(running[i], nullptr, WNOHANG) != 0)
      running.erase(running.begin() + long(i));
    else
      ++i;
  }
  return kOpenUrlStarted;
}

std::string Os_LocaleLanguage() {
  const std::string l = localeName();
  if (l.empty() || l == "C" || l == "POSIX") return {};
  const size_t end = l.find_first_of("_.@");
  return l.substr(0, end);
}

std::string Os_LocaleCountry() {
  const std::string l = localeName();
  const size_t us = l.find('_');
  if (us == std::string::npos) return {};
  const size_t end = l.find_first_of(".@", us);
  return l.substr(us + 1, end == std::string::npos ? std::string::npos : end - us - 1);
}

double Os_KernelVersion() {
  struct utsname u;
  if (uname(&u) != 0) return -1;
  int major = 0, minor = 0;
  if (std::sscanf(u.release, "%d.%d", &major, &minor) < 1) return -1;
  return double(major) * 65536.0 + double(minor);
}

bool Os_IsNetworkConnected() {
  DIR* d = opendir("/sys/class/net");
  if (!d) return false;
  bool up = false;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' || std::strcmp(e->d_name, "lo") == 0) continue;
    const std::string path = std::string("/sys/class/net/") + e->d_name + "/operstate";
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[16] = {};
      const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
      std::fclose(f);
      if (n >= 2 && std::strncmp(buf, "up", 2) == 0) up = true;
    }
  }
  closedir(d);
  return up;
}

int32_t Os_UnflattenFiles(const std::string& folderIn) {
  const std::string folder = folderIn.empty() ? "." : folderIn;
  DIR* d = opendir(folder.c_str());
  if (!d) return 0;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;  // hidden
    const std::string name = e->d_name;
    if (name.size() > 2047 || name.find('@') == std::string::npos) continue;
    struct stat st;
    const std::string path = folder + "/" + name;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), W_OK) != 0) continue;
    names.push_back(name);
  }
  closedir(d);
  int32_t moved = 0;
  for (const std::string& name : names) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = name.find('@', start)) != std::string::npos; start = at + 1)
      parts.push_back(name.substr(start, at - start));
    parts.push_back(name.substr(start));
    bool ok = true;
    for (const std::string& p : parts) ok = ok && isPlainPart(p);
    if (!ok) continue;  // an empty, "." or ".." part would leave or confuse the folder
    std::string target = folder;
    for (size_t i = 0; i + 1 < parts.size() && ok; ++i) {
      target += "/" + parts[i];
      mkdir(target.c_str(), 0755);
      // A link named like the folder could lead the file out of the working folder.
      struct stat fst;
      ok = lstat(target.c_str(), &fst) == 0 && S_ISDIR(fst.st_mode);
    }
    if (!ok) continue;
    target += "/" + parts.back();
    // Never over a file already there: the move would lose it.
    if (renameat2(AT_FDCWD, (folder + "/" + name).c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
      ++moved;
  }
  return moved;
}
