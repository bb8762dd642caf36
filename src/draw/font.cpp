/*
 * Turns text into code points and draws lines of them with a font made from the game data, a
 * sprite's frames or a built-in sheet. Every loader calls Reset before it fills anything;
 * LoadFromChunk and CreateFromSprite then build a glyph table sorted by code, and measuring and
 * drawing look glyphs up there through FindGlyph. The draw methods walk a zero-terminated line,
 * skip codes without a glyph, place a quad or sprite frame and move the pen by the glyph's
 * advance. Positions and shading are worked out here, while the output goes to the batcher, the
 * sprite renderer or the Emit hooks.
 */
#include "core/float_int.h"
#include "draw/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/colour.h"
#include "draw/draw_batch.h"
#include "draw/draw_state.h"
#include "draw/font_freetype.h"
#include "draw/sprite.h"
#include "draw/sprite_draw.h"
#include "draw/sprite_table.h"
#include "world/game_header.h"
#include "world/game_wad.h"

size_t Utf8_Decode(const char* text, size_t length, std::vector<uint32_t>& out) {
  out.clear();
  // No more codes than bytes (and one more for a terminator a caller may add).
  out.reserve(length + 1);
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  size_t i = 0;
  while (i < length) {
    uint8_t c = p[i];
    // n is the number of continuation bytes the lead byte promises, or -1 for a byte that cannot
    // lead. For C3 A9, n is 1, the mask 0x1F leaves 3, and (3 << 6) | 0x29 gives 0xE9. A sequence
    // cut off by the end of the text fails the length test.
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    uint32_t code = n <= 0 ? c : c & (0x3Fu >> n);
    bool ok = n >= 0 && i + static_cast<size_t>(n) < length;
    for (int k = 1; ok && k <= n; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      else code = (code << 6) | (p[i + k] & 0x3F);
    }
    if (!ok) {
      out.push_back(c);  // a stray byte stands for itself
      ++i;
      continue;
    }
    out.push_back(code);
    i += static_cast<size_t>(n) + 1;
  }
  return out.size();
}

void Utf8_Append(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

CFontAD::CFontAD() {
  Reset();
}

CFontAD::~CFontAD() {
  Reset();
}

// Brings the object back to an empty font and lets go of what it owns: the page if ownsPage is
// set, the FreeType data and the texture. Pointers become null and the texture id -1, so a second
// call frees nothing twice. charset and antialias stay as they are.
void CFontAD::Reset() {
  faceName.clear();
  hasFaceName = false;
  if (ownsPage) {
    PageRect_UnregisterOwned(page);
    delete page;
  }
  page = nullptr;
  ownsPage = false;
  glyphs.clear();
  ownGlyphs.clear();
  FreeType_Free(freetype);
  freetype = nullptr;
  ReleaseTexture();
  size = 12;
  yOffset = 0;
  first = 32;
  last = 128;
  sprite = -1;
  tallest = 0;
  scaleX = scaleY = 1;
  border = 0;
  bold = italic = false;
  valid = true;
}

// Reads one font record. The page and glyph pointers point straight into the data's bytes, so the
// data must stay loaded as long as the font is used. Version 17 puts yOffset at byte 40 and moves
// the glyph count to 44, hence 48 bytes checked instead of 44.
bool CFontAD::LoadFromChunk(uint32_t record) {
  const GameWad& w = TheGameWad();
  Reset();
  const bool v17 = GameHeader().version >= 17;
  w.need(record, v17 ? 48 : 44);
  if (const char* face = w.Text(w.U32(record + 4))) {
    faceName = face;
    hasFaceName = true;
  }
  int32_t sizeWord = w.I32(record + 8);
  if (sizeWord >= 0 || !v17) {
    size = static_cast<float>(sizeWord);
  } else {
    float f;
    std::memcpy(&f, &sizeWord, 4);
    // From version 17 a negative word is the bit pattern of a negated float: 0xC1400000 is -12.0,
    // so the size is 12. In older data a negative word is a plain integer.
    size = -f;
  }
  bold = w.U32(record + 12) != 0;
  italic = w.U32(record + 16) != 0;
  uint32_t range = w.U32(record + 20);
  first = static_cast<int32_t>(range & 0xFFFF);
  // The top two bytes are optional: zero keeps the present setting. The word 0x03010020 gives
  // first 32, charset 1 and antialias 3 - 1 = 2.
  if ((range >> 16) & 0xFF) charset = static_cast<int32_t>((range >> 16) & 0xFF);
  if (range >> 24) antialias = static_cast<int32_t>(range >> 24) - 1;
  last = w.I32(record + 24);
  uint32_t pageOff = w.U32(record + 28);
  if (pageOff) {
    w.need(pageOff, sizeof(TexturePageRect));
    page = reinterpret_cast<const TexturePageRect*>(w.base() + pageOff);
  }
  scaleX = w.F32(record + 32);
  scaleY = w.F32(record + 36);
  // Every width and height of the font's text is a product with them.
  if (!std::isfinite(scaleX) || !std::isfinite(scaleY))
    w.Fail(record + 32, "font scale is not a finite number");
  uint32_t list = record + (v17 ? 44 : 40);
  if (v17) yOffset = w.I32(record + 40);
  uint32_t n = w.U32(list);
  w.need(list + 4, uint64_t(n) * 4);
  glyphs.reserve(n);
  bool sorted = true;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t off = w.U32(list + 4 + 4ull * i);
    w.need(off, sizeof(FontGlyph));
    const auto* g = reinterpret_cast<const FontGlyph*>(w.base() + off);
    // Tested before the next check, where a negative count cast to unsigned would turn into an
    // enormous length.
    if (g->kerningCount < 0) w.Fail(off, "negative kerning count");
    w.need(off + sizeof(FontGlyph), uint64_t(g->kerningCount) * 4);
    if (i > 0 && g->code < glyphs.back()->code) sorted = false;
    glyphs.push_back(g);
    tallest = std::max<int32_t>(tallest, g->h);
  }
  // Lookup is a binary search: a table stored out of order would find the wrong glyphs.
  if (!sorted)
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; });
  return true;
}

// Pairs the characters of map with the sprite's frames in order. Here a glyph's w holds the frame
// number instead of a width, and the draw methods pass it on as the frame. A missing sprite or
// page marks the font invalid and leaves it empty.
void CFontAD::CreateFromSprite(int32_t spriteIndex, const char* map, bool proportional, int32_t separation) {
  Reset();
  CSprite* s = SpriteTable_At(spriteIndex);
  if (!s || !s->HasPageArray() || !s->PageEntry(0)) {
    valid = false;
    return;
  }
  sprite = spriteIndex;
  std::vector<uint32_t> codes;
  Utf8_Decode(map ? map : "", map ? std::strlen(map) : 0, codes);
  bool hasSpace = false;
  for (uint32_t& c : codes) {
    c &= 0xFFFF;
    hasSpace |= c == 32;
  }
  size_t n = std::min<size_t>(static_cast<size_t>(std::max(s->frameCount, 0)), codes.size());
  bool added = false;
  if (!hasSpace) {
    // A map without a space gets one after the last used frame. With map ABC and two frames, n is
    // 2, C is dropped, and the space becomes the third glyph.
    codes.resize(n);
    codes.push_back(32);
    ++n;
    added = true;
  }
  std::vector<FontGlyph> made(n);
  int16_t widest = 0;
  for (size_t j = 0; j < n; ++j) {
    FontGlyph& g = made[j];
    g = FontGlyph{};
    g.code = static_cast<uint16_t>(codes[j]);
    g.w = static_cast<int16_t>(j);
    g.h = static_cast<int16_t>(s->height);
    int32_t left = 0, right = s->width;
    if (static_cast<int32_t>(j) < s->frameCount && proportional) {
      const TexturePageRect* e = s->type != SPRITE_VECTOR ? s->PageEntry(static_cast<int32_t>(j)) : nullptr;
      if (e) {
        left = e->tgtX;
        right = e->tgtX + e->tgtW;
      } else {
        int32_t b[4];
        s->GetFrameBounds(static_cast<int32_t>(j), b);
        left = b[0];
        right = b[2];
      }
    }
    // For visible columns 3 to 11 and separation 2 the advance is 10 and the offset -3, which puts
    // the first visible column on the pen position.
    g.advance = static_cast<int16_t>(separation + right - left);
    g.offset = static_cast<int16_t>(-left);
    if (g.code != 32 || !added) widest = std::max(widest, g.advance);
  }
  // The added space has no picture of its own to measure, so it takes the widest advance of the
  // other glyphs.
  if (added) made[n - 1].advance = widest;
  tallest = s->height;
  // The buffer gets its final size before pointers into it are stored; growing it later could
  // leave glyphs pointing at freed memory.
  ownGlyphs.resize(n * sizeof(FontGlyph));
  std::memcpy(ownGlyphs.data(), made.data(), ownGlyphs.size());
  const auto* base = reinterpret_cast<const FontGlyph*>(ownGlyphs.data());
  for (size_t j = 0; j < n; ++j) glyphs.push_back(base + j);
  std::stable_sort(glyphs.begin(), glyphs.end(), [](const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; });
  first = n ? glyphs[0]->code : 0;
  last = first + static_cast<int32_t>(n);
}

// Binary search on the low 16 bits of the code, so the table must be sorted. The first pass looks
// for the code itself, the second for kReplacementGlyph; null means the font has neither, and
// callers skip the character.
const FontGlyph* CFontAD::FindGlyph(uint32_t code) const {
  for (int pass = 0; pass < 2; ++pass) {
    auto want = static_cast<uint16_t>(code);
    int32_t lo = 0, hi = static_cast<int32_t>(glyphs.size()) - 1;
    while (lo <= hi) {
      int32_t mid = lo + (hi - lo) / 2;
      uint16_t c = glyphs[static_cast<size_t>(mid)]->code;
      if (c == want) {
        if (freetype) FreeType_Touch(freetype, mid);
        return glyphs[static_cast<size_t>(mid)];
      }
      if (want < c) hi = mid - 1;
      else lo = mid + 1;
    }
    if (code == kReplacementGlyph) return nullptr;
    code = kReplacementGlyph;
  }
  return nullptr;
}

int32_t CFontAD::GlyphAdvance(uint32_t code) const {
  const FontGlyph* g = FindGlyph(code);
  return g ? g->advance : 0;
}

namespace {

// Truncated, and held within +-INT32_MAX: a large scale gives a width past the integers, and text
// layout negates widths.
int32_t truncatedSize(float v) { return std::max(Float_ToInt32(v), -INT32_MAX); }

}  // namespace

int32_t CFontAD::LineHeight() const {
  return truncatedSize(static_cast<float>(tallest) * scaleY);
}

int32_t CFontAD::LineWidth(const uint32_t* line) const {
  if (!line) return 0;
  int32_t width = 0;
  for (; *line; ++line) {
    const FontGlyph* g = FindGlyph(*line);
    // The sum is truncated after each glyph, not once at the end: two advances of 5 at scale 1.5
    // give 7, then 14.5 cut to 14, not 15.
    if (g) width = truncatedSize(static_cast<float>(width) + static_cast<float>(g->advance) * scaleX);
  }
  return width;
}

int64_t CFontAD::TextureRef() const {
  if (page) return static_cast<int64_t>(reinterpret_cast<intptr_t>(page));
  return texture;
}

void CFontAD::ReleaseTexture() {
  if (texture >= 0 && Sprite_TextureFree) Sprite_TextureFree(texture);
  texture = -1;
}

int32_t CFontAD::GlyphTexture() const {
  return page ? page->texture : texture;
}

void CFontAD::GlyphUVs(const FontGlyph& g, float& u0, float& v0, float& u1, float& v1) const {
  float tu = 0, tv = 0;
  if (DrawBatch.textureInverse) DrawBatch.textureInverse(GlyphTexture(), &tu, &tv);
  if (page) {
    float px = page->srcX, py = page->srcY;
    // The area is one texel larger than the glyph on each side, to match the widened quads of the
    // draw methods. With srcX 100, x 10, w 8 and border 0 it runs from texel 109 to 119, and tu
    // scales texels to texture coordinates.
    u0 = (px + g.x - 1 - border) * tu;
    u1 = (px + g.x - 1 + g.w + 2 + border) * tu;
    v0 = (py + g.y - 1 - border) * tv;
    v1 = (py + g.y - 1 + g.h + 2 + border) * tv;
  } else {
    u0 = (g.x - 1) * tu;
    u1 = (g.x - 1 + g.w + 2) * tu;
    v0 = (g.y - 1) * tv;
    v1 = (g.y - 1 + g.h + 2) * tv;
  }
}

namespace {

uint32_t glyphWord(uint32_t colour, float alpha) {
  return Colour_MakeARGB(colour, Alpha_ToByteTrunc(alpha));
}

// Corner colours, with corner numbers in the low bits of red and blue when the switch is on.
void cornerWords(uint32_t word, uint32_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = word;
  if (!DrawState.cornerIds) return;
  out[0] &= 0xFFFEFFFE;
  out[1] = (out[1] & 0xFFFEFFFE) | 1;
  out[2] = (out[2] & 0xFFFEFFFE) | 0x10000;
  out[3] |= 0x10001;
}

bool emitGlyphQuad(int32_t texture, const float px[4], const float py[4], float u0, float v0, float u1, float v1,
                   const uint32_t c[4]) {
  auto* v = static_cast<Vertex24*>(DrawBatch_Alloc(PRIM_TRIANGLELIST, texture, 24, 6));
  if (!v) return false;
  // top-left, top-right, bottom-right, bottom-right, bottom-left, top-left
  const int order[6] = {0, 1, 2, 2, 3, 0};
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int k = 0; k < 6; ++k) {
    int i = order[k];
    v[k] = Vertex24{us[i], vs[i], c[i], px[i], py[i], DrawState.depth};
  }
  return true;
}

}  // namespace

void CFontAD::DrawLine(float x, float y, const uint32_t* line, uint32_t colour, float alpha) const {
  y -= static_cast<float>(yOffset) * scaleY;
  if (sprite >= 0) {
    CSprite* s = SpriteTable_At(sprite);
    if (!s) return;
    for (; *line; ++line) {
      const FontGlyph* g = FindGlyph(*line);
      if (!g) continue;
      // A space moves the pen but is not drawn, even when map gave it a frame.
      if (*line != 32)
        Sprite_RenderTransformed(*s, g->w, x + g->offset * scaleX, y, scaleX, scaleY, 0, colour, alpha);
      x += g->advance * scaleX;
    }
    return;
  }
  int32_t tex = GlyphTexture();
  if (tex < 0 && !page) return;
  uint32_t c[4];
  cornerWords(glyphWord(colour, alpha), c);
  for (; *line; ++line) {
    const FontGlyph* g = FindGlyph(*line);
    if (!g) continue;
    // The left margin is one unscaled pixel while w + 2 is scaled: at scale 2, with x 0, offset 0,
    // w 8 and border 0, the quad spans -1 to 19. DrawLineTransformed scales the margin too and
    // gives -2 to 18.
    float l = x + g->offset * scaleX - 1 - border, r = x + g->offset * scaleX - 1 + (g->w + 2) * scaleX + border;
    float t = y - 1 - border, b = y - 1 + (g->h + 2) * scaleY + border;
    float u0, v0, u1, v1;
    GlyphUVs(*g, u0, v0, u1, v1);
    const float px[4] = {l, r, r, l}, py[4] = {t, t, b, b};
    if (!emitGlyphQuad(tex, px, py, u0, v0, u1, v1, c)) return;
    x += g->advance * scaleX;
  }
}

// xs and ys take the place of scaleX and scaleY, which are not read here, so the caller must
// include the font's own scale if it should count.
void CFontAD::DrawLineTransformed(float x, float y, const uint32_t* line, float xs, float ys, float angle,
                                  uint32_t colour, float alpha) const {
  CSprite* s = sprite >= 0 ? SpriteTable_At(sprite) : nullptr;
  if (sprite >= 0 && !s) return;
  int32_t tex = GlyphTexture();
  if (!s && tex < 0 && !page) return;
  uint32_t c[4];
  cornerWords(glyphWord(colour, alpha), c);
  if (std::fabs(angle) < 0.001f) {
    y -= static_cast<float>(yOffset) * ys;
    for (; *line; ++line) {
      const FontGlyph* g = FindGlyph(*line);
      if (!g) continue;
      if (s) {
        if (*line != 32) Sprite_RenderTransformed(*s, g->w, x + g->offset * xs, y, xs, ys, angle, colour, alpha);
      } else {
        float l = x + (g->offset - 1) * xs - border, t = y - ys - border;
        float r = x + (g->offset - 1) * xs + (g->w + 2) * xs + border, b = y - ys + (g->h + 2) * ys + border;
        float u0, v0, u1, v1;
        GlyphUVs(*g, u0, v0, u1, v1);
        const float px[4] = {l, r, r, l}, py[4] = {t, t, b, b};
        if (!emitGlyphQuad(tex, px, py, u0, v0, u1, v1, c)) return;
      }
      x += g->advance * xs;
    }
    return;
  }
  // Degrees to radians. y grows downwards, so along the line is (cs, -sn) and down from it is (sn,
  // cs); at 90 degrees the pen goes straight up the screen and yOffset shifts x.
  float rad = angle * 0.017453292f, sn = std::sin(rad), cs = std::cos(rad);
  x -= sn * ys * static_cast<float>(yOffset);
  y -= cs * ys * static_cast<float>(yOffset);
  for (; *line; ++line) {
    const FontGlyph* g = FindGlyph(*line);
    if (!g) continue;
    if (s) {
      if (*line != 32)
        Sprite_RenderTransformed(*s, g->w, x + g->offset * xs * cs, y - g->offset * xs * sn, xs, ys, angle, colour,
                                 alpha);
    } else {
      float A = x + g->offset * xs * cs - 1, B = y - g->offset * xs * sn + 1;
      // W runs along the line and H down from it. At 90 degrees with W 10, H 12 and border 0 the
      // corners are (A, B), (A, B - 10), (A + 12, B - 10) and (A + 12, B).
      float W = (g->w + 2) * xs, H = (g->h + 2) * ys;
      const float px[4] = {A - border, A + W * cs - border, A + W * cs + H * sn + border, A + H * sn + border};
      const float py[4] = {B - border, B - W * sn - border, B - W * sn + H * cs + border, B + H * cs + border};
      float u0, v0, u1, v1;
      GlyphUVs(*g, u0, v0, u1, v1);
      if (!emitGlyphQuad(tex, px, py, u0, v0, u1, v1, c)) return;
    }
    x += g->advance * xs * cs;
    y -= g->advance * xs * sn;
  }
}

namespace {
// The corner colours of a glyph over f0..f1 of a line shaded from c1 to c2 along its top and
// from c4 to c3 along its bottom. A line of one colour needs no merging: a merge of a channel
// with itself gives it back.
void glyphCorners(bool oneColour, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float f0, float f1,
                  uint32_t* tl, uint32_t* tr, uint32_t* br, uint32_t* bl) {
  // The top byte is dropped because alpha travels separately as a float.
  if (oneColour) {
    *tl = *tr = *br = *bl = c1 & 0xFFFFFFu;
    return;
  }
  *tl = static_cast<uint32_t>(Colour_Merge(c1, c2, f0));
  *tr = static_cast<uint32_t>(Colour_Merge(c1, c2, f1));
  *br = static_cast<uint32_t>(Colour_Merge(c4, c3, f1));
  *bl = static_cast<uint32_t>(Colour_Merge(c4, c3, f0));
}
}  // namespace

void CFontAD::DrawLineColour(float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha) const {
  // The line's width only shades a gradient across it.
  const bool oneColour = c1 == c2 && c2 == c3 && c3 == c4;
  float L = oneColour ? 0.0f : static_cast<float>(LineWidth(line));
  y -= static_cast<float>(yOffset) * scaleY;
  float S = 0;
  CSprite* s = sprite >= 0 ? SpriteTable_At(sprite) : nullptr;
  if (sprite >= 0 && !s) return;
  for (; *line; ++line) {
    const FontGlyph* g = FindGlyph(*line);
    if (!g) continue;
    float step = g->advance * scaleX;
    // Shares of the line's width at the glyph's left and right edges. Advances 10 and 30 at scale
    // 1 make L 40, so the glyphs cover 0 to 0.25 and 0.25 to 1. A zero width gives 0 for both and
    // avoids the division.
    float f0 = L > 0 ? S / L : 0, f1 = L > 0 ? (S + step) / L : 0;
    uint32_t tl, tr, br, bl;
    glyphCorners(oneColour, c1, c2, c3, c4, f0, f1, &tl, &tr, &br, &bl);
    if (s) {
      if (*line != 32)
        Sprite_RenderGeneral(*s, g->w, 0, 0, static_cast<float>(s->width), static_cast<float>(s->height),
                             x + g->offset * scaleX, y, scaleX, scaleY, 0, tl, tr, br, bl, alpha);
    } else if (page) {
      if (Emit.pageGeneral)
        Emit.pageGeneral(page, g->x - 1, g->y - 1, g->w + 2, g->h + 2, x + g->offset - 1, y - 1, scaleX, scaleY, 0,
                         tl, tr, br, bl, alpha);
    } else if (texture >= 0 && Emit.textureGeneral) {
      Emit.textureGeneral(texture, g->x - 1, g->y - 1, g->w + 2, g->h + 2, x + g->offset - 1, y - 1, 1, 1, 0, tl,
                          tr, br, bl, alpha);
    }
    S += step;
    x += step;
  }
}

void CFontAD::DrawLineTransformedColour(float x, float y, const uint32_t* line, float xs, float ys, float angle,
                                        uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const {
  // The line's width only shades a gradient across it.
  const bool oneColour = c1 == c2 && c2 == c3 && c3 == c4;
  float L = oneColour ? 0.0f : static_cast<float>(LineWidth(line));
  float rad = angle * 0.017453292f, sn = std::sin(rad), cs = std::cos(rad);
  y -= cs * ys * static_cast<float>(yOffset);
  x -= sn * ys * static_cast<float>(yOffset);
  float S = 0;
  CSprite* s = sprite >= 0 ? SpriteTable_At(sprite) : nullptr;
  if (sprite >= 0 && !s) return;
  for (; *line; ++line) {
    const FontGlyph* g = FindGlyph(*line);
    if (!g) continue;
    // S and L are both measured with scaleX, whatever xs is, so their ratio still gives the place
    // along the line. The pen itself moves by xs.
    float step = g->advance * scaleX;
    float f0 = L > 0 ? S / L : 0, f1 = L > 0 ? (S + step) / L : 0;
    uint32_t tl, tr, br, bl;
    glyphCorners(oneColour, c1, c2, c3, c4, f0, f1, &tl, &tr, &br, &bl);
    if (s) {
      if (*line != 32)
        Sprite_RenderGeneral(*s, g->w, 0, 0, static_cast<float>(s->width), static_cast<float>(s->height),
                             x + g->offset * xs * cs, y - g->offset * xs * sn, xs, ys, angle, tl, tr, br, bl, alpha);
    } else {
      // The sprite call above takes the angle in degrees, the Emit hooks below take it in radians.
      float gx = x + (g->offset - 1) * xs * cs, gy = y - (g->offset - 1) * xs * sn;
      if (page && Emit.pageGeneral)
        Emit.pageGeneral(page, g->x - 1, g->y - 1, g->w + 2, g->h + 2, gx, gy, xs, ys, rad, tl, tr, br, bl, alpha);
      else if (!page && texture >= 0 && Emit.textureGeneral)
        Emit.textureGeneral(texture, g->x - 1, g->y - 1, g->w + 2, g->h + 2, gx, gy, xs, ys, rad, tl, tr, br, bl,
                            alpha);
    }
    S += step;
    x += g->advance * xs * cs;
    y -= g->advance * xs * sn;
  }
}

namespace {

// Makes a page that covers the whole sheet, so glyph positions count from the sheet's corner. The
// font owns the page and gives up the texture in Reset, so Reset must run before this call, not
// after it. The sheet's sizes must fit a signed 16-bit number.
void builtinPage(CFontAD& f, int32_t tex, int32_t sheetWidth, int32_t sheetHeight) {
  f.texture = tex;
  auto* p = new TexturePageRect{};
  p->srcW = p->tgtW = p->frameW = static_cast<int16_t>(sheetWidth);
  p->srcH = p->tgtH = p->frameH = static_cast<int16_t>(sheetHeight);
  p->texture = static_cast<int16_t>(tex);
  f.page = p;
  f.ownsPage = true;
  PageRect_RegisterOwned(p);
}

}  // namespace

void CFontAD::CreateBuiltinData(int32_t tex, int32_t sheetWidth, int32_t sheetHeight) {
  Reset();
  faceName = "Roboto Mono";
  hasFaceName = true;
  size = 11;
  bold = true;
  italic = false;
  first = 32;  // range word 0x03010020
  charset = 1;
  antialias = 2;
  last = 127;
  scaleX = scaleY = 1;
  builtinPage(*this, tex, sheetWidth, sheetHeight);
}

void CFontAD::CreateBuiltinBitmap(int32_t tex, int32_t sheetWidth, int32_t sheetHeight) {
  Reset();
  faceName = "debug";
  hasFaceName = true;
  size = 10;
  bold = italic = false;
  first = 32;
  charset = 0;
  antialias = 3;
  last = 136;
  // Half a pixel more on each side, applied to both the quad and its texture area so that they
  // still match.
  border = 0.5f;
  builtinPage(*this, tex, sheetWidth, sheetHeight);
}
