#include "vm/debug_link.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/clock.h"
#include "core/error_display.h"
#include "core/gc.h"
#include "core/value_ops.h"
#include "io/net_socket.h"
#include "runner/runner_state.h"
#include "script/builtins_debug.h"
#include "script/method_values.h"
#include "script/script_table.h"
#include "script/variable_names.h"
#include "vm/debug_examine.h"
#include "vm/debug_watch.h"
#include "vm/vm_exec.h"
#include "vm/vm_format.h"
#include "vm/vm_install.h"
#include "support/loopback.h"

namespace {

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A debugger on loopback: the test serves the link between its own reads.
class DebugLink : public ::testing::Test {
 protected:
  void SetUp() override {
    Vm_Install();
    ASSERT_TRUE(DebugServer_Create(0, ""));
    port = DebugServer_Port();
    ASSERT_GT(port, 0);
    fd = Loopback_Connect(port);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> greeting = Read(18);
    ASSERT_EQ(greeting.size(), 18u);
    std::vector<uint8_t> login;
    Put32(&login, 0xCAFEBABE);
    Put32(&login, 0xDEAFBEAD);
    Put32(&login, 16);
    Put32(&login, 0);
    ASSERT_EQ(::send(fd, login.data(), login.size(), MSG_NOSIGNAL), 16);
    ASSERT_EQ(Read(12).size(), 12u);
    Serve();
    ASSERT_TRUE(DebuggerConnected);
  }
  void TearDown() override {
    if (fd >= 0) ::close(fd);
    DebugServer_Destroy();
    DebugPaused = false;
    Run_Paused = false;
    DebugQuitRequested = false;
    VM_StepMode = -1;
  }
  // Serves the link for a while, so what the test sent has arrived and been handled.
  void Serve() {
    for (int k = 0; k < 40; ++k) {
      DebugServer_Tick();
      ::poll(nullptr, 0, 1);
    }
  }
  // Reads n bytes (serving the link meanwhile); fewer when the engine closed the connection.
  std::vector<uint8_t> Read(size_t n) {
    std::vector<uint8_t> out;
    const int64_t until = Clock_Now() + 3000000;
    while (out.size() < n && Clock_Now() < until) {
      DebugServer_Tick();
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      uint8_t buf[4096];
      ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
      if (r <= 0) break;
      out.insert(out.end(), buf, buf + r);
    }
    return out;
  }
  std::vector<uint8_t> Reply() {
    std::vector<uint8_t> head = Read(8);
    if (head.size() < 8) return head;
    std::vector<uint8_t> rest = Read(Word(head, 4) - 8);
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
  }
  void SendPacket(uint32_t command, const std::vector<uint8_t>& body, int32_t lengthAdjust = 0) {
    std::vector<uint8_t> p;
    Put32(&p, 0xBE11C0DE);
    Put32(&p, 44);
    Put32(&p, static_cast<uint32_t>(16 + body.size() + lengthAdjust));
    Put32(&p, command);
    p.insert(p.end(), body.begin(), body.end());
    ASSERT_EQ(::send(fd, p.data(), p.size(), MSG_NOSIGNAL), static_cast<ssize_t>(p.size()));
  }
  bool ClosedByEngine() {
    const int64_t until = Clock_Now() + 3000000;
    while (Clock_Now() < until) {
      DebugServer_Tick();
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      uint8_t b;
      if (::recv(fd, &b, 1, 0) <= 0) return true;
    }
    return false;
  }

  int32_t port = 0;
  int fd = -1;
};

TEST_F(DebugLink, BatchEchoesEachCommandWithItsBody) {
  std::vector<uint8_t> body;
  Put32(&body, 3);
  Put32(&body, 15);  // picked instance
  Put32(&body, 19);  // a batch inside a batch: no body
  Put32(&body, 1);   // status, tag 7, flags 0
  Put32(&body, 7);
  Put32(&body, 0);
  SendPacket(19, body);
  std::vector<uint8_t> r = Reply();
  ASSERT_GE(r.size(), 44u);
  EXPECT_EQ(Word(r, 0), 0xBE11C0DEu);
  EXPECT_EQ(Word(r, 4), r.size());
  EXPECT_EQ(Word(r, 8), 19u);
  EXPECT_EQ(Word(r, 12), 3u);
  EXPECT_EQ(Word(r, 16), 15u);
  EXPECT_EQ(static_cast<int32_t>(Word(r, 20)), -1);
  EXPECT_EQ(Word(r, 24), 19u);
  EXPECT_EQ(Word(r, 28), 1u);
  EXPECT_EQ(Word(r, 32), 0u);  // not paused
  EXPECT_EQ(Word(r, 36), 7u);  // the tag
}

std::vector<uint8_t> Packet(uint32_t command, const std::vector<uint32_t>& body) {
  std::vector<uint8_t> p;
  Put32(&p, 0xBE11C0DE);
  Put32(&p, 44);
  Put32(&p, static_cast<uint32_t>(16 + 4 * body.size()));
  Put32(&p, command);
  for (uint32_t w : body) Put32(&p, w);
  return p;
}

// Commands are cut by the length their header gives, however the stream's reads fall: several in
// one write, or one split across two.
TEST_F(DebugLink, CommandsAreCutByTheirLengthWhateverTheReads) {
  struct Row {
    const char* what;
    std::vector<std::vector<uint8_t>> writes;
    uint32_t tag;
    uint32_t pausedInReply;
  };
  std::vector<uint8_t> grouped = Packet(3, {});
  for (const auto& p : {Packet(1, {41, 0}), Packet(4, {})}) grouped.insert(grouped.end(), p.begin(), p.end());
  const std::vector<uint8_t> status = Packet(1, {42, 0});
  const Row rows[] = {
      {"pause, status and run in one write", {grouped}, 41, 1},
      {"a status split 20 + 4",
       {std::vector<uint8_t>(status.begin(), status.begin() + 20),
        std::vector<uint8_t>(status.begin() + 20, status.end())},
       42,
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const auto& w : row.writes) {
      ASSERT_EQ(::send(fd, w.data(), w.size(), MSG_NOSIGNAL), static_cast<ssize_t>(w.size()));
      Serve();
    }
    std::vector<uint8_t> r = Reply();
    ASSERT_GE(r.size(), 20u);
    EXPECT_EQ(Word(r, 8), 1u);
    EXPECT_EQ(Word(r, 12), row.pausedInReply);
    EXPECT_EQ(Word(r, 16), row.tag);
    Serve();
    EXPECT_FALSE(DebugPaused);
    EXPECT_TRUE(DebuggerConnected);
  }
}

// A new debugger's login replaces the one attached, which may be half-open (its peer gone
// without a close): the newcomer is greeted, its command in the login's write is answered, and
// the earlier connection is closed.
TEST_F(DebugLink, ANewDebuggersLoginReplacesTheAttachedOne) {
  SendPacket(3, {});
  Serve();
  ASSERT_TRUE(DebugPaused);
  int earlier = Loopback_Connect(port);
  ASSERT_GE(earlier, 0);
  std::swap(fd, earlier);  // fd: the newcomer
  ASSERT_EQ(Read(18).size(), 18u) << "greeted, not refused";
  std::vector<uint8_t> write;
  for (uint32_t w : {0xCAFEBABEu, 0xDEAFBEADu, 16u, 0u}) Put32(&write, w);
  const std::vector<uint8_t> status = Packet(1, {43, 0});
  write.insert(write.end(), status.begin(), status.end());
  ASSERT_EQ(::send(fd, write.data(), write.size(), MSG_NOSIGNAL), static_cast<ssize_t>(write.size()));
  ASSERT_EQ(Read(12).size(), 12u);
  std::vector<uint8_t> r = Reply();
  ASSERT_GE(r.size(), 20u);
  EXPECT_EQ(Word(r, 12), 0u) << "the earlier debugger's pause went with it";
  EXPECT_EQ(Word(r, 16), 43u);
  EXPECT_TRUE(DebuggerConnected);
  std::swap(fd, earlier);
  EXPECT_TRUE(ClosedByEngine());
  std::swap(fd, earlier);
  ::close(earlier);
  Serve();
  EXPECT_TRUE(DebuggerConnected);
}

TEST_F(DebugLink, PauseRunAndStepWithoutBytecode) {
  SendPacket(3, {});
  Serve();
  EXPECT_TRUE(DebugPaused);
  EXPECT_TRUE(Run_Paused);
  SendPacket(3, {});
  Serve();
  EXPECT_TRUE(DebugPaused);
  std::vector<uint8_t> step;
  Put32(&step, 1);
  SendPacket(6, step);
  Serve();
  EXPECT_FALSE(DebugPaused);
  EXPECT_EQ(VM_StepMode, 1);
  EXPECT_EQ(VM_StepLine, -1);
}

TEST_F(DebugLink, SymbolsReplyWithoutAFileCarriesZero) {
  SendPacket(21, {});
  std::vector<uint8_t> r = Reply();
  ASSERT_EQ(r.size(), 12u);
  EXPECT_EQ(Word(r, 4), 12u);
  EXPECT_EQ(Word(r, 8), 0u);
}

TEST_F(DebugLink, MalformedPacketsCloseTheConnection) {
  struct Row {
    const char* what;
    std::vector<uint8_t> body;
    uint32_t command;
    int32_t adjust;
  };
  std::vector<uint8_t> hugeBatch;
  Put32(&hugeBatch, 1000000);
  std::vector<uint8_t> shortStatus;
  Put32(&shortStatus, 7);
  for (const Row& row : {Row{"a batch count beyond its bytes", hugeBatch, 19, 0},
                         Row{"a status without its flags", shortStatus, 1, 0},
                         Row{"a step without its kind", {}, 6, 0}}) {
    SendPacket(row.command, row.body, row.adjust);
    EXPECT_TRUE(ClosedByEngine()) << row.what;
    Serve();
    EXPECT_FALSE(DebuggerConnected) << row.what;
    TearDown();
    SetUp();
  }
}

TEST_F(DebugLink, QuitKeepsTheServerUntilTheDebuggerCloses) {
  SendPacket(20, {});
  Serve();
  EXPECT_TRUE(DebugQuitRequested);
  EXPECT_TRUE(DebugServer_Exists());
  ::close(fd);
  fd = -1;
  Serve();
  EXPECT_FALSE(DebugServer_Exists());
}

}  // namespace

namespace {

void PutText(std::vector<uint8_t>* out, const char* t) {
  Put32(out, static_cast<uint32_t>(std::strlen(t) + 1));
  out->insert(out->end(), t, t + std::strlen(t) + 1);
}

void PutWatch(std::vector<uint8_t>* out, uint32_t id, const std::vector<uint32_t>& code) {
  Put32(out, id);
  PutText(out, "source");
  Put32(out, static_cast<uint32_t>(code.size() * 4));
  for (uint32_t w : code) Put32(out, w);
  for (int k = 0; k < 4; ++k) Put32(out, 0);  // no fixups, no strings
}

TEST_F(DebugLink, WatchesAnswerTheirValueOrUnableToEvaluate) {
  std::vector<uint8_t> body;
  Put32(&body, 2);
  PutWatch(&body, 11, {0x84000007u, 0x07520000u});                // push.i 7, conv.i.v
  PutWatch(&body, 12, {0x84000001u, 0x84000000u, 0x09220000u});   // 1 / 0
  SendPacket(10, body);
  std::vector<uint8_t> r = Reply();
  ASSERT_GE(r.size(), 36u);
  EXPECT_EQ(Word(r, 12), 2u);
  EXPECT_EQ(Word(r, 16), 11u);
  EXPECT_EQ(Word(r, 20), 0u);  // a real
  double d;
  std::memcpy(&d, r.data() + 24, 8);
  EXPECT_DOUBLE_EQ(d, 7);
  EXPECT_EQ(Word(r, 32), 12u);
  EXPECT_EQ(Word(r, 36), 1u);  // a string
  const std::string text(reinterpret_cast<const char*>(r.data()) + 44, Word(r, 40) - 1);
  EXPECT_EQ(text, "Unable to evaluate");
}

TEST_F(DebugLink, AWatchThatNeverEndsUsesUpItsBudgetAndTheNextOneRuns) {
  std::vector<uint8_t> body;
  Put32(&body, 3);
  PutWatch(&body, 21, {0xB6000000u});                                       // b to itself
  PutWatch(&body, 22, {0x84000001u, 0xB77FFFFFu, 0x84000009u, 0x07520000u});  // push.i 1, bt back
  PutWatch(&body, 23, {0x84000007u, 0x07520000u});                            // push.i 7, conv.i.v
  SendPacket(10, body);
  std::vector<uint8_t> r = Reply();
  ASSERT_GE(r.size(), 12u);
  EXPECT_EQ(Word(r, 12), 3u);
  size_t at = 16;
  for (uint32_t id : {21u, 22u}) {
    ASSERT_GE(r.size(), at + 12);
    EXPECT_EQ(Word(r, at), id);
    EXPECT_EQ(Word(r, at + 4), 1u);  // a string
    const uint32_t n = Word(r, at + 8);
    ASSERT_GE(r.size(), at + 12 + n);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + at + 12, n - 1), "Unable to evaluate") << id;
    at += 12 + n;
  }
  ASSERT_GE(r.size(), at + 16);
  EXPECT_EQ(Word(r, at), 23u);
  EXPECT_EQ(Word(r, at + 4), 0u);  // a real
  double d;
  std::memcpy(&d, r.data() + at + 8, 8);
  EXPECT_DOUBLE_EQ(d, 7);
  EXPECT_FALSE(VM_BudgetOn);
}

// A break in a watch's code does not pause inside the handler of the watch packet: the pause
// loop served the link again from there, and a debugger leaving meanwhile had its connection
// freed under the handler that then answered on it.
TEST_F(DebugLink, ABreakInAWatchIsPassedOverAndTheDebuggerMayLeaveMeanwhile) {
  std::vector<uint8_t> body;
  Put32(&body, 1);
  PutWatch(&body, 31, {kBreakpointWord, 0x84000007u, 0x07520000u});  // break, push.i 7, conv.i.v
  SendPacket(10, body);
  ::shutdown(fd, SHUT_WR);  // the debugger leaves right after asking
  std::vector<uint8_t> r = Reply();
  ASSERT_GE(r.size(), 32u);
  EXPECT_EQ(Word(r, 16), 31u);
  EXPECT_EQ(Word(r, 20), 0u);  // a real
  double d;
  std::memcpy(&d, r.data() + 24, 8);
  EXPECT_DOUBLE_EQ(d, 7);
  EXPECT_FALSE(DebugPaused);
  EXPECT_TRUE(ClosedByEngine());
  EXPECT_FALSE(DebuggerConnected);
  EXPECT_TRUE(DebugServer_Exists());
}

// A connection that has not logged in does not keep the debugger out: it goes when the debugger
// logs in, and by itself once its time to log in is over.
TEST_F(DebugLink, AConnectionThatNeverLogsInDoesNotHoldTheSlot) {
  struct Restore {
    int64_t limit = DebugServer_LoginLimitUs;
    ~Restore() { DebugServer_LoginLimitUs = limit; }
  } restore;
  ::close(fd);
  fd = -1;
  auto connectTo = [&] {
    const int s = Loopback_Connect(DebugServer_Port());
    EXPECT_GE(s, 0);
    return s;
  };
  auto greeted = [&](int s) {
    std::swap(fd, s);
    const bool ok = Read(18).size() == 18;
    std::swap(fd, s);
    return ok;
  };
  for (const int64_t limit : {int64_t(3600) * 1000000, int64_t(20000)}) {
    SCOPED_TRACE(limit);
    DebugServer_LoginLimitUs = limit;
    ASSERT_TRUE(DebugServer_Create(0, ""));
    ASSERT_FALSE(DebuggerConnected);
    int squatter = connectTo();
    ASSERT_TRUE(greeted(squatter));
    if (limit < 1000000) {
      std::swap(fd, squatter);
      EXPECT_TRUE(ClosedByEngine()) << "dropped once its time to log in is over";
      std::swap(fd, squatter);
      DebugServer_LoginLimitUs = int64_t(3600) * 1000000;  // the debugger takes its time
    }
    fd = connectTo();
    ASSERT_TRUE(greeted(fd)) << "the debugger gets the slot";
    std::vector<uint8_t> login;
    for (uint32_t w : {0xCAFEBABEu, 0xDEAFBEADu, 16u, 0u}) Put32(&login, w);
    ASSERT_EQ(::send(fd, login.data(), login.size(), MSG_NOSIGNAL), 16);
    ASSERT_EQ(Read(12).size(), 12u);
    Serve();
    EXPECT_TRUE(DebuggerConnected);
    char b;
    EXPECT_EQ(::recv(squatter, &b, 1, MSG_DONTWAIT), 0) << "the squatter is closed";
    ::close(squatter);
    ::close(fd);
    fd = -1;
    DebugServer_Destroy();
    DebuggerConnected = false;
  }
}

TEST_F(DebugLink, WatchWhoseFixupLiesOutsideItsCodeClosesTheConnection) {
  std::vector<uint8_t> body;
  Put32(&body, 1);
  Put32(&body, 1);
  PutText(&body, "x");
  Put32(&body, 4);
  Put32(&body, 0x84000001u);
  Put32(&body, 1);  // one variable group
  PutText(&body, "v");
  Put32(&body, 1);
  Put32(&body, 0);
  Put32(&body, 1000);  // offset past the code
  for (int k = 0; k < 3; ++k) Put32(&body, 0);
  SendPacket(10, body);
  EXPECT_TRUE(ClosedByEngine());
}

}  // namespace

namespace {

// Reads n bytes without serving the link: only the debugger thread answers.
std::vector<uint8_t> ReadUnserved(int fd, size_t n) {
  std::vector<uint8_t> out;
  const int64_t until = Clock_Now() + 3000000;
  while (out.size() < n && Clock_Now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5) <= 0) continue;
    uint8_t buf[4096];
    ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
    if (r <= 0) break;
    out.insert(out.end(), buf, buf + r);
  }
  return out;
}

TEST_F(DebugLink, ModalDialogLeavesTheDebuggerThreadServingTheLink) {
  ASSERT_TRUE(Debugger_IsConnected());
  Debugger_Hooks.threadStart();
  std::vector<uint8_t> body;
  Put32(&body, 9);
  Put32(&body, 0);
  SendPacket(1, body);
  std::vector<uint8_t> head = ReadUnserved(fd, 16);
  Debugger_Hooks.threadStop();
  ASSERT_EQ(head.size(), 16u) << "nobody answered while the dialog was open";
  EXPECT_EQ(Word(head, 8), 1u);
  EXPECT_EQ(Word(head, 12), 0u);
}

TEST_F(DebugLink, RuntimeErrorWaitsForTheDebuggerWithItsText) {
  // The debugger asks for the execution state and lets the game go on; both wait in the socket
  // until the error's pause loop serves them.
  std::vector<uint8_t> flags;
  Put32(&flags, 0);
  SendPacket(11, flags);
  SendPacket(4, {});
  ::poll(nullptr, 0, 20);
  EXPECT_FALSE(RuntimeError_FrameText("Variable not set", true)) << "no abort: the game goes on";
  EXPECT_FALSE(DebugPaused);
  EXPECT_TRUE(PendingErrorText.empty());
  std::vector<uint8_t> r = Reply();
  ASSERT_GE(r.size(), 16u);
  EXPECT_EQ(Word(r, 12), 1u) << "paused by the error";
  const std::string text(r.begin(), r.end());
  EXPECT_NE(text.find("Variable not set"), std::string::npos);
}

TEST_F(DebugLink, StartUpWaitEndsOnceBreakpointsArrivedAndTheGameRuns) {
  BreakpointsReceived = false;
  WaitForDebugger = true;
  ASSERT_NE(Script_DebuggerWaitTick, nullptr);
  EXPECT_TRUE(Script_DebuggerWaitTick());
  for (int k = 0; k < 20; ++k) EXPECT_TRUE(Script_DebuggerWaitTick()) << "no breakpoints yet";
  std::vector<uint8_t> none;
  Put32(&none, 0);
  SendPacket(9, none);
  bool waiting = true;
  for (int k = 0; k < 2000 && waiting; ++k) waiting = Script_DebuggerWaitTick();
  EXPECT_FALSE(waiting);
  EXPECT_FALSE(WaitForDebugger);
  EXPECT_TRUE(BreakpointsReceived);
  EXPECT_FALSE(Script_DebuggerWaitTick()) << "no wait asked for";
}

TEST_F(DebugLink, GameDataAndAStructDumpOverTheWire) {
  SendPacket(2, {});
  std::vector<uint8_t> r = Reply();
  ASSERT_GE(r.size(), 24u);
  EXPECT_EQ(Word(r, 4), r.size());
  EXPECT_EQ(Word(r, 8), 2u);
  EXPECT_EQ(Word(r, 12), 0x5645525Fu);
  // A watch that makes a struct hands its reference out; the struct request then dumps it.
  RValue s;
  Struct_NewValue(&s);
  GC_PinObject(s.obj);
  *s.obj->GetOrAddMemberById(VarName_FindOrAdd("depth")) = RValue_Real(2);
  std::vector<uint8_t> given;
  WriteDebugValue(&given, &s);
  std::vector<uint8_t> body;
  Put32(&body, 1);
  Put32(&body, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s.obj)));
  Put32(&body, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s.obj) >> 32));
  SendPacket(8, body);
  r = Reply();
  ASSERT_GE(r.size(), 40u);
  EXPECT_EQ(Word(r, 8), 8u);
  EXPECT_EQ(Word(r, 12), 1u);
  EXPECT_EQ(Word(r, 24), 1u) << "present";
  EXPECT_EQ(Word(r, 28), 1u) << "one member";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + 36), "depth");
  GC_UnpinObject(s.obj);
  VarName_Reset();
}

}  // namespace
