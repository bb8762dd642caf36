// Vector sprites: shapes tessellated ahead of time into triangles (with an optional anti-alias
// fringe of edge offsets), placed by the frames of a timeline, and the fills they sample.
// Coordinates of shapes and matrices are in twips (1/20 pixel); bounds of the timeline, frames
// and objects are scaled to pixels when read.
//
// Vector block (little-endian words; f32 = IEEE single):
//   H: bit 31 set: the next word is the version V, T = H & 0x7FFFFFFF; else V = 4, T = H.
//   T bytes of shared JPEG tables, padded to 4; item count N, then N items of kind, id, body:
//     1 shape: bounds (4 f32), group count, groups of (fill count F, line count L, subshape count
//       S, F fill styles, L line colours, S subshapes);
//     2 bitmap: kind, width, height, then (V >= 8) a page entry index, else three block sizes
//       and the blocks (image data, alpha, palette), padded to 4; other kinds: nothing.
//   Fill style: type; 1 solid: colour; 2 gradient: kind, (V >= 8) page index, 3x3 f32, stop
//     count, (ratio, colour) stops; 3 bitmap: kind, bitmap item id, 3x3 f32; other: absent.
//   Subshape: style, fill style, line style, FV, UP, FT, LV, LT, (V >= 5) FE, FO, (V >= 6) LE, LO,
//     then FV f32 pairs, UP pairs, FT triples, LV f32 pairs, LT triples, FE pairs, FO f32 pairs,
//     LE pairs, LO f32 pairs; every value one word, indices kept as their low 16 bits.
//   Timeline: unused word, frame count FC, bounds (xmin, xmax, ymin, ymax), mask count M, mask
//     width, mask height; FC frames of (object count, bounds, objects of 25 words: visible, item
//     index, depth, clip depth, 4 multipliers and 4 addends in channel order B, G, R, A, bounds,
//     3x3 f32); M masks of (byte size, run-length bytes padded to 4).
// A colour is four bytes R, G, B, A (the vertex colour word).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CSprite;

struct VectorGradientStop {
  int32_t ratio = 0;
  uint32_t colour = 0;
};

struct VectorFillStyle {
  int32_t type = 0;  // 1 solid, 2 gradient, 3 bitmap; anything else: absent
  uint32_t colour = 0;
  int32_t kind = 0;        // gradient 0 linear, 1 radial; bitmap 0 repeat, 1 clip, 2/3 unsmoothed
  int32_t pageIndex = -1;  // gradient: the sprite's page entry holding the ramp, or -1
  float matrix[16] = {};
  std::vector<VectorGradientStop> stops;
  int32_t textureId = -1;  // gradient ramp
  int32_t bitmapId = 0;
  int32_t bitmapItem = -1;  // resolved index of the bitmap item, -1 for none
};

struct VectorSubshape {
  int32_t styleIndex = 0, fillStyle = -1, lineStyle = -1;
  // Counts as read: FV, UP, FT, LV, LT, FE, FO, LE, LO.
  uint32_t fillVertexCount = 0, pairCount = 0, fillTriangleCount = 0, lineVertexCount = 0, lineTriangleCount = 0;
  uint32_t fillFringeEdgeCount = 0, fillFringeOffsetCount = 0, lineFringeEdgeCount = 0, lineFringeOffsetCount = 0;
  std::vector<float> fillVertices;  // x, y
  std::vector<uint16_t> pairs;
  std::vector<uint16_t> fillTriangles;
  std::vector<float> lineVertices;
  std::vector<uint16_t> lineTriangles;
  std::vector<uint16_t> fillFringeEdges;
  std::vector<float> fillFringeOffsets;
  std::vector<uint16_t> lineFringeEdges;
  std::vector<float> lineFringeOffsets;
};

struct VectorStyleGroup {
  std::vector<VectorSubshape> subshapes;
  std::vector<VectorFillStyle> fillStyles;
  std::vector<uint32_t> lineColours;
};

struct VectorItem {
  int32_t kind = 0, id = 0;  // 1 shape, 2 bitmap
  std::vector<VectorStyleGroup> groups;
  float bounds[4] = {};
  int32_t bitmapKind = 0, width = 0, height = 0;
  int32_t pageIndex = -1;
  int32_t textureId = -1;
  int32_t textureWidth = 0, textureHeight = 0;
};

struct VectorObject {
  int32_t visible = 0, item = -1, depth = 0, clipDepth = 0;
  // Channel order R, G, B, A; 256 multiplies by one.
  int32_t mul[4] = {256, 256, 256, 256}, add[4] = {}, fringeAdd[4] = {};
  float bounds[4] = {};
  float matrix[16] = {};
};

struct VectorFrame {
  std::vector<VectorObject> objects;
  float bounds[4] = {};  // xmin, xmax, ymin, ymax in pixels
};

struct VectorData {
  int32_t version = 4;
  std::vector<VectorItem> items;
  int32_t timelineWord = 0;
  std::vector<VectorFrame> frames;
  float bounds[4] = {};  // xmin, xmax, ymin, ymax in pixels
};

// Reads a vector block into the sprite (items, frames, masks, size, box, origin, radius); false
// for a missing block. A malformed block throws WadError naming the chunk and the offset of the
// fault (base + offset in the block).
bool Sprite_LoadVectorData(CSprite& s, const uint8_t* block, size_t size, int32_t xOrigin, int32_t yOrigin,
                           const std::string& chunk = "SPRT", uint64_t base = 0);
// A vector sprite file from the save area or else the bundle; on success the sprite is a vector
// sprite. A malformed file is false, with the sprite left cleared.
bool Sprite_LoadVectorFile(CSprite& s, const char* path, int32_t xOrigin, int32_t yOrigin);
// Frees the items (and their fill textures) and frames.
void Sprite_FreeVectorData(CSprite& s);

// Fills and masks.
uint32_t VectorGradient_ColourAt(const VectorFillStyle& gradient, int32_t ratio);
// The ramp's texels: linear 256 x 1, radial 64 x 64; empty for another kind.
std::vector<uint32_t> VectorGradient_Texels(const VectorFillStyle& gradient, int32_t* width, int32_t* height);
void VectorFill_MakeGradientTexture(CSprite& s, VectorFillStyle& gradient);
// Decodes a bitmap item's image (kinds 0-9) into RGBA texels; false for an unknown kind or a
// failed decode.
bool VectorFill_DecodePixels(int32_t kind, int32_t width, int32_t height, const uint8_t* data, size_t dataLength,
                             const uint8_t* alpha, size_t alphaLength, const uint8_t* palette, size_t paletteLength,
                             const uint8_t* tables, size_t tableLength, std::vector<uint32_t>* pixels,
                             int32_t* outWidth, int32_t* outHeight);
void VectorFill_DecodeBitmap(CSprite& s, VectorItem& bitmap, int32_t kind, int32_t width, int32_t height,
                             const uint8_t* data, size_t dataLength, const uint8_t* alpha, size_t alphaLength,
                             const uint8_t* palette, size_t paletteLength, const uint8_t* tables, size_t tableLength);
// Replaces the sprite's masks with run-length coded ones (only a precise sprite keeps any).
void Sprite_SetMasksFromRLE(CSprite& s, const std::vector<const uint8_t*>& masks, const std::vector<size_t>& sizes);

// Drawing one shape item into the batch.
struct VectorShapeDraw {
  float matrix[16];          // shape space to the batch's space (row vectors)
  float fringeScale = 1;     // shape units of a unit fringe offset
  bool fringe = false;
  bool textured = false;     // 24-byte vertices with texture and texel (u, v) for solids and strokes
  float gradientBase[16];    // gradient space to 0..1
  int32_t inner[4] = {256, 256, 256, 256}, outer[4] = {256, 256, 256, 0};
  const int32_t* mul = nullptr;
  const int32_t* add = nullptr;
  const int32_t* fringeAdd = nullptr;
  int32_t texture = -1;
  float u = 0, v = 0;
};
void Sprite_RenderVectorShape(const CSprite& s, const VectorItem& item, const VectorShapeDraw& d);
// The frame renderer: the vector frame at (x, y), its masks through the stencil buffer.
void Sprite_RenderVector(CSprite& s, int32_t frame, int32_t xOrigin, int32_t yOrigin, float x, float y, float xs,
                         float ys, float angle, uint32_t colour, float alpha);
// The gradient base of the frame renderer: u = x / 32768 + 0.5, v = y / 32768 + 0.5.
void Vector_GradientBase(float out[16]);
