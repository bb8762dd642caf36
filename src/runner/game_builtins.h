// Registration of the game family of built-ins (motion, placement, paths, planners, collision
// queries, instance commands, rooms and the game requests), in its fixed order.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class VXObjectBase;

// Adds the 97 rows. Rows implemented by other modules (room changes, transitions, sleep, game
// save and load) take what those modules handed over with Builtin_Provide.
void Game_RegisterBuiltins();
int32_t Game_BuiltinCount();
const char* Game_BuiltinName(int32_t row);

// game_end and game_restart: the exit code of the process and the room-change request.
void F_GameEnd(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_GameRestart(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
