// Sprite drawing: a CSprite frame turned into textured quads through the device's quad emitters.
// Angles are degrees here and reach the emitters in radians.
#pragma once

#include <cstdint>

#include "draw/page_rect.h"

class CSprite;
class CInstance;

// The textured-quad emitters of the device; each answers false when it could not draw.
struct QuadEmitters {
  bool (*pageQuad)(const TexturePageRect* e, float ox, float oy, float x, float y, float xs, float ys, float rad,
                   uint32_t colour, float alpha) = nullptr;
  bool (*textureQuad)(int32_t tex, float ox, float oy, float x, float y, float xs, float ys, float rad,
                      uint32_t colour, float alpha) = nullptr;
  bool (*pagePart)(const TexturePageRect* e, float l, float t, float w, float h, float x, float y, float xs,
                   float ys, float rad, uint32_t colour, float alpha) = nullptr;
  bool (*texturePart)(int32_t tex, float l, float t, float w, float h, float x, float y, float xs, float ys,
                      float rad, uint32_t colour, float alpha) = nullptr;
  bool (*pageGeneral)(const TexturePageRect* e, float l, float t, float w, float h, float x, float y, float xs,
                      float ys, float rad, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) = nullptr;
  bool (*textureGeneral)(int32_t tex, float l, float t, float w, float h, float x, float y, float xs, float ys,
                         float rad, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) = nullptr;
  bool (*pageCorner)(const TexturePageRect* e, const float xy[8], uint32_t colour, float alpha) = nullptr;
  bool (*texturePlain)(int32_t tex, float x, float y) = nullptr;
  bool (*pagePlain)(const TexturePageRect* e, float x, float y) = nullptr;
  bool (*textureTiled)(int32_t tex, float ox, float oy, float x, float y, float xs, float ys, bool across,
                       bool down, float vl, float vt, float vw, float vh, uint32_t colour, float alpha) = nullptr;
  bool (*pageTiled)(const TexturePageRect* e, float ox, float oy, float x, float y, float xs, float ys,
                    bool across, bool down, float vl, float vt, float vw, float vh, uint32_t colour,
                    float alpha) = nullptr;
};
extern QuadEmitters Emit;

// The cull rectangle in world units and the switches that turn culling off.
struct SpriteCull {
  int32_t left = -1000000, top = -1000000, right = 1000000, bottom = 1000000;
  bool perspective = false;
  bool cullingOff = false;
  // The room code's answer: a format-2 file's active camera that is not cullable.
  bool (*cameraNotCullable)() = nullptr;
  // Brings the rectangle up to date when the view changed.
  void (*update)() = nullptr;
};
extern SpriteCull Sprite_Cull;

void Sprite_RenderTransformed(CSprite& s, float frame, float x, float y, float xs, float ys, float angle,
                              uint32_t colour, float alpha);
void Sprite_RenderInstance(CSprite& s, CInstance* inst);
void Sprite_RenderInstanceUntransformed(CSprite& s, CInstance* inst);
void Sprite_RenderPlain(CSprite& s, int32_t frame, float x, float y);
void Sprite_RenderPart(CSprite& s, int32_t frame, float left, float top, float w, float h, float x, float y,
                       float xs, float ys, uint32_t colour, float alpha);
void Sprite_RenderGeneral(CSprite& s, int32_t frame, float left, float top, float w, float h, float x, float y,
                          float xs, float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          float alpha);
void Sprite_RenderCorners(CSprite& s, int32_t frame, const float xy[8], uint32_t colour, float alpha);
void Sprite_RenderStretched(CSprite& s, int32_t frame, float x, float y, float w, float h, uint32_t colour,
                            float alpha);
void Sprite_RenderTiled(CSprite& s, int32_t frame, float x, float y, float xs, float ys, bool across, bool down,
                        float left, float top, float w, float h, uint32_t colour, float alpha);
