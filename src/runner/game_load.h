// Loading the data file: finding and reading it, the header pass, the chunk dispatch of the full
// pass (readers registered by the areas above take their tag's place), the language table and
// the debug-information file beside it.
#pragma once

#include <string>

#include "world/game_wad.h"

// Finds the data file, options.ini and the debug file, and reads the data file. Fatal paths end
// the process with exit code 1.
void RunnerLoadGame();
// True when path names a regular file this process can open for reading (checked without
// waiting: a FIFO or a folder is not a game file).
bool GameFile_IsReadable(const std::string& path);
// The header pass (VARI, the GEN chunk, STRG, CODE).
void GameWad_ReadHeader();
// The full pass: logs "LoadGameData()", dispatches every chunk; false when a chunk was unknown.
bool LoadGameData();
bool GameWad_ProcessChunks();
void GameWad_Free();

// Chunk readers owned here.
void LANG_Load(uint32_t body, uint32_t length);
void TXTR_Load(uint32_t body, uint32_t length);

// The debug-information file beside the data file (same container): DBGI {n, n code-to-entry
// indices, m, m record offsets}, SCPT and INST {count, offsets}; other chunks are passed over.
struct DebugWad {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> codeToEntry;
  std::vector<uint32_t> records;
  std::vector<uint32_t> scripts;
  std::vector<uint32_t> instances;
};
DebugWad& TheDebugWad();
// Reads the debug file's chunks; false (and nothing kept) when it is malformed.
bool DebugWad_ProcessChunks(std::vector<uint8_t> bytes);
// The record of a code index in the debug file, or null.
const uint8_t* Code_GetDebugInfo(int32_t codeIndex);

// Language table of LANG. The texts are views of the loaded file (which outlives the table):
// a file may point every key and string at one long text, and copies would multiply it.
struct LanguageTable {
  int32_t current = -1;
  std::vector<std::string_view> keys;
  struct Language {
    std::string_view name, region;
    std::vector<std::string_view> strings;
  };
  std::vector<Language> languages;
};
LanguageTable& Language_Table();
