/*
 * Small helpers that scan text byte by byte, which works for UTF-8 because '#', '\' and '/' never
 * occur inside a multi-byte character. Null text gives an empty or zero result.
 */
#include "core/support.h"

#include <climits>
#include <cstdlib>
#include <cstring>

std::optional<std::string> Env_GetUtf8(const char* name) {
  if (name == nullptr || name[0] == '\0') return std::nullopt;
  const char* value = getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string Path_Directory(const char* path, bool keepSeparator) {
  if (path == nullptr) return std::string();
  const char* last = nullptr;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') last = p;
  }
  if (last == nullptr) return std::string();
  return std::string(path, static_cast<size_t>(last - path) + (keepSeparator ? 1 : 0));
}

uint32_t NextPowerOfTwo(uint32_t n) {
  // Copying the top bit of n - 1 into every lower bit gives one less than the result: 5 goes to 4,
  // 7, then 8. The decrement keeps 8 at 8.
  --n;
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  return n + 1;
}

int32_t Utf8_CountCodePoints(const char* text) {
  if (text == nullptr) return 0;
  int64_t count = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if ((*p & 0xC0) != 0x80) ++count;
  }
  return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

int32_t Text_HashToNewline(char* text, bool version2Game) {
  if (text == nullptr) return 0;
  if (version2Game) return Utf8_CountCodePoints(text);
  char* out = text;
  int64_t count = 0;
  bool afterBackslash = false;
  for (char* in = text; *in != '\0';) {
    // One code point: a lead byte and its continuation bytes.
    size_t len = 1;
    while (in[len] != '\0' && (static_cast<unsigned char>(in[len]) & 0xC0) == 0x80) ++len;
    if (*in == '#') {
      if (afterBackslash) {
        // The backslash is already written and counted, so it is overwritten without another
        // count: "a\#b" becomes "a#b" and counts 3.
        out[-1] = '#';
      } else {
        *out++ = '\n';
        ++count;
      }
      afterBackslash = false;
    } else {
      afterBackslash = *in == '\\';
      // Once an escape has shortened the text, out trails in and the ranges may overlap, which
      // memcpy would not allow.
      memmove(out, in, len);
      out += len;
      ++count;
    }
    in += len;
  }
  *out = '\0';
  return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}
