#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/clock.h"
#include "core/console.h"
#include "core/named_mutex.h"
#include "io/net_socket.h"
#include "io/net_table.h"

namespace {

uint32_t word(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void refuse(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  char ip[INET_ADDRSTRLEN] = "";
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
  DebugConsole->WriteFormatted("Client Refused: %s\n", ip);
  if (::send(fd, "AD:BYE", 6, MSG_NOSIGNAL) != 6) DebugConsole->WriteFormatted("send error\n");
  ::close(fd);
}

}  // namespace

DebugLinkHooks Net_DebugLinkHooks;

namespace {
bool wasDebugConnected(const vxSocket* s) { return s->linkConnected; }
}  // namespace

void vxServer_FailClient(vxSocket* c) {
  c->failed = true;
  c->Close();
  c->state = kSockClosed;
}

vxServer::vxServer() {
  recvBuffer.assign(65536, 0);
}

vxServer::~vxServer() {
  Destroy();
}

int vxServer::Open(int32_t k, int32_t port, int32_t limit, bool debugLink, uint32_t bindAddress) {
  maxClients = limit;
  kind = k;
  if (k == 2 || k < 0 || k >= 7) return -1;
  delete listenSocket;
  listenSocket = new vxSocket(k);
  listenSocket->debugLink = debugLink;
  listenSocket->ownerServer = this;
  if (k == 0 || k == 6 || k == 1) {
    if (!listenSocket->CreateOsSocket()) DebugConsole->WriteFormatted("Error: Can't create socket\n");
  }
  if (listenSocket->osSocket < 0) {
    DebugConsole->WriteFormatted("Error: Can't open main server socket\n");
    delete listenSocket;
    listenSocket = nullptr;
    return -1;
  }
  if (k != 1) {
    int one = 1;
    if (setsockopt(listenSocket->osSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
      DebugConsole->WriteFormatted("Error (0x%8x): Could not set socket option\n", unsigned(Net_ErrorCode(errno)));
    }
  }
  // A listening port is taken again at once after its last connections closed: what they left
  // in TIME_WAIT must not keep a new server off the port (the retry below is for other causes).
  if (k == 0 || k == 3 || k == 6) {
    int one = 1;
    setsockopt(listenSocket->osSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  const int b = listenSocket->Bind(port, bindAddress);
  if (b != 0) {
    DebugConsole->WriteFormatted("cannot bind port ");
    delete listenSocket;
    listenSocket = nullptr;
    return b;
  }
  if (k == 0 || k == 3 || k == 6) {
    // Room for every connection that can arrive between two frames; each frame accepts them all.
    const int l = listenSocket->Listen(kServerListenBacklog);
    if (l != 0) {
      DebugConsole->WriteFormatted("cannot listen on selected port");
      delete listenSocket;
      listenSocket = nullptr;
      return l;
    }
  }
  listenSocket->port = port;
  clients.assign(1, listenSocket);
  clientCount = 0;
  return 0;
}

void vxServer::SetId(int32_t i) {
  id = i;
  if (listenSocket) listenSocket->id = i;
}

void vxServer::Process() {
  if (!listenSocket) return;
  if (kind == 0 || kind == 3 || kind == 6)
    ProcessStream();
  else
    ProcessDatagrams();
}

bool vxServer::RemoveClient(vxSocket* s) {
  auto it = std::find(clients.begin(), clients.end(), s);
  if (it == clients.end() || s == listenSocket) return false;
  clients.erase(it);
  --clientCount;
  return true;
}

void vxServer::Destroy() {
  delete listenSocket;
  listenSocket = nullptr;
  clients.clear();
  recvBuffer.clear();
}

bool vxServer::Pending(const vxSocket* c) const {
  if (c == listenSocket || c->failed) return false;
  return wholeLine ? !c->sawLine : c->state != kSockConnected;
}

void vxServer::DropClient(vxSocket* s) {
  DebugConsole->WriteFormatted("Client(%d) Disconnected: %s\n", s->id, s->address.c_str());
  const int32_t former = s->id;
  const int32_t wasState = s->state;
  const int32_t cport = s->port, pport = s->peerPort;
  const std::string ip = s->address;
  RemoveClient(s);
  s->Close();
  s->state = kSockClosed;
  if (s->debugLink) {
    if (Net_DebugLinkHooks.disconnected && wasState == kSockConnected) Net_DebugLinkHooks.disconnected(s);
    delete s;
    return;
  }
  FreeSocketObject(s);
  if (wasState == kSockConnected || wasState == kSockUpgrade)
    Network_PostConnectEvent(id, former, cport, pport, ip.c_str(), false);
}

bool vxServer::DropPending(bool makeRoom) {
  if (pendingLimitUs <= 0) return false;
  std::vector<vxSocket*> candidates;
  for (vxSocket* c : clients)
    if (Pending(c)) candidates.push_back(c);
  bool room = false;
  std::vector<vxSocket*> late;
  vxSocket* oldest = nullptr;
  const int64_t now = Clock_Now();
  // Reading a candidate may end others (a debugger's login drops every other connection).
  auto stillHere = [&](vxSocket* c) { return std::find(clients.begin(), clients.end(), c) != clients.end(); };
  for (vxSocket* c : candidates) {
    if (!stillHere(c)) {
      room = true;
      continue;
    }
    // What a client has sent is read before it is judged: its login or request line may be
    // waiting already, behind a flood of connections that never send anything.
    if (c->BytesAvailable() > 0 && !ServeClient(c)) {
      room = true;
      continue;
    }
    if (!Pending(c)) continue;
    if (now - c->acceptedAt >= pendingLimitUs)
      late.push_back(c);
    else if (!oldest || c->acceptedAt < oldest->acceptedAt)
      oldest = c;
  }
  for (vxSocket* c : late)
    if (stillHere(c)) DropClient(c);
  if (!makeRoom) return false;
  if (room || !late.empty()) return true;
  if (!oldest) return false;
  if (stillHere(oldest)) DropClient(oldest);
  return true;
}

bool vxServer::ServeClient(vxSocket* s) {
  const bool alive = s->ReadFramed(this);
  if (s->failed) {
    // Failed the login or the upgrade: freed without an event. A debugger connection is in
    // no socket slot; the link hears of its end.
    RemoveClient(s);
    if (s->debugLink) {
      if (Net_DebugLinkHooks.disconnected && wasDebugConnected(s)) Net_DebugLinkHooks.disconnected(s);
      delete s;
      return false;
    }
    FreeSocketObject(s);
    return false;
  }
  if (!alive) {
    DropClient(s);
    return false;
  }
  return true;
}

void vxServer::AcceptClients() {
  for (;;) {
    if (!listenSocket) return;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    const int fd = ::accept4(listenSocket->osSocket, reinterpret_cast<sockaddr*>(&a), &len,
                             SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) Net_LogError(errno);
      return;
    }
    // A full server makes room by the oldest client still to prove itself, so clients that
    // connect and say nothing cannot lock the others out.
    if (clientCount >= maxClients && !DropPending(true)) {
      refuse(fd);
      continue;
    }
    auto* c = new vxSocket(kind);
    c->osSocket = fd;
    c->ownerServer = this;
    c->debugLink = listenSocket->debugLink;
    c->AllocReceiveBuffer(4096);
    int32_t cid = 0;
    if (!listenSocket->debugLink) {
      cid = SocketTable_Alloc();
      if (cid < 0) {
        c->osSocket = -1;
        delete c;
        refuse(fd);
        continue;
      }
      SocketSlot* e = SocketTable_Entry(cid);
      e->serverChild = true;
      e->socket = c;
    }
    c->id = cid;
    c->acceptedAt = Clock_Now();
    ++clientCount;
    clients.push_back(c);
    c->ReadPeerName();
    DebugConsole->WriteFormatted("Client(%d) Connected: %s\n", cid, c->address.c_str());
    c->port = listenSocket->port;
    if (kind == 6) {
      c->state = kSockUpgrade;
    } else if (raw) {
      c->state = kSockConnected;
      Network_PostConnectEvent(id, cid, c->port, c->peerPort, c->address.c_str(), true);
    } else {
      c->state = kSockLogin;
      if (c->Send(kGreeting, sizeof kGreeting) != int(sizeof kGreeting)) {
        DebugConsole->WriteFormatted("send error\n");
        // A client that was never greeted can never log in: it goes at once.
        RemoveClient(c);
        if (c->debugLink)
          delete c;
        else
          FreeSocketObject(c);
      }
    }
  }
}

void vxServer::ProcessStream() {
  NamedMutexLock lock(Socket_Mutex());
  // A pass never runs inside another (a handler that waits and serves the server again): the
  // outer pass holds clients an inner one could free.
  if (serving) return;
  struct Serving {
    bool& on;
    explicit Serving(bool& flag) : on(flag) { on = true; }
    ~Serving() { on = false; }
  } servingScope(serving);
  for (vxSocket* c : clients)
    if (c != listenSocket && c->SendQueued() > 0) c->FlushSend();
  std::vector<vxSocket*> ready;
  bool listenerReady = false;
  {
    std::vector<pollfd> fds;
    for (vxSocket* s : clients) fds.push_back(pollfd{s->osSocket, POLLIN, 0});
    if (!fds.empty() && ::poll(fds.data(), nfds_t(fds.size()), 0) > 0) {
      for (size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (clients[i] == listenSocket)
          listenerReady = true;
        else
          ready.push_back(clients[i]);
      }
    }
  }
  // Clients first, then the listener: a client that closed gives its place back before a
  // newcomer (its reconnect in the same frame) is judged, and what waiting clients sent is read
  // before any of them is judged silent.
  for (vxSocket* s : ready) {
    if (!listenSocket) return;
    if (std::find(clients.begin(), clients.end(), s) == clients.end()) continue;
    ServeClient(s);
  }
  if (!listenSocket) return;
  DropPending(false);
  if (listenerReady) AcceptClients();
}

void vxServer::ProcessDatagrams() {
  vxSocket* s = listenSocket;
  if (!s || s->osSocket < 0) return;
  // A bounded share a step, as the stream reader takes: a flood waits in the system's queue.
  int32_t budget = g_network_datagrams_per_step;
  size_t bytes = 0;
  while (budget-- > 0 && bytes < kNetBytesPerStep) {
    const int waiting = s->BytesAvailable();
    if (size_t(waiting) > recvBuffer.size()) recvBuffer.resize(recvBuffer.size() + 32768 + size_t(waiting));
    if (recvBuffer.empty()) recvBuffer.resize(65536);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t r = ::recvfrom(s->osSocket, recvBuffer.data(), recvBuffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &len);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    char ip[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    s->address = ip;
    s->port = ntohs(from.sin_port);
    s->peerPort = s->port;
    bytes += size_t(r);
    OnClientData(s, recvBuffer.data(), size_t(r));
    if (!listenSocket) return;
  }
}

void vxServer::OnClientData(vxSocket* c, const uint8_t* data, size_t n) {
  const bool datagram = kind == 1 || kind == 4 || kind == 5;
  if (!c->sawLine && n > 0 && std::memchr(data, '\n', n)) c->sawLine = true;
  if (!datagram && c->state == kSockUpgrade) {
    UpgradeWebSocket(c, data, n);
    return;
  }
  if (!datagram && c->state == kSockLogin) {
    if (n >= 12 && word(data) == kLoginWord1 && word(data + 4) == kLoginWord2 && word(data + 8) == 16) {
      uint8_t answer[12];
      putWord(answer, kAnswerWord1);
      putWord(answer + 4, kAnswerWord2);
      putWord(answer + 8, 12);
      if (kind == 6)
        c->SendWebSocketFrame(answer, 12, false);
      else
        c->Send(answer, 12);
      c->state = kSockConnected;
      // A peer that sends at once after its 16-byte login may have both arrive in one read: what
      // follows the login is the connection's first stream, cut into packets as any other.
      const size_t rest = n > 16 ? n - 16 : 0;
      if (c->debugLink) {
        // A new debugger's login replaces the one before it, which may be a connection whose
        // peer vanished without closing it; the link serves one debugger, so any other
        // connection still to log in goes too.
        std::vector<vxSocket*> earlier;
        for (vxSocket* o : clients)
          if (o != c && o != listenSocket && o->debugLink) earlier.push_back(o);
        for (vxSocket* o : earlier) DropClient(o);
        c->linkConnected = true;
        if (Net_DebugLinkHooks.connected) Net_DebugLinkHooks.connected(c);
      } else {
        Network_PostConnectEvent(id, c->id, c->port, c->peerPort, c->address.c_str(), true);
      }
      if (rest > 0) c->DeliverStream(data + 16, rest, this);
    } else {
      DebugConsole->WriteFormatted("ERROR: login failed\n");
      vxServer_FailClient(c);
    }
    return;
  }
  if (!datagram && c->debugLink) {
    if (c->state == kSockConnected && Net_DebugLinkHooks.packet) Net_DebugLinkHooks.packet(c, data, n);
    return;
  }
  if (datagram || c->state == kSockConnected) c->Deliver(data, n);
}
