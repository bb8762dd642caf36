// Scripts of built-in calls against the engine's handles: each input is a short program
// (handle_script.h) run by a whole game through the runner's own life cycle: the real built-in
// table, one room with a physics world, a playing sequence and colliding instances, audio on the
// manual null device (the target mixes a block after every frame), the collector stepping after
// every call of an event the frame dispatches. Calls take their arguments from what earlier calls
// gave (live, destroyed and foreign handles alike), edge numbers and short texts; event handlers
// and callbacks run sections of their own, so a script can change what a built-in is walking. A
// script error is fine; a crash, a sanitizer report, a leak or a hang is a find. The game ends and
// shuts down after every input, so what a call leaves behind shows as a leak.
//
// VX_FUZZ_TRACE=1 writes every call, its result and its error on stderr (to read a find).
// VX_FUZZ_SHARES=1 prints at exit, per family, how many of its built-ins the inputs called (2 adds
// the names never called): replay a campaign's corpus with it for the campaign's shares.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/app.h"
#include "audio/al_device.h"
#include "audio/mixer.h"
#include "core/array.h"
#include "core/array_record.h"
#include "core/gc.h"
#include "core/gc_container.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "runner/command_line.h"
#include "runner/engine_wiring.h"
#include "runner/frame_loop.h"
#include "runner/neighbours.h"
#include "runner/runner_state.h"
#include "runner/startup.h"
#include "script/compiled_link.h"
#include "script/function_table.h"
#include "script/global_vars.h"
#include "script/language_helpers.h"
#include "script/method_values.h"
#include "script/object_kind.h"
#include "script/runtime_flags.h"
#include "script/variable_access.h"
#include "script/variable_names.h"
#include "script/with_statement.h"
#include "wadbuild/chunks.h"
#include "wadbuild/draw_chunks.h"
#include "wadbuild/gfx_chunks.h"
#include "wadbuild/sounds.h"
#include "wadbuild/timeline_chunks.h"
#include "world/clock_now.h"
#include "world/game_state.h"
#include "world/instance.h"
#include "world/room_transition.h"
#include "world/runner_log.h"

#include "handle_script.h"

namespace {

using namespace handle_script;
namespace fs = std::filesystem;

// ---- the families and their rows ----------------------------------------------------------------

struct Family {
  const char* name;
  std::vector<const char*> prefixes;
};
const Family kFamilies[] = {
    {"buffers", {"buffer_"}},
    {"data structures", {"ds_"}},
    {"surfaces", {"surface_", "draw_surface"}},
    {"sprites", {"sprite_", "draw_sprite", "font_add_sprite"}},
    {"vertex buffers and formats",
     {"vertex_", "display_reset", "texture_set_stage", "sprite_get_texture", "ars_release_mode"}},
    {"audio", {"audio_"}},
    {"sequences", {"sequence_", "layer_sequence_", "layer_get_all_elements", "layer_get_element_type"}},
    {"timelines", {"timeline_"}},
    {"animation curves", {"animcurve_"}},
    {"instances", {"instance_", "variable_instance_"}},
    {"physics", {"physics_"}},
    {"particles", {"part_"}},
    {"json", {"json_"}},
    {"values", {"array_", "variable_struct_", "struct_", "method", "weak_ref_", "gc_", "script_execute",
                "@@throw@@", "@@finish_catch@@", "@@NewARSObject@@", "layer_create", "layer_destroy"}},
};
constexpr int32_t kFamilyCount = sizeof kFamilies / sizeof *kFamilies;
constexpr int32_t kLibraryFamily = kFamilyCount;  // the object library's methods and constructors

// Rows of those families that write files where the process runs (save rows take a path as it
// stands), wait on other threads or the network, or end the game.
bool leftOut(const char* name) {
  for (const char* w : {"save", "async", "http", "_url", "network", "game_end", "game_restart"})
    if (std::strstr(name, w)) return true;
  return false;
}

int32_t familyOf(const char* name) {
  int32_t best = -1;
  size_t bestLength = 0;
  for (int32_t f = 0; f < kFamilyCount; ++f)
    for (const char* p : kFamilies[f].prefixes) {
      const size_t n = std::strlen(p);
      // The longest prefix decides (sprite_get_texture is a vertex-buffer row, not a sprite's).
      if (n > bestLength && std::strncmp(name, p, n) == 0) best = f, bestLength = n;
    }
  return best;
}

struct Row {
  uint32_t hash;
  int32_t id;
  int32_t argc;
  int32_t family;
  std::string name;
};
std::vector<Row> g_rows;  // this run's, by hash

struct Shares {
  std::set<std::string> all, called, clean;
};
Shares g_shares[kFamilyCount + 1];

void collectRows() {
  g_rows.clear();
  std::set<std::string> seen;
  for (int32_t id = 0; id < FunctionTable_Count; ++id) {
    const BuiltinFunctionEntry* row = nullptr;
    BuiltinFunction fn = nullptr;
    int32_t argc = 0;
    FunctionTable_Get(id, &row, &fn, &argc);
    if (!row || !fn) continue;
    const char* name = BuiltinFunctionEntry_Name(row);
    const int32_t f = familyOf(name);
    // The first row of a name is the one a script reaches.
    if (f < 0 || leftOut(name) || !seen.insert(name).second) continue;
    g_shares[f].all.insert(name);
    g_rows.push_back({nameHash(name), id, argc, f, name});
  }
  std::sort(g_rows.begin(), g_rows.end(), [](const Row& a, const Row& b) { return a.hash < b.hash; });
  if (g_shares[kLibraryFamily].all.empty()) {
    for (const char* m : kMethods) g_shares[kLibraryFamily].all.insert(m);
    for (const char* g : kLibraryGlobals) g_shares[kLibraryFamily].all.insert(std::string("new ") + g);
  }
}

// The row a hash names: the first at or after it, wrapping, so every value names a row.
const Row* rowFor(uint32_t hash) {
  if (g_rows.empty()) return nullptr;
  auto it = std::lower_bound(g_rows.begin(), g_rows.end(), hash, [](const Row& r, uint32_t h) { return r.hash < h; });
  return it == g_rows.end() ? &g_rows.front() : &*it;
}

void printShares() {
  const char* mode = std::getenv("VX_FUZZ_SHARES");
  if (!mode) return;
  std::printf("%-28s %7s %7s %7s %6s\n", "family", "rows", "called", "clean", "share");
  for (int32_t f = 0; f <= kFamilyCount; ++f) {
    const Shares& s = g_shares[f];
    const char* name = f == kLibraryFamily ? "object library" : kFamilies[f].name;
    const double share = s.all.empty() ? 0 : 100.0 * double(s.called.size()) / double(s.all.size());
    std::printf("%-28s %7zu %7zu %7zu %5.0f%%\n", name, s.all.size(), s.called.size(), s.clean.size(), share);
    if (std::strcmp(mode, "2") == 0)
      for (const std::string& n : s.all)
        if (!s.called.count(n)) std::printf("    never called: %s\n", n.c_str());
  }
  std::fflush(stdout);
}

// ---- the script --------------------------------------------------------------------------------

constexpr int32_t kMaxFrames = 240;
constexpr int32_t kMaxOps = 3000;
constexpr int32_t kMaxDepth = 3;
constexpr int32_t kCallsPerFrame = 4;  // the main section's calls between two frame steps
constexpr int32_t kCallsPerHandler = 16;

const bool g_trace = std::getenv("VX_FUZZ_TRACE") != nullptr;

std::string shown(const RValue& v) {
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return std::to_string(v.real);
    case VALUE_INT32: return std::to_string(v.i32);
    case VALUE_INT64: return std::to_string(v.i64);
    case VALUE_STRING: return "\"" + std::string(RValue_StringText(&v) ? RValue_StringText(&v) : "") + "\"";
    case VALUE_ARRAY: {
      std::string t = "[";
      for (int32_t i = 0; v.arr->elements && i < v.arr->length && i < 8; ++i) t += (i ? ", " : "") + shown(v.arr->elements[i]);
      return t + (v.arr->length > 8 ? ", ...]" : "]");
    }
    case VALUE_OBJECT: return "object";
    case VALUE_UNDEFINED: return "undefined";
    default: return "kind " + std::to_string(v.Kind());
  }
}

void trace(int32_t section, const std::string& name, const std::vector<RValue>& args, const RValue& result,
           const char* error) {
  if (!g_trace) return;
  std::string line = "[" + std::to_string(section) + " " + std::to_string(CurrentEvent.kind) + "/" +
                     std::to_string(CurrentEvent.subKind) + "] " + name + "(";
  for (size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + shown(args[i]);
  line += ") = " + shown(result);
  if (error) line += std::string("  error: ") + error;
  std::fprintf(stderr, "%s\n", line.c_str());
}

int32_t g_section = 0;  // the running section, for the trace

const uint8_t* g_data = nullptr;
size_t g_size = 0;
bool g_parsed = false;
bool g_live = false;  // handlers run their sections only while the game runs
std::vector<size_t> g_ops[kSectionCount];
size_t g_cursor[kSectionCount];
int32_t g_opsRun = 0;
int32_t g_depth = 0;
int32_t g_finishCatch = -1, g_arrayCreate = -1, g_structSet = -1, g_new = -1;

RValue g_slots[kSlots];
// The slots' values as elements of one array the target pins: the collector sees them as it sees
// a global variable's, whoever else holds or pins the same objects.
RValue g_holder{};

void slotSet(int32_t i, const RValue& v) {
  if (g_holder.Kind() != VALUE_ARRAY && GC_GlobalContainer()) {
    RValue_InitArray(&g_holder, RValue_ArrayCreate());
    GC_PinObject(g_holder.arr);
  }
  if (g_holder.Kind() == VALUE_ARRAY) RValue_ArraySetElement(&g_holder, &v, nullptr, i);
  RValue_Release(&g_slots[i]);
  RValueOp_CopyInit(&g_slots[i], &v);
}

void releaseSlots() {
  for (RValue& s : g_slots) {
    RValue_Release(&s);
    s = RValue_Undefined();
  }
  if (g_holder.Kind() == VALUE_ARRAY) GC_UnpinObject(g_holder.arr);
  RValue_Release(&g_holder);
  g_holder = RValue_Undefined();
}

// Bytes an operation at p takes, 0 when it runs past the end.
size_t opLength(size_t p) {
  size_t n = 0, start = 0;
  switch (g_data[p] & 15) {
    case kFrame:
    case kCollect:
    case kSectionMark: return 1;
    case kWith:
    case kDrop: return p + 2 <= g_size ? 2 : 0;
    case kMember: return p + 4 <= g_size ? 4 : 0;
    case kLibrary: return argumentCount(g_data, g_size, p, 4, &n, &start) ? start + n - p : 0;
    default: return argumentCount(g_data, g_size, p, 5, &n, &start) ? start + n - p : 0;
  }
}

void resolveIds();

// Splits the input into its sections once the table is filled (the first handler of the game).
void parse() {
  g_parsed = true;
  collectRows();
  resolveIds();
  int32_t section = kMain;
  for (size_t p = 1; p < g_size;) {
    const size_t n = opLength(p);
    if (n == 0) break;
    if ((g_data[p] & 15) == kSectionMark)
      section = ((g_data[p] >> 4) & 7) % kSectionCount;
    else
      g_ops[section].push_back(p);
    p += n;
  }
}

int32_t instanceIdOf(VXObjectBase* o) {
  return Object_IsInstance(o) ? static_cast<CInstance*>(o)->id : -4;
}

RValue* callbackEntry(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t, RValue**);

// A built-in called by id with the given values, as compiled code calls one; the values stay the
// caller's. The result is the caller's to release.
RValue callRow(int32_t id, VXObjectBase* self, std::vector<RValue> args) {
  std::vector<RValue*> ptrs;
  for (RValue& a : args) ptrs.push_back(&a);
  RValue r = RValue_Undefined();
  try {
    Code_CallFunction(self, self, &r, int32_t(args.size()), id, ptrs.data());
  } catch (const VXARSException&) {
  }
  for (RValue& a : args) RValue_Release(&a);
  return r;
}

RValue argument(uint8_t a, VXObjectBase* self, VXObjectBase* other) {
  if (a < 0x40) {
    RValue v;
    RValueOp_CopyInit(&v, &g_slots[a]);
    return v;
  }
  if (a < 0x80) return RValue_Real(double(int32_t(a) - kSmallIntBase));
  if (a < 0xA0) return RValue_Real(kEdgeNumbers[a - 0x80]);
  if (a < 0xC0) {
    RValue v;
    RValue_InitCString(&v, kTexts[a - 0xA0]);
    return v;
  }
  if (a >= 0xE0) {
    const RValue& s = g_slots[a & 15];
    const double d = s.Kind() == VALUE_STRING || s.Kind() == VALUE_UNDEFINED ? 0 : RValue_ToReal(&s);
    return RValue_Real(d + ((a & 16) ? -1 : 1));
  }
  switch ((a - 0xC0) % kSpecialCount) {
    case kTrue: return RValue_Bool(true);
    case kFalse: return RValue_Bool(false);
    case kSelfId: return RValue_Real(instanceIdOf(self));
    case kOtherId: return RValue_Real(instanceIdOf(other));
    case kNoone: return RValue_Real(-4);
    case kAll: return RValue_Real(-3);
    case kGlobal: return RValue_Real(-5);
    case kNewArray: return callRow(g_arrayCreate, self, {RValue_Real(0)});
    case kArray3: return callRow(g_arrayCreate, self, {RValue_Real(3), RValue_Real(1)});
    case kNewStruct: {
      RValue v;
      Struct_NewValue(&v);
      return v;
    }
    case kCallbackMethod: {
      RValue v;
      Method_Bind(&v, callbackEntry, nullptr);
      return v;
    }
    case kScriptId: return RValue_Real(FUNCTION_ID_SCRIPT_BASE);
    case kInt64Big: return RValue_Int64(int64_t(1) << 62);
    case kNull: return RValue_Null();
    case kMinusInf: return RValue_Real(-HUGE_VAL);
    case kPairOfSlot0: {
      RValue pair = callRow(g_arrayCreate, self, {RValue_Real(2), argument(0, self, other)});
      return pair;
    }
    case kStructOfSlot0: {
      RValue s;
      Struct_NewValue(&s);
      RValue name;
      RValue_InitCString(&name, "a");
      RValue copy;
      RValueOp_CopyInit(&copy, &s);
      RValue r = callRow(g_structSet, self, {copy, name, argument(0, self, other)});
      RValue_Release(&r);
      return s;
    }
    case kSelfObject: return self ? RValue_Object(self) : RValue_Undefined();
    default: return RValue_Undefined();
  }
}

// What compiled code does once a catch has taken the error.
void finishCatch(VXObjectBase* self) {
  RValue r = callRow(g_finishCatch, self, {});
  RValue_Release(&r);
}

void keep(uint8_t dest, RValue* result, RValue* last) {
  if (last) {
    RValue_Release(last);
    RValueOp_CopyInit(last, result);
  }
  if (!(dest & kDiscard)) slotSet(dest & 63, *result);
  RValue_Release(result);
}

void call(size_t p, VXObjectBase* self, VXObjectBase* other, RValue* last, bool discard) {
  const Row* row = rowFor((uint32_t(g_data[p + 1]) << 16) | (uint32_t(g_data[p + 2]) << 8) | g_data[p + 3]);
  if (!row) return;
  const uint8_t dest = discard ? kDiscard : g_data[p + 4];
  size_t given = 0, start = 0;
  argumentCount(g_data, g_size, p, 5, &given, &start);
  const int32_t n = row->argc >= 0 ? row->argc : int32_t(given);
  std::vector<RValue> args;
  for (int32_t i = 0; i < n; ++i)
    args.push_back(size_t(i) < given ? argument(g_data[start + size_t(i)], self, other) : RValue_Undefined());
  std::vector<RValue*> ptrs;
  for (RValue& a : args) ptrs.push_back(&a);
  RValue result = RValue_Undefined();
  bool clean = true;
  g_shares[row->family].called.insert(row->name);
  std::string error;
  try {
    Code_CallFunction(self, other, &result, n, row->id, ptrs.data());
  } catch (const VXARSException& e) {
    clean = false;
    error = e.message;
    finishCatch(self);
  }
  if (clean) g_shares[row->family].clean.insert(row->name);
  trace(g_section, row->name, args, result, clean ? nullptr : error.c_str());
  for (RValue& a : args) RValue_Release(&a);
  keep(dest, &result, last);
}

// a.b and a.b = v as compiled code runs them: through the variable id of the name, so the struct
// views' own members (a sequence's tracks, a node's colour) are reached.
void member(size_t p, VXObjectBase* self, VXObjectBase* other, RValue* last) {
  const bool set = (g_data[p] & 0x80) != 0;
  const size_t at = set ? p + 1 : p + 2;
  RValue target = argument(g_data[at], self, other);
  RValue name = argument(g_data[at + 1], self, other);
  RValue value = set ? argument(g_data[at + 2], self, other) : RValue_Undefined();
  RValue result = RValue_Undefined();
  const char* text = name.Kind() == VALUE_STRING ? RValue_StringText(&name) : nullptr;
  if (text && *text) {
    const int32_t id = VarName_FindOrAdd(text);
    std::string error;
    try {
      if (set)
        Var_SetOnTarget(&target, id, ARRAY_INDEX_NONE, &value);
      else
        Var_GetOnTarget(&target, id, ARRAY_INDEX_NONE, &result);
    } catch (const VXARSException& e) {
      error = e.message;
      finishCatch(self);
    }
    trace(g_section, std::string(set ? "set ." : "get .") + text, {target, value}, result,
          error.empty() ? nullptr : error.c_str());
  }
  RValue_Release(&target);
  RValue_Release(&name);
  RValue_Release(&value);
  if (set)
    RValue_Release(&result);
  else
    keep(g_data[p + 1], &result, last);
}

void libraryCall(size_t p, VXObjectBase* self, VXObjectBase* other, RValue* last) {
  const uint8_t o = g_data[p];
  const uint8_t dest = g_data[p + 1], receiverByte = g_data[p + 2], method = g_data[p + 3] & 31;
  const bool construct = (o & 0x80) != 0;
  RValue receiver = RValue_Undefined();
  if (receiverByte >= kSmallIntBase && receiverByte < kSmallIntBase + 8) {
    if (RValue* g = GlobalObject->FindMember(kLibraryGlobals[receiverByte - kSmallIntBase]))
      RValueOp_CopyInit(&receiver, g);
  } else {
    receiver = argument(receiverByte, self, other);
  }
  if (receiver.Kind() != VALUE_OBJECT || receiver.obj == nullptr) {
    RValue_Release(&receiver);
    return;
  }
  GCRootScope hold(receiver.obj);
  size_t given = 0, start = 0;
  argumentCount(g_data, g_size, p, 4, &given, &start);
  const int32_t n = int32_t(given);
  std::vector<RValue> args;
  for (size_t i = 0; i < given; ++i) args.push_back(argument(g_data[start + i], self, other));
  RValue result = RValue_Undefined();
  std::string name = construct ? "new " : kMethods[method];
  if (construct) {
    for (const char* g : kLibraryGlobals)
      if (RValue* m = GlobalObject->FindMember(g); m && m->Kind() == VALUE_OBJECT && m->obj == receiver.obj)
        name += g;
  }
  const bool known = g_shares[kLibraryFamily].all.count(name) != 0;
  if (known) g_shares[kLibraryFamily].called.insert(name);
  try {
    if (construct) {
      // As compiled code constructs: the constructor, then its arguments.
      std::vector<RValue> withCtor{receiver};
      withCtor.insert(withCtor.end(), args.begin(), args.end());
      std::vector<RValue*> ptrs;
      for (RValue& a : withCtor) ptrs.push_back(&a);
      Code_CallFunction(self, other, &result, int32_t(withCtor.size()), g_new, ptrs.data());
    } else {
      RValue f = RValue_Unset();
      JS_Get(receiver.obj, &f, kMethods[method]);
      if (f.Kind() == VALUE_OBJECT && f.obj) JS_CallMethod(receiver.obj, self, &result, f.obj, n, args.data());
      RValue_Release(&f);
    }
    if (known) g_shares[kLibraryFamily].clean.insert(name);
    trace(g_section, name, args, result, nullptr);
  } catch (const VXARSException& e) {
    trace(g_section, name, args, result, e.message.c_str());
    finishCatch(self);
  }
  for (RValue& a : args) RValue_Release(&a);
  RValue_Release(&receiver);
  keep(dest, &result, last);
}

// Runs the section's next operations: up to a frame mark or the handler's number of calls.
void runSection(int32_t section, VXObjectBase* self, VXObjectBase* other, RValue* last = nullptr) {
  if (!g_live || g_depth >= kMaxDepth) return;
  if (!g_parsed) parse();
  ++g_depth;
  const int32_t outerSection = g_section;
  g_section = section;
  const int32_t limit = section == kMain ? kCallsPerFrame : kCallsPerHandler;
  std::vector<size_t>& ops = g_ops[section];
  size_t& at = g_cursor[section];
  for (int32_t calls = 0; calls < limit && at < ops.size() && g_opsRun < kMaxOps && g_live; ++g_opsRun) {
    const size_t p = ops[at++];
    const uint8_t o = g_data[p];
    switch (o & 15) {
      case kFrame: calls = limit; break;
      case kCollect:
        if (g_depth == 1) GC_CollectAll();
        break;
      case kDrop: slotSet(g_data[p + 1] & 63, RValue_Undefined()); break;
      case kWith: {
        // The next operation, once for each instance the target names.
        if (at >= ops.size() || (g_data[ops[at]] & 15) >= kFrame) break;
        const size_t body = ops[at++];
        RValue target = argument(g_data[p + 1], self, other);
        VXObjectBase* s = self;
        VXObjectBase* t = other;
        WithIterator it{};
        try {
          if (With_Begin(&it, &s, &t, &target) > 0) do {
              call(body, s, t, last, true);
            } while (With_Next(&it, &s));
        } catch (const VXARSException&) {
          finishCatch(self);
        }
        With_End(&it, &s, &t);
        RValue_Release(&target);
        ++calls;
        break;
      }
      case kLibrary:
        if (Code_ScriptObjectLibrary) libraryCall(p, self, other, last);
        ++calls;
        break;
      case kMember:
        member(p, self, other, last);
        ++calls;
        break;
      default:
        call(p, self, other, last, false);
        ++calls;
        break;
    }
    // The collector runs where a frame could run it: between the calls of an event the frame
    // dispatches, never inside a built-in that called back.
    if (g_depth == 1) GC_Step(-1);
  }
  g_section = outerSection;
  --g_depth;
}

bool mainDone() {
  return g_parsed && g_cursor[kMain] >= g_ops[kMain].size();
}

#define HANDLER(fname, section)                                                                     \
  RValue* fname(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t, RValue**) {        \
    runSection(section, self, other);                                                               \
    return result;                                                                                  \
  }
HANDLER(onMain, kMain)
HANDLER(onDraw, kDraw)
HANDLER(onCreate, kCreate)
HANDLER(onCollision, kCollision)
HANDLER(onOther, kOther)
HANDLER(onDestroy, kDestroy)

// Method values and the game's script: the callback section, answering its last call's result.
RValue* callbackEntry(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t, RValue**) {
  RValue last = RValue_Undefined();
  runSection(kCallback, self, other, &last);
  RValue_Release(result);
  *result = last;
  return result;
}

// ---- the game ----------------------------------------------------------------------------------

// Other events of the controller: user event 0 and the asynchronous kinds.
const int32_t kOtherEvents[] = {10, 60, 62, 63, 66, 67, 68, 69, 70, 72, 73, 74, 75, 76};

std::vector<std::string> g_entryNames;
std::vector<CompiledEntry> g_entries;
std::vector<FunctionRef> g_entryIds;
FunctionRef* g_functions[] = {nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables;

int32_t addEntry(const std::string& name, CompiledFunction f) {
  g_entryNames.push_back(name);
  g_entries.push_back({nullptr, f, nullptr});
  return int32_t(g_entries.size()) - 1;
}

std::vector<uint8_t> gameFile(bool library) {
  using namespace wadbuild;
  g_entryNames.clear();
  g_entries.clear();
  WadBuilder b;
  Gen8Fields h;
  h.gameName = "handle_script";
  h.roomOrder = {0};
  h.lastInstanceId = 100010;
  if (library) h.optionFlags |= 0x8000;
  writeGen8(b, h);
  OptnDesc options;
  options.flags |= 4;  // audio on
  writeOptn(b, options);
  PageEntryDesc page;
  page.label = b.newLabel();
  page.srcW = page.tgtW = page.frameW = 4;
  page.srcH = page.tgtH = page.frameH = 4;
  writeTpag(b, {page});
  writeTxtr(b, {TexturePageDesc{false, 0, rawPage(4, 4, std::vector<uint32_t>(16, 0xFF40A0E0u))}});
  SpriteDesc s;
  s.name = "spr_a";
  s.width = s.height = 4;
  s.bboxRight = s.bboxBottom = 3;
  s.frames = {page.label};
  s.masks = {std::vector<uint8_t>(16, 1)};
  writeSprt(b, {s});
  // A short sound in memory, one in the second audio group's file, one streamed from a file.
  writeSond(b, {{"snd_a", 101, "snd_a.wav", 1.0f, 0, 0}, {"snd_b", 101, "snd_b.wav", 1.0f, 1, 0},
                {"snd_c", 100, "snd_c.ogg", 1.0f, 0, -1}});
  writeAgrp(b, {"audiogroup_default", "ag_fuzz"});
  std::vector<int16_t> tone;
  for (int i = 0; i < 441; ++i) tone.push_back(int16_t(8000 * std::sin(i * 0.3)));
  writeAudo(b, {makeWav(tone, 1, 22050)});

  const int32_t main = addEntry("ars_Object_obj_ctl_Step_0", onMain);
  const int32_t draw = addEntry("ars_Object_obj_ctl_Draw_0", onDraw);
  const int32_t script = addEntry("ars_Script_fz_script", callbackEntry);
  std::vector<ObjectDesc> objects(3);
  objects[0].name = "obj_ctl";
  objects[0].events = {{3, 0, main}, {8, 0, draw}};
  for (int32_t k : kOtherEvents)
    objects[0].events.push_back({7, k, addEntry("ars_Object_obj_ctl_Other_" + std::to_string(k), onOther)});
  const char* const names[] = {"obj_b", "obj_p"};
  for (int32_t i = 1; i <= 2; ++i) {
    const std::string n = names[i - 1];
    ObjectDesc& d = objects[size_t(i)];
    d.name = n;
    d.sprite = 0;
    d.physics = i == 2;
    if (d.physics) d.points = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    d.events = {{0, 0, addEntry("ars_Object_" + n + "_Create_0", onCreate)},
                {1, 0, addEntry("ars_Object_" + n + "_Destroy_0", onDestroy)},
                {12, 0, addEntry("ars_Object_" + n + "_CleanUp_0", onDestroy)},
                {4, 1, addEntry("ars_Object_" + n + "_Collision_obj_b", onCollision)},
                {4, 2, addEntry("ars_Object_" + n + "_Collision_obj_p", onCollision)},
                {7, 76, addEntry("ars_Object_" + n + "_Other_76", onOther)}};
  }
  writeObjt(b, h.version, objects);
  writeScpt(b, {{"fz_script", script}});

  // A looping sequence: an instance track of obj_b, a sprite track, a message and a moment.
  SequenceDesc q;
  q.name = "seq_a";
  q.loopmode = 1;
  q.speed = 1;
  q.speedType = 1;
  q.length = 8;
  SeqTrackDesc inst;
  inst.type = 14;
  inst.name = "inst";
  SeqKeyDesc object;
  object.index = 1;
  inst.keyframes = {{0, 8, false, false, {object}}};
  SeqTrackDesc gfx;
  gfx.type = 1;
  gfx.name = "gfx";
  SeqKeyDesc sprite;
  sprite.index = 0;
  gfx.keyframes = {{0, 8, false, false, {sprite}}};
  q.tracks = {inst, gfx};
  SeqKeyDesc message;
  message.events = {"fz"};
  q.messages = {{1, 1, false, false, {message}}};
  SeqKeyDesc moment;
  moment.text = "fz_script";
  q.moments = {{2, 1, false, false, {moment}}};
  writeSeqn(b, {q});

  RoomDesc room;
  room.name = "rm_a";
  room.physicsWorld = true;
  room.gravityY = 10;
  room.pixelsToMetres = 0.1f;
  room.instances = {{0, 0, 0, 100001}, {20, 20, 1, 100002}, {22, 22, 1, 100003}, {60, 60, 2, 100004},
                    {62, 62, 2, 100005}};
  room.layers = {{"Instances", 1, 2, 0, {100001, 100002, 100003, 100004, 100005}}};
  RoomDrawLayerDesc assets;
  assets.name = "Assets";
  assets.id = 2;
  assets.type = 3;
  assets.depth = 10;
  RoomLayerSequenceDesc element;
  element.sequence = 0;
  element.x = 40;
  element.y = 40;
  assets.sequences = {element};
  room.drawLayers = {assets};
  writeRoom(b, {room});

  std::vector<CodeEntryDesc> code;
  for (const std::string& n : g_entryNames) code.push_back({n, {}, {}, {}});
  CodeSection(h.version).writeCode(b, code);
  return b.build();
}

fs::path g_dir;
std::string g_games[2];
std::string g_log;

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void copyFromSources(const char* relative, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(fs::path(VX_FUZZ_SOURCE_DIR) / relative, to, fs::copy_options::overwrite_existing, ec);
}

void setUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  g_dir = fs::temp_directory_path() / ("vx_handle_script_" + std::to_string(getpid()));
  fs::create_directories(g_dir);
  // Whatever the scripts save stays in this folder, removed after every input.
  setenv("XDG_DATA_HOME", (g_dir / "save").c_str(), 1);
  App_InstallAreas();
  RunnerLog_Capture(&g_log);
  AudioDevice_ForceNull(true, true);
  Clock_UseManual(true, 1000000);
  for (int library = 0; library < 2; ++library) {
    g_games[library] = (g_dir / (library ? "lib.win" : "game.win")).string();
    writeFile(g_games[library], gameFile(library != 0));
  }
  g_entryIds.assign(g_entries.size(), FunctionRef{nullptr, -1});
  for (size_t i = 0; i < g_entries.size(); ++i) {
    g_entries[i].name = g_entryNames[i].c_str();
    g_entries[i].idRecord = &g_entryIds[i];
  }
  g_tables = CompiledTables{0, 0, int32_t(g_entries.size()), g_variables, g_functions, g_entries.data()};
  CompiledCode_SetTables(&g_tables);
  std::vector<int16_t> tone;
  for (int i = 0; i < 2205; ++i) tone.push_back(int16_t(6000 * std::sin(i * 0.2)));
  writeFile(g_dir / "audiogroup1.dat", wadbuild::makeAudioGroupFile({wadbuild::makeWav(tone, 1, 22050)}));
  copyFromSources("corpus/audio_ogg/mono_22050.ogg", g_dir / "snd_c.ogg");
  Runner_ExecutablePath = (g_dir / "runner").string();
  std::atexit([] {
    printShares();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  });
}

void mixBlock() {
  ALCdevice_struct* d = AudioDevice_Current();
  if (!d) return;
  static std::vector<uint8_t> block;
  constexpr int32_t kFrames = 800;  // one frame at 60 frames a second
  block.resize(size_t(kFrames) * 9 * sizeof(float));
  Mixer_RenderBlock(d, block.data(), kFrames);
  Mixer_AdvanceSources(d, kFrames);
}

void resolveIds() {
  FunctionId_Resolve("@@finish_catch@@", &g_finishCatch);
  FunctionId_Resolve("array_create", &g_arrayCreate);
  FunctionId_Resolve("variable_struct_set", &g_structSet);
  FunctionId_Resolve("@@new@@", &g_new);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  setUpOnce();
  g_data = data;
  g_size = size;
  g_parsed = false;
  g_opsRun = 0;
  g_depth = 0;
  for (int32_t s = 0; s < kSectionCount; ++s) g_ops[s].clear(), g_cursor[s] = 0;
  g_log.clear();
  Runner_ClearEndingOnError();
  ErrorsSuppressed = false;
  ErrorPending = false;

  Runner_Options() = CommandLineOptions{};
  Runner_ClearGameFile();
  Runner_ExitCode = 0;
  Runner_RestartPending = false;
  Run_Running = false;
  Run_RoomChange = kRoomChangeNone;
  Runner_CommandLine = "\"" + Runner_ExecutablePath + "\" -game \"" + g_games[data[0] & 1] + "\"";
  Runner_ParseCommandLine(&Runner_CommandLine);
  GC_SetHeadless(HeadlessMode());
  Runner_GuardedStage(Runner_InitSubsystems);
  g_live = true;
  if (Runner_GuardedStage(Runner_StartUp)) {
    int32_t frames = 0, endAt = -1;
    Runner_GuardedStage([&] {
      while (Run_Running && frames < kMaxFrames + 8) {
        // A few frames after the last main call, so sounds end, sequences step and bodies collide.
        if (endAt < 0 && ((mainDone() && frames > 0) || frames >= kMaxFrames)) endAt = frames + 3;
        if (frames == endAt) RequestGameEnd();
        if (!g_parsed) parse();
        RunLoop_Frame();
        EngineWiring_Frame();
        PumpWindowMessages();
        mixBlock();
        ++frames;
      }
    });
  }
  g_live = false;
  releaseSlots();
  Run_Running = false;
  if (!Runner_EndingOnError()) Runner_GuardedStage(EndGameRun);
  Runner_GuardedStage(Runner_EndGame);
  Runner_GuardedStage(Runner_Shutdown);
  Runner_FreeStartupData();
  std::error_code ec;
  fs::remove_all(g_dir / "save", ec);
  ErrorsSuppressed = false;
  ErrorPending = false;
  return 0;
}
