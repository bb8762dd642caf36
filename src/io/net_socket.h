// Sockets, servers and the engine's packet framing, on POSIX sockets (non-blocking, poll,
// MSG_NOSIGNAL). Everything here runs with "SocketMutex" held (io/net_table.h).
//
// Framed packet on the wire: three little-endian words {0xDEADC0DE, 12, payload length}, then the
// payload. The stream reader also knows the debugger link's packets {0xBE11C0DE, 44, total
// length}. A stream is cut into packets; a packet that has not wholly arrived (its header
// included) waits in partialPacket for the next read; bytes that cannot start a packet are
// delivered as one raw block. A header whose length cannot be (past kNetMaxPacket, or a debugger
// packet shorter than its four header words) ends the connection with a console line: the
// stream cannot be cut after it.
//
// Sends never wait: what the system does not take at once is kept in the socket's send queue,
// in order, and goes out as the peer reads (every send and every network step try again). A
// send that would grow the queue past sendQueueLimit is refused whole (-1) with a console line
// saying the peer is not keeping up.
//
// Engine-peer handshake (framed connections): the server greets with "AD:Studio-Connect\0"
// (18 bytes), the client answers with its 16-byte login block, the server with its 12-byte
// answer; a refused client gets "AD:BYE". Socket kind 6 carries everything in WebSocket frames
// (binary, FIN set; client frames masked with keys from getrandom).
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct vxServer;

constexpr uint32_t kPacketMagic = 0xDEADC0DE;
constexpr uint32_t kPacketHeaderSize = 12;
constexpr uint32_t kDebugMagic = 0xBE11C0DE;
constexpr uint32_t kDebugHeaderSize = 44;
// magic, 44, total length and command: the shortest debugger packet.
constexpr uint32_t kDebugMinPacket = 16;
// The largest packet or WebSocket message a peer may announce; larger claims are not trusted.
constexpr uint32_t kNetMaxPacket = 16u << 20;
// What a socket keeps for a peer that does not read, unless its owner gives another bound.
constexpr size_t kNetSendQueueMax = 16u << 20;
constexpr int32_t kSocketTableSize = 1024;
// What one network step reads of a socket at most: bytes of a stream or of datagrams, and
// datagrams (g_network_datagrams_per_step, this unless changed). The rest waits for the next step.
constexpr size_t kNetBytesPerStep = 1u << 20;
constexpr int32_t kNetDatagramsPerStep = 1024;
// The listening queue of a stream server: every connection that can arrive between two frames.
constexpr int kServerListenBacklog = 1024;
constexpr int32_t kServerMaxClients = 1014;

// Handshake words: the login block {kLogin1, kLogin2, 16, 0}, the answer {kAnswer1, kAnswer2, 12}.
constexpr uint32_t kLoginWord1 = 0xCAFEBABE;
constexpr uint32_t kLoginWord2 = 0xDEAFBEAD;
constexpr uint32_t kAnswerWord1 = 0xDEAFBEAD;
constexpr uint32_t kAnswerWord2 = 0xF00DBEEB;
extern const char kGreeting[18];

enum SocketState : int32_t { kSockNew = 0, kSockLogin = 1, kSockConnected = 2, kSockClosed = 3, kSockUpgrade = 4 };

struct vxSocket {
  explicit vxSocket(int32_t kind);
  ~vxSocket();
  vxSocket(const vxSocket&) = delete;
  vxSocket& operator=(const vxSocket&) = delete;

  int osSocket = -1;
  int broadcastSocket = -1;
  int32_t kind = 0;
  int32_t state = kSockNew;
  bool debugLink = false;
  bool linkConnected = false;  // a debugger connection that completed its handshake
  bool connecting = false;
  bool handshakeAfterConnect = false;
  bool framed = false;
  bool handshaking = false;
  bool reliable = false;
  bool failed = false;  // a server's client that failed its login or upgrade; freed after the read
  bool broken = false;  // the reader met what cannot be framed and closed the connection
  bool sawLine = false;    // a server's client that has sent a line end
  int64_t acceptedAt = 0;  // when a server took this client (Clock_Now)
  int32_t handshakeStep = 0;
  int64_t handshakeStart = 0;
  int64_t connectStart = 0;
  std::vector<uint8_t> recv;  // receive buffer (its size is the capacity)
  std::vector<uint8_t> partialPacket;
  std::vector<uint8_t> partialFrame;
  size_t partialFrameAt = 0;  // the bytes of partialFrame already consumed
  std::vector<uint8_t> message;
  std::vector<uint8_t> sendBuffer;
  std::vector<uint8_t> sendQueue;  // bytes the system has not taken yet, from sendQueueAt
  size_t sendQueueAt = 0;
  size_t sendQueueLimit = kNetSendQueueMax;
  bool sendRefusalSaid = false;  // the console heard of this backlog
  int32_t id = 0;
  std::string address;  // dotted IPv4 of the peer
  int32_t port = 0;
  int32_t peerPort = 0;
  int32_t recvTimeout = 120;
  int32_t sendTimeout = 120;
  vxServer* ownerServer = nullptr;

  bool CreateOsSocket();
  void AllocReceiveBuffer(size_t bytes) { recv.assign(bytes, 0); }
  // Binds on address (INADDR_ANY for every local address), retrying once with SO_REUSEADDR.
  int Bind(int32_t port, uint32_t address = INADDR_ANY);
  int Listen(int backlog);
  int SetTimeouts(int32_t readMs, int32_t writeMs);
  int SetHardClose();
  // 0, or an error; non-blocking connects (g_network_async_connect) return 0 at once.
  int Connect(const char* host, int32_t port);
  // Sends all n bytes without waiting, keeping what the system does not take; n, or -1 when the
  // connection failed or the queue would pass its limit (nothing of the bytes is sent then).
  int Send(const void* data, size_t n);
  // Sends what the queue holds as far as the system takes it; false when the connection failed.
  bool FlushSend();
  size_t SendQueued() const { return sendQueue.size() - sendQueueAt; }
  int SendFramed(const void* data, size_t n);
  int SendTo(const char* host, int32_t port, const void* data, size_t n);
  int SendUdp(const char* host, int32_t port, const void* data, size_t n, bool framed);
  int Broadcast(int32_t port, const void* data, size_t n);
  int BytesAvailable() const;
  // Reads what is waiting (at most n bytes) into recv from its start; -1 when the peer closed.
  int ReadAvailable(size_t n);
  // Reads the stream and delivers its packets (to the server when given); false when the peer
  // has gone (closed or failed) or the stream broke (see broken), true otherwise.
  bool ReadFramed(vxServer* server);
  void ReadDatagrams();
  // Cuts bytes into packets and delivers them; keeps an unfinished packet.
  void DeliverStream(const uint8_t* bytes, size_t n, vxServer* server);
  void Deliver(const uint8_t* data, size_t n);
  void ReadPeerName();
  void Close();

  // WebSocket and handshake (io/net_websocket.cpp).
  int SendWebSocketFrame(const void* data, size_t n, bool withPacketHeader, int opcode = 2);
  // One complete message from [*cursor, end): true with it in out; false when none is complete
  // (the rest waits in partialFrame) or the stream holds a close frame or a bad opcode.
  bool ParseWebSocketFrame(const uint8_t** cursor, const uint8_t* end, std::vector<uint8_t>* out);
  int StartWebSocketHandshake(const std::string& host, int32_t port);
  int ExpectUpgradeReply(int32_t timeoutMs, bool framed);
  // Waits up to the time-out for data (whole: for all count bytes), keeping servers polled.
  int ReadSync(int32_t timeoutMs, size_t count, std::vector<uint8_t>* out, bool whole = false);
  bool ProcessHandshakeGreeting(int32_t timeoutMs, const uint8_t* bytes = nullptr, size_t count = 0);
  bool ProcessADSHandshakeData2(int32_t timeoutMs);
  int ProcessADSHandshake();  // 0 failed, 1 pending, 2 done
  void ProcessConnect();
  std::string wsKey;
};

// Sets of client sockets of a server.
struct vxServer {
  vxServer();
  ~vxServer();
  vxSocket* listenSocket = nullptr;
  std::vector<vxSocket*> clients;  // the listening socket first
  std::vector<uint8_t> recvBuffer;
  int32_t id = 0;
  bool raw = false;
  int32_t kind = 0;
  int32_t maxClients = kServerMaxClients;
  int32_t clientCount = 0;
  bool serving = false;  // a stream pass is under way (passes do not nest)
  // Clients that must prove themselves: a client that has not logged in (engine and debugger
  // servers), or not sent a whole line (raw servers that ask for one: wholeLine), within
  // pendingLimitUs of its connect is dropped, and the oldest of them makes room for a newcomer
  // when the server is full. 0: clients wait for ever and a full server refuses.
  int64_t pendingLimitUs = 0;
  bool wholeLine = false;

  int Open(int32_t kind, int32_t port, int32_t maxClients, bool debugLink, uint32_t bindAddress = INADDR_ANY);
  void SetId(int32_t id);
  void Process();
  void ProcessStream();
  void ProcessDatagrams();
  void OnClientData(vxSocket* client, const uint8_t* data, size_t n);
  // Reads a client's waiting bytes; false when the read ended it (it is freed then).
  bool ServeClient(vxSocket* client);
  // Accepts every waiting connection.
  void AcceptClients();
  bool RemoveClient(vxSocket* socket);
  // A client still to prove itself (see pendingLimitUs).
  bool Pending(const vxSocket* client) const;
  // Drops the pending clients past the limit; with makeRoom also the oldest pending one. A
  // client's waiting bytes are read before it is judged. True when makeRoom found room.
  bool DropPending(bool makeRoom);
  // Takes a client out and frees it, as a disconnect does.
  void DropClient(vxSocket* client);
  void Destroy();
  // WebSocket upgrade of a client in state 4 (io/net_websocket.cpp).
  void UpgradeWebSocket(vxSocket* client, const uint8_t* data, size_t n);
};

// Marks a server's client as failed: closed now, freed by the server once its read is over.
void vxServer_FailClient(vxSocket* client);

// The debugger link's side of debugger-flagged connections (the link fills these): each complete
// packet after the handshake, the completed handshake and the close.
struct DebugLinkHooks {
  void (*packet)(vxSocket* connection, const uint8_t* data, size_t n) = nullptr;
  void (*connected)(vxSocket* connection) = nullptr;
  void (*disconnected)(vxSocket* connection) = nullptr;
};
extern DebugLinkHooks Net_DebugLinkHooks;

// Resolution: "localhost" is 127.0.0.1, dotted text is taken as it is, other names go through
// getaddrinfo (first IPv4 result).
bool Network_LookupAddress(const char* host, in_addr* out);
std::string Network_ResolveHost(const char* host);  // "" when it does not resolve

// The Winsock-style name of an errno value ("WSAECONNREFUSED") and its number (10061).
const char* Net_ErrorName(int err);
int Net_ErrorCode(int err);
// "Error (<name>): <text>.\n" on the debug console.
void Net_LogError(int err);

// Flags of the network layer.
extern int32_t g_network_connect_timeout;  // milliseconds
extern bool g_network_async_connect;
extern bool g_network_debug;
extern int32_t g_network_datagrams_per_step;

// Fills buf with cryptographically random bytes.
void Net_RandomBytes(void* buf, size_t n);
// The accept value of a WebSocket key.
std::string WebSocket_AcceptValue(const std::string& key);
