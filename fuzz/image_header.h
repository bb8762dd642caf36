// The size an image file's header asks for, read before decoding, so that image fuzz targets can
// keep to sizes a unit decodes in time: the engine takes images up to a 256 MiB byte cap, and a
// tiny file can ask for that much canvas (its decode then fills it, seconds a unit).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz_image {

inline uint32_t be16(const uint8_t* p) {
  return uint32_t(p[0]) << 8 | p[1];
}

// The size an image's header asks for (0 x 0 when it names none): a GIF's logical screen, a PNG's
// IHDR, a JPEG's first start-of-frame segment.
inline void headerSize(const uint8_t* b, size_t n, uint64_t* w, uint64_t* h) {
  *w = *h = 0;
  if (n >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8') {
    *w = uint32_t(b[6]) | uint32_t(b[7]) << 8;
    *h = uint32_t(b[8]) | uint32_t(b[9]) << 8;
    return;
  }
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
    for (size_t i = 2; i + 9 <= n;) {
      // The decoder passes over stray bytes before a marker ("extraneous bytes"): so does this.
      if (b[i] != 0xFF) {
        ++i;
        continue;
      }
      const uint8_t marker = b[i + 1];
      if (marker == 0xFF) {
        ++i;
        continue;
      }
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        *h = be16(b + i + 5);
        *w = be16(b + i + 7);
        return;
      }
      if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
        i += 2;
        continue;
      }
      i += 2 + be16(b + i + 2);
    }
    return;
  }
  if (n >= 24 && b[12] == 'I' && b[13] == 'H' && b[14] == 'D' && b[15] == 'R') {
    *w = uint64_t(be16(b + 16)) << 16 | be16(b + 18);
    *h = uint64_t(be16(b + 20)) << 16 | be16(b + 22);
  }
}


}  // namespace fuzz_image
