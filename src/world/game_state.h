// The state of the running game that rooms, instances and the game loop share (main thread
// only): the pending room change and the per-game values.
#pragma once

#include <cstdint>
#include <string>

// Pending room change: -1 none, a room index, or one of the codes below.
extern int32_t Run_RoomChange;

constexpr int32_t kRoomChangeNone = -1;
constexpr int32_t kRoomChangeEndGame = -100;
constexpr int32_t kRoomChangeRestart = -200;
constexpr int32_t kRoomChangeQuit = -400;

// Per-game values that start-up resets and the built-in variables read.
struct GameRunValues {
  double score = 0;
  double lives = -1;
  double health = 100;
  bool showScore = true, showLives = false, showHealth = false;
  bool showScoreSet = false;  // show_score was assigned by the game
  int32_t transitionKind = 0;
  int32_t viewCurrent = 0;
  int32_t cursorSprite = -1;
  int32_t cursorFrame = 0;  // the cursor sprite's image shown, one further each frame drawn
  int32_t gameId = 0;
  bool drawEventsEnabled = true;
  std::string healthCaption = "Health: ";
  bool gameEndScriptsRunning = false;
};
GameRunValues& Run_GameValues();
