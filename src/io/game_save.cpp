/*
 * Saves the running game as a binary image and restores it. An image holds five blocks in fixed
 * order: run state, global variables, cameras, rooms and input; writeImage and readImage must
 * agree on it exactly. Loading has two stages: GameLoad_FromBuffer only queues a buffer, directly
 * or for GameLoad_FromFile, and GameLoad_Process later replaces the game. Before reading,
 * GameLoad_Process writes the present game to a buffer of its own and reads that back if the image
 * is refused. Only one load can be queued at a time.
 */
#include "io/game_save.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/console.h"
#include "core/runtime_error.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "io/io_builtin_util.h"
#include "io/sandbox_file.h"
#include "platform/sandbox.h"
#include "script/builtin_variables.h"
#include "script/builtins_debug.h"
#include "script/builtins_rows.h"
#include "script/global_vars.h"
#include "world/collision.h"
#include "world/game_state.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/game_header.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/room_transition.h"

namespace {

// First word of every image; readState refuses an image that does not start with it.
constexpr int32_t kMarker = 852;
// The queued buffer and its table index. Both are kept so that GameLoad_Process can tell whether
// the index still leads to the same object.
BufferObject* g_queued = nullptr;
int32_t g_queuedIndex = -1;
// Index of the buffer GameLoad_FromFile created, or -1. Only this buffer is freed after a load;
// one passed in by a script is left alone.
int32_t g_fileLoadIndex = -1;

void putS32(BufferObject* b, int32_t v) {
  uint8_t w[4];
  // Lowest byte first on any machine: 852, which is 0x354, is written as 54 03 00 00 in
  // hexadecimal.
  for (int i = 0; i < 4; ++i) w[i] = uint8_t(uint32_t(v) >> (8 * i));
  b->WriteBlock(w, 1, 4);
}

void putF64(BufferObject* b, double v) {
  uint8_t w[8];
  std::memcpy(w, &v, 8);
  b->WriteBlock(w, 1, 8);
}

void putText(BufferObject* b, const std::string& s) {
  // The extra byte is the terminating zero, by which Reader::text finds the end, so "Score" takes
  // six bytes.
  b->WriteBlock(s.c_str(), 1, int32_t(s.size() + 1));
}

// Reads back what the put functions write. The ok flag is only ever cleared, so a caller can read
// a run of fields and test it once at the end.
struct Reader {
  BufferObject* b;
  bool ok = true;
  int32_t s32() {
    uint8_t w[4] = {};
    // After a short read the missing bytes are zero, so the value is defined but must not be
    // trusted until ok has been checked.
    if (b->ReadBlock(w, 1, 4) != 4) ok = false;
    return int32_t(uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24);
  }
  double f64() {
    uint8_t w[8] = {};
    if (b->ReadBlock(w, 1, 8) != 8) ok = false;
    double v;
    std::memcpy(&v, w, 8);
    return v;
  }
  std::string text() {
    std::string s;
    while (b->position < b->used) {
      const char c = char(b->data[b->position++]);
      if (!c) return s;
      s.push_back(c);
    }
    // The data ran out before a terminating zero, so the text is incomplete and the image counts
    // as damaged.
    ok = false;
    return s;
  }
  int32_t left() const { return b->used - b->position; }
};

BufferObject* b(Reader& r) {
  return r.b;
}

// Gives an empty string when the variable does not exist, cannot be read or does not hold a
// string, so the image always has a text field in this place.
std::string captionOf(const char* name) {
  const int32_t v = BuiltinVar_Find(name);
  RValue out{};
  out.kind = VALUE_UNDEFINED;
  std::string s;
  if (v >= 0 && BuiltinVar_Get(nullptr, v, ARRAY_INDEX_NONE, &out) && (out.kind & KIND_MASK) == VALUE_STRING)
    s = RValue_StringText(&out);
  RValue_Release(&out);
  return s;
}

void setCaption(const char* name, const std::string& text) {
  const int32_t v = BuiltinVar_Find(name);
  if (v < 0) return;
  RValue value;
  RValue_InitStringN(&value, text.data(), text.size());
  BuiltinVar_Set(nullptr, v, ARRAY_INDEX_NONE, &value);
  RValue_Release(&value);
}

// The field order is the format: readState reads the same sequence without names or lengths, so a
// field added or moved here must change there too.
void writeState(BufferObject* b) {
  const GameRunValues& g = Run_GameValues();
  putS32(b, kMarker);
  putS32(b, g.gameId);
  putS32(b, CurrentRoomIndex);
  putS32(b, Run_RoomChange);
  putS32(b, g.transitionKind);
  // Score and lives lose their fraction here, 12.7 becoming 12, while health is stored as a full
  // double.
  putS32(b, int32_t(g.score));
  putS32(b, g.showScore ? 1 : 0);
  putS32(b, g.showScoreSet ? 1 : 0);
  putText(b, captionOf("caption_score"));
  putS32(b, int32_t(g.lives));
  putS32(b, g.showLives ? 1 : 0);
  putText(b, captionOf("caption_lives"));
  putF64(b, g.health);
  putS32(b, g.showHealth ? 1 : 0);
  putText(b, captionOf("caption_health"));
  putS32(b, g.cursorSprite);
  putS32(b, g.cursorFrame);
  putS32(b, g.drawEventsEnabled ? 1 : 0);
}

bool readState(Reader& r, int32_t* room) {
  // A wrong marker is caught before anything is changed. Past this point each value takes effect
  // as it is read, and a failure is undone by GameLoad_Process.
  if (r.s32() != kMarker || !r.ok) return false;
  GameRunValues& g = Run_GameValues();
  g.gameId = r.s32();
  *room = r.s32();
  Run_RoomChange = r.s32();
  g.transitionKind = r.s32();
  g.score = r.s32();
  g.showScore = r.s32() != 0;
  g.showScoreSet = r.s32() != 0;
  setCaption("caption_score", r.text());
  g.lives = r.s32();
  g.showLives = r.s32() != 0;
  setCaption("caption_lives", r.text());
  g.health = r.f64();
  g.showHealth = r.s32() != 0;
  setCaption("caption_health", r.text());
  g.cursorSprite = r.s32();
  g.cursorFrame = r.s32();
  g.drawEventsEnabled = r.s32() != 0;
  return r.ok;
}

// The running room is written in its slot even when it was made outside the live-room array.
CGameRoom* liveRoom(int32_t index) {
  return CurrentRoom && index == CurrentRoomIndex ? CurrentRoom : LiveRooms_Get(index);
}

void writeRooms(BufferObject* b) {
  // The count is stretched to cover the running room when it lies beyond the array: with three
  // live rooms and current room 5, six entries are written.
  const int32_t count = std::max(LiveRooms_Count(), CurrentRoom ? CurrentRoomIndex + 1 : 0);
  putS32(b, count);
  putS32(b, Instance_LastId());
  putS32(b, Tile_LastId());
  for (int32_t i = 0; i < count; ++i) {
    CGameRoom* room = liveRoom(i);
    // Each index gets a presence word, even an empty one, so rooms return to the same index on
    // loading.
    putS32(b, room ? 1 : 0);
    if (room) room->WriteToBuffer(b);
  }
}

void freeRoom(CGameRoom* room) {
  // The camera pool was replaced by the image's before the rooms: the old ids name nothing now.
  if (GameHeader().layered())
    for (CRoomView& v : room->views) v.cameraId = -1;
  delete room;
}

// Every instance of every live room under an id of its own; lastId rises to the highest one, so
// that no id handed out later meets a loaded instance.
bool idsUnique(int32_t* lastId) {
  std::unordered_set<int32_t> seen;
  for (int32_t i = 0; i < LiveRooms_Count(); ++i) {
    CGameRoom* room = LiveRooms_Get(i);
    if (!room) continue;
    for (InstanceList* list : {&room->activeInstances, &room->deactivatedInstances})
      for (CInstance* inst = list->first; inst; inst = inst->nextInRoom) {
        // insert reports false for an id seen before, in this room or any other, and that refuses
        // the image. Negative ids are refused too.
        if (inst->id < 0 || !seen.insert(inst->id).second) return false;
        *lastId = std::max(*lastId, inst->id);
      }
  }
  return true;
}

// Replaces all live rooms by those of the image. Apart from the first header check, a failure
// leaves the game partly replaced, so the caller has to restore it from the copy made before.
bool readRooms(Reader& r, int32_t roomIndex) {
  const int32_t count = r.s32();
  int32_t lastId = r.s32();
  const int32_t lastTile = r.s32();
  // Each room needs at least its four-byte presence word, so 40 remaining bytes allow no more than
  // 10 rooms. This stops a damaged count before any room is freed.
  if (!r.ok || count < 0 || count > r.left() / 4) return false;
  // Every instance goes before the id map is emptied, so that no room keeps one the map deleted.
  CGameRoom* current = CurrentRoom;
  // A current room that is also in the array is dropped here, or the loops below would free it
  // twice.
  if (current && LiveRooms_Get(CurrentRoomIndex) == current) current = nullptr;
  // Index -1 stands for a current room outside the array, so that it is cleared along with the
  // others.
  for (int32_t i = -1; i < LiveRooms_Count(); ++i) {
    CGameRoom* room = i < 0 ? current : LiveRooms_Get(i);
    if (!room) continue;
    room->FreeActiveInstances();
    room->FreeDeactivatedInstances();
  }
  InstanceIdMap::DeleteAll();
  for (int32_t i = -1; i < LiveRooms_Count(); ++i) {
    CGameRoom* room = i < 0 ? current : LiveRooms_Get(i);
    if (!room) continue;
    freeRoom(room);
    if (i >= 0) LiveRooms_Set(i, nullptr);
  }
  // The old current room has been deleted, so the pointer is cleared before new rooms are read.
  SetCurrentRoom(nullptr);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t present = r.s32();
    if (!r.ok) return false;
    if (!present) continue;
    auto* room = new CGameRoom;
    // The room enters the array before its content is read. If reading fails, the room can still
    // be found and freed when the previous game is read back.
    LiveRooms_Set(i, room);
    if (const char* name = RoomTable_Name(i)) room->name = name;
    if (!room->ReadFromBuffer(b(r), i == roomIndex)) return false;
  }
  // Raises lastId where needed: a stored 100000 with an instance 100007 becomes 100007, so the
  // next new id cannot collide.
  if (!idsUnique(&lastId)) return false;
  // A game always runs in a room: an image without its current room is refused.
  CGameRoom* room = LiveRooms_Get(roomIndex);
  if (!room || roomIndex >= count) return false;
  CurrentRoomIndex = roomIndex;
  SetCurrentRoom(room);
  SetLastInstanceId(lastId);
  SetLastTileId(lastTile);
  if (GameSave_RoomsRead) GameSave_RoomsRead();
  // Connects the current room's active instances to the id map, the collision tree and the layers.
  // The Find test keeps an instance that is already in the map from being entered twice.
  for (CInstance* inst = room->activeInstances.first; inst; inst = inst->nextInRoom) {
    if (!InstanceIdMap::Find(inst->id)) InstanceIdMap::Insert(inst->id, inst);
    RTree_Ensure(inst);
    Layer_AddInstance(room, inst);
  }
  RTree_Rebuild(false);
  return true;
}

// Reads a whole image; false at the first block that fails.
bool readImage(BufferObject* b) {
  // Images are read from the start, wherever a script left the buffer's position.
  if (b->position != 0) b->Seek(0, 0);
  Reader r{b};
  int32_t room = -1;
  if (!readState(r, &room)) return false;
  if (!GlobalVars_ReadSave(b)) return false;
  if (GameSave_Cameras.read) {
    if (!GameSave_Cameras.read(b)) return false;
  } else {
    // Without a camera reader only the zero that writeImage puts in this place is accepted; data
    // of unknown length could not be skipped to reach the rooms.
    const int32_t cameras = r.s32();
    if (!r.ok || cameras != 0) return false;
  }
  if (!readRooms(r, room)) return false;
  if (GameSave_Input.read) return GameSave_Input.read(b);
  return r.s32() == 0 && r.ok;
}

// The debugger's event list hears of saves and loads in newer data files that leave it on.
void debuggerEvent(const char* text) {
  Debug_LogEvent(2, "%s", text);
}

IO_BUILTIN(F_GameSave) {
  GameSave_ToFile(RValue_ArgString(args, 0));
}

IO_BUILTIN(F_GameSaveBuffer) {
  BufferObject* b = Buffer_Get(RValue_ArgInt32(args, 0));
  Io_SetReal(result, b ? GameSave_ToBuffer(b) : false);
}

IO_BUILTIN(F_GameLoad) {
  GameLoad_FromFile(RValue_ArgString(args, 0));
}

IO_BUILTIN(F_GameLoadBuffer) {
  Io_SetReal(result, GameLoad_FromBuffer(RValue_ArgInt32(args, 0)));
}

}  // namespace

// Optional hooks for the camera and input blocks. While a writer is unset its block is a single
// zero word, and without a reader only that zero is accepted.
GameSaveCameraHooks GameSave_Cameras;
void (*GameSave_RoomsRead)() = nullptr;
GameSaveInputHooks GameSave_Input;

// The five blocks in order.
static void writeImage(BufferObject* b) {
  writeState(b);
  GlobalVars_WriteSave(b);
  if (GameSave_Cameras.write)
    GameSave_Cameras.write(b);
  else
    putS32(b, 0);  // cameras
  writeRooms(b);
  if (GameSave_Input.write)
    GameSave_Input.write(b);
  else
    putS32(b, 0);  // input state
}

// Writes at the buffer's current position and returns true in every case.
bool GameSave_ToBuffer(BufferObject* b) {
  writeImage(b);
  debuggerEvent("Save game");
  return true;
}

void GameSave_ToFile(const char* name) {
  BufferObject b(131072, 1, 1);
  GameSave_ToBuffer(&b);
  std::string path;
  LoadSave_SavePath(&path, 1024, name);
  // An unmappable name writes nothing. The position after writing is the length of the image,
  // which may be less than the buffer's allocated size.
  if (!path.empty()) LoadSave_WritePath(path, b.data, size_t(b.position));
}

void GameLoad_FromFile(const char* name) {
  if (!name) {
    DebugConsole->WriteFormatted("WARNING: Game load failed, null filename passed\n");
    return;
  }
  std::string path;
  LoadSave_Lookup(name, &path);
  SandboxFile* f = path.empty() ? nullptr : SandboxFile_Open(path.c_str(), "rb");
  if (!f) {
    DebugConsole->WriteFormatted("WARNING: Game load failed, %s not found\n", path.c_str());
    return;
  }
  const int32_t size = int32_t(f->bytes.size());
  // The buffer is created with at least one byte, even for an empty file.
  const int32_t index = Buffer_Create(size > 0 ? size : 1, 1, 1);
  if (BufferObject* b = Buffer_Get(index)) {
    if (size) b->WriteBlock(f->bytes.data(), 1, size);
    // Filling the buffer moved its position to the end, so it is rewound for the read.
    b->position = 0;
  }
  SandboxFile_Close(f);
  // The index is recorded only after queueing, because GameLoad_FromBuffer refuses while
  // g_fileLoadIndex is set. If the load is not accepted, the buffer is freed here.
  if (GameLoad_FromBuffer(index)) {
    // The engine's until the load is done: no script may delete it or take its index meanwhile.
    Buffer_Hold(index);
    g_fileLoadIndex = index;
  } else {
    Buffer_Free(index);
  }
}

// True means that the load was queued, not that it succeeded; the image is not examined until
// GameLoad_Process. A second request before then is ignored with a warning.
bool GameLoad_FromBuffer(int32_t index) {
  if (g_fileLoadIndex != -1 || g_queued) {
    DebugConsole->WriteFormatted("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  BufferObject* b = Buffer_Get(index);
  if (!b) {
    DebugConsole->WriteFormatted("WARNING: No buffer available for %d\n", index);
    return false;
  }
  g_queued = b;
  g_queuedIndex = index;
  debuggerEvent("Load game");
  return true;
}

bool GameLoad_Process() {
  if (!g_queued) return false;
  // A script may have deleted the queued buffer or had its index reused. The stored pointer is
  // only compared, and used only if the table still gives the same object.
  BufferObject* b = Buffer_Get(g_queuedIndex) == g_queued ? g_queued : nullptr;
  g_queued = nullptr;
  bool loaded = false;
  if (b) {
    // What the game is now, kept to come back to when the image proves bad half-way.
    BufferObject before(131072, 1, 1);
    // Both error flags are saved and put back, so errors raised while writing the backup do not
    // show up in the running game.
    const bool suppressed = ErrorsSuppressed, pending = ErrorPending;
    ErrorsSuppressed = true;  // a room the game cannot save is still put back
    writeImage(&before);
    ErrorsSuppressed = suppressed;
    ErrorPending = pending;
    loaded = readImage(b);
    if (!loaded) {
      DebugConsole->WriteFormatted("WARNING: Game load failed, the saved game is damaged; nothing was changed\n");
      before.position = 0;
      readImage(&before);
    }
  }
  // The file's buffer is released whether the load succeeded or not, which also allows the next
  // load to be queued.
  if (g_fileLoadIndex != -1) {
    Buffer_LetGoAndFree(g_fileLoadIndex);
    g_fileLoadIndex = -1;
  }
  return loaded;  // the read's result: a refused image, or a buffer gone, is no load
}

// Forgets a queued load without carrying it out, and frees the buffer if it came from a file.
void GameLoad_Reset() {
  g_queued = nullptr;
  if (g_fileLoadIndex != -1) Buffer_LetGoAndFree(g_fileLoadIndex);
  g_fileLoadIndex = -1;
}

void GameSave_ProvideBuiltins() {
  Builtin_Provide("game_save", F_GameSave);
  Builtin_Provide("game_save_buffer", F_GameSaveBuffer);
  Builtin_Provide("game_load", F_GameLoad);
  Builtin_Provide("game_load_buffer", F_GameLoadBuffer);
}
