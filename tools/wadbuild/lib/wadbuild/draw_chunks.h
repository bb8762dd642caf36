// Writers of the drawing chunks: SPRT (sprites), FONT (fonts), BGND (background images), EMBI
// (named texture-page entries) and TGIN (texture groups). Texture-page entries are referenced by
// label: the TPAG writer binds them, and Label{} writes offset 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wadbuild/wad_writer.h"

namespace wadbuild {

// A vector sprite's block, in the stored units (twips for shapes and bounds). Colours are the
// words R | G << 8 | B << 16 | A << 24; matrices the two rows (a, b, c), (d, e, f).
struct VectorFillDesc {
  int32_t type = 1;  // 1 solid, 2 gradient, 3 bitmap, other: absent
  uint32_t colour = 0;
  int32_t kind = 0;
  int32_t pageIndex = -1;  // gradients from version 8
  float matrix[6] = {1, 0, 0, 0, 1, 0};
  std::vector<std::pair<int32_t, uint32_t>> stops;  // ratio, colour
  int32_t bitmapId = 0;
};
struct VectorSubshapeDesc {
  int32_t fill = -1, line = -1;
  std::vector<float> vertices;        // x, y
  std::vector<uint32_t> triangles;    // index triples
  std::vector<float> lineVertices;
  std::vector<uint32_t> lineTriangles;
  std::vector<uint32_t> fringeEdges;  // index pairs (version 5 on)
  std::vector<float> fringeOffsets;   // one (x, y) per vertex
  std::vector<uint32_t> lineFringeEdges;  // version 6 on
  std::vector<float> lineFringeOffsets;
};
struct VectorGroupDesc {
  std::vector<VectorFillDesc> fills;
  std::vector<uint32_t> lineColours;
  std::vector<VectorSubshapeDesc> subshapes;
};
struct VectorItemDesc {
  int32_t kind = 1, id = 0;  // 1 shape, 2 bitmap
  float bounds[4] = {};
  std::vector<VectorGroupDesc> groups;
  int32_t bitmapKind = 0, width = 0, height = 0;
  int32_t pageIndex = -1;  // version 8 on; before it the three blocks follow
  std::vector<uint8_t> data, alpha, palette;
};
struct VectorObjectDesc {
  int32_t visible = 1, item = 0, depth = 1, clipDepth = 0;
  int32_t mul[4] = {256, 256, 256, 256}, add[4] = {};  // R, G, B, A
  float bounds[4] = {};
  float matrix[6] = {1, 0, 0, 0, 1, 0};
};
struct VectorFrameDesc {
  float bounds[4] = {};  // xmin, xmax, ymin, ymax
  std::vector<VectorObjectDesc> objects;
};
struct VectorDesc {
  int32_t version = 8;  // 4 writes the plain header word
  std::vector<uint8_t> jpegTables;
  std::vector<VectorItemDesc> items;
  float bounds[4] = {};  // xmin, xmax, ymin, ymax
  std::vector<VectorFrameDesc> frames;
  // Unpacked masks (width * height bytes, non-zero solid), written run-length coded.
  int32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> masks;
};
// The vector block as a data file's sprite record and a vector sprite file hold it.
std::vector<uint8_t> vectorBlock(const VectorDesc& v);
// The run-length bytes of one mask: a byte a run of up to 128 pixels, bit 7 the value.
std::vector<uint8_t> vectorMaskRuns(const std::vector<uint8_t>& mask);
// A rectangle item in twips, two triangles, with a one-unit fringe outwards when asked.
VectorItemDesc vectorRect(int32_t id, float x0, float y0, float x1, float y1, const VectorFillDesc& fill,
                          bool fringe);

struct SpriteDesc {
  std::string name;  // empty: a hole at this index
  int32_t width = 1, height = 1;
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  bool transparent = true, smooth = false, preload = false;
  int32_t bboxMode = 0;
  int32_t collisionKind = 1;  // 1 precise, 2 rotated box
  int32_t xOrigin = 0, yOrigin = 0;
  // Extended form (frame count -1): version, type, speed and, for version > 1, a sequence.
  bool extended = true;
  int32_t version = 1;
  int32_t type = 0;
  float speed = 30.0f;
  int32_t speedType = 0;
  Label sequence;
  std::vector<Label> frames;
  // Unpacked masks, width * height bytes each (non-zero solid); written packed, one bit a pixel.
  std::vector<std::vector<uint8_t>> masks;
  // Vector sprites (type 1, extended form): the block and, from version 8, frames names the
  // page entries the fills use.
  VectorDesc vector;
  // Type 2 (skeletal): the skeleton blob written in place of frames and masks.
  std::vector<uint8_t> skeletonBlob;
};

// One encoded atlas page picture (PNG bytes) with its size.
struct SkeletonPage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
};
// The seed the engine unscrambles skeleton texts with.
constexpr uint8_t kSkeletonScrambleSeed = 0x5B;
// A skeleton blob: version 0/1 carries exactly one page, version 2 a page list. The texts are
// scrambled byte by byte: plus the key, then key = key * (key + 1) (mod 256).
std::vector<uint8_t> skeletonBlob(int32_t version, const std::string& json, const std::string& atlas,
                                  const std::vector<SkeletonPage>& pages);
// A sprite's box and masks made from its frames' pixels (RGBA words, alpha in the top byte), the
// way the engine makes them: the automatic box around every pixel whose alpha exceeds the
// tolerance (bboxMode 0) or the full frame (1); a precise mask per frame, or one shared mask that
// unites them (separateMasks false). frames stays for the caller to fill with page entries.
SpriteDesc spriteFromFrames(const std::string& name, int32_t width, int32_t height,
                            const std::vector<std::vector<uint32_t>>& frames, int32_t xOrigin, int32_t yOrigin,
                            int32_t bboxMode = 0, bool separateMasks = false, int32_t tolerance = 0);

// format2: the data file's major version is 2 or more (speed words, frame count in the body).
void writeSprt(WadBuilder& b, const std::vector<SpriteDesc>& sprites, bool format2 = true);

struct GlyphDesc {
  uint16_t code = 0;
  int16_t x = 0, y = 0, w = 0, h = 0, advance = 0, offset = 0;
  std::vector<std::pair<int16_t, int16_t>> kerning;
};
struct FontDesc {
  std::string name;  // empty: a hole at this index
  std::string displayName;
  float size = 12;
  bool sizeAsFloat = true;  // a negative float's bits (bytecode 17+), else a plain integer
  bool bold = false, italic = false;
  uint16_t first = 32;
  uint8_t charset = 0, antialias = 0;  // anti-alias level plus one; 0 leaves it unset
  int32_t last = 127;
  Label page;
  float scaleX = 1, scaleY = 1;
  int32_t yOffset = 0;
  std::vector<GlyphDesc> glyphs;  // ascending code order
};
// bytecodeVersion below 17 writes the older record without the y offset word.
void writeFont(WadBuilder& b, const std::vector<FontDesc>& fonts, int32_t bytecodeVersion = 17);

struct BackgroundDesc {
  std::string name;  // empty: a hole at this index
  bool transparent = false, smooth = false, preload = false;
  Label page;
  int32_t tilesetVersion = 2;
  int32_t tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0;
  int32_t further[3] = {0, 0, 0};
  int64_t wide = 0;
  std::vector<int32_t> frameList;  // written from offset 64 on
};
void writeBgnd(WadBuilder& b, const std::vector<BackgroundDesc>& backgrounds);

struct EmbeddedImageDesc {
  std::string name;
  Label page;
};
void writeEmbi(WadBuilder& b, const std::vector<EmbeddedImageDesc>& images, int32_t version = 1);

struct TextureGroupDesc {
  std::string name;
  std::vector<int32_t> pages, sprites, skeletalSprites, fonts, tilesets;
};
void writeTgin(WadBuilder& b, const std::vector<TextureGroupDesc>& groups, int32_t version = 1);

}  // namespace wadbuild
