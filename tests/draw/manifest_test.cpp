// The builder's drawing sections: a manifest's sprites and fonts from PNG files and palette rows,
// packed on pages, read back by the engine's chunk readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "draw/draw_install.h"
#include "draw/font.h"
#include "draw/font_table.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "draw/vector_sprite.h"
#include "gfx/gfx_install.h"
#include "gfx/image_codec.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "wadbuild/draw_manifest.h"
#include "wadbuild/wad_writer.h"

namespace {

// Builds data files from manifests and loads them through RunnerTest; dir holds the PNG sources a
// manifest names and the pictures an export writes.
class ManifestDraw : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    Neighbours_ResetAll();
    Gfx_Install();
    Draw_Install();
    // The process id keeps test processes that run at the same time out of each other's folder.
    // Cases in one process share the name, so TearDown has to empty it.
    dir = std::filesystem::temp_directory_path() / ("vx_manifest_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    RunnerTest::TearDown();
    Neighbours_ResetAll();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
};

TEST_F(ManifestDraw, SpritesAndFontsFromSources) {
  // A 2-frame 4 x 3 strip as a PNG: frame 0 a pixel at (1, 1), frame 1 the top row.
  std::vector<uint32_t> strip(8 * 3, 0);
  // The index is y * 8 + x over the whole strip. Entry 9 is (1, 1) of frame 0, while x 4 to 7 of
  // row 0 are x 0 to 3 of frame 1.
  strip[1 * 8 + 1] = 0xFF0000FF;
  for (int x = 4; x < 8; ++x) strip[x] = 0xFF00FF00;
  std::vector<uint8_t> png;
  ASSERT_TRUE(PNG_Encode(reinterpret_cast<const uint8_t*>(strip.data()), 8, 3, &png));
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the builder opens it.
  std::ofstream(dir / "strip.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), png.size());
  // Glyph 66 is listed before 65, which is what gives the check of glyphs.front() below its
  // meaning.
  const char* manifest = R"({
    "header": {"version": 17, "major": 2, "name": "t", "displayName": "t", "width": 64, "height": 64, "gameSpeed": 60, "roomOrder": []},
    "sprites": [
      {"name": "spr_strip", "png": "strip.png", "frames": 2, "xorigin": 2, "yorigin": 1, "separateMasks": true},
      {"name": "spr_box", "rows": ["rr", "rr"], "palette": {"r": "#ff000080"}, "collision": 2}
    ],
    "fonts": [
      {"name": "fnt_tiny", "size": 8, "first": 65, "last": 66,
       "rows": ["w...w", "ww.ww"], "palette": {"w": "#ffffff"},
       "glyphs": [{"code": 66, "x": 3, "y": 0, "w": 2, "h": 2, "advance": 3},
                  {"code": 65, "x": 0, "y": 0, "w": 2, "h": 2, "advance": 3}]}
    ],
    "chunks": [{"tag": "STRG"}]
  })";
  // The second argument is the folder in which the manifest's "strip.png" is looked up.
  std::vector<uint8_t> bytes = wadbuild::buildFromManifest(manifest, dir.string());
  ASSERT_TRUE(load(bytes)) << log;
  ASSERT_EQ(SpriteTable_Count(), 2);
  CSprite* s = SpriteTable_At(SpriteTable_Find("spr_strip"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->frameCount, 2);
  EXPECT_EQ(s->width, 4);
  EXPECT_EQ(s->xOrigin, 2);
  // The box covers both frames' pixels: (1, 0) to (3, 1).
  EXPECT_EQ(s->bboxLeft, 0);
  // Frame 1's top row gives left 0, top 0 and right 3; frame 0's pixel at y 1 gives bottom 1. The
  // edges are inclusive, so right is 3 for a width of 4.
  EXPECT_EQ(s->bboxTop, 0);
  EXPECT_EQ(s->bboxRight, 3);
  EXPECT_EQ(s->bboxBottom, 1);
  // Frame 0 is trimmed to its one pixel at (1, 1) of the frame.
  const TexturePageRect* e = s->PageEntry(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->tgtX, 1);
  EXPECT_EQ(e->tgtY, 1);
  EXPECT_EQ(e->srcW, 1);
  // The entry keeps the untrimmed frame width beside the trimmed source width; tgtX and tgtY say
  // where the one pixel sits in that frame.
  EXPECT_EQ(e->frameW, 4);
  s->UnpackMasks();
  // Two masks because the manifest asks for separateMasks. A mask has one entry per pixel at y * 4
  // + x, covering the full frame and not the trimmed part.
  ASSERT_EQ(s->masks.size(), 2u);
  EXPECT_EQ(s->masks[0][1 * 4 + 1], 1);
  EXPECT_EQ(s->masks[1][0 * 4 + 3], 1);
  EXPECT_EQ(s->masks[1][1 * 4 + 1], 0);
  CSprite* box = SpriteTable_At(SpriteTable_Find("spr_box"));
  // "collision": 2 selects the rotated box, which needs no pixel mask, so none is packed.
  EXPECT_TRUE(box->rotatedBox);
  EXPECT_EQ(box->packedMaskCount, 0);

  ASSERT_EQ(FontTable_Count(), 1);
  CFontAD* f = FontTable_At(0);
  EXPECT_FLOAT_EQ(f->size, 8);
  EXPECT_EQ(f->FindGlyph('B')->x, 3);
  EXPECT_EQ(f->glyphs.front()->code, 'A');  // written in code order
  ASSERT_NE(f->page, nullptr);
  EXPECT_EQ(f->page->tgtX, 0);  // the sheet is not trimmed
  // All five columns of "w...w" stay, blank ones included, because the glyph positions count from
  // the sheet's left edge: B is at x 3.
  EXPECT_EQ(f->page->srcW, 5);
}

TEST_F(ManifestDraw, BadSourcesAreBuildErrors) {
  // In order: a letter the palette lacks, a width of 3 that does not divide into 2 frames, a file
  // that is not there, and a sprite with no picture source.
  const char* cases[] = {
      R"({"sprites": [{"name": "a", "rows": ["rx"], "palette": {"r": "#ff0000"}}]})",
      R"({"sprites": [{"name": "a", "rows": ["rrr"], "palette": {"r": "#ff0000"}, "frames": 2}]})",
      R"({"sprites": [{"name": "a", "png": "missing.png"}]})",
      R"({"sprites": [{"name": "a"}]})",
  };
  for (const char* m : cases)
    EXPECT_THROW(wadbuild::buildFromManifest(m, dir.string()), wadbuild::BuildError) << m;
}

TEST_F(ManifestDraw, VectorSpritesFromRectangles) {
  const char* manifest = R"({
    "header": {"version": 17, "major": 2, "name": "t", "displayName": "t", "width": 64, "height": 64, "gameSpeed": 60, "roomOrder": []},
    "sprites": [
      {"name": "spr_flag", "xorigin": 4, "yorigin": 2,
       "vector": {"rects": [{"x0": 0, "y0": 0, "x1": 8, "y1": 4, "colour": "#ff0000"},
                            {"x0": 2, "y0": 1, "x1": 4, "y1": 3, "colour": "#ffffff80", "fringe": false}]}},
      {"name": "spr_dot", "rows": ["r"], "palette": {"r": "#ff0000"}}
    ],
    "chunks": [{"tag": "STRG"}]
  })";
  std::vector<uint8_t> bytes = wadbuild::buildFromManifest(manifest, dir.string());
  ASSERT_TRUE(load(bytes)) << log;
  CSprite* s = SpriteTable_At(SpriteTable_Find("spr_flag"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->type, SPRITE_VECTOR);
  ASSERT_NE(s->vector, nullptr);
  ASSERT_EQ(s->vector->items.size(), 2u);
  // The manifest writes alpha last, "#ffffff80"; the stored word has it in the top byte,
  // 0x80FFFFFF.
  EXPECT_EQ(s->vector->items[1].groups[0].fillStyles[0].colour, 0x80FFFFFFu);
  // A rectangle has four edges, and all four get a fringe unless the manifest says "fringe":
  // false, as the second one does.
  EXPECT_EQ(s->vector->items[0].groups[0].subshapes[0].fillFringeEdgeCount, 4u);
  EXPECT_EQ(s->vector->items[1].groups[0].subshapes[0].fillFringeEdgeCount, 0u);
  ASSERT_EQ(s->vector->frames.size(), 1u);
  EXPECT_EQ(s->vector->frames[0].objects.size(), 2u);
  EXPECT_EQ(s->frameCount, 1);
  // The size comes from the extent of the rectangles: x1 8 and y1 4 of the larger one. The right
  // edge of the box is 8 as well, not 7 as whole pixels would give.
  EXPECT_EQ(s->width, 8);
  EXPECT_EQ(s->height, 4);
  EXPECT_EQ(s->xOrigin, 4);
  EXPECT_EQ(s->bboxRight, 8);
  EXPECT_NE(SpriteTable_At(SpriteTable_Find("spr_dot")), nullptr);
}

// The exported pictures are the frames and tile sets as the pages get them, whole and named.
TEST_F(ManifestDraw, ImagesExportAsPngFiles) {
  std::vector<uint32_t> strip(4 * 2, 0);
  // With two frames of width 2, entry 1 is (1, 0) of frame 0 and entry 2 is (0, 0) of frame 1,
  // which has half alpha.
  strip[1] = 0xFF0000FF, strip[2] = 0x8000FF00;
  std::vector<uint8_t> png;
  ASSERT_TRUE(PNG_Encode(reinterpret_cast<const uint8_t*>(strip.data()), 4, 2, &png));
  std::ofstream(dir / "strip.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), png.size());
  const char* manifest = R"({
    "sprites": [
      {"name": "spr_strip", "png": "strip.png", "frames": 2},
      {"name": "spr_rows", "rows": ["r.", ".b"], "palette": {"r": "#ff0000", "b": "#0000ff80"}},
      {"name": "spr_flag", "vector": {"rects": [{"x0": 0, "y0": 0, "x1": 2, "y1": 2}]}}
    ],
    "tilesets": [{"name": "ts_two", "rows": ["rrbb"], "palette": {"r": "#ff0000", "b": "#0000ff"}, "tileWidth": 2, "tileHeight": 1}]
  })";
  // Neither "made" nor "frames" exists yet, so the export has to create the whole path.
  const std::filesystem::path out = dir / "made" / "frames";
  wadbuild::writeDrawImages(manifest, dir.string(), out.string());
  struct Expected {
    const char* file;
    int32_t w, h;
    std::vector<uint32_t> pixels;
  };
  const Expected cases[] = {
      {"spr_strip_0.png", 2, 2, {0, 0xFF0000FF, 0, 0}},
      {"spr_strip_1.png", 2, 2, {0x8000FF00, 0, 0, 0}},
      {"spr_rows_0.png", 2, 2, {0xFF0000FF, 0, 0, 0x80FF0000}},
      {"ts_two.png", 4, 1, {0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000}},
  };
  size_t files = 0;
  // The cast to void only keeps the compiler from warning about an unused variable.
  for (const auto& entry : std::filesystem::directory_iterator(out)) ++files, (void)entry;
  EXPECT_EQ(files, std::size(cases));  // the vector sprite has no picture; no temporary file is left
  for (const Expected& c : cases) {
    std::ifstream in(out / c.file, std::ios::binary);
    ASSERT_TRUE(in) << c.file;
    // The braces make this a variable; with parentheses the same text could be parsed as a
    // function declaration.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int32_t w = 0, h = 0;
    // Decoded pixels are compared instead of file bytes, so the result does not depend on how the
    // PNG was compressed.
    const std::vector<uint32_t> px = wadbuild::decodePng(bytes, &w, &h);
    EXPECT_EQ(w, c.w) << c.file;
    EXPECT_EQ(h, c.h) << c.file;
    EXPECT_EQ(px, c.pixels) << c.file;
  }
}

TEST_F(ManifestDraw, ImageExportRefusesNamesThatAreNotPlainFileNames) {
  // Two names holding a path separator, an empty name, a picture file that is missing, and JSON
  // that breaks off. The last two show that source and syntax errors are found before the folder
  // is made, too.
  const char* cases[] = {
      R"({"sprites": [{"name": "../up", "rows": ["r"], "palette": {"r": "#ff0000"}}]})",
      R"({"sprites": [{"name": "a/b", "rows": ["r"], "palette": {"r": "#ff0000"}}]})",
      R"({"tilesets": [{"name": "", "rows": ["r"], "palette": {"r": "#ff0000"}, "tileWidth": 1, "tileHeight": 1}]})",
      R"({"sprites": [{"name": "a", "png": "missing.png"}]})",
      R"({"sprites": )",
  };
  const std::filesystem::path out = dir / "refused";
  for (const char* m : cases) {
    EXPECT_THROW(wadbuild::writeDrawImages(m, dir.string(), out.string()), wadbuild::BuildError) << m;
    EXPECT_FALSE(std::filesystem::exists(out)) << m;  // refused before anything is written
  }
  EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "up.png"));
}

}  // namespace
