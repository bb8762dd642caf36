// The surface services buffers copy pixels through. The surface work fills these at start-up;
// until then every surface reads as missing.
#pragma once

#include <cstdint>

struct BufferSurfaceHooks {
  bool (*exists)(int32_t surface) = nullptr;
  int32_t (*width)(int32_t surface) = nullptr;
  int32_t (*height)(int32_t surface) = nullptr;
  // A new block of width x height x 4 bytes (RGBA, rows top to bottom), clipped to the surface;
  // null when nothing is left. Freed with freePixels.
  uint8_t* (*readPixels)(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height) = nullptr;
  void (*freePixels)(uint8_t* pixels) = nullptr;
  void (*writePixels)(const uint8_t* pixels, int32_t surface, int32_t x, int32_t y, int32_t width,
                      int32_t height) = nullptr;
};

void Buffer_SetSurfaceHooks(const BufferSurfaceHooks& hooks);
const BufferSurfaceHooks& Buffer_SurfaceHooks();
bool Buffer_SurfaceExists(int32_t surface);
