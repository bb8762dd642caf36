#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/clock.h"
#include "io/net_socket.h"
#include "vm/debug_link.h"
#include <cstring>

#include "vm/vm_fixture.h"
#include "vm/vm_format.h"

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
    ASSERT_TRUE(build({{"code", "push.i 2\npush.i 3\nadd.i.i\nconv.i.v\nret.v"}}));
    ASSERT_TRUE(DebugServer_Create(0, ""));
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(DebugServer_Port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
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
  uint64_t At(int32_t offset) { return reinterpret_cast<uintptr_t>(code->bytecode->code) + static_cast<uint64_t>(offset); }
  uint32_t WordAt(int32_t offset) {
    uint32_t w;
    std::memcpy(&w, code->bytecode->code + offset, 4);
    return w;
  }
  void SetBreakpoints(const std::vector<std::pair<uint64_t, bool>>& list) {
    std::vector<uint8_t> body;
    Put32(&body, static_cast<uint32_t>(list.size()));
    for (auto [loc, set] : list) {
      Put32(&body, static_cast<uint32_t>(loc));
      Put32(&body, static_cast<uint32_t>(loc >> 32));
      Put32(&body, set ? 1 : 0);
      Put32(&body, 0);  // no condition
    }
    Send(Packet(9, body));
    for (int k = 0; k < 20; ++k) DebugServer_Tick();
  }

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

}  // namespace
