// Sprite assets: CSprite, one record per sprite of the sprite table, whether read from the data
// file (chunk SPRT) or made at run time.
//
// A frame is reached in one of two ways, tested in this order: when the page-entry array exists,
// frame i is page entry i; otherwise frame i is texture i. Data-file sprites point at the data
// file's entries; run-time sprites own one entry per frame covering the frame's whole texture.
//
// SPRT body: u32 count, count x u32 record offset (absolute; 0 leaves the slot empty). Record:
//   0 name, 4 width, 8 height, 12 bbox left, 16 bbox right, 20 bbox bottom, 24 bbox top,
//   28 transparent, 32 smooth, 36 preload, 40 bbox mode, 44 collision kind (1 precise, 2 rotated
//   box), 48 x origin, 52 y origin, 56 frame count or -1 for the extended form.
//   Plain form: the bitmap body at 60. Extended form: 60 version, 64 sprite type; in a format-2
//   file 68 playback speed (f32), 72 speed type, and for version > 1 76 the sequence offset; the
//   type's body starts at 80 (version > 1), 76 (format 2) or 68.
//   Bitmap body: (format 2 with frame count still 0: the frame count), one page-entry offset per
//   frame, the packed mask count m and m masks of height rows of (width + 7) / 8 bytes, most
//   significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "draw/page_rect.h"

// RGBA pixels, row by row (memory order R, G, B, A; alpha is word >> 24).
struct SpriteBitmap {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct VectorData;

enum SpriteType : int32_t { SPRITE_BITMAP = 0, SPRITE_VECTOR = 1, SPRITE_SKELETAL = 2 };
enum BBoxMode : int32_t { BBOX_AUTOMATIC = 0, BBOX_FULL = 1, BBOX_MANUAL = 2 };
enum MaskKind : int32_t { MASK_PRECISE = 0, MASK_RECTANGLE = 1, MASK_ELLIPSE = 2, MASK_DIAMOND = 3 };

constexpr int32_t kSkeletalFrameCount = 0x7FFFFFFF;

class SkeletonSpriteData;
class CInstance;

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  void Clear();
  // Reads one SPRT record at an absolute offset of the loaded data file; malformed records throw
  // the loader's WadError.
  bool LoadFromChunk(uint32_t record);

  void ComputeBoundingRadius();
  void UnpackMasks();
  void FreeMasks();
  void FreeTextures();
  // Makes frame textures from the frame bitmaps (not for data-file page entries).
  void FramesToTextures();
  void FramesToPageEntries();
  // Reads frame bitmaps back from the texture pages; false without the device's read-back.
  bool ReadFramesFromPages();
  bool HasPageArray() const { return hasPageArray; }
  bool UsesDataPages() const { return hasPageArray && !ownPageEntries; }
  const TexturePageRect* PageEntry(int32_t frame) const;

  // Texture value of a frame: the page entry's address or the texture id; -1 for none.
  int64_t GetFrameTexture(int32_t frame) const;
  // {left, top, right, bottom} of the frame's content; all 0 outside the frames.
  void GetFrameBounds(int32_t frame, int32_t out[4]) const;

  // Boxes and masks.
  void ComputeBoundingBox();
  void SetBBoxMode(int32_t mode);
  void SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void RebuildMasks();
  void SetCollisionMask(bool separate, int32_t mode, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t kind, int32_t tolerance);
  void BuildMaskShape(const std::vector<uint8_t>* earlier, std::vector<uint8_t>& mask, const SpriteBitmap& frame,
                      int32_t kind, int32_t tolerance) const;
  // Destination frames take min(own alpha, source brightness); false after a duplication error.
  void SetAlphaFromSprite(const CSprite& source);

  // Pixel tests under the instance's placement.
  bool MasksOverlap(int32_t frame, const int32_t box[4], int32_t x, int32_t y, float xs, float ys, float angle,
                    CSprite* other, int32_t frame2, const int32_t box2[4], int32_t x2, int32_t y2, float xs2,
                    float ys2, float angle2);
  bool MaskContainsPoint(int32_t frame, int32_t x, int32_t y, float xs, float ys, float angle, int32_t px,
                         int32_t py);
  bool MaskOverlapsRectangle(int32_t frame, const int32_t box[4], int32_t x, int32_t y, float xs, float ys,
                             float angle, const int32_t rect[4]);
  bool MaskOverlapsEllipse(int32_t frame, const int32_t box[4], int32_t x, int32_t y, float xs, float ys,
                           float angle, const int32_t rect[4]);
  // Skeletal sprites: poses the instance at its frame and lists the slots under (x, y).
  bool SkeletonFindSlot(CInstance* inst, float x, float y, int32_t list);

  bool MaskOverlapsLine(int32_t frame, const int32_t box[4], int32_t x, int32_t y, float xs, float ys,
                        float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

  // Fields (the record's own order).
  std::vector<std::vector<uint8_t>> masks;  // width * height bytes each, 1 solid
  std::vector<SpriteBitmap> bitmaps;        // frames of sprites made or changed at run time
  std::vector<int32_t> textures;
  std::vector<const TexturePageRect*> pages;
  bool hasPageArray = false;
  uint32_t packedMasks = 0;  // absolute offset of the first packed mask, 0 for none
  const char* name = nullptr;
  uint32_t sequenceOffset = 0;
  std::unique_ptr<VectorData> vector;  // vector sprites: items and frames
  int32_t vectorShapeCount = 0;
  int32_t bboxMode = BBOX_AUTOMATIC;
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  int32_t frameCount = 0;
  int32_t width = 1, height = 1;
  int32_t xOrigin = 0, yOrigin = 0;
  int32_t boundingRadius = 0;
  int32_t index = 0;
  int32_t packedMaskCount = 0;
  float playbackSpeed = 30.0f;
  int32_t playbackSpeedType = 0;
  int32_t type = SPRITE_BITMAP;
  bool vectorLoaded = false;
  bool precise = true;
  bool rotatedBox = false;
  bool masksUnpacked = false;
  bool transparent = true;
  bool smooth = true;
  bool preload = true;
  bool ownPageEntries = false;
  std::vector<TexturePageRect*> ownedPages;
  SkeletonSpriteData* skeleton = nullptr;  // owned; skeletal sprites only
  // The end of the chunk the record is read from (set by the chunk reader; 0: the data file's end).
  static uint32_t RecordLimit;

 private:
  const uint8_t* MaskFor(int32_t frame) const;
  bool Solid(int32_t frame, int32_t mx, int32_t my) const;
  void FreeOwnedPages();
};

// Floating modulo into 0 .. modulus; the value as it is for a modulus of 0 or less.
double PositiveFmod(double value, double modulus);

// Reads frame pixels back from a texture page; installed by the device (null: no read-back).
extern bool (*Sprite_ReadPagePixels)(int32_t texture, int32_t x, int32_t y, int32_t w, int32_t h,
                                     std::vector<uint32_t>& out);
// Makes a texture from RGBA pixels and frees one; installed by the device.
extern int32_t (*Sprite_TextureFromPixels)(int32_t width, int32_t height, const uint32_t* pixels);
extern void (*Sprite_TextureFree)(int32_t texture);
