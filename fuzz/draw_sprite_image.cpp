// Arbitrary bytes as the file sprite_add reads: chosen by signature (JPEG, GIF, else PNG),
// decoded with the header's size checked first, then cut into a strip of frames with the
// requested options, as sprite_add does. The first byte picks the frame count and the options.
// Images whose header asks for more than 65,536 pixels are left out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "draw/gfx_bridge.h"
#include "draw/sprite.h"
#include "draw/sprite_runtime.h"
#include "gfx/texture_table.h"

namespace {

// The engine takes images up to the largest texture and a 256 MiB byte cap; a tiny file can ask for
// that much canvas, and converting, cutting and masking it under the sanitizers takes longer than
// a unit may (a million pixels take a second alone, ten on a loaded machine). The target keeps to
// images of 65,536 pixels, by the size the header gives: every path of the strip is there already.
constexpr uint64_t kMaxPixels = uint64_t(1) << 16;

uint32_t be16(const uint8_t* p) {
  return uint32_t(p[0]) << 8 | p[1];
}

// The size an image's header asks for (0 x 0 when it names none): a GIF's logical screen, a PNG's
// IHDR, a JPEG's first start-of-frame segment.
void headerSize(const uint8_t* b, size_t n, uint64_t* w, uint64_t* h) {
  *w = *h = 0;
  if (n >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8') {
    *w = uint32_t(b[6]) | uint32_t(b[7]) << 8;
    *h = uint32_t(b[8]) | uint32_t(b[9]) << 8;
    return;
  }
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
    for (size_t i = 2; i + 9 <= n;) {
      if (b[i] != 0xFF) return;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = [] {
    Draw_InstallDevice();
    std::atexit(TextureTable_FreeAll);  // freed textures keep their slots for reuse until then
    return true;
  }();
  (void)installed;
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t options = data[0];
  uint64_t w, h;
  headerSize(data + 1, size - 1, &w, &h);
  if (w * h > kMaxPixels) return 0;
  SpriteBitmap image;
  if (!Sprite_DecodeImage(data + 1, size - 1, &image)) return 0;
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != size_t(image.width) * size_t(image.height))
    __builtin_trap();
  CSprite sprite;
  const int32_t frames = 1 + (options & 7);
  Sprite_LoadFromPixels(sprite, std::move(image), frames, (options & 8) != 0, (options & 16) != 0,
                        (options & 32) != 0, 1, 2, (options & 64) != 0);
  sprite.FreeTextures();
  return 0;
}
