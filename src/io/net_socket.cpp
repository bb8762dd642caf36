/*
 * Carries the bytes of one connection or datagram socket between the system and the event queue.
 * Outgoing stream data goes through Send, which queues what the system does not take at once, and
 * FlushSend, which must run again later to move that queue on. Incoming stream data runs from
 * ReadFramed through ParseWebSocketFrame and DeliverStream, which cuts it into packets, to the
 * owning server's OnClientData or straight to Deliver; datagrams go from ReadDatagrams to Deliver.
 * Deliver copies a payload into a new buffer and posts the data event. A delivery may close the
 * socket it came from, so the reading loops check for that after each one.
 */
#include "io/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/clock.h"
#include "core/console.h"
#include "data/buffer_table.h"
#include "io/net_rely.h"
#include "io/net_table.h"

// 17 characters and the terminating zero; the server sends sizeof kGreeting bytes, so the zero
// goes over the wire too.
const char kGreeting[18] = "AD:Studio-Connect";
// Milliseconds, as Connect hands it to poll: 50000 lets a blocking connect hold its caller for up
// to 50 seconds.
int32_t g_network_connect_timeout = 50000;
// When set, Connect returns 0 while the handshake is still running, so 0 then means started, not
// connected.
bool g_network_async_connect = false;
bool g_network_debug = false;
// Read afresh at each call of the datagram readers, so a change takes effect from the next step.
int32_t g_network_datagrams_per_step = kNetDatagramsPerStep;

namespace {

// Builds a little-endian word byte by byte, so it works at any alignment and on any host: 10 00 00
// 00 in hex gives 16.
uint32_t word(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putWord(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Reads the flags first so that the others set on the descriptor survive. A failure is logged and
// the socket stays as it was.
void setNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
    DebugConsole->WriteFormatted("ioctlsocket failed with error: %ld\n", long(Net_ErrorCode(errno)));
}

// Shows at most the first 256 bytes, so a large packet cannot flood the console.
void hexDump(const char* label, const uint8_t* p, size_t n) {
  std::string line = label;
  // Two hex digits, a space and the terminating zero.
  char b[4];
  for (size_t i = 0; i < n && i < 256; ++i) {
    std::snprintf(b, sizeof b, "%02x ", p[i]);
    line += b;
  }
  line += "\n";
  DebugConsole->WriteFormatted(line.c_str());
}

// One row maps a host errno to the Winsock name, number and text reported in its place.
struct ErrName {
  int err;
  const char* name;
  int code;
  const char* text;
};
// Searched from the top, first match wins. EAGAIN has no row of its own because on Linux it has
// the same value as EWOULDBLOCK.
const ErrName kErrors[] = {
    {EINTR, "WSAEINTR", 10004, "Interrupted function call"},
    {EBADF, "WSAEBADF", 10009, "File handle is not valid"},
    {EACCES, "WSAEACCES", 10013, "Permission denied"},
    {EFAULT, "WSAEFAULT", 10014, "Bad address"},
    {EINVAL, "WSAEINVAL", 10022, "Invalid argument"},
    {EMFILE, "WSAEMFILE", 10024, "Too many open files"},
    {EWOULDBLOCK, "WSAEWOULDBLOCK", 10035, "Resource temporarily unavailable"},
    {EINPROGRESS, "WSAEINPROGRESS", 10036, "Operation now in progress"},
    {EALREADY, "WSAEALREADY", 10037, "Operation already in progress"},
    {ENOTSOCK, "WSAENOTSOCK", 10038, "Socket operation on nonsocket"},
    {EDESTADDRREQ, "WSAEDESTADDRREQ", 10039, "Destination address required"},
    {EMSGSIZE, "WSAEMSGSIZE", 10040, "Message too long"},
    {EPROTOTYPE, "WSAEPROTOTYPE", 10041, "Protocol wrong type for socket"},
    {ENOPROTOOPT, "WSAENOPROTOOPT", 10042, "Bad protocol option"},
    {EPROTONOSUPPORT, "WSAEPROTONOSUPPORT", 10043, "Protocol not supported"},
    {EOPNOTSUPP, "WSAEOPNOTSUPP", 10045, "Operation not supported"},
    {EAFNOSUPPORT, "WSAEAFNOSUPPORT", 10047, "Address family not supported by protocol family"},
    {EADDRINUSE, "WSAEADDRINUSE", 10048, "Address already in use"},
    {EADDRNOTAVAIL, "WSAEADDRNOTAVAIL", 10049, "Cannot assign requested address"},
    {ENETDOWN, "WSAENETDOWN", 10050, "Network is down"},
    {ENETUNREACH, "WSAENETUNREACH", 10051, "Network is unreachable"},
    {ENETRESET, "WSAENETRESET", 10052, "Network dropped connection on reset"},
    {ECONNABORTED, "WSAECONNABORTED", 10053, "Software caused connection abort"},
    {ECONNRESET, "WSAECONNRESET", 10054, "Connection reset by peer"},
    {ENOBUFS, "WSAENOBUFS", 10055, "No buffer space available"},
    {EISCONN, "WSAEISCONN", 10056, "Socket is already connected"},
    {ENOTCONN, "WSAENOTCONN", 10057, "Socket is not connected"},
    {EPIPE, "WSAESHUTDOWN", 10058, "Cannot send after socket shutdown"},
    {ETIMEDOUT, "WSAETIMEDOUT", 10060, "Connection timed out"},
    {ECONNREFUSED, "WSAECONNREFUSED", 10061, "Connection refused"},
    {EHOSTDOWN, "WSAEHOSTDOWN", 10064, "Host is down"},
    {EHOSTUNREACH, "WSAEHOSTUNREACH", 10065, "No route to host"},
};

const ErrName* findErr(int err) {
  for (const ErrName& e : kErrors)
    if (e.err == err) return &e;
  return nullptr;
}

// POSIX lets the two codes differ, so both are tested.
bool wouldBlock(int err) {
  return err == EAGAIN || err == EWOULDBLOCK;
}

sockaddr_in addressOf(const in_addr& a, int32_t port) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_addr = a;
  s.sin_port = htons(uint16_t(port));
  return s;
}

std::string dotted(const in_addr& a) {
  char b[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, b, sizeof b);
  return b;
}

}  // namespace

const char* Net_ErrorName(int err) {
  const ErrName* e = findErr(err);
  return e ? e->name : "WSAEUNKNOWN";
}

// An errno without a row is moved up by 10000 to sit in the same number range: 2 becomes 10002.
int Net_ErrorCode(int err) {
  const ErrName* e = findErr(err);
  return e ? e->code : 10000 + err;
}

void Net_LogError(int err) {
  const ErrName* e = findErr(err);
  if (e)
    DebugConsole->WriteFormatted("Error (%s): %s.\n", e->name, e->text);
  else
    DebugConsole->WriteFormatted("Error (%d): %s.\n", err, std::strerror(err));
}

void Net_RandomBytes(void* buf, size_t n) {
  auto* p = static_cast<uint8_t*>(buf);
  // getrandom may return fewer bytes than asked for, so the loop moves on by what it got until n
  // reaches zero.
  while (n > 0) {
    const ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // No kernel source: the clock is all there is left, and a key still has to differ.
      for (size_t i = 0; i < n; ++i) p[i] = uint8_t(Clock_Now() >> ((i % 8) * 8)) ^ uint8_t(i * 131);
      return;
    }
    p += got;
    n -= size_t(got);
  }
}

// Tries the cheap answers first: localhost and dotted addresses are settled without the resolver,
// which can block the caller. Other names yield the first IPv4 result. When it returns false for a
// null or empty host, out has not been written.
bool Network_LookupAddress(const char* host, in_addr* out) {
  if (!host || !*host) return false;
  if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
  if (inet_pton(AF_INET, host, out) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
  *out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  return true;
}

// An empty string means that the lookup failed.
std::string Network_ResolveHost(const char* host) {
  in_addr a;
  return Network_LookupAddress(host, &a) ? dotted(a) : std::string();
}

vxSocket::vxSocket(int32_t k) : kind(k) {}

// Deleting the object closes its descriptors. Code that still needs the descriptor must set
// osSocket to -1 first, as AcceptClients does before it refuses a client for want of a slot.
vxSocket::~vxSocket() {
  Close();
}

// Does nothing when a socket exists, so Bind and SendTo can call it freely. Kind 1 gets a datagram
// socket, every other kind a stream socket.
bool vxSocket::CreateOsSocket() {
  if (osSocket >= 0) return true;
  osSocket = ::socket(AF_INET, (kind == 1 ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
  if (osSocket < 0) return false;
  setNonBlocking(osSocket);
  return true;
}

// The address comes in host byte order and is converted here. A first failure is retried once with
// SO_REUSEADDR set, and the result returned is that of the last attempt.
int vxSocket::Bind(int32_t p, uint32_t address) {
  if (!CreateOsSocket()) return -1;
  in_addr a;
  a.s_addr = htonl(address);
  sockaddr_in s = addressOf(a, p);
  int r = ::bind(osSocket, reinterpret_cast<sockaddr*>(&s), sizeof s);
  if (r != 0) {
    DebugConsole->WriteFormatted("Error (0x%8x): Can't bind port\n", unsigned(Net_ErrorCode(errno)));
    DebugConsole->WriteFormatted("Setting SO_REUSEADDR and retrying...");
    int one = 1;
    setsockopt(osSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    r = ::bind(osSocket, reinterpret_cast<sockaddr*>(&s), sizeof s);
    if (r != 0)
      DebugConsole->WriteFormatted("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n",
                                   unsigned(Net_ErrorCode(errno)));
  }
  return r;
}

int vxSocket::Listen(int backlog) {
  const int r = ::listen(osSocket, backlog);
  if (r != 0) DebugConsole->WriteFormatted("Error: Can't listen to socket\n");
  return r;
}

// The values are stored even when there is no socket yet, but reach the system only if there is
// one at the time of the call.
int vxSocket::SetTimeouts(int32_t readMs, int32_t writeMs) {
  recvTimeout = readMs;
  sendTimeout = writeMs;
  if (osSocket < 0) return 0;
  // timeval wants whole seconds and a remainder in microseconds: 2500 ms becomes 2 s and 500000
  // us.
  timeval r{readMs / 1000, (readMs % 1000) * 1000};
  timeval w{writeMs / 1000, (writeMs % 1000) * 1000};
  int a = setsockopt(osSocket, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r);
  if (a != 0) return a;
  return setsockopt(osSocket, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w);
}

int vxSocket::SetHardClose() {
  if (osSocket < 0) return 0;
  // Linger switched on with a time of zero makes close reset the connection at once and discard
  // what the system had not sent, leaving no TIME_WAIT behind.
  linger l{1, 0};
  if (setsockopt(osSocket, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) {
    DebugConsole->WriteFormatted("Error (0x%08x): Could not set socket option\n", unsigned(Net_ErrorCode(errno)));
    return Net_ErrorCode(errno);
  }
  return 0;
}

// Each failure after the socket exists closes it and sets osSocket to -1, so a later call starts
// with a new one.
int vxSocket::Connect(const char* host, int32_t p) {
  in_addr a;
  if (!Network_LookupAddress(host, &a)) return -1;
  address = dotted(a);
  port = p;
  if (osSocket < 0) {
    osSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (osSocket < 0) return -1;
  }
  int one = 1;
  setsockopt(osSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  SetHardClose();
  // Must come before connect: the call then returns EINPROGRESS at once, and the wait below can be
  // bounded or skipped.
  setNonBlocking(osSocket);
  sockaddr_in s = addressOf(a, p);
  if (::connect(osSocket, reinterpret_cast<sockaddr*>(&s), sizeof s) != 0 && errno != EINPROGRESS) {
    DebugConsole->WriteFormatted("Error (0x%8x): Could not set socket option\n", unsigned(Net_ErrorCode(errno)));
    Net_LogError(errno);
    ::close(osSocket);
    osSocket = -1;
    return -1;
  }
  // From here the caller has to watch for the end of the handshake; connectStart lets it measure
  // how long that has taken.
  if (g_network_async_connect) {
    connecting = true;
    connectStart = Clock_Now();
    return 0;
  }
  pollfd pf{osSocket, POLLOUT, 0};
  const int ready = ::poll(&pf, 1, g_network_connect_timeout);
  // A socket turns writable when the handshake fails as well as when it succeeds; SO_ERROR tells
  // the two apart.
  if (ready > 0) {
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(osSocket, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0) return 0;
    Net_LogError(err);
    ::close(osSocket);
    osSocket = -1;
    return -1;
  }
  DebugConsole->WriteFormatted("Socket timeout connecting\n");
  ::close(osSocket);
  osSocket = -1;
  return -1;
}

namespace {

// Sends without waiting; the bytes the system took, or -1 (errno kept) when the connection failed.
ssize_t sendSome(int fd, const uint8_t* p, size_t n) {
  size_t off = 0;
  while (off < n) {
    const ssize_t s = ::send(fd, p + off, n - off, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (s > 0) {
      off += size_t(s);
      continue;
    }
    if (s < 0 && errno == EINTR) continue;
    // The system's buffer is full: the count so far, possibly 0, is returned and the caller keeps
    // the rest.
    if (s < 0 && wouldBlock(errno)) break;
    return -1;
  }
  return ssize_t(off);
}

}  // namespace

// True means the connection is still usable, not that the queue is empty; SendQueued tells that.
// False means there is no socket or the send failed.
bool vxSocket::FlushSend() {
  if (SendQueued() == 0) return true;
  if (osSocket < 0) return false;
  const ssize_t s = sendSome(osSocket, sendQueue.data() + sendQueueAt, SendQueued());
  if (s < 0) {
    Net_LogError(errno);
    // After a failed send the queue is dropped, since the stream cannot be continued. The
    // descriptor stays open for the owner to close.
    sendQueue.clear();
    sendQueueAt = 0;
    return false;
  }
  // Sent bytes first stay in place and are skipped by the offset. In a queue of 1000, 300 sent
  // leave the offset at 300; 200 more bring it to 500, half the queue, and those 500 are erased.
  sendQueueAt += size_t(s);
  if (sendQueueAt == sendQueue.size()) {
    sendQueue.clear();
    sendQueueAt = 0;
    // The peer has caught up, so the next refusal is worth a message again.
    sendRefusalSaid = false;
  } else if (sendQueueAt >= sendQueue.size() / 2) {
    // What went out leaves the front once it is half the queue: each byte moves at most once more.
    sendQueue.erase(sendQueue.begin(), sendQueue.begin() + long(sendQueueAt));
    sendQueueAt = 0;
  }
  return true;
}

// Returns n once every byte is either with the system or in the queue, so success does not mean
// sent. On -1 from the limit check none of the new bytes were taken.
int vxSocket::Send(const void* data, size_t n) {
  if (osSocket < 0) return -1;
  // Older bytes go first, which also frees room before the limit is checked.
  if (!FlushSend()) return -1;
  const auto* p = static_cast<const uint8_t*>(data);
  // All or nothing: part of a packet on the wire would leave the stream uncuttable.
  if (SendQueued() + n > sendQueueLimit) {
    if (!sendRefusalSaid)
      DebugConsole->WriteFormatted(
          "Socket(%d): the peer is not keeping up: a send of %d bytes refused, %d bytes still waiting\n", id,
          int(n), int(SendQueued()));
    // One message for each spell of refusals; a caller that retries every frame would otherwise
    // fill the console.
    sendRefusalSaid = true;
    return -1;
  }
  size_t off = 0;
  // New bytes may go straight out only when nothing is waiting, or they would overtake the queue
  // and break the stream's order.
  if (SendQueued() == 0) {
    const ssize_t s = sendSome(osSocket, p, n);
    if (s < 0) {
      Net_LogError(errno);
      return -1;
    }
    off = size_t(s);
  }
  if (off < n) sendQueue.insert(sendQueue.end(), p + off, p + n);
  return int(n);
}

// Puts three words before the payload: magic, header size and payload length. The return value
// counts the header too, so callers must not compare it with n.
int vxSocket::SendFramed(const void* data, size_t n) {
  if (g_network_debug) hexDump("WRI : ", static_cast<const uint8_t*>(data), n);
  sendBuffer.resize(n + kPacketHeaderSize);
  putWord(sendBuffer.data(), kPacketMagic);
  putWord(sendBuffer.data() + 4, kPacketHeaderSize);
  putWord(sendBuffer.data() + 8, uint32_t(n));
  if (n) std::memcpy(sendBuffer.data() + kPacketHeaderSize, data, n);
  return Send(sendBuffer.data(), sendBuffer.size());
}

// Returns 0 when the whole datagram went out, -2 when the lookup, the socket or the send failed,
// -3 when fewer bytes were taken. It bypasses the send queue.
int vxSocket::SendTo(const char* host, int32_t p, const void* data, size_t n) {
  in_addr a;
  if (!Network_LookupAddress(host, &a)) return -2;
  if (!CreateOsSocket()) return -2;
  sockaddr_in s = addressOf(a, p);
  const ssize_t sent = ::sendto(osSocket, data, n, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&s), sizeof s);
  if (sent < 0) {
    Net_LogError(errno);
    return -2;
  }
  return size_t(sent) == n ? 0 : -3;
}

// Header and payload are joined first because they must travel in one datagram. Success returns
// the bytes sent, header included; failure passes on SendTo's negative code.
int vxSocket::SendUdp(const char* host, int32_t p, const void* data, size_t n, bool framedSend) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> d;
  if (framedSend) {
    d.resize(n + kPacketHeaderSize);
    putWord(d.data(), kPacketMagic);
    putWord(d.data() + 4, kPacketHeaderSize);
    putWord(d.data() + 8, uint32_t(n));
    if (n) std::memcpy(d.data() + kPacketHeaderSize, data, n);
    bytes = d.data();
    n = d.size();
  }
  const int r = SendTo(host, p, bytes, n);
  return r < 0 ? r : int(n);
}

// Uses a socket of its own, made at the first call and kept until Close, so the main socket need
// not be a datagram one. The results are those of SendTo.
int vxSocket::Broadcast(int32_t p, const void* data, size_t n) {
  if (broadcastSocket < 0) {
    broadcastSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (broadcastSocket < 0) return -2;
    int one = 1;
    // Without this option the system refuses to send to the broadcast address.
    setsockopt(broadcastSocket, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  }
  in_addr a;
  a.s_addr = htonl(INADDR_BROADCAST);
  sockaddr_in s = addressOf(a, p);
  const ssize_t sent =
      ::sendto(broadcastSocket, data, n, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&s), sizeof s);
  if (sent < 0) {
    Net_LogError(errno);
    return -2;
  }
  return size_t(sent) == n ? 0 : -3;
}

// For a stream this is what can be read now, for a datagram socket the size of the next datagram.
// 0 also stands for no socket or a failed query, so it cannot tell a closed connection from a
// quiet one.
int vxSocket::BytesAvailable() const {
  int n = 0;
  if (osSocket < 0 || ioctl(osSocket, FIONREAD, &n) != 0) return 0;
  return n;
}

// Reads up to n bytes into the front of recv, overwriting the last read. Returns the count, 0 when
// nothing is waiting, or -1 when the connection has ended or failed.
int vxSocket::ReadAvailable(size_t n) {
  if (osSocket < 0) return -1;
  if (recv.empty()) recv.assign(4096, 0);
  size_t got = 0;
  while (got < n) {
    // Grows only when full: 4096 bytes, then 20480, and so on, so quiet connections keep a small
    // buffer.
    if (got == recv.size()) recv.resize(recv.size() + 16384);
    const size_t room = std::min(n - got, recv.size() - got);
    const ssize_t r = ::recv(osSocket, recv.data() + got, room, MSG_DONTWAIT);
    if (r > 0) {
      got += size_t(r);
      continue;
    }
    // Bytes that came before the peer's close are handed over first; the next call finds the end
    // again and returns -1.
    if (r == 0) return got > 0 ? int(got) : -1;
    if (errno == EINTR) continue;
    if (wouldBlock(errno)) break;
    return got > 0 ? int(got) : -1;
  }
  return int(got);
}

namespace {

bool startsWith(const uint8_t* p, size_t n, uint32_t w1, uint32_t w2) {
  uint8_t want[8];
  putWord(want, w1);
  putWord(want + 4, w2);
  // Compares just the bytes present, so with n at 3 a match means these may be the first 3 of the
  // pair.
  return std::memcmp(p, want, std::min<size_t>(n, 8)) == 0;
}

}  // namespace

// Cuts the stream into packets by their headers and delivers each one. Bytes that start with no
// known header are delivered as they are, in one piece. Without a server the packets go straight
// to Deliver.
void vxSocket::DeliverStream(const uint8_t* bytes, size_t n, vxServer* server) {
  // An unfinished packet takes the new bytes at its end and is cut from an offset; what stays
  // unfinished moves to the front once per read, so a packet arriving in many small reads costs
  // what its bytes do. It is held aside while packets are delivered: a delivery may close us.
  std::vector<uint8_t> pending;
  if (!partialPacket.empty()) {
    pending.swap(partialPacket);
    pending.insert(pending.end(), bytes, bytes + n);
    bytes = pending.data();
    n = pending.size();
  }
  // p points into pending when that holds data, otherwise into the caller's bytes. Erasing shifts
  // pending and makes p invalid, so each caller returns right after this.
  auto keep = [&](const uint8_t* p, size_t left) {
    if (pending.empty()) {
      partialPacket.assign(p, p + left);
      return;
    }
    pending.erase(pending.begin(), pending.begin() + (p - pending.data()));
    partialPacket.swap(pending);
  };
  auto deliver = [&](const uint8_t* p, size_t len) {
    if (server)
      server->OnClientData(this, p, len);
    else
      Deliver(p, len);
  };
  size_t at = 0;
  // With 40 bytes that hold a 24-byte debug packet and the start of another, the first pass
  // delivers 24 and the second begins with left at 16.
  while (at < n) {
    const size_t left = n - at;
    const uint8_t* p = bytes + at;
    // A server's client still to log in may send its 16-byte block in pieces: a start of it waits.
    if (server && state == kSockLogin && left < 16 && startsWith(p, left, kLoginWord1, kLoginWord2)) {
      // If 12 of the 16 bytes arrive, OnClientData would already accept them and the last 4 would
      // then be taken for stream data. Kept here, they join the next read and the block is
      // delivered whole.
      keep(p, left);
      return;
    }
    // A start that may still become a packet header waits for the rest of it.
    if (left < kPacketHeaderSize) {
      if (startsWith(p, left, kPacketMagic, kPacketHeaderSize) ||
          startsWith(p, left, kDebugMagic, kDebugHeaderSize)) {
        keep(p, left);
        return;
      }
      deliver(p, left);
      return;
    }
    const uint32_t magic = word(p), size = word(p + 4), third = word(p + 8);
    size_t packet = 0;
    // Separates two cases that both leave packet at 0: no header, which is raw data, and a header
    // with an impossible length, which ends the connection.
    bool header = false;
    if (magic == kPacketMagic && size == kPacketHeaderSize) {
      header = true;
      // A length of 0 is valid: the packet is then the header alone and is still delivered.
      if (third <= kNetMaxPacket) packet = kPacketHeaderSize + third;
    } else if (magic == kDebugMagic && size == kDebugHeaderSize) {
      // Cut by the length the header gives, however short: most commands are 16 to 32 bytes.
      header = true;
      if (third >= kDebugMinPacket && third <= kNetMaxPacket) packet = third;
    }
    if (header && packet == 0) {
      // Nothing after a length that cannot be is known to start a packet: the stream ends here.
      DebugConsole->WriteFormatted("Socket(%d): packet header claims %u bytes, closing the connection\n", id,
                                   unsigned(third));
      // Makes ReadFramed return false, on which ServeClient drops the client.
      broken = true;
      Close();
      return;
    }
    if (packet == 0) {
      // A login block with data behind it comes this way. Of 40 bytes OnClientData uses 16 and
      // calls this method again for the other 24; that inner call may fill partialPacket, so this
      // one must leave without touching it.
      deliver(p, left);
      return;
    }
    if (left < packet) {
      keep(p, left);
      return;
    }
    deliver(p, packet);
    // The delivery may have ended the connection, for example by a failed login; the bytes behind
    // it are then dropped.
    if (failed || broken || state == kSockClosed) return;
    at += packet;
  }
}

// False means the connection is over and the caller should drop it. Nothing waiting counts as
// true.
bool vxSocket::ReadFramed(vxServer* server) {
  const int got = ReadAvailable(kNetBytesPerStep);
  if (got < 0) return false;
  if (got == 0) return true;
  if (g_network_debug) hexDump("RCV : ", recv.data(), size_t(got));
  // A copy, because a delivery may call Close, which empties recv while the cursor is still
  // walking through the bytes.
  const std::vector<uint8_t> bytes(recv.begin(), recv.begin() + got);
  const uint8_t* cursor = bytes.data();
  const uint8_t* end = cursor + bytes.size();
  std::vector<uint8_t> chunk;
  while (ParseWebSocketFrame(&cursor, end, &chunk)) {
    DeliverStream(chunk.data(), chunk.size(), server);
    // The handler closed the connection, so frames left from this read are not delivered.
    if (osSocket < 0 || state == kSockClosed) break;
  }
  return !broken;
}

void vxSocket::ReadDatagrams() {
  if (osSocket < 0) return;
  // A bounded share a step, as the stream reader takes: a flood waits in the system's queue.
  int32_t budget = g_network_datagrams_per_step;
  size_t bytes = 0;
  // The byte limit is checked before each read, so the last datagram may go past it. An
  // interrupted read uses up budget too.
  while (budget-- > 0 && bytes < kNetBytesPerStep) {
    const int waiting = BytesAvailable();
    // A datagram longer than the buffer would be cut off and its rest lost, so the buffer grows
    // first: at 32768 bytes with 40000 waiting it becomes 72768.
    if (recv.size() < size_t(waiting) || recv.empty()) recv.resize(std::max<size_t>(size_t(waiting), recv.size()) + 32768);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t r = ::recvfrom(osSocket, recv.data(), recv.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &len);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The sender's address and port overwrite those of the datagram before, so they must be set
    // before the delivery.
    address = dotted(from.sin_addr);
    port = ntohs(from.sin_port);
    bytes += size_t(r);
    if (reliable) {
      size_t payload = 0;
      const uint8_t* p = Rely_Receive(id, recv.data(), size_t(r), address.c_str(), port, &payload);
      // Null means there is nothing to pass on, as with a duplicate that was already delivered.
      if (p) Deliver(p, payload);
    } else {
      Deliver(recv.data(), size_t(r));
    }
    if (osSocket < 0) return;
  }
}

// Strips a packet header if there is one, copies the payload into a new buffer and posts that
// buffer's index with the length. The caller may reuse its own memory afterwards.
void vxSocket::Deliver(const uint8_t* data, size_t n) {
  if (g_network_debug) hexDump("RCV : ", data, n);
  const uint8_t* payload = data;
  size_t length = n;
  if (n >= kPacketHeaderSize && word(data) == kPacketMagic && word(data + 4) == kPacketHeaderSize) {
    // The header's own claim never reaches past what arrived.
    const size_t claimed = word(data + 8);
    payload = data + kPacketHeaderSize;
    // A claim of 500 with 100 bytes behind the header gives 100; a claim of 60 gives 60 and
    // ignores the rest.
    length = std::min(claimed, n - kPacketHeaderSize);
  }
  // An empty payload still gets a buffer, of 1 byte with used set to 0, so its event is posted
  // with length 0. If no buffer can be made, the data is dropped without an event.
  const int32_t buffer = Buffer_Create(int32_t(length > 0 ? length : 1), 0, 1);
  if (buffer < 0) return;
  if (BufferObject* b = Buffer_Get(buffer)) {
    if (length) std::memcpy(b->data, payload, length);
    b->used = int32_t(length);
  }
  Network_PostDataEvent(id, buffer, int32_t(length));
}

// Fills in address and peerPort; port is left alone, as AcceptClients sets it to the listening
// port. On failure both keep their old values.
void vxSocket::ReadPeerName() {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (osSocket >= 0 && getpeername(osSocket, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    address = dotted(a.sin_addr);
    peerPort = ntohs(a.sin_port);
  }
}

// May be called repeatedly, and the destructor calls it again. It leaves state and failed alone:
// whoever ends the connection sets those, as DropClient does.
void vxSocket::Close() {
  // What waits to be sent gets one last try; a peer that does not read loses it.
  if (osSocket >= 0) FlushSend();
  sendQueue.clear();
  sendQueueAt = 0;
  recv.clear();
  recv.shrink_to_fit();
  // Half-received packets and frames go too, so that they cannot be joined to the bytes of a later
  // connection on this object.
  partialPacket.clear();
  partialFrame.clear();
  partialFrameAt = 0;
  message.clear();
  if (osSocket >= 0) ::close(osSocket);
  if (broadcastSocket >= 0) ::close(broadcastSocket);
  // The system may give the same number to a new socket, so a second Close must not find the old
  // one here.
  osSocket = -1;
  broadcastSocket = -1;
}
