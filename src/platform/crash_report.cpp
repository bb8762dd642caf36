/*
 * Turns a fatal signal into a report on standard output and, when a folder is set, a dump file,
 * then ends the process. CrashReport_Install stores folder, size flag and hooks in file-level
 * variables before registering the handler, since a signal handler receives no arguments of ours.
 * On a crash the handler prints the report, creates the folders, writes the dump through put under
 * a temporary name and renames it. put keeps the first write failure in a shared variable, which
 * decides whether that rename happens.
 */
#include "platform/crash_report.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;

// A plain array, so the handler reads it without touching a std::string. An empty string turns
// dump files off.
char g_folder[1024];
bool g_full = false;
bool g_installed = false;
CrashReportHooks g_hooks;
void* g_altStack = nullptr;
// Entry i belongs to kSignals[i]; CrashReport_Install fills it and CrashReport_Uninstall puts it
// back.
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

// The first error of a write to the dump file; 0 while every write went through.
int g_writeError = 0;

void put(int fd, const char* s) {
  if (!s) return;
  size_t n = std::strlen(s);
  while (n > 0) {
    const ssize_t w = write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // Only the first failure is kept, so later ones cannot hide the cause. A write of zero bytes
      // sets no errno and is recorded as EIO.
      if (g_writeError == 0) g_writeError = w < 0 ? errno : EIO;
      return;
    }
    s += w;
    n -= size_t(w);
  }
}

// Fills the buffer from the right, so 11 with 8 digits gives "0000000b". digits may be at most 16,
// and higher digits of v are dropped.
void putHex(int fd, uint64_t v, int digits) {
  char buf[17];
  static const char* hex = "0123456789abcdef";
  for (int i = digits - 1; i >= 0; --i, v >>= 4) buf[i] = hex[v & 15];
  buf[digits] = 0;
  put(fd, buf);
}

// 36 characters and a terminator, from /dev/urandom (safe inside the handler).
bool uuidText(char out[37]) {
  uint8_t b[16];
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = read(fd, b, sizeof b);
  close(fd);
  if (n != ssize_t(sizeof b)) return false;
  // Stamps the version 4 and variant bits over the random ones: 0xAB in byte 6 becomes 0x4B, 0xFF
  // in byte 8 becomes 0xBF.
  b[6] = uint8_t((b[6] & 0x0F) | 0x40);
  b[8] = uint8_t((b[8] & 0x3F) | 0x80);
  static const char* hex = "0123456789abcdef";
  int k = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out[k++] = '-';
    out[k++] = hex[b[i] >> 4];
    out[k++] = hex[b[i] & 15];
  }
  out[k] = 0;
  return true;
}

// Leaves out empty when the result does not fit, which callers must take as failure.
void joinPath(char* out, size_t cap, const char* folder, const char* uuid) {
  out[0] = 0;
  const size_t fl = std::strlen(folder), ul = std::strlen(uuid);
  // The 1 is for a separator, the 5 for ".dmp" and its terminator.
  if (fl + 1 + ul + 5 >= cap) return;
  std::memcpy(out, folder, fl);
  size_t k = fl;
  if (fl > 0 && folder[fl - 1] != '/' && folder[fl - 1] != '\\') out[k++] = '/';
  std::memcpy(out + k, uuid, ul);
  k += ul;
  std::memcpy(out + k, ".dmp", 5);
}

void putDecimal(int fd, int64_t v) {
  char buf[24];
  int k = int(sizeof buf);
  buf[--k] = 0;
  const bool negative = v < 0;
  // Negating as unsigned keeps the smallest int64_t defined; its magnitude 2^63 has no signed
  // form.
  uint64_t u = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  do buf[--k] = char('0' + u % 10), u /= 10;
  while (u && k > 1);
  if (negative) buf[--k] = '-';
  put(fd, buf + k);
}

// A broken list cannot keep the handler going for ever.
constexpr int32_t kMaxFrames = 512;

void writeReport(int fd) {
  put(fd, "\nException detected during headless!\nARS stack frame is!\n");
  const char* name = nullptr;
  int32_t line = -1;
  for (int32_t d = 0; g_hooks.scriptFrame && d < kMaxFrames && g_hooks.scriptFrame(d, &name, &line); ++d) {
    // As the call-stack query gives them: the name, then ":" and the line counted from 1.
    put(fd, name ? name : "");
    if (line >= 0) put(fd, ":"), putDecimal(fd, int64_t(line) + 1);
    put(fd, "\n");
  }
  if (g_hooks.failingFunction) {
    const char* name = g_hooks.failingFunction();
    if (name && *name) put(fd, "Failing function is\n"), put(fd, name), put(fd, "\n");
  }
}

// Every folder of the path, an existing one is fine; only mkdir, which a handler may call.
void makeFolders(const char* folder) {
  char partial[sizeof g_folder];
  size_t n = 0;
  for (size_t i = 0; n + 1 < sizeof partial; ++i) {
    const char c = folder[i];
    // For "/a/b" the leading slash is only copied, as n is still 0; then "/a" and "/a/b" are made
    // in turn.
    if ((c == '/' || c == 0) && n > 0) {
      partial[n] = 0;
      mkdir(partial, 0700);
    }
    if (c == 0) break;
    partial[n++] = c;
  }
}

void handler(int sig, siginfo_t* info, void*) {
  writeReport(STDOUT_FILENO);
  char uuid[37];
  if (g_folder[0] && uuidText(uuid)) {
    put(STDOUT_FILENO, "CreateMiniDump called...\nminidump - ");
    put(STDOUT_FILENO, uuid);
    put(STDOUT_FILENO, "\n");
    char path[1100], temp[1110];
    makeFolders(g_folder);
    joinPath(path, sizeof path, g_folder, uuid);
    // Written under a temporary name and renamed once whole, so a dump is never seen cut off.
    const size_t pathLength = std::strlen(path);
    std::memcpy(temp, path, pathLength);
    std::memcpy(temp + pathLength, ".tmp", 5);
    // O_EXCL and O_NOFOLLOW make the open fail on an existing file or a symbolic link instead of
    // writing through it.
    const int fd = path[0] ? open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    if (fd < 0) {
      // Saved first, because the writes below may change errno.
      const int error = errno;
      put(STDOUT_FILENO, "CreateFile ");
      put(STDOUT_FILENO, path);
      put(STDOUT_FILENO, " failed. Error: ");
      putDecimal(STDOUT_FILENO, error);
      put(STDOUT_FILENO, " \n");
    } else {
      g_writeError = 0;  // from here on only the dump is written
      put(fd, "signal ");
      putHex(fd, uint64_t(sig), 8);
      put(fd, " address 0x");
      putHex(fd, uint64_t(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr)), 16);
      put(fd, "\n");
      writeReport(fd);
      put(fd, "backtrace:\n");
      void* frames[64];
      const int n = backtrace(frames, g_full ? 64 : 32);
      backtrace_symbols_fd(frames, n, fd);
      // The backtrace writes report nothing: a write after them fails too when they could not.
      put(fd, "end of dump\n");
      int error = g_writeError;
      // Each step runs only if no error came before, except close, which must release the
      // descriptor either way. Thus the rename happens only after the data was written, synced and
      // closed.
      if (error == 0 && fsync(fd) != 0) error = errno;
      if (close(fd) != 0 && error == 0) error = errno;
      if (error == 0 && rename(temp, path) != 0) error = errno;
      if (error != 0) {
        unlink(temp);
        put(STDOUT_FILENO, "WriteFile ");
        put(STDOUT_FILENO, path);
        put(STDOUT_FILENO, " failed. Error: ");
        putDecimal(STDOUT_FILENO, error);
        put(STDOUT_FILENO, " \n");
      } else {
        // Syncing the folder makes the rename itself durable, not just the file's contents. A
        // failure here is ignored, as the dump already has its final name.
        const int folder = open(g_folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) fsync(folder), close(folder);
        put(STDOUT_FILENO, "Minidump created.\nMinidump filepath is ");
        put(STDOUT_FILENO, path);
        put(STDOUT_FILENO, ".\n");
      }
    }
  }
  put(STDOUT_FILENO, "Exception happened code=");
  putHex(STDOUT_FILENO, uint64_t(sig), 8);
  put(STDOUT_FILENO, " address=0x");
  putHex(STDOUT_FILENO, uint64_t(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr)), 16);
  put(STDOUT_FILENO, "\n");
  // Skips atexit handlers and static destructors, which might touch the state that just crashed.
  _exit(1);
}

}  // namespace

std::string CrashReport_DumpPath(const std::string& folder, const std::string& uuid) {
  char path[1100];
  joinPath(path, sizeof path, folder.c_str(), uuid.c_str());
  return path;
}

std::string CrashReport_NewUuid() {
  char u[37];
  return uuidText(u) ? std::string(u) : std::string();
}

bool CrashReport_Install(const std::string& folder, bool full, const CrashReportHooks& hooks) {
  // The folder is made when a dump is written: a run that never crashes leaves none.
  if (folder.size() >= sizeof g_folder) return false;
  std::memcpy(g_folder, folder.c_str(), folder.size() + 1);
  g_full = full;
  g_hooks = hooks;
  // A repeated call has replaced the settings by now and must not register again: g_previous would
  // then hold our own handler instead of the original one.
  if (g_installed) return true;
  void* warm[1];
  backtrace(warm, 1);  // loads the unwinder now, not inside the handler
  g_altStack = std::malloc(kAltStackSize);
  if (!g_altStack) return false;
  stack_t ss{};
  ss.ss_sp = g_altStack;
  ss.ss_size = kAltStackSize;
  if (sigaltstack(&ss, nullptr) != 0) return false;
  struct sigaction sa{};
  sa.sa_sigaction = handler;
  // SA_ONSTACK lets the handler run even when the normal stack has overflowed. SA_RESETHAND
  // restores the default action on entry, so a repeat of the same signal does not enter the
  // handler again.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
  g_installed = true;
  return true;
}

void CrashReport_MoveFolder(const std::string& from, const std::string& to) {
  // Does nothing unless dumps currently go to from, so a folder set in the meantime is kept.
  if (from != g_folder || to.size() >= sizeof g_folder) return;
  std::memcpy(g_folder, to.c_str(), to.size() + 1);
}

void CrashReport_Uninstall() {
  // Without a current install g_previous holds nothing to restore, and stale entries could replace
  // handlers set since.
  if (!g_installed) return;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_installed = false;
}
