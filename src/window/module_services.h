// Module services that need the loaded game: the program and save folders, the start-up splash,
// the data-file format the consoles follow, and what the crash report reads of the script runtime.
#pragma once

#include <cstdint>
#include <string>

// The folder of the data file with a trailing '/'; "./" when its path has no folder.
const std::string& GetProgramDirectory();
// The save area (empty while the game has no name); "SavePrePend = %s" goes to the trace console
// the first time.
const std::string& GetSaveDirectory();
// Forget the cached folders (a new data file, tests).
void ModuleServices_Reset();

// Information flag 0x10000 or a "splash.png" in the bundle.
bool Splash_Wanted();
// n >= 0 draws the splash over the back buffer for one frame of the start-up loop; n < 0 frees it.
void Splash_Show(int32_t n);
// The start-up splash loop: five frames, skipped headless or when no splash is wanted.
void Runner_Splash();
int32_t Splash_DrawCount();

// The crash report's view of the script runtime (safe inside a signal handler).
bool ModuleServices_ScriptFrame(int32_t depth, const char** name, int32_t* line);
const char* ModuleServices_FailingFunction();
