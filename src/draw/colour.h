// Colours: 24-bit RGB integers with red in the low byte (blue << 16 | green << 8 | red). A colour
// word carries an alpha byte on top. HSV values are floats on a 0-255 scale (hue 255 = 360 degrees).
#pragma once

#include <cstdint>

#include "core/rvalue.h"

struct ColourRGB {
  uint8_t blue, green, red;
};
struct ColourHSV {
  float hue, saturation, value;
};

int32_t Colour_PackRGB(int32_t red, int32_t green, int32_t blue);
ColourRGB ColourRGB_Make(int32_t red, int32_t green, int32_t blue);
int32_t ColourRGB_ToColour(ColourRGB c);
ColourHSV Colour_ToHSV(uint32_t colour);
ColourHSV ColourRGB_ToHSV(ColourRGB c);
ColourHSV ColourHSV_Make(float hue, float saturation, float value);
ColourRGB ColourHSV_ToRGB(ColourHSV hsv);
int32_t ColourHSV_ToColour(ColourHSV hsv);
// Per channel a * (1 - amount) + b * amount, rounded half to even; amounts outside 0..1
// extrapolate and keep the low 8 bits of each channel.
int32_t Colour_Merge(uint32_t a, uint32_t b, float amount);

// Alpha 0..1 to a byte: clamped first, then times 255, truncated.
inline uint32_t Alpha_ToByte(float alpha) {
  if (!(alpha > 0.0f)) return 0;
  if (alpha > 1.0f) alpha = 1.0f;
  return static_cast<uint32_t>(alpha * 255.0f);
}
// Alpha to a byte the quad way: times 255, truncated, then clamped to 0..255.
inline uint32_t Alpha_ToByteTrunc(float alpha) {
  float v = alpha * 255.0f;
  if (!(v > 0.0f)) return 0;
  if (v > 255.0f) return 255;
  return static_cast<uint32_t>(v);
}
inline uint32_t Colour_MakeARGB(uint32_t colour, uint32_t alphaByte) {
  return (alphaByte << 24) | (colour & 0xFFFFFF);
}
// Per channel a * (1 - t) + b * t, rounded to nearest.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t);

// The colour rows of the Graphic group (both spellings), by name; null for other names.
BuiltinFunction Colour_OwnBuiltin(const char* name);
