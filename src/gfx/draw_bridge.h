// The batch and texture answers in the shape the drawing area's hooks take them: textures by
// id, -1 none, -2 the 1 x 1 white texture of untextured primitives.
#pragma once

#include <cstdint>

void* Gfx_DrawBatchAlloc(int32_t prim, int32_t texture, int32_t stride, int32_t n);
void Gfx_DrawBatchFlush();
// Colour word as given (red low, alpha high), depth 1, stencil 0, all planes.
void Gfx_DrawClear(uint32_t colour);
bool Gfx_DrawTextureValid(int32_t id);
// The device texture's size in texels.
bool Gfx_DrawTextureSize(int32_t id, float* width, float* height);
// The table entry's inverse sizes.
bool Gfx_DrawTextureInverse(int32_t id, float* invWidth, float* invHeight);
