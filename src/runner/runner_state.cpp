/*
 * Holds the run state shared by start-up, frame loop and shutdown, with the game file behind
 * accessors that tell "none" from a stored path.
 */
#include "runner/runner_state.h"

#include <cstdio>
#include <cstdlib>

int32_t Runner_ExitCode = 0;
std::string Runner_CommandLine;
bool Runner_RestartPending = false;
bool Run_Running = false;
bool Run_Paused = false;
bool Run_QuitAsked = false;

namespace {
bool g_hasGameFile = false;
std::string g_gameFile;
PendingGameChange g_gameChange;
}  // namespace

const char* Runner_GameFile() {
  // Points into g_gameFile, so setting or clearing the file can invalidate it.
  return g_hasGameFile ? g_gameFile.c_str() : nullptr;
}

void Runner_SetGameFile(const std::string& path) {
  g_gameFile = path;
  g_hasGameFile = true;
}

void Runner_ClearGameFile() {
  g_gameFile.clear();
  g_hasGameFile = false;
}

PendingGameChange& Runner_PendingGameChange() {
  return g_gameChange;
}

std::string Runner_ExecutablePath;

void Runner_Exit(int code) {
  // Throwing unwinds the stack, so destructors run, which std::exit would skip for locals.
  throw RunnerExit{code};
}

SkeletonLoadErrors& Runner_SkeletonLoadErrors() {
  static SkeletonLoadErrors errors;
  return errors;
}
