// -debugwait: a game that starts while it still waits for the debugger pauses and holds its first
// room back; the room starts once a debugger on loopback lets the game go.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "runner/frame_loop.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "vm/debug_link.h"
#include "vm/vm_exec.h"
#include "vm/vm_install.h"
#include "world/clock_now.h"
#include "world/instance.h"
#include "world/room.h"

namespace {

using namespace wadbuild;

// Counts runs of the fish's Create code. SetUp zeroes it, since it outlives each fixture, and the
// tests read it to tell whether the room has started.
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

// Appends the low byte first whatever the host's byte order, so 44 goes out as 2C 00 00 00.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Builds a one-room game in memory whose single instance reports its creation through onCreate,
// then plays the debugger itself over a socket. The link gets its turn inside Frames, so a sent
// packet has an effect only once frames have run.
class DebugWait : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    Vm_Install();
    Clock_UseManual(true, 5000000);
    CompiledCode_SetTables(&g_tables);
    g_creates = 0;
    WadBuilder b;
    Gen8Spec h;
    h.roomOrder = {0};
    writeGen8(b, h);
    std::vector<ObjectDesc> o(1);
    o[0].name = "obj_fish";
    o[0].events = {{0, 0, 0}};
    writeObjt(b, 17, o);
    std::vector<RoomDesc> rooms(1);
    rooms[0].name = "rm_pond";
    // The same id, 100001, stands in the room's instance list, in its layer and in InTheRoom;
    // change them together.
    rooms[0].instances = {{0, 0, 0, 100001}};
    rooms[0].layers = {{"Instances", 1, 2, 0, {100001}}};
    writeRoom(b, rooms);
    // The code entry takes its name from g_table, which keeps the built game and the compiled
    // function under one name.
    std::vector<CodeEntryDesc> code{{g_table[0].name, {}, {}, {}}};
    CodeSection(17).writeCode(b, code);
    ASSERT_TRUE(load(b.build()));
    savedRelease = ReleaseConsole;
    ReleaseConsole = &release;
    ASSERT_TRUE(DebugServer_Create(0, ""));
  }
  void TearDown() override {
    // fd stays -1 in a test that never connects, and then there is nothing to close.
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
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(DebugServer_Port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The system completes a loopback connect from the listen queue, so this can return before the
    // server has run a frame.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::vector<uint8_t> login;
    for (uint32_t w : {0xCAFEBABEu, 0xDEAFBEADu, 16u, 0u}) Put32(&login, w);
    ASSERT_EQ(::send(fd, login.data(), login.size(), MSG_NOSIGNAL), 16);
    Frames(40);
    ASSERT_TRUE(DebuggerConnected);
  }
  void Send(uint32_t command) {
    std::vector<uint8_t> p;
    // With no body the packet is four words of 4 bytes, 16 in all, which its third word must
    // state.
    for (uint32_t w : {0xBE11C0DEu, 44u, 16u, command}) Put32(&p, w);
    ASSERT_EQ(::send(fd, p.data(), p.size(), MSG_NOSIGNAL), 16);
  }
  // Frames of the loop, each with the link's turn, the way the runner runs them.
  void Frames(int n) {
    // Each pass sleeps about a millisecond, so Frames(40) gives socket data some 40 ms to arrive.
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

TEST_F(DebugWait, TheFirstRoomWaitsUntilTheDebuggerLetsTheGameGo) {
  // Set before Run_Start, which pauses and holds the room back when it finds the flag on.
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
  // Stops at the first creation; after 200 frames without one the checks below fail instead of the
  // test hanging.
  for (int k = 0; k < 200 && g_creates == 0; ++k) Frames(1);
  EXPECT_FALSE(WaitForDebugger);
  EXPECT_EQ(g_creates, 1);
  EXPECT_TRUE(InTheRoom());
  Frames(5);
  EXPECT_EQ(g_creates, 1) << "the held room starts once";
}

TEST_F(DebugWait, WithoutTheWaitTheFirstRoomStartsAtOnce) {
  // No frame is run here, so the room has to start within Run_Start itself.
  Run_Start();
  EXPECT_FALSE(Run_Paused);
  EXPECT_EQ(g_creates, 1);
  EXPECT_TRUE(InTheRoom());
  EXPECT_EQ(std::string(release.Text()).find("Waiting for debugger"), std::string::npos);
}

}  // namespace
