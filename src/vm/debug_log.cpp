#include "vm/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/error_display.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/value_ops.h"
#include "data/buffer_table.h"
#include "data/ds_core.h"
#include "draw/font_table.h"
#include "draw/particles.h"
#include "draw/sprite_table.h"
#include "draw/surface.h"
#include "audio/audio.h"
#include "runner/command_line.h"
#include "runner/neighbours.h"
#include "script/builtins_debug.h"
#include "script/function_table.h"
#include "timeline/timeline.h"
#include "vm/vm_install.h"
#include "world/game_header.h"
#include "world/grid_path.h"
#include "world/path.h"
#include "world/room.h"
#include "world/room_table.h"

bool VM_TraceFlag = false;
bool DebugOutput_CaptureOn = false;

namespace {

constexpr size_t kMaxEntries = 4096;
constexpr int32_t kCaptureSize = 32768;

std::vector<DebugLogEntry> g_entries;
std::vector<char> g_capture;  // empty until first use
int32_t g_captureUsed = 0;
bool g_enabled = false;

void Put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void PutString(std::vector<uint8_t>* out, const char* text) {
  if (text == nullptr) text = "<null>";
  const size_t n = std::strlen(text);
  Put32(out, static_cast<uint32_t>(n + 1));
  out->insert(out->end(), text, text + n);
  out->push_back(0);
}

void AddPlain(const char* text, int32_t category) {
  if (g_entries.size() >= kMaxEntries) return;
  char buf[512];
  std::snprintf(buf, sizeof buf, "%s", text);
  g_entries.push_back(DebugLogEntry{category, buf});
}

void ResourceCounts() {
  tagIConsole* c = DebugConsole;
  c->WriteFormatted("Resource Counts\n");
  c->WriteFormatted("DS Lists: %d\n", DS_CountLiveLists());
  c->WriteFormatted("DS Maps: %d\n", DS_CountLiveMaps());
  c->WriteFormatted("DS Queues: %d\n", DS_CountLiveQueues());
  c->WriteFormatted("DS Grids: %d\n", DS_CountLiveGrids());
  c->WriteFormatted("DS Priority: %d\n", DS_CountLivePriorities());
  c->WriteFormatted("DS Stacks: %d\n", DS_CountLiveStacks());
  c->WriteFormatted("MP Grids: %d\n", Grid_CountUsed());
  if (CurrentRoom != nullptr) c->WriteFormatted("Instances: %d\n", CurrentRoom->activeInstances.count);
  c->WriteFormatted("Sprites: %d\n", SpriteTable_CountLive());
  c->WriteFormatted("Surfaces: %d\n", SurfaceTable_Count());
  c->WriteFormatted("Paths: %d\n", PathTable_Count());
  c->WriteFormatted("Buffers: %d\n", Buffer_CountLive());
  c->WriteFormatted("Fonts: %d\n", FontTable_CountLive());
  c->WriteFormatted("Rooms: %d\n", RoomTable_Count());
  c->WriteFormatted("Timelines: %d\n", TimeLine_CountAll());
  c->WriteFormatted("Audio Emitters: %d\n", Audio_CountEmitters());
  c->WriteFormatted("Particle Systems: %d\n", PartSystems_Count());
  c->WriteFormatted("Particle Types: %d\n", PartTypes_Count());
  c->WriteFormatted("Particle Emitters: %d\n", PartEmitters_Count());
}

// The commands, each compared over its own number of characters, first match acting.
void F_DebugEvent(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  const char* text = argc > 0 ? RValue_ArgString(args, 0) : "";
  MemMgr_LogEvent("%s", text);
  struct Command {
    const char* word;
    size_t n;
    void (*act)();
  };
  static const Command commands[] = {
      {"DumpMemory", 6, [] { MemMgr_ReportTotal(); }},
      {"VMTraceOn", 9, [] { VM_TraceFlag = true; }},
      {"VMTraceOff", 10, [] { VM_TraceFlag = false; }},
      {"VMBadRefsIgnore", 15, [] { VM_SetBadRefsIgnored(true); }},
      {"VMBadRefsCrash", 14, [] { VM_SetBadRefsIgnored(false); }},
      {"MultithreadGCOn", 15, [] { GC_SetWorkerSetting(true); }},
      {"MultithreadGCOff", 15, [] { GC_SetWorkerSetting(false); }},
      {"OutputDebugOn", 13, [] { Console_SetOutputDebugString(true); }},
      {"OutputDebugOff", 14, [] { Console_SetOutputDebugString(false); }},
      {"BreakOnError", 12, [] { RuntimeError_Settings().breakOnError = true; }},
      {"ResourceCounts", 14, ResourceCounts},
  };
  for (const Command& c : commands) {
    if (std::strncmp(text, c.word, c.n) == 0) {
      c.act();
      break;
    }
  }
  if (g_enabled) AddPlain(text, DEBUGLOG_SCRIPT);
}

void RegisterFamily() { FunctionTable_Replace("debug_event", F_DebugEvent); }

void CaptureText(const char* text, size_t n) {
  if (g_capture.empty()) {
    g_capture.assign(kCaptureSize, 0);
    g_captureUsed = 0;
  }
  if (static_cast<size_t>(g_captureUsed) + n > kCaptureSize - 2) return;
  std::memcpy(g_capture.data() + g_captureUsed, text, n);
  g_captureUsed += static_cast<int32_t>(n);
  g_capture[static_cast<size_t>(g_captureUsed)] = 0;
}

// Every log console line passes here; only a switched-on capture keeps it.
void ConsoleSink(const char* text, size_t n) {
  if (DebugOutput_CaptureOn && text != nullptr) CaptureText(text, n);
}

void GameStart() {
  const GameHeaderInfo& h = GameHeader();
  g_enabled = h.layered() && h.debugOff == 0;
  Debug_MessagesToDebugger = g_enabled;
  Debug_EventLogAdd = [](const char* text, int32_t category) { AddPlain(text, category); };
  if (Runner_Options().vmTrace) VM_TraceFlag = true;
  Console_SetDebuggerSink(ConsoleSink);
}

}  // namespace

void DebugLog_Add(int32_t category, const char* format, ...) {
  if (g_entries.size() >= kMaxEntries) return;
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  g_entries.push_back(DebugLogEntry{category, buf});
}

bool DebugLog_Enabled() { return g_enabled; }
const std::vector<DebugLogEntry>& DebugLog_Entries() { return g_entries; }

void DebugLog_WriteReply(std::vector<uint8_t>* out) {
  Put16(out, static_cast<uint16_t>(g_entries.size()));
  for (const DebugLogEntry& e : g_entries) {
    Put16(out, static_cast<uint16_t>(e.category));
    PutString(out, e.text.c_str());
  }
  g_entries.clear();
}

void DebugOutput_Capture(const char* text) {
  if (text != nullptr) CaptureText(text, std::strlen(text));
}

void DebugOutput_WriteReply(std::vector<uint8_t>* out) {
  if (g_capture.empty()) {
    PutString(out, "");
    return;
  }
  Put32(out, static_cast<uint32_t>(g_captureUsed + 1));
  out->insert(out->end(), g_capture.data(), g_capture.data() + g_captureUsed);
  out->push_back(0);
  g_captureUsed = 0;
  g_capture[0] = 0;
}

int32_t DebugOutput_BlockSize() { return g_capture.empty() ? 0 : kCaptureSize; }

void DebugLog_Reset() {
  g_entries.clear();
  g_capture.clear();
  g_captureUsed = 0;
}

void DebugLog_Install() {
  Neighbours_AddFamily(FamilyStep::Vexa, RegisterFamily);
  Neighbours_AddStageHook(RunnerStage::AfterHeader, GameStart);
}
