/*
 * Converts bytes to Base64 text and back, with size functions that let callers allocate the output
 * first. Encoding turns three bytes into four characters and pads the last group. Decoding looks
 * characters up in a reverse table built at compile time, where a negative entry ends the text. It
 * runs a fast loop over whole groups and then a careful one for what is left, both sharing the
 * same write position.
 */
#include "core/base64.h"

#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct ReverseTable {
  int8_t value[256];
};

// -1 for every byte that ends the decoding ("=", the terminator, anything outside the alphabet).
constexpr ReverseTable MakeReverse() {
  ReverseTable t{};
  for (int i = 0; i < 256; ++i) t.value[i] = -1;
  for (int i = 0; i < 64; ++i) t.value[static_cast<uint8_t>(kAlphabet[i])] = int8_t(i);
  return t;
}
constexpr ReverseTable kReverse = MakeReverse();

// The cast matters where char is signed: a byte above 127 would otherwise be a negative index.
inline int Decode6(char c) {
  return kReverse.value[static_cast<uint8_t>(c)];
}

}  // namespace

int64_t Base64_EncodedSize(int64_t length) {
  // For 4 bytes this is (4 + 2) / 3 * 4 + 1 = 9: two groups and the terminator.
  return length <= 0 ? 1 : (length + 2) / 3 * 4 + 1;
}

void Base64_Encode(const void* bytes, int64_t length, char* out) {
  if (!out) return;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  if (!in) length = 0;
  int64_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = kAlphabet[v & 63];
  }
  const int64_t rest = length - i;
  if (rest > 0) {
    const uint32_t v = uint32_t(in[i]) << 16 | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0);
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
  *out = '\0';
}

int32_t Base64_DecodedSize(const char* text) {
  if (!text) return 0;
  const size_t n = strlen(text);
  if (n == 0) return 0;
  const size_t m = (n + 3) / 4 * 4;
  // Counts 3 bytes for each group before the last. For "TWE=" m is 4, so size starts at 0, and the
  // loop adds one each for W and E and stops at "=", giving 2.
  int64_t size = int64_t(3 * (m - 4) / 4);
  // The last group's characters after its first, up to the first one that ends the text; the
  // terminator at position n is the last that may be looked at.
  for (size_t pos = m - 3; pos <= m && pos <= n; ++pos) {
    if (Decode6(text[pos]) < 0) break;
    ++size;
  }
  return size > INT32_MAX ? INT32_MAX : int32_t(size);
}

int32_t Base64_Decode(const char* text, int32_t capacity, void* out, bool terminate) {
  if (!text || !out || capacity <= 0) return 0;
  uint8_t* dst = static_cast<uint8_t*>(out);
  const int32_t limit = terminate ? capacity - 1 : capacity;
  int32_t written = 0;
  auto put = [&](uint8_t b) {
    if (written < limit) dst[written++] = b;
  };
  const char* p = text;
  // Whole groups while they fit, without the per-byte checks.
  while (written + 3 <= limit) {
    const int a = Decode6(p[0]);
    if (a < 0) break;
    const int b = Decode6(p[1]);
    if (b < 0) break;
    const int c = Decode6(p[2]);
    if (c < 0) break;
    const int d = Decode6(p[3]);
    if (d < 0) break;
    const uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
    dst[written] = uint8_t(v >> 16);
    dst[written + 1] = uint8_t(v >> 8);
    dst[written + 2] = uint8_t(v);
    written += 3;
    p += 4;
  }
  int quad[4];
  int count = 0;
  for (;; ++p) {
    const int v = Decode6(*p);
    if (v < 0) break;
    quad[count++] = v;
    if (count == 4) {
      put(uint8_t(quad[0] << 2 | quad[1] >> 4));
      put(uint8_t((quad[1] & 15) << 4 | quad[2] >> 2));
      put(uint8_t((quad[2] & 3) << 6 | quad[3]));
      // count stays 4 here, which keeps the partial group code below from running.
      if (written >= limit) break;  // the rest could not be written anyway
      count = 0;
    }
  }
  if (count > 0 && count < 4) {
    for (int i = count; i < 4; ++i) quad[i] = 0;
    const uint8_t b[3] = {uint8_t(quad[0] << 2 | quad[1] >> 4), uint8_t((quad[1] & 15) << 4 | quad[2] >> 2),
                          uint8_t((quad[2] & 3) << 6 | quad[3])};
    // Two leftover characters give one byte and three give two; a single one holds only 6 bits and
    // gives none.
    for (int i = 0; i < count - 1; ++i) put(b[i]);
  }
  if (terminate && written < capacity) dst[written] = 0;
  return written;
}
