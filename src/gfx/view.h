// Pipeline matrices (0 view, 1 projection, 2 world, 3 world-view = world x view, 4 world-view-
// projection = world-view x projection; row vectors, translation in elements 12-14), the view
// area and the visible area derived from it, the cull rectangle sprites test against, the device
// viewport, and clears of the bound targets.
#pragma once

#include <cstdint>

struct GfxViewport {
  int32_t x = -1, y = -1, w = -1, h = -1;
};
struct GfxViewArea {
  float x = -1, y = -1, w = -1, h = -1, angle = -1;
};
struct GfxIntRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct GfxProjection {
  bool orthographic = true;
  float znear = 1.0f, zfar = 32000.0f;
};

void Gfx_SetViewArea(float x, float y, float w, float h, float angle);
void Gfx_SetVisibleArea(float x, float y, float w, float h, float angle);
void Gfx_MarkViewDirty();
void Gfx_UpdateCullBounds();
void Gfx_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);
// Stores the viewport record and sets the device viewport and scissor (no flush).
void Gfx_ApplyViewport(int32_t x, int32_t y, int32_t w, int32_t h);
void Gfx_GetMatrix(int32_t id, float out[16]);
void Gfx_SetMatrix(int32_t id, const float m[16]);
void Gfx_SetMatrices(const float* world, const float* view, const float* projection);
bool Matrix_Invert(float m[16]);
// colour: red in the low byte, alpha in the high byte; flags bit 0 colour, bit 1 depth/stencil.
void Gfx_Clear(uint32_t colour, float depth, int32_t stencil, uint32_t flags);
// An opaque copy of texture onto the whole of the current target (the viewport all of it) as a
// clear, when a whole clear was the last write to the texture: the same pixels without shading
// each one. False, and nothing done, otherwise.
struct DeviceTexture;
bool Gfx_CopyAsClear(DeviceTexture* texture);

GfxViewport& Gfx_Viewport();
GfxViewArea& Gfx_ViewArea();
GfxProjection& Gfx_Projection();
const GfxIntRect& Gfx_VisibleArea();
const GfxIntRect& Gfx_CullRect();
// Resets the matrices (all zero), records and flags to their process-start values.
void Gfx_ResetView();
