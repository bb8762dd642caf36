// The byte form of the handle-script fuzz target's inputs, shared by the target and the tool that
// writes its seeds from text.
//
// Byte 0: bit 0 runs the game with the script object library on. Then sections of operations;
// section 0 is the controller's step, the others the handlers below, each taking its operations
// from where its last run stopped. An operation is one byte, o, and what follows it:
//   o & 15 < 9   a call: three bytes of the built-in's name hash (nameHash), a destination byte
//                (slot d & 63; bit 7 discards the result), then n = (o >> 4) & 7 arguments (n 7:
//                one more byte first, n = 7 + (byte & 15)). A row of a fixed count gets exactly its
//                count, the missing ones undefined, the extra ones dropped.
//   o & 15 == 9  a member, as compiled code reads and writes one: o & 0x80 clear: destination
//                byte, target argument, name argument (a text); set: target, name, value
//   o & 15 == 10 a frame: ends this run of the section (main: the rest of this frame's step)
//   o & 15 == 11 a full collection
//   o & 15 == 12 with: one argument byte, the target; the next call runs once per instance
//   o & 15 == 13 drop: one byte, the slot emptied
//   o & 15 == 14 a library call: destination byte, receiver argument, method byte (kMethods), then
//                n arguments as for a call; o & 0x80 constructs instead (receiver: the constructor).
//                A receiver that is a small integer 0-7 names kLibraryGlobals.
//   o & 15 == 15 the operations up to the next section mark belong to section (o >> 4) & 7
// An argument is one byte, a:
//   0x00-0x3F slot a; 0x40-0x7F the integer a - 0x48 (-8 .. 55); 0x80-0x9F kEdgeNumbers;
//   0xA0-0xBF kTexts; 0xC0-0xDF kSpecials; 0xE0-0xFF slot a & 15 plus one (minus one with bit 4),
//   the handle beside one already held.
#pragma once

#include <cstdint>
#include <string_view>

namespace handle_script {

enum Section : int32_t {
  kMain = 0,      // the controller's step event
  kDraw = 1,      // the controller's draw event
  kCreate = 2,    // a made object's create event
  kCollision = 3, // collision events
  kOther = 4,     // asynchronous, broadcast, animation-end and user events
  kCallback = 5,  // method values and the game's one script (sort orders, moments, callbacks)
  kDestroy = 6,   // destroy and clean-up events
  kSectionCount = 7,
};

enum OpKind : int32_t { kMember = 9, kFrame = 10, kCollect = 11, kWith = 12, kDrop = 13, kLibrary = 14, kSectionMark = 15 };

constexpr int32_t kSlots = 64;
constexpr uint8_t kDiscard = 0x80;

// FNV-1a of the name, its low 24 bits.
constexpr uint32_t nameHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h & 0xFFFFFFu;
}

constexpr int32_t kSmallIntBase = 0x48;

// Numbers at the edges of what built-ins convert, index and multiply.
inline constexpr double kEdgeNumbers[32] = {
    64.0, 22050.0, 2147483647.0, -2147483648.0, 2147483648.0, 4294967296.0, 1e30,     -1e30,
    1e38, 3e38,    1e-38,        1e-30,         0.5,          -0.5,         1e9,      3e9,
    -3e9, 2e9,     50000.0,      16385.0,       65536.0,      1e20,         9007199254740992.0,
    100001.0,      100002.0,     100004.0,      -0.0,         4410.0,       255.0,    100005.0,
    __builtin_nan(""),           __builtin_inf()};

// Short texts: names of the data file's assets, keys of the structs scripts change, JSON, and
// texts that are not what a built-in asks for.
inline constexpr const char* kTexts[32] = {
    "",          "a",          "x",          "0",        "[1,[2,3],{\"a\":4}]", "{\"a\":[1,2],\"b\":{}}",
    "Assets",    "points",     "timeline_index", "tracks", "keyframes",         "name",
    "length",    "channels",   "fz",         "Instances", "timeline_running",   "colormultiply",
    "spriteIndex", "activeTracks", "sequence", "messageEventKeyframes", "momentKeyframes", "objectIndex",
    "events",    "snd_c.ogg",  "phy_speed_x", "b",        "\xff\xfe",            "%s%d",
    "event",     "toString"};

// Values a script writes as literals or takes from the language: instances by keyword, new
// containers, a method that runs the callback section, the game's script, and one slot's value
// twice in one array (slot 0) or inside a struct.
enum Special : int32_t {
  kUndefined = 0, kTrue, kFalse, kSelfId, kOtherId, kNoone, kAll, kGlobal,
  kNewArray, kArray3, kNewStruct, kCallbackMethod, kScriptId, kInt64Big, kNull, kMinusInf,
  kPairOfSlot0, kStructOfSlot0, kSelfObject, kSpecialCount
};
inline constexpr const char* kSpecialNames[kSpecialCount] = {
    "undefined", "true", "false", "self", "other", "noone", "all", "global", "newarray", "array3",
    "newstruct", "callback", "script", "int64big", "null", "-inf", "pair0", "struct0", "selfobj"};

// The argument count of an operation at p (call or library call) and the bytes before its
// arguments; false when the bytes end first.
inline bool argumentCount(const uint8_t* data, size_t size, size_t p, size_t head, size_t* count, size_t* start) {
  size_t n = (data[p] >> 4) & 7;
  size_t at = p + head;
  if (n == 7) {
    if (at >= size) return false;
    n = 7 + (data[at++] & 15);
  }
  *count = n;
  *start = at;
  return at + n <= size;
}

// Methods and members of the object library a library call names.
inline constexpr const char* kMethods[32] = {
    "sort",     "filter",  "map",      "forEach", "join",     "push",     "pop",    "splice",
    "toString", "concat",  "slice",    "reduce",  "indexOf",  "reverse",  "some",   "every",
    "parse",    "stringify", "toISOString", "getTime", "exec", "match",  "replace", "split",
    "charAt",   "charCodeAt", "keys",  "defineProperty", "apply", "call",  "shift",  "unshift"};

// The object library's objects a library call's receiver names as a small integer 0-7.
inline constexpr const char* kLibraryGlobals[8] = {"Array", "JSON", "Date", "Math",
                                                   "Object", "String", "RegExp", "Number"};

}  // namespace handle_script
