// JPEG decoding of arbitrary bytes: every libjpeg error returns to the caller.
#include <cstddef>
#include <cstdint>

#include "gfx/image_codec.h"
#include "image_header.h"

// A million pixels decode in a fraction of a second under the sanitizers; larger canvases only
// repeat the same rows.
constexpr uint64_t kMaxPixels = uint64_t(1) << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  uint64_t hw, hh;
  fuzz_image::headerSize(data, size, &hw, &hh);
  if (hw * hh > kMaxPixels) return 0;
  int32_t w = 0, h = 0;
  uint8_t* px = JPEG_Decode(data, int32_t(size), &w, &h);
  if (px) {
    volatile uint8_t last = px[size_t(w) * size_t(h) * 4 - 1];
    (void)last;
  }
  delete[] px;
  return 0;
}
