#include <gtest/gtest.h>

#include "draw/colour.h"

namespace {

TEST(Colour, HsvRoundTripsAndEdges) {
  struct Case {
    float h, s, v;
    int32_t rgb;
  } cases[] = {
      {0, 0, 255, 0xFFFFFF}, {0, 255, 255, 0xFF},   {85, 255, 255, 0xFF00},
      {255, 255, 255, 0xFF}, {300, 255, 255, 0xFF},  // hue 255 is red again; 300 clamps to 255
      {170, 255, 128, 0x800000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColourHSV_ToColour(ColourHSV_Make(c.h, c.s, c.v)), c.rgb) << c.h << "," << c.s << "," << c.v;
  EXPECT_FLOAT_EQ(Colour_ToHSV(255).hue, 0);
  EXPECT_FLOAT_EQ(Colour_ToHSV(65280).hue, 85);
  EXPECT_FLOAT_EQ(Colour_ToHSV(0).saturation, 0);
  EXPECT_FLOAT_EQ(Colour_ToHSV(16777215).value, 255);
  EXPECT_FLOAT_EQ(Colour_ToHSV(0xFF0000).hue, 170);  // blue: 240 degrees
}

TEST(Colour, MergeRoundsHalfToEvenAndExtrapolates) {
  EXPECT_EQ(Colour_Merge(0, 255, 0.5f), 128);  // 127.5 -> 128 (even)
  EXPECT_EQ(Colour_Merge(0, 16777215, 0.25f), 4210752);
  EXPECT_EQ(Colour_Merge(0, 3, 0.5f), 2);  // 1.5 -> 2
  EXPECT_EQ(Colour_Merge(0, 5, 0.5f), 2);  // 2.5 -> 2
  EXPECT_EQ(Colour_Merge(0, 200, 2.0f), 400 & 0xFF);
}

// Text of one colour skips the merges of its glyphs' corners: a channel merged with itself at
// any share a glyph of a line can have comes back unchanged.
TEST(Colour, MergingAChannelWithItselfGivesItBack) {
  for (uint32_t v = 0; v < 256; ++v)
    for (float f : {-1.0f, -0.3f, 0.0f, 0.1f, 1.0f / 3, 0.5f, 0.999f, 1.0f, 1.0000001f, 1.7f, 2.0f}) {
      const uint32_t c = v | ((255 - v) << 8) | ((v * 7 & 255) << 16) | 0x80000000u;
      ASSERT_EQ(uint32_t(Colour_Merge(c, c, f)), c & 0xFFFFFFu) << v << " at " << f;
    }
}

TEST(Colour, AlphaBytes) {
  EXPECT_EQ(Alpha_ToByte(0.5f), 127u);
  EXPECT_EQ(Alpha_ToByte(2.0f), 255u);
  EXPECT_EQ(Alpha_ToByte(-1.0f), 0u);
  EXPECT_EQ(Alpha_ToByteTrunc(1.5f), 255u);
  EXPECT_EQ(Alpha_ToByteTrunc(-0.2f), 0u);
}

}  // namespace
