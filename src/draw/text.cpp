/*
 * Keeps the font, alignment and reset side of the draw state, and turns strings into placed lines
 * for drawing or measuring. The drawers and measures go through layout, which chooses a font,
 * splits the text into one shared scratch list and hands both back; the caller then walks the
 * lines and passes them to the font. Choosing must come before splitting, since the wrap takes its
 * advances from Text_CurrentFont. A list from layout holds only until the next layout call, so two
 * texts can't be laid out side by side.
 */
#include "draw/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/debug_markers.h"
#include "core/support.h"
#include "draw/draw_state.h"
#include "draw/font.h"
#include "draw/font_table.h"
#include "world/game_header.h"
#include "script/runtime_flags.h"

CFontAD* Text_CurrentFont = nullptr;
int32_t (*Text_MakeDefaultSheet)(bool, int32_t*, int32_t*) = nullptr;

namespace {

CFontAD* g_defaultFont = nullptr;

TStringList& scratchList() {
  static auto* l = new TStringList();
  return *l;
}

}  // namespace

// An index the table doesn't hold is stored as -1, so DrawState_GetFont then gives -1 and not the
// number passed.
void DrawState_SetFont(int32_t index) {
  if (FontTable_Contains(index)) {
    DrawState.font = index;
    return;
  }
  Text_EnsureDefaultFont();
  DrawState.font = -1;
}

// 1 centres and 2 right-aligns; another value, such as 3 or -1, becomes 0, so the drawers need no
// range check of their own.
void DrawState_SetHAlign(int32_t value) {
  DrawState.halign = value == 1 || value == 2 ? value : 0;
}

void DrawState_SetVAlign(int32_t value) {
  DrawState.valign = value == 1 || value == 2 ? value : 0;
}

int32_t DrawState_GetFont() {
  return DrawState.font;
}
int32_t DrawState_GetHAlign() {
  return DrawState.halign;
}
int32_t DrawState_GetVAlign() {
  return DrawState.valign;
}

void DrawState_Reset() {
  DrawState.font = -1;
  DrawState.halign = DrawState.valign = 0;
  DrawState.colour = DrawState.defaultColour;
  DrawState.alpha = 255;
}

CFontAD* Text_EnsureDefaultFont() {
  if (g_defaultFont) return g_defaultFont;
  auto* f = new CFontAD();
  // Layered data files get the data font, older ones the debug overlay's sheet.
  const bool data = GameHeader().majorVersion >= 2;
  // These stay in force when no sheet hook is installed: the font still gets its glyph metrics,
  // with texture -1.
  int32_t w = 256, h = 128, tex = -1;
  if (Text_MakeDefaultSheet) tex = Text_MakeDefaultSheet(data, &w, &h);
  if (data) f->CreateBuiltinData(tex, w, h);
  else f->CreateBuiltinBitmap(tex, w, h);
  const uint8_t* m = Text_DefaultMetrics(data);
  const int32_t n = Text_DefaultGlyphCount(data);
  std::vector<FontGlyph> glyphs(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    FontGlyph& g = glyphs[static_cast<size_t>(i)];
    g = FontGlyph{};
    g.code = static_cast<uint16_t>(32 + i);
    // Four metric bytes a glyph: code 65 is glyph 33, so its x, y, w and h are m[132] to m[135].
    g.x = m[4 * i], g.y = m[4 * i + 1], g.w = m[4 * i + 2], g.h = m[4 * i + 3];
    g.advance = data ? 9 : g.w;
    f->tallest = std::max<int32_t>(f->tallest, g.h);
  }
  f->ownGlyphs.resize(glyphs.size() * sizeof(FontGlyph));
  std::memcpy(f->ownGlyphs.data(), glyphs.data(), f->ownGlyphs.size());
  // The glyph pointers aim into ownGlyphs, which therefore got its final size first; resizing it
  // later would leave them dangling.
  for (size_t i = 0; i < glyphs.size(); ++i) f->glyphs.push_back(reinterpret_cast<const FontGlyph*>(f->ownGlyphs.data()) + i);
  g_defaultFont = f;
  return f;
}

CFontAD* Text_ChooseFont() {
  CFontAD* f = FontTable_At(DrawState.font);
  if (!f) f = Text_EnsureDefaultFont();
  Text_CurrentFont = f;
  return f;
}

// Text_CurrentFont may be the very font deleted here, so both pointers are cleared; a later
// Text_EnsureDefaultFont builds a new one.
void Text_Shutdown() {
  delete g_defaultFont;
  g_defaultFont = nullptr;
  Text_CurrentFont = nullptr;
  DrawState_Reset();
}

// Zero counts as whitespace, so the terminator also ends a word. The no-break spaces 160 and 8199
// are left out, and the wrap doesn't end a line on them.
bool Text_IsWhitespace(uint32_t c) {
  switch (c) {
    case 0: case 10: case 11: case 12: case 13: case 32: case 133: case 5760: case 6158:
    case 8232: case 8233: case 8287: case 12288:
      return true;
    default:
      return (c >= 8192 && c <= 8198) || (c >= 8200 && c <= 8205);
  }
}

void Text_SplitLines(const char* text, int32_t width, TStringList& list) {
  if (!text) return;
  const bool wrap = width >= 0;
  const int32_t W = wrap ? width : 10000000;
  list.Clear();
  // Text is laid out every frame it is drawn: the copy and the list keep their memory.
  thread_local std::string copy;
  // The '#' step writes into the text, so it gets a copy, and the length is taken only after it.
  copy.assign(text);
  Text_HashToNewline(copy.data(), Game_Version2);
  Utf8_Decode(copy.c_str(), std::strlen(copy.c_str()), list.buffer);
  const int32_t n = static_cast<int32_t>(list.buffer.size());
  if (n == 0) return;
  // The zero ends the last line and makes b[n] readable, which the loops below rely on. It goes in
  // before b is taken, because push_back may move the buffer.
  list.buffer.push_back(0);
  uint32_t* b = list.buffer.data();
  int32_t start = 0, i = 0;
  uint32_t prev = b[0];
  // True on the second half of a CR LF or LF CR pair, while prev still holds the first half from
  // the line before. So a CR LF b gives two lines with no empty one between, while LF LF is no
  // pair and gives two empty lines.
  auto pairedBreak = [&]() { return (prev == 10 && b[i] == 13) || (prev == 13 && b[i] == 10); };
  while (start < n) {
    if (!wrap) {
      int32_t from = i;
      while (i < n && b[i] != 13 && b[i] != 10) ++i;
      if (i != from) prev = b[i];
      if (pairedBreak()) {
        start = i = i + 1;
        continue;
      }
      prev = b[i];
      b[i] = 0;
      list.starts.push_back(static_cast<uint32_t>(start));
      start = i = i + 1;
      continue;
    }
    while (i < n && b[i] == 32) ++i;
    // Leading spaces are not in the sum, but start has not moved, so they remain part of the line.
    int32_t sum = 0;
    while (i < n) {
      if (sum >= W) break;
      if (b[i] == 13 || b[i] == 10) break;
      sum += Text_CurrentFont ? Text_CurrentFont->GlyphAdvance(b[i]) : 0;
      // After a glyph is taken prev equals b[i], so pairedBreak can't hold and the line is kept.
      prev = b[i + 1];
      ++i;
    }
    if (pairedBreak()) {
      start = i = i + 1;
      continue;
    }
    // The last glyph went past the width, so it is given back; a sum of exactly W keeps it.
    if (sum > W) --i;
    if (b[i] == 10 || b[i] == 13) {
      b[i] = 0;
      list.starts.push_back(static_cast<uint32_t>(start));
      start = i = i + 1;
      continue;
    }
    // Nothing fits, as with width 0 and a text that starts with a letter. The lines found so far
    // stay in the list and the rest of the text is dropped.
    if (i == start) {
      ReleaseConsole->WriteFormatted("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, W, "");
      return;
    }
    // The limit fell inside a word, so the line goes back to the last space. With advances of 10
    // and width 40, "ab cdef" stops at d, goes back to the space and gives "ab", then "cdef".
    if (i < n && !Text_IsWhitespace(b[i])) {
      int32_t k = i - 1;
      while (k > start && b[k] != 32) --k;
      if (k > start) {
        i = k;
      } else {
        // No space to break at: the word runs past the width.
        while (i < n && !Text_IsWhitespace(b[i])) ++i;
      }
    }
    int32_t end = i;
    while (end - 1 >= start && Text_IsWhitespace(b[end - 1])) --end;
    b[end] = 0;
    // The character at i is the break itself and belongs to neither line; end may lie before it
    // once trailing whitespace is trimmed.
    b[i] = 0;
    list.starts.push_back(static_cast<uint32_t>(start));
    start = i = i + 1;
  }
}

namespace {

// Lines of the text in the chosen font; the list is reused between calls.
TStringList& layout(const char* text, int32_t width, CFontAD*& font) {
  font = Text_ChooseFont();
  TStringList& list = scratchList();
  // Text_SplitLines leaves the list alone for a null text, so without this the previous text's
  // lines would come back.
  list.Clear();
  Text_SplitLines(text, width, list);
  return list;
}

}  // namespace

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width) {
  DebugMarkerScope marker(kMarkerText, "Text");
  CFontAD* f;
  TStringList& lines = layout(text, width, f);
  if (separation < 0) separation = f->LineHeight();
  int32_t k = lines.Count();
  // Whole units: 3 lines of 15 move up by 45 / 2 = 22. The product is in 64 bits so that a large
  // separation can't overflow it.
  if (DrawState.valign == 1) y -= static_cast<float>((int64_t(separation) * k) / 2);
  else if (DrawState.valign == 2) y -= static_cast<float>(int64_t(separation) * k);
  uint32_t colour = DrawState.colour & 0xFFFFFF;
  float alpha = DrawState_GetAlpha();
  for (int32_t i = 0; i < k; ++i) {
    const uint32_t* line = lines.Line(i);
    // An empty line draws nothing but still takes its step in y.
    if (*line) {
      int32_t dx = 0;
      if (DrawState.halign == 1) dx = -(f->LineWidth(line) / 2);
      else if (DrawState.halign == 2) dx = -f->LineWidth(line);
      f->DrawLine(x + static_cast<float>(dx), y, line, colour, alpha);
    }
    y += static_cast<float>(separation);
  }
}

// Placed as in Text_Draw, but the colours and alpha come from the caller, so the draw state gives
// only the font and alignments.
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  CFontAD* f;
  TStringList& lines = layout(text, width, f);
  if (separation < 0) separation = f->LineHeight();
  int32_t k = lines.Count();
  if (DrawState.valign == 1) y -= static_cast<float>((int64_t(separation) * k) / 2);
  else if (DrawState.valign == 2) y -= static_cast<float>(int64_t(separation) * k);
  for (int32_t i = 0; i < k; ++i) {
    const uint32_t* line = lines.Line(i);
    if (*line) {
      int32_t dx = 0;
      if (DrawState.halign == 1) dx = -(f->LineWidth(line) / 2);
      else if (DrawState.halign == 2) dx = -f->LineWidth(line);
      f->DrawLineColour(x + static_cast<float>(dx), y, line, c1, c2, c3, c4, alpha);
    }
    y += static_cast<float>(separation);
  }
}

namespace {

// Serves both transformed drawers; c is read only when coloured is true, so the plain one may pass
// null.
void drawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                     float yscale, float angle, bool coloured, const uint32_t* c, float alpha) {
  CFontAD* f;
  TStringList& lines = layout(text, width, f);
  float r = angle * 3.1415927f / 180.0f, s = std::sin(r), co = std::cos(r);
  if (separation < 0) separation = f->LineHeight();
  // Lines advance at right angles to the text: at 90 degrees, with separation 20 and yscale 1, the
  // next line lies 20 to the right and about 0 down.
  float stepX = s * yscale * static_cast<float>(separation), stepY = co * yscale * static_cast<float>(separation);
  int32_t k = lines.Count();
  if (DrawState.valign == 1) {
    // In floats, so 3 lines of 15 at angle 0 and yscale 1 move up by 22.5, where Text_Draw moves
    // them by 22.
    x -= static_cast<float>(k) * 0.5f * stepX;
    y -= static_cast<float>(k) * 0.5f * stepY;
  } else if (DrawState.valign == 2) {
    x -= static_cast<float>(k) * stepX;
    y -= static_cast<float>(k) * stepY;
  }
  float xs = xscale * f->scaleX, ys = yscale * f->scaleY;
  uint32_t colour = DrawState.colour & 0xFFFFFF;
  float drawAlpha = coloured ? alpha : DrawState_GetAlpha();
  for (int32_t i = 0; i < k; ++i) {
    const uint32_t* line = lines.Line(i);
    if (*line) {
      float g = 0;
      // g is a shift along the baseline and is turned with it: at 90 degrees the text runs
      // upwards, and g = -50 moves its start 50 down.
      if (DrawState.halign == 1) g = -(static_cast<float>(f->LineWidth(line)) * xscale * 0.5f);
      else if (DrawState.halign == 2) g = -(static_cast<float>(f->LineWidth(line)) * xscale);
      if (coloured)
        f->DrawLineTransformedColour(x + g * co, y - g * s, line, xs, ys, angle, c[0], c[1], c[2], c[3], drawAlpha);
      else
        f->DrawLineTransformed(x + g * co, y - g * s, line, xs, ys, angle, colour, drawAlpha);
    }
    x += stepX;
    y += stepY;
  }
}

}  // namespace

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle) {
  DebugMarkerScope marker(kMarkerText, "Text");
  drawTransformed(x, y, text, separation, width, xscale, yscale, angle, false, nullptr, 1);
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha) {
  const uint32_t c[4] = {c1, c2, c3, c4};
  drawTransformed(x, y, text, separation, width, xscale, yscale, angle, true, c, alpha);
}

// The unnamed separation has no effect on a width. With no lines, as for a null or empty text, the
// result is 0.
int32_t Text_Width(const char* text, int32_t, int32_t width) {
  CFontAD* f;
  TStringList& lines = layout(text, width, f);
  int32_t widest = 0;
  for (int32_t i = 0; i < lines.Count(); ++i) widest = std::max(widest, f->LineWidth(lines.Line(i)));
  return widest;
}

// The last line counts a full line height and the ones before it a separation each: 3 lines, line
// height 16 and separation 20 give 16 + 40 = 56.
int64_t Text_Height(const char* text, int32_t separation, int32_t width) {
  CFontAD* f;
  TStringList& lines = layout(text, width, f);
  if (separation < 0) separation = f->LineHeight();
  int32_t k = lines.Count();
  // In 64 bits: a script's separation times the lines can pass any 32-bit height.
  return k == 0 ? 0 : int64_t(f->LineHeight()) + int64_t(separation) * (k - 1);
}
