/*
 * Covers textures from table entry to drawn quad. Pixels or page bytes get an id in the texture
 * table, the id leads to a DeviceTexture, and prefetching or binding that creates its device copy.
 * The later tests emit quads from page records and read the vertices back out of the open batch,
 * or count its reservations. The batch and its counters are shared state, so tests flush before
 * they count and compare differences, not totals.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/quad_emit.h"
#include "gfx/texture_table.h"
#include "gfx_fixture.h"

namespace {

// Mirrors the 24-byte vertex that the quad emitters write. Field order and size must match it,
// because Last() casts the batch's memory to this type.
struct V24 {
  float u, v;
  uint32_t c;
  float x, y, z;
};

// The vertices the last emitter wrote: a reservation of 0 with the same state gives the end.
const V24* Last(DeviceTexture* t, int n) {
  // The arguments must match those of the emitter's own reservation. n must not exceed what that
  // emitter wrote, or the result points into earlier vertices. Quads take six vertices as two
  // triangles, hence Last(t, 6).
  auto* end = static_cast<const V24*>(VertexBatch_Alloc(4, t, 24, 0));
  return end - n;
}

std::vector<uint32_t> Solid(int32_t w, int32_t h, uint32_t c) {
  return std::vector<uint32_t>(size_t(w) * size_t(h), c);
}

TEST_F(GfxTest, FreedSlotsAreReusedLowestFirst) {
  int32_t base = TextureTable_Count();
  int32_t ids[5];
  for (int32_t& id : ids) id = MakeTexture(1, 1, {0xFFFFFFFFu});
  TextureTable_Free(ids[3]);
  EXPECT_FALSE(TextureTable_IsValid(ids[3]));
  EXPECT_EQ(MakeTexture(1, 1, {0xFFFFFFFFu}), ids[3]);
  // The freed slot has been taken again, so the table has to grow: the five ids were base to base
  // + 4, and this is the next.
  EXPECT_EQ(MakeTexture(1, 1, {0xFFFFFFFFu}), base + 5);
  // Bad ids answer quietly.
  for (int32_t bad : {-1, TextureTable_Count()}) {
    // The used width is a fraction of the texture, so an unknown id reads as wholly used.
    EXPECT_EQ(TextureTable_GetUsedWidth(bad), 1.0f);
    EXPECT_EQ(TextureTable_GetEntry(bad), nullptr);
    TextureTable_Free(bad);
  }
}

TEST_F(GfxTest, RawPixelTexturesRoundUpToPowersOfTwoAndRepeatTheirEdge) {
  // Each texel holds its own column and row, so a copy from the wrong place shows up. The last
  // one, (99, 49), is 0xFF003163.
  std::vector<uint32_t> px(100 * 50);
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 100; ++x) px[size_t(y) * 100 + x] = 0xFF000000u | uint32_t(y << 8) | uint32_t(x);
  int32_t id = MakeTexture(100, 50, px);
  DeviceTexture* t = TextureTable_GetDeviceTexture(id);
  ASSERT_EQ(t->width, 128);
  ASSERT_EQ(t->height, 64);
  // 100 / 128 and 50 / 64 are both 0.78125, which a float holds exactly, so comparing for equality
  // is sound.
  EXPECT_EQ(TextureTable_GetUsedWidth(id), 0.78125f);
  EXPECT_EQ(TextureTable_GetUsedHeight(id), 0.78125f);
  EXPECT_EQ(t->pixels[10 * 128 + 100], t->pixels[10 * 128 + 99]);  // column 100 repeats 99
  EXPECT_EQ(t->pixels[50 * 128 + 7], t->pixels[49 * 128 + 7]);     // row 50 repeats row 49
  // Beyond both edges the image's last corner texel is repeated.
  EXPECT_EQ(t->pixels[50 * 128 + 100], px[49 * 100 + 99]);
  // The device copy holds the same texels.
  uint32_t c = 0;
  // Reads back from the device, where the checks above looked at the copy in t->pixels.
  ASSERT_TRUE(DeviceTexture_ReadPixels(t, 99, 49, 1, 1, &c));
  EXPECT_EQ(c, px[49 * 100 + 99]);
}

TEST_F(GfxTest, ADeviceTextureAddedByItsMakerKeepsTheGivenFraction) {
  DeviceTexture* t = DeviceTexture_Create(64, 64, 0, 0, kTexFormatRGBA);
  // The given 16 x 8 counts as the whole image: the used width is 1.0 although the texture is 64
  // wide, and invHeight is 1 / 8.
  int32_t id = TextureTable_AddDeviceTexture(t, 16, 8);
  EXPECT_EQ(TextureTable_GetUsedWidth(id), 1.0f);
  EXPECT_EQ(TextureTable_GetEntry(id)->invHeight, 0.125f);
}

// Builds a raw page: a 16-byte header of tag, width, height and mode, then pixelBytes bytes of
// 0xFF, which makes every texel opaque white in both modes. The size is passed separately so that
// a test can make the header claim more than is there.
std::vector<uint8_t> RawBytes(int32_t w, int32_t h, int32_t mode, size_t pixelBytes) {
  std::vector<uint8_t> b(16 + pixelBytes, 0xFF);
  std::memcpy(b.data(), "RAW ", 4);
  std::memcpy(b.data() + 4, &w, 4);
  std::memcpy(b.data() + 8, &h, 4);
  std::memcpy(b.data() + 12, &mode, 4);
  return b;
}

TEST_F(GfxTest, RawPagesOfBothModesUpload) {
  struct Case {
    int32_t mode;
    size_t bytes;
    GpuFormat format;
  } cases[] = {{0, 64 * 64 * 4, GpuFormat::R8G8B8A8_UNORM}, {1, 64 * 64 * 2, GpuFormat::B5G6R5_UNORM}};
  for (const Case& k : cases) {
    std::vector<uint8_t> page = RawBytes(64, 64, k.mode, k.bytes);
    // The 16 header bytes plus 4 or 2 bytes for each of the 4,096 texels.
    EXPECT_EQ(page.size(), k.mode ? 8208u : 16400u);
    int32_t id = TextureTable_AddPage(page.data(), int32_t(page.size()), false);
    DeviceTexture* t = TextureTable_GetDeviceTexture(id);
    EXPECT_EQ(TextureTable_GetUsedWidth(id), 1.0f);
    DeviceTexture_Prefetch(t);
    ASSERT_NE(t->gpu, nullptr) << k.mode;
    EXPECT_EQ(t->gpu->desc.format, k.format);
  }
}

// A page's opaque texels are known once it is decoded, bit by bit across 64-texel words.
TEST_F(GfxTest, APageKnowsWhichOfItsRectanglesAreWhollyOpaque) {
  // With a width of 70 each row needs two 64-bit words, and column 66 is bit 2 of the second.
  std::vector<uint8_t> page = RawBytes(70, 3, 0, 70 * 3 * 4);
  // Finds a texel's alpha byte behind the header: for (66, 1) that is 16 + 136 * 4 + 3 = 563.
  auto alphaAt = [&](int32_t x, int32_t y) -> uint8_t& { return page[16 + (size_t(y) * 70 + size_t(x)) * 4 + 3]; };
  // One step below full alpha is enough to make a texel count as not opaque.
  alphaAt(66, 1) = 0xFE;
  alphaAt(3, 2) = 0;
  const int32_t id = TextureTable_AddPage(page.data(), int32_t(page.size()), false);
  DeviceTexture* t = TextureTable_GetDeviceTexture(id);
  EXPECT_FALSE(DeviceTexture_RectOpaque(t, 0, 0, 4, 1)) << "not known before the page is decoded";
  DeviceTexture_Prefetch(t);
  struct Case {
    int32_t x, y, w, h;
    bool opaque;
  } cases[] = {
      {0, 0, 70, 1, true},    // a whole row, over the word boundary
      {0, 0, 70, 3, false},   // the whole page
      {60, 0, 10, 2, false},  // reaches (66, 1) in the second word
      {67, 0, 3, 3, true},    // just past it
      {64, 1, 2, 2, true},    // just before it
      {0, 0, 3, 3, true},     // beside (3, 2)
      {3, 2, 1, 1, false},
      {4, 0, 60, 3, true},    // up to the word's last bit
      {69, 0, 2, 1, false},   // past the right edge
      {0, 2, 1, 2, false},    // past the bottom
      {-1, 0, 2, 1, false},
      {0, 0, 0, 1, false},
  };
  // Each asked twice in a row and the table twice over: the last answer is kept for a repeat.
  for (int round = 0; round < 2; ++round)
    for (const Case& k : cases)
      for (int again = 0; again < 2; ++again)
        EXPECT_EQ(DeviceTexture_RectOpaque(t, k.x, k.y, k.w, k.h), k.opaque)
            << k.x << "," << k.y << " " << k.w << "x" << k.h;
}

TEST_F(GfxTest, ARawPageWhoseHeaderClaimsMoreThanItsBytesIsRefused) {
  // The header asks for 64 * 64 * 4 = 16,384 bytes of pixels and 100 follow. The id is still
  // handed out. The refusal comes at the prefetch, which leaves gpu null.
  std::vector<uint8_t> page = RawBytes(64, 64, 0, 100);
  int32_t id = TextureTable_AddPage(page.data(), int32_t(page.size()), false);
  DeviceTexture* t = TextureTable_GetDeviceTexture(id);
  DeviceTexture_Prefetch(t);
  EXPECT_EQ(t->gpu, nullptr);
  DeviceTexture_SetStage(0, t);
  EXPECT_EQ(DeviceTexture_StageTexture(0), nullptr);  // white stands in
}

TEST_F(GfxTest, AnOversizedTextureIsReportedOncePerTexture) {
  // All 80,000 bytes of pixels are present, so the width is the one thing left to refuse.
  std::vector<uint8_t> page = RawBytes(20000, 1, 0, 20000 * 4);
  int32_t id = TextureTable_AddPage(page.data(), int32_t(page.size()), false);
  CapturedConsole log;
  for (int i = 0; i < 3; ++i) {
    DeviceTexture_SetStage(0, TextureTable_GetDeviceTexture(id));
    // Unbinding makes each turn bind the texture anew, and still the message must not come again.
    DeviceTexture_SetStage(0, nullptr);
  }
  EXPECT_EQ(log.Count("Attempting to create a texture of size 20000 x 1 in SetupD3DTexture"), 1);
}

TEST_F(GfxTest, MipLevelsFollowTheModeAndTheLimit) {
  struct Case {
    int32_t limit, mode;
    uint32_t levels;
  } cases[] = {{0, 1, 9}, {3, 1, 4}, {0, 0, 1}, {0, 2, 1}};
  for (const Case& k : cases) {
    DeviceTexture* t = DeviceTexture_Create(256, 128, k.limit, 0, kTexFormatRGBA);
    std::vector<uint32_t> px = Solid(256, 128, 0xFF336699u);
    DeviceTexture_UpdatePixels(t, 256, 128, px.data());
    DeviceTexture_EnsureUploaded(t, false, k.mode);
    ASSERT_NE(t->gpu, nullptr);
    EXPECT_EQ(t->gpu->desc.mipLevels, k.levels) << k.limit << " " << k.mode;
    DeviceTexture_Free(t);
  }
}

TEST_F(GfxTest, PageRectQuadsPlaceTheTrimmedImageInsideItsFrame) {
  int32_t id = MakeTexture(64, 64, Solid(64, 64, 0xFFFFFFFFu));
  // A 20 x 10 image placed at (6, 11) inside a 32 x 32 frame. With the origin (16, 16) drawn at
  // (100, 100), its left edge is 100 - 16 + 6 = 90 and its top 100 - 16 + 11 = 95, which puts the
  // opposite corner at (110, 105).
  TexturePageRect r{0, 0, 20, 10, 6, 11, 20, 10, 32, 32, int16_t(id)};
  DeviceTexture* t = TextureTable_GetDeviceTexture(id);
  ASSERT_TRUE(EmitPageRectQuad(&r, 16, 16, 100, 100, 1, 1, 0, 0xFFFFFF, 1));
  const V24* v = Last(t, 6);
  EXPECT_EQ(v[0].x, 90.0f);
  EXPECT_EQ(v[0].y, 95.0f);
  EXPECT_EQ(v[2].x, 110.0f);
  EXPECT_EQ(v[2].y, 105.0f);
  EXPECT_EQ(v[2].u, 20.0f / 64);
  EXPECT_EQ(v[0].c, 0xFFFFFFFFu);
  // Angles below 0.001 are not turned; above they are.
  EmitPageRectQuad(&r, 16, 16, 100, 100, 1, 1, 0.0005f, 0xFFFFFF, 1);
  EXPECT_EQ(Last(t, 6)[0].x, 90.0f);
  EmitPageRectQuad(&r, 16, 16, 100, 100, 1, 1, 0.002f, 0xFFFFFF, 1);
  EXPECT_NE(Last(t, 6)[0].x, 90.0f);
  // A target size of 0 becomes 1 in the record once drawn.
  r.tgtW = 0;
  // The emitter writes to the record through the pointer, so the copy made below starts with the
  // changed value too.
  EmitPageRectQuad(&r, 0, 0, 0, 0, 1, 1, 0, 0, 1);
  EXPECT_EQ(r.tgtW, 1);
  // Unusable images draw nothing.
  EXPECT_FALSE(EmitPageRectQuad(nullptr, 0, 0, 0, 0, 1, 1, 0, 0, 1));
  TexturePageRect bad = r;
  bad.texture = -1;
  EXPECT_FALSE(EmitPageRectQuad(&bad, 0, 0, 0, 0, 1, 1, 0, 0, 1));
  VertexBatch_Flush();
}

TEST_F(GfxTest, PartQuadsClipToThePackedImage) {
  int32_t id = MakeTexture(64, 64, Solid(64, 64, 0xFFFFFFFFu));
  DeviceTexture* t = TextureTable_GetDeviceTexture(id);
  TexturePageRect r{0, 0, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(id)};
  // The part starts 5 left of the image, so its left edge is cut to 0 and the quad moves right by
  // 5 * 2 = 10. Of the 40 asked for 35 remain, cut again to the image's 32, and the right edge
  // falls at 10 + 64 = 74.
  ASSERT_TRUE(EmitPageRectPartQuad(&r, -5, 0, 40, 32, 0, 0, 2, 1, 0, 0xFFFFFF, 1));
  const V24* v = Last(t, 6);
  EXPECT_EQ(v[0].x, 10.0f);  // moved right by 5 x the x scale
  EXPECT_EQ(v[1].x, 10.0f + 32 * 2);  // at most 32 wide
  VertexBatchInfo before = VertexBatch_Info();
  // The part begins at 40, past the image's 32 columns. Nothing is left to draw, but that is not a
  // failure, so the answer stays true.
  EXPECT_TRUE(EmitPageRectPartQuad(&r, 40, 0, 10, 10, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_EQ(VertexBatch_Info().count, before.count);  // clipped away: true, nothing reserved
  TexturePageRect wide{0, 0, 64, 32, 0, 0, 64, 32, 64, 32, int16_t(id)};
  ASSERT_TRUE(EmitPageRectGeneralQuad(&wide, 10, 0, 100, 32, 0, 0, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1));
  v = Last(t, 6);
  // 100 columns were asked for from column 10 of 64, which leaves 54.
  EXPECT_EQ(v[1].x - v[0].x, 54.0f);
  VertexBatch_Flush();
}

TEST_F(GfxTest, TiledTexturesStartLeftOfTheViewAndColourTheRedByte) {
  int32_t id = MakeTexture(32, 32, Solid(32, 32, 0xFFFFFFFFu));
  DeviceTexture* t = TextureTable_GetDeviceTexture(id);
  VertexBatch_Flush();
  int32_t before = VertexBatch_Counters().reservations;
  // Tiling across alone: the start goes one tile left of x = 10, to -22, and steps by 32 while it
  // is below 100. The next would be 106. Each tile makes its own reservation.
  ASSERT_TRUE(EmitTextureTiledQuads(id, 0, 0, 10, 0, 1, 1, true, false, 0, 0, 100, 32, 0x0000FF, 1));
  EXPECT_EQ(VertexBatch_Counters().reservations - before, 4);  // columns at -22, 10, 42, 74
  VertexBatch_Flush();
  ASSERT_TRUE(EmitTextureQuad(id, 0, 0, 0, 0, 1, 1, 0, 0x0000FF, 1));
  EXPECT_EQ(Last(t, 6)[0].c, 0xFF0000FFu);
  // A tile of 32 * 0.01 = 0.32 pixels is refused. Covering the view with it would take a huge
  // number of quads.
  EXPECT_FALSE(EmitTextureTiledQuads(id, 0, 0, 0, 0, 0.01f, 1, true, true, 0, 0, 10, 10, 0, 1));
  VertexBatch_Flush();
}

TEST_F(GfxTest, PageTilesCoverTheVisibleAreaPlusTwoColumns) {
  Gfx_SetVisibleArea(0, 0, 640, 480, 0);
  int32_t id = MakeTexture(32, 32, Solid(32, 32, 0xFFFFFFFFu));
  TexturePageRect r{0, 0, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(id)};
  VertexBatch_Flush();
  int32_t before = VertexBatch_Counters().reservations;
  ASSERT_TRUE(EmitPageRectTiledQuads(&r, 0, 0, 0, 0, 1, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1));
  EXPECT_EQ(VertexBatch_Counters().reservations - before, 1);
  // 640 / 32 = 20 columns plus two, six vertices each, in the single reservation counted above,
  // where the texture version makes one per tile.
  EXPECT_EQ(VertexBatch_Info().count, 22 * 6);
  EXPECT_FALSE(EmitPageRectTiledQuads(&r, 0, 0, 0, 0, -1, 1, true, true, 0, 0, 0, 0, 0, 1));
  VertexBatch_Flush();
}

TEST(AlphaBytes, TruncatingAndRounding) {
  struct Case {
    float alpha;
    // 0.5 * 255 = 127.5 and 0.999 * 255 = 254.745 separate the two roundings. Values outside 0 to
    // 1 are clamped first, so 2.0 gives 255 and does not wrap.
    uint8_t truncated, rounded;
  } cases[] = {{1.0f, 255, 255}, {2.0f, 255, 255}, {-1.0f, 0, 0}, {0.5f, 127, 128}, {0.999f, 254, 255}};
  for (const Case& k : cases) {
    EXPECT_EQ(Alpha_Truncate(k.alpha), k.truncated) << k.alpha;
    EXPECT_EQ(Alpha_Round(k.alpha), k.rounded) << k.alpha;
  }
}

}  // namespace
