// The life cycle of the process: one-time initialisation, the logged start-up stages, the main
// loop, the end of the game, shutdown and the restart cycle.
#pragma once

// Runs passes of the life cycle until no restart is pending; returns the exit code.
int Runner_Main();

void Runner_InitSubsystems();
void Runner_StartUp();
bool DoTheWork();
void Runner_EndGame();
void Runner_Shutdown();
void Runner_PrepareRestart();
void Runner_FreeStartupData();
void Runner_InitCaptions();
