// A texture-page entry: where a packed image sits on its page. Eleven signed 16-bit fields, 22
// bytes with no padding, read in place from the data file (so possibly unaligned).
#pragma once

#include <cstdint>

struct __attribute__((packed)) TexturePageRect {
  int16_t srcX, srcY, srcW, srcH;
  int16_t tgtX, tgtY, tgtW, tgtH;
  int16_t frameW, frameH;
  int16_t texture;  // a texture id once the pages are loaded
};
static_assert(sizeof(TexturePageRect) == 22);

// Page entries made at run time register here so that a script's texture value can be told to
// be one without reading through an arbitrary address.
void PageRect_RegisterOwned(const TexturePageRect* rect);
void PageRect_UnregisterOwned(const TexturePageRect* rect);
// True for an owned entry or one inside the data file's TPAG records.
bool PageRect_IsKnown(const void* p);
