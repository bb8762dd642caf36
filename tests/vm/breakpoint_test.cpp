#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cstring>
#include "core/clock.h"
#include "io/net_socket.h"
#include "vm/debug_link.h"

#include "runner/neighbours.h"
#include "runner/runner_state.h"
#include "support/loopback.h"
#include "vm/vm_fixture.h"
#include "vm/vm_format.h"
#include "world/game_state.h"
#include "world/room_transition.h"

namespace {

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}

std::vector<uint8_t> Packet(uint32_t command, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> p;
  Put32(&p, 0xBE11C0DE);
  Put32(&p, 44);
  Put32(&p, static_cast<uint32_t>(16 + body.size()));
  Put32(&p, command);
  p.insert(p.end(), body.begin(), body.end());
  return p;
}

// An interpreted game with a connected debugger.
class VmBreakpoints : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    ASSERT_TRUE(build({{"code", source}}));
    ASSERT_TRUE(DebugServer_Create(0, ""));
    fd = Loopback_Connect(DebugServer_Port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(Read(18), 18u);
    std::vector<uint8_t> login;
    Put32(&login, 0xCAFEBABE);
    Put32(&login, 0xDEAFBEAD);
    Put32(&login, 16);
    Put32(&login, 0);
    ::send(fd, login.data(), login.size(), MSG_NOSIGNAL);
    ASSERT_EQ(Read(12), 12u);
    code = entry(0);
  }
  void TearDown() override {
    ::close(fd);
    DebugServer_Destroy();
    DebugPaused = false;
    Run_Paused = false;
    VmTest::TearDown();
  }
  size_t Read(size_t n) {
    size_t got = 0;
    const int64_t until = Clock_Now() + 3000000;
    while (got < n && Clock_Now() < until) {
      DebugServer_Tick();
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      uint8_t buf[256];
      ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - got), 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    return got;
  }
  void Send(const std::vector<uint8_t>& p) { ::send(fd, p.data(), p.size(), MSG_NOSIGNAL); }
  uint64_t At(int32_t offset) {
    return reinterpret_cast<uintptr_t>(code->bytecode->code) + static_cast<uint64_t>(offset);
  }
  uint32_t WordAt(int32_t offset) {
    uint32_t w;
    std::memcpy(&w, code->bytecode->code + offset, 4);
    return w;
  }
  struct Request {
    uint64_t location;
    bool set;
    std::vector<uint32_t> condition = {};  // code words; none for an unconditional breakpoint
  };
  void SetBreakpoints(const std::vector<Request>& list) {
    std::vector<uint8_t> body;
    Put32(&body, static_cast<uint32_t>(list.size()));
    for (const Request& q : list) {
      Put32(&body, static_cast<uint32_t>(q.location));
      Put32(&body, static_cast<uint32_t>(q.location >> 32));
      Put32(&body, q.set ? 1 : 0);
      if (q.condition.empty()) {
        Put32(&body, 0);
        continue;
      }
      // A watch record without its id: source text, code, no fixups and no strings.
      std::vector<uint8_t> block;
      Put32(&block, 2);
      block.insert(block.end(), {'c', 0});
      Put32(&block, static_cast<uint32_t>(q.condition.size() * 4));
      for (uint32_t w : q.condition) Put32(&block, w);
      for (int k = 0; k < 4; ++k) Put32(&block, 0);
      Put32(&body, static_cast<uint32_t>(block.size()));
      body.insert(body.end(), block.begin(), block.end());
    }
    Send(Packet(9, body));
    Serve();
  }
  // Serves the link for a while, so what the test sent has arrived and been handled.
  void Serve() {
    for (int k = 0; k < 40; ++k) {
      DebugServer_Tick();
      ::poll(nullptr, 0, 1);
    }
  }

  std::string source = "push.i 2\npush.i 3\nadd.i.i\nconv.i.v\nret.v";
  int fd = -1;
  CCode* code = nullptr;
};

TEST_F(VmBreakpoints, TableKeepsFirstEntryAndRefusesBadLocations) {
  const uint32_t own = WordAt(4);
  SetBreakpoints({{At(4), true}, {At(4), true}, {At(2), true}, {At(4) + 100000, true}});
  EXPECT_EQ(Breakpoint_Count(), 1);
  EXPECT_EQ(WordAt(4), kBreakpointWord);  // armed after the service
  Breakpoints_Disarm();
  EXPECT_EQ(WordAt(4), own);
  SetBreakpoints({{At(0), true}, {At(0), false}});
  EXPECT_EQ(Breakpoint_Count(), 1);
  EXPECT_EQ(WordAt(0), 0x84020002u);
}

TEST_F(VmBreakpoints, AHitPausesThenRunsTheOverwrittenInstructionOnce) {
  SetBreakpoints({{At(8), true}});  // the add
  // The debugger resumes the game once it sees it held.
  std::thread debugger([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Send(Packet(4, {}));
  });
  RValue v = run(0);
  debugger.join();
  EXPECT_DOUBLE_EQ(RValue_ToReal(&v), 5);
  EXPECT_FALSE(DebugPaused);
  EXPECT_EQ(WordAt(8), kBreakpointWord);  // armed again after the instruction ran
}

// A condition decides: a false value runs on and the overwritten add runs once; a true value or
// one that cannot be evaluated holds the game until the debugger resumes it.
TEST_F(VmBreakpoints, AConditionDecidesWhetherTheHitPauses) {
  struct Row {
    const char* what;
    std::vector<uint32_t> condition;
    bool pauses;
  };
  const Row rows[] = {
      {"zero", {0x84000000u, 0x07520000u}, false},               // push.i 0, conv.i.v
      {"one", {0x84000001u, 0x07520000u}, true},                 // push.i 1, conv.i.v
      {"fails", {0x84000001u, 0x84000000u, 0x09220000u}, true},  // 1 / 0
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetBreakpoints({{At(8), false}});
    SetBreakpoints({{At(8), true, row.condition}});
    ASSERT_EQ(Breakpoint_Count(), 1);
    std::atomic<bool> done{false};
    std::atomic<uint32_t> pausedWord{0xFFFFFFFFu};
    // The game is held when the run has not ended after a while: the debugger then asks for the
    // execution state, whose first word says paused, and resumes the game.
    std::thread debugger([&] {
      const int64_t until = Clock_Now() + 1000000;
      while (!done && Clock_Now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (done) return;
      std::vector<uint8_t> flags;
      Put32(&flags, 0);
      Send(Packet(11, flags));
      uint8_t head[16];
      size_t got = 0;
      while (got < sizeof head) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0) break;
        const ssize_t r = ::recv(fd, head + got, sizeof head - got, 0);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
      }
      if (got == sizeof head) {
        uint32_t w;
        std::memcpy(&w, head + 12, 4);
        pausedWord = w;
      }
      Send(Packet(4, {}));
    });
    RValue v = run(0);
    done = true;
    debugger.join();
    // The rest of the execution-state reply.
    for (int k = 0; k < 5; ++k) {
      uint8_t drain[4096];
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) break;
      if (::recv(fd, drain, sizeof drain, 0) <= 0) break;
    }
    EXPECT_DOUBLE_EQ(RValue_ToReal(&v), 5);
    EXPECT_EQ(pausedWord.load(), row.pauses ? 1u : 0xFFFFFFFFu);
    EXPECT_FALSE(DebugPaused);
    EXPECT_EQ(WordAt(8), kBreakpointWord);
  }
}

// A break word inside a condition is passed over: a true condition holds the game once, and a
// debugger that leaves while it is held lets it go; a false one never holds it and the
// overwritten add still runs once. Each wait is bounded: a game held when it should not be is
// let go by the test (a run, or a quit when no debugger is left) and counted.
TEST_F(VmBreakpoints, ABreakInsideAConditionHoldsTheGameAtMostOnce) {
  enum Debugger { kNothing, kResumes, kLeaves };
  struct Row {
    const char* what;
    uint32_t value;
    Debugger debugger;
  };
  const Row rows[] = {
      {"true, the debugger resumes", 1, kResumes},
      {"false", 0, kNothing},
      {"true, the debugger leaves", 1, kLeaves},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // break, push.i value, conv.i.v
    SetBreakpoints({{At(8), false}});
    SetBreakpoints({{At(8), true, {kBreakpointWord, 0x84000000u | row.value, 0x07520000u}}});
    ASSERT_EQ(Breakpoint_Count(), 1);
    std::atomic<bool> done{false};
    std::atomic<bool> heldTooLong{false};
    std::thread debugger([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (row.debugger == kLeaves) ::shutdown(fd, SHUT_RDWR);
      if (row.debugger == kResumes) Send(Packet(4, {}));
      const int64_t until = Clock_Now() + 1500000;
      while (!done && Clock_Now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (done) return;
      heldTooLong = true;
      if (row.debugger == kLeaves)
        Run_QuitAsked = true;
      else
        Send(Packet(4, {}));
    });
    RValue v = run(0);
    done = true;
    debugger.join();
    Run_QuitAsked = false;
    EXPECT_DOUBLE_EQ(RValue_ToReal(&v), 5);
    EXPECT_FALSE(heldTooLong);
    EXPECT_FALSE(DebugPaused);
  }
}

// A breakpoint set before its code first runs (as when the debugger waits for the game to start)
// holds on each instruction: the code is prepared from its own words, not the break word.
TEST_F(VmBreakpoints, ABreakpointInCodeNotYetRunLeavesItsCodeWhole) {
  const std::vector<uint32_t> never = {0x84000000u, 0x07520000u};  // push.i 0, conv.i.v
  for (int32_t offset = 0; offset < 20; offset += 4) {
    SCOPED_TRACE(offset);
    ASSERT_TRUE(build({{"code", source}}));
    code = entry(0);
    const uint32_t own = WordAt(offset);
    SetBreakpoints({{At(offset), true, never}});
    ASSERT_EQ(WordAt(offset), kBreakpointWord);
    std::string error;
    RValue v = RValue_Undefined();
    try {
      v = run(0);
    } catch (const VXARSException& e) {
      error = e.message;
    }
    EXPECT_EQ(v.Kind() == VALUE_REAL ? v.real : -1.0, 5.0) << error;
    EXPECT_EQ(WordAt(offset), kBreakpointWord);
    SetBreakpoints({{At(offset), false}});
    EXPECT_EQ(WordAt(offset), own);
  }
}

class VmManyBreakpoints : public VmBreakpoints {
 protected:
  VmManyBreakpoints() {
    source.clear();
    for (int k = 0; k < 90; ++k) source += "push.i 1\nconv.i.v\npopz.v\n";
    source += "push.i 0\nconv.i.v\nret.v";
  }
};

TEST_F(VmManyBreakpoints, TheTableHoldsAtMost255) {
  std::vector<Request> list;
  for (int32_t k = 0; k < 256; ++k) list.push_back({At(4 * k), true});
  const uint32_t last = WordAt(4 * 255);
  SetBreakpoints(list);
  EXPECT_EQ(Breakpoint_Count(), 255);
  EXPECT_EQ(WordAt(4 * 254), kBreakpointWord);
  EXPECT_EQ(WordAt(4 * 255), last);  // the 256th was refused
  // With one removed there is room again.
  SetBreakpoints({{At(0), false}, {At(4 * 255), true}});
  EXPECT_EQ(Breakpoint_Count(), 255);
  EXPECT_EQ(WordAt(4 * 255), kBreakpointWord);
}

TEST_F(VmBreakpoints, ADisconnectTakesEveryBreakpointAndPutsTheWordsBack) {
  const uint32_t own = WordAt(4);
  SetBreakpoints({{At(4), true}, {At(8), true}});
  ASSERT_EQ(WordAt(4), kBreakpointWord);
  ::close(fd);
  fd = -1;
  for (int k = 0; k < 200 && Breakpoint_Count() > 0; ++k) {
    DebugServer_Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(Breakpoint_Count(), 0);
  EXPECT_EQ(WordAt(4), own);
  EXPECT_NE(WordAt(8), kBreakpointWord);
}

// The debugger's restart leaves the breakpoints disarmed, ignores a game end meanwhile, and the
// frame loop's restart arms them again.
TEST_F(VmBreakpoints, RestartKeepsBreakpointsDisarmedUntilTheGameRestarted) {
  const int32_t savedChange = Run_RoomChange;
  const uint32_t own = WordAt(8);
  SetBreakpoints({{At(8), true}});
  ASSERT_EQ(WordAt(8), kBreakpointWord);
  Send(Packet(14, {}));
  Serve();
  EXPECT_TRUE(DebugRestartPending);
  EXPECT_EQ(WordAt(8), own);
  EXPECT_EQ(Run_RoomChange, kRoomChangeRestart);
  RequestGameEnd();
  EXPECT_EQ(Run_RoomChange, kRoomChangeRestart);
  Neighbours_RunStage(RunnerStage::GameRestart);
  EXPECT_FALSE(DebugRestartPending);
  EXPECT_EQ(WordAt(8), kBreakpointWord);
  Run_RoomChange = savedChange;
}

}  // namespace
