#include <gtest/gtest.h>

#include <cstring>

#include "core/byte_stream.h"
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

namespace {

TEST(TBitmapTest, LoaderFramesAndConversionsKeepThePixels) {
  const uint32_t px[4] = {0xFF0000FFu, 0x8000FF00u, 0xFFFF0000u, 0x00FFFFFFu};
  BitmapLoader* l = BitmapLoader::FromPixels(reinterpret_cast<const uint8_t*>(px), 2, 2);
  EXPECT_EQ(l->FrameCount(), 1);
  EXPECT_EQ(l->GetFrame(1), nullptr);
  TBitmap* frame = l->GetFrame(0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetFormat(), 7);
  EXPECT_EQ(frame->Stride(), 8);
  CBitmap32 b = CBitmap32::FromIBitmapSelect(frame, false, false, true);
  ASSERT_TRUE(b.Valid());
  EXPECT_EQ(b.At(1, 0), 0x8000FF00u);
  EXPECT_EQ(b.At(1, 1), 0x00FFFFFFu);
  TBitmap* back = b.ToTBitmap();
  EXPECT_EQ(std::memcmp(back->Block() + 52, px, 16), 0);
  // Other formats go through an assigned copy, whose in-memory header names no size.
  TBitmap eight;
  eight.SetFormat(3);
  eight.SetWidth(2);
  eight.SetHeight(2);
  eight.Lock(0, nullptr, nullptr);
  EXPECT_FALSE(CBitmap32::FromIBitmap(&eight, false, false).Valid());
  EXPECT_FALSE(CBitmap32::FromIBitmapFlags(&eight, false, false).Valid());
  delete back;
  delete frame;
  delete l;
}

TEST(TBitmapTest, EightBitBmpFilesExpandThroughTheirPaletteTopRowFirst) {
  // 2 x 2, 8 bits, palette {red, blue}; rows stored bottom-up and padded to four bytes.
  std::vector<uint8_t> f(14 + 40 + 8 + 8, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  f[0] = 'B', f[1] = 'M';
  put32(2, uint32_t(f.size()));
  put32(10, 14 + 40 + 8);
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  f[26] = 1, f[28] = 8;
  const uint8_t palette[8] = {0, 0, 255, 0, 255, 0, 0, 0};  // B, G, R, 0
  std::memcpy(&f[54], palette, 8);
  f[62] = 1, f[63] = 1;  // bottom row: blue blue
  f[66] = 0, f[67] = 1;  // top row: red blue
  TBitmap t;
  ASSERT_TRUE(t.LoadBMP(f.data(), f.size()));
  EXPECT_EQ(t.GetFormat(), 7);
  CBitmap32 b = CBitmap32::FromIBitmap(&t, false, false);
  ASSERT_TRUE(b.Valid());
  EXPECT_EQ(b.At(0, 0), 0xFFFF0000u);  // red, as 0xAARRGGBB after the B, G, R expansion
  EXPECT_EQ(b.At(1, 0), 0xFF0000FFu);
  EXPECT_EQ(b.At(0, 1), 0xFF0000FFu);
  std::vector<uint8_t> bad(f.begin(), f.begin() + 40);
  EXPECT_FALSE(TBitmap().LoadBMP(bad.data(), bad.size()));

  // The same file through a stream; a stream at its end or without the signature changes nothing.
  ByteStream s;
  s.InitView(f.data(), int64_t(f.size()));
  TBitmap fromStream;
  fromStream.Load(&s);
  EXPECT_EQ(s.Tell(), s.Size());
  CBitmap32 c = CBitmap32::FromIBitmap(&fromStream, false, false);
  ASSERT_TRUE(c.Valid());
  EXPECT_EQ(c.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(c.At(1, 1), 0xFF0000FFu);
  TBitmap untouched;
  untouched.Load(&s);  // at the end
  EXPECT_EQ(untouched.GetWidth(), 0);
  std::vector<uint8_t> notBmp(f);
  notBmp[0] = 'X';
  ByteStream n;
  n.InitView(notBmp.data(), int64_t(notBmp.size()));
  untouched.Load(&n);
  EXPECT_EQ(untouched.GetWidth(), 0);
  EXPECT_EQ(n.Tell(), 2) << "only the signature is read";
}

}  // namespace
