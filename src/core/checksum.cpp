#include "core/checksum.h"

#include <cstring>

namespace {

// entry[0] is the standard reflected table; entry[k][i] is the register after entry[k-1][i] and
// one more zero byte, so that eight bytes can be folded in at once.
struct CrcTable {
  uint32_t entry[8][256];
};

CrcTable BuildTable() {
  CrcTable t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t.entry[0][i] = c;
  }
  for (int k = 1; k < 8; ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t prev = t.entry[k - 1][i];
      t.entry[k][i] = (prev >> 8) ^ t.entry[0][prev & 0xFFu];
    }
  }
  return t;
}

// Function-local static: built once, thread-safe, and no global constructor.
const CrcTable& Table() {
  static const CrcTable table = BuildTable();
  return table;
}

inline uint32_t Rotl(uint32_t x, int r) {
  return (x << r) | (x >> (32 - r));
}

}  // namespace

void Crc32_InitTable() {
  (void)Table();
}

uint32_t Crc32_Bytes(const void* bytes, int32_t length) {
  uint32_t reg = 0xFFFFFFFFu;
  if (!bytes || length <= 0) return reg;
  const auto& t = Table().entry;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  const uint8_t* end = p + length;
  // Eight bytes at a time (little-endian words), then the rest byte by byte.
  while (end - p >= 8) {
    uint32_t lo;
    uint32_t hi;
    memcpy(&lo, p, 4);
    memcpy(&hi, p + 4, 4);
    lo ^= reg;
    reg = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFFu] ^ t[2][(hi >> 8) & 0xFFu] ^ t[1][(hi >> 16) & 0xFFu] ^ t[0][hi >> 24];
    p += 8;
  }
  while (p != end) reg = (reg >> 8) ^ t[0][(reg ^ *p++) & 0xFFu];
  return reg;
}

uint32_t Crc32_Text(const char* text) {
  uint32_t reg = 0xFFFFFFFFu;
  if (!text) return reg;
  const uint32_t* t = Table().entry[0];
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p)
    reg = (reg >> 8) ^ t[(reg ^ *p) & 0xFFu];
  return reg;
}

uint32_t Hash_Murmur3(const void* bytes, uint32_t length, uint32_t seed) {
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  constexpr uint32_t c1 = 0xCC9E2D51u;
  constexpr uint32_t c2 = 0x1B873593u;
  uint32_t h = seed;
  const uint32_t blocks = length / 4;
  for (uint32_t i = 0; i < blocks; ++i) {
    uint32_t k;
    memcpy(&k, data + i * 4, 4);  // x86-64 is little-endian, as the hash wants
    k *= c1;
    k = Rotl(k, 15);
    k *= c2;
    h ^= k;
    h = Rotl(h, 13);
    h = h * 5 + 0xE6546B64u;
  }
  const uint8_t* tail = data + blocks * 4;
  uint32_t k = 0;
  switch (length & 3) {
    case 3:
      k ^= uint32_t(tail[2]) << 16;
      [[fallthrough]];
    case 2:
      k ^= uint32_t(tail[1]) << 8;
      [[fallthrough]];
    case 1:
      k ^= tail[0];
      k *= c1;
      k = Rotl(k, 15);
      k *= c2;
      h ^= k;
  }
  h ^= length;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

uint32_t HashCString(const char* text) {
  if (!text) return Hash_Murmur3("", 0, 0);
  return Hash_Murmur3(text, uint32_t(strlen(text)), 0);
}
