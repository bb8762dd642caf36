#include "data/half.h"

#include <cstring>

uint16_t Half_FromFloat(uint32_t bits) {
  uint32_t sign = (bits >> 16) & 0x8000u;
  uint32_t e = (bits >> 23) & 0xFF;
  uint32_t m = bits & 0x7FFFFFu;
  uint32_t r = (m & 0x1000u) ? m + 0x2000u : m;
  uint32_t h;
  if (e == 255 && (m & 0x400000u)) {
    h = 0x7E00;
  } else if (e >= 143) {
    h = 0x7C00;
  } else if (e >= 113) {
    if (r & 0x800000u)
      h = (e - 111) << 10;
    else
      h = ((e - 112) << 10) | (r >> 13);
  } else {
    uint32_t shift = 113 - e;
    h = shift >= 32 ? 0 : ((r | 0x800000u) >> shift) >> 13;
  }
  return uint16_t(sign | h);
}

uint32_t Half_ToFloat(uint16_t half) {
  uint32_t sign = uint32_t(half & 0x8000u) << 16;
  uint32_t e = (half >> 10) & 0x1F;
  uint32_t m = half & 0x3FFu;
  if (e == 0) {
    if (m == 0) return sign;
    // Subnormal: normalise.
    e = 113;
    while ((m & 0x400u) == 0) {
      m <<= 1;
      --e;
    }
    m &= 0x3FFu;
    return sign | (e << 23) | (m << 13);
  }
  if (e == 31) return sign | 0x7F800000u | (m << 13);
  return sign | ((e + 112) << 23) | (m << 13);
}

float Half_ToFloatValue(uint16_t half) {
  uint32_t bits = Half_ToFloat(half);
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

uint16_t Half_FromFloatValue(float f) {
  uint32_t bits;
  memcpy(&bits, &f, 4);
  return Half_FromFloat(bits);
}
