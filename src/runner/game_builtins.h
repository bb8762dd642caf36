// Registration of the game family of built-ins (motion, placement, paths, planners, collision
// queries, instance commands, rooms and the game requests), in its fixed order.
#pragma once

#include <cstdint>

// Adds the 97 rows. Rows implemented by other modules (room changes, transitions, sleep, game
// save and load) take what those modules handed over with Builtin_Provide.
void Game_RegisterBuiltins();
int32_t Game_BuiltinCount();
const char* Game_BuiltinName(int32_t row);
