// Process-wide run state of the runner (main thread only).
#pragma once

#include <cstdint>
#include <string>

extern int32_t Runner_ExitCode;
extern std::string Runner_CommandLine;
extern bool Runner_RestartPending;
extern bool Run_Running;
extern bool Run_Paused;
// Pending room change: -1 none, a room index, or one of the codes below.
extern int32_t Run_RoomChange;

constexpr int32_t kRoomChangeNone = -1;
constexpr int32_t kRoomChangeEndGame = -100;
constexpr int32_t kRoomChangeRestart = -200;
constexpr int32_t kRoomChangeQuit = -400;

// The game data file: null while none is known.
const char* Runner_GameFile();
void Runner_SetGameFile(const std::string& path);
void Runner_ClearGameFile();

// -headless was given.
bool HeadlessMode();

// A game change asked for by the platform layer: the next pass runs newGame (and exitGame once
// it ends). Read by the frame loop, consumed by Runner_PrepareRestart.
struct PendingGameChange {
  bool pending = false;
  std::string newGame;
  std::string exitGame;
};
PendingGameChange& Runner_PendingGameChange();

// A fatal path of the start-up: unwinds to the life cycle, which shuts down and returns the code.
struct RunnerExit {
  int code;
};
[[noreturn]] void Runner_Exit(int code);

// The running executable's path (from /proc/self/exe; tests set their own).
extern std::string Runner_ExecutablePath;

// Per-game values that start-up resets and the built-in variables read.
struct GameRunValues {
  double score = 0;
  double lives = -1;
  double health = 100;
  bool showScore = true, showLives = false, showHealth = false;
  int32_t transitionKind = 0;
  int32_t viewCurrent = 0;
  int32_t cursorSprite = -1;
  int32_t gameId = 0;
  bool drawEventsEnabled = true;
  std::string healthCaption = "Health: ";
  bool gameEndScriptsRunning = false;
};
GameRunValues& Run_GameValues();
