/*
 * Takes a game from room to room. EndCurrentRoom moves the live persistent instances of the
 * running room into a carry list, and StartCurrentRoom empties that list into the next room, so
 * they run in that order, as in SwitchRoom. Rooms sit in g_keptRooms by room index: a null slot
 * makes the next start build the room from its asset and run its creation code, while a filled
 * slot brings the old room back as it was left. The request functions leave their outcome in
 * Run_RoomChange and do not switch rooms themselves.
 */
#include "world/room_transition.h"
#include <cstdio>
#include "script/builtins_debug.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "script/code_entry.h"
#include "world/collision.h"
#include "world/events.h"
#include "world/frame_timer.h"
#include "world/game_header.h"
#include "world/game_state.h"
#include "world/game_wad.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/object_type.h"
#include "world/particle_hooks.h"
#include "world/pending_lists.h"
#include "world/physics_hooks.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/runner_log.h"

namespace {

std::vector<CGameRoom*> g_keptRooms;
// Filled by EndCurrentRoom and emptied by carryInPersistent. Entry i of g_persistentLayers belongs
// to entry i here, so the two lists must be pushed and cleared together.
std::vector<CInstance*> g_persistent;
std::vector<std::optional<std::string>> g_persistentLayers;
VXObjectBase* g_globalObject = nullptr;

void runCode(CCode* code, VXObjectBase* self, VXObjectBase* other) {
  if (!code) return;
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  CodeEntry_RunReporting(self, other, code, &result);
}

void afterEvents() {
  UpdateActiveLists();
  if (CurrentRoom) CurrentRoom->RemoveDestroyedInstances();
}

// Registers each carried instance anew with its object type, physics, depth order, id map and
// layer, because EndCurrentRoom detached it from the old room. Both lists end empty, so a second
// call adds nothing.
void carryInPersistent(CGameRoom* room) {
  for (size_t i = 0; i < g_persistent.size(); ++i) {
    CInstance* p = g_persistent[i];
    const auto& layerName = g_persistentLayers[i];
    // The room's own instance with this id gives way to the one that comes back.
    if (CInstance* r = InstanceIdMap::Find(p->id); r && r != p) room->RemoveInstance(r, true);
    if (p->objectType) p->objectType->AddInstance(p);
    Physics_Rebind(p, room);
    p->flags |= INST_BOX_DIRTY;
    room->activeInstances.InsertByDepth(p);
    InstanceIdMap::Insert(p->id, p);
    // The old layer id refers to the room that ended, so it is dropped before a layer is chosen
    // here.
    p->layerId = -1;
    p->flags &= ~INST_ON_LAYER;
    if (GameHeader().layered()) {
      CRoomLayer* layer = nullptr;
      // An instance of depth 100 that left a layer "Actors" goes to the layer of that name here;
      // if there is none, one is created at depth 100. Without a recorded name, Layer_AddInstance
      // chooses the place.
      if (layerName) {
        layer = Layer_FindByName(room, layerName->c_str());
        if (!layer) layer = Layer_Create(room, static_cast<int32_t>(p->depth), layerName->c_str());
      }
      if (layer)
        Layer_AddInstanceTo(room, layer, p);
      else
        Layer_AddInstance(room, p);
    }
    p->flags &= ~INST_IN_COLLISION_TREE;
    // Tells the creation loop in StartCurrentRoom that this instance has already been created, in
    // case its id is also among the room's creation ids.
    p->flags |= INST_CARRIED_OVER;
  }
  g_persistent.clear();
  g_persistentLayers.clear();
}

}  // namespace

void (*RoomTransition_ClearInput)() = nullptr;
bool (*RoomTransition_HoldFirstRoom)() = nullptr;
bool (*RoomTransition_RunInitFunctions)() = nullptr;
bool (*RoomTransition_RunFinalFunctions)() = nullptr;

VXObjectBase* Runner_GlobalObject() {
  return g_globalObject;
}
void Runner_SetGlobalObject(VXObjectBase* obj) {
  g_globalObject = obj;
}

bool Persistent_HasId(int32_t id) {
  for (CInstance* p : g_persistent)
    if (p->id == id) return true;
  return false;
}

// The room list is a copy, so a visit may change the slots. The links are read after each visit,
// though, so a visit must not free or unlink its instance, nor change the carry list.
void RoomTransition_ForEachInstance(void (*visit)(CInstance* inst, void* context), void* context) {
  std::vector<CGameRoom*> rooms(g_keptRooms.begin(), g_keptRooms.end());
  if (CurrentRoom && std::find(rooms.begin(), rooms.end(), CurrentRoom) == rooms.end()) rooms.push_back(CurrentRoom);
  for (CGameRoom* room : rooms) {
    if (!room) continue;
    for (InstanceList* list : {&room->activeInstances, &room->deactivatedInstances})
      for (CInstance* i = list->first; i; i = i->nextInRoom) visit(i, context);
  }
  for (CInstance* p : g_persistent) visit(p, context);
}

bool Persistent_Holds(const CInstance* inst) {
  for (CInstance* p : g_persistent)
    if (p == inst) return true;
  return false;
}

namespace {

bool g_firstRoomHeld = false;

void EnterFirstRoom() {
  int32_t first = RoomOrder_First();
  if (!RoomTable_Has(first)) {
    // Nothing to run: end the game instead of entering a room that does not exist.
    RUN_RELEASE("The game has no room to start in\n");
    Run_RoomChange = kRoomChangeEndGame;
    return;
  }
  // StartCurrentRoom resets Run_RoomChange at once, so a value of 0 or more afterwards is a
  // request made by the starting room's own code. One such request is followed here; a further one
  // stays pending.
  Run_RoomChange = first;
  StartCurrentRoom(first, true);
  if (Run_RoomChange >= 0) SwitchRoom(Run_RoomChange);
}

}  // namespace

void StartFirstRoom() {
  g_firstRoomHeld = false;
  EventObjectLists_Build();
  if (RoomTransition_RunInitFunctions && !RoomTransition_RunInitFunctions()) return;
  // The slots are overwritten without being freed, so rooms of an earlier run must be gone by now.
  g_keptRooms.assign(static_cast<size_t>(RoomTable_Count()), nullptr);
  g_persistent.clear();
  g_persistentLayers.clear();
  if (RoomTransition_HoldFirstRoom && RoomTransition_HoldFirstRoom())
    g_firstRoomHeld = true;
  else
    EnterFirstRoom();
  MemMgr_ReportTotal();
}

bool StartHeldFirstRoom() {
  if (!g_firstRoomHeld || (RoomTransition_HoldFirstRoom && RoomTransition_HoldFirstRoom())) return false;
  // Cleared before entering, so that a repeated call returns false instead of starting the room
  // twice.
  g_firstRoomHeld = false;
  EnterFirstRoom();
  return true;
}

void SwitchRoom(int32_t roomIndex) {
  // Logged before the switch, because StartCurrentRoom overwrites CurrentRoomIndex and the old
  // name could no longer be looked up.
  RUN_TRACE("Room switch from %s to %s\n", RoomTable_Name(CurrentRoomIndex), RoomTable_Name(roomIndex));
  if (Debug_MessagesToDebugger && Debug_EventLogAdd != nullptr) {
    char text[512];
    std::snprintf(text, sizeof text, "Room switch from %s to %s", RoomTable_Name(CurrentRoomIndex), RoomTable_Name(roomIndex));
    Debug_EventLogAdd(text, 2);
  }
  EndCurrentRoom(false);
  StartCurrentRoom(roomIndex, false);
}

namespace {

void endCameras(CGameRoom* room) {
  if (RoomCamera_Hooks.setKept)
    for (const CRoomView& v : room->views) RoomCamera_Hooks.setKept(v.cameraId, room->persistent);
  if (RoomCamera_Hooks.roomEnd) RoomCamera_Hooks.roomEnd();
}

}  // namespace

// The order is: room in place, carried instances added, Create events, Game Start (first room
// only), room creation code, Room Start. Instance and room creation code run only for a freshly
// built room; a kept room gets just the later events. The index must not be negative, as only the
// upper end is extended here.
void StartCurrentRoom(int32_t index, bool first) {
  Run_RoomChange = kRoomChangeNone;
  if (Particle_Hooks.clearEffects) Particle_Hooks.clearEffects();
  if (first && RoomTransition_ClearInput) RoomTransition_ClearInput();
  if (index >= static_cast<int32_t>(g_keptRooms.size()))
    g_keptRooms.resize(static_cast<size_t>(index) + 1, nullptr);
  CurrentRoomIndex = index;
  CGameRoom* room = g_keptRooms[index];
  bool fresh = room == nullptr;
  if (room) {
    SetCurrentRoom(room);
    // Undoes what EndCurrentRoom did to a kept room's active instances: they return to their
    // object types and the id map. Clearing the tree flag matters because the collision tree was
    // reset, and the flag would claim an entry that is gone.
    for (CInstance* inst = room->activeInstances.first; inst; inst = inst->nextInRoom) {
      if (inst->objectType) inst->objectType->AddInstance(inst);
      Physics_Rebind(inst, room);
      InstanceIdMap::Insert(inst->id, inst);
      inst->flags &= ~INST_IN_COLLISION_TREE;
    }
    // Deactivated instances kept their object type and id map entries when the room ended, so only
    // physics and the tree flag need renewing.
    for (CInstance* inst = room->deactivatedInstances.first; inst; inst = inst->nextInRoom) {
      Physics_Rebind(inst, room);
      inst->flags &= ~INST_IN_COLLISION_TREE;
    }
    RTree_Rebuild(false);
  } else {
    room = new CGameRoom;
    // The slot and the current room are set before the copy, so code reached from CopyFrom already
    // finds this room.
    g_keptRooms[index] = room;
    SetCurrentRoom(room);
    room->CopyFrom(RoomTable_Get(index), false, true);
  }
  Layer_InitRoomElements(room);
  if (Particle_Hooks.roomStart) Particle_Hooks.roomStart();
  ApplyPendingParticleMoves();
  if (RoomCamera_Hooks.roomStart) RoomCamera_Hooks.roomStart();
  carryInPersistent(room);

  if (fresh) {
    std::vector<int32_t> ids;
    // The ids are taken out of the room first, so event code that touches room->creationIds cannot
    // disturb the loop. Each id is looked up only when its turn comes, because an earlier
    // instance's Create code may have removed a later one.
    ids.swap(room->creationIds);
    for (int32_t id : ids) {
      CInstance* inst = InstanceIdMap::Find(id);
      if (!inst) continue;
      // A persistent instance that returns to the room it was placed in has the same id as the
      // room's own copy, which it replaced. Its Create events have run before and are skipped.
      if (inst->flags & INST_CARRIED_OVER) {
        inst->flags &= ~INST_CARRIED_OVER;
        continue;
      }
      if (inst->flags & INST_DESTROYED) continue;
      PerformEventOfObject(inst, inst, inst->objectIndex, EV_PRECREATE, 0);
      runCode(inst->preCreationCode, inst, inst);
      PerformEventOfObject(inst, inst, inst->objectIndex, EV_CREATE, 0);
      runCode(inst->creationCode, inst, inst);
      inst->flags |= INST_CREATE_DONE;
    }
  }
  afterEvents();
  if (first) {
    PerformEventAllInstances(EV_OTHER, EV_OTHER_GAME_START);
    afterEvents();
  }
  if (fresh && room->creationCode) {
    // The running event and the error context name the room's creation code while it runs.
    RunningEventScope scope(EventContext::kRoomCreationCode, -1, -1);
    CurrentEventContext.roomIndex = index;
    CurrentEventContext.actionNumber = 0;
    if (GameHeader().scriptObjectLibrary()) {
      runCode(room->creationCode, g_globalObject, g_globalObject);
    } else {
      // Without the script object library the code needs an instance as self, so a temporary one
      // is made. Drop deletes it on every way out of the block, an exception included.
      auto* temp = new CInstance(0, 0, 0, InternalObjectIndex, false);
      struct Drop {
        CInstance* i;
        ~Drop() { Instance_Delete(i); }
      } drop{temp};
      runCode(room->creationCode, temp, temp);
    }
  }
  PerformEventAllInstances(EV_OTHER, EV_OTHER_ROOM_START);
  afterEvents();
}

void EndCurrentRoom(bool gameEnds) {
  CGameRoom* room = CurrentRoom;
  if (!room) return;
  afterEvents();
  // Room End events run with no change pending, and the saved value is put back afterwards. A room
  // that such an event requests is therefore forgotten: with 3 saved, a request for 5 still leaves
  // 3.
  int32_t saved = Run_RoomChange;
  Run_RoomChange = kRoomChangeNone;
  PerformEventAllInstances(EV_OTHER, EV_OTHER_ROOM_END);
  afterEvents();
  if (gameEnds) {
    room->PerformCleanUpPersistent();
    PerformEventAllInstances(EV_OTHER, EV_OTHER_GAME_END);
    afterEvents();
  }
  Run_RoomChange = saved;
  ApplyPendingActivation();
  // Every instance of the ending room loses its body, persistent ones included.
  for (InstanceList* list : {&room->activeInstances, &room->deactivatedInstances})
    for (CInstance* inst = list->first; inst; inst = inst->nextInRoom)
      if (inst->physicsBody) Physics_DestroyBody(inst);

  g_persistent.clear();
  g_persistentLayers.clear();
  if (!gameEnds) {
    // Only active instances are carried; a deactivated persistent one stays with its room.
    // Detaching waits for a second loop, since it would alter the links this walk follows.
    for (CInstance* inst = room->activeInstances.first; inst; inst = inst->nextInRoom) {
      if ((inst->flags & INST_PERSISTENT) && inst->IsLive()) {
        g_persistent.push_back(inst);
        // The name is stored as a string of its own, because the layer may be freed with the room
        // before the next one reads it. Dynamic layers are not recorded by name.
        CRoomLayer* layer = (inst->flags & INST_ON_LAYER) ? Layer_Get(room, inst->layerId) : nullptr;
        if (layer && !layer->dynamic)
          g_persistentLayers.emplace_back(layer->name);
        else
          g_persistentLayers.emplace_back(std::nullopt);
      }
    }
    // Carried instances leave the room without being freed, whether or not it is kept.
    for (CInstance* p : g_persistent) room->DetachPersistentInstance(p);
  }
  afterEvents();
  // Particle systems leave the room's layers while the layers still exist.
  if (Particle_Hooks.roomEnd) Particle_Hooks.roomEnd();

  int32_t index = CurrentRoomIndex;
  // A kept room stays allocated in its slot, but its live instances leave the object types and the
  // id map, so that lookups in the next room do not find them.
  if (room->persistent && !gameEnds) {
    for (CInstance* inst = room->activeInstances.first; inst; inst = inst->nextInRoom) {
      if (!inst->IsLive()) continue;
      if (inst->objectType) inst->objectType->RemoveInstance(inst);
      // The layer id is saved around the removal so that it survives for the room's return.
      int32_t keepLayer = inst->layerId;
      Layer_RemoveInstance(room, inst);
      inst->layerId = keepLayer;
      inst->RemoveFromIdMap();
    }
    Layer_RoomEnd(room);
    endCameras(room);
    RTree_Reset();
  } else {
    Layer_RoomEnd(room);
    endCameras(room);
    room->Free();
    delete room;
    // The empty slot makes the next visit build the room from its asset again.
    if (index >= 0 && index < static_cast<int32_t>(g_keptRooms.size())) g_keptRooms[index] = nullptr;
    SetCurrentRoom(nullptr);
  }
  PendingActivationList.clear();
}

void EndGameRun() {
  EndCurrentRoom(true);
  CGameRoom* current = CurrentRoom;
  for (CGameRoom*& r : g_keptRooms) {
    if (!r) continue;
    // Each kept room is made current while it is freed, so code that consults CurrentRoom sees the
    // room being torn down.
    SetCurrentRoom(r);
    r->Free();
    delete r;
    if (r == current) current = nullptr;
    r = nullptr;
  }
  g_keptRooms.clear();
  SetCurrentRoom(nullptr);
  CurrentRoomIndex = -1;
  RTree_Reset();
  if (RoomTransition_RunFinalFunctions) RoomTransition_RunFinalFunctions();
}

// Deletes instances that belong to no room at the moment, those between EndCurrentRoom and the
// next start.
void PersistentInstanceList_Free() {
  for (CInstance* p : g_persistent) Instance_Delete(p);
  g_persistent.clear();
  g_persistentLayers.clear();
}

void RequestRoom(int32_t roomIndex) {
  // Checked before anything changes, so that a bad index never becomes the pending room.
  if (!RoomTable_Has(roomIndex)) {
    Runtime_FatalError("Unexisting room number: %d", roomIndex);
    Run_RoomChange = kRoomChangeQuit;
    return;
  }
  Run_RoomChange = roomIndex;
  Run_GameValues().transitionKind = 0;
}

void RequestNextRoom() {
  int32_t next = RoomOrder_Next(CurrentRoomIndex);
  if (next < 0) {
    Runtime_FatalError("Moving to next room after the last room.");
    Run_RoomChange = kRoomChangeQuit;
    return;
  }
  RequestRoom(next);
}

void RequestPreviousRoom() {
  int32_t prev = RoomOrder_Previous(CurrentRoomIndex);
  if (prev < 0) {
    Runtime_FatalError("Moving to previous room before the first room.");
    Run_RoomChange = kRoomChangeQuit;
    return;
  }
  RequestRoom(prev);
}

void RequestGameEnd() {
  // A restart the debugger asked for is not overridden by a game end before it happens.
  if (Debugger_Hooks.restartPending != nullptr && Debugger_Hooks.restartPending()) return;
  GameRunValues& v = Run_GameValues();
  if (!v.gameEndScriptsRunning) {
    // A script that ends the game again finds the flag set and skips this block, which prevents
    // endless recursion. Reset clears the flag even if a script throws.
    v.gameEndScriptsRunning = true;
    struct Reset {
      ~Reset() { Run_GameValues().gameEndScriptsRunning = false; }
    } reset;
    for (int32_t codeIndex : TheGameWad().gameEndScripts) {
      CCode code(codeIndex, false);
      runCode(&code, g_globalObject, g_globalObject);
    }
  }
  // Written after the scripts, so it replaces any room they requested.
  Run_RoomChange = kRoomChangeEndGame;
}

void RequestGameRestart() {
  Run_RoomChange = kRoomChangeRestart;
  Debug_LogEvent(2, "Game restarted");
}

int32_t LiveRooms_Count() {
  return static_cast<int32_t>(g_keptRooms.size());
}

CGameRoom* LiveRooms_Get(int32_t index) {
  return index >= 0 && index < LiveRooms_Count() ? g_keptRooms[static_cast<size_t>(index)] : nullptr;
}

void LiveRooms_Set(int32_t index, CGameRoom* room) {
  if (index < 0) return;
  if (index >= LiveRooms_Count()) g_keptRooms.resize(static_cast<size_t>(index) + 1, nullptr);
  g_keptRooms[static_cast<size_t>(index)] = room;
}

void RoomTransition_ReleaseAll() {
  g_firstRoomHeld = false;
  for (CGameRoom*& r : g_keptRooms) {
    // Deletes directly, without the Free call that EndGameRun makes first. Null slots are harmless
    // to delete.
    delete r;
    r = nullptr;
  }
  g_keptRooms.clear();
  SetCurrentRoom(nullptr);
  CurrentRoomIndex = -1;
  PersistentInstanceList_Free();
  RTree_Reset();
}
