// Feeds arbitrary bytes to the vector block reader as a vector sprite file would, then draws
// every item and frame into a scratch batch. A malformed block must end in WadError, never in a
// read outside the bytes or an allocation its size cannot justify.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/draw_batch.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/vector_sprite.h"
#include "world/game_wad.h"

namespace {

std::vector<uint8_t> g_scratch;

void* scratch(int32_t, int32_t, int32_t stride, int32_t n) {
  g_scratch.resize(size_t(stride) * size_t(n));
  return g_scratch.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  DrawBatch = DrawBatchHooks{};
  DrawBatch.alloc = scratch;
  DrawBatch.textureValid = [](int32_t) { return true; };
  DrawBatch.textureSize = [](int32_t, float* w, float* h) {
    *w = *h = 64;
    return true;
  };
  DrawState.vectorAntialias = true;
  CSprite s;
  try {
    if (!Sprite_LoadVectorData(s, data, size, 1, 2, "vector file")) return 0;
  } catch (const WadError&) {
    return 0;
  }
  s.type = SPRITE_VECTOR;
  for (int32_t f = 0; f < s.frameCount && f < 4; ++f) Sprite_RenderVector(s, f, 0, 0, 3, 4, 1.5f, -1, 30, 0xFFFFFF, 1);
  VectorShapeDraw d;
  for (float& m : d.matrix) m = 0;
  d.matrix[0] = d.matrix[5] = d.matrix[10] = d.matrix[15] = 1;
  Vector_GradientBase(d.gradientBase);
  d.fringe = true;
  for (const VectorItem& it : s.vector->items) Sprite_RenderVectorShape(s, it, d);
  int32_t b[4];
  s.GetFrameBounds(0, b);
  return 0;
}
