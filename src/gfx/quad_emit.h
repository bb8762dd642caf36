// Textured-quad emitters: an image named by texture id, TexturePageRect or DeviceTexture becomes
// vertices of the 24-byte layout (u, v, colour, x, y, z). Corners are numbered clockwise from the
// image's own top-left (0 TL, 1 TR, 2 BR, 3 BL); a quad is two triangles (six vertices). Angles
// are radians, counter-clockwise on screen. Every vertex's z is the draw depth.
//
// Each returns false when the image is unusable (bad id, null record, bad texture index) and
// true when it drew or clipped everything away.
#pragma once

#include <cstdint>

struct DeviceTexture;
struct TexturePageRect;

// What the emitters read of the draw state (the drawing area installs it).
struct QuadDrawState {
  // The four corner colours of a quad for a colour and alpha (alpha truncated to a byte).
  void (*quadColours)(uint32_t colour, float alpha, uint32_t out[4]) = nullptr;
  float (*depth)() = nullptr;
  float (*alpha)() = nullptr;
  bool (*cornerIdMode)() = nullptr;
  // A format-2 game with a camera whose view is not a plain 2-D view.
  bool (*cameraNotCullable)() = nullptr;
};
void QuadEmit_SetDrawState(const QuadDrawState& state);

uint8_t Alpha_Truncate(float alpha);
uint8_t Alpha_Round(float alpha);

bool EmitTextureQuad(int32_t tex, float ox, float oy, float x, float y, float xs, float ys, float angle,
                     uint32_t colour, float alpha);
bool EmitPageRectQuad(TexturePageRect* r, float ox, float oy, float x, float y, float xs, float ys, float angle,
                      uint32_t colour, float alpha);
bool EmitTexturePartQuad(int32_t tex, float left, float top, float w, float h, float x, float y, float xs, float ys,
                         float angle, uint32_t colour, float alpha);
bool EmitPageRectPartQuad(TexturePageRect* r, float left, float top, float w, float h, float x, float y, float xs,
                          float ys, float angle, uint32_t colour, float alpha);
bool EmitTextureGeneralQuad(int32_t tex, float left, float top, float w, float h, float x, float y, float xs,
                            float ys, float angle, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, float alpha);
bool EmitPageRectGeneralQuad(TexturePageRect* r, float left, float top, float w, float h, float x, float y, float xs,
                             float ys, float angle, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, float alpha);
bool EmitPageRectCornerQuad(TexturePageRect* r, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                            float y3, uint32_t colour, float alpha);
bool EmitTextureQuadPlain(int32_t tex, float x, float y);
bool EmitPageRectQuadPlain(TexturePageRect* r, float x, float y);
bool EmitTextureTiledQuads(int32_t tex, float ox, float oy, float x, float y, float xs, float ys, bool htiled,
                           bool vtiled, float vl, float vt, float vw, float vh, uint32_t colour, float alpha);
bool EmitPageRectTiledQuads(TexturePageRect* r, float ox, float oy, float x, float y, float xs, float ys,
                            bool htiled, bool vtiled, float vl, float vt, float vw, float vh, uint32_t colour,
                            float alpha);
bool EmitDeviceTextureQuad(DeviceTexture* t, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                           float y3, float lu, float tv, float ru, float bv, uint32_t c0, uint32_t c1, uint32_t c2,
                           uint32_t c3);
