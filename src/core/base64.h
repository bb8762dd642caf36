// Base64 with the standard alphabet and "=" padding.
#pragma once

#include <cstdint>

// Bytes the encoding of length bytes takes, terminator included: 4 x ceil(length / 3) + 1.
int64_t Base64_EncodedSize(int64_t length);
// Writes the encoding and a terminating zero into out, which holds Base64_EncodedSize(length)
// bytes. A length of 0 or below writes only the terminator.
void Base64_Encode(const void* bytes, int64_t length, char* out);
// Bytes the text decodes to at most (0 for null or empty).
int32_t Base64_DecodedSize(const char* text);
// Decodes up to the end of the text, the first "=" or the first character outside the alphabet.
// Writes at most capacity bytes (capacity - 1 with terminate, which then adds a zero byte when
// there is room). Returns the bytes written, terminator not counted.
int32_t Base64_Decode(const char* text, int32_t capacity, void* out, bool terminate);
