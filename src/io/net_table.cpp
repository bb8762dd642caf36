/*
 * Gives sockets and servers their script-visible ids and implements the network_* built-ins on top
 * of them. An id is an index into one fixed table, whose slots hold either a socket or a server,
 * and the socket mutex guards the table along with its two search bounds. Built-ins look up a slot
 * by id and hand the work to its vxSocket or vxServer, while Network_Update polls the slots for
 * connects, queued sends and incoming data. Results reach scripts as ev_web_networking events
 * built from small maps. InitNetworkingFunctions has to run before the first socket is made,
 * because it clears the table.
 */
#include "io/net_table.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/named_mutex.h"
#include "core/runtime_error.h"
#include "data/buffer_table.h"
#include "data/ds_core.h"
#include "data/ds_interface.h"
#include "io/async_list.h"
#include "io/io_builtin_util.h"
#include "io/net_rely.h"
#include "io/net_socket.h"
#include "script/builtins_rows.h"

namespace {

// The array never moves, so a slot pointer or reference stays valid while other slots are taken or
// freed. What a slot points to is deleted by freeEntry, not by resetting the slot.
SocketSlot g_table[kSocketTableSize];
// Every entry below it is in use: an allocation searches from there, so N sockets cost N, not N^2.
// Kept under the socket mutex, as the table is.
int32_t g_freeHint = 0;
// No entry at or above it has been in use since the table was cleared: the per-frame walks stop
// there instead of visiting all 1024 slots of a game with no socket. Kept under the socket mutex.
int32_t g_usedEnd = 0;

// The slots that may be in use.
struct UsedSlots {
  // Slots inside the range may be free, so each loop still tests inUse. A range-for reads end()
  // once at its start, which is why Network_Update, whose table can grow during the walk, counts
  // by index instead.
  SocketSlot* begin() const { return g_table; }
  SocketSlot* end() const { return g_table + g_usedEnd; }
};

// Call this after emptying a slot, or the allocator may never look at it again. With slots 0 to 4
// in use the hint is 5; freeing 2 lowers it to 2, the next allocation takes 2 and sets 3, and the
// one after passes 3 and 4 and takes 5. The slot's index comes from its address, so e must be an
// element of g_table and not a copy.
void vacated(const SocketSlot& e) {
  g_freeHint = std::min(g_freeHint, static_cast<int32_t>(&e - g_table));
}

// Lets callers pass a server's id where a socket is wanted: a server entry resolves to its
// listening socket. Null passes through, so a failed lookup can be handed in directly.
vxSocket* sendingSocket(SocketSlot* e) {
  if (!e) return nullptr;
  if (e->socket) return e->socket;
  return e->server ? e->server->listenSocket : nullptr;
}

SocketSlot* usedEntry(int32_t id) {
  SocketSlot* e = SocketTable_Entry(id);
  return e && e->inUse ? e : nullptr;
}

// Clearing inUse first makes the loops below skip this slot while it is being taken apart. The
// caller holds the socket mutex and has checked that the slot was in use.
void freeEntry(SocketSlot& e) {
  e.inUse = false;
  e.serverChild = false;
  if (e.server) {
    vxServer* server = e.server;
    e.server = nullptr;
    // Child slots refer to sockets this server accepted. RemoveClient tells whether a child
    // belongs to this server, so the children of other servers stay. They go before the server
    // itself, since the test needs it alive.
    for (SocketSlot& c : UsedSlots{}) {
      if (c.inUse && c.serverChild && c.socket && server->RemoveClient(c.socket)) {
        c.serverChild = false;
        delete c.socket;
        c = SocketSlot{};
        vacated(c);
      }
    }
    server->Destroy();
    delete server;
  }
  if (e.socket) {
    vxSocket* s = e.socket;
    e.socket = nullptr;
    // Each server drops its pointer to the socket before the delete; otherwise its next pass would
    // touch freed memory.
    for (SocketSlot& o : UsedSlots{})
      if (o.inUse && o.server) o.server->RemoveClient(s);
    s->Close();
    s->state = kSockClosed;
    delete s;
  }
  e = SocketSlot{};
  vacated(e);
}

int32_t postMap(const DSMapEntry* e, int32_t n) {
  return DSMap_NewFromEntryList(e, n);
}

}  // namespace

// The name is looked up once, on the first call. Functions here lock it and then call others that
// lock it too, as Network_CreateServer does with SocketTable_Alloc, so the code relies on a thread
// being able to take it again.
NamedMutex& Socket_Mutex() {
  static NamedMutex* m = NamedMutex_Get("SocketMutex");
  return *m;
}

// Checks only the range: the slot returned may be free. Use usedEntry where that matters.
SocketSlot* SocketTable_Entry(int32_t id) {
  return id >= 0 && id < kSocketTableSize ? &g_table[id] : nullptr;
}

// Forgets the entries without closing or deleting what they point to; FreeAllSockets is the call
// that does that.
void SocketTable_Clear() {
  for (SocketSlot& e : g_table) e = SocketSlot{};
  g_freeHint = 0;
  g_usedEnd = 0;
}

// Returns a slot marked in use but with nothing in it yet; the caller must fill it, or reset it
// and call vacated. Gives -1 when all 1024 are taken.
int32_t SocketTable_Alloc() {
  NamedMutexLock lock(Socket_Mutex());
  for (int32_t i = g_freeHint; i < kSocketTableSize; ++i) {
    if (!g_table[i].inUse) {
      g_table[i] = SocketSlot{};
      g_table[i].inUse = true;
      g_freeHint = i + 1;
      g_usedEnd = std::max(g_usedEnd, i + 1);
      return i;
    }
  }
  // A full table makes later calls fail without a search, until vacated lowers the hint.
  g_freeHint = kSocketTableSize;
  return -1;
}

void FreeSocket(int32_t id) {
  if (id < 0 || id >= kSocketTableSize) {
    DebugConsole->WriteFormatted("FreeSocket: Specified socket %d invalid\n", id);
    return;
  }
  NamedMutexLock lock(Socket_Mutex());
  if (g_table[id].inUse) freeEntry(g_table[id]);
}

// Frees the slot that holds this socket and returns its former id, or -1 when no slot does. The
// socket is deleted on success, so the caller's pointer is dead afterwards.
int32_t FreeSocketObject(vxSocket* socket) {
  NamedMutexLock lock(Socket_Mutex());
  for (int32_t i = 0; i < g_usedEnd; ++i) {
    if (g_table[i].inUse && g_table[i].socket == socket) {
      freeEntry(g_table[i]);
      return i;
    }
  }
  return -1;
}

// The mutex is released between slots. Freeing a server also empties its children's slots, so
// inUse is read afresh at each index.
void FreeAllSockets() {
  for (int32_t i = 0; i < kSocketTableSize; ++i) {
    NamedMutexLock lock(Socket_Mutex());
    if (g_table[i].inUse) freeEntry(g_table[i]);
  }
  Rely_Reset();
}

// Steps servers only; plain sockets are left to Network_Update.
void Network_ProcessServers() {
  NamedMutexLock lock(Socket_Mutex());
  for (int32_t i = 0; i < g_usedEnd; ++i)
    if (g_table[i].inUse && g_table[i].server) g_table[i].server->Process();
}

void Network_Update() {
  {
    NamedMutexLock lock(Socket_Mutex());
    while (g_usedEnd > 0 && !g_table[g_usedEnd - 1].inUse) --g_usedEnd;
    // By index: a server's accept can take a slot past the end as it stood.
    for (int32_t i = 0; i < g_usedEnd; ++i) {
      SocketSlot& e = g_table[i];
      if (!e.inUse) continue;
      // Sockets accepted by a server are skipped here and in the read below; their server's
      // Process handles them.
      if (e.socket && !e.serverChild && e.socket->SendQueued() > 0) e.socket->FlushSend();
      if (e.socket) e.socket->ProcessConnect();
      // Looked at again in case the slot was freed during ProcessConnect; e.socket is re-read
      // below for the same reason.
      if (!e.inUse) continue;
      if (e.server) {
        e.server->Process();
      } else if (vxSocket* s = e.socket; s && !e.serverChild && !s->connecting && !s->handshaking &&
                                          s->osSocket >= 0) {
        // Kinds 1, 4 and 5 carry datagrams; the others are read as streams, with no server to
        // deliver to.
        if (s->kind == 1 || s->kind == 4 || s->kind == 5)
          s->ReadDatagrams();
        else
          s->ReadFramed(nullptr);
      }
    }
  }
  // Runs after the block above has released the mutex.
  Rely_Resend();
}

// Type 1 reports a connect and type 2 a disconnect. A null ip is sent as empty text.
void Network_PostConnectEvent(int32_t server, int32_t socket, int32_t port, int32_t otherPort, const char* ip,
                              bool connected) {
  DSMapEntry e[] = {
      {"type", connected ? 1.0 : 2.0, nullptr}, {"id", double(server), nullptr},
      {"socket", double(socket), nullptr},      {"port", double(port), nullptr},
      {"other_port", double(otherPort), nullptr}, {"ip", 0, ip ? ip : ""},
  };
  AsyncEvent_Post(postMap(e, 6), ev_web_networking);
}

// Type 3 event. For a server id the address and port are those of its listening socket; when the
// id leads to no socket they are empty text and 0.
void Network_PostDataEvent(int32_t id, int32_t buffer, int32_t size) {
  NamedMutexLock lock(Socket_Mutex());
  vxSocket* s = sendingSocket(SocketTable_Entry(id));
  const std::string ip = s ? s->address : "";
  DSMapEntry e[] = {
      {"type", 3, nullptr},          {"id", double(id), nullptr}, {"buffer", double(buffer), nullptr},
      {"size", double(size), nullptr}, {"ip", 0, ip.c_str()},      {"port", double(s ? s->port : 0), nullptr},
  };
  AsyncEvent_PostWithBuffer(postMap(e, 6), buffer, ev_web_networking);
}

// Type 4 event, with the same id under both "socket" and "id".
void Network_PostConnectResult(int32_t id, bool ok) {
  NamedMutexLock lock(Socket_Mutex());
  vxSocket* s = sendingSocket(SocketTable_Entry(id));
  const std::string ip = s ? s->address : "";
  DSMapEntry e[] = {
      {"type", 4, nullptr},          {"socket", double(id), nullptr}, {"id", double(id), nullptr},
      {"succeeded", ok ? 1.0 : 0.0, nullptr}, {"ip", 0, ip.c_str()},     {"port", double(s ? s->port : 0), nullptr},
  };
  AsyncEvent_Post(postMap(e, 6), ev_web_networking);
}

// Accepts 1 to 1014 clients. The arguments are checked before a slot is taken, so a refused call
// leaves the table as it was. Returns the new id or -1.
int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maxClients, bool raw, uint32_t bindAddress) {
  NamedMutexLock lock(Socket_Mutex());
  if (maxClients >= kServerMaxClients + 1) {
    Runtime_FatalError("Maximum number of clients for server must be less than %d on this platform",
                       kServerMaxClients);
    return -1;
  }
  if (maxClients < 1) {
    Runtime_FatalError("Maximum number of clients for server cannot be less than 1");
    return -1;
  }
  if (kind == 2) {
    Runtime_FatalError("Error: Bluetooth not yet implemented");
    return -1;
  }
  const int32_t id = SocketTable_Alloc();
  if (id < 0) {
    Runtime_FatalError("Cannot allocate anymore sockets");
    return -1;
  }
  auto* server = new vxServer;
  server->raw = raw;
  g_table[id].server = server;
  // A failed Open is undone by hand: the server is destroyed and its slot is handed back at once.
  if (server->Open(kind, port, maxClients, false, bindAddress) != 0) {
    server->Destroy();
    delete server;
    g_table[id] = SocketSlot{};
    vacated(g_table[id]);
    return -1;
  }
  server->SetId(id);
  return id;
}

// Asks the system for the bound port rather than repeating the requested one, so a server opened
// on port 0 reports the port it was really given. Gives -1 for anything but an open server.
int32_t Network_ServerPort(int32_t id) {
  NamedMutexLock lock(Socket_Mutex());
  SocketSlot* e = usedEntry(id);
  if (!e || !e->server || !e->server->listenSocket || e->server->listenSocket->osSocket < 0) return -1;
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getsockname(e->server->listenSocket->osSocket, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  return ntohs(a.sin_port);
}

// The limit is in microseconds, so 5 seconds is 5000000; zero or a negative value turns it off.
// False when id names no server.
bool Network_SetServerPendingLimit(int32_t id, int64_t limitUs, bool wholeLine) {
  NamedMutexLock lock(Socket_Mutex());
  SocketSlot* e = usedEntry(id);
  if (!e || !e->server) return false;
  e->server->pendingLimitUs = limitUs > 0 ? limitUs : 0;
  e->server->wholeLine = wholeLine;
  return true;
}

// Sizes are cut to the buffer: for a 100-byte buffer, 500 sends 100 and -3 sends 0.
int32_t Network_SendUdp(int32_t id, const char* host, int32_t port, int32_t buffer, int32_t size, bool framed) {
  NamedMutexLock lock(Socket_Mutex());
  SocketSlot* e = usedEntry(id);
  BufferObject* b = Buffer_Get(buffer);
  if (!e || !b) return -1;
  if (size < 0) size = 0;
  if (size > b->size) size = b->size;
  // Only framed sends from a socket switched to reliable take this path, which is given the
  // buffer's id instead of its bytes. Raw sends and server ids go straight out.
  if (framed && e->socket && e->socket->reliable) return Rely_SendReliable(id, host, port, buffer, size);
  vxSocket* s = sendingSocket(e);
  if (!s) return -1;
  return s->SendUdp(host, port, b->data, size_t(size), framed);
}

// ---- built-ins ----------------------------------------------------------------------------------

namespace {

int32_t clampSize(BufferObject* b, int32_t size) {
  if (size < 0) return 0;
  return size > b->size ? b->size : size;
}

// The id is stored in the socket because connectAsync reports by s->id.
vxSocket* newSocket(int32_t kind, int32_t id) {
  auto* s = new vxSocket(kind);
  s->AllocReceiveBuffer(65536);
  s->id = id;
  return s;
}

IO_BUILTIN(F_NetworkCreateSocket) {
  // Set first so that every early return below reports failure.
  Io_SetReal(result, -1);
  const int32_t kind = RValue_ArgInt32(args, 0);
  NamedMutexLock lock(Socket_Mutex());
  if (kind == 2) {
    Runtime_FatalError("Error: Bluetooth not yet implemented");
    return;
  }
  const int32_t id = SocketTable_Alloc();
  if (id < 0) {
    Runtime_FatalError("Cannot allocate any more sockets");
    return;
  }
  vxSocket* s = newSocket(kind, id);
  g_table[id].socket = s;
  // Datagram kinds need their system socket now, as they can send without connecting. Other kinds
  // keep osSocket at -1 for the moment, and Network_Update does not read them while it is
  // negative.
  if (kind == 1 || kind == 4 || kind == 5) s->CreateOsSocket();
  Io_SetReal(result, id);
}

IO_BUILTIN(F_NetworkCreateSocketExt) {
  Io_SetReal(result, -1);
  const int32_t kind = RValue_ArgInt32(args, 0);
  const int32_t port = RValue_ArgInt32(args, 1);
  NamedMutexLock lock(Socket_Mutex());
  if (kind == 2) {
    Runtime_FatalError("Error: Bluetooth not yet implemented");
    return;
  }
  const int32_t id = SocketTable_Alloc();
  if (id < 0) {
    Runtime_FatalError("Cannot allocate any more sockets");
    return;
  }
  vxSocket* s = newSocket(kind, id);
  g_table[id].socket = s;
  s->CreateOsSocket();
  // Kind 3 ignores the port here. For other kinds a failed bind frees the new slot, and the result
  // stays -1.
  if (kind != 3 && s->Bind(port) != 0) {
    freeEntry(g_table[id]);
    return;
  }
  Io_SetReal(result, id);
}

IO_BUILTIN(F_NetworkCreateServer) {
  Io_SetReal(result, Network_CreateServer(RValue_ArgInt32(args, 0), RValue_ArgInt32(args, 1),
                                          RValue_ArgInt32(args, 2), false));
}

IO_BUILTIN(F_NetworkCreateServerRaw) {
  Io_SetReal(result, Network_CreateServer(RValue_ArgInt32(args, 0), RValue_ArgInt32(args, 1),
                                          RValue_ArgInt32(args, 2), true));
}

// The socket of a connect built-in, or null after the error; ids outside the table or naming a
// free entry connect nothing.
vxSocket* connectTarget(RValue* args) {
  const int32_t id = RValue_ArgInt32(args, 0);
  if (id < 0) {
    Runtime_FatalError("Illegal socket index");
    return nullptr;
  }
  SocketSlot* e = usedEntry(id);
  return e ? e->socket : nullptr;
}

IO_BUILTIN(F_NetworkConnect) {
  Io_SetReal(result, 0);
  // The row for this built-in is registered with -1 as its count, so the count is checked here. A
  // wrong count leaves 0, while an id without a socket gives -1.
  if (argc != 3) {
    Runtime_FatalError("Illegal argument count");
    return;
  }
  NamedMutexLock lock(Socket_Mutex());
  vxSocket* s = connectTarget(args);
  if (!s) {
    Io_SetReal(result, -1);
    return;
  }
  const std::string host = RValue_ArgString(args, 1);
  Io_SetReal(result, ConnectWrap(s, host.c_str(), RValue_ArgInt32(args, 2), true));
}

// Kind 6 goes through ConnectWrap even when raw, with false for unframed; other kinds connect
// directly.
int connectRaw(vxSocket* s, const char* host, int32_t port) {
  return s->kind == 6 ? ConnectWrap(s, host, port, false) : s->Connect(host, port);
}

IO_BUILTIN(F_NetworkConnectRaw) {
  Io_SetReal(result, -1);
  NamedMutexLock lock(Socket_Mutex());
  vxSocket* s = connectTarget(args);
  if (!s) return;
  const std::string host = RValue_ArgString(args, 1);
  Io_SetReal(result, connectRaw(s, host.c_str(), RValue_ArgInt32(args, 2)));
}

// The asynchronous forms report the outcome as a type-4 event: at once for a blocking connect,
// from the network step when the connect (and handshake) finishes for a non-blocking one.
void connectAsync(RValue& result, RValue* args, bool framed) {
  Io_SetReal(result, -1);
  NamedMutexLock lock(Socket_Mutex());
  vxSocket* s = connectTarget(args);
  if (!s) return;
  const std::string host = RValue_ArgString(args, 1);
  const int32_t port = RValue_ArgInt32(args, 2);
  const int r = framed ? ConnectWrap(s, host.c_str(), port, true) : connectRaw(s, host.c_str(), port);
  // A connect that fails at once is reported by the -1 result alone; no event is posted here.
  if (r < 0) return;
  const bool pending = s->connecting || s->handshaking;
  if (!pending) Network_PostConnectResult(s->id, true);
  Io_SetReal(result, s->id);
}

IO_BUILTIN(F_NetworkConnectAsync) {
  connectAsync(result, args, true);
}

IO_BUILTIN(F_NetworkConnectRawAsync) {
  connectAsync(result, args, false);
}

IO_BUILTIN(F_NetworkSendPacket) {
  Io_SetReal(result, -1);
  NamedMutexLock lock(Socket_Mutex());
  vxSocket* s = sendingSocket(usedEntry(RValue_ArgInt32(args, 0)));
  BufferObject* b = Buffer_Get(RValue_ArgInt32(args, 1));
  if (!s || !b) return;
  const int32_t n = clampSize(b, RValue_ArgInt32(args, 2));
  // WebSocket sends take the packet header inside the frame (true); the raw form below passes
  // false.
  Io_SetReal(result, s->kind == 6 ? s->SendWebSocketFrame(b->data, size_t(n), true) : s->SendFramed(b->data, size_t(n)));
}

IO_BUILTIN(F_NetworkSendRaw) {
  Io_SetReal(result, -1);
  NamedMutexLock lock(Socket_Mutex());
  vxSocket* s = sendingSocket(usedEntry(RValue_ArgInt32(args, 0)));
  BufferObject* b = Buffer_Get(RValue_ArgInt32(args, 1));
  if (!s || !b) return;
  const int32_t n = clampSize(b, RValue_ArgInt32(args, 2));
  Io_SetReal(result, s->kind == 6 ? s->SendWebSocketFrame(b->data, size_t(n), false) : s->Send(b->data, size_t(n)));
}

IO_BUILTIN(F_NetworkSendBroadcast) {
  Io_SetReal(result, -1);
  NamedMutexLock lock(Socket_Mutex());
  BufferObject* b = Buffer_Get(RValue_ArgInt32(args, 2));
  // Unlike the other sends, a bad buffer id raises an error here instead of quietly returning -1.
  if (!b) {
    Runtime_FatalError("Illegal Buffer ID");
    return;
  }
  vxSocket* s = sendingSocket(usedEntry(RValue_ArgInt32(args, 0)));
  if (!s) return;
  const int32_t n = clampSize(b, RValue_ArgInt32(args, 3));
  const int r = s->Broadcast(RValue_ArgInt32(args, 1), b->data, size_t(n));
  // Success reports the payload size after clamping, not the count Broadcast returned.
  Io_SetReal(result, r < 0 ? r : n);
}

// No lock is taken here, since Network_SendUdp takes it.
IO_BUILTIN(F_NetworkSendUdp) {
  const std::string host = RValue_ArgString(args, 1);
  Io_SetReal(result, Network_SendUdp(RValue_ArgInt32(args, 0), host.c_str(), RValue_ArgInt32(args, 2),
                                     RValue_ArgInt32(args, 3), RValue_ArgInt32(args, 4), true));
}

IO_BUILTIN(F_NetworkSendUdpRaw) {
  const std::string host = RValue_ArgString(args, 1);
  Io_SetReal(result, Network_SendUdp(RValue_ArgInt32(args, 0), host.c_str(), RValue_ArgInt32(args, 2),
                                     RValue_ArgInt32(args, 3), RValue_ArgInt32(args, 4), false));
}

// Works without the socket mutex, so a slow name lookup does not hold up the network step.
IO_BUILTIN(F_NetworkResolve) {
  Io_SetText(result, Network_ResolveHost(RValue_ArgString(args, 0)));
}

IO_BUILTIN(F_NetworkDestroy) {
  FreeSocket(RValue_ArgInt32(args, 0));
}

IO_BUILTIN(F_NetworkSetTimeout) {
  Io_SetReal(result, 0);
  NamedMutexLock lock(Socket_Mutex());
  vxSocket* s = sendingSocket(usedEntry(RValue_ArgInt32(args, 0)));
  if (s) Io_SetReal(result, s->SetTimeouts(RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2)));
}

IO_BUILTIN(F_NetworkSetConfig) {
  Io_SetReal(result, 0);
  NamedMutexLock lock(Socket_Mutex());
  const int32_t param = RValue_ArgInt32(args, 0);
  // For 0 and 1 the second argument is the new value of a global setting; for 2, 3 and 4 it is a
  // socket id. Parameter 2 turns reliable sends on and 3 turns them off.
  switch (param) {
    case 0: g_network_connect_timeout = RValue_ArgInt32(args, 1); break;
    case 1: g_network_async_connect = RValue_ArgBool(args, 1); break;
    case 2:
    case 3:
      // A server's entry has no socket of its own: nothing to switch.
      if (SocketSlot* e = usedEntry(RValue_ArgInt32(args, 1)); e && e->socket) e->socket->reliable = param == 2;
      break;
    case 4:
      // Goes through sendingSocket, so a server id sets this on its listening socket. The result
      // stays 0 when there is no socket.
      if (vxSocket* s = sendingSocket(usedEntry(RValue_ArgInt32(args, 1)))) Io_SetReal(result, s->SetHardClose());
      break;
    default:
      Io_SetReal(result, -1);
      Runtime_FatalError("network_set_config : unknown parameter");
  }
}

// The last column is the number of script arguments; -1 leaves the check to the function.
const BuiltinRow kNetworkRows[] = {
    {"network_create_socket", F_NetworkCreateSocket, 1},
    {"network_create_socket_ext", F_NetworkCreateSocketExt, 2},
    {"network_create_server", F_NetworkCreateServer, 3},
    {"network_create_server_raw", F_NetworkCreateServerRaw, 3},
    {"network_connect", F_NetworkConnect, -1},
    {"network_connect_raw", F_NetworkConnectRaw, 3},
    {"network_connect_async", F_NetworkConnectAsync, 3},
    {"network_connect_raw_async", F_NetworkConnectRawAsync, 3},
    {"network_send_packet", F_NetworkSendPacket, 3},
    {"network_send_raw", F_NetworkSendRaw, 3},
    {"network_send_broadcast", F_NetworkSendBroadcast, 4},
    {"network_send_udp", F_NetworkSendUdp, 5},
    {"network_send_udp_raw", F_NetworkSendUdpRaw, 5},
    {"network_resolve", F_NetworkResolve, 1},
    {"network_destroy", F_NetworkDestroy, 1},
    {"network_set_timeout", F_NetworkSetTimeout, 3},
    {"network_set_config", F_NetworkSetConfig, 2},
};

}  // namespace

void InitNetworkingFunctions() {
  SocketTable_Clear();
  Builtin_AddRows(kNetworkRows);
}
