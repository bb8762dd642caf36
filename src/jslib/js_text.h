// Text machinery of the object library: script strings are UTF-8, the String methods count
// UTF-16 code units. Texts are trusted to be well-formed UTF-8 (no validation).
#pragma once

#include <cstdint>

#include "core/rvalue.h"
#include "core/value_ops.h"

// The UTF-16 form of a text, kept by String objects under "[[PrimitiveValue_UTF16]]" as an owned
// pointer value so that indexing by unit does not decode the text again.
class C_UTF16String : public OwnedObject {
 public:
  explicit C_UTF16String(const char* utf8);
  ~C_UTF16String() override;
  C_UTF16String(const C_UTF16String&) = delete;
  C_UTF16String& operator=(const C_UTF16String&) = delete;

  // out = a new string of units [first, first + count) in UTF-8; a lone surrogate is written as
  // its own three-byte sequence.
  void SubstringToUtf8(RValue* out, int32_t first, int32_t count) const;

  uint16_t* units = nullptr;
  int32_t length = 0;
};

// Decodes the code point at *cursor and advances it.
uint32_t JS_Utf8DecodeStep(const char** cursor);
// The code unit at index k of a UTF-8 text; 0 past the end.
uint16_t JS_Utf16UnitAt(const char* text, int32_t k);
// The end byte position of a match of sought at byte q of text, or -1.
int32_t JS_MatchAt(const char* text, int32_t q, const char* sought);
// Digits of a non-negative integral double in the radix, most significant first.
void JS_IntegerDigits(double x, char* out, int radix);
// Digits of a fraction in the radix; at most maxDigits of them (a non-ending expansion is cut).
void JS_FractionDigits(double x, char* out, int radix, int maxDigits);
// Appends the UTF-8 encoding of a code point (1 to 4 bytes) at w; answers the byte count.
int JS_Utf8Encode(char* w, uint32_t c);
