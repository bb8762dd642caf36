/*
 * Writes small data files in memory, loads them and checks what BackgroundImage reads from a BGND
 * entry. Everything goes through readEntry, which replaces the loaded file on each call, so
 * offsets and page pointers in an image belong to the latest load.
 */
#include <gtest/gtest.h>

#include "draw/background.h"
#include "draw_fixture.h"

namespace {

using namespace wadbuild;

// Writes the entries, loads the file and reads entry i into out.
void readEntry(const std::vector<BackgroundDesc>& descs, int32_t major, size_t i, BackgroundImage& out) {
  // Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this helper, and the
  // calling test goes on with out unfilled.
  WadBuilder b;
  Gen8Fields h;
  h.majorVersion = major;
  writeGen8(b, h);
  auto pages = Wad_WritePages(b, {{0, 0, 100, 50, 3, 4, 100, 50, 256, 128, 0}});
  std::vector<BackgroundDesc> s = descs;
  // The page's position is known only once the page has been written, so it is filled in on a copy
  // of the descriptions.
  for (auto& e : s) e.page = pages[0];
  writeBgnd(b, s);
  Wad_Load(b.build());
  uint32_t body = 0, length = 0;
  ASSERT_TRUE(Wad_Chunk("BGND", &body, &length));
  uint32_t entry;
  // The chunk body starts with a 4-byte count, followed by one 4-byte offset for each entry. Entry
  // 1, for example, has its offset at body + 8.
  std::memcpy(&entry, TheGameWad().bytes.data() + body + 4 + 4 * i, 4);
  out.LoadFromChunk(entry);
}

TEST(BackgroundImage, EntriesRoundTrip) {
  BackgroundDesc t;
  t.name = "ts_ground";
  t.transparent = true;
  t.preload = true;
  t.tileWidth = 16, t.tileHeight = 8, t.borderX = 2, t.borderY = 1;
  t.further[0] = 7, t.further[1] = 8, t.further[2] = 9;
  t.wide = 0x123456789ALL;
  t.frameList = {5, 6};
  BackgroundImage img;
  readEntry({t}, 2, 0, img);
  // The size is the untrimmed frame of the page entry, whatever the packed size.
  EXPECT_EQ(img.GetWidth(), 256);
  EXPECT_EQ(img.GetHeight(), 128);
  EXPECT_TRUE(img.transparent);
  EXPECT_FALSE(img.smooth);
  EXPECT_TRUE(img.preload);
  EXPECT_EQ(img.tileWidth, 16);
  EXPECT_EQ(img.borderY, 1);
  EXPECT_EQ(img.further[2], 9);
  EXPECT_EQ(img.wide, 0x123456789ALL);
  // The frame list is kept as an offset into the loaded file; 4 bytes on lies its second number,
  // 6.
  EXPECT_EQ(TheGameWad().I32(img.frameList + 4), 6);
  EXPECT_EQ(img.GetTexturePage(), static_cast<int64_t>(reinterpret_cast<intptr_t>(img.page)));
  // The data file's entry is kept: no texture of its own.
  img.CreateTexture();
  img.MakePageFromTexture();
  EXPECT_EQ(img.texture, -1);
  EXPECT_FALSE(img.ownsPage);
}

// Both conditions are needed: tileset version 1 in a format 2 file leaves the width 0, and so does
// tileset version 2 in a format 1 file.
TEST(BackgroundImage, TileFieldsOnlyInFormatTwoFromVersionTwo) {
  BackgroundDesc t;
  t.name = "bg";
  t.tileWidth = 16;
  t.tilesetVersion = 1;
  BackgroundImage img;
  readEntry({t}, 2, 0, img);
  EXPECT_EQ(img.tileWidth, 0);
  t.tilesetVersion = 2;
  readEntry({t}, 1, 0, img);
  EXPECT_EQ(img.tileWidth, 0);
  BackgroundImage none;
  EXPECT_EQ(none.GetTexturePage(), -1);
}

}  // namespace
