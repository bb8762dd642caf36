/*
 * Thin adapters that turn texture ids into device textures or table entries and pass batch and
 * clear requests on; they keep no state.
 */
#include "gfx/draw_bridge.h"

#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"

void* Gfx_DrawBatchAlloc(int32_t prim, int32_t texture, int32_t stride, int32_t n) {
  DeviceTexture* t = nullptr;
  // Tested apart because -2 is negative too: -1 and other negative ids fail both tests and leave t
  // null.
  if (texture == -2) t = TextureTable_GetDeviceTexture(WhitePixelTextureId());
  else if (texture >= 0) t = TextureTable_GetDeviceTexture(texture);
  return VertexBatch_Alloc(prim, t, uint32_t(stride), n);
}

void Gfx_DrawBatchFlush() {
  VertexBatch_Flush();
}

void Gfx_DrawClear(uint32_t colour) {
  Gfx_Clear(colour, 1.0f, 0, 7);
}

bool Gfx_DrawTextureValid(int32_t id) {
  return TextureTable_IsValid(id);
}

bool Gfx_DrawTextureSize(int32_t id, float* width, float* height) {
  DeviceTexture* t = TextureTable_GetDeviceTexture(id);
  // On failure *width and *height keep their old values, so a caller must look at the result
  // before using them.
  if (!t) return false;
  *width = float(t->width);
  *height = float(t->height);
  return true;
}

bool Gfx_DrawTextureInverse(int32_t id, float* invWidth, float* invHeight) {
  const TextureTableEntry* e = TextureTable_GetEntry(id);
  if (!e) return false;
  *invWidth = e->invWidth;
  *invHeight = e->invHeight;
  return true;
}
