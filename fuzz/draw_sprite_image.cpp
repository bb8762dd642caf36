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
#include "image_header.h"

namespace {

// The engine takes images up to the largest texture and a 256 MiB byte cap; a tiny file can ask for
// that much canvas, and converting, cutting and masking it under the sanitizers takes longer than
// a unit may (a million pixels take a second alone, ten on a loaded machine). The target keeps to
// images of 65,536 pixels, by the size the header gives: every path of the strip is there already.
constexpr uint64_t kMaxPixels = uint64_t(1) << 16;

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
  fuzz_image::headerSize(data + 1, size - 1, &w, &h);
  if (w * h > kMaxPixels) return 0;
  SpriteBitmap image;
  if (!Sprite_DecodeImage(data + 1, size - 1, &image)) return 0;
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != size_t(image.width) * size_t(image.height))
    __builtin_trap();
  // A header the walk above cannot read (or one the decoder reads otherwise) still gets no more.
  if (uint64_t(image.width) * uint64_t(image.height) > kMaxPixels) return 0;
  CSprite sprite;
  const int32_t frames = 1 + (options & 7);
  Sprite_LoadFromPixels(sprite, std::move(image), frames, (options & 8) != 0, (options & 16) != 0,
                        (options & 32) != 0, 1, 2, (options & 64) != 0);
  sprite.FreeTextures();
  return 0;
}
