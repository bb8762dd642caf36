// Writers of the drawing chunks: SPRT (sprites), FONT (fonts), BGND (background images), EMBI
// (named texture-page entries) and TGIN (texture groups). Texture-page entries are referenced by
// label: the TPAG writer binds them, and Label{} writes offset 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wadbuild/wad_writer.h"

namespace wadbuild {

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
};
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
