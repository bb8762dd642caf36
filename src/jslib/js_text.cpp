#include "jslib/js_text.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "jslib/js_convert.h"

uint32_t JS_Utf8DecodeStep(const char** cursor) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*cursor);
  uint32_t c = p[0];
  int extra = 0;
  if (c >= 0xF0) {
    c &= 0x07;
    extra = 3;
  } else if (c >= 0xE0) {
    c &= 0x0F;
    extra = 2;
  } else if (c >= 0xC0) {
    c &= 0x1F;
    extra = 1;
  }
  ++p;
  for (int i = 0; i < extra && *p != 0; ++i) c = (c << 6) | (*p++ & 0x3F);
  *cursor = reinterpret_cast<const char*>(p);
  return c;
}

int JS_Utf8Encode(char* w, uint32_t c) {
  if (c < 0x80) {
    w[0] = char(c);
    return 1;
  }
  if (c < 0x800) {
    w[0] = char(0xC0 | (c >> 6));
    w[1] = char(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    w[0] = char(0xE0 | (c >> 12));
    w[1] = char(0x80 | ((c >> 6) & 0x3F));
    w[2] = char(0x80 | (c & 0x3F));
    return 3;
  }
  w[0] = char(0xF0 | (c >> 18));
  w[1] = char(0x80 | ((c >> 12) & 0x3F));
  w[2] = char(0x80 | ((c >> 6) & 0x3F));
  w[3] = char(0x80 | (c & 0x3F));
  return 4;
}

C_UTF16String::C_UTF16String(const char* utf8) {
  int32_t n = 0;
  for (const char* p = utf8; *p;) n += JS_Utf8DecodeStep(&p) > 0xFFFF ? 2 : 1;
  length = n;
  units = static_cast<uint16_t*>(MM_ALLOC(sizeof(uint16_t) * size_t(n > 0 ? n : 1)));
  int32_t k = 0;
  for (const char* p = utf8; *p && k < n;) {
    const uint32_t c = JS_Utf8DecodeStep(&p);
    if (c < 0x10000) {
      units[k++] = uint16_t(c);
    } else {
      units[k++] = uint16_t(0xD800 + ((c - 0x10000) >> 10));
      if (k < n) units[k++] = uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
}

C_UTF16String::~C_UTF16String() {
  MM_FREE(units);
}

void C_UTF16String::SubstringToUtf8(RValue* out, int32_t first, int32_t count) const {
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first > length) first = length;
  if (count > length - first) count = length - first;
  std::vector<char> buf(size_t(count) * 6 + 1, 0);
  char* w = buf.data();
  const int32_t end = first + count;
  for (int32_t i = first; i < end; ++i) {
    uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < end) {
      const uint32_t next = units[i + 1];
      if (next >= 0xDC00 && next <= 0xDFFF) {
        u = (u - 0xD800) * 0x400 + (next - 0xDC00) + 0x10000;
        ++i;
      } else {
        // The held high surrogate is dropped for the unit that follows it.
        continue;
      }
    }
    w += JS_Utf8Encode(w, u);
  }
  RValue_InitStringN(out, buf.data(), size_t(w - buf.data()));
}

uint16_t JS_Utf16UnitAt(const char* text, int32_t k) {
  int32_t at = 0;
  for (const char* p = text; *p;) {
    const uint32_t c = JS_Utf8DecodeStep(&p);
    if (c < 0x10000) {
      if (at == k) return uint16_t(c);
      ++at;
    } else {
      if (at == k) return uint16_t(0xD800 + ((c - 0x10000) >> 10));
      if (at + 1 == k) return uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
      at += 2;
    }
  }
  return 0;
}

int32_t JS_MatchAt(const char* s, int32_t q, const char* r) {
  const size_t ls = std::strlen(s), lr = std::strlen(r);
  if (q < 0 || size_t(q) + lr > ls) return -1;
  return std::memcmp(s + q, r, lr) == 0 ? q + int32_t(lr) : -1;
}

void JS_IntegerDigits(double x, char* out, int radix) {
  char scratch[1280];
  int n = 0;
  do {
    const double d = std::fmod(x, radix);
    scratch[n++] = kJSDigitsLower[int(d)];
    x = std::floor(x / radix);
  } while (x > 0 && n < int(sizeof scratch));
  for (int i = 0; i < n; ++i) out[i] = scratch[n - 1 - i];
  out[n] = 0;
}

void JS_FractionDigits(double x, char* out, int radix, int maxDigits) {
  int n = 0;
  while (x > 0 && n < maxDigits) {
    x *= radix;
    const double digit = std::floor(x);
    out[n++] = kJSDigitsLower[int(digit)];
    x -= digit;
  }
  out[n] = 0;
}
