/*
 * Copies and joins C strings on the malloc heap, converts between text and numbers, and decodes
 * interpreter operands into RValues. The number parsers report success as soon as a leading part
 * of the text parses, so "12abc" reads as 12 and the rest is ignored.
 */
#include "script/code_text.h"

#include <strings.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

char* String_Duplicate(const char* text) {
  if (text == nullptr) return nullptr;
  size_t n = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  std::memcpy(copy, text, n + 1);
  return copy;
}

char* String_Concat(const char* a, const char* b) {
  if (a == nullptr) return String_Duplicate(b);
  if (b == nullptr) return String_Duplicate(a);
  size_t na = std::strlen(a), nb = std::strlen(b);
  char* out = static_cast<char*>(std::malloc(na + nb + 1));
  std::memcpy(out, a, na);
  std::memcpy(out + na, b, nb + 1);
  return out;
}

// The text needs no terminator within the first n bytes; n is the answer when none is found there.
size_t String_BoundedLength(const char* text, size_t n) {
  const void* z = std::memchr(text, 0, n);
  return z != nullptr ? static_cast<size_t>(static_cast<const char*>(z) - text) : n;
}

const char* String_EmptyText() {
  return "";
}

void Runtime_Free(void* block) {
  std::free(block);
}

void Text_FromIntRadix(int64_t value, char* buffer, int radix) {
  if (radix < 2 || radix > 36) radix = 10;
  // The longest case is radix 2: 64 digits, with a sign and a terminator making the 66 bytes the
  // caller's buffer needs.
  char tmp[66];
  int n = 0;
  bool negative = value < 0;
  // Negating as unsigned keeps the lowest int64 value defined; its magnitude, 2^63, does not fit
  // in int64_t.
  uint64_t u = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // Digits come out lowest first and are reversed below. The body runs at least once, so 0 gives
  // "0"; -255 in radix 16 gives "-ff".
  do {
    int d = static_cast<int>(u % static_cast<uint64_t>(radix));
    tmp[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    u /= static_cast<uint64_t>(radix);
  } while (u != 0);
  int k = 0;
  if (negative) buffer[k++] = '-';
  while (n > 0) buffer[k++] = tmp[--n];
  buffer[k] = 0;
}

bool Text_ToReal(const char* text, double* out) {
  char* end = nullptr;
  *out = std::strtod(text, &end);
  return end != text;
}

bool Text_ToInt32(const char* text, int32_t* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  // "3000000000" becomes 2147483647 and still counts as parsed.
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *out = static_cast<int32_t>(v);
  return end != text;
}

bool Text_ToInt64(const char* text, int64_t* out) {
  char* end = nullptr;
  *out = std::strtoll(text, &end, 10);
  return end != text;
}

// Numbers are tried first and must exceed 0.5, so "0.5" and "-1" give 0. The words match in any
// letter case but only as the whole text. On failure out is left unchanged.
bool Text_ToBool(const char* text, uint8_t* out) {
  double d = 0;
  if (Text_ToReal(text, &d)) {
    *out = d > 0.5 ? 1 : 0;
    return true;
  }
  if (strcasecmp(text, "true") == 0) {
    *out = 1;
    return true;
  }
  if (strcasecmp(text, "false") == 0) {
    *out = 0;
    return true;
  }
  return false;
}

// p must not be past end, or the unsigned count of remaining bytes wraps. Whatever out held is
// overwritten without being released.
const uint8_t* VM_ReadOperand(RValue* out, int typeCode, const uint8_t* p, const uint8_t* end) {
  auto fits = [&](size_t n) { return static_cast<size_t>(end - p) >= n; };
  switch (typeCode) {
    case 0:
      if (!fits(8)) return p;
      std::memcpy(&out->real, p, 8);
      out->kind = VALUE_REAL;
      return p + 8;
    case 1: {
      if (!fits(4)) return p;
      float f;
      std::memcpy(&f, p, 4);
      out->real = f;
      out->kind = VALUE_REAL;
      return p + 4;
    }
    case 2: {
      if (!fits(4)) return p;
      int32_t i;
      std::memcpy(&i, p, 4);
      out->real = i;
      out->kind = VALUE_REAL;
      return p + 4;
    }
    case 3: {
      if (!fits(8)) return p;
      int64_t i;
      std::memcpy(&i, p, 8);
      // Integers beyond 2^53 in magnitude can lose low bits in the double.
      out->real = static_cast<double>(i);
      out->kind = VALUE_REAL;
      return p + 8;
    }
    case 4: {
      if (!fits(4)) return p;
      int32_t i;
      std::memcpy(&i, p, 4);
      out->real = i;
      out->kind = VALUE_BOOL;
      return p + 4;
    }
    case 5:
      if (!fits(16)) return p;
      // The bytes are a whole RValue, kind and flags included, copied without taking a reference.
      std::memcpy(static_cast<void*>(out), p, 16);
      return p + 16;
    case 6: {
      if (!fits(8)) return p;
      void* s;
      std::memcpy(&s, p, 8);
      // The operand holds the pointer itself; the string is not copied.
      out->ptr = s;
      out->kind = VALUE_STRING;
      return p + 8;
    }
    case 9:
      // Undefined takes no operand bytes, so the returned position matches that of an operand that
      // did not fit.
      out->i64 = 0;
      out->flags = 0;
      out->kind = VALUE_UNDEFINED;
      return p;
    default:
      return p;
  }
}
