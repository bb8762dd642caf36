#include "script/builtins_utf8.h"

#include <cstring>
#include <cwctype>

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kLowBits = 0x0101010101010101ull;

inline uint64_t Load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

}  // namespace

const char* Utf8_SkipAscii(const char* p, const char* end, unsigned char stop) {
  const uint64_t pattern = kLowBits * stop;
  while (end - p >= 8) {
    const uint64_t w = Load8(p);
    const uint64_t x = w ^ pattern;
    // High bit set in a byte that is non-ASCII or (for ASCII bytes) equal to stop.
    const uint64_t hit = (w | ((x - kLowBits) & ~x)) & kHighBits;
    if (hit) return p + (__builtin_ctzll(hit) >> 3);
    p += 8;
  }
  while (p < end && static_cast<unsigned char>(*p) < 0x80 && static_cast<unsigned char>(*p) != stop) ++p;
  return p;
}

size_t Utf8_Length(std::string_view s) {
  const char* p = s.data();
  const char* end = p + s.size();
  size_t n = 0;
  while (p < end) {
    // ASCII runs: eight characters a word.
    while (end - p >= 8 && (Load8(p) & kHighBits) == 0) {
      p += 8;
      n += 8;
    }
    if (p >= end) break;
    p += uint8_t(*p) < 0x80 ? 1 : Utf8_CharBytes(p, end);
    ++n;
  }
  return n;
}

uint32_t Utf8_NextCodePoint(const char*& p, const char* end) {
  const uint8_t b = uint8_t(*p);
  const int len = Utf8_CharLen(b);
  auto at = [&](int i) -> uint32_t { return p + i < end ? uint8_t(p[i]) : 0u; };
  uint32_t c;
  switch (len) {
    case 1:
      c = b;
      break;
    case 2:
      c = ((b & 0x1Fu) << 6) | (at(1) & 0x3F);
      break;
    case 3:
      c = ((b & 0x0Fu) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F);
      break;
    default:
      c = ((b & 0x07u) << 18) | ((at(1) & 0x3F) << 12) | ((at(2) & 0x3F) << 6) | (at(3) & 0x3F);
      break;
  }
  p += Utf8_CharBytes(p, end);
  return c;
}

int Utf8_EncodeCodePoint(char* w, uint32_t c) {
  if (c < 0x80) {
    w[0] = char(c);
    return 1;
  }
  if (c < 0x800) {
    w[0] = char(0xC0 | ((c >> 6) & 0x1F));
    w[1] = char(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    w[0] = char(0xE0 | ((c >> 12) & 0x0F));
    w[1] = char(0x80 | ((c >> 6) & 0x3F));
    w[2] = char(0x80 | (c & 0x3F));
    return 3;
  }
  w[0] = char(0xF0 | ((c >> 18) & 0x07));
  w[1] = char(0x80 | ((c >> 12) & 0x3F));
  w[2] = char(0x80 | ((c >> 6) & 0x3F));
  w[3] = char(0x80 | (c & 0x3F));
  return 4;
}

void Utf8_PutCodePoint(std::string& out, uint32_t c) {
  char buf[4];
  out.append(buf, size_t(Utf8_EncodeCodePoint(buf, c)));
}

int Utf8_CompareN(std::string_view a, std::string_view b, size_t n) {
  const char *pa = a.data(), *ea = pa + a.size();
  const char *pb = b.data(), *eb = pb + b.size();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t ca = pa < ea ? Utf8_NextCodePoint(pa, ea) : 0;
    const uint32_t cb = pb < eb ? Utf8_NextCodePoint(pb, eb) : 0;
    if (ca != cb) return int(ca) - int(cb);
    if (ca == 0) return 0;
  }
  return 0;
}

int Utf8_CompareNoCase(std::string_view a, std::string_view b) {
  const char *pa = a.data(), *ea = pa + a.size();
  const char *pb = b.data(), *eb = pb + b.size();
  for (;;) {
    const uint32_t ca = pa < ea ? uint32_t(std::towlower(wint_t(Utf8_NextCodePoint(pa, ea)))) : 0;
    const uint32_t cb = pb < eb ? uint32_t(std::towlower(wint_t(Utf8_NextCodePoint(pb, eb)))) : 0;
    if (ca != cb) return int(ca) - int(cb);
    if (ca == 0) return 0;
  }
}

size_t Utf8_FindSubstring(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return 0;
  const size_t n = Utf8_Length(needle);
  const char* np = needle.data();
  const uint32_t first = Utf8_NextCodePoint(np, needle.data() + needle.size());
  // An ASCII character matches only an equal byte; a non-ASCII start can match anything its
  // decoding gives (malformed text included), so every such start is compared in full.
  const unsigned char stop = first < 0x80 ? static_cast<unsigned char>(first) : 0x80;
  const char* p = hay.data();
  const char* end = p + hay.size();
  const bool asciiNeedle =
      Utf8_SkipAscii(needle.data(), needle.data() + needle.size(), 0x80) == needle.data() + needle.size();
  while (p < end) {
    p = Utf8_SkipAscii(p, end, stop);
    if (p >= end) break;
    const size_t left = size_t(end - p);
    if (asciiNeedle && static_cast<unsigned char>(*p) < 0x80) {
      // Equal bytes are equal characters; unequal bytes can still decode equal only where the
      // text holds non-ASCII bytes, so only then is the full comparison needed.
      const size_t span = left < needle.size() ? left : needle.size();
      if (span == needle.size() && std::memcmp(p, needle.data(), span) == 0) return size_t(p - hay.data());
      if (Utf8_SkipAscii(p, p + span, 0x80) == p + span) {
        ++p;
        continue;
      }
    }
    if (Utf8_CompareN(std::string_view(p, left), needle, n) == 0) return size_t(p - hay.data());
    p += Utf8_CharBytes(p, end);
  }
  return std::string_view::npos;
}

size_t Utf8_PrevChar(std::string_view s, size_t off) {
  if (off == 0) return 0;
  --off;
  while (off > 0 && int8_t(s[off]) < -64) --off;
  return off;
}

size_t Utf8_FindLastOf2(std::string_view s, uint32_t c1, uint32_t c2) {
  size_t off = s.size();
  while (off > 0) {
    off = Utf8_PrevChar(s, off);
    const char* p = s.data() + off;
    const uint32_t c = Utf8_NextCodePoint(p, s.data() + s.size());
    if (c == c1 || c == c2) return off;
  }
  return std::string_view::npos;
}

size_t Utf8_OffsetOfChar(std::string_view s, size_t i) {
  const char* p = s.data();
  const char* end = p + s.size();
  while (i > 0 && p < end) {
    while (i >= 8 && end - p >= 8 && (Load8(p) & kHighBits) == 0) {
      p += 8;
      i -= 8;
    }
    if (i == 0) break;
    p += Utf8_CharBytes(p, end);
    --i;
  }
  return size_t(p - s.data());
}
