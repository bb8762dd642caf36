#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/value_ops.h"
#include "draw/draw_builtins.h"
#include "draw/font.h"
#include "draw/font_table.h"
#include "draw/sprite.h"
#include "draw/sprite_draw.h"
#include "draw/sprite_table.h"
#include "draw/text.h"
#include "draw_fixture.h"
#include "script/builtins_highscore.h"
#include "script/builtins_rows.h"
#include "script/runtime_flags.h"
#include "world/game_wad.h"

namespace {

using namespace wadbuild;

// A data file with a sprite of `frames` frames (frame i's page entry trimmed to i + 1 pixels
// from x = 1) and the given fonts on one page.
class FontTest : public DrawTest {
 protected:
  // Sprite glyphs draw without a device here: no cull rectangle of a view an earlier case set up.
  void SetUp() override {
    DrawTest::SetUp();
    Sprite_Cull = SpriteCull{};
    // The cases count fonts from an empty table, whatever an earlier case of the program added.
    FontTable_Init();
  }
  void TearDown() override {
    FontTable_Init();
    SpriteTable_Clear();
    Text_Shutdown();
    Game_Version2 = true;
  }
  void load(int frames, std::vector<FontDesc> fonts = {}, int32_t bytecode = 17) {
    WadBuilder b;
    Gen8Fields h;
    h.version = static_cast<uint8_t>(bytecode);
    writeGen8(b, h);
    std::vector<std::vector<int16_t>> pages;
    for (int i = 0; i < frames; ++i) pages.push_back({0, 0, int16_t(i + 1), 8, 1, 0, int16_t(i + 1), 8, 10, 8, 0});
    pages.push_back({0, 0, 64, 64, 0, 0, 64, 64, 64, 64, 0});
    auto labels = Wad_WritePages(b, pages);
    SpriteDesc s;
    s.name = "spr_font";
    s.width = 10, s.height = 8;
    for (int i = 0; i < frames; ++i) s.frames.push_back(labels[static_cast<size_t>(i)]);
    writeSprt(b, {s});
    for (auto& f : fonts) f.page = labels.back();
    if (!fonts.empty()) writeFont(b, fonts, bytecode);
    Wad_Load(b.build());
    uint32_t body, length;
    ASSERT_TRUE(Wad_Chunk("SPRT", &body, &length));
    SpriteTable_Load(body, length);
    if (Wad_Chunk("FONT", &body, &length)) FontTable_Load(body, length);
  }
  static std::vector<uint32_t> u32(const char* s) {
    std::vector<uint32_t> v;
    Utf8_Decode(s, std::strlen(s), v);
    v.push_back(0);
    return v;
  }
};

FontDesc simpleFont() {
  FontDesc f;
  f.name = "fnt_main";
  f.displayName = "Face";
  f.size = 12;
  f.bold = true;
  f.first = 65;
  f.charset = 1;
  f.antialias = 3;
  f.last = 67;
  f.scaleX = 1.5f;
  f.yOffset = 2;
  f.glyphs = {{65, 0, 0, 5, 9, 5, 0, {{66, -1}}}, {66, 6, 0, 6, 10, 6, 1, {}}, {9647, 12, 0, 4, 4, 4, 0, {}}};
  return f;
}

TEST_F(FontTest, RecordsRoundTrip) {
  FontDesc plain = simpleFont();
  FontDesc intSize = simpleFont();
  intSize.name = "fnt_int";
  intSize.sizeAsFloat = false;
  load(1, {plain, FontDesc{}, intSize});
  ASSERT_EQ(FontTable_Count(), 3);
  EXPECT_FALSE(FontTable_Contains(1));
  EXPECT_EQ(FontTable_Find("fnt_int"), 2);
  CFontAD* f = FontTable_At(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->faceName, "Face");
  EXPECT_FLOAT_EQ(f->size, 12);  // stored as the bits of -12.0
  EXPECT_FLOAT_EQ(FontTable_At(2)->size, 12);
  EXPECT_TRUE(f->bold);
  EXPECT_EQ(f->first, 65);
  EXPECT_EQ(f->charset, 1);
  EXPECT_EQ(f->antialias, 2);
  EXPECT_EQ(f->last, 67);
  EXPECT_EQ(f->yOffset, 2);
  EXPECT_EQ(f->tallest, 10);
  ASSERT_EQ(f->glyphs.size(), 3u);
  EXPECT_EQ(f->FindGlyph('B')->w, 6);
  EXPECT_EQ(f->FindGlyph('Z'), f->FindGlyph(9647));  // the replacement glyph
  // Width truncates after every glyph: A (5 x 1.5 = 7.5) -> 7, then B 7 + 9 = 16.
  EXPECT_EQ(f->LineWidth(u32("A").data()), 7);
  EXPECT_EQ(f->LineWidth(u32("AB").data()), 16);
  EXPECT_EQ(f->LineHeight(), 10);
}

TEST_F(FontTest, ScalesThatAreNotNumbersAreRefusedAndHugeOnesHoldTheSizes) {
  for (float bad : {NAN, INFINITY, -INFINITY}) {
    SCOPED_TRACE(bad);
    FontDesc x = simpleFont(), y = simpleFont();
    x.scaleX = bad;
    y.scaleY = bad;
    EXPECT_THROW(load(1, {x}), WadError);
    EXPECT_THROW(load(1, {y}), WadError);
  }
  const struct {
    float scale;
    int32_t size;
  } cases[] = {{3e38f, INT32_MAX}, {-3e38f, -INT32_MAX}, {1e9f, INT32_MAX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    FontDesc f = simpleFont();
    f.scaleX = f.scaleY = c.scale;
    load(1, {f});
    const CFontAD* font = FontTable_At(0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->LineWidth(u32("AB").data()), c.size);
    EXPECT_EQ(font->LineHeight(), c.size);
  }
}

TEST_F(FontTest, OlderBytecodeHasNoYOffset) {
  FontDesc f = simpleFont();
  load(1, {f}, 16);
  EXPECT_EQ(FontTable_At(0)->yOffset, 0);
  EXPECT_EQ(FontTable_At(0)->glyphs.size(), 3u);
  EXPECT_FLOAT_EQ(FontTable_At(0)->size, 12);
}

TEST_F(FontTest, GlyphOffsetsOutsideTheFileEndTheLoad) {
  load(1, {simpleFont()});
  uint32_t body, length;
  ASSERT_TRUE(Wad_Chunk("FONT", &body, &length));
  uint32_t rec;
  std::memcpy(&rec, TheGameWad().bytes.data() + body + 4, 4);
  uint32_t far = static_cast<uint32_t>(TheGameWad().size()) - 4;
  std::memcpy(TheGameWad().bytes.data() + rec + 48, &far, 4);  // first glyph offset
  EXPECT_THROW(FontTable_Load(body, length), WadError);
}

TEST_F(FontTest, SpriteFontsFromMaps) {
  load(37);
  const char* map = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
  int32_t game = FontTable_AddFromSpriteExt(0, map, true, 1);
  ASSERT_EQ(game, 0);
  EXPECT_STREQ(FontTable_NameOf(0), "__newfont0");
  CFontAD* f = FontTable_At(game);
  EXPECT_EQ(f->glyphs.size(), 37u);
  // The map's own space: frame 36 (37 pixels wide from x = 1) plus the separation.
  EXPECT_EQ(f->FindGlyph(' ')->advance, 37 + 1);
  EXPECT_EQ(f->FindGlyph(' ')->w, 36);
  // Proportional: frame 0 is one pixel wide at x = 1, drawn shifted left by its margin.
  EXPECT_EQ(f->FindGlyph('A')->advance, 2);
  EXPECT_EQ(f->FindGlyph('A')->offset, -1);
  EXPECT_EQ(f->tallest, 8);
  EXPECT_EQ(f->first, 32);

  int32_t fixed = FontTable_AddFromSpriteExt(0, "ABC", false, 2);
  CFontAD* g = FontTable_At(fixed);
  ASSERT_EQ(g->glyphs.size(), 4u);  // an added space
  EXPECT_EQ(g->FindGlyph('A')->advance, 12);  // sprite width + separation
  EXPECT_EQ(g->FindGlyph(' ')->advance, 12);  // the largest advance

  int32_t missing = FontTable_AddFromSpriteExt(5, "A", true, 0);
  EXPECT_EQ(missing, -1);
  EXPECT_EQ(FontTable_Count(), 2);
}

TEST_F(FontTest, SpriteFontOverTenFramesHasNoSpace) {
  load(10);
  int32_t f = FontTable_AddFromSpriteExt(0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ", true, 0);
  CFontAD* font = FontTable_At(f);
  EXPECT_EQ(font->glyphs.size(), 10u);
  EXPECT_EQ(font->FindGlyph(' '), nullptr);
  // With a first code: one character per frame, and a space added.
  int32_t az = FontTable_AddFromSprite(0, 65, false, 0);
  EXPECT_EQ(FontTable_At(az)->glyphs.size(), 11u);
  EXPECT_NE(FontTable_At(az)->FindGlyph('J'), nullptr);
  EXPECT_TRUE(FontTable_ReplaceFromSpriteExt(f, 0, "XY", false, 0));
  EXPECT_EQ(FontTable_At(f)->glyphs.size(), 3u);
  EXPECT_FALSE(FontTable_ReplaceFromSpriteExt(f, 9, "XY", false, 0));
  EXPECT_TRUE(FontTable_Delete(az));
  EXPECT_STREQ(FontTable_NameOf(az), "<undefined>");
  EXPECT_EQ(FontTable_AddFromSprite(0, 65, false, 0), az + 1);
}

// First codes at the ends of the integer range: the codes count on without overflow, and the map
// stops before a code no text can hold; the font keeps the codes it has and its added space.
TEST_F(FontTest, FirstCodesAtTheEndsOfTheRange) {
  load(10);
  struct Case {
    int32_t first;
    size_t glyphs;
  };
  const Case cases[] = {{65, 11}, {0x10FFFF - 4, 6}, {0x10FFFF, 2}, {INT32_MAX, 1}, {-5, 1}, {INT32_MIN, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    int32_t f = FontTable_AddFromSprite(0, c.first, false, 0);
    ASSERT_TRUE(FontTable_Contains(f));
    EXPECT_EQ(FontTable_At(f)->glyphs.size(), c.glyphs);
    EXPECT_NE(FontTable_At(f)->FindGlyph(' '), nullptr);
    EXPECT_TRUE(FontTable_ReplaceFromSprite(f, 0, c.first, true, 0));
    EXPECT_EQ(FontTable_At(f)->glyphs.size(), c.glyphs);
  }
}

class TextTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    load(26);
    // Fixed-width letters: every advance 10 (sprite width 10, separation 0).
    DrawState_SetFont(FontTable_AddFromSprite(0, 'a', false, 0));
  }
  std::vector<std::string> lines(const char* text, int32_t width) {
    TStringList list;
    Text_ChooseFont();
    Text_SplitLines(text, width, list);
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.Count(); ++i) {
      std::string s;
      for (const uint32_t* p = list.Line(i); *p; ++p) Utf8_Append(s, *p);
      out.push_back(s);
    }
    return out;
  }
};

TEST_F(TextTest, LineBreaks) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    int32_t width;
    V want;
  } cases[] = {
      {"a\r\nb", -1, V{"a", "b"}},
      {"a\n\rb", -1, V{"a", "b"}},
      {"a\n\nb", -1, V{"a", "", "b"}},
      {"a\n", -1, V{"a"}},
      {"", -1, V{}},
      {"  ab cd", 20, V{"  ab", "cd"}},                // leading spaces kept, not measured
      {"abcdefg hi", 30, V{"abcdefg", "hi"}},          // a long word is not broken
      {"ab cd ef", 50, V{"ab cd", "ef"}},              // broken at the last space
      {"ab\ncd", 100, V{"ab", "cd"}},
      {"ab   ", 20, V{"ab", ""}},  // trailing spaces cut; the spaces after the break make an empty line
  };
  for (const Case& c : cases) EXPECT_EQ(lines(c.text, c.width), c.want) << c.text << " @" << c.width;
}

TEST_F(TextTest, HashIsALineBreakOnlyBeforeVersionTwo) {
  Game_Version2 = false;
  EXPECT_EQ(lines("a#b", -1), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(lines("a\\#b", -1), (std::vector<std::string>{"a#b"}));
  Game_Version2 = true;
  EXPECT_EQ(lines("a#b", -1), (std::vector<std::string>{"a#b"}));
}

TEST_F(TextTest, UnableToFitIsLoggedAndStops) {
  std::string out;
  TErrStreamConsole capture;
  tagIConsole* keep = ReleaseConsole;
  ReleaseConsole = &capture;
  EXPECT_TRUE(lines("abc", 0).empty());
  ReleaseConsole = keep;
  EXPECT_NE(std::string(capture.Text()).find("string \"abc\" with width 0 - unable to fit\ncallstack - \n"),
            std::string::npos);
}

// The ten places in rows of (y2 - y1) / 10: each name at x1, each value ending at x2.
TEST_F(TextTest, HighscoreTableRowsAndRightAlignedValues) {
  // Fixed-width glyphs from '0' on, so digits and the letters A-I draw.
  DrawState_SetFont(FontTable_AddFromSprite(0, '0', false, 0));
  HighScore_Clear();
  HighScore_Add("AB", 120);
  HighScore_Add("C", 7);
  Draw_ProvideHighscoreBuiltin();
  BuiltinFunction drawHighscore = Builtin_Provided("draw_highscore");
  ASSERT_NE(drawHighscore, nullptr);
  RValue args[4] = {RValue_Real(0), RValue_Real(0), RValue_Real(200), RValue_Real(105)};
  RValue result = RValue_Real(0);
  // Where each glyph is placed, in drawing order.
  static std::vector<std::pair<int, int>> glyphs;
  glyphs.clear();
  const QuadEmitters saved = Emit;
  static constexpr auto place = [](float x, float y) {
    glyphs.emplace_back(int(std::lround(x)), int(std::lround(y)));
    return true;
  };
  Emit.pageQuad = [](const TexturePageRect*, float, float, float x, float y, float, float, float, uint32_t, float) {
    return place(x, y);
  };
  Emit.textureQuad = [](int32_t, float, float, float x, float y, float, float, float, uint32_t, float) {
    return place(x, y);
  };
  Emit.pagePlain = [](const TexturePageRect*, float x, float y) { return place(x, y); };
  Emit.texturePlain = [](int32_t, float x, float y) { return place(x, y); };
  drawHighscore(result, nullptr, nullptr, 4, args);
  Emit = saved;
  std::vector<std::pair<int, int>> want = {{0, 0}, {10, 0}, {170, 0}, {180, 0}, {190, 0}, {0, 10}, {190, 10}};
  // The other places keep the default name, whose '<' and '>' fall in the font's range, and 0.
  for (int row = 2; row < 10; ++row)
    for (int x : {0, 10, 190}) want.emplace_back(x, row * 10);
  EXPECT_EQ(glyphs, want);
  HighScore_Clear();
}

TEST_F(TextTest, Measures) {
  EXPECT_EQ(Text_Width("abc", -1, -1), 30);
  EXPECT_EQ(Text_Width("ab\nabcd", -1, -1), 40);
  EXPECT_EQ(Text_Height("", -1, -1), 0);
  EXPECT_EQ(Text_Height("a", 99, -1), 8);  // one line: the line height whatever the separation
  EXPECT_EQ(Text_Height("a\nb\nc", 15, -1), 8 + 30);
  EXPECT_EQ(Text_Height("ab cd ef", -1, 50), 16);
  // A separation no 32-bit height holds: the height keeps growing, never turns negative.
  EXPECT_EQ(Text_Height("a\nb\nc", INT32_MAX, -1), 8 + 2 * int64_t(INT32_MAX));
  EXPECT_EQ(Text_Height("a\nb\nc", 1 << 30, -1), 8 + (int64_t(1) << 31));
  DrawState_SetHAlign(5);
  EXPECT_EQ(DrawState_GetHAlign(), 0);
  DrawState_SetVAlign(2);
  EXPECT_EQ(DrawState_GetVAlign(), 2);
  DrawState_SetFont(77);  // no such font: the default font, index -1
  EXPECT_EQ(DrawState_GetFont(), -1);
  EXPECT_EQ(Text_Height("a", -1, -1), 20);
}

}  // namespace

#include "core/value_ops.h"
#include "draw/draw_builtins.h"

namespace {

TEST(DrawText, NumbersDrawTheTextTheyMeasure) {
  for (double d : {12.5, 3.0, -0.25}) {
    RValue v = RValue_Real(d);
    EXPECT_STREQ(Draw_ValueText(&v), RValue_ArgString(&v, 0)) << d;
  }
}

}  // namespace
