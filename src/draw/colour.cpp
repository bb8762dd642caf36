/*
 * Converts colours between packed integers, byte triples and float HSV, blends two colours, and
 * exposes these operations to scripts by name. Packed values reach HSV through ColourRGB_Make and
 * ColourRGB_ToHSV, and come back through ColourHSV_ToRGB and ColourRGB_ToColour. The script
 * handlers are thin wrappers that read their arguments, call these functions and answer a real
 * number. Nothing here keeps state between calls.
 */
#include "draw/colour.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/value_ops.h"
#include "script/builtins_rows.h"

// Each component keeps its low 8 bits, so 256 packs as 0. Red 255, green 128, blue 0 give
// 0x0080FF, which is 33023.
int32_t Colour_PackRGB(int32_t red, int32_t green, int32_t blue) {
  return ((blue & 0xFF) << 16) | ((green & 0xFF) << 8) | (red & 0xFF);
}

ColourRGB ColourRGB_Make(int32_t red, int32_t green, int32_t blue) {
  // The struct is laid out blue, green, red, so the initialiser runs in that order and not in the
  // order of the parameters.
  return ColourRGB{static_cast<uint8_t>(blue), static_cast<uint8_t>(green), static_cast<uint8_t>(red)};
}

int32_t ColourRGB_ToColour(ColourRGB c) {
  return (c.blue << 16) | (c.green << 8) | c.red;
}

ColourHSV Colour_ToHSV(uint32_t colour) {
  return ColourRGB_ToHSV(ColourRGB_Make(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
}

namespace {
float clamp255(float v) {
  if (v < 0.0f) return 0.0f;
  if (v > 255.0f) return 255.0f;
  return v;
}
}  // namespace

// The largest channel picks a 120-degree base and the difference of the other two moves the hue
// around it. Pure blue gives 0 + 240 degrees, stored as 240 * 255 / 360 = 170.
ColourHSV ColourRGB_ToHSV(ColourRGB c) {
  float r = c.red / 255.0f, g = c.green / 255.0f, b = c.blue / 255.0f;
  float mx = std::fmax(r, std::fmax(g, b));
  float mn = std::fmin(r, std::fmin(g, b));
  float delta = mx - mn;
  float hue = 0.0f, sat = 0.0f;
  if (mx != 0.0f) {
    sat = delta / mx;
    // Greys have delta 0, so this test also guards the divisions below; their hue stays 0.
    if (sat != 0.0f) {
      if (r == mx) hue = (g - b) * 60.0f / delta;
      else if (g == mx) hue = (b - r) * 60.0f / delta + 120.0f;
      else hue = (r - g) * 60.0f / delta + 240.0f;
      // Just the red case can go negative: magenta gives -60, which becomes 300 degrees.
      if (hue < 0.0f) hue += 360.0f;
    }
  }
  return ColourHSV{clamp255(hue * 255.0f / 360.0f), clamp255(sat * 255.0f), clamp255(mx * 255.0f)};
}

// Out-of-range parts are clamped and not wrapped, which keeps the hue within the one turn that
// ColourHSV_ToRGB expects.
ColourHSV ColourHSV_Make(float hue, float saturation, float value) {
  return ColourHSV{clamp255(hue), clamp255(saturation), clamp255(value)};
}

namespace {
uint8_t channelByte(float c) {
  // Adding 0.5 before the cast rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
  int32_t v = static_cast<int32_t>(c * 255.0f + 0.5f);
  if (v >= 255) return 255;
  if (v < 0) return 0;
  return static_cast<uint8_t>(v);
}
}  // namespace

// Splits the hue into six 60-degree sectors. Hue 170 with full saturation and value is 240
// degrees, sector 4 with f = 0, so red and green are 0 and blue is 1.
ColourRGB ColourHSV_ToRGB(ColourHSV hsv) {
  float h = hsv.hue * 360.0f / 255.0f;
  // A full turn is red again; left at 360 it would make a seventh sector.
  if (h == 360.0f) h = 0.0f;
  float s = hsv.saturation / 255.0f, v = hsv.value / 255.0f;
  float r, g, b;
  if (s == 0.0f) {
    r = g = b = v;
  } else {
    h /= 60.0f;
    int32_t i = static_cast<int32_t>(h);
    float f = h - static_cast<float>(i);
    // Within a sector p is the lowest channel, q falls and t rises as f goes from 0 to 1.
    float p = (1.0f - s) * v, q = (1.0f - f * s) * v, t = (1.0f - (1.0f - f) * s) * v;
    switch (i) {
      case 0: r = v, g = t, b = p; break;
      case 1: r = q, g = v, b = p; break;
      case 2: r = p, g = v, b = t; break;
      case 3: r = p, g = q, b = v; break;
      case 4: r = t, g = p, b = v; break;
      default: r = v, g = p, b = q; break;
    }
  }
  return ColourRGB{channelByte(b), channelByte(g), channelByte(r)};
}

int32_t ColourHSV_ToColour(ColourHSV hsv) {
  return ColourRGB_ToColour(ColourHSV_ToRGB(hsv));
}

// The loop ends at shift 16, so alpha bytes of the inputs are dropped from the result.
int32_t Colour_Merge(uint32_t a, uint32_t b, float amount) {
  int32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
    float v = ca * (1.0f - amount) + cb * amount;
    auto ch = static_cast<int64_t>(std::nearbyint(v));  // the default rounding is half to even
    // The mask wraps extrapolated channels: 0 to 200 with amount 1.5 gives 300, kept as 44.
    out |= static_cast<int32_t>((ch & 0xFF) << shift);
  }
  return out;
}

// Differs from Colour_Merge in its ties: lround takes halves away from zero, so 2.5 becomes 3 here
// and 2 there.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
    auto ch = static_cast<int64_t>(std::lround(ca * (1.0f - t) + cb * t));
    out |= static_cast<uint32_t>((ch & 0xFF) << shift);
  }
  return out;
}

namespace {

#define COLOUR_BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)

COLOUR_BUILTIN(F_MakeColourRGB) {
  // 32-bit arithmetic with no masking: out-of-range components spill into their neighbours.
  uint32_t r = static_cast<uint32_t>(RValue_ArgInt32(args, 0));
  uint32_t g = static_cast<uint32_t>(RValue_ArgInt32(args, 1));
  uint32_t b = static_cast<uint32_t>(RValue_ArgInt32(args, 2));
  // Red 300 alone gives 0x12C, which reads back as red 44 and green 1. Unsigned arithmetic makes
  // large values wrap.
  Builtin_SetReal(result, static_cast<int32_t>(r + g * 256u + b * 65536u));
}
COLOUR_BUILTIN(F_MakeColourHSV) {
  float h = RValue_ArgFloat(args, 0), s = RValue_ArgFloat(args, 1), v = RValue_ArgFloat(args, 2);
  Builtin_SetReal(result, ColourHSV_ToColour(ColourHSV_Make(h, s, v)));
}
COLOUR_BUILTIN(F_MergeColour) {
  int32_t a = RValue_ArgInt32(args, 0), b = RValue_ArgInt32(args, 1);
  float amount = RValue_ArgFloat(args, 2);
  Builtin_SetReal(result, Colour_Merge(static_cast<uint32_t>(a), static_cast<uint32_t>(b), amount));
}
COLOUR_BUILTIN(F_ColourGetRed) {
  Builtin_SetReal(result, RValue_ArgInt32(args, 0) & 0xFF);
}
COLOUR_BUILTIN(F_ColourGetGreen) {
  Builtin_SetReal(result, (RValue_ArgInt32(args, 0) >> 8) & 0xFF);
}
COLOUR_BUILTIN(F_ColourGetBlue) {
  Builtin_SetReal(result, (RValue_ArgInt32(args, 0) >> 16) & 0xFF);
}
COLOUR_BUILTIN(F_ColourGetHue) {
  // The float is passed on unrounded; pure green answers 120 * 255 / 360 = 85.
  Builtin_SetReal(result, Colour_ToHSV(static_cast<uint32_t>(RValue_ArgInt32(args, 0))).hue);
}
COLOUR_BUILTIN(F_ColourGetSaturation) {
  Builtin_SetReal(result, Colour_ToHSV(static_cast<uint32_t>(RValue_ArgInt32(args, 0))).saturation);
}
COLOUR_BUILTIN(F_ColourGetValue) {
  Builtin_SetReal(result, Colour_ToHSV(static_cast<uint32_t>(RValue_ArgInt32(args, 0))).value);
}

}  // namespace

// Builds both spellings of each row and compares them with name, so one row serves two script
// names. A new row needs exactly one %s in its pattern, and the finished name must fit in 64 bytes
// with its terminator.
BuiltinFunction Colour_OwnBuiltin(const char* name) {
  const struct {
    const char* suffix;
    BuiltinFunction fn;
  } rows[] = {
      {"make_%s_rgb", F_MakeColourRGB},     {"make_%s_hsv", F_MakeColourHSV},
      {"merge_%s", F_MergeColour},          {"%s_get_red", F_ColourGetRed},
      {"%s_get_green", F_ColourGetGreen},   {"%s_get_blue", F_ColourGetBlue},
      {"%s_get_hue", F_ColourGetHue},       {"%s_get_saturation", F_ColourGetSaturation},
      {"%s_get_value", F_ColourGetValue},
  };
  for (const auto& r : rows) {
    for (const char* spelling : {"colour", "color"}) {
      char n[64];
      std::snprintf(n, sizeof n, r.suffix, spelling);
      if (std::strcmp(n, name) == 0) return r.fn;
    }
  }
  return nullptr;
}
