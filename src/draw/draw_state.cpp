/*
 * Keeps the current drawing settings in the global DrawState and derives packed colour words and
 * circle tables from them. The setters rebuild the colour word from its colour and alpha parts, so
 * either may be set first. Draw2D_QuadColours keeps its results in the same object, so a caller
 * must use them before the next call.
 */
#include "draw/draw_state.h"

#include <cmath>
#include <new>

#include "draw/colour.h"

DrawStateData DrawState;

void DrawState_SetColour(int32_t colour) {
  DrawState.colour = Colour_MakeARGB(static_cast<uint32_t>(colour), static_cast<uint32_t>(DrawState.alpha));
}

void DrawState_SetAlpha(float alpha) {
  DrawState.alpha = static_cast<int32_t>(Alpha_ToByte(alpha));
  DrawState.colour = Colour_MakeARGB(DrawState.colour, static_cast<uint32_t>(DrawState.alpha));
}

float DrawState_GetAlpha() {
  return static_cast<float>(DrawState.alpha) / 255.0f;
}

uint32_t DrawState_GetColour() {
  return DrawState.colour;
}

int32_t DrawState_GetCirclePrecision() {
  return DrawState.circlePrecision;
}

// Destroying and rebuilding in place restores the member initialisers, which leave the circle
// tables at zero; that is why they are filled again afterwards.
void DrawState_Init() {
  DrawState.~DrawStateData();
  new (&DrawState) DrawStateData();
  Draw2D_InitCircleTable();
}

void Draw2D_InitCircleTable() {
  Draw2D_SetCirclePrecision(24);
}

void Draw2D_SetCirclePrecision(int32_t precision) {
  int32_t p = precision < 4 ? 4 : precision > 64 ? 64 : precision;
  // 30 becomes 28, while 64 stays 64 and its closing point uses index 64, the last of the 65
  // entries.
  p &= ~3;
  DrawState.circlePrecision = p;
  for (int32_t i = 0; i <= p; ++i) {
    float angle = static_cast<float>(2 * i) * 3.1415927f / static_cast<float>(p);
    DrawState.circleCos[i] = std::cos(angle);
    DrawState.circleSin[i] = std::sin(angle);
  }
}

const uint32_t* Draw2D_QuadColours(uint32_t colour, float alpha) {
  DrawStateData& s = DrawState;
  uint32_t byte = Alpha_ToByteTrunc(alpha);
  if ((colour & 0xFFFFFF) == 0xFFFFFF) {
    if (std::fabs(static_cast<double>(alpha) - static_cast<double>(s.quadAlpha)) > 0.0001) {
      s.quadAlpha = alpha;
      uint32_t word = (byte << 24) | 0xFFFFFF;
      for (uint32_t& w : s.quadWhite) w = word;
      // Bits 0 and 16 carry the corner number, at the cost of the lowest red and blue bits.
      uint32_t base = word & 0xFFFEFFFE;
      s.quadWhiteIds[0] = base;
      s.quadWhiteIds[1] = base | 1;
      s.quadWhiteIds[2] = base | 0x10000;
      s.quadWhiteIds[3] = base | 0x10001;
    }
    return s.cornerIds ? s.quadWhiteIds : s.quadWhite;
  }
  uint32_t word = (byte << 24) | (colour & 0xFFFFFF);
  if (s.cornerIds) {
    uint32_t base = word & 0xFFFEFFFE;
    s.quadLast[0] = base;
    s.quadLast[1] = base | 1;
    s.quadLast[2] = base | 0x10000;
    s.quadLast[3] = base | 0x10001;
  } else {
    for (uint32_t& w : s.quadLast) w = word;
  }
  return s.quadLast;
}
