// The life cycle of the process: one-time initialisation, the logged start-up stages, the main
// loop, the end of the game, shutdown and the restart cycle.
#pragma once

#include <functional>

// Runs passes of the life cycle until no restart is pending; returns the exit code.
int Runner_Main();

void Runner_InitSubsystems();
void Runner_StartUp();
bool DoTheWork();
void Runner_EndGame();
void Runner_Shutdown();
// One stage of a pass as Runner_Main runs it: a fatal path ends the pass (the exit code set), and
// the first uncaught script error of a pass is reported; false when the stage did not finish.
bool Runner_GuardedStage(const std::function<void()>& stage);
// Whether a stage of this pass ended on an uncaught script error (Runner_Main clears it at the
// start of each pass; a harness that runs passes itself clears it with Runner_ClearEndingOnError).
bool Runner_EndingOnError();
void Runner_ClearEndingOnError();
void Runner_PrepareRestart();
void Runner_FreeStartupData();
void Runner_InitCaptions();
