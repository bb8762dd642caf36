// The room table (assets by index with their names), the room order from the header, and the
// room built-ins of the game family.
#pragma once

#include <cstdint>
#include <string>

#include "core/rvalue.h"

class CGameRoom;
class VXObjectBase;

bool ROOM_Load(uint32_t body, uint32_t length);
// Reads the room order from the header chunk at the position its format version gives.
bool GEN8_ReadRoomOrder(uint32_t body, uint32_t length);
void RoomTable_Reset();
CGameRoom* RoomTable_Get(int32_t index);
bool RoomTable_Has(int32_t index);
const char* RoomTable_Name(int32_t index);
int32_t RoomTable_Find(const char* name);
int32_t RoomTable_Count();
int32_t RoomTable_Add();
// A new asset copied from source (-1 when it does not exist), named "__newroom<index>".
int32_t RoomTable_Duplicate(int32_t source);
// Replaces destination's asset by a copy of source's; false when either does not exist.
bool RoomTable_Assign(int32_t destination, int32_t source);
void RoomTable_FreeAll();
int32_t RoomOrder_First();
int32_t RoomOrder_Last();
int32_t RoomOrder_Next(int32_t room);
int32_t RoomOrder_Previous(int32_t room);
int32_t RoomOrder_Count();
void RoomOrder_Set(const int32_t* rooms, int32_t count);
void SetLastTileId(int32_t id);
int32_t Tile_LastId();
bool Room_Prepare();

void Room_RegisterBuiltins();
