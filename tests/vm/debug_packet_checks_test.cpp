// The debugger packet's own checks, reached with packets the framing would never hand over: a
// length word unlike the bytes, a breakpoint count past its bytes, a condition longer than the
// packet. Each closes the connection before anything of the packet is done.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "io/net_socket.h"
#include "vm/debug_link.h"
#include "world/game_header.h"


namespace {

void put32(std::vector<uint8_t>* out, uint32_t v) {
  const size_t at = out->size();
  out->resize(at + 4);
  std::memcpy(out->data() + at, &v, 4);
}

// A packet: magic, header size, total length (the bytes' own unless told), command, body.
std::vector<uint8_t> packet(uint32_t command, const std::vector<uint32_t>& body, int32_t lengthAdjust = 0) {
  std::vector<uint8_t> p;
  put32(&p, 0xBE11C0DE);
  put32(&p, 44);
  put32(&p, uint32_t(16 + 4 * body.size() + lengthAdjust));
  put32(&p, command);
  for (uint32_t w : body) put32(&p, w);
  return p;
}

TEST(DebugPacketChecks, MalformedPacketsFailTheirConnectionAndDoNothing) {
  const int32_t savedMajor = GameHeader().majorVersion;
  struct Row {
    const char* what;
    int32_t major;
    std::vector<uint8_t> bytes;
    bool fails;
    bool received;  // the breakpoint list's count was taken
  } rows[] = {
      {"pause whose length word counts four bytes more", 1, packet(DBG_PAUSE, {}, 4), true, false},
      {"pause whose length word counts four bytes less", 1, packet(DBG_PAUSE, {0}, -4), true, false},
      {"two breakpoints in the bytes of one", 1, packet(DBG_BREAKPOINTS, {2, 0, 0, 1}), true, false},
      {"a condition longer than the packet", 2, packet(DBG_BREAKPOINTS, {1, 0, 0, 1, 1000}), true, true},
      {"no breakpoints at all", 1, packet(DBG_BREAKPOINTS, {0}), false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    GameHeader_Mutable().majorVersion = row.major;
    BreakpointsReceived = false;
    DebugPaused = false;
    vxSocket connection(1);
    ProcessDebugPacket(&connection, row.bytes.data(), row.bytes.size());
    EXPECT_EQ(connection.failed, row.fails);
    EXPECT_EQ(BreakpointsReceived, row.received);
    EXPECT_FALSE(DebugPaused);
  }
  GameHeader_Mutable().majorVersion = savedMajor;
  BreakpointsReceived = false;
}

}  // namespace
