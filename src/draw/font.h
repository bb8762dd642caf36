// Fonts: a table of glyphs sorted by character code and the means to draw them. Data-file fonts
// take their glyphs in place from the data file; sprite fonts draw sprite frames; the built-in
// font is made on first use.
//
// FONT record (bytecode 17+): 0 name, 4 display name, 8 size (>= 0 points; negative: the bits of
// a float whose sign is set, size = -float), 12 bold, 16 italic, 20 range word (bits 0-15 first,
// 16-23 character set, 24-31 anti-alias level + 1), 24 last, 28 page entry, 32 scale x, 36 scale
// y, 40 y offset, 44 glyph count n, 48 n glyph offsets. Below 17: no y offset; the count at 40.
// Glyph: u16 code, s16 x, y, w, h, advance, offset, kerning count, then count (s16, s16) pairs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/page_rect.h"

struct __attribute__((packed)) FontGlyph {
  uint16_t code;
  int16_t x, y, w, h;  // for a sprite font w is the frame drawn
  int16_t advance, offset;
  int16_t kerningCount;
};
static_assert(sizeof(FontGlyph) == 16);

constexpr uint16_t kReplacementGlyph = 9647;

class CFontAD {
 public:
  CFontAD();
  virtual ~CFontAD();
  CFontAD(const CFontAD&) = delete;
  CFontAD& operator=(const CFontAD&) = delete;

  void Reset();
  // Reads a FONT record at an absolute offset of the loaded data file.
  bool LoadFromChunk(uint32_t record);
  // map: UTF-8 characters, one per frame in order.
  void CreateFromSprite(int32_t sprite, const char* map, bool proportional, int32_t separation);
  // The built-in font over a sheet texture (metrics: x, y, w, h bytes per code from first).
  // The two built-in fonts over a sheet texture: the data font ("Roboto Mono", 11, bold) and the
  // debug overlay's ("debug", 10); the caller adds the glyphs.
  void CreateBuiltinData(int32_t texture, int32_t sheetWidth, int32_t sheetHeight);
  void CreateBuiltinBitmap(int32_t texture, int32_t sheetWidth, int32_t sheetHeight);
  // A TrueType or OpenType font file through FreeType; valid is cleared when it cannot be read.
  void CreateFromFile(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last);
  bool LoadFreeType();

  const FontGlyph* FindGlyph(uint32_t code) const;
  int32_t GlyphAdvance(uint32_t code) const;
  int32_t LineHeight() const;
  int32_t LineWidth(const uint32_t* line) const;

  void DrawLine(float x, float y, const uint32_t* line, uint32_t colour, float alpha) const;
  void DrawLineColour(float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                      float alpha) const;
  void DrawLineTransformed(float x, float y, const uint32_t* line, float xs, float ys, float angle,
                           uint32_t colour, float alpha) const;
  void DrawLineTransformedColour(float x, float y, const uint32_t* line, float xs, float ys, float angle,
                                 uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const;

  // The page entry's address, else the texture id (-1 none).
  int64_t TextureRef() const;
  void ReleaseTexture();

  std::string faceName;
  bool hasFaceName = false;
  const TexturePageRect* page = nullptr;
  bool ownsPage = false;
  std::vector<const FontGlyph*> glyphs;
  std::vector<uint8_t> ownGlyphs;  // sprite and built-in fonts keep their glyph records here
  float size = 12;
  int32_t yOffset = 0;
  int32_t charset = 0;
  int32_t antialias = 0;
  int32_t first = 32, last = 128;
  int32_t sprite = -1;
  int32_t tallest = 0;
  int32_t texture = -1;
  float scaleX = 1, scaleY = 1;
  float border = 0;
  bool bold = false, italic = false;
  bool valid = true;
  // FreeType fonts: the file bytes, the face and the glyph cache (font_freetype.cpp).
  struct FreeTypeFont* freetype = nullptr;

 private:
  // The texture that glyph quads sample: the page's texture, else the font's own.
  int32_t GlyphTexture() const;
  void GlyphUVs(const FontGlyph& g, float& u0, float& v0, float& u1, float& v1) const;
};

// Decodes UTF-8 into code points (invalid bytes become one code point each); returns the count.
size_t Utf8_Decode(const char* text, size_t length, std::vector<uint32_t>& out);
void Utf8_Append(std::string& out, uint32_t code);
