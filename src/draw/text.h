// Text layout: splitting a text into lines (line breaks, '#' in older games, word wrap by the
// font's unscaled advances), the four text drawers and the measures. The font, alignments and
// colour come from the draw state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontAD;

// Lines of 32-bit characters, each zero-terminated inside one buffer.
struct TStringList {
  std::vector<uint32_t> buffer;
  std::vector<uint32_t> starts;  // index of each line's first character
  int32_t Count() const { return static_cast<int32_t>(starts.size()); }
  const uint32_t* Line(int32_t i) const { return buffer.data() + starts[static_cast<size_t>(i)]; }
  void Clear() {
    buffer.clear();
    starts.clear();
  }
};

void DrawState_SetFont(int32_t index);
void DrawState_SetHAlign(int32_t value);
void DrawState_SetVAlign(int32_t value);
int32_t DrawState_GetFont();
int32_t DrawState_GetHAlign();
int32_t DrawState_GetVAlign();
// Game end: font -1, alignments 0, colour the default draw colour, alpha 255.
void DrawState_Reset();

CFontAD* Text_EnsureDefaultFont();
// The draw-state font, else the default font; stored as the current font.
CFontAD* Text_ChooseFont();
extern CFontAD* Text_CurrentFont;
void Text_Shutdown();

bool Text_IsWhitespace(uint32_t c);
// width < 0: no wrapping. A null text leaves the list as it is.
void Text_SplitLines(const char* text, int32_t width, TStringList& list);

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha);
int32_t Text_Width(const char* text, int32_t separation, int32_t width);
int64_t Text_Height(const char* text, int32_t separation, int32_t width);

// Builds the sheet texture of a built-in font (the data font of layered data files, else the
// debug font); installed by the device (null: the default font measures but draws nothing).
extern int32_t (*Text_MakeDefaultSheet)(bool dataFont, int32_t* width, int32_t* height);
// A built-in font's metrics: x, y, w, h on its sheet for the codes from 32 (96 of the data font,
// 32-127; 105 of the debug font, 32-136).
const uint8_t* Text_DefaultMetrics(bool dataFont);
int32_t Text_DefaultGlyphCount(bool dataFont);
// A built-in font's 256 x 128 RGBA sheet.
std::vector<uint32_t> Text_DefaultSheetPixels(bool dataFont);
