// What the drawing code needs of the graphics device: room for vertices in the one vertex batch,
// a flush, a clear of the current target and the texture table's answers. The device fills these
// at start-up; tests put a recorder in. Without a filled alloc nothing is drawn.
#pragma once

#include <cstdint>

// Texture argument values: a texture id, or one of these.
constexpr int32_t kNoTexture = -1;
constexpr int32_t kWhiteTexture = -2;  // the 1 x 1 white texture of untextured primitives

// Primitive types.
enum DrawPrim : int32_t {
  PRIM_POINTLIST = 1,
  PRIM_LINELIST = 2,
  PRIM_LINESTRIP = 3,
  PRIM_TRIANGLELIST = 4,
  PRIM_TRIANGLESTRIP = 5,
  PRIM_TRIANGLEFAN = 6,
};

struct DrawBatchHooks {
  // Room for n vertices of the given stride (16 or 24); null when refused.
  void* (*alloc)(int32_t prim, int32_t texture, int32_t stride, int32_t n) = nullptr;
  void (*flush)() = nullptr;
  // Colour word as given, depth 1, stencil 0, all three planes.
  void (*clear)(uint32_t colour) = nullptr;
  bool (*textureValid)(int32_t id) = nullptr;
  // The device texture's size in texels, and the inverse sizes of the table entry.
  bool (*textureSize)(int32_t id, float* width, float* height) = nullptr;
  bool (*textureInverse)(int32_t id, float* invWidth, float* invHeight) = nullptr;
};
extern DrawBatchHooks DrawBatch;

inline void* DrawBatch_Alloc(int32_t prim, int32_t texture, int32_t stride, int32_t n) {
  return DrawBatch.alloc ? DrawBatch.alloc(prim, texture, stride, n) : nullptr;
}
inline void DrawBatch_Flush() {
  if (DrawBatch.flush) DrawBatch.flush();
}
inline bool DrawBatch_TextureValid(int32_t id) {
  return id >= 0 && DrawBatch.textureValid && DrawBatch.textureValid(id);
}
