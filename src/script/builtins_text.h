// Cores of the string built-ins, on UTF-8 byte texts. Positions are 1-based character positions
// as scripts see them, counts are characters. Results are appended to (or written into) a caller's
// buffer so a built-in can reuse one scratch string across calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

size_t String_Length(std::string_view s);
// The character at position pos (below 1 means 1), re-encoded; empty past the end.
void String_CharAt(std::string_view s, int32_t pos, std::string& out);
// The code point at position pos (below 1 means 1); -1 past the end.
int64_t String_OrdAt(std::string_view s, int32_t pos);
// First code point; 0 for an empty text.
uint32_t String_Ord(std::string_view s);
void String_Chr(int32_t c, std::string& out);
void String_AnsiChar(int32_t b, std::string& out);
// Byte at index clamp(pos - 1, 0, length - 1); 0 for an empty text.
int32_t String_ByteAt(std::string_view s, int32_t pos);
// False when pos - 1 lies outside the text; out is then a plain copy.
bool String_SetByteAt(std::string_view s, int32_t pos, int32_t byte, std::string& out);
void String_Copy(std::string_view s, int32_t pos, int32_t count, std::string& out);
void String_Delete(std::string_view s, int32_t pos, int32_t count, std::string& out);
void String_Insert(std::string_view substr, std::string_view s, int32_t pos, std::string& out);
// wellFormed: the text's record of bytes known to be well-formed UTF-8 (see Utf8_FindSubstring).
int64_t String_Pos(std::string_view substr, std::string_view s, int32_t* wellFormed = nullptr);
int64_t String_PosExt(std::string_view substr, std::string_view s, int32_t start);
// Where a walk over one text last stood: a character index and its byte offset.
struct PosExtHint {
  size_t charPos = 0;
  size_t bytePos = 0;
};
// String_PosExt that steps to start from the hint when the hint is at or before it, and leaves
// the hint at the match, so a walk from match to match is linear. The hint must come from calls
// on this same text (or be fresh).
int64_t String_PosExtHinted(std::string_view substr, std::string_view s, int32_t start, PosExtHint* hint,
                            int32_t* wellFormed = nullptr);
int64_t String_LastPos(std::string_view substr, std::string_view s);
int64_t String_LastPosExt(std::string_view substr, std::string_view s, int32_t start);
int64_t String_Count(std::string_view substr, std::string_view s);
void String_Replace(std::string_view s, std::string_view substr, std::string_view newstr, bool all,
                    std::string& out);
// The same walking character by character (the reference the byte search must agree with).
void String_ReplaceByCharacters(std::string_view s, std::string_view substr, std::string_view newstr, bool all,
                                std::string& out);
// False when the result would be longer than a counted string can hold; out is then empty.
bool String_Repeat(std::string_view s, int32_t count, std::string& out);
// Case mapping by the user's default locale (a per-thread locale object; the process locale is
// not touched).
void String_Lower(std::string_view s, std::string& out);
void String_Upper(std::string_view s, std::string& out);
enum StringFilter { FILTER_LETTERS = 1, FILTER_DIGITS = 2, FILTER_LETTERSDIGITS = 3 };
void String_Filter(std::string_view s, int filter, std::string& out);
// Fixed-point text, right-aligned to total + decimals + 1 characters (total without decimals).
void String_Format(double value, int32_t total, int32_t decimals, std::string& out);
void String_HashToNewline(std::string_view s, std::string& out);
