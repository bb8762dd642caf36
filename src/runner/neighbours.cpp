#include "runner/neighbours.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/engine_wiring.h"

#include "core/gc.h"
#include "world/physics_hooks.h"
#include "script/sys_message.h"
#include "world/game_header.h"

namespace {

void noop() {}
void noopSize(int32_t, int32_t) {}
void noopColour(uint32_t) {}
void noopInt(int32_t) {}
bool yes() {
  return true;
}
bool no() {
  return false;
}
bool noPhysics(bool) {
  return false;
}
void noopSettings(int32_t, int32_t, int32_t, int32_t) {}
bool initGraphics(int32_t, int32_t, uint32_t) {
  return true;
}
void noopPresent(bool) {}
void messageBox(const char* text) {
  SysMessage_Show(text);
}
bool noPick(char*, int32_t) {
  return false;
}
uint32_t optionsColour() {
  return GameOptions().windowColour;
}
void collectorStep() {
  GC_Step(-1);
}

// A registration the fixed lists cannot hold is a build fault of an area, found at its first start.
[[noreturn]] void installFault(const char* what) {
  std::fprintf(stderr, "neighbours: %s\n", what);
  std::abort();
}

constexpr NeighbourLayers kDefaults = {
    .window = {noopSize, noopColour, noopInt, yes, noop, noop, optionsColour},
    .graphics = {noopSettings, initGraphics, yes, noopPresent, no},
    .dialogs = {messageBox, noPick},
    .audio = {noop},
    .input = {noop, noop, noop, noop, noop},
    .async = {noop, noop, no},
    .roomDraw = {noop},
    .collector = {collectorStep},
    .timeline = {noop, noopInt, noop, noop},
    .physics = {noPhysics},
};

template <typename F>
void fill(F& slot, F given, F fallback) {
  slot = given ? given : fallback;
}

struct ChunkRow {
  char tag[4];
  ChunkReader reader;
};
// Room for every chunk kind the data file knows, with some to spare.
constexpr size_t kMaxChunkReaders = 64;
ChunkRow g_chunkReaders[kMaxChunkReaders];
size_t g_chunkReaderCount = 0;

using Hook = void (*)();
constexpr size_t kMaxHooks = 16;
struct HookList {
  Hook hooks[kMaxHooks];
  size_t count = 0;
  void add(Hook h, const char* what) {
    if (!h) return;
    for (size_t i = 0; i < count; ++i)
      if (hooks[i] == h) return;
    if (count == kMaxHooks) installFault(what);
    hooks[count++] = h;
  }
  void run() const {
    for (size_t i = 0; i < count; ++i) hooks[i]();
  }
};
HookList g_families[static_cast<size_t>(FamilyStep::Count)];
HookList g_stages[static_cast<size_t>(RunnerStage::Count)];

}  // namespace

NeighbourLayers Neighbours = kDefaults;

void Neighbours_SetWindowLayer(const WindowLayer& l) {
  WindowLayer& w = Neighbours.window;
  const WindowLayer& d = kDefaults.window;
  fill(w.createMain, l.createMain, d.createMain);
  fill(w.setColour, l.setColour, d.setColour);
  fill(w.setCursor, l.setCursor, d.setCursor);
  fill(w.isActive, l.isActive, d.isActive);
  fill(w.pumpMessages, l.pumpMessages, d.pumpMessages);
  fill(w.postQuit, l.postQuit, d.postQuit);
  fill(w.getColour, l.getColour, d.getColour);
}

void Neighbours_SetGraphicsLayer(const GraphicsLayer& l) {
  GraphicsLayer& g = Neighbours.graphics;
  const GraphicsLayer& d = kDefaults.graphics;
  fill(g.changeSettings, l.changeSettings, d.changeSettings);
  fill(g.init, l.init, d.init);
  fill(g.beginFrame, l.beginFrame, d.beginFrame);
  fill(g.endFrame, l.endFrame, d.endFrame);
  fill(g.pacesFrames, l.pacesFrames, d.pacesFrames);
}

void Neighbours_SetDialogLayer(const DialogLayer& l) {
  fill(Neighbours.dialogs.messageBox, l.messageBox, kDefaults.dialogs.messageBox);
  fill(Neighbours.dialogs.pickAnyFile, l.pickAnyFile, kDefaults.dialogs.pickAnyFile);
}

void Neighbours_SetAudioLayer(const AudioLayer& l) {
  fill(Neighbours.audio.tick, l.tick, kDefaults.audio.tick);
}

void Neighbours_SetInputLayer(const InputLayer& l) {
  InputLayer& i = Neighbours.input;
  const InputLayer& d = kDefaults.input;
  fill(i.init, l.init, d.init);
  fill(i.update, l.update, d.update);
  fill(i.clear, l.clear, d.clear);
  fill(i.dispatchKeyEvents, l.dispatchKeyEvents, d.dispatchKeyEvents);
  fill(i.dispatchMouseEvents, l.dispatchMouseEvents, d.dispatchMouseEvents);
}

void Neighbours_SetAsyncLayer(const AsyncLayer& l) {
  fill(Neighbours.async.processRequests, l.processRequests, kDefaults.async.processRequests);
  fill(Neighbours.async.networkStep, l.networkStep, kDefaults.async.networkStep);
  fill(Neighbours.async.gameLoadStep, l.gameLoadStep, kDefaults.async.gameLoadStep);
}

void Neighbours_SetRoomDrawLayer(const RoomDrawLayer& l) {
  fill(Neighbours.roomDraw.drawRoom, l.drawRoom, kDefaults.roomDraw.drawRoom);
}

void Neighbours_SetCollectorLayer(const CollectorLayer& l) {
  fill(Neighbours.collector.frameStep, l.frameStep, kDefaults.collector.frameStep);
}

void Neighbours_SetTimelineLayer(const TimelineLayer& l) {
  fill(Neighbours.timeline.handleTimelines, l.handleTimelines, kDefaults.timeline.handleTimelines);
  fill(Neighbours.timeline.broadcastStep, l.broadcastStep, kDefaults.timeline.broadcastStep);
  fill(Neighbours.timeline.stepSequences, l.stepSequences, kDefaults.timeline.stepSequences);
  fill(Neighbours.timeline.postSpriteEvents, l.postSpriteEvents, kDefaults.timeline.postSpriteEvents);
}

void Neighbours_SetPhysicsLayer(const PhysicsLayer& l) {
  fill(Neighbours.physics.stepWorld, l.stepWorld, kDefaults.physics.stepWorld);
}

void Neighbours_ResetAll() {
  Neighbours = kDefaults;
  Physics_Hooks = PhysicsHooks{};
  g_chunkReaderCount = 0;
  for (HookList& h : g_families) h.count = 0;
  for (HookList& h : g_stages) h.count = 0;
}

void Async_ProcessRequests() {
  // An installed request list carries out the buffer queue inside its own pump.
  if (Neighbours.async.processRequests == kDefaults.async.processRequests) EngineWiring_AsyncPump();
  Neighbours.async.processRequests();
}

void Neighbours_AddChunkReader(const char* tag, ChunkReader reader) {
  if (!tag || std::strlen(tag) != 4) installFault("chunk reader tag is not four characters");
  for (size_t i = 0; i < g_chunkReaderCount; ++i) {
    if (std::memcmp(g_chunkReaders[i].tag, tag, 4) == 0) {
      g_chunkReaders[i].reader = reader;
      return;
    }
  }
  if (g_chunkReaderCount == kMaxChunkReaders) installFault("too many chunk readers");
  ChunkRow& row = g_chunkReaders[g_chunkReaderCount++];
  std::memcpy(row.tag, tag, 4);
  row.reader = reader;
}

ChunkReader Neighbours_ChunkReader(const char* tag, uint32_t tagLength) {
  if (tagLength != 4) return nullptr;
  for (size_t i = 0; i < g_chunkReaderCount; ++i)
    if (std::memcmp(g_chunkReaders[i].tag, tag, 4) == 0) return g_chunkReaders[i].reader;
  return nullptr;
}

void Neighbours_AddFamily(FamilyStep step, void (*registerFamily)()) {
  if (step >= FamilyStep::Count) return;
  g_families[static_cast<size_t>(step)].add(registerFamily, "too many families at one step");
}

void Neighbours_RunFamilies(FamilyStep step) {
  if (step >= FamilyStep::Count) return;
  g_families[static_cast<size_t>(step)].run();
}

void Neighbours_AddStageHook(RunnerStage stage, void (*hook)()) {
  if (stage >= RunnerStage::Count) return;
  g_stages[static_cast<size_t>(stage)].add(hook, "too many hooks at one stage");
}

void Neighbours_RunStage(RunnerStage stage) {
  if (stage >= RunnerStage::Count) return;
  g_stages[static_cast<size_t>(stage)].run();
}
