// The program's embedded image block: its table, its images and the textures made over them.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <vector>

#include "draw/embedded_images.h"
#include "draw/image_block_maker.h"
#include "draw/particles.h"
#include "gfx/device_texture.h"

namespace {

TEST(EmbeddedImages, TheProgramBlock) {
  const uint8_t* block = EmbeddedImages_ProgramBlock();
  EmbeddedImage_RegisterTable(block);
  uint32_t count;
  std::memcpy(&count, block, 4);
  ASSERT_EQ(count, 18u);
  for (int32_t i = 0; i <= 14; ++i) EXPECT_EQ(EmbeddedImage_Size(i), 16400u) << i;
  EXPECT_EQ(EmbeddedImage_Size(15), 131088u);
  EXPECT_EQ(EmbeddedImage_Size(18), 0u);
  EXPECT_EQ(EmbeddedImage_Size(-1), 0u);
  EXPECT_EQ(EmbeddedImage_CreateTexture(18), nullptr);
  struct Case {
    int32_t image, width, height;
  } cases[] = {{1, 64, 64}, {14, 64, 64}, {15, 256, 128}, {16, 64, 64}, {17, 1920, 1080}};
  for (const Case& c : cases) {
    DeviceTexture* t = EmbeddedImage_CreateTexture(c.image);
    ASSERT_NE(t, nullptr) << c.image;
    EXPECT_EQ(t->width, c.width) << c.image;
    EXPECT_EQ(t->height, c.height) << c.image;
    // The bytes stay the block's: freeing the texture leaves them.
    EXPECT_TRUE(EmbeddedImage_Contains(t->encoded)) << c.image;
    EXPECT_FALSE(t->ownsEncoded);
    DeviceTexture_Free(t);
  }
  // A shape image is white with the shape's alpha; image 0 is clear.
  uint32_t size0, at1;
  std::memcpy(&size0, block + 4, 4);
  std::memcpy(&at1, block + 4 + 8 + 4, 4);
  const uint8_t* disk = block + at1 + 16;
  const uint8_t* alpha = Particles_ShapeAlpha(0);
  for (int i : {0, 64 * 32 + 32, 64 * 64 - 1}) {
    uint32_t px;
    std::memcpy(&px, disk + 4 * i, 4);
    EXPECT_EQ(px, 0x00FFFFFFu | uint32_t(alpha[i]) << 24);
  }
  int probe = 0;
  EXPECT_FALSE(EmbeddedImage_Contains(&probe));
  EXPECT_EQ(size0, 16400u);
}

// The block compiled in is the one the pictures' code makes now: a build that did not make it
// again after a change to a shape, the font sheet or the splash fails here.
TEST(EmbeddedImages, TheCompiledBlockIsTheOneThePicturesMake) {
  const std::vector<uint8_t> made = ImageBlock_Make();
  ASSERT_GT(made.size(), 4u);
  const uint8_t* block = EmbeddedImages_ProgramBlock();
  uint32_t count, lastSize, lastAt;
  std::memcpy(&count, block, 4);
  std::memcpy(&lastSize, block + 4 + 8 * (count - 1), 4);
  std::memcpy(&lastAt, block + 8 + 8 * (count - 1), 4);
  ASSERT_EQ(size_t(lastAt) + lastSize, made.size());
  EXPECT_EQ(std::memcmp(block, made.data(), made.size()), 0);
}

// The splash's compressed rows are those of the whole picture compressed in one call.
TEST(EmbeddedImages, TheSplashStreamIsTheWholePictureCompressedAtOnce) {
  const uint8_t* block = EmbeddedImages_ProgramBlock();
  uint32_t size, at;
  std::memcpy(&size, block + 4 + 8 * kEmbeddedSplash, 4);
  std::memcpy(&at, block + 8 + 8 * kEmbeddedSplash, 4);
  const uint8_t* png = block + at;
  // The signature, then IHDR (length, tag, 13 bytes, CRC), then IDAT's length and tag.
  const uint8_t* idat = png + 8 + 25;
  const uint32_t n = uint32_t(idat[0]) << 24 | uint32_t(idat[1]) << 16 | uint32_t(idat[2]) << 8 | idat[3];
  ASSERT_EQ(std::memcmp(idat + 4, "IDAT", 4), 0);
  ASSERT_EQ(size, 8u + 25u + 12u + n + 12u);

  constexpr int32_t w = 1920, h = 1080;
  const size_t stride = size_t(w) * 4 + 1;
  std::vector<uint8_t> rows(stride * size_t(h), 0);
  for (int32_t x = 0; x < w; ++x) {
    const int32_t t = x * 255 / (w - 1);
    uint8_t* p = rows.data() + 1 + 4 * size_t(x);
    p[0] = uint8_t(16 + t / 8), p[1] = uint8_t(24 + t / 6), p[2] = uint8_t(64 + t / 3), p[3] = 255;
  }
  for (int32_t y = 1; y < h; ++y) rows[size_t(y) * stride] = 2;
  uLongf zn = compressBound(uLong(rows.size()));
  std::vector<uint8_t> z(zn);
  ASSERT_EQ(compress2(z.data(), &zn, rows.data(), uLong(rows.size()), 1), Z_OK);
  ASSERT_EQ(zn, n);
  EXPECT_EQ(std::memcmp(idat + 8, z.data(), n), 0);
}

}  // namespace
