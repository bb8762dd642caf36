// Text and parsing helpers of the compiled-code interface and the interpreter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rvalue.h"

// Heap copy (free with Runtime_Free); null gives null.
char* String_Duplicate(const char* text);
// a followed by b; a copy of the other when one is null; null when both are.
char* String_Concat(const char* a, const char* b);
size_t String_BoundedLength(const char* text, size_t n);
const char* String_EmptyText();
// Writes value in radix (2..36) into buffer, which must hold 66 bytes.
void Text_FromIntRadix(int64_t value, char* buffer, int radix);
void Runtime_Free(void* block);

bool Text_ToBool(const char* text, uint8_t* out);
bool Text_ToReal(const char* text, double* out);
// Saturates to the int32 range (strtol is 64-bit here).
bool Text_ToInt32(const char* text, int32_t* out);
bool Text_ToInt64(const char* text, int64_t* out);

// Decodes an interpreter operand at position; returns the position after it. end bounds the read:
// an operand that would run past it writes nothing and consumes nothing.
const uint8_t* VM_ReadOperand(RValue* out, int typeCode, const uint8_t* position, const uint8_t* end);
