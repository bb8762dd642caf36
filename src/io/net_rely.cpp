#include "io/net_rely.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <list>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/checksum.h"
#include "core/clock.h"
#include "core/console.h"
#include "data/buffer_table.h"
#include "io/net_table.h"

namespace {

struct QueueEntry {
  uint32_t sequence;
  int32_t buffer;
  std::string address;
  int32_t port;
  int32_t socket;
  int64_t sent;
};

// The ids a peer sent are remembered far past what arrives between two acknowledgement passes,
// so a resend of one already delivered is known; ids wait in toAck until a pass sends them, and
// a duplicate is acknowledged again (its acknowledgement was lost, or its sender would stop).
constexpr size_t kSeenWindow = kRelyIdWindow;
// Ids per acknowledgement list: the list stays one small datagram.
constexpr size_t kAckListIds = 255;

struct Peer {
  std::string address;
  int32_t port;
  int32_t socket;
  std::deque<uint32_t> seenOrder;  // oldest first, at most kSeenWindow
  std::unordered_set<uint32_t> seen;
  std::deque<uint32_t> toAck;  // at most kSeenWindow
  int64_t lastAck;
  int64_t lastHeard;
};

uint32_t g_sequence = 1;
float g_resend = 3.0f;
float g_ackInterval = 1.0f;
std::list<QueueEntry> g_queue;
std::list<Peer> g_peers;

uint32_t word(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

float seconds(int64_t from, int64_t to) {
  return float(double(to - from) / 1e6);
}

int32_t sendRaw(int32_t socket, const char* address, int32_t port, int32_t buffer, int32_t size) {
  if (size < 0) {
    BufferObject* b = Buffer_Get(buffer);
    size = b ? b->used : 0;
  }
  return Network_SendUdp(socket, address, port, buffer, size, false);
}

// Builds, sends and queues one datagram of the layer; returns the send result.
int32_t sendTyped(int32_t socket, const char* address, int32_t port, uint32_t type, const uint8_t* payload,
                  size_t n) {
  const uint32_t sequence = g_sequence++;
  const int32_t buffer = Buffer_Create(int32_t(n + 12), 3, 1);
  BufferObject* b = Buffer_Get(buffer);
  if (!b) return -1;
  putWord(b->data + 4, type);
  putWord(b->data + 8, sequence);
  if (n) std::memcpy(b->data + 12, payload, n);
  putWord(b->data, Crc32_Bytes(b->data + 4, int32_t(n + 8)));
  b->used = int32_t(n + 12);
  const int32_t r = sendRaw(socket, address, port, buffer, int32_t(n + 12));
  // Resent by index until acknowledged: no script may delete it or take its index meanwhile.
  Buffer_Hold(buffer);
  g_queue.push_back(QueueEntry{sequence, buffer, address ? address : "", port, socket, Clock_Now()});
  return r;
}

// The peer list is kept in the order peers were last heard, the one silent longest first.
std::list<Peer>::iterator findPeer(int32_t socket, const char* address, int32_t port) {
  for (auto it = g_peers.begin(); it != g_peers.end(); ++it)
    if (it->socket == socket && it->port == port && it->address == address) return it;
  return g_peers.end();
}

// False for a duplicate.
bool acknowledge(int32_t socket, const char* address, int32_t port, uint32_t sequence) {
  const int64_t now = Clock_Now();
  auto found = findPeer(socket, address, port);
  if (found == g_peers.end()) {
    if (int32_t(g_peers.size()) >= kRelyMaxPeers) g_peers.pop_front();
    g_peers.push_back(Peer{address, port, socket, {}, {}, {}, now, now});
  } else {
    g_peers.splice(g_peers.end(), g_peers, found);
  }
  Peer* p = &g_peers.back();
  p->lastHeard = now;
  // Past the bound the oldest waiting ids go unacknowledged: their sender resends them, and the
  // resend is acknowledged.
  if (p->toAck.size() >= kSeenWindow) p->toAck.pop_front();
  p->toAck.push_back(sequence);
  if (p->seen.count(sequence) != 0) {
    DebugConsole->WriteFormatted("Already received packet %d from %s:%d\n", int(sequence), address, port);
    return false;
  }
  if (p->seenOrder.size() >= kSeenWindow) {
    p->seen.erase(p->seenOrder.front());
    p->seenOrder.pop_front();
  }
  p->seenOrder.push_back(sequence);
  p->seen.insert(sequence);
  return true;
}

void removeQueued(uint32_t sequence) {
  for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
    if (it->sequence == sequence) {
      Buffer_LetGoAndFree(it->buffer);
      g_queue.erase(it);
      return;
    }
  }
}

}  // namespace

int32_t Rely_SendReliable(int32_t socket, const char* address, int32_t port, int32_t buffer, int32_t size) {
  BufferObject* b = Buffer_Get(buffer);
  if (!b) return -1;
  if (size > b->size) size = b->size;
  const int32_t r = sendTyped(socket, address, port, 1, b->data, size_t(size > 0 ? size : 0));
  if (r < 0) return r;
  if (r <= 12) return -4;
  return r - 12;
}

const uint8_t* Rely_Receive(int32_t socket, const uint8_t* d, size_t length, const char* address, int32_t port,
                            size_t* payloadLength) {
  if (length < 8 || word(d) != Crc32_Bytes(d + 4, int32_t(length - 4))) {
    DebugConsole->WriteFormatted("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address,
                                 port);
    return nullptr;
  }
  const uint32_t type = word(d + 4) & 0xFF;
  if (type == 0) {
    *payloadLength = length - 8;
    return d + 8;
  }
  if ((type == 1 || type == 2) && length < 12) {
    DebugConsole->WriteFormatted("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
    return nullptr;
  }
  if (type == 1) {
    if (!acknowledge(socket, address, port, word(d + 8))) return nullptr;
    *payloadLength = length - 12;
    return d + 12;
  }
  if (type == 2) {
    if (!acknowledge(socket, address, port, word(d + 8)) || length <= 15) return nullptr;
    for (size_t i = 12; i + 4 <= length; i += 4) removeQueued(word(d + i));
    return nullptr;
  }
  DebugConsole->WriteFormatted("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
  return nullptr;
}

void Rely_Resend() {
  const int64_t now = Clock_Now();
  for (Peer& p : g_peers) {
    if (p.toAck.empty() || seconds(p.lastAck, now) <= g_ackInterval) continue;
    std::vector<uint8_t> list;
    for (size_t from = 0; from < p.toAck.size(); from += kAckListIds) {
      const size_t n = std::min(kAckListIds, p.toAck.size() - from);
      list.resize(n * 4);
      for (size_t i = 0; i < n; ++i) putWord(list.data() + 4 * i, p.toAck[from + i]);
      sendTyped(p.socket, p.address.c_str(), p.port, 2, list.data(), list.size());
    }
    p.toAck.clear();
    p.lastAck = now;
  }
  size_t due = g_queue.size();
  while (due-- > 0 && !g_queue.empty()) {
    QueueEntry e = g_queue.front();
    if (seconds(e.sent, now) <= g_resend) break;
    g_queue.pop_front();
    if (sendRaw(e.socket, e.address.c_str(), e.port, e.buffer, -1) < 0) {
      Buffer_LetGoAndFree(e.buffer);
      continue;
    }
    e.sent = now;
    g_queue.push_back(e);
  }
}

void Rely_Reset() {
  for (QueueEntry& e : g_queue) Buffer_LetGoAndFree(e.buffer);
  g_queue.clear();
  g_peers.clear();
  g_sequence = 1;
}

int32_t Rely_QueueLength() {
  return int32_t(g_queue.size());
}

int32_t Rely_PeerCount() {
  return int32_t(g_peers.size());
}

void Rely_SetIntervals(float resend, float acknowledge) {
  g_resend = resend;
  g_ackInterval = acknowledge;
}
