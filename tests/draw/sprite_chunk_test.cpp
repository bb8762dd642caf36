/*
 * Builds small WAD files in memory, loads their SPRT chunk and checks the sprites, boxes and masks
 * that come out. Tests fill SpriteDesc records and pass them to the fixture's load, which adds a
 * header and page entries, loads the file and fills the global sprite table; the tests then read
 * CSprite objects from that table. The malformed cases also patch the loaded bytes and run
 * SpriteTable_Load again. The last test compares the builder's boxes with those of the run-time
 * loader on the same pixels. Teardown empties the table between tests.
 */
#include <gtest/gtest.h>

#include "draw/sprite.h"
#include "draw/sprite_runtime.h"
#include "draw/sprite_table.h"
#include "draw_fixture.h"

namespace {

using namespace wadbuild;

class SpriteChunkTest : public DrawTest {
 protected:
  void TearDown() override { SpriteTable_Clear(); }
  // A file with a header, a page per frame and the sprites.
  void load(std::vector<SpriteDesc> sprites, int32_t major = 2, int frames = 4) {
    WadBuilder b;
    Gen8Fields h;
    h.majorVersion = major;
    writeGen8(b, h);
    std::vector<std::vector<int16_t>> pages;
    for (int i = 0; i < frames; ++i) pages.push_back({int16_t(i * 16), 0, 16, 16, 2, 3, 16, 16, 20, 24, 0});
    // Pages go in before the sprites because the sprite records need the labels returned here.
    auto labels = Wad_WritePages(b, pages);
    // The list was passed by value, so the caller's records keep their placeholders. A page number
    // outside 1 to frames makes at() throw.
    for (auto& s : sprites)
      for (auto& f : s.frames) f = labels.at(f.id - 1);  // frames name pages by 1-based number
    writeSprt(b, sprites, major >= 2);
    Wad_Load(b.build());
    uint32_t body, length;
    // A failing ASSERT leaves only this function, not the calling test.
    ASSERT_TRUE(Wad_Chunk("SPRT", &body, &length));
    SpriteTable_Load(body, length);
  }
  // Holds a page number, not a real label, until load swaps it.
  static Label page(uint32_t n) { return Label{n}; }
};

TEST_F(SpriteChunkTest, RecordsRoundTrip) {
  SpriteDesc a;
  a.name = "spr_a";
  a.width = 9, a.height = 3;
  a.bboxLeft = 1, a.bboxTop = 0, a.bboxRight = 8, a.bboxBottom = 2;
  a.xOrigin = 4, a.yOrigin = 1;
  a.bboxMode = 2;
  a.collisionKind = 2;
  a.speed = 12.5f, a.speedType = 1;
  a.frames = {page(1), page(2), page(3)};
  // One byte per pixel, 9 x 3. Packed in the file, a row of 9 pixels needs two bytes, so pixel 8
  // catches a reader that takes one byte per row.
  std::vector<uint8_t> m(27, 0);
  m[8] = 1;       // row 0, pixel 8: bit 7 of the row's second byte
  m[9 + 0] = 1;   // row 1, pixel 0
  a.masks = {m};  // one shared mask
  // A record left at its defaults becomes a null entry that still counts, so spr_b keeps index 2.
  SpriteDesc hole;
  SpriteDesc b;
  b.name = "spr_b";
  b.width = b.height = 10;
  b.extended = false;
  b.frames = {page(4)};
  load({a, hole, b});

  ASSERT_EQ(SpriteTable_Count(), 3);
  EXPECT_EQ(SpriteTable_Find("spr_b"), 2);
  EXPECT_EQ(SpriteTable_At(1), nullptr);
  EXPECT_STREQ(SpriteTable_NameOf(1), "<undefined>");
  CSprite* s = SpriteTable_At(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 9);
  EXPECT_EQ(s->frameCount, 3);
  EXPECT_EQ(s->bboxRight, 8);
  EXPECT_EQ(s->bboxMode, 2);
  // Collision kind 2 loads as a rotated box without precise masks.
  EXPECT_TRUE(s->rotatedBox);
  EXPECT_FALSE(s->precise);
  EXPECT_FLOAT_EQ(s->playbackSpeed, 12.5f);
  EXPECT_EQ(s->playbackSpeedType, 1);
  // Frame 1 names page 2, which was written with x = 1 * 16.
  EXPECT_EQ(s->PageEntry(1)->srcX, 16);
  EXPECT_EQ(s->packedMaskCount, 1);
  // The masks are loaded packed; this fills the per-pixel form compared below.
  s->UnpackMasks();
  ASSERT_EQ(s->masks.size(), 1u);
  EXPECT_EQ(s->masks[0], m);
  // The bounding radius: farthest corner from the origin, rounded up.
  EXPECT_EQ(SpriteTable_At(2)->boundingRadius, 15);  // 10 x 10 at (0, 0): sqrt(200) = 14.14
  EXPECT_EQ(SpriteTable_At(2)->frameCount, 1);
  // Frame -1 of 3 wraps to frame 2, and the texture value is the address of that page entry.
  EXPECT_EQ(SpriteTable_At(0)->GetFrameTexture(-1),
            static_cast<int64_t>(reinterpret_cast<intptr_t>(SpriteTable_At(0)->PageEntry(2))));
}

TEST_F(SpriteChunkTest, OlderFilesHaveNoSpeedWords) {
  SpriteDesc a;
  a.name = "old";
  a.extended = false;
  a.frames = {page(1), page(2)};
  load({a}, 1);
  EXPECT_EQ(SpriteTable_At(0)->frameCount, 2);
  // With no speed in the file, the sprite plays at 30.
  EXPECT_FLOAT_EQ(SpriteTable_At(0)->playbackSpeed, 30.0f);
}

TEST_F(SpriteChunkTest, MalformedRecordsEndTheLoadNamingTheChunk) {
  struct Case {
    const char* what;
    void (*spoil)(SpriteDesc&);
  } cases[] = {
      {"negative width", [](SpriteDesc& s) { s.width = -4; }},
      {"huge height", [](SpriteDesc& s) { s.height = 1 << 30; }},

  };
  for (const Case& c : cases) {
    SpriteDesc s;
    s.name = "bad";
    s.frames = {page(1)};
    c.spoil(s);
    // The inner catch checks the chunk name, then rethrows so that EXPECT_THROW still sees the
    // error.
    EXPECT_THROW(
        {
          try {
            load({s});
          } catch (const WadError& e) {
            EXPECT_EQ(e.chunk, "SPRT") << c.what;
            throw;
          }
        },
        WadError)
        << c.what;
  }
  // A frame count that runs past the file.
  WadBuilder b;
  writeGen8(b, Gen8Fields{});
  SpriteDesc s;
  s.name = "cut";
  s.extended = false;
  writeSprt(b, {s}, true);
  auto bytes = b.build();
  Wad_Load(bytes);
  uint32_t body, length;
  ASSERT_TRUE(Wad_Chunk("SPRT", &body, &length));
  uint32_t rec;
  // The first record's offset follows the chunk's four-byte count and is measured from the start
  // of the file.
  std::memcpy(&rec, TheGameWad().bytes.data() + body + 4, 4);
  int32_t many = 0x10000000;
  std::memcpy(TheGameWad().bytes.data() + rec + 56, &many, 4);
  EXPECT_THROW(SpriteTable_Load(body, length), WadError);
  // More masks than frames, of a zero-width sprite whose masks take no bytes in the file.
  int32_t one = 1, zero = 0, masks = 0x7FFFFFF;
  std::memcpy(TheGameWad().bytes.data() + rec + 56, &one, 4);
  std::memcpy(TheGameWad().bytes.data() + rec + 4, &zero, 4);
  std::memcpy(TheGameWad().bytes.data() + rec + 64, &masks, 4);
  try {
    SpriteTable_Load(body, length);
    ADD_FAILURE() << "accepted";
  } catch (const WadError& e) {
    EXPECT_NE(std::string(e.what()).find("mask count"), std::string::npos) << e.what();
  }
}

TEST_F(SpriteChunkTest, PerFrameMasksArePickedByFrameModCount) {
  SpriteDesc a;
  a.name = "m";
  a.width = a.height = 4;
  a.frames = {page(1), page(2), page(3)};
  std::vector<uint8_t> m0(16, 0), m1(16, 0), m2(16, 0);
  // In rows of 4, index 5 is pixel (1, 1) and index 15 is (3, 3).
  m0[0] = 1, m1[5] = 1, m2[15] = 1;
  a.masks = {m0, m1, m2};
  load({a});
  CSprite* s = SpriteTable_At(0);
  // A point test at the pixel that only frame 1's mask has.
  EXPECT_TRUE(s->MaskContainsPoint(1, 0, 0, 1, 1, 0, 1, 1));
  EXPECT_FALSE(s->MaskContainsPoint(0, 0, 0, 1, 1, 0, 1, 1));
  EXPECT_TRUE(s->MaskContainsPoint(4, 0, 0, 1, 1, 0, 1, 1));   // 4 mod 3
  EXPECT_TRUE(s->MaskContainsPoint(-1, 0, 0, 1, 1, 0, 3, 3));  // -1 -> 2
}

TEST(SpriteMath, PositiveFmod) {
  EXPECT_DOUBLE_EQ(PositiveFmod(-0.5, 4), 3.5);
  // A zero divisor gives the value back unchanged, where fmod would give NaN.
  EXPECT_DOUBLE_EQ(PositiveFmod(-0.5, 0), -0.5);
  EXPECT_DOUBLE_EQ(PositiveFmod(9, 4), 1);
}

}  // namespace

namespace {

TEST_F(SpriteChunkTest, BuilderBoxesAndMasksMatchTheEngine) {
  // Two 6 x 5 frames; the engine's automatic box over the same pixels must agree.
  std::vector<std::vector<uint32_t>> frames(2, std::vector<uint32_t>(30, 0));
  frames[0][1 * 6 + 2] = 0xFF0000FF;
  frames[1][4 * 6 + 5] = 0x800000FF;
  // Alpha 0x10 is under the 0x20 passed below, so row 0 stays out of the box: x 2 to 5, y 1 to 4.
  frames[1][0 * 6 + 4] = 0x10FFFFFF;  // below the tolerance
  SpriteDesc desc = spriteFromFrames("spr_two", 6, 5, frames, 3, 2, 0, true, 0x20);
  EXPECT_EQ(desc.bboxLeft, 2);
  EXPECT_EQ(desc.bboxTop, 1);
  EXPECT_EQ(desc.bboxRight, 5);
  EXPECT_EQ(desc.bboxBottom, 4);
  desc.frames = {page(1), page(2)};
  load({desc});
  CSprite* s = SpriteTable_At(0);
  s->UnpackMasks();
  ASSERT_EQ(s->masks.size(), 2u);
  EXPECT_EQ(s->masks[0][1 * 6 + 2], 1);
  EXPECT_EQ(s->masks[1][4 * 6 + 5], 1);
  EXPECT_EQ(s->masks[1][0 * 6 + 4], 0);
  EXPECT_EQ(s->xOrigin, 3);
  // The same pixels loaded at run time (tolerance 0 counts the faint pixel too).
  CSprite run;
  SpriteBitmap strip;
  strip.width = 12, strip.height = 5;
  strip.pixels.assign(60, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      // Frames lie side by side, 6 columns each, so cutting the 12-wide strip in two gives them
      // back.
      strip.pixels[y * 12 + x] = frames[0][y * 6 + x];
      strip.pixels[y * 12 + 6 + x] = frames[1][y * 6 + x];
    }
  Sprite_LoadFromPixels(run, strip, 2, true, true, false, 3, 2, true);  // transparent, pixels kept
  EXPECT_EQ(run.bboxLeft, 2);
  // The faint pixel at (4, 0) now counts and moves the top from 1 to 0; its x already lies within
  // 2 to 5.
  EXPECT_EQ(run.bboxTop, 0);
  EXPECT_EQ(run.bboxRight, 5);
  // Shared masks unite the frames; no visible pixel gives the box (0, 0, 0, 0).
  SpriteDesc shared = spriteFromFrames("spr_s", 6, 5, frames, 0, 0, 0, false, 0x20);
  ASSERT_EQ(shared.masks.size(), 1u);
  // A sum of 2 means that the one mask holds a pixel from each frame.
  EXPECT_EQ(shared.masks[0][1 * 6 + 2] + shared.masks[0][4 * 6 + 5], 2);
  SpriteDesc empty = spriteFromFrames("spr_e", 6, 5, {std::vector<uint32_t>(30, 0)}, 0, 0);
  EXPECT_EQ(empty.bboxRight, 0);
}

}  // namespace
