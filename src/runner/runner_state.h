// Process-wide run state of the runner (main thread only).
#pragma once

#include <cstdint>
#include <string>

#include "world/game_state.h"

extern int32_t Runner_ExitCode;
extern std::string Runner_CommandLine;
extern bool Runner_RestartPending;
extern bool Run_Running;
extern bool Run_Paused;
// The window asked the game to end (closed, or SIGTERM / SIGINT): the waits outside the game loop
// (for a debugger) end on it as the loop does. Cleared as each pass creates its window.
extern bool Run_QuitAsked;

// The game data file: null while none is known.
const char* Runner_GameFile();
void Runner_SetGameFile(const std::string& path);
void Runner_ClearGameFile();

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

// What the skeletal-sprite loader found wrong while the data file loaded: the start-up ends
// with one script error naming the count and the last one. Emptied at every start-up.
struct SkeletonLoadErrors {
  int32_t count = 0;
  std::string last;
};
SkeletonLoadErrors& Runner_SkeletonLoadErrors();
