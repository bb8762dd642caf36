// The program's embedded image block: built into the program from the pictures this project draws
// in code (the particle shapes, the debug font's sheet and a plain splash picture).
#include "draw/embedded_images.h"

#include <cstring>

#include "gfx/device_texture.h"

// Defined by the source tools/imageblock makes at build time (draw/image_block_maker.h).
extern const uint8_t kProgramImageBlock[];

namespace {

const uint8_t* g_block = nullptr;
uint64_t g_imagesSize = 0;

uint32_t word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

const uint8_t* EmbeddedImages_ProgramBlock() {
  return kProgramImageBlock;
}

void EmbeddedImage_RegisterTable(const uint8_t* block) {
  g_block = block;
  g_imagesSize = 0;
  if (!block) return;
  const uint32_t n = word(block);
  for (uint32_t i = 0; i < n; ++i) g_imagesSize += word(block + 4 + 8 * i);
}

uint32_t EmbeddedImage_Size(int32_t image) {
  if (!g_block || image < 0 || uint32_t(image) >= word(g_block)) return 0;
  return word(g_block + 4 + 8 * uint32_t(image));
}

DeviceTexture* EmbeddedImage_CreateTexture(int32_t image) {
  const uint32_t size = EmbeddedImage_Size(image);
  if (size == 0) return nullptr;
  const uint8_t* bytes = g_block + word(g_block + 8 + 8 * uint32_t(image));
  return DeviceTexture_CreateFromFile(bytes, static_cast<int32_t>(size), nullptr, true);
}

bool EmbeddedImage_Contains(const void* p) {
  if (!g_block || !p) return false;
  const auto* b = static_cast<const uint8_t*>(p);
  return b >= g_block && b < g_block + g_imagesSize;
}

void EmbeddedImages_Ensure() {
  if (!g_block) EmbeddedImage_RegisterTable(EmbeddedImages_ProgramBlock());
}
