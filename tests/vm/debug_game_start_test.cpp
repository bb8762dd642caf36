// The debugger link over a loaded game, with a debugger on loopback: -debugwait's hold of the
// first room, and the reply forms that the data file's header selects.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "runner/frame_loop.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "support/whole_run.h"
#include "vm/debug_link.h"
#include "vm/vm_exec.h"
#include "vm/vm_install.h"
#include "world/clock_now.h"
#include "world/instance.h"
#include "world/room.h"
#include "support/loopback.h"

namespace {

using namespace wadbuild;

int g_creates = 0;
RValue* onCreate(VXObjectBase*, VXObjectBase*, RValue* r, int32_t, RValue**) {
  ++g_creates;
  return r;
}
FunctionRef g_ids[1];
CompiledEntry g_table[] = {{"ars_Object_obj_fish_Create_0", onCreate, &g_ids[0]}};
VariableRef* g_vars[] = {nullptr};
FunctionRef* g_fns[] = {nullptr};
CompiledTables g_tables{0, 0, 1, g_vars, g_fns, g_table};

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}

class DebugLinkGame : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    Vm_Install();
    Clock_UseManual(true, 5000000);
    savedRelease = ReleaseConsole;
    ReleaseConsole = &release;
  }
  // A room with one instance of an object with a Create event; major is GEN8's word 11.
  void LoadGame(int32_t major = 2) {
    CompiledCode_SetTables(&g_tables);
    g_creates = 0;
    WadBuilder b;
    Gen8Fields h;
    h.roomOrder = {0};
    h.majorVersion = major;
    writeGen8(b, h);
    WholeRun_WriteObjectRoom(b, 17, "obj_fish", {{0, 0, 0}}, 0, 0);
    WholeRun_WriteCode(b, 17, g_tables);
    ASSERT_TRUE(load(b.build()));
    ASSERT_TRUE(DebugServer_Create(0, ""));
  }
  void TearDown() override {
    if (fd >= 0) ::close(fd);
    DebugServer_Destroy();
    WaitForDebugger = false;
    DebugPaused = false;
    Run_Paused = false;
    Run_Running = false;
    ReleaseConsole = savedRelease;
    Clock_UseManual(false);
    RunnerTest::TearDown();
  }
  // The debugger connects and logs in; the link is served meanwhile.
  void Connect() {
    fd = Loopback_Connect(DebugServer_Port());
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> login;
    for (uint32_t w : {0xCAFEBABEu, 0xDEAFBEADu, 16u, 0u}) Put32(&login, w);
    ASSERT_EQ(::send(fd, login.data(), login.size(), MSG_NOSIGNAL), 16);
    Frames(40);
    ASSERT_TRUE(DebuggerConnected);
    // The greeting and the login's answer.
    uint8_t buf[256];
    while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
  }
  void Send(uint32_t command, const std::vector<uint8_t>& body = {}) {
    std::vector<uint8_t> p;
    for (uint32_t w : {0xBE11C0DEu, 44u, uint32_t(16 + body.size()), command}) Put32(&p, w);
    p.insert(p.end(), body.begin(), body.end());
    ASSERT_EQ(::send(fd, p.data(), p.size(), MSG_NOSIGNAL), ssize_t(p.size()));
  }
  // One reply (the link served meanwhile); fewer bytes when none came.
  std::vector<uint8_t> Reply() {
    std::vector<uint8_t> out;
    for (int k = 0; k < 2000; ++k) {
      DebugServer_Tick();
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 2) <= 0) continue;
      uint8_t buf[4096];
      const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
      if (r <= 0) break;
      out.insert(out.end(), buf, buf + r);
      if (out.size() >= 8 && out.size() >= Word(out, 4)) break;
    }
    return out;
  }
  static uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
  }
  // Frames of the loop, each with the link's turn, the way the runner runs them.
  void Frames(int n) {
    for (int k = 0; k < n; ++k) {
      RunLoop_Frame();
      Neighbours_RunStage(RunnerStage::Frame);
      ::poll(nullptr, 0, 1);
    }
  }
  bool InTheRoom() const { return InstanceIdMap::Find(100001) != nullptr; }

  int fd = -1;
  TErrStreamConsole release;
  tagIConsole* savedRelease = nullptr;
};

TEST_F(DebugLinkGame, TheFirstRoomWaitsUntilTheDebuggerLetsTheGameGo) {
  LoadGame();
  WaitForDebugger = true;
  Run_Start();
  EXPECT_TRUE(Run_Running);
  EXPECT_TRUE(Run_Paused);
  EXPECT_NE(std::string(release.Text()).find("...Waiting for debugger to connect...\n"), std::string::npos)
      << release.Text();
  EXPECT_EQ(g_creates, 0);
  EXPECT_FALSE(InTheRoom());
  // Connected but still paused: nothing of the room yet.
  Connect();
  Frames(20);
  EXPECT_TRUE(WaitForDebugger);
  EXPECT_EQ(g_creates, 0);
  EXPECT_FALSE(InTheRoom());
  Send(4);  // run
  for (int k = 0; k < 200 && g_creates == 0; ++k) Frames(1);
  EXPECT_FALSE(WaitForDebugger);
  EXPECT_EQ(g_creates, 1);
  EXPECT_TRUE(InTheRoom());
  Frames(5);
  EXPECT_EQ(g_creates, 1) << "the held room starts once";
}

TEST_F(DebugLinkGame, WithoutTheWaitTheFirstRoomStartsAtOnce) {
  LoadGame();
  Run_Start();
  EXPECT_FALSE(Run_Paused);
  EXPECT_EQ(g_creates, 1);
  EXPECT_TRUE(InTheRoom());
  EXPECT_EQ(std::string(release.Text()).find("Waiting for debugger"), std::string::npos);
}

// A newer data file is one whose GEN8 word 11 (the major version) is above 1: the status reply
// then carries the frame-rate samples themselves, an older one their average.
TEST_F(DebugLinkGame, TheStatusReplyFormFollowsHeaderWordEleven) {
  struct Row {
    int32_t word11;
    bool newer;
  } rows[] = {{1, false}, {2, true}, {5, true}};
  for (const Row& row : rows) {
    LoadGame(row.word11);
    Connect();
    std::vector<uint8_t> body;
    Put32(&body, 0x1234);  // tag
    Put32(&body, 0);       // flags
    FrameLoop().realFps = 1000.0f;
    Send(DBG_STATUS, body);  // takes the samples of the connection's frames
    Reply();
    for (int k = 0; k < 5; ++k) DebugServer_Tick();  // samples of an unpaused game
    Send(DBG_STATUS, body);
    const std::vector<uint8_t> r = Reply();
    ASSERT_GE(r.size(), 32u) << row.word11;
    EXPECT_EQ(Word(r, 8), uint32_t(DBG_STATUS));
    EXPECT_EQ(Word(r, 16), 0x1234u);
    if (row.newer) {
      const uint32_t samples = Word(r, 20);
      EXPECT_GE(samples, 1u) << row.word11;
      EXPECT_LE(samples, 128u) << row.word11;
      float first = 0;
      std::memcpy(&first, r.data() + 24, 4);
      EXPECT_EQ(first, 1000.0f) << row.word11;
    } else {
      EXPECT_EQ(Word(r, 20), 1000u) << "the average, as an integer";
    }
    ::close(fd);
    fd = -1;
    DebugServer_Destroy();
    Runner_Shutdown();
  }
}

}  // namespace
