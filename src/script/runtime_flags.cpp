/*
 * Start values of the runtime's switches, in force until start-up code changes them.
 */
#include "script/runtime_flags.h"

bool Code_CompiledCode = true;
bool Program_CompiledBuild = true;
bool Code_ChunkRead = false;
int32_t Code_BytecodeVersion = 17;
bool Code_ScriptObjectLibrary = false;
bool Game_Version2 = false;
bool Game_SteamEnabled = false;
