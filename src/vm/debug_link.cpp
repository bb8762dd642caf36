#include "vm/debug_link.h"

#include <arpa/inet.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "core/console.h"
#include "core/error_display.h"
#include "core/named_mutex.h"
#include "core/value_ops.h"
#include "io/net_socket.h"
#include "io/net_table.h"
#include "runner/frame_loop.h"
#include "runner/game_load.h"
#include "runner/neighbours.h"
#include "runner/runner_state.h"
#include "script/builtins_debug.h"
#include "script/code_entry.h"
#include "script/script_table.h"
#include "vm/debug_examine.h"
#include "vm/debug_log.h"
#include "vm/debug_watch.h"
#include "vm/profiler.h"
#include "vm/vm_disasm.h"
#include "vm/vm_exec.h"
#include "vm/vm_format.h"
#include "window/input_state.h"
#include "window/main_window.h"
#include "window/viewport.h"
#include "world/bbox.h"
#include "world/game_header.h"
#include "world/game_state.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/room_transition.h"

bool PingEnabled = false;
int32_t PingSocket = -1;
std::string PingHost;
int32_t PingPort = 0;
int64_t LastPingTime = 0;
bool LastMouseDown = false;
bool DebuggerConnected = false;
bool DebugPaused = false;
bool DebugRestartPending = false;
bool DebugQuitRequested = false;
bool WaitForDebugger = false;
bool BreakpointsReceived = false;
int32_t PickedInstanceId = -1;
int64_t LastDebugTick = 0;
int64_t DebugServer_LoginLimitUs = 5000000;

namespace {

vxServer* g_server = nullptr;
// Set while a packet of the link is handled or a breakpoint's condition runs. Code run for the
// debugger (a watch, a condition) that meets a break must not pause: the pause loop would serve
// the link again from inside the handler, where a disconnect frees the connection the handler
// goes on to answer, and a condition's own break would hold the game a second time, or with no
// debugger left to let it go.
bool g_inPacket = false;
struct LinkCodeScope {
  bool outer = g_inPacket;
  LinkCodeScope() { g_inPacket = true; }
  ~LinkCodeScope() { g_inPacket = outer; }
  LinkCodeScope(const LinkCodeScope&) = delete;
  LinkCodeScope& operator=(const LinkCodeScope&) = delete;
};
std::vector<uint8_t> g_symbols;
std::vector<float> g_samples;
float g_sampleSum = 0;
int32_t g_sampleCount = 0;
std::vector<uint8_t> g_reply;

struct DebuggerThreadState {
  std::thread thread;
  std::mutex mutex;
  bool quit = false;
  bool running = false;
};
DebuggerThreadState g_thread;

bool NewerDataFile() {
  return GameHeader().layered();
}

using Reader = WireReader;

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void Put64(std::vector<uint8_t>* out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}
void PutF32(std::vector<uint8_t>* out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(out, v);
}
void Patch32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*out)[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}

void ProfilerSuspended(bool on) {
  FrameProfiler::SetSuspended(on);
}

void BringToFront() {
  Window_BringToFront();
}

// The instance under the mouse while paused: the first live one of the room's list whose
// precise shape holds the point, taken when the left button goes down.
void PickInstanceUnderMouse() {
  const bool down = WindowInput.mouseHeld[0] != 0;
  if (down == LastMouseDown) return;
  LastMouseDown = down;
  if (!down) return;
  PickedInstanceId = -1;
  if (CurrentRoom == nullptr) return;
  int32_t rx = 0, ry = 0;
  Window_ToRoom(WindowInput.mouseX, WindowInput.mouseY, &rx, &ry);
  for (CInstance* i = CurrentRoom->activeInstances.first; i != nullptr; i = i->nextInRoom) {
    if ((i->flags & (INST_DESTROYED | INST_DEACTIVATED)) != 0) continue;
    if (Instance_CollidesPoint(i, static_cast<float>(rx), static_cast<float>(ry), true)) {
      PickedInstanceId = i->id;
      return;
    }
  }
}

void PingIP() {
  const int64_t now = Clock_Now();
  if (now - LastPingTime <= 500000) return;
  LastPingTime = now;
  NamedMutexLock lock(Socket_Mutex());
  ReleaseConsole->WriteFormatted("PingIP %s Port:%d\n", PingHost.c_str(), PingPort);
  SocketSlot* slot = SocketTable_Entry(PingSocket);
  if (slot == nullptr || !slot->inUse || slot->socket == nullptr) return;
  static const char kPing[8] = {'A', 'D', 'S', ':', 'P', 'i', 'n', 'g'};
  const int sent = slot->socket->SendUdp(PingHost.c_str(), PingPort, kPing, sizeof kPing, true);
  DebugConsole->WriteFormatted("---sent= %d\n", sent);
}

// The start-up wait is on: the game was told to wait and the link is listening.
bool FirstRoomHeld() {
  return WaitForDebugger && g_server != nullptr;
}

// The start-up wait: true while the game should keep waiting; each call serves the link once.
// The window's messages are read too: a close or SIGTERM / SIGINT ends the run here as it ends
// the game loop.
bool g_waiting = false;
bool StartupWaitTick() {
  if (!g_waiting) {
    if (!FirstRoomHeld()) return false;
    g_waiting = true;
    return true;
  }
  PumpWindowMessages();
  if (Run_QuitAsked) {
    g_waiting = false;
    Runner_Exit(0);
  }
  DebugServer_Tick();
  if (g_server == nullptr || (!WaitForDebugger && BreakpointsReceived)) {
    g_waiting = false;
    return false;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// Game start with the wait still on: the game waits paused for the debugger to let it go.
void HoldAtGameStart() {
  if (!FirstRoomHeld()) return;
  SetDebuggerPaused(true);
  ReleaseConsole->WriteFormatted("...Waiting for debugger to connect...\n");
}

// A runtime error while a debugger is attached: the debugger gets the text and the game waits
// in the pause loop instead of a dialog.
bool ErrorDebuggerConnected() {
  return IsDebuggerConnected();
}
void ErrorToDebugger(const char* framedText) {
  PendingErrorText = framedText != nullptr ? framedText : "";
}
void ErrorPauseLoop() {
  DebugPauseLoop();
  PendingErrorText.clear();
}

uint32_t MemoryInUse() {
  struct mallinfo2 mi = mallinfo2();
  int64_t used = static_cast<int64_t>(mi.uordblks);
  used -= static_cast<int64_t>(g_reply.capacity());
  used -= DebugOutput_BlockSize();
  if (g_server != nullptr) used -= static_cast<int64_t>(g_server->recvBuffer.capacity());
  return used > 0 ? static_cast<uint32_t>(used) : 0;
}

void WriteStatus(Reader* r, std::vector<uint8_t>* out) {
  const uint32_t tag = r->U32();
  const int32_t flags = r->S32();
  if (r->bad) return;
  Put32(out, DebugPaused ? 1 : 0);
  Put32(out, tag);
  if (NewerDataFile()) {
    Put32(out, static_cast<uint32_t>(g_samples.size()));
    for (float f : g_samples) PutF32(out, f);
    Put32(out, static_cast<uint32_t>(FrameLoop().fps));
    g_samples.clear();
  } else {
    // No sample since the last reply sends 0 rather than dividing by zero.
    Put32(out,
          static_cast<uint32_t>(
              g_sampleCount > 0 ? static_cast<int32_t>(g_sampleSum / static_cast<float>(g_sampleCount)) : 0));
    g_sampleSum = 0;
    g_sampleCount = 0;
  }
  Put32(out, MemoryInUse());
  Put64(out, 0);
  if (NewerDataFile()) DebugLog_WriteReply(out);
  DebugOutput_WriteReply(out);
  FrameProfiler::SetEnabled((flags & 1) != 0);
  FrameLoop().pacing = (flags & 2) == 0;
  FrameProfiler::WriteCapture(out);
}

// The body of one read request; false when the request was malformed.
bool Debug_ReadCommand(uint32_t command, Reader* r, std::vector<uint8_t>* out) {
  switch (command) {
    case DBG_STATUS:
      WriteStatus(r, out);
      break;
    case DBG_PICK_INSTANCE:
      Put32(out, static_cast<uint32_t>(PickedInstanceId));
      break;
    case DBG_INSTANCES:
      return ReadInstances(r, out);
    case DBG_STRUCTS:
      return ReadStructs(r, out);
    case DBG_EXEC_STATE:
      return ReadExecState(r, out);
    case DBG_ARRAYS:
      return ReadArrays(r, out);
    case DBG_DATA_STRUCTURES:
      return ReadDataStructures(r, out);
    case DBG_BUFFERS:
      return ReadBuffers(r, out);
    case DBG_WRITE_VALUES:
      return ReadWrites(r, out);
    case DBG_IMAGES:
      return ReadImages(r, out);
    case DBG_WATCHES: {
      const uint32_t n = r->U32();
      if (r->bad || n > (r->length - r->at) / 4) return false;
      Put32(out, n);
      for (uint32_t k = 0; k < n; ++k) {
        uint32_t id = 0;
        RValue value = RValue_Unset();
        if (!EvaluateWatchRecord(r->data, r->length, &r->at, true, &id, &value)) return false;
        Put32(out, id);
        WriteDebugValue(out, &value);
        RValue_Release(&value);
      }
      break;
    }
    default:
      DebugConsole->WriteFormatted("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(command));
      break;
  }
  return !r->bad;
}

void Send(vxSocket* connection, std::vector<uint8_t>* out) {
  Patch32(out, 4, static_cast<uint32_t>(out->size()));
  connection->Send(out->data(), out->size());
}

bool ProcessReadRequest(vxSocket* connection, uint32_t command, const uint8_t* packet, size_t length) {
  Reader r{packet, length, 16};
  std::vector<uint8_t>& out = g_reply;
  out.clear();
  Put32(&out, kDebugMagic);
  Put32(&out, 0);
  Put32(&out, command);
  if (command == DBG_BATCH) {
    const int32_t n = r.S32();
    // Each entry takes at least its command word: a count the packet cannot hold is refused.
    if (r.bad || n < 0 || static_cast<size_t>(n) > (length - r.at) / 4) return false;
    Put32(&out, static_cast<uint32_t>(n));
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t c = r.U32();
      if (r.bad) return false;
      Put32(&out, c);
      if (c == DBG_BATCH) {
        DebugConsole->WriteFormatted("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(c));
        continue;
      }
      if (!Debug_ReadCommand(c, &r, &out)) return false;
    }
  } else if (!Debug_ReadCommand(command, &r, &out)) {
    return false;
  }
  Send(connection, &out);
  return true;
}

void StartStep(uint32_t kind) {
  BytecodeContext* c = VM_CurrentContext;
  if (c != nullptr) {
    VM_StepLine = SourceLineNumber(FindLineEntry(c->lineInfo, c->pc), c->source, nullptr);
    VM_StepSource = c->source;
    VM_StepDepth = VM_StackDepth();
  } else {
    VM_StepLine = -1;
    VM_StepSource = nullptr;
    VM_StepDepth = 0;
  }
  DebugPaused = false;
  Run_Paused = false;
  VM_StepMode = static_cast<int32_t>(kind);
}

void Restart() {
  Breakpoints_Disarm();
  DebugRestartPending = true;
  RequestGameRestart();
  if (DebugPaused) {
    ProfilerSuspended(false);
    DebugPaused = false;
    Run_Paused = false;
    VM_StepLine = -1;
    VM_StepSource = nullptr;
    BringToFront();
  }
}

// ---- breakpoints ---------------------------------------------------------------------------

constexpr uint64_t kEmpty = 0xFFFFFFFFull;
struct Breakpoint {
  uint32_t savedWord = 0;
  uint64_t location = kEmpty;
  std::vector<uint8_t> condition;
};
Breakpoint g_breakpoints[256];
bool g_armed = false;

// A location the debugger names must be an instruction start inside a live code buffer.
bool ValidLocation(uint64_t location) {
  for (CCode* c = CodeEntryList; c != nullptr; c = c->next) {
    const VMBuffer* b = c->bytecode;
    if (b == nullptr || b->code == nullptr || b->length <= 0) continue;
    const uint64_t start = reinterpret_cast<uintptr_t>(b->code);
    if (location < start || location >= start + static_cast<uint64_t>(b->length)) continue;
    const uint64_t offset = location - start;
    for (uint64_t at = 0; at < static_cast<uint64_t>(b->length);) {
      if (at == offset) return true;
      uint32_t w;
      std::memcpy(&w, b->code + at, 4);
      at += static_cast<uint64_t>(VM_InstructionSize(w));
    }
    return false;
  }
  return false;
}

uint32_t* WordAt(uint64_t location) {
  return reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(location));
}

void Breakpoint_Add(uint64_t location, std::vector<uint8_t> condition) {
  if (!ValidLocation(location)) return;
  for (int k = 0; k < 255; ++k)
    if (g_breakpoints[k].location == location) return;
  for (int k = 0; k < 255; ++k) {
    if (g_breakpoints[k].location != kEmpty) continue;
    g_breakpoints[k].location = location;
    // Added while armed, the code already holds a break word: keep the word it stands for.
    uint32_t w;
    std::memcpy(&w, WordAt(location), 4);
    g_breakpoints[k].savedWord = w;
    if (g_armed && w == kBreakpointWord) {
      for (int j = 0; j < 256; ++j)
        if (j != k && g_breakpoints[j].location == location)
          g_breakpoints[k].savedWord = g_breakpoints[j].savedWord;
    }
    g_breakpoints[k].condition = std::move(condition);
    if (g_armed) std::memcpy(WordAt(location), &kBreakpointWord, 4);
    return;
  }
}

void Breakpoint_Remove(uint64_t location) {
  for (int k = 0; k < 255; ++k) {
    if (g_breakpoints[k].location != location) continue;
    if (g_armed) std::memcpy(WordAt(location), &g_breakpoints[k].savedWord, 4);
    // The condition block goes with its breakpoint.
    g_breakpoints[k] = Breakpoint{};
    return;
  }
}

bool BreakpointOwnWord(const uint8_t* at, uint32_t* word) {
  if (!g_armed) return false;
  const auto location = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(at));
  for (const Breakpoint& b : g_breakpoints)
    if (b.location == location) {
      *word = b.savedWord;
      return true;
    }
  return false;
}

void ReadBreakpoints(const uint8_t* packet, size_t length, bool* bad) {
  Reader r{packet, length, 16};
  const uint32_t n = r.U32();
  if (r.bad || n > (length - 16) / 12) {
    *bad = true;
    return;
  }
  BreakpointsReceived = true;
  for (uint32_t k = 0; k < n; ++k) {
    const uint64_t lo = r.U32();
    const uint64_t hi = r.U32();
    const uint32_t set = r.U32();
    std::vector<uint8_t> condition;
    if (NewerDataFile()) {
      const uint32_t m = r.U32();
      if (r.bad || m > length - r.at) {
        *bad = true;
        return;
      }
      condition.assign(packet + r.at, packet + r.at + m);
      r.at += m;
    }
    if (r.bad) {
      *bad = true;
      return;
    }
    const uint64_t location = lo | (hi << 32);
    if (set != 0)
      Breakpoint_Add(location, std::move(condition));
    else
      Breakpoint_Remove(location);
  }
}

void OnBreak(BytecodeContext* ctx, uint32_t at, bool) {
  if (g_inPacket) {
    // The code's own word goes back, so it runs; a break that is the code's own is passed over.
    Breakpoints_Disarm();
    return;
  }
  // A condition decides for a newer data file: break when it fails or its value is above 0.5.
  if (NewerDataFile()) {
    const uint64_t location = reinterpret_cast<uintptr_t>(ctx->codeBytes) + at;
    for (int k = 0; k < 255; ++k) {
      Breakpoint& b = g_breakpoints[k];
      if (b.location != location || b.condition.empty()) continue;
      Breakpoints_Disarm();
      size_t cursor = 0;
      uint32_t id = 0;
      RValue value = RValue_Unset();
      bool read = false;
      {
        LinkCodeScope scope;
        read = EvaluateWatchRecord(b.condition.data(), b.condition.size(), &cursor, false, &id, &value);
      }
      // A break passed over inside the condition armed the table again: the code's own word
      // must stand at this place when the hit goes on.
      Breakpoints_Disarm();
      const bool brk = !read || value.Kind() == VALUE_STRING || value.real > 0.5;
      RValue_Release(&value);
      if (!brk) return;
      break;
    }
  }
  FrameProfiler::SetSuspended(true);
  Breakpoints_Disarm();
  if (g_server != nullptr) DebugPauseLoop();
}

void AfterBreak() {
  Breakpoints_Arm();
}

void OnPacket(vxSocket* connection, const uint8_t* data, size_t n) {
  LinkCodeScope scope;
  ProcessDebugPacket(connection, data, n);
}
void OnConnected(vxSocket* connection) {
  // A reply may be as large as the image bound and more: the debugger reads it at its own pace.
  connection->sendQueueLimit = kDebugImageReplyMax + (kDebugImageReplyMax / 2);
  ClearBreakpointTable();
  DebugRefs_Clear();
  DebuggerDestroyIPSocket();
  DebuggerSetConnected(true);
}
void OnDisconnected(vxSocket*) {
  ClearBreakpointTable();
  DebugRefs_Clear();
  SetDebuggerPaused(false);
  DebuggerSetConnected(false);
}

void FrameTick() {
  DebugServer_Tick();
}

bool ServerExists() {
  return g_server != nullptr;
}
bool GamePaused() {
  return DebugPaused;
}
int64_t LastTick() {
  return LastDebugTick;
}

}  // namespace

void ProcessDebugPacket(vxSocket* connection, const uint8_t* packet, size_t length) {
  Reader r{packet, length, 0};
  const uint32_t magic = r.U32(), header = r.U32(), total = r.U32(), command = r.U32();
  // The declared length must be the bytes that arrived; anything else closes the connection.
  if (r.bad || magic != kDebugMagic || header != kDebugHeaderSize || total != length) {
    vxServer_FailClient(connection);
    return;
  }
  switch (command) {
    case DBG_STATUS:
    case DBG_INSTANCES:
    case DBG_STRUCTS:
    case DBG_WATCHES:
    case DBG_EXEC_STATE:
    case DBG_ARRAYS:
    case DBG_DATA_STRUCTURES:
    case DBG_BUFFERS:
    case DBG_WRITE_VALUES:
    case DBG_IMAGES:
    case DBG_BATCH:
    case DBG_PICK_INSTANCE:
      if (command == DBG_PICK_INSTANCE) {
        std::vector<uint8_t> out;
        Put32(&out, kDebugMagic);
        Put32(&out, 0);
        Put32(&out, DBG_PICK_INSTANCE);
        Put32(&out, static_cast<uint32_t>(PickedInstanceId));
        Send(connection, &out);
        return;
      }
      if (!ProcessReadRequest(connection, command, packet, length)) vxServer_FailClient(connection);
      return;
    case DBG_GAME_DATA:
      SendGameData(&g_reply);
      connection->Send(g_reply.data(), g_reply.size());
      return;
    case DBG_PAUSE:
      ProfilerSuspended(true);
      DebugPaused = true;
      Run_Paused = true;
      VM_StepLine = -1;
      VM_StepSource = nullptr;
      return;
    case DBG_RUN:
      ProfilerSuspended(false);
      DebugPaused = false;
      Run_Paused = false;
      VM_StepLine = -1;
      VM_StepSource = nullptr;
      BringToFront();
      return;
    case DBG_STEP: {
      Reader s{packet, length, 16};
      const uint32_t kind = s.U32();
      if (s.bad) {
        vxServer_FailClient(connection);
        return;
      }
      StartStep(kind);
      return;
    }
    case DBG_BREAKPOINTS: {
      bool bad = false;
      ReadBreakpoints(packet, length, &bad);
      if (bad) vxServer_FailClient(connection);
      return;
    }
    case DBG_RESTART:
      Restart();
      return;
    case DBG_QUIT:
      DebugQuitRequested = true;
      ReleaseConsole->WriteFormatted("Got Debugger quit command\n");
      return;
    case DBG_SEND_SYMBOLS: {
      std::vector<uint8_t> out;
      Put32(&out, kDebugMagic);
      Put32(&out, 0);
      // The debug-symbol file as loaded beside the data file (a test may give other bytes).
      const std::vector<uint8_t>& symbols = g_symbols.empty() ? TheDebugWad().bytes : g_symbols;
      if (symbols.empty())
        Put32(&out, 0);
      else
        out.insert(out.end(), symbols.begin(), symbols.end());
      DebugConsole->WriteFormatted("Debug_SendVXDebug: packet size %d\n", static_cast<int32_t>(out.size()));
      Send(connection, &out);
      return;
    }
    default:
      ReleaseConsole->WriteFormatted("ProcessDebugPacket called with unknown command %d\n",
                                     static_cast<int32_t>(command));
      return;
  }
}

void DebuggerSetConnected(bool connected) {
  DebuggerConnected = connected;
  ReleaseConsole->WriteFormatted(connected ? "Debugger connected\n" : "Debugger disconnected\n");
  if (!connected) {
    FrameLoop().pacing = true;
    FrameProfiler::SetEnabled(false);
  }
}

void SetDebuggerPaused(bool paused) {
  ProfilerSuspended(paused);
  DebugPaused = paused;
  Run_Paused = paused;
  VM_StepLine = -1;
  VM_StepSource = nullptr;
  if (!paused) BringToFront();
}

bool IsDebuggerConnected() {
  return g_server != nullptr && DebuggerConnected;
}

void DebugServer_Tick() {
  if (g_server == nullptr) return;
  LastDebugTick = Clock_Now();
  Breakpoints_Disarm();
  g_server->pendingLimitUs = DebugServer_LoginLimitUs;
  g_server->Process();
  if (g_server == nullptr) return;
  Breakpoints_Arm();
  if (WaitForDebugger && !DebugPaused) WaitForDebugger = false;
  if (PingEnabled) PingIP();
  if (DebugPaused) PickInstanceUnderMouse();
  if (!DebugPaused) {
    const float fps = FrameLoop().realFps;
    if (NewerDataFile()) {
      if (g_samples.size() < 128) g_samples.push_back(fps);
    } else {
      g_sampleSum += fps;
      ++g_sampleCount;
    }
  }
  if (!DebuggerConnected && DebugQuitRequested) {
    ReleaseConsole->WriteFormatted("Killing debug server\n");
    DebugQuitRequested = false;
    DebugServer_Destroy();
  }
}

bool DebugPauseLoop() {
  if (g_inPacket) return false;  // never from inside a packet's handler (see g_inPacket)
  DebugPaused = true;
  Run_Paused = true;
  do {
    PickInstanceUnderMouse();
    LastDebugTick = Clock_Now();
    Neighbours.window.pumpMessages();
    if (g_server != nullptr) g_server->Process();
    if (VM_StepMode >= 0) return true;
  } while (DebugPaused && g_server != nullptr && !Run_QuitAsked);
  return false;
}

void DebuggerThread_Start() {
  ProfilerSuspended(true);
  if (g_thread.running) return;
  g_thread.quit = false;
  g_thread.running = true;
  g_thread.thread = std::thread([] {
    for (;;) {
      if (g_server != nullptr) g_server->Process();
      {
        std::lock_guard<std::mutex> lock(g_thread.mutex);
        if (g_thread.quit) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  });
}

void DebuggerThread_Stop() {
  ProfilerSuspended(false);
  if (!g_thread.running) return;
  {
    std::lock_guard<std::mutex> lock(g_thread.mutex);
    g_thread.quit = true;
  }
  g_thread.thread.join();
  g_thread.running = false;
}

void RearmBreakpointsAfterRestart() {
  if (g_server != nullptr && DebugRestartPending) {
    DebugRestartPending = false;
    Breakpoints_Arm();
  }
}

void Breakpoints_Arm() {
  if (DebugRestartPending) return;
  for (int k = 0; k < 256; ++k)
    if (g_breakpoints[k].location != kEmpty)
      std::memcpy(WordAt(g_breakpoints[k].location), &kBreakpointWord, 4);
  g_armed = true;
}

void Breakpoints_Disarm() {
  for (int k = 255; k >= 0; --k)
    if (g_breakpoints[k].location != kEmpty)
      std::memcpy(WordAt(g_breakpoints[k].location), &g_breakpoints[k].savedWord, 4);
  g_armed = false;
}

void ClearBreakpointTable() {
  Breakpoints_Disarm();
  for (Breakpoint& b : g_breakpoints) b = Breakpoint{};
}

int32_t Breakpoint_Count() {
  int32_t n = 0;
  for (const Breakpoint& b : g_breakpoints) n += b.location != kEmpty;
  return n;
}

void DebugRemoteInterface_Init() {}

void DebuggerDestroyIPSocket() {
  if (PingSocket >= 0) {
    ReleaseConsole->WriteFormatted("DebuggerDestroyIPSocket %d\n", PingSocket);
    FreeSocket(PingSocket);
    PingSocket = -1;
  }
  PingEnabled = false;
}

void DebugPing_SetTarget(int32_t socket, const std::string& host, int32_t port) {
  PingSocket = socket;
  PingHost = host;
  PingPort = port;
  PingEnabled = socket >= 0;
  LastPingTime = 0;
}

void DebugServer_SetSymbols(std::vector<uint8_t> bytes) {
  g_symbols = std::move(bytes);
}

bool DebugServer_Create(int32_t port, const std::string& address) {
  DebugServer_Destroy();
  in_addr a{};
  if (inet_pton(AF_INET, address.empty() ? "127.0.0.1" : address.c_str(), &a) != 1) return false;
  auto* s = new vxServer;
  // Room for the debugger and one that may replace it (its login takes over).
  if (s->Open(0, port, 2, true, ntohl(a.s_addr)) < 0) {
    delete s;
    return false;
  }
  // The one slot is not held by a client that never logs in.
  s->pendingLimitUs = DebugServer_LoginLimitUs;
  g_server = s;
  return true;
}

bool DebugServer_Exists() {
  return g_server != nullptr;
}

int32_t DebugServer_Port() {
  if (g_server == nullptr || g_server->listenSocket == nullptr) return 0;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getsockname(g_server->listenSocket->osSocket, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

void DebugServer_Destroy() {
  if (g_server == nullptr) return;
  DebuggerThread_Stop();
  // The link's breakpoints go with it, their words back in the code.
  ClearBreakpointTable();
  // Debugger connections are in no socket slot: the link frees them.
  for (vxSocket* c : g_server->clients)
    if (c != g_server->listenSocket) delete c;
  g_server->Destroy();
  delete g_server;
  g_server = nullptr;
  DebuggerConnected = false;
}

void DebugLink_Install() {
  Net_DebugLinkHooks.packet = OnPacket;
  Net_DebugLinkHooks.connected = OnConnected;
  Net_DebugLinkHooks.disconnected = OnDisconnected;
  DebugExamine_MemoryInUse = MemoryInUse;
  VM_Debug.serverExists = ServerExists;
  VM_Debug.gamePaused = GamePaused;
  VM_Debug.tick = DebugServer_Tick;
  VM_Debug.lastTick = LastTick;
  VM_Debug.onBreak = OnBreak;
  VM_Debug.afterBreak = AfterBreak;
  VM_Debug.ownWord = BreakpointOwnWord;
  Debugger_Hooks.connected = IsDebuggerConnected;
  Debugger_Hooks.threadStart = DebuggerThread_Start;
  Debugger_Hooks.threadStop = DebuggerThread_Stop;
  Debugger_Hooks.restartPending = [] { return DebugRestartPending; };
  Neighbours_AddStageHook(RunnerStage::GameRestart, RearmBreakpointsAfterRestart);
  Neighbours_AddStageHook(RunnerStage::Frame, FrameTick);
  Neighbours_AddStageHook(RunnerStage::GameStart, HoldAtGameStart);
  RoomTransition_HoldFirstRoom = FirstRoomHeld;
  Script_DebuggerWaitTick = StartupWaitTick;
  ErrorDisplayHooks display = RuntimeError_DisplayHooks();
  display.debuggerConnected = ErrorDebuggerConnected;
  display.debuggerShowError = ErrorToDebugger;
  display.debuggerPauseLoop = ErrorPauseLoop;
  RuntimeError_SetDisplayHooks(display);
  Neighbours_AddStageHook(RunnerStage::ProcessExit, DebugServer_Destroy);
}
