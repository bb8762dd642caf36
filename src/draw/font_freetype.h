// TrueType and OpenType fonts through FreeType, with a glyph cache per font.
//
// Such a font knows every character of its face below 65536 (x and y -1 while not cached) but
// renders a glyph only when a lookup finds it uncached, into a cell of the font's square cache
// texture (white, the glyph in alpha; cells padded by 2 texels). Cells form a list ordered by
// when they were filled: a new glyph takes the one filled longest ago. A cell already used by
// quads of the current frame is only reused after the vertex batch is flushed.
#pragma once

#include <cstdint>

struct FreeTypeFont;

// The library handle; false (with the message) when FreeType cannot start.
bool FreeType_Init();
void FreeType_Shutdown();
// The anti-alias switch of fonts added later (font_add_enable_aa).
extern bool FreeType_AntiAlias;

// A lookup of the font's glyph at table position index: renders it when not cached, and stamps
// its cell with the current frame.
void FreeType_Touch(FreeTypeFont* font, int32_t index);
void FreeType_Free(FreeTypeFont* font);

// Test views of a font's cache.
struct GlyphCacheInfo {
  int32_t cells = 0, cellWidth = 0, cellHeight = 0, side = 0, renders = 0, flushes = 0;
};
GlyphCacheInfo FreeType_CacheInfo(const FreeTypeFont* font);
// Forces the cache down to n cells (tests of reuse).
void FreeType_LimitCells(FreeTypeFont* font, int32_t n);
