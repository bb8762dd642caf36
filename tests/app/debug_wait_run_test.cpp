// A whole run with -debugwait and a debugger on loopback in a thread of its own: no event of the
// first room runs before the debugger has connected and sent its breakpoints.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "core/console.h"
#include "support/whole_run.h"
#include "vm/debug_link.h"
#include "support/loopback.h"

namespace {

using namespace wadbuild;

std::atomic<int> g_creates{0};
FunctionRef g_gameEnd{"game_end", 0};

RValue* fish_create(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  ++g_creates;
  Builtin_Do(g_gameEnd, self);
  return result;
}

FunctionRef g_ids[1];
CompiledEntry g_table[] = {{"ars_Object_obj_fish_Create_0", fish_create, &g_ids[0]}};
FunctionRef* g_functions[] = {&g_gameEnd, nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables{0, 0, 1, g_variables, g_functions, g_table};

std::vector<uint8_t> gameFile() {
  return WholeRun_OneObjectGame("obj_fish", {{0, 0, 0}}, 10, 10, g_tables);
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}


// How long the test's own side waits for the run before it gives up (only a broken run takes it).
constexpr std::chrono::seconds kBound{60};

// A flag the run's side sets and the test's other thread waits on.
class Flag {
 public:
  void Set() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      set_ = true;
    }
    changed_.notify_all();
  }
  bool IsSet() {
    std::lock_guard<std::mutex> hold(mutex_);
    return set_;
  }
  // False when the bound passed first.
  bool WaitFor(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, bound, [&] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// Stands for the release console during a run; another thread waits for a line on it.
class WatchedConsole : public tagIConsole {
 public:
  bool IsAvailable() override { return true; }
  void Write(const char* text, size_t length) override {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      written_.append(text, length);
    }
    changed_.notify_all();
  }
  // After the run: a waiter stops waiting.
  void Close() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }
  // True once the line was written; false when the console closed or the bound passed first.
  bool WaitFor(const std::string& line, std::chrono::seconds bound) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait_for(hold, bound, [&] { return closed_ || written_.find(line) != std::string::npos; });
    return written_.find(line) != std::string::npos;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string written_;
  bool closed_ = false;
};

// Ends a run the test's other side has given up on, as a user would: a signal. A run that
// ignores it fails the program at once instead of holding it.
void EndTheRun(Flag& ended, int signal = SIGTERM) {
  ::kill(::getpid(), signal);
  if (ended.WaitFor(kBound)) return;
  std::fprintf(stderr, "the run waiting for a debugger did not end on signal %d\n", signal);
  std::_Exit(1);
}

class DebugWaitRun : public WholeRunTest {
 protected:
  DebugWaitRun() : WholeRunTest(&g_tables) {}
  void SetUp() override {
    WholeRunTest::SetUp();
    g_creates = 0;
    BreakpointsReceived = false;  // as in a new process
    writeGame(gameFile());
  }
  void TearDown() override {
    // The process's exit would close the link; the next test starts without it.
    DebugServer_Destroy();
    WaitForDebugger = false;
    WholeRunTest::TearDown();
  }
};

TEST_F(DebugWaitRun, TheFirstRoomStartsOnlyAfterTheDebuggerSentItsBreakpoints) {
  // A debugger that waits for the login's answer, and one whose login and breakpoints arrive in
  // one read.
  for (const bool together : {false, true}) {
    SCOPED_TRACE(together ? "login and breakpoints in one write" : "breakpoints after the answer");
    g_creates = 0;
    BreakpointsReceived = false;
    const int port = Loopback_FreePort();
    ASSERT_GT(port, 0);
    int createsWhileConnected = -1;
    bool connected = false, answered = false;
    Flag ended;
    std::thread debugger([&] {
      using namespace std::chrono;
      const auto until = steady_clock::now() + kBound;
      int fd = -1;
      while (steady_clock::now() < until && !ended.IsSet()) {
        fd = Loopback_Connect(port);
        if (fd >= 0) break;
        // Not listening yet: the run is still starting.
        if (ended.WaitFor(milliseconds(5))) return;
      }
      if (fd < 0) {
        EndTheRun(ended);
        return;
      }
      connected = true;
      std::vector<uint8_t> login, breakpoints;
      for (uint32_t w : {0xCAFEBABEu, 0xDEAFBEADu, 16u, 0u}) Put32(&login, w);
      for (uint32_t w : {0xBE11C0DEu, 44u, 20u, 9u, 0u}) Put32(&breakpoints, w);
      if (together) {
        login.insert(login.end(), breakpoints.begin(), breakpoints.end());
        createsWhileConnected = g_creates;
        ::send(fd, login.data(), login.size(), MSG_NOSIGNAL);
      } else {
        ::send(fd, login.data(), login.size(), MSG_NOSIGNAL);
        // The 18-byte greeting of the accept, then the login's 12-byte answer: the game has taken
        // the login and still waits.
        uint8_t answer[18 + 12];
        size_t got = 0;
        while (got < sizeof answer && steady_clock::now() < until) {
          pollfd p{fd, POLLIN, 0};
          if (::poll(&p, 1, 10) <= 0) continue;
          const ssize_t r = ::recv(fd, answer + got, sizeof answer - got, 0);
          if (r <= 0) break;
          got += size_t(r);
        }
        answered = got == sizeof answer;
        createsWhileConnected = g_creates;
        ::send(fd, breakpoints.data(), breakpoints.size(), MSG_NOSIGNAL);
      }
      // Keep the connection until the run has ended (reading whatever it sends).
      uint8_t buf[4096];
      while (!ended.IsSet() && steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) break;
      }
      ::close(fd);
      if (!ended.WaitFor(duration_cast<milliseconds>(until - steady_clock::now()))) EndTheRun(ended);
    });
    Runner_Options() = CommandLineOptions{};
    const int code = run("-noerrors -debugport " + std::to_string(port) + " -debugwait");
    ended.Set();
    debugger.join();
    Runner_Shutdown();
    DebugServer_Destroy();
    WaitForDebugger = false;
    EXPECT_EQ(code, 0) << log;
    ASSERT_TRUE(connected) << "no debugger connected in time";
    EXPECT_TRUE(together || answered) << "the login was never answered";
    EXPECT_EQ(createsWhileConnected, 0);
    EXPECT_EQ(g_creates, 1);
  }
}

// Nobody connects: the user ends the waiting game as at any other time, and no event runs.
TEST_F(DebugWaitRun, AGameWaitingForADebuggerEndsOnSigtermAndSigint) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    const int port = Loopback_FreePort();
    ASSERT_GT(port, 0);
    WatchedConsole console;
    tagIConsole* const saved = ReleaseConsole;
    ReleaseConsole = &console;
    Flag ended;
    bool waited = false;
    std::thread user([&] {
      waited = console.WaitFor("Waiting for debugger to connect...", kBound);
      if (waited || !ended.IsSet()) EndTheRun(ended, signal);
    });
    Runner_Options() = CommandLineOptions{};
    const int code = run("-noerrors -debugport " + std::to_string(port) + " -debugwait");
    ended.Set();
    console.Close();
    user.join();
    ReleaseConsole = saved;
    Runner_Shutdown();
    DebugServer_Destroy();
    WaitForDebugger = false;
    EXPECT_TRUE(waited) << "the game never said it waits";
    EXPECT_EQ(code, 0) << log;
    EXPECT_EQ(g_creates, 0);
  }
}

}  // namespace
