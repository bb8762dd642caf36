// The runtime's one high-score table: ten places, values in descending order, stored as
// "hiscore.dat" in the save area.
//
// File layout, little-endian: "HISC", int32 total file length, then ten entries of
// { int32 name length n (0 for no name), n name bytes, (4 - n % 4) % 4 bytes 0xF0, int32 value }.
#pragma once

#include <cstdint>
#include <string>

constexpr int kHighScorePlaces = 10;
constexpr int32_t kHighScoreMaxNameLength = 256;

void HighScore_Reset();
void HighScore_Clear();
// Inserts below equal values; false when the value beats no place.
bool HighScore_Add(const char* name, int32_t value);
// Places 1 to 10; "" and 0 outside them or for a place without a name.
const char* HighScore_Name(int place);
int32_t HighScore_Value(int place);
bool HighScore_Changed();

bool HighScore_LoadFile(const std::string& path);
bool HighScore_SaveFile(const std::string& path);
// The same against "hiscore.dat" in the save area.
void HighScore_Load();
void HighScore_SaveOnExit();

// The script built-ins highscore_add, highscore_clear, highscore_name and highscore_value, handed
// over by name (Builtin_Provide) to the family that registers their rows.
void HighScore_ProvideBuiltins();
