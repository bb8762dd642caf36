#include <gtest/gtest.h>

#include "gfx/bitmap.h"

namespace {

TEST(Bitmap32, BlankBitmapsAreAtLeastOnePixelAndStoreScriptColoursBlueLow) {
  CBitmap32 b = CBitmap32::CreateBlank(0, -5, 0x0000FF);
  EXPECT_TRUE(b.Valid());
  EXPECT_EQ(b.Width(), 1);
  EXPECT_EQ(b.Height(), 1);
  EXPECT_EQ(b.At(0, 0), 0xFFFF0000u);
}

// 4 x 3 opaque grey with a magenta bottom-left corner pixel and one more magenta pixel.
CBitmap32 Keyed() {
  std::vector<uint32_t> px(12, 0xFF808080u);
  px[8] = 0x40FF00FFu;  // (0, 2), the key
  px[1] = 0xFFFF00FFu;  // (1, 0)
  return CBitmap32::FromRGBA(reinterpret_cast<const uint8_t*>(px.data()), 4, 3);
}

TEST(Bitmap32, RemovingTheBackgroundClearsEveryKeyPixelAndBleedsOnePixel) {
  CBitmap32 b = Keyed();
  b.RemoveBackground();
  EXPECT_EQ(b.At(0, 2) >> 24, 0u);
  EXPECT_EQ(b.At(1, 0) >> 24, 0u);
  EXPECT_EQ(b.At(1, 0) & 0xFFFFFFu, 0x808080u);  // took its left neighbour's colour
  EXPECT_EQ(b.At(2, 0), 0xFF808080u);           // neighbours keep full alpha
}

TEST(Bitmap32, SmoothingTakes32AlphaForEachTransparentNeighbour) {
  // A 3 x 3 of opaque pixels with transparent corners (0, 0), (2, 0) and (0, 2).
  std::vector<uint32_t> px(9, 0xFFFFFFFFu);
  px[0] = px[2] = px[6] = 0x00FFFFFFu;
  CBitmap32 b = CBitmap32::FromRGBA(reinterpret_cast<const uint8_t*>(px.data()), 3, 3);
  b.SmoothEdges();
  EXPECT_EQ(b.At(2, 1) >> 24, 223u);  // one transparent neighbour
  EXPECT_EQ(b.At(1, 0) >> 24, 191u);  // two
  EXPECT_EQ(b.At(1, 1) >> 24, 159u);  // three
  EXPECT_EQ(b.At(2, 2) >> 24, 255u);  // none
}

TEST(Bitmap32, ResizeAndBoundsAndBrightness) {
  std::vector<uint32_t> px(16);
  for (uint32_t i = 0; i < 16; ++i) px[i] = 0xFF000000u | i;
  CBitmap32 b = CBitmap32::FromRGBA(reinterpret_cast<const uint8_t*>(px.data()), 4, 4);
  b.Resize(2, 2);
  EXPECT_EQ(b.At(0, 0) & 0xFF, 0u);
  EXPECT_EQ(b.At(1, 0) & 0xFF, 2u);
  EXPECT_EQ(b.At(0, 1) & 0xFF, 8u);
  EXPECT_EQ(b.At(1, 1) & 0xFF, 10u);
  std::vector<uint32_t> clear(80, 0);
  CBitmap32 c = CBitmap32::FromRGBA(reinterpret_cast<const uint8_t*>(clear.data()), 10, 8);
  BitmapRect r = c.OpaqueBounds();
  EXPECT_EQ(r.left, 9);
  EXPECT_EQ(r.top, 7);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.bottom, 0);
  CBitmap32 grey = CBitmap32::CreateBlank(10, 8, 0x303030);
  CBitmap32 d = CBitmap32::CreateBlank(10, 8, 0xFFFFFF);
  d.AlphaFromBrightness(&grey);
  EXPECT_EQ(d.At(3, 3) >> 24, 0x30u);
  CBitmap32 part;
  part.CopyRect(d, 8, 0, 3, 1);
  EXPECT_FALSE(part.Valid());
  part.CopyRect(d, 7, 0, 3, 1);
  EXPECT_TRUE(part.Valid());
}

}  // namespace
