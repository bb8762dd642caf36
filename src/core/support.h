// Small support routines: environment, path splitting, powers of two, '#'-to-newline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The variable's value, or nothing when it is not set. Names and values are UTF-8.
std::optional<std::string> Env_GetUtf8(const char* name);

// The part of path before its last '\' or '/', with that separator when keepSeparator; empty
// when the path has no separator (or is null).
std::string Path_Directory(const char* path, bool keepSeparator);

constexpr bool Platform_IsBigEndian() {
  return false;
}

// The smallest power of two >= n; 0 gives 0, and so does anything above 2^31 (no 32-bit power
// of two is large enough).
uint32_t NextPowerOfTwo(uint32_t n);

// In place: '#' becomes a line feed and "\#" a single '#'; answers the number of characters
// (UTF-8 code points) written. A version-2 game keeps its text as it is and gets the text's
// character count. Null gives 0.
int32_t Text_HashToNewline(char* text, bool version2Game);

// Code points in a UTF-8 text (continuation bytes are not counted), clamped to int32.
int32_t Utf8_CountCodePoints(const char* text);
