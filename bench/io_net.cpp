// HTTP requests per second over loopback through the asynchronous path (worker threads, reaper,
// pump and result maps), against blocking libcurl requests one after another on the same server;
// framed socket round trips per second through the engine's sockets and network step, against a
// plain blocking round trip over a loopback TCP pair; the stream readers' growth with the size of
// what arrives (one large packet in TCP-segment pieces, many small WebSocket frames in one read);
// and the socket table's allocation.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "data/buffer_table.h"
#include "data/ds_interface.h"
#include "io/async_list.h"
#include "io/http.h"
#include "io/net_socket.h"
#include "io/net_table.h"
#include "loopback_http.h"

namespace {

int g_done = 0;
int32_t countDone(HTTP_REQ_CONTEXT*, void*, int32_t*) {
  ++g_done;
  return 0;
}

void BM_HttpAsyncRequests(benchmark::State& state) {
  iotest::LoopbackHttp server([](const iotest::HttpRequestSeen&) {
    iotest::HttpReply r;
    r.body = "ok";
    return r;
  });
  Async_ClearBeforeWalk();
  Async_AddBeforeWalk(Http_ReapThreads);
  const std::string url = server.Url("/x");
  const int batch = int(state.range(0));
  for (auto _ : state) {
    g_done = 0;
    for (int i = 0; i < batch; ++i) Http_Get(url.c_str(), countDone, nullptr, nullptr);
    while (g_done < batch) {
      AsyncRequests_Process();
      std::this_thread::yield();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * batch);
  Async_ClearBeforeWalk();
}
BENCHMARK(BM_HttpAsyncRequests)->Arg(16)->UseRealTime();

size_t discard(char*, size_t s, size_t n, void*) {
  return s * n;
}

void BM_HttpBlockingCurlBaseline(benchmark::State& state) {
  iotest::LoopbackHttp server([](const iotest::HttpRequestSeen&) {
    iotest::HttpReply r;
    r.body = "ok";
    return r;
  });
  const std::string url = server.Url("/x");
  const int batch = int(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) {
      CURL* c = curl_easy_init();
      curl_easy_setopt(c, CURLOPT_URL, url.c_str());
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
      curl_easy_perform(c);
      curl_easy_cleanup(c);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * batch);
}
BENCHMARK(BM_HttpBlockingCurlBaseline)->Arg(16)->UseRealTime();

int g_events = 0;
void countEvents(int32_t) {
  ++g_events;
}

// range(0) small events posted in one frame, then pumped. The request list appends in constant
// time; what still grows with the count is the map index table, which grows 16 slots at a time
// (two maps per event: its payload and its record's header map).
void BM_AsyncPostManyThenPump(benchmark::State& state) {
  Async_ClearBeforeWalk();
  Async_SetDispatch(countEvents);
  const int n = int(state.range(0));
  for (auto _ : state) {
    g_events = 0;
    for (int i = 0; i < n; ++i) AsyncEvent_Post(DSMap_New(), ev_web_networking);
    AsyncRequests_Process();
    if (g_events != n) state.SkipWithError("events lost");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
  DS_FreeAll();
}
BENCHMARK(BM_AsyncPostManyThenPump)
    ->Arg(4096)
    ->Arg(8192)
    ->Arg(16384)
    ->Arg(32768)
    ->Unit(benchmark::kMillisecond);

int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// n socket entries taken from the table and freed again: each takes the lowest free entry, which
// must not mean a search from entry 0 every time. The table holds 1024, so the rows are 128 and
// 1024; the time per allocation of the second should match the first's (flat, not 8x).
void BM_SocketTableAlloc(benchmark::State& state) {
  SocketTable_Clear();
  const auto n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) benchmark::DoNotOptimize(SocketTable_Alloc());
    state.PauseTiming();
    for (int32_t i = 0; i < n; ++i) FreeSocket(i);
    state.ResumeTiming();
  }
  state.counters["per_create"] =
      benchmark::Counter(double(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SocketTableAlloc)->Arg(128)->Arg(1024);

void BM_SocketFramedRoundTrip(benchmark::State& state) {
  SocketTable_Clear();
  Async_ClearBeforeWalk();
  Async_SetDispatch(countEvents);
  const int port = freePort();
  const int32_t server = Network_CreateServer(0, port, 4, true);
  vxSocket* client = new vxSocket(0);
  const int32_t cid = SocketTable_Alloc();
  SocketTable_Entry(cid)->socket = client;
  client->id = cid;
  client->AllocReceiveBuffer(65536);
  client->Connect("127.0.0.1", port);
  g_events = 0;
  while (g_events < 1) {
    Network_Update();
    AsyncRequests_Process();
  }
  int32_t accepted = -1;
  for (int32_t i = 0; i < 1024; ++i)
    if (SocketTable_Entry(i)->inUse && SocketTable_Entry(i)->socket && SocketTable_Entry(i)->socket != client &&
        i != server)
      accepted = i;
  const char payload[32] = "ping";
  for (auto _ : state) {
    const int before = g_events;
    client->SendFramed(payload, sizeof payload);
    while (g_events == before) {
      Network_Update();
      AsyncRequests_Process();
    }
    SocketTable_Entry(accepted)->socket->SendFramed(payload, sizeof payload);
    while (g_events == before + 1) {
      Network_Update();
      AsyncRequests_Process();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  FreeAllSockets();
  AsyncList_DeleteAll();
  Buffer_FreeAll();
  DS_FreeAll();
}
BENCHMARK(BM_SocketFramedRoundTrip)->UseRealTime();

void BM_PlainTcpRoundTripBaseline(benchmark::State& state) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 1);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  const int c = socket(AF_INET, SOCK_STREAM, 0);
  connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
  const int s = accept(listener, nullptr, nullptr);
  int one = 1;
  setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  char buf[44] = {};
  for (auto _ : state) {
    send(c, buf, sizeof buf, MSG_NOSIGNAL);
    recv(s, buf, sizeof buf, MSG_WAITALL);
    send(s, buf, sizeof buf, MSG_NOSIGNAL);
    recv(c, buf, sizeof buf, MSG_WAITALL);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  close(c);
  close(s);
  close(listener);
}
BENCHMARK(BM_PlainTcpRoundTripBaseline)->UseRealTime();

// One framed packet of range(0) bytes arriving in 1,460-byte pieces: linear in the packet's size.
void BM_FramedPacketInPieces(benchmark::State& state) {
  Async_ClearBeforeWalk();
  Async_SetDispatch(countEvents);
  const size_t size = size_t(state.range(0));
  std::vector<uint8_t> packet(size + kPacketHeaderSize, 7);
  const uint32_t head[3] = {kPacketMagic, kPacketHeaderSize, uint32_t(size)};
  std::memcpy(packet.data(), head, sizeof head);
  for (auto _ : state) {
    g_events = 0;
    vxSocket s(0);
    for (size_t at = 0; at < packet.size(); at += 1460)
      s.DeliverStream(packet.data() + at, std::min<size_t>(1460, packet.size() - at), nullptr);
    AsyncRequests_Process();
    Buffer_FreeAll();
    DS_FreeAll();
    if (g_events != 1) state.SkipWithError("the packet did not arrive whole");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_FramedPacketInPieces)->Arg(2 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

// range(0) bytes of 14-byte WebSocket messages in one read, taken out one message at a time.
void BM_WebSocketSmallFramesInOneRead(benchmark::State& state) {
  std::vector<uint8_t> stream;
  while (stream.size() < size_t(state.range(0))) {
    stream.push_back(0x82);
    stream.push_back(12);
    for (int i = 0; i < 12; ++i) stream.push_back(uint8_t(i));
  }
  std::vector<uint8_t> out;
  for (auto _ : state) {
    vxSocket s(6);
    s.state = kSockConnected;
    const uint8_t* c = stream.data();
    size_t messages = 0;
    while (s.ParseWebSocketFrame(&c, stream.data() + stream.size(), &out)) ++messages;
    if (messages != stream.size() / 14) state.SkipWithError("messages lost");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_WebSocketSmallFramesInOneRead)
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// range(0) framed packets waiting in one read, cut, each held in a buffer until its event, and
// dispatched in the same frame: every creation takes the lowest free buffer entry, so the step
// grows with the packets (4096 against 32768).
void BM_NetworkStepManyPacketsInOneFrame(benchmark::State& state) {
  Async_ClearBeforeWalk();
  Async_SetDispatch(countEvents);
  const size_t n = size_t(state.range(0));
  std::vector<uint8_t> stream;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t head[3] = {kPacketMagic, kPacketHeaderSize, 4};
    stream.insert(stream.end(), reinterpret_cast<const uint8_t*>(head), reinterpret_cast<const uint8_t*>(head) + 12);
    for (int b = 0; b < 4; ++b) stream.push_back(uint8_t(i >> (8 * b)));
  }
  for (auto _ : state) {
    g_events = 0;
    vxSocket s(0);
    s.DeliverStream(stream.data(), stream.size(), nullptr);
    AsyncRequests_Process();
    if (g_events != int(n)) state.SkipWithError("packets lost");
    state.PauseTiming();
    Buffer_FreeAll();
    DS_FreeAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_NetworkStepManyPacketsInOneFrame)->Arg(4096)->Arg(32768)->Unit(benchmark::kMillisecond);
