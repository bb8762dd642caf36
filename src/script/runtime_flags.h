// Process-wide switches of the script runtime. The runner sets them while it reads the command
// line and the data file's header; the script area only reads them.
#pragma once

#include <cstdint>

#include "core/code_call_word.h"

// Every code entry and script binds to the compiled-code table (always so in this program).
extern bool Code_CompiledCode;
// The program carries its game code compiled (the game does); a build without it (tests of
// interpreted games) runs the CODE chunk's bytecode instead.
extern bool Program_CompiledBuild;
// -oldexec: code entries run nothing and report success.
inline constexpr bool& Code_ExecutionOff = Code_CallWord.executionOff;
// -trace (or options.ini Trace): each code entry writes "script = NAME" on the debug console
// when it runs, so a log shows which events and scripts ran.
inline constexpr bool& Code_TraceEntries = Code_CallWord.traceEntries;
// A CODE chunk was read from the data file.
extern bool Code_ChunkRead;
// The data file's bytecode (format) version; 15 and above select the newer CODE/FUNC/VARI forms.
extern int32_t Code_BytecodeVersion;
// Option bit 15 of the data file: the script-object-library flag.
extern bool Code_ScriptObjectLibrary;
// Header major version 2 or more: a version-2 game.
extern bool Game_Version2;
// Steam is enabled (-steam or the data file's Steam flag from an earlier load).
extern bool Game_SteamEnabled;
