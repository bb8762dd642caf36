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
#include <thread>
#include <vector>

#include "support/whole_run.h"
#include "vm/debug_link.h"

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

// A port nothing listens on now.
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

class DebugWaitRun : public WholeRunTest {
 protected:
  DebugWaitRun() : WholeRunTest(&g_tables) {}
};

TEST_F(DebugWaitRun, TheFirstRoomStartsOnlyAfterTheDebuggerSentItsBreakpoints) {
  g_creates = 0;
  BreakpointsReceived = false;  // as in a new process
  writeGame(gameFile());
  const int port = FreePort();
  ASSERT_GT(port, 0);
  int createsWhileConnected = -1;
  bool connected = false;
  std::atomic<bool> ended{false};
  std::thread debugger([&] {
    using namespace std::chrono;
    const auto until = steady_clock::now() + seconds(20);
    int fd = -1;
    while (steady_clock::now() < until) {
      fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
      ::close(fd);
      fd = -1;
      std::this_thread::sleep_for(milliseconds(5));
    }
    if (fd < 0) return;
    connected = true;
    std::vector<uint8_t> login;
    for (uint32_t w : {0xCAFEBABEu, 0xDEAFBEADu, 16u, 0u}) Put32(&login, w);
    ::send(fd, login.data(), login.size(), MSG_NOSIGNAL);
    // Connected and logged in: the game still waits.
    std::this_thread::sleep_for(milliseconds(300));
    createsWhileConnected = g_creates;
    std::vector<uint8_t> breakpoints;
    for (uint32_t w : {0xBE11C0DEu, 44u, 20u, 9u, 0u}) Put32(&breakpoints, w);
    ::send(fd, breakpoints.data(), breakpoints.size(), MSG_NOSIGNAL);
    // Keep the connection until the run has ended (reading whatever it sends).
    uint8_t buf[4096];
    while (!ended && steady_clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
    ::close(fd);
  });
  const int code = run("-noerrors -debugport " + std::to_string(port) + " -debugwait");
  ended = true;
  debugger.join();
  // The process's exit would close the link; the next test starts without it.
  DebugServer_Destroy();
  WaitForDebugger = false;
  EXPECT_EQ(code, 0) << log;
  ASSERT_TRUE(connected);
  EXPECT_EQ(createsWhileConnected, 0);
  EXPECT_EQ(g_creates, 1);
}

}  // namespace
