// UTF-8 routines shared by the string built-ins and by code that counts character positions.
// Nothing here validates UTF-8: a character's length comes from its lead byte alone (below 0x80
// one byte, (b & 0xF8) == 0xF0 four, bit 0x20 set three, else two), so malformed text is walked by
// the same rule. A character whose lead byte claims more bytes than the text has left ends at the
// end of the text; no routine reads past the bytes it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline int Utf8_CharLen(uint8_t b) {
  if (b < 0x80) return 1;
  if ((b & 0xF8) == 0xF0) return 4;
  if (b & 0x20) return 3;
  return 2;
}

// Byte length of the character at p, cut at end.
inline size_t Utf8_CharBytes(const char* p, const char* end) {
  const size_t n = size_t(Utf8_CharLen(uint8_t(*p)));
  const size_t left = size_t(end - p);
  return n < left ? n : left;
}

// From p, the first byte that is not ASCII or equals stop (every byte of an ASCII run is a
// character start, so this skips whole characters); end when there is none.
const char* Utf8_SkipAscii(const char* p, const char* end, unsigned char stop);

// Number of characters.
size_t Utf8_Length(std::string_view s);
// Decodes the character at p and moves p past it; p must be below end. Missing trailing bytes
// decode as 0.
uint32_t Utf8_NextCodePoint(const char*& p, const char* end);
// Appends the encoding of c (1 to 4 bytes, no checks for surrogates or range).
void Utf8_PutCodePoint(std::string& out, uint32_t c);
// Writes the encoding of c at w (room for 4 bytes) and returns the byte count.
int Utf8_EncodeCodePoint(char* w, uint32_t c);
// Compares the first n characters by code point: 0 when equal, else the difference of the first
// differing code points. A text that ends early compares as 0 (its terminator).
int Utf8_CompareN(std::string_view a, std::string_view b, size_t n);
// The same over whole texts after tolower on each code point.
int Utf8_CompareNoCase(std::string_view a, std::string_view b);
// Byte offset of the first character position at which hay holds needle (compared over the
// needle's characters), or npos. An empty needle is found at offset 0. When chars is given it
// receives the number of characters before the offset (unset for npos). wellFormed, when given,
// holds how many bytes at the start of hay are known to be well-formed (0 when nothing is known;
// raised as the search checks more), so that searches of an unchanging text check it once.
size_t Utf8_FindSubstring(std::string_view hay, std::string_view needle, size_t* chars = nullptr,
                          int32_t* wellFormed = nullptr);
// Byte offset of the first occurrence of needle's bytes in hay, or npos; an empty needle is found
// at 0.
size_t Utf8_FindBytes(std::string_view hay, std::string_view needle);
// The widest vectors the byte searches may use (512, 256, or 0 for plain loops), so that tests
// run every path on a machine that has the widest; the default is the widest the processor has.
void Utf8_LimitSearchWidth(int bits);
// Offsets of the matches of needle's bytes (not empty) from offset from on, each starting at or
// after the end of the one before, into out (at most cap); returns how many.
size_t Utf8_FindAllBytes(std::string_view hay, std::string_view needle, size_t from, size_t* out, size_t cap);
// The same, also giving the number of bytes before the offset (the whole text when not found) that
// are not continuation bytes: the character count there when that part is well-formed.
size_t Utf8_FindBytesCounting(std::string_view hay, std::string_view needle, size_t* starts);
// The same comparing character by character, as any text needs.
size_t Utf8_FindSubstringLenient(std::string_view hay, std::string_view needle);
// Length of the longest prefix of s that is well-formed UTF-8 (no overlong forms, no stray or
// missing continuation bytes), counting its characters into *chars. Over well-formed text bytes
// and characters agree: equal bytes are equal characters, and a byte match of a well-formed
// needle starts a character.
size_t Utf8_ValidPrefix(std::string_view s, size_t* chars);
// Byte offset of the last character equal to c1 or c2, scanning back from the end, or npos.
size_t Utf8_FindLastOf2(std::string_view s, uint32_t c1, uint32_t c2);
// Byte offset of character index i (0-based), or s.size() when i is at or past the end.
size_t Utf8_OffsetOfChar(std::string_view s, size_t i);
// Start of the character before offset off (continuation bytes 0x80..0xBF are stepped over).
size_t Utf8_PrevChar(std::string_view s, size_t off);
