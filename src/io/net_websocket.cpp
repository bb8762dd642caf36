#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/base64.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/digest.h"
#include "io/net_socket.h"
#include "io/net_table.h"

namespace {

uint32_t word(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

std::string base64(const void* bytes, size_t n) {
  std::string out(size_t(Base64_EncodedSize(int64_t(n))), '\0');
  Base64_Encode(bytes, int64_t(n), out.data());
  out.resize(std::strlen(out.c_str()));
  return out;
}

int64_t nowMs() {
  return Clock_Now() / 1000;
}

// A header value of an HTTP head ("" when absent); names compared exactly.
bool headerValue(const std::string& head, const char* name, std::string* value) {
  size_t pos = 0;
  const size_t nameLen = std::strlen(name);
  while (pos < head.size()) {
    size_t end = head.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    const std::string line = head.substr(pos, end - pos);
    const size_t colon = line.find(':');
    if (colon == nameLen && line.compare(0, nameLen, name) == 0) {
      *value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
      return true;
    }
    pos = end + 1;
    if (pos < head.size() && head[end] == '\r' && head[pos] == '\n') ++pos;
  }
  return false;
}

void loginBlock(uint8_t out[16]) {
  putWord(out, kLoginWord1);
  putWord(out + 4, kLoginWord2);
  putWord(out + 8, 16);
  putWord(out + 12, 0);
}

}  // namespace

std::string WebSocket_AcceptValue(const std::string& key) {
  const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  Sha1Context c;
  Sha1_Reset(&c);
  Sha1_Add(&c, text.data(), text.size());
  Sha1_Finish(&c);
  uint8_t digest[20];
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 4; ++b) digest[i * 4 + b] = uint8_t(c.digest[i] >> (24 - 8 * b));
  return base64(digest, 20);
}

int vxSocket::SendWebSocketFrame(const void* data, size_t n, bool withPacketHeader, int opcode) {
  if (g_network_debug) DebugConsole->WriteFormatted("WRI : %d bytes\n", int(n));
  const size_t length = n + (withPacketHeader ? kPacketHeaderSize : 0);
  std::vector<uint8_t> f;
  f.reserve(length + 14);
  f.push_back(uint8_t(0x80 | (opcode & 0x0F)));
  const bool mask = ownerServer == nullptr;
  const uint8_t m = mask ? 0x80 : 0;
  if (length <= 125) {
    f.push_back(uint8_t(m | length));
  } else if (length <= 65535) {
    f.push_back(uint8_t(m | 126));
    f.push_back(uint8_t(length >> 8));
    f.push_back(uint8_t(length));
  } else {
    f.push_back(uint8_t(m | 127));
    for (int i = 7; i >= 0; --i) f.push_back(uint8_t(uint64_t(length) >> (8 * i)));
  }
  uint8_t key[4] = {0, 0, 0, 0};
  if (mask) {
    Net_RandomBytes(key, 4);
    f.insert(f.end(), key, key + 4);
  }
  const size_t start = f.size();
  if (withPacketHeader) {
    uint8_t h[12];
    putWord(h, kPacketMagic);
    putWord(h + 4, kPacketHeaderSize);
    putWord(h + 8, uint32_t(n));
    f.insert(f.end(), h, h + 12);
  }
  const auto* p = static_cast<const uint8_t*>(data);
  f.insert(f.end(), p, p + n);
  if (mask)
    for (size_t i = start; i < f.size(); ++i) f[i] ^= key[(i - start) % 4];
  return Send(f.data(), f.size());
}

bool vxSocket::ParseWebSocketFrame(const uint8_t** cursor, const uint8_t* end, std::vector<uint8_t>* out) {
  out->clear();
  if (kind != 6 || state == kSockUpgrade || handshakeStep == 4) {
    if (*cursor >= end) return false;
    out->assign(*cursor, end);
    *cursor = end;
    return true;
  }
  // Frames are consumed from an offset (partialFrameAt); the consumed bytes leave the buffer once
  // per read, when new bytes arrive or no whole message is left, never once per frame.
  auto compact = [&] {
    partialFrame.erase(partialFrame.begin(), partialFrame.begin() + long(partialFrameAt));
    partialFrameAt = 0;
  };
  auto clear = [&] {
    partialFrame.clear();
    partialFrameAt = 0;
  };
  if (*cursor < end) {
    compact();
    partialFrame.insert(partialFrame.end(), *cursor, end);
    *cursor = end;
  }
  auto consume = [&](size_t n) { partialFrameAt += n; };
  for (;;) {
    const size_t have = partialFrame.size() - partialFrameAt;
    if (have < 2) break;
    uint8_t* f = partialFrame.data() + partialFrameAt;
    const bool fin = (f[0] & 0x80) != 0;
    const int opcode = f[0] & 0x0F;
    const bool masked = (f[1] & 0x80) != 0;
    uint64_t len = f[1] & 0x7F;
    size_t head = 2;
    if (len == 126) {
      if (have < 4) break;
      len = uint64_t(f[2]) << 8 | f[3];
      head = 4;
    } else if (len == 127) {
      if (have < 10) break;
      len = 0;
      for (int i = 0; i < 8; ++i) len = len << 8 | f[2 + i];
      head = 10;
    }
    if (opcode >= 3 && opcode <= 7) {
      DebugConsole->WriteFormatted("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", id,
                                   opcode, unsigned(f[0]), int(len));
      clear();
      return false;
    }
    if (opcode >= 11) {
      DebugConsole->WriteFormatted("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", id,
                                   opcode, unsigned(f[0]), int(len));
      clear();
      return false;
    }
    if (len > kNetMaxPacket || message.size() + len > kNetMaxPacket) {
      // A claim this large is not trusted: the connection is ended rather than buffered.
      DebugConsole->WriteFormatted("Socket(%d): WebSocket frame of %llu bytes refused\n", id,
                                   static_cast<unsigned long long>(len));
      clear();
      message.clear();
      // Ended as a disconnect: its owner frees it and reports it (broken).
      broken = true;
      Close();
      return false;
    }
    const size_t keyAt = head;
    if (masked) head += 4;
    if (have < head + len) break;
    uint8_t* payload = f + head;
    if (masked)
      for (size_t i = 0; i < len; ++i) payload[i] ^= f[keyAt + i % 4];
    if (opcode == 8) {
      if (len < 2)
        DebugConsole->WriteFormatted("Socket(%d): Connection closed, no error.\n", id);
      else
        DebugConsole->WriteFormatted("Socket(%d): Connection closed, error code %d.\n", id,
                                     int(payload[0]) << 8 | payload[1]);
      clear();
      return false;
    }
    if (opcode == 9) {
      std::vector<uint8_t> body(payload, payload + len);
      consume(head + len);
      SendWebSocketFrame(body.data(), body.size(), false, 10);
      continue;
    }
    if (opcode == 10) {
      consume(head + len);
      continue;
    }
    if (fin && opcode != 0 && message.empty()) {
      out->assign(payload, payload + len);
      consume(head + len);
      return true;
    }
    if (opcode != 0) message.clear();
    message.insert(message.end(), payload, payload + len);
    consume(head + len);
    if (fin) {
      out->swap(message);
      message.clear();
      return true;
    }
  }
  compact();
  return false;
}

int vxSocket::StartWebSocketHandshake(const std::string& host, int32_t p) {
  uint8_t raw[16];
  Net_RandomBytes(raw, sizeof raw);
  wsKey = base64(raw, sizeof raw);
  const std::string request = "GET / HTTP/1.1\r\nHost: " + host + ":" + std::to_string(p) +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + wsKey +
                              "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  return Send(request.data(), request.size());
}

int vxSocket::ReadSync(int32_t timeoutMs, size_t count, std::vector<uint8_t>* out, bool whole) {
  out->clear();
  const int64_t start = nowMs();
  const bool frames = kind == 6 && handshakeStep != 4;
  if (frames) count += count <= 125 ? 2 : count <= 65535 ? 4 : 10;
  std::vector<uint8_t> got;
  for (;;) {
    if (osSocket < 0) return 0;
    FlushSend();
    const int n = ReadAvailable(count - got.size());
    if (n > 0) {
      got.insert(got.end(), recv.begin(), recv.begin() + n);
      if (!frames && (!whole || got.size() >= count)) {
        *out = got;
        return int(out->size());
      }
      if (!frames) continue;
      const uint8_t* c = got.data();
      if (ParseWebSocketFrame(&c, got.data() + got.size(), out)) return int(out->size());
      got.clear();
    } else if (n < 0) {
      return 0;
    } else {
      Network_ProcessServers();
    }
    if (nowMs() - start >= timeoutMs) {
      if (!got.empty() && !frames) *out = got;
      if (!out->empty()) return int(out->size());
      if (timeoutMs > 0) DebugConsole->WriteFormatted("Socket(%d): Synchronous read timed out.\n", id);
      return 0;
    }
    pollfd pf{osSocket, POLLIN, 0};
    ::poll(&pf, 1, 1);
  }
}

int vxSocket::ExpectUpgradeReply(int32_t timeoutMs, bool framedConnect) {
  const int32_t savedStep = handshakeStep;
  handshakeStep = 4;
  std::string reply;
  const int64_t start = nowMs();
  std::vector<uint8_t> chunk;
  while (reply.find("\r\n\r\n") == std::string::npos && reply.size() < 65536) {
    const int64_t left = timeoutMs - (nowMs() - start);
    if (ReadSync(int32_t(left > 0 ? left : 0), 65536 - reply.size(), &chunk) <= 0) break;
    reply.append(chunk.begin(), chunk.end());
  }
  handshakeStep = savedStep;
  std::string accept;
  const size_t headEnd = reply.find("\r\n\r\n");
  // The server must prove it read this key, or any HTTP server could pose as a peer.
  if (reply.size() < 12 || reply.compare(0, 12, "HTTP/1.1 101") != 0 || headEnd == std::string::npos ||
      !headerValue(reply.substr(0, headEnd), "Sec-WebSocket-Accept", &accept) ||
      accept != WebSocket_AcceptValue(wsKey)) {
    Close();
    return 0;
  }
  if (headEnd + 4 >= reply.size()) return 1;
  // What follows the reply's head is frames, whatever step the caller is at.
  struct StepScope {
    int32_t& step;
    int32_t saved;
    ~StepScope() { step = saved; }
  } scope{handshakeStep, handshakeStep};
  handshakeStep = 0;
  const std::vector<uint8_t> rest(reply.begin() + long(headEnd + 4), reply.end());
  const uint8_t* c = rest.data();
  std::vector<uint8_t> frame;
  if (framedConnect) {
    if (ParseWebSocketFrame(&c, rest.data() + rest.size(), &frame))
      return ProcessHandshakeGreeting(0, frame.data(), frame.size()) ? 2 : 1;
    return 1;
  }
  while (ParseWebSocketFrame(&c, rest.data() + rest.size(), &frame)) Deliver(frame.data(), frame.size());
  return 1;
}

bool vxSocket::ProcessHandshakeGreeting(int32_t timeoutMs, const uint8_t* bytes, size_t count) {
  std::vector<uint8_t> got;
  if (!bytes) {
    ReadSync(timeoutMs, sizeof kGreeting, &got, true);
    bytes = got.data();
    count = got.size();
    if (got.empty()) {
      DebugConsole->WriteFormatted("Process Handshake failed size %d expected %d returned NULL buffer\n", 0,
                                   int(sizeof kGreeting));
      return false;
    }
  }
  if (count != sizeof kGreeting || std::memcmp(bytes, kGreeting, sizeof kGreeting) != 0) {
    const std::string shown(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), count));
    DebugConsole->WriteFormatted("Process Handshake failed size %d expected %d returned %s\n", int(count),
                                 int(sizeof kGreeting), shown.c_str());
    return false;
  }
  uint8_t login[16];
  loginBlock(login);
  if (kind == 6)
    SendWebSocketFrame(login, 16, false);
  else
    Send(login, 16);
  return true;
}

bool vxSocket::ProcessADSHandshakeData2(int32_t timeoutMs) {
  std::vector<uint8_t> got;
  ReadSync(timeoutMs, 12, &got, true);
  if (got.size() == 12 && word(got.data()) == kAnswerWord1 && word(got.data() + 4) == kAnswerWord2 &&
      word(got.data() + 8) == 12) {
    DebugConsole->WriteFormatted("ProcessADSHandshakeData2 returning true %d\n", id);
    return true;
  }
  const uint32_t w[3] = {got.size() >= 4 ? word(got.data()) : 0, got.size() >= 8 ? word(got.data() + 4) : 0,
                         got.size() >= 12 ? word(got.data() + 8) : 0};
  DebugConsole->WriteFormatted("ProcessADSHandshakeData2 failed size %d expected %d SIG1 %d SIG2 %d Size %d\n",
                               int(got.size()), 12, int(w[0]), int(w[1]), int(w[2]));
  return false;
}

int vxSocket::ProcessADSHandshake() {
  const int64_t now = Clock_Now();
  const int64_t limit = int64_t(g_network_connect_timeout) * 1000;
  switch (handshakeStep) {
    case 0:
      handshakeStart = now;
      if (kind == 6) {
        DebugConsole->WriteFormatted("Starting WebSocket handshake for socket(%d) at t=%lld\n", id,
                                     static_cast<long long>(now));
        StartWebSocketHandshake(address, port);
        handshakeStep = 4;
        break;
      }
      if (!framed) {
        DebugConsole->WriteFormatted("ProcessADSHandshake shouldn't happen %d\n", id);
        return 2;
      }
      DebugConsole->WriteFormatted("Starting ADS handshake for socket(%d) at t=%lld\n", id, static_cast<long long>(now));
      handshakeStep = 1;
      break;
    case 1:
      if (BytesAvailable() < int(sizeof kGreeting) && kind != 6) {
        if (now - handshakeStart > limit) {
          DebugConsole->WriteFormatted("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", id,
                                       static_cast<long long>(handshakeStart), static_cast<long long>(now));
          Close();
          return 0;
        }
        break;
      }
      if (kind == 6 && BytesAvailable() == 0) {
        if (now - handshakeStart > limit) {
          Close();
          return 0;
        }
        break;
      }
      if (!ProcessHandshakeGreeting(0)) {
        DebugConsole->WriteFormatted("Socket(%d): Handshake step 1 failed (format mismatch).\n", id);
        Close();
        return 0;
      }
      DebugConsole->WriteFormatted("Socket(%d): Handshake step 1 completed.\n", id);
      handshakeStart = now;
      handshakeStep = 3;
      break;
    case 3: {
      const int have = BytesAvailable();
      DebugConsole->WriteFormatted("Socket(%d): Waiting for handshake step 2 (have %d, need %d)\n", id, have, 12);
      if (have >= 12) {
        if (ProcessADSHandshakeData2(0)) {
          DebugConsole->WriteFormatted("Socket(%d): Handshake completed.\n", id);
          return 2;
        }
        DebugConsole->WriteFormatted("Socket(%d): Handshake step 2 failed (format mismatch).\n", id);
        Close();
        return 0;
      }
      if (now - handshakeStart > limit) {
        DebugConsole->WriteFormatted("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", id,
                                     static_cast<long long>(handshakeStart), static_cast<long long>(now));
        Close();
        return 0;
      }
      break;
    }
    case 4: {
      const int have = BytesAvailable();
      DebugConsole->WriteFormatted("Socket(%d): Waiting for websocket handshake (have %d, need %d)\n", id, have, 13);
      if (have < 13) {
        if (now - handshakeStart > limit) {
          DebugConsole->WriteFormatted("Socket(%d): WebSocket handshake expired (start=%lld, now=%lld).\n", id,
                                       static_cast<long long>(handshakeStart), static_cast<long long>(now));
          Close();
          return 0;
        }
        break;
      }
      const int r = ExpectUpgradeReply(0, framed);
      if (r < 1) return 0;
      DebugConsole->WriteFormatted("Socket(%d): WebSocket handshake completed.\n", id);
      if (!framed) {
        handshakeStep = 0;
        return 2;
      }
      handshakeStart = now;
      if (r == 2) {
        DebugConsole->WriteFormatted("Socket(%d): Handshake step 1 completed (was after WS handshake).\n", id);
        handshakeStep = 3;
      } else {
        handshakeStep = 1;
      }
      break;
    }
    default:
      return 0;
  }
  DebugConsole->WriteFormatted("ProcessADSHandshake returning ADS_HANDSHAKE_PENDING %d\n", id);
  return 1;
}

void vxSocket::ProcessConnect() {
  if (connecting) {
    pollfd pf{osSocket, POLLOUT, 0};
    int err = -1;
    if (osSocket >= 0 && ::poll(&pf, 1, 0) > 0) {
      socklen_t len = sizeof err;
      getsockopt(osSocket, SOL_SOCKET, SO_ERROR, &err, &len);
    }
    if (err == 0) {
      connecting = false;
      if (handshakeAfterConnect) {
        handshakeStep = 0;
        handshaking = true;
      } else {
        Network_PostConnectResult(id, true);
      }
    } else if (Clock_Now() - connectStart > int64_t(g_network_connect_timeout) * 1000) {
      connecting = false;
      Close();
      Network_PostConnectResult(id, false);
    }
  }
  if (handshaking) {
    const int r = ProcessADSHandshake();
    if (r == 0) {
      Close();
      handshaking = false;
      Network_PostConnectResult(id, false);
    } else if (r == 2) {
      handshaking = false;
      handshakeStep = 0;  // from now on every read is frames
      Network_PostConnectResult(id, true);
    }
  }
}

int ConnectWrap(vxSocket* s, const char* host, int32_t port, bool framedConnect) {
  const int r = s->Connect(host, port);
  if (r != 0) {
    DebugConsole->WriteFormatted("Socket ConnectWrap failed error:%d\n", r);
    return r;
  }
  if (g_network_async_connect) {
    s->handshakeAfterConnect = true;
    s->framed = framedConnect;
    DebugConsole->WriteFormatted("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                                 int(framedConnect), s->id);
    return 0;
  }
  s->framed = framedConnect;
  bool greeted = false;
  if (s->kind == 6) {
    s->StartWebSocketHandshake(host, port);
    const int w = s->ExpectUpgradeReply(5000, framedConnect);
    if (w == 0) {
      DebugConsole->WriteFormatted("Socket(%d): synchronous WebSocket handshake failed.\n", s->id);
      return -1;
    }
    DebugConsole->WriteFormatted("Socket(%d): synchronous WebSocket handshake completed.\n", s->id);
    greeted = w == 2;
  }
  if (!framedConnect) return 0;
  if (!greeted) {
    if (!s->ProcessHandshakeGreeting(5000)) {
      DebugConsole->WriteFormatted("Socket(%d): synchronous handshake step 1 failed.\n", s->id);
      s->Close();
      return -1;
    }
    DebugConsole->WriteFormatted("Socket(%d): synchronous handshake step 1 completed.\n", s->id);
  }
  if (s->ProcessADSHandshakeData2(5000)) {
    DebugConsole->WriteFormatted("Socket(%d): synchronous handshake step 2 completed.\n", s->id);
    return 0;
  }
  DebugConsole->WriteFormatted("Socket(%d): synchronous handshake step 2 failed.\n", s->id);
  s->Close();
  return -1;
}

void vxServer::UpgradeWebSocket(vxSocket* c, const uint8_t* data, size_t n) {
  // The request may come in pieces: it is gathered until its head is complete.
  c->message.insert(c->message.end(), data, data + n);
  const std::string req(c->message.begin(), c->message.end());
  const size_t headEnd = req.find("\r\n\r\n");
  auto fail = [&](const char* why) {
    std::string line = "Socket(" + std::to_string(c->id) + "): WS handshake failed (" + why + ").\n";
    DebugConsole->WriteFormatted(line.c_str());
    vxServer_FailClient(c);
  };
  if (req.size() < 4 || req.compare(0, 3, "GET") != 0) {
    fail("first packet isn't a HTTP request");
    std::string dump = "Request data:";
    char b[8];
    for (size_t i = 0; i < req.size() && i < 256; ++i) {
      std::snprintf(b, sizeof b, uint8_t(req[i]) > 31 ? " %c" : " %02x", uint8_t(req[i]));
      dump += b;
    }
    dump += "\n";
    DebugConsole->WriteFormatted(dump.c_str());
    return;
  }
  if (headEnd == std::string::npos) {
    if (req.size() > 16384) fail("request head too long");
    return;
  }
  const std::string head = req.substr(0, headEnd);
  c->message.clear();
  std::string upgrade, connection, key;
  const bool hasUpgrade = headerValue(head, "Upgrade", &upgrade);
  const bool hasConnection = headerValue(head, "Connection", &connection);
  const bool hasKey = headerValue(head, "Sec-WebSocket-Key", &key);
  if (hasUpgrade && upgrade.compare(0, 9, "websocket") != 0) return fail("'Upgrade' is not 'websocket'");
  if (hasConnection && connection.find("Upgrade") == std::string::npos)
    return fail("'Connection' does not contain 'Upgrade'");
  if (!hasKey) return fail("'Sec-WebSocket-Key' was not sent");
  if (!hasConnection) return fail("'Connection' was not sent");
  if (!hasUpgrade) return fail("'Upgrade' was not sent");
  const std::string reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Accept: " + WebSocket_AcceptValue(key) + "\r\n\r\n";
  c->Send(reply.data(), reply.size());
  DebugConsole->WriteFormatted("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", c->id);
  if (raw) {
    c->state = kSockConnected;
    Network_PostConnectEvent(id, c->id, c->port, c->peerPort, c->address.c_str(), true);
  } else {
    c->state = kSockLogin;
    c->SendWebSocketFrame(kGreeting, sizeof kGreeting, false);
  }
}
