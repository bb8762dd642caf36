/*
 * Keeps a tree of timed regions in the single State g and turns it into a text dump or a debugger
 * block. EnterRegion moves the current node down to a child and pushes a stack entry, and
 * LeaveRegion pops the entry, adds the elapsed time and moves back up. BeginFrame and EndFrame
 * bracket these calls and set or test ProfilerActive. Setup has to run first, since it creates the
 * root node. The tree grows over many frames until WriteCapture empties it, while a dump only
 * reads it. Profiler_Install connects everything to the runner and the VM through hooks.
 */
#include "vm/profiler.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/clock.h"
#include "core/console.h"
#include "core/profile_regions.h"
#include "platform/sandbox.h"
#include "runner/command_line.h"
#include "runner/neighbours.h"
#include "runner/runner_state.h"
#include "script/code_entry.h"
#include "script/function_table.h"
#include "vm/vm_exec.h"
#include "window/platform_builtins.h"
#include "world/game_header.h"

namespace {

// Indexed by the id of a PROFILE_ENGINE region, so the order of the labels has to follow those
// ids. RecordName repeats the count of 27 in its range test.
const char* const kEngineLabels[27] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};

const char* PlatformName(int32_t os) {
  static const char* const kNames[19] = {"Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux",
                                         "WindowsPhone", "Tizen", "Windows8Native", "WiiU", "3DS", "PSVita",
                                         "BB10", "PS4", "XboxOne", "PS3", "Xbox360", "Windows UWP"};
  return os >= 0 && os < 19 ? kNames[os] : "?";
}

// The node is held as an index, not a pointer, because the node vector can reallocate while the
// region is open. The start time already has the overhead so far taken off.
struct StackEntry {
  int32_t kind, id, node;
  int64_t start;
};

// Times are in microseconds: the dump divides by 1000 for milliseconds, and the interval in
// seconds is multiplied by 1000000.
struct State {
  // Time spent inside EnterRegion during the current frame; BeginFrame moves it to lastOverhead
  // and starts again from 0.
  int64_t overhead = 0;
  int64_t lastOverhead = 0;
  std::vector<StackEntry> stack;
  std::vector<ProfileNode> nodes;
  bool setUp = false, enabled = false, suspended = false, inFrame = false, capture = false, dumpRequested = false;
  std::string dumpFile;
  int64_t lastDumpTime = 0;
  std::vector<std::string> codeNames;
  bool codeNamesBuilt = false;
  int32_t interval = 0;
  int32_t frameCount = 0;
  // Zero means there was no active frame just before, so BeginFrame adds no frame-to-frame gap.
  int64_t frameStart = 0;
  int64_t totalFrameTime = 0, totalFrameToFrame = 0;
  int64_t stepStart = 0, totalStepTime = 0, lastStepTime = 0;
  int32_t current = 0;
  // One group per active frame: frame time, step time, node count, then three numbers for each
  // node when there are at least two nodes.
  std::vector<int32_t> captureBuffer;
};
State g;

// Node 0 is the root, with key 0 and no links. FindOrAddChild indexes the current node without a
// test, so the tree must never be left without it.
void ResetTree() {
  g.stack.clear();
  g.stack.reserve(10);
  g.nodes.clear();
  g.nodes.reserve(128);
  g.nodes.push_back(ProfileNode{0, 0, 0, -1, -1, 0});
  g.current = 0;
}

// Looks only among the children of the current node, so the same key under two different parents
// gets two nodes.
int32_t FindOrAddChild(uint32_t key) {
  int32_t last = -1;
  for (int32_t c = g.nodes[static_cast<size_t>(g.current)].firstChild; c >= 0; c = g.nodes[static_cast<size_t>(c)].nextSibling) {
    if (g.nodes[static_cast<size_t>(c)].key == key) return c;
    last = c;
  }
  const int32_t index = static_cast<int32_t>(g.nodes.size());
  // The push can move the vector, so the links below are written by index afterwards and no
  // reference is held across it.
  g.nodes.push_back(ProfileNode{key, 0, 0, -1, -1, 0});
  if (last < 0)
    g.nodes[static_cast<size_t>(g.current)].firstChild = index;
  else
    g.nodes[static_cast<size_t>(last)].nextSibling = index;
  return index;
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void PutF32(std::vector<uint8_t>* out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(out, v);
}

// The top four bits of a key are the kind and the low 28 the id. Code and built-in ids without a
// name print as "<?>", an unknown engine id as "[?]".
std::string RecordName(uint32_t key) {
  const int kind = static_cast<int>(key >> 28);
  const int32_t id = static_cast<int32_t>(key & 0x0FFFFFFF);
  char buf[128];
  switch (kind) {
    case PROFILE_ENGINE:
      std::snprintf(buf, sizeof buf, "[%s]", id >= 0 && id < 27 ? kEngineLabels[id] : "?");
      return buf;
    case PROFILE_CODE:
      if (id >= 0 && static_cast<size_t>(id) < g.codeNames.size() && !g.codeNames[static_cast<size_t>(id)].empty())
        return g.codeNames[static_cast<size_t>(id)];
      return "<?>";
    case PROFILE_BUILTIN:
      if (id >= 0 && id < FunctionTable_Count) return BuiltinFunctionEntry_Name(&FunctionTable[id]);
      return "<?>";
    default:
      return "<?>";
  }
}

void BuildCodeNames() {
  if (g.codeNamesBuilt) return;
  // Built once per Setup: code entries that join the list after the first dump stay unnamed.
  g.codeNamesBuilt = true;
  for (CCode* c = CodeEntryList; c != nullptr; c = c->next) {
    // The upper bound keeps one odd index from growing the name table without limit.
    if (c->codeIndex < 0 || c->codeIndex > 10000000) continue;
    if (static_cast<size_t>(c->codeIndex) >= g.codeNames.size()) g.codeNames.resize(static_cast<size_t>(c->codeIndex) + 1);
    if (c->name != nullptr) g.codeNames[static_cast<size_t>(c->codeIndex)] = c->name;
  }
}

void Line(FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(FILE* f, const char* format, ...) {
  // Longer text is cut to 1022 characters; the newline is added after the cut, so the row still
  // ends properly.
  char buf[1023];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  std::fprintf(f, "%s\n", buf);
}

}  // namespace

void FrameProfiler::Setup(const char* dumpFile, int32_t intervalSeconds, bool olderDataFile) {
  g = State{};
  g.setUp = true;
  g.dumpRequested = dumpFile != nullptr && dumpFile[0] != 0;
  // A dump and the capture exclude each other, and a requested dump wins.
  g.capture = !g.dumpRequested && olderDataFile;
  // 2147 seconds are 2147000000 microseconds, just within an int32; 0 turns the periodic dump off.
  g.interval = std::clamp(intervalSeconds, 0, 2147);
  ResetTree();
  ProfilerActive = false;
  if (g.capture) g.captureBuffer.reserve(32768);
  if (g.dumpRequested) {
    // Only a requested dump starts the profiler here; otherwise it stays off until
    // SetEnabled(true).
    g.enabled = true;
    std::string name = dumpFile;
    // A bare name is placed in the save area, while a name with a slash is used as given. If the
    // save path can't be made, the bare name stays.
    if (name.find('/') == std::string::npos) {
      std::string path;
      if (LoadSave_SavePath(&path, 4096, dumpFile) == 0 && !path.empty()) name = path;
    }
    g.dumpFile = name;
  }
}

void FrameProfiler::Shutdown() {
  g = State{};
  ProfilerActive = false;
}

void FrameProfiler::BeginFrame() {
  if (!g.setUp || !g.enabled || g.suspended) {
    ProfilerActive = false;
    g.frameStart = 0;
    return;
  }
  ProfilerActive = true;
  g.inFrame = true;
  g.lastOverhead = g.overhead;
  g.overhead = 0;
  // Regions left open by an earlier frame are dropped, so the new frame starts at the root.
  g.stack.clear();
  g.current = 0;
  const int64_t now = Clock_Now();
  if (g.frameStart != 0) g.totalFrameToFrame += now - g.frameStart;
  g.frameStart = now;
}

void FrameProfiler::EnterRegion(int kind, int32_t id) {
  if (!g.setUp) return;
  const int64_t t0 = Clock_Now();
  const uint32_t key = (static_cast<uint32_t>(kind & 0xF) << 28) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu);
  const int32_t node = FindOrAddChild(key);
  g.current = node;
  const int64_t t1 = Clock_Now();
  g.overhead += t1 - t0;
  // Start and end are both taken on a clock with the overhead removed. With overhead 5 and t1 100,
  // start is 95; if a child's entry then costs 3, leaving at 120 gives 120 - 8 - 95 = 17 instead
  // of 20.
  g.stack.push_back(StackEntry{kind, id, node, t1 - g.overhead});
}

void FrameProfiler::LeaveRegion() {
  // A leave without an open region does nothing.
  if (!g.setUp || g.stack.empty()) return;
  StackEntry e = g.stack.back();
  g.stack.pop_back();
  const uint32_t elapsed = static_cast<uint32_t>(Clock_Now() - g.overhead - e.start);
  ProfileNode& n = g.nodes[static_cast<size_t>(e.node)];
  // Calls are counted on leaving, and the time includes that of nested regions.
  ++n.calls;
  n.time += elapsed;
  n.frameTime += elapsed;
  g.current = g.stack.empty() ? 0 : g.stack.back().node;
}

void FrameProfiler::BeginStep() {
  // Uses the same overhead-free clock as the regions, taken before the step's own region is
  // opened.
  g.stepStart = Clock_Now() - g.overhead;
  g.lastStepTime = 0;
  EnterRegion(PROFILE_ENGINE, PROF_DO_A_STEP);
}

void FrameProfiler::EndStep() {
  LeaveRegion();
  const int64_t elapsed = Clock_Now() - (g.overhead + g.stepStart);
  g.totalStepTime += elapsed;
  g.lastStepTime = elapsed;
}

void FrameProfiler::EndFrame() {
  g.inFrame = false;
  // If the profiler was turned off during the frame, the frame isn't counted at all.
  if (!ProfilerActive) return;
  ++g.frameCount;
  const int64_t now = Clock_Now();
  const int64_t frameTime = now - g.overhead - g.frameStart;
  g.totalFrameTime += frameTime;
  if (g.capture) {
    g.captureBuffer.push_back(static_cast<int32_t>(frameTime));
    g.captureBuffer.push_back(static_cast<int32_t>(g.lastStepTime));
    g.captureBuffer.push_back(static_cast<int32_t>(g.nodes.size()));
    // With only the root there are no node records, although the count just pushed is 1.
    if (g.nodes.size() >= 2) {
      for (ProfileNode& n : g.nodes) {
        // Kind and id share one number: kind 2 with id 5 becomes 200005.
        g.captureBuffer.push_back(static_cast<int32_t>((n.key & 0x0FFFFFFF) + (n.key >> 28) * 100000));
        g.captureBuffer.push_back(static_cast<int32_t>(n.frameTime));
        // Reset here so that the next captured frame holds only its own time; calls and time go on
        // adding up.
        n.frameTime = 0;
        // Two 16-bit links in one number, sibling above child, with -1 stored as 65535. Sibling 3
        // and no child give 3 * 65536 + 65535 = 262143.
        g.captureBuffer.push_back(static_cast<int32_t>((static_cast<uint32_t>(n.nextSibling) & 0xFFFF) * 65536u +
                                                       (static_cast<uint32_t>(n.firstChild) & 0xFFFF)));
      }
    }
  }
  if (g.dumpRequested && g.interval > 0) {
    // The first interval is counted from the first active frame, so no dump is written at once.
    if (g.lastDumpTime == 0) g.lastDumpTime = now;
    if (now - g.lastDumpTime > static_cast<int64_t>(g.interval) * 1000000) {
      WriteDump();
      g.lastDumpTime = now;
    }
  }
}

void FrameProfiler::SetEnabled(bool on) {
  // Turning off works at once; turning on waits for the next BeginFrame, so no frame is measured
  // from its middle.
  g.enabled = on;
  if (!on) ProfilerActive = false;
}

void FrameProfiler::SetSuspended(bool on) {
  g.suspended = on;
  if (on) ProfilerActive = false;
}

bool FrameProfiler::WriteDump() {
  // Made in memory and written whole through the replacing write.
  char* text = nullptr;
  size_t length = 0;
  FILE* f = open_memstream(&text, &length);
  DebugConsole->WriteFormatted("Dumping profile data to %s\n", g.dumpFile.c_str());
  if (f == nullptr) {
    DebugConsole->WriteFormatted("...FAILED to open file\n");
    return false;
  }
  BuildCodeNames();
  struct Record {
    uint32_t key;
    uint64_t calls, time;
  };
  std::vector<Record> records;
  // Starts at 1 to leave out the root. Nodes with the same key are added together, so a region
  // reached by several paths gets one row.
  for (size_t k = 1; k < g.nodes.size(); ++k) {
    const ProfileNode& n = g.nodes[k];
    auto it = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.key == n.key; });
    if (it == records.end())
      records.push_back(Record{n.key, n.calls, n.time});
    else {
      it->calls += n.calls;
      it->time += n.time;
    }
  }
  // Longest total time first; equal times keep the order in which the regions were first met.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.time > b.time; });
  const double frames = g.frameCount > 0 ? g.frameCount : 1;
  Line(f, "%s (%s)\n", Runner_GameFile() ? Runner_GameFile() : "", PlatformName(GetOsType()));
  Line(f, "%-30s %d", "Frame Count:", g.frameCount);
  Line(f, "%-30s %d", "Frame total ms:", static_cast<int32_t>(g.totalFrameTime / 1000));
  Line(f, "%-30s %.2f", "Average frame time(ms):", static_cast<double>(g.totalFrameTime) / 1000.0 / frames);
  Line(f, "%-30s %.2f", "Average step time(ms):", static_cast<double>(g.totalStepTime) / 1000.0 / frames);
  Line(f, "%s", "");
  Line(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  for (const Record& r : records) {
    const double calls = r.calls > 0 ? static_cast<double>(r.calls) : 1;
    Line(f, "%-50s %-12.3f %-12.3f %.3f", RecordName(r.key).c_str(), static_cast<double>(r.time) / frames * 0.001,
         static_cast<double>(r.time) / calls * 0.001, static_cast<double>(r.calls) / frames);
  }
  // The memory stream settles text and length only when flushed or closed, so the close has to
  // come before the write. The buffer belongs to the caller and is freed below.
  const bool made = std::fclose(f) == 0;
  const bool written = made && LoadSave_WritePath(g.dumpFile, text, length);
  std::free(text);
  if (!written) DebugConsole->WriteFormatted("...FAILED to open file\n");
  return written;
}

void FrameProfiler::DumpIfRequested() {
  if (g.setUp && g.dumpRequested) WriteDump();
}

void FrameProfiler::WriteCapture(std::vector<uint8_t>* out) {
  // Refused inside a frame, because the reset at the end would remove nodes that open stack
  // entries still index.
  if (g.inFrame || g.frameCount <= 0) {
    Put32(out, 0);
    return;
  }
  Put32(out, static_cast<uint32_t>(g.frameCount));
  PutF32(out, static_cast<float>(g.totalFrameTime) / 1000.0f);
  PutF32(out, static_cast<float>(g.totalStepTime) / 1000.0f);
  PutF32(out, static_cast<float>(g.totalFrameToFrame) / 1000.0f);
  Put32(out, static_cast<uint32_t>(g.nodes.size()));
  if (g.nodes.size() >= 2) {
    for (const ProfileNode& n : g.nodes) {
      Put32(out, (n.key & 0x0FFFFFFF) + (n.key >> 28) * 100000);
      Put32(out, static_cast<uint32_t>(n.calls));
      Put32(out, static_cast<uint32_t>(n.time));
      Put32(out, static_cast<uint32_t>(n.firstChild));
      Put32(out, static_cast<uint32_t>(n.nextSibling));
    }
  }
  // No length is sent: the buffer holds one group per counted frame, so the frame count above
  // tells how many follow.
  if (g.capture) {
    Put32(out, 1);
    for (int32_t v : g.captureBuffer) Put32(out, static_cast<uint32_t>(v));
    g.captureBuffer.clear();
  } else {
    Put32(out, 0);
  }
  // Each reply covers only the frames since the previous one.
  g.frameCount = 0;
  g.totalFrameTime = g.totalStepTime = g.totalFrameToFrame = 0;
  ResetTree();
}

const std::vector<ProfileNode>& FrameProfiler::Nodes() { return g.nodes; }
int32_t FrameProfiler::FrameCount() { return g.frameCount; }
int64_t FrameProfiler::LastOverhead() { return g.lastOverhead; }
bool FrameProfiler::IsSetUp() { return g.setUp; }
const std::string& FrameProfiler::DumpFileName() { return g.dumpFile; }

void Profiler_StartGame() {
  // A data file whose header turns debugging off never sets the profiler up.
  const CommandLineOptions& o = Runner_Options();
  if (GameHeader().debugOff != 0) {
    if (!o.profileDumpFile.empty())
      ReleaseConsole->WriteFormatted(
          "-profiledump: the data file turns debugging off, so the profiler stays off and writes no dump\n");
    return;
  }
  FrameProfiler::Setup(o.profileDumpFile.c_str(), o.profileDumpInterval, !GameHeader().layered());
}

namespace {

// Has to run before StopProfiler, which clears the tree and the dump name.
void EndGame() { FrameProfiler::DumpIfRequested(); }
void StopProfiler() { FrameProfiler::Shutdown(); }

}  // namespace

void Profiler_Install() {
  Profiler_Hooks.enter = FrameProfiler::EnterRegion;
  Profiler_Hooks.leave = FrameProfiler::LeaveRegion;
  Profiler_Hooks.beginFrame = FrameProfiler::BeginFrame;
  Profiler_Hooks.endFrame = FrameProfiler::EndFrame;
  Profiler_Hooks.beginStep = FrameProfiler::BeginStep;
  Profiler_Hooks.endStep = FrameProfiler::EndStep;
  Profiler_Hooks.lastOverhead = FrameProfiler::LastOverhead;
  // The address is handed over, not the value, so the VM can see later changes of the flag.
  VM_Profiler.active = &ProfilerActive;
  VM_Profiler.enter = FrameProfiler::EnterRegion;
  VM_Profiler.leave = FrameProfiler::LeaveRegion;
  Neighbours_AddStageHook(RunnerStage::PrepareGraphics, Profiler_StartGame);
  Neighbours_AddStageHook(RunnerStage::EndGame, EndGame);
  Neighbours_AddStageHook(RunnerStage::Shutdown, StopProfiler);
}
