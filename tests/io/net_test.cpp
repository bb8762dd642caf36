#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <unordered_set>

#include "core/checksum.h"
#include "core/named_mutex.h"
#include "data/buffer_table.h"
#include "data/ds_interface.h"
#include "io/async_list.h"
#include "io/net_rely.h"
#include "io/net_socket.h"
#include "io/net_table.h"
#include "io_test_support.h"
#include "support/loopback.h"

namespace {

using iotest::Call;
using iotest::EventLog;
using iotest::SeenEvent;

std::string packet(const std::string& payload) {
  std::string h(12, '\0');
  const uint32_t w[3] = {kPacketMagic, 12, uint32_t(payload.size())};
  std::memcpy(h.data(), w, 12);
  return h + payload;
}


class Net : public ::testing::Test {
 protected:
  void SetUp() override {
    iotest::EnsureBuiltins();
    FreeAllSockets();
    SocketTable_Clear();
    iotest::RecordEvents();
    Async_ClearBeforeWalk();
    g_network_async_connect = false;
    g_network_connect_timeout = 5000;
  }
  void TearDown() override {
    g_network_datagrams_per_step = kNetDatagramsPerStep;
    FreeAllSockets();
    AsyncList_DeleteAll();
    Rely_SetIntervals(3.0f, 1.0f);
    DS_FreeAll();
    Buffer_FreeAll();
  }
  bool pump(const std::function<bool()>& until, int ms = 3000) {
    return iotest::PumpUntil([&] {
      Network_Update();
      return until();
    }, ms);
  }
  std::vector<SeenEvent> ofType(int type) {
    std::vector<SeenEvent> out;
    for (const SeenEvent& e : EventLog())
      if (e["type"] == std::to_string(type)) out.push_back(e);
    return out;
  }
  double buffer(const std::string& bytes) {
    const int32_t b = Buffer_Create(int32_t(bytes.size() + 1), 1, 1);
    Buffer_AppendBytes(b, bytes.data(), int32_t(bytes.size()));
    return b;
  }
  // Two datagram sockets with the reliable layer on, one of them on portB; returns the other.
  static double reliableSockets(int portB) {
    Rely_SetIntervals(0.05f, 0.02f);
    const double a = Call("network_create_socket_ext", {1, Loopback_FreePort(SOCK_DGRAM)}).Real();
    const double b = Call("network_create_socket_ext", {1, portB}).Real();
    Call("network_set_config", {2, a});
    Call("network_set_config", {2, b});
    return a;
  }
};

TEST_F(Net, TableIdsLimitsAndQuietFailures) {
  EXPECT_EQ(Call("network_create_socket", {0}).Real(), 0);
  EXPECT_EQ(Call("network_create_socket", {1}).Real(), 1);
  EXPECT_NE(Call("network_create_socket", {2}).error.find("Error: Bluetooth not yet implemented"), std::string::npos);
  EXPECT_EQ(Call("network_send_packet", {7, buffer("x"), 1}).Real(), -1);
  EXPECT_EQ(Call("network_send_packet", {5000, buffer("x"), 1}).Real(), -1);
  iotest::Result bad = Call("network_set_config", {99, 0});
  EXPECT_NE(bad.error.find("network_set_config : unknown parameter"), std::string::npos);
  EXPECT_EQ(Call("network_resolve", {"localhost"}).Text(), "127.0.0.1");
  EXPECT_EQ(Call("network_resolve", {"10.1.2.3"}).Text(), "10.1.2.3");
  EXPECT_NE(Call("network_create_server", {0, 0, 1015}).error.find("must be less than 1014"), std::string::npos);
  EXPECT_NE(Call("network_create_server", {0, 0, 0}).error.find("cannot be less than 1"), std::string::npos);
  for (int i = 2; i < kSocketTableSize; ++i) ASSERT_EQ(Call("network_create_socket", {0}).Real(), i);
  EXPECT_NE(Call("network_create_socket", {0}).error.find("Cannot allocate any more sockets"), std::string::npos);
  Call("network_destroy", {0});
  EXPECT_EQ(Call("network_create_socket", {0}).Real(), 0);
}

TEST_F(Net, SocketsFreedOutOfOrderAreTakenAgainLowestFirst) {
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Call("network_create_socket", {0}).Real(), i);
  for (int i : {3, 1, 4}) Call("network_destroy", {i});
  for (int expected : {1, 3, 4, 5}) EXPECT_EQ(Call("network_create_socket", {0}).Real(), expected);
}

// The network step walks the table only up to the highest slot in use: sockets above slots
// that have gone are still served.
TEST_F(Net, SocketsInHighSlotsAreServedAfterTheLowerOnesGo) {
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Call("network_create_socket", {0}).Real(), i);
  const int port = Loopback_FreePort();
  const double server = Call("network_create_server_raw", {0, port, 4}).Real();
  const double client = Call("network_create_socket", {0}).Real();
  ASSERT_EQ(server, 10);
  ASSERT_EQ(client, 11);
  for (int i = 0; i < 10; ++i) Call("network_destroy", {i});
  Network_Update();
  EXPECT_EQ(Call("network_connect_raw", {client, "127.0.0.1", port}).Real(), 0);
  ASSERT_TRUE(pump([&] { return !ofType(1).empty(); }));
  EXPECT_EQ(Call("network_send_raw", {client, buffer("hi"), 2}).Real(), 2);
  ASSERT_TRUE(pump([&] { return !ofType(3).empty(); }));
  EXPECT_EQ(ofType(3)[0]["bytes"], "hi");
}

TEST_F(Net, StreamFramingCutsMergedPacketsJoinsSplitOnesAndWaitsForAHeader) {
  vxSocket s(0);
  s.id = 9;
  const std::string two = packet("ab") + packet("cde");
  s.DeliverStream(reinterpret_cast<const uint8_t*>(two.data()), two.size(), nullptr);
  const std::string split = packet("split!");
  // The first 5 bytes could begin a header: nothing is delivered from them yet.
  s.DeliverStream(reinterpret_cast<const uint8_t*>(split.data()), 5, nullptr);
  s.DeliverStream(reinterpret_cast<const uint8_t*>(split.data()) + 5, 9, nullptr);
  s.DeliverStream(reinterpret_cast<const uint8_t*>(split.data()) + 14, split.size() - 14, nullptr);
  // Bytes that cannot begin a packet are a raw block.
  s.DeliverStream(reinterpret_cast<const uint8_t*>("hey"), 3, nullptr);
  // A read that ends a waiting packet, holds a whole one and starts a third.
  const std::string run = packet("one") + packet("two") + packet("three");
  const auto* r = reinterpret_cast<const uint8_t*>(run.data());
  s.DeliverStream(r, 7, nullptr);
  s.DeliverStream(r + 7, 30, nullptr);
  s.DeliverStream(r + 37, run.size() - 37, nullptr);
  AsyncRequests_Process();
  ASSERT_EQ(EventLog().size(), 7u);
  const char* want[] = {"ab", "cde", "split!", "hey", "one", "two", "three"};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(EventLog()[i]["type"], "3");
    EXPECT_EQ(EventLog()[i]["id"], "9");
    EXPECT_EQ(EventLog()[i]["bytes"], want[i]) << i;
  }
  EXPECT_EQ(EventLog()[3]["size"], "3");
}

std::string words(std::initializer_list<uint32_t> w) {
  std::string out;
  for (uint32_t v : w) out.append(reinterpret_cast<const char*>(&v), 4);
  return out;
}

// A header whose length cannot be ends the connection: what follows it is not taken for data,
// the peer sees the close and the script a disconnect; the packet before it still arrives.
TEST_F(Net, AHeaderClaimingAnImpossibleLengthEndsTheConnection) {
  struct Row {
    const char* what;
    std::string header;
  };
  const Row rows[] = {
      {"framed, past the largest packet", words({kPacketMagic, 12, 0x7FFFFFFF})},
      {"debugger, shorter than its header", words({kDebugMagic, 44, 8})},
  };
  const int port = Loopback_FreePort();
  const double server = Call("network_create_server_raw", {0, port, 4}).Real();
  ASSERT_GE(server, 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EventLog().clear();
    const int fd = Loopback_Connect(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(pump([&] { return ofType(1).size() == 1; }));
    iotest::ConsoleCapture log;
    const std::string stream = packet("before") + row.header + packet("swallowed");
    ASSERT_EQ(send(fd, stream.data(), stream.size(), MSG_NOSIGNAL), ssize_t(stream.size()));
    ASSERT_TRUE(pump([&] { return ofType(2).size() == 1; }));
    ASSERT_EQ(ofType(3).size(), 1u);
    EXPECT_EQ(ofType(3)[0]["bytes"], "before");
    EXPECT_EQ(ofType(2)[0]["socket"], ofType(1)[0]["socket"]);
    EXPECT_NE(log.Text().find("packet header claims"), std::string::npos) << log.Text();
    char b[64];
    pollfd p{fd, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 3000), 0);
    EXPECT_EQ(recv(fd, b, sizeof b, MSG_DONTWAIT), 0) << "closed by the engine";
    close(fd);
  }
}

// An engine peer that sends its login and packets in one write: the packets after the login are
// cut as any others, also one that ends in the next write.
TEST_F(Net, PacketsInTheLoginsWriteAreCutAsAnyOthers) {
  const int port = Loopback_FreePort();
  const double server = Call("network_create_server", {0, port, 4}).Real();
  ASSERT_GE(server, 0);
  const int fd = Loopback_Connect(port);
  ASSERT_GE(fd, 0);
  char greeting[18];
  size_t got = 0;
  ASSERT_TRUE(pump([&] {
    const ssize_t r = recv(fd, greeting + got, sizeof greeting - got, MSG_DONTWAIT);
    if (r > 0) got += size_t(r);
    return got == sizeof greeting;
  }));
  const std::string third = packet("third");
  // The login itself in two pieces: its first 10 bytes, then the rest with the packets.
  const std::string login = words({kLoginWord1, kLoginWord2, 16, 0});
  send(fd, login.data(), 10, MSG_NOSIGNAL);
  ASSERT_TRUE(pump([&] {
    Network_Update();
    return true;
  }));
  const std::string write = login.substr(10) + packet("one") + packet("two") + third.substr(0, 9);
  send(fd, write.data(), write.size(), MSG_NOSIGNAL);
  ASSERT_TRUE(pump([&] { return ofType(3).size() == 2; }));
  send(fd, third.data() + 9, third.size() - 9, MSG_NOSIGNAL);
  ASSERT_TRUE(pump([&] { return ofType(3).size() == 3; }));
  ASSERT_EQ(ofType(1).size(), 1u);
  EXPECT_EQ(ofType(3)[0]["bytes"], "one");
  EXPECT_EQ(ofType(3)[1]["bytes"], "two");
  EXPECT_EQ(ofType(3)[2]["bytes"], "third");
  close(fd);
}

// A full listener whose client closed in the same frame a newcomer connects gives the newcomer
// that client's place.
TEST_F(Net, AReconnectInTheFrameTheOldConnectionClosesIsAccepted) {
  const int port = Loopback_FreePort();
  const double server = Call("network_create_server_raw", {0, port, 1}).Real();
  ASSERT_GE(server, 0);
  const int old = Loopback_Connect(port);
  ASSERT_TRUE(pump([&] { return ofType(1).size() == 1; }));
  close(old);
  const int again = Loopback_Connect(port);
  ASSERT_GE(again, 0);
  // Both wait for the same network step.
  pollfd p{again, POLLOUT, 0};
  poll(&p, 1, 100);
  ASSERT_TRUE(pump([&] { return ofType(1).size() == 2; }));
  EXPECT_EQ(ofType(2).size(), 1u);
  char b[8];
  EXPECT_LT(recv(again, b, sizeof b, MSG_DONTWAIT), 0) << "open, and no AD:BYE";
  close(again);
}

// A listener reads what its waiting clients sent before it judges them: a request line that is
// there already is not lost to the time limit or to a newcomer needing room.
TEST_F(Net, AListenerReadsWaitingClientsBeforeJudgingThemSilent) {
  const int port = Loopback_FreePort();
  const int32_t server = Network_CreateServer(0, port, 2, true, INADDR_LOOPBACK);
  ASSERT_GE(server, 0);
  // Past its time: accepted, then its line arrives while the game is busy past the limit.
  ASSERT_TRUE(Network_SetServerPendingLimit(server, 30000, true));
  const int late = Loopback_Connect(port);
  ASSERT_TRUE(pump([&] { return ofType(1).size() == 1; }));
  send(late, "GET /late\n", 10, MSG_NOSIGNAL);
  poll(nullptr, 0, 80);
  ASSERT_TRUE(pump([&] { return ofType(3).size() == 1 || ofType(2).size() == 1; }));
  EXPECT_EQ(ofType(3).size(), 1u);
  EXPECT_TRUE(ofType(2).empty()) << "dropped with its line waiting";
  // The oldest pending one when the listener is full: its line waits behind two silent newcomers.
  ASSERT_TRUE(Network_SetServerPendingLimit(server, int64_t(3600) * 1000000, true));
  close(late);
  ASSERT_TRUE(pump([&] { return ofType(2).size() == 1; }));
  EventLog().clear();
  const int talker = Loopback_Connect(port);
  send(talker, "GET /x\n", 7, MSG_NOSIGNAL);
  const int silent1 = Loopback_Connect(port);
  const int silent2 = Loopback_Connect(port);
  poll(nullptr, 0, 50);
  ASSERT_TRUE(pump([&] { return ofType(3).size() == 1 || ofType(2).size() == 1; }));
  ASSERT_EQ(ofType(3).size(), 1u);
  EXPECT_EQ(ofType(3)[0]["bytes"], "GET /x\n");
  ASSERT_TRUE(pump([&] { return ofType(2).size() == 1; }));
  EXPECT_NE(ofType(2)[0]["socket"], ofType(3)[0]["id"]) << "a silent one made room";
  for (int fd : {talker, silent1, silent2}) close(fd);
}

// A WebSocket frame past the largest message ends its connection as a disconnect: the client's
// place on the server is free again and the script hears of it.
TEST_F(Net, AnOversizedWebSocketFrameFreesTheClientsPlace) {
  const int port = Loopback_FreePort();
  const double server = Call("network_create_server_raw", {6, port, 2}).Real();
  ASSERT_GE(server, 0);
  std::string huge = "\x82\x7F";
  for (int i = 0; i < 8; ++i) huge.push_back(i == 3 ? '\x7F' : '\0');
  for (int k = 0; k < 2; ++k) {
    const double client = Call("network_create_socket", {6}).Real();
    ASSERT_EQ(Call("network_connect_raw", {client, "127.0.0.1", port}).Real(), 0);
    ASSERT_TRUE(pump([&] { return ofType(1).size() == size_t(k + 1); }));
    // Raw bytes on the connection: a frame header that claims 2^59 bytes.
    ASSERT_EQ(SocketTable_Entry(int32_t(client))->socket->Send(huge.data(), huge.size()), int(huge.size()));
    ASSERT_TRUE(pump([&] { return ofType(2).size() == size_t(k + 1); }));
    EXPECT_EQ(ofType(2)[size_t(k)]["socket"], ofType(1)[size_t(k)]["socket"]);
  }
  const double third = Call("network_create_socket", {6}).Real();
  ASSERT_EQ(Call("network_connect_raw", {third, "127.0.0.1", port}).Real(), 0);
  ASSERT_TRUE(pump([&] { return ofType(1).size() == 3; })) << "the two refused frames left no place held";
}

// A peer that stops reading never holds the frame up: each send is taken whole until the queue
// for it is full, then refused whole with a console line; once the peer reads, every byte
// taken arrives in order and sends are taken again.
TEST_F(Net, SendsToAPeerThatDoesNotReadAreKeptOrRefusedWhole) {
  const int port = Loopback_FreePort();
  const double server = Call("network_create_server_raw", {0, port, 4}).Real();
  ASSERT_GE(server, 0);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int small = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_TRUE(pump([&] { return ofType(1).size() == 1; }));
  const int32_t accepted = std::stoi(ofType(1)[0]["socket"]);
  vxSocket* peer = SocketTable_Entry(accepted)->socket;
  ASSERT_NE(peer, nullptr);
  peer->sendQueueLimit = 1u << 20;
  constexpr int kChunk = 65536;
  std::string chunk(kChunk, '\0');
  int taken = 0;
  double refused = 0;
  iotest::ConsoleCapture log;
  for (int k = 0; k < 200 && refused == 0; ++k) {
    std::fill(chunk.begin(), chunk.end(), char('a' + k % 26));
    const double r = Call("network_send_raw", {accepted, buffer(chunk), kChunk}).Real();
    if (r == kChunk)
      ++taken;
    else
      refused = r;
    Network_Update();
  }
  EXPECT_EQ(refused, -1) << "after " << taken << " sends";
  EXPECT_GE(taken, 16);  // the queue's megabyte at least
  EXPECT_NE(log.Text().find("not keeping up"), std::string::npos) << log.Text();
  std::string got;
  const size_t want = size_t(taken) * kChunk;
  ASSERT_TRUE(pump(
      [&] {
        Network_Update();
        char b[65536];
        for (ssize_t r; (r = recv(fd, b, sizeof b, MSG_DONTWAIT)) > 0;) got.append(b, size_t(r));
        return got.size() >= want;
      },
      20000));
  ASSERT_EQ(got.size(), want);
  for (int k = 0; k < taken; ++k) ASSERT_EQ(got[size_t(k) * kChunk], char('a' + k % 26)) << k;
  EXPECT_EQ(Call("network_send_raw", {accepted, buffer("again"), 5}).Real(), 5);
  close(fd);
}

TEST_F(Net, RawTcpServerAndClientExchangeDataAndReportConnects) {
  const int port = Loopback_FreePort();
  const double server = Call("network_create_server_raw", {0, port, 4}).Real();
  ASSERT_GE(server, 0);
  const double client = Call("network_create_socket", {0}).Real();
  EXPECT_EQ(Call("network_connect_raw", {client, "127.0.0.1", port}).Real(), 0);
  ASSERT_TRUE(pump([&] { return !ofType(1).empty(); }));
  const SeenEvent connect = ofType(1)[0];
  EXPECT_EQ(connect["id"], std::to_string(int(server)));
  const double accepted = std::stod(connect["socket"]);
  EXPECT_EQ(connect["ip"], "127.0.0.1");
  EXPECT_EQ(connect["port"], std::to_string(port));

  EXPECT_EQ(Call("network_send_raw", {client, buffer("hello"), 5}).Real(), 5);
  ASSERT_TRUE(pump([&] { return !ofType(3).empty(); }));
  EXPECT_EQ(ofType(3)[0]["bytes"], "hello");
  EXPECT_EQ(ofType(3)[0]["id"], std::to_string(int(accepted)));

  EXPECT_EQ(Call("network_send_packet", {accepted, buffer("back"), 4}).Real(), 16);
  ASSERT_TRUE(pump([&] { return ofType(3).size() == 2; }));
  EXPECT_EQ(ofType(3)[1]["bytes"], "back");
  EXPECT_EQ(ofType(3)[1]["id"], std::to_string(int(client)));

  // The client goes: the server reports it with its own id and the client's former one.
  Call("network_destroy", {client});
  ASSERT_TRUE(pump([&] { return !ofType(2).empty(); }));
  EXPECT_EQ(ofType(2)[0]["id"], std::to_string(int(server)));
  EXPECT_EQ(ofType(2)[0]["socket"], std::to_string(int(accepted)));
  EXPECT_FALSE(SocketTable_Entry(int32_t(accepted))->inUse);
}

TEST_F(Net, FramedPeersHandshakeBeforeAnyConnectEvent) {
  const int port = Loopback_FreePort();
  const double server = Call("network_create_server", {0, port, 4}).Real();
  const double client = Call("network_create_socket", {0}).Real();
  // The synchronous handshake keeps the server polled while it waits.
  EXPECT_EQ(Call("network_connect", {client, "127.0.0.1", port}).Real(), 0);
  ASSERT_TRUE(pump([&] { return !ofType(1).empty(); }));
  EXPECT_EQ(ofType(1)[0]["id"], std::to_string(int(server)));
  EXPECT_EQ(Call("network_send_packet", {client, buffer("payload"), 7}).Real(), 19);
  ASSERT_TRUE(pump([&] { return !ofType(3).empty(); }));
  EXPECT_EQ(ofType(3)[0]["bytes"], "payload");
}

TEST_F(Net, AWrongGreetingFailsTheConnect) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 1);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  std::thread peer([&] {
    const int c = accept(listener, nullptr, nullptr);
    send(c, "XX:Studio-Connect", 18, MSG_NOSIGNAL);
    char buf[64];
    recv(c, buf, sizeof buf, 0);
    close(c);
  });
  iotest::ConsoleCapture log;
  const double client = Call("network_create_socket", {0}).Real();
  EXPECT_EQ(Call("network_connect", {client, "127.0.0.1", int(ntohs(a.sin_port))}).Real(), -1);
  EXPECT_NE(log.Text().find("synchronous handshake step 1 failed."), std::string::npos);
  Call("network_destroy", {client});
  peer.join();
  close(listener);
}

// Engine listeners may ask clients to prove themselves: one that has not sent a whole line in
// time is dropped, and when the listener is full the oldest such one makes room for a newcomer.
TEST_F(Net, ClientsThatSendNoLineAreDroppedAndMakeRoomWhenTheListenerIsFull) {
  const int port = Loopback_FreePort();
  const int32_t server = Network_CreateServer(0, port, 2, true, INADDR_LOOPBACK);
  ASSERT_GE(server, 0);
  ASSERT_TRUE(Network_SetServerPendingLimit(server, int64_t(3600) * 1000000, true));  // fullness only
  auto connectTo = [&] {
    const int fd = Loopback_Connect(port);
    EXPECT_GE(fd, 0);
    return fd;
  };
  // What the engine did with a peer: "open", "closed" or the bytes it sent before closing.
  auto fate = [&](int fd) {
    char b[16];
    const ssize_t n = recv(fd, b, sizeof b, MSG_DONTWAIT);
    if (n < 0) return std::string("open");
    return n == 0 ? std::string("closed") : std::string(b, size_t(n));
  };
  std::string last;
  auto closedSoon = [&](int fd) { return pump([&] { return (last = fate(fd)) != "open"; }); };
  const int idle = connectTo();
  ASSERT_TRUE(pump([&] { return ofType(1).size() == 1; }));
  const int talker = connectTo();
  send(talker, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL);
  ASSERT_TRUE(pump([&] { return ofType(3).size() == 1; }));
  const int newcomer = connectTo();
  ASSERT_TRUE(closedSoon(idle)) << "the idle client makes room";
  EXPECT_EQ(last, "closed");
  ASSERT_TRUE(pump([&] { return ofType(1).size() == 3 && ofType(2).size() == 1; }));
  EXPECT_EQ(fate(talker), "open");
  EXPECT_EQ(fate(newcomer), "open");
  // With every client past its line, a full listener refuses.
  send(newcomer, "x\n", 2, MSG_NOSIGNAL);
  ASSERT_TRUE(pump([&] { return ofType(3).size() == 2; }));
  const int late = connectTo();
  ASSERT_TRUE(closedSoon(late));
  EXPECT_EQ(last, "AD:BYE");
  // A short limit drops a client that has not sent a whole line by itself; the others stay.
  close(newcomer);
  ASSERT_TRUE(pump([&] { return ofType(2).size() == 2; }));
  ASSERT_TRUE(Network_SetServerPendingLimit(server, 20000, true));
  const int slow = connectTo();
  send(slow, "GET /", 5, MSG_NOSIGNAL);
  ASSERT_TRUE(closedSoon(slow));
  EXPECT_EQ(last, "closed");
  EXPECT_EQ(fate(talker), "open") << "a client past its line stays";
  for (int fd : {idle, talker, late, slow}) close(fd);
  Call("network_destroy", {server});
}

TEST_F(Net, AFullServerSaysByeAndDestroyingItFreesItsClientsQuietly) {
  const int port = Loopback_FreePort();
  const double server = Call("network_create_server_raw", {0, port, 1}).Real();
  const double first = Call("network_create_socket", {0}).Real();
  Call("network_connect_raw", {first, "127.0.0.1", port});
  ASSERT_TRUE(pump([&] { return !ofType(1).empty(); }));
  const int second = Loopback_Connect(port);
  ASSERT_GE(second, 0);
  char bye[8] = {};
  pump([&] {
    pollfd p{second, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  });
  EXPECT_EQ(recv(second, bye, sizeof bye, 0), 6);
  EXPECT_STREQ(bye, "AD:BYE");
  close(second);
  const int32_t accepted = std::stoi(ofType(1)[0]["socket"]);
  EventLog().clear();
  Call("network_destroy", {server});
  EXPECT_FALSE(SocketTable_Entry(accepted)->inUse);
  for (int i = 0; i < 5; ++i) {
    Network_Update();
    AsyncRequests_Process();
  }
  EXPECT_TRUE(ofType(2).empty());
}

TEST_F(Net, WebSocketRawPeersUpgradeAndFrameBothWays) {
  const int port = Loopback_FreePort();
  const double server = Call("network_create_server_raw", {6, port, 4}).Real();
  const double client = Call("network_create_socket", {6}).Real();
  EXPECT_EQ(Call("network_connect_raw", {client, "127.0.0.1", port}).Real(), 0);
  ASSERT_TRUE(pump([&] { return !ofType(1).empty(); }));
  EXPECT_EQ(ofType(1)[0]["id"], std::to_string(int(server)));
  const double accepted = std::stod(ofType(1)[0]["socket"]);
  const std::string big(70000, 'z');
  EXPECT_GT(Call("network_send_raw", {client, buffer(big), 70000}).Real(), 70000);
  EXPECT_GT(Call("network_send_packet", {accepted, buffer("pk"), 2}).Real(), 0);
  ASSERT_TRUE(pump([&] { return ofType(3).size() == 2; }));
  for (const SeenEvent& e : ofType(3)) {
    if (e["id"] == std::to_string(int(accepted))) EXPECT_EQ(e["bytes"], big);
    else EXPECT_EQ(e["bytes"], "pk");
  }
}

TEST_F(Net, FramedWebSocketPeersHandshakeInsideFrames) {
  const int port = Loopback_FreePort();
  Call("network_create_server", {6, port, 4});
  const double client = Call("network_create_socket", {6}).Real();
  EXPECT_EQ(Call("network_connect", {client, "127.0.0.1", port}).Real(), 0);
  ASSERT_TRUE(pump([&] { return !ofType(1).empty(); }));
  Call("network_send_packet", {client, buffer("inside"), 6});
  ASSERT_TRUE(pump([&] { return !ofType(3).empty(); }));
  EXPECT_EQ(ofType(3)[0]["bytes"], "inside");
}

TEST_F(Net, WebSocketFramesFragmentsPingsAndRefusedLengths) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  vxSocket s(6);
  s.osSocket = pair[0];
  s.state = kSockConnected;
  auto frame = [](uint8_t first, const std::string& payload, bool mask) {
    std::string f;
    f.push_back(char(first));
    f.push_back(char((mask ? 0x80 : 0) | payload.size()));
    const char key[4] = {1, 2, 3, 4};
    if (mask) f.append(key, 4);
    for (size_t i = 0; i < payload.size(); ++i) f.push_back(char(payload[i] ^ (mask ? key[i % 4] : 0)));
    return f;
  };
  const std::string stream = frame(0x02, "abc", true) + frame(0x89, "pp", true) + frame(0x80, "de", false);
  const auto* p = reinterpret_cast<const uint8_t*>(stream.data());
  std::vector<uint8_t> out;
  // Fed a byte at a time: the message comes out once, whole.
  int messages = 0;
  for (size_t i = 0; i < stream.size(); ++i) {
    const uint8_t* c = p + i;
    while (s.ParseWebSocketFrame(&c, p + i + 1, &out)) {
      ++messages;
      EXPECT_EQ(std::string(out.begin(), out.end()), "abcde");
      c = p + i + 1;
    }
  }
  EXPECT_EQ(messages, 1);
  // Two whole messages and half a third in one read, the rest in the next: each comes out once.
  const std::string three = frame(0x82, "x", false) + frame(0x82, "yy", false) + frame(0x82, "zzz", false);
  const auto* t = reinterpret_cast<const uint8_t*>(three.data());
  std::vector<std::string> got;
  for (const auto& [from, to] : {std::pair<size_t, size_t>{0, 9}, {9, three.size()}}) {
    const uint8_t* c = t + from;
    while (s.ParseWebSocketFrame(&c, t + to, &out)) got.emplace_back(out.begin(), out.end());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"x", "yy", "zzz"}));
  char pong[16] = {};
  EXPECT_EQ(recv(pair[1], pong, sizeof pong, MSG_DONTWAIT), 8);  // masked pong: 2 + 4 + 2
  EXPECT_EQ(uint8_t(pong[0]), 0x8A);
  std::string huge = "\x82\x7F";
  for (int i = 0; i < 8; ++i) huge.push_back(i == 3 ? '\x7F' : '\0');
  const uint8_t* c = reinterpret_cast<const uint8_t*>(huge.data());
  iotest::ConsoleCapture log;
  EXPECT_FALSE(s.ParseWebSocketFrame(&c, c + huge.size(), &out));
  EXPECT_EQ(s.osSocket, -1);
  close(pair[1]);
}

TEST_F(Net, UpgradeWithoutAKeyFreesTheClient) {
  const int port = Loopback_FreePort();
  Call("network_create_server_raw", {6, port, 4});
  const int c = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::string req = "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n";
  send(c, req.data(), req.size(), MSG_NOSIGNAL);
  iotest::ConsoleCapture log;
  ASSERT_TRUE(pump([&] { return log.Text().find("'Sec-WebSocket-Key' was not sent") != std::string::npos; }));
  EXPECT_FALSE(SocketTable_Entry(1)->inUse);
  EXPECT_TRUE(EventLog().empty());
  close(c);
}

TEST_F(Net, DatagramsFramedAndRawReachADatagramServer) {
  const int port = Loopback_FreePort(SOCK_DGRAM);
  const double server = Call("network_create_server", {1, port, 4}).Real();
  const double sender = Call("network_create_socket", {1}).Real();
  EXPECT_EQ(Call("network_send_udp", {sender, "127.0.0.1", port, buffer("dgram"), 5}).Real(), 17);
  EXPECT_EQ(Call("network_send_udp_raw", {sender, "127.0.0.1", port, buffer("raw"), 3}).Real(), 3);
  ASSERT_TRUE(pump([&] { return ofType(3).size() == 2; }));
  EXPECT_EQ(ofType(3)[0]["bytes"], "dgram");
  EXPECT_EQ(ofType(3)[1]["bytes"], "raw");
  EXPECT_EQ(ofType(3)[0]["id"], std::to_string(int(server)));
  EXPECT_EQ(ofType(3)[0]["ip"], "127.0.0.1");
}

TEST_F(Net, ReliableDatagramsArriveOnceAndTheAcknowledgementEmptiesTheQueue) {
  const int portB = Loopback_FreePort(SOCK_DGRAM);
  const double a = reliableSockets(portB);
  EXPECT_EQ(Call("network_send_udp", {a, "127.0.0.1", portB, buffer("once"), 4}).Real(), 4);
  EXPECT_EQ(Rely_QueueLength(), 1);
  ASSERT_TRUE(pump([&] { return !ofType(3).empty(); }));
  EXPECT_EQ(ofType(3)[0]["bytes"], "once");
  // Acknowledgement lists are acknowledged too; the data entry goes first.
  ASSERT_TRUE(pump([&] { return Rely_QueueLength() <= 1 && ofType(3).size() == 1; }, 2000));
  EXPECT_EQ(ofType(3).size(), 1u);
}

// A script that deletes every buffer there is and makes two of its own, while a reliable datagram
// waits for its acknowledgement: the datagram's buffer is not the script's to delete, so the
// acknowledgement frees it and leaves the script's buffers alone.
TEST_F(Net, AReliableDatagramsBufferIsNotTheScriptsToDelete) {
  Buffer_RegisterBuiltins();
  const int portB = Loopback_FreePort(SOCK_DGRAM);
  const double a = reliableSockets(portB);
  const double sent = buffer("once");
  ASSERT_EQ(Call("network_send_udp", {a, "127.0.0.1", portB, sent, 4}).Real(), 4);
  ASSERT_EQ(Rely_QueueLength(), 1);
  std::vector<int> refused;
  for (int i = 0; i < Buffer_TableCapacity(); ++i)
    if (Buffer_Get(i) && !Call("buffer_delete", {i}).error.empty()) refused.push_back(i);
  ASSERT_EQ(refused.size(), 1u) << "the queued datagram's buffer";
  const int32_t mine[2] = {int32_t(buffer("mine")), int32_t(buffer("mine"))};
  ASSERT_TRUE(pump([&] { return !ofType(3).empty() && !Buffer_Get(refused[0]); }, 2000)) << "freed by the acknowledgement";
  EXPECT_EQ(ofType(3)[0]["bytes"], "once");
  for (const int32_t m : mine) {
    const BufferObject* kept = Buffer_Get(m);
    ASSERT_NE(kept, nullptr) << "buffer " << m;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept->data), 4), "mine");
  }
}

TEST_F(Net, ReliableReceiveDropsDuplicatesCorruptAndShortDatagrams) {
  uint8_t d[16] = {};
  const uint32_t type = 1, seq = 77;
  std::memcpy(d + 4, &type, 4);
  std::memcpy(d + 8, &seq, 4);
  std::memcpy(d + 12, "ping", 4);
  const uint32_t crc = Crc32_Bytes(d + 4, 12);
  std::memcpy(d, &crc, 4);
  size_t n = 0;
  iotest::ConsoleCapture log;
  ASSERT_NE(Rely_Receive(3, d, 16, "1.2.3.4", 9, &n), nullptr);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(Rely_Receive(3, d, 16, "1.2.3.4", 9, &n), nullptr);
  EXPECT_NE(log.Text().find("Already received packet 77 from 1.2.3.4:9"), std::string::npos);
  d[13] ^= 1;
  EXPECT_EQ(Rely_Receive(3, d, 16, "1.2.3.4", 9, &n), nullptr);
  EXPECT_NE(log.Text().find("RELY: crc on incoming packet from 1.2.3.4:9 does not match"), std::string::npos);
  EXPECT_EQ(Rely_Receive(3, d, 3, "1.2.3.4", 9, &n), nullptr);
  // The peer list stays bounded however many senders appear.
  for (int i = 0; i < kRelyMaxPeers + 20; ++i) {
    d[13] ^= 1;
    d[13] ^= 1;
    uint8_t e[16];
    std::memcpy(e, d, 16);
    e[13] = 'i';
    const uint32_t c2 = Crc32_Bytes(e + 4, 12);
    std::memcpy(e, &c2, 4);
    Rely_Receive(3, e, 16, "9.9.9.9", 1000 + i, &n);
  }
  EXPECT_EQ(Rely_PeerCount(), kRelyMaxPeers);
  Rely_Reset();
}

// The far end of a reliable channel, written from the wire format: a plain UDP socket that sends
// type-1 datagrams and reads the acknowledgement lists that come back.
class RelyPeer {
 public:
  RelyPeer() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~RelyPeer() { close(fd_); }
  int Port() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }
  void Send(int port, uint32_t sequence, const std::string& payload) {
    std::string d = words({0, 1, sequence}) + payload;
    const uint32_t crc = Crc32_Bytes(d.data() + 4, int32_t(d.size() - 4));
    std::memcpy(d.data(), &crc, 4);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // Every id the acknowledgement lists that arrived so far name (each list checked).
  std::vector<uint32_t> Acknowledged() {
    uint8_t b[2048];
    for (ssize_t n; (n = recv(fd_, b, sizeof b, MSG_DONTWAIT)) >= 12;) {
      uint32_t w[3];
      std::memcpy(w, b, 12);
      if (w[0] != Crc32_Bytes(b + 4, int32_t(n - 4)) || w[1] != 2) continue;
      for (ssize_t i = 12; i + 4 <= n; i += 4) {
        uint32_t id;
        std::memcpy(&id, b + i, 4);
        acked_.push_back(id);
      }
    }
    return acked_;
  }
  void Forget() { acked_.clear(); }

 private:
  int fd_ = -1;
  std::vector<uint32_t> acked_;
};

// A resend after a lost acknowledgement is acknowledged again and not delivered again; a burst of
// more datagrams than arrive between two acknowledgement passes is delivered once each when it
// is all sent again.
TEST_F(Net, ReliableChannelsAcknowledgeResendsAndDeliverEachDatagramOnce) {
  Rely_SetIntervals(100.0f, 0.0f);  // the engine's own lists are not resent during the test
  const int port = Loopback_FreePort(SOCK_DGRAM);
  const double b = Call("network_create_socket_ext", {1, port}).Real();
  Call("network_set_config", {2, b});
  RelyPeer peer;
  auto acknowledges = [&](uint32_t id) {
    return pump([&] {
      const std::vector<uint32_t> a = peer.Acknowledged();
      return std::find(a.begin(), a.end(), id) != a.end();
    });
  };
  peer.Send(port, 7, "hello");
  ASSERT_TRUE(acknowledges(7));
  peer.Forget();
  peer.Send(port, 7, "hello");  // its acknowledgement was lost
  EXPECT_TRUE(acknowledges(7)) << "the resend is acknowledged, so it is not sent for ever";
  pump([] { return false; }, 50);  // the events of both copies, had both been delivered
  ASSERT_EQ(ofType(3).size(), 1u);
  EXPECT_EQ(ofType(3)[0]["bytes"], "hello");

  EventLog().clear();
  Rely_SetIntervals(100.0f, 100.0f);  // no acknowledgement pass during the burst
  constexpr uint32_t kBurst = 300;
  for (int round = 0; round < 2; ++round) {
    for (uint32_t id = 1000; id < 1000 + kBurst; ++id) {
      peer.Send(port, id, "burst" + std::to_string(id));
      if (id % 50 == 0) Network_Update();
    }
    ASSERT_TRUE(pump([&] { return ofType(3).size() >= kBurst; }));
    pump([] { return false; }, 50);  // any late duplicates
  }
  EXPECT_EQ(ofType(3).size(), size_t(kBurst));
  Rely_SetIntervals(100.0f, 0.0f);
  ASSERT_TRUE(pump([&] {
    const std::vector<uint32_t> a = peer.Acknowledged();
    return std::unordered_set<uint32_t>(a.begin(), a.end()).size() >= kBurst + 1;
  })) << "every id of the burst is acknowledged";
}

TEST_F(Net, AsyncConnectReportsOnlyTheOutcome) {
  const int port = Loopback_FreePort();
  Call("network_create_server", {0, port, 4});
  Call("network_set_config", {1, 1});
  const double client = Call("network_create_socket", {0}).Real();
  EXPECT_EQ(Call("network_connect_async", {client, "127.0.0.1", port}).Real(), client);
  ASSERT_TRUE(pump([&] { return !ofType(4).empty(); }));
  ASSERT_EQ(ofType(4).size(), 1u);
  EXPECT_EQ(ofType(4)[0]["succeeded"], "1");
  EXPECT_EQ(ofType(4)[0]["socket"], std::to_string(int(client)));

  const double lonely = Call("network_create_socket", {0}).Real();
  Call("network_set_config", {0, 300});
  Call("network_connect_async", {lonely, "127.0.0.1", Loopback_FreePort()});
  ASSERT_TRUE(pump([&] { return ofType(4).size() == 2; }));
  EXPECT_EQ(ofType(4)[1]["succeeded"], "0");
}

TEST_F(Net, AsyncFramedWebSocketConnectHandshakesInTheNetworkStep) {
  const int port = Loopback_FreePort();
  Call("network_create_server", {6, port, 4});
  Call("network_set_config", {1, 1});
  const double client = Call("network_create_socket", {6}).Real();
  EXPECT_EQ(Call("network_connect_async", {client, "127.0.0.1", port}).Real(), client);
  ASSERT_TRUE(pump([&] { return !ofType(4).empty(); }));
  EXPECT_EQ(ofType(4)[0]["succeeded"], "1");
  ASSERT_TRUE(pump([&] { return !ofType(1).empty(); }));
  Call("network_send_packet", {client, buffer("after"), 5});
  ASSERT_TRUE(pump([&] { return !ofType(3).empty(); }));
  EXPECT_EQ(ofType(3)[0]["bytes"], "after");
  EXPECT_EQ(ofType(4).size(), 1u);
}

}  // namespace

namespace {

// A type-1 datagram of the reliable layer carrying id.
std::string relyDatagram(uint32_t id) {
  uint8_t d[13] = {};
  const uint32_t type = 1;
  std::memcpy(d + 4, &type, 4);
  std::memcpy(d + 8, &id, 4);
  d[12] = 'p';
  const uint32_t crc = Crc32_Bytes(d + 4, 9);
  std::memcpy(d, &crc, 4);
  return std::string(reinterpret_cast<char*>(d), sizeof d);
}

bool delivered(int32_t socket, uint32_t id, const char* address, int port) {
  const std::string d = relyDatagram(id);
  size_t n = 0;
  return Rely_Receive(socket, reinterpret_cast<const uint8_t*>(d.data()), d.size(), address, port, &n) != nullptr;
}

}  // namespace

// Past the window a peer's acknowledgement list holds exactly its last 4096 ids, and the ids known
// as delivered are exactly the last 4096: the one before them is delivered again, the oldest of
// them is still a duplicate.
TEST_F(Net, ReliableAcknowledgementsAndSeenIdsHoldExactlyTheLastWindowOfIds) {
  Rely_Reset();
  Rely_SetIntervals(100.0f, 0.0f);
  const int32_t socket = int32_t(Call("network_create_socket", {1}).Real());
  RelyPeer peer;
  constexpr uint32_t kFirst = 1, kLast = uint32_t(kRelyIdWindow) + 4;
  for (uint32_t id = kFirst; id <= kLast; ++id) ASSERT_TRUE(delivered(socket, id, "127.0.0.1", peer.Port())) << id;
  Rely_Resend();
  const std::vector<uint32_t> acked = peer.Acknowledged();
  const std::set<uint32_t> ids(acked.begin(), acked.end());
  EXPECT_EQ(acked.size(), kRelyIdWindow) << "each waiting id once";
  ASSERT_EQ(ids.size(), kRelyIdWindow);
  EXPECT_EQ(*ids.begin(), kLast - uint32_t(kRelyIdWindow) + 1);
  EXPECT_EQ(*ids.rbegin(), kLast);
  iotest::ConsoleCapture log;
  EXPECT_FALSE(delivered(socket, kLast - uint32_t(kRelyIdWindow) + 1, "127.0.0.1", peer.Port()))
      << "the oldest id of the window is still known";
  EXPECT_TRUE(delivered(socket, kLast - uint32_t(kRelyIdWindow), "127.0.0.1", peer.Port()))
      << "the id before the window is forgotten";
  Rely_Reset();
}

// A full peer list forgets the peer silent longest: not the first one added when it was heard
// again since, and not the newest.
TEST_F(Net, AFullReliablePeerListForgetsThePeerSilentLongest) {
  Rely_Reset();
  iotest::ConsoleCapture log;
  for (int i = 0; i < kRelyMaxPeers; ++i) ASSERT_TRUE(delivered(7, 1, "10.0.0.1", 1000 + i));
  ASSERT_TRUE(delivered(7, 2, "10.0.0.1", 1000)) << "the first peer is heard again";
  ASSERT_TRUE(delivered(7, 1, "10.0.0.1", 5000)) << "a newcomer";
  EXPECT_EQ(Rely_PeerCount(), kRelyMaxPeers);
  EXPECT_FALSE(delivered(7, 1, "10.0.0.1", 1000)) << "heard lately: kept with its ids";
  EXPECT_FALSE(delivered(7, 1, "10.0.0.1", 1000 + kRelyMaxPeers - 1)) << "the newest before the newcomer: kept";
  EXPECT_FALSE(delivered(7, 1, "10.0.0.1", 5000)) << "the newcomer: kept";
  EXPECT_TRUE(delivered(7, 1, "10.0.0.1", 1001)) << "silent longest: forgotten";
  Rely_Reset();
}

// Fragments each within the message bound that together pass it end the connection when the
// fragment that passes it announces itself; fragments that together reach the bound exactly wait
// for their bytes.
TEST_F(Net, AWebSocketMessageWhoseFragmentsTogetherPassTheBoundEndsTheConnection) {
  struct Case {
    uint64_t secondFragment;
    bool ends;
  };
  const Case cases[] = {{kNetMaxPacket, true}, {kNetMaxPacket - 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondFragment);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    vxSocket s(6);
    s.osSocket = pair[0];
    s.state = kSockConnected;
    std::string bytes = "\x02\x01" "a";  // binary, not final, one byte
    bytes += "\x80\x7F";                 // continuation, final, a 64-bit length
    for (int i = 7; i >= 0; --i) bytes.push_back(char(c.secondFragment >> (8 * i)));
    ASSERT_EQ(send(pair[1], bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    iotest::ConsoleCapture log;
    EXPECT_EQ(s.ReadFramed(nullptr), !c.ends);
    EXPECT_EQ(s.broken, c.ends);
    EXPECT_EQ(s.osSocket < 0, c.ends);
    EXPECT_EQ(log.Text().find("WebSocket frame of") != std::string::npos, c.ends);
    if (s.osSocket < 0) pair[0] = -1;
    s.Close();
    close(pair[1]);
  }
}

// A datagram flood is read a bounded share a step, on a socket and on a datagram server: the
// rest waits in the system's queue for the next steps, and none is lost.
TEST_F(Net, DatagramReadsAreBoundedEachStep) {
  g_network_datagrams_per_step = 8;
  struct Case {
    const char* what;
    std::function<double(int port)> open;
  };
  const Case cases[] = {
      {"socket", [](int port) { return Call("network_create_socket_ext", {1, port}).Real(); }},
      {"server", [](int port) { return Call("network_create_server", {1, port, 4}).Real(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventLog().clear();
    const int port = Loopback_FreePort(SOCK_DGRAM);
    const double id = c.open(port);
    ASSERT_GE(id, 0);
    RelyPeer sender;  // a plain UDP socket
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 20; ++i) {
      const std::string d = "d" + std::to_string(i);
      ASSERT_EQ(sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), ssize_t(d.size()));
    }
    // However the system hands them over, no step takes more than its share, and none is lost.
    size_t most = 0, steps = 0;
    ASSERT_TRUE(iotest::PumpUntil([&] {
      // What one step read: the events it posted, counted before any is dispatched.
      const int32_t before = AsyncList_Count();
      Network_Update();
      const size_t got = size_t(AsyncList_Count() - before);
      AsyncRequests_Process();
      most = std::max(most, got);
      steps += got > 0;
      return ofType(3).size() >= 20;
    }, 5000));
    EXPECT_LE(most, 8u);
    EXPECT_GE(steps, 3u);
    Network_Update();
    AsyncRequests_Process();
    ASSERT_EQ(ofType(3).size(), 20u);
    EXPECT_EQ(ofType(3).back()["bytes"], "d19");
    close(fd);
    Call("network_destroy", {id});
  }
}

// Every connection waiting when the step comes is accepted in that step: the listening queue
// holds far more than five, so a burst of connections all complete before any step runs.
TEST_F(Net, AListenerAcceptsEveryWaitingConnectionInOneStep) {
  const int port = Loopback_FreePort();
  const double server = Call("network_create_server_raw", {0, port, 100}).Real();
  ASSERT_GE(server, 0);
  constexpr int kBurst = 64;
  std::vector<pollfd> fds;
  for (int i = 0; i < kBurst; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fds.push_back(pollfd{fd, POLLOUT, 0});
  }
  // Each connect completes once the system queued it for the listener; none needs a step.
  int writable = 0;
  for (pollfd& p : fds) writable += poll(&p, 1, 5000) == 1 && (p.revents & POLLOUT);
  EXPECT_EQ(writable, kBurst) << "the listening queue dropped connections";
  Network_Update();
  AsyncRequests_Process();
  EXPECT_EQ(ofType(1).size(), size_t(kBurst));
  for (pollfd& p : fds) close(p.fd);
}

// A listening port whose accepted connection the server closed first is taken again at once by
// the next server: the connection in TIME_WAIT does not keep it off the port.
TEST_F(Net, AServerListensAgainOnThePortOfAConnectionItClosed) {
  const int port = Loopback_FreePort();
  const double first = Call("network_create_server_raw", {0, port, 10}).Real();
  ASSERT_GE(first, 0);
  const int client = Loopback_Connect(port);
  ASSERT_GE(client, 0);
  ASSERT_TRUE(pump([&] { return ofType(1).size() == 1; }));
  const double accepted = std::stod(ofType(1)[0]["socket"]);
  EXPECT_GE(Call("network_send_raw", {accepted, buffer("answer"), 6}).Real(), 0);
  Call("network_destroy", {first});  // the server's side closes first
  char b[16];
  while (recv(client, b, sizeof b, 0) > 0) {
  }
  close(client);
  iotest::ConsoleCapture log;
  const double again = Call("network_create_server_raw", {0, port, 10}).Real();
  EXPECT_GE(again, 0);
  EXPECT_EQ(log.Text().find("Can't bind port"), std::string::npos) << log.Text();
}
