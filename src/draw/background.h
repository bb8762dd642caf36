// Background images: the picture of a legacy room background or the image of a tile set. The
// background table that holds them by index belongs to the room code.
//
// BGND entry: 0 name, 4 transparent, 8 smooth, 12 preload, 16 page entry, 20 tile-set version;
// in a format-2 file with version 2 or more: 24 tile width, 28 tile height, 32 border x, 36
// border y, 40/44/48 three further values, 56 a 64-bit value, 64 the frame list.
#pragma once

#include <cstdint>

#include "draw/page_rect.h"
#include "draw/sprite.h"

class BackgroundImage {
 public:
  BackgroundImage() = default;
  ~BackgroundImage() { Free(); }
  BackgroundImage(const BackgroundImage&) = delete;
  BackgroundImage& operator=(const BackgroundImage&) = delete;

  void Free();
  // Reads one BGND entry at an absolute offset of the loaded data file.
  bool LoadFromChunk(uint32_t entry);
  void CreateTexture();
  void MakePageFromTexture();
  void ReleaseTexture();
  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  // The page entry's address, else the texture id (-1 none).
  int64_t GetTexturePage() const;

  bool RenderGeneral(float left, float top, float w, float h, float x, float y, float xs, float ys, float angle,
                     uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const;
  bool RenderPart(float left, float top, float w, float h, float x, float y, float xs, float ys, uint32_t colour,
                  float alpha) const;
  bool RenderTiled(float x, float y, float xs, float ys, bool across, bool down, float vl, float vt, float vw,
                   float vh, uint32_t colour, float alpha) const;

  int32_t width = 0, height = 0;
  bool transparent = false, smooth = false, preload = false;
  int32_t texture = -1;
  SpriteBitmap* bitmap = nullptr;
  const TexturePageRect* page = nullptr;
  bool ownsPage = false;
  int32_t tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0;
  int32_t further[3] = {0, 0, 0};
  int64_t wide = 0;
  uint32_t frameList = 0;  // absolute offset of the rest of the entry, 0 for none
};
