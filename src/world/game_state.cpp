/*
 * Holds the run's shared state; no room change is pending at first.
 */
#include "world/game_state.h"

int32_t Run_RoomChange = -1;

namespace {
GameRunValues g_gameValues;
}
GameRunValues& Run_GameValues() {
  return g_gameValues;
}
