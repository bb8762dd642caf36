// Reading the data file's header and options chunk, options.ini beside the data file, and the
// preparation of the loaded game.
#pragma once

#include <cstdint>
#include <string>

#include "world/game_header.h"

// Header pass: the fields the window and the built-in registration need.
void GameHeader_ReadHeaderPass(uint32_t body, uint32_t length);
// Full pass reader.
void GEN8_Load(uint32_t body, uint32_t length);
bool OPTN_Load(uint32_t body, uint32_t length);
void OptionDefaults_Set();
// Reads options.ini at path when it exists.
void Options_ReadIniFile(const std::string& path);
// Called with the parsed options.ini (the window area reads its virtual buttons); null for none.
class IniFile;
extern void (*Options_IniLoadedHook)(const IniFile& ini);

// The frame-wait sleep margin in milliseconds (-sleepmargin, options.ini, @@SleepMargin).
int32_t Runner_SleepMargin();

bool Runner_InitGraphics();
void Run_InitGameValues();
bool PrepareGame();

// Registers every built-in family (called by the header pass).
void InitARSFunctions();
