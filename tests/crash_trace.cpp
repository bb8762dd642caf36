// Linked into every test program of a plain build: a test program that dies of a signal names the
// case it was running and prints its stack to stderr, so an intermittent crash in a whole-program
// run says where it happened. (A sanitizer build keeps the sanitizer's own report.)
#include <execinfo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void put(const char* s) {
  if (write(STDERR_FILENO, s, strlen(s)) < 0) return;
}

void onSignal(int sig) {
  put("\n*** test program caught signal ");
  put(strsignal(sig));
  // Not async-signal-safe in general, but the process is ending and the names are already built.
  if (const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info()) {
    put(" in ");
    put(t->test_suite_name());
    put(".");
    put(t->name());
  }
  put("\n");
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
  signal(sig, SIG_DFL);
  raise(sig);
}

struct Install {
  Install() {
    void* warm[1];
    backtrace(warm, 1);  // loads the unwinder now, not inside the handler
    static char stack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = stack;
    ss.ss_size = sizeof stack;
    sigaltstack(&ss, nullptr);
    for (int sig : kSignals) {
      struct sigaction sa {};
      sa.sa_handler = onSignal;
      sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
      sigemptyset(&sa.sa_mask);
      sigaction(sig, &sa, nullptr);
    }
  }
} install;

}  // namespace
