// Room transitions: the end of the current room, the start of the next (built from its asset
// or taken back from its kept copy), the game's start and end, and the room-change requests of
// scripts.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class VXObjectBase;
class CInstance;
class CGameRoom;

void StartFirstRoom();
// True while the game waits for a debugger (installed by the debugger link): the first room does
// not start, and StartHeldFirstRoom starts it once the wait is over.
extern bool (*RoomTransition_HoldFirstRoom)();
// The first room that StartFirstRoom held back, once nothing holds it any more; true when it started.
bool StartHeldFirstRoom();
// Clears the input state when the first room starts (the game loop points it at its input layer).
extern void (*RoomTransition_ClearInput)();
// The extensions' initialisation functions (before the first room; false stops the start) and
// finalisation functions (at the end of a game run), installed by the extension layer.
extern bool (*RoomTransition_RunInitFunctions)();
extern bool (*RoomTransition_RunFinalFunctions)();
void StartCurrentRoom(int32_t roomIndex, bool first);
void EndCurrentRoom(bool gameEnds);
void SwitchRoom(int32_t roomIndex);
void EndGameRun();
void PersistentInstanceList_Free();

// Requests of scripts. A room that does not exist raises "Unexisting room number: " and quits.
void RequestRoom(int32_t roomIndex);
void RequestNextRoom();
void RequestPreviousRoom();
void RequestGameEnd();
void RequestGameRestart();

// The global scope object (self of global scripts).
VXObjectBase* Runner_GlobalObject();
void Runner_SetGlobalObject(VXObjectBase* obj);

// The persistent instances being carried from the room that ended to the next one.
bool Persistent_HasId(int32_t id);
bool Persistent_Holds(const CInstance* inst);
// Calls visit for every instance resting anywhere: the current room, rooms kept for a return
// (active and deactivated) and the instances carried over to the next room.
void RoomTransition_ForEachInstance(void (*visit)(CInstance* inst, void* context), void* context);
// Frees every live room without running events (shutdown).
void RoomTransition_ReleaseAll();

// The live-room array: one slot per room index, holding the running room and the persistent
// rooms kept for a return (null: none).
int32_t LiveRooms_Count();
CGameRoom* LiveRooms_Get(int32_t index);
// Puts room into the slot (growing the array; a negative index does nothing); the caller frees
// what the slot held.
void LiveRooms_Set(int32_t index, CGameRoom* room);
