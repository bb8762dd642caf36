// The drawing area wired into the running engine: its chunk readers in the chunk pass, its built-in
// families in the function table, and the collision layer asking it about sprites.
#include <gtest/gtest.h>

#include "draw/draw_install.h"
#include "draw/draw_state.h"
#include "draw/font_table.h"
#include "draw/sprite_table.h"
#include "draw/texture_groups.h"
#include "draw_fixture.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "script/function_table.h"
#include "core/value_ops.h"
#include "world/bbox.h"

namespace {

using namespace wadbuild;

class DrawInstall : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    Neighbours_ResetAll();
    FunctionTable_Free();  // header passes of earlier tests registered the families already
    Draw_Install();
    // The life cycle runs these stages around the load; the fixture loads alone.
    Neighbours_RunStage(RunnerStage::ProvideBuiltins);
  }
  bool loadGame() {
    bool ok = load(game());
    Neighbours_RunStage(RunnerStage::AfterChunks);
    return ok;
  }
  void TearDown() override {
    RunnerTest::TearDown();
    Neighbours_ResetAll();
  }
  std::vector<uint8_t> game() {
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    OptnDesc o;
    o.constants = {{"@@DrawColour", "4278190335"}};  // opaque red
    writeOptn(b, o);
    auto pages = Wad_WritePages(b, {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}, {0, 0, 64, 64, 0, 0, 64, 64, 64, 64, 0}});
    SpriteDesc s;
    s.name = "spr_box";
    s.width = s.height = 4;
    s.bboxRight = s.bboxBottom = 3;
    s.frames = {pages[0]};
    s.masks = {std::vector<uint8_t>(16, 1)};
    writeSprt(b, {s});
    FontDesc f;
    f.name = "fnt_a";
    f.page = pages[1];
    f.glyphs = {{65, 0, 0, 5, 9, 5, 0, {}}};
    writeFont(b, {f});
    writeEmbi(b, {{"pt_shape_star_x", pages[1]}});
    writeTgin(b, {{"Default", {0}, {0}, {}, {0}, {}}});
    return b.build();
  }
  RValue call(const char* name, std::vector<RValue> args) {
    int32_t id;
    EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
    BuiltinFunction fn = nullptr;
    FunctionTable_Get(id, nullptr, &fn, nullptr);
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    fn(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
  }
};

TEST_F(DrawInstall, ChunksFillTheTablesAndTheRowsAnswer) {
  ASSERT_TRUE(loadGame()) << log;
  EXPECT_EQ(SpriteTable_Count(), 1);
  EXPECT_EQ(FontTable_Count(), 1);
  ASSERT_NE(TextureGroup_FindByName("Default"), nullptr);
  EXPECT_NE(EmbeddedImage_Find("pt_shape_star", true), nullptr);
  EXPECT_EQ(EmbeddedImage_Find("pt_shape_star", false), nullptr);
  EXPECT_EQ(DrawState.colour, 0xFF0000FFu);

  EXPECT_EQ(call("sprite_get_width", {RValue_Real(0)}).real, 4);
  EXPECT_EQ(call("sprite_get_number", {RValue_Real(3)}).real, -1);
  EXPECT_EQ(call("make_colour_rgb", {RValue_Real(256), RValue_Real(0), RValue_Real(0)}).real, 256);
  EXPECT_EQ(call("colour_get_blue", {RValue_Real(-1)}).real, 255);
  EXPECT_EQ(call("merge_color", {RValue_Real(0), RValue_Real(255), RValue_Real(0.5)}).real, 128);
  call("draw_set_alpha", {RValue_Real(0.5)});
  call("draw_set_colour", {RValue_Real(0x123456)});
  EXPECT_EQ(call("draw_get_colour", {}).real, 0x123456);
  EXPECT_EQ(call("draw_enable_skeleton_blendmodes", {RValue_Real(1)}).real, -1);
  call("draw_set_swf_aa_level", {RValue_Real(-3)});
  EXPECT_EQ(call("draw_get_swf_aa_level", {}).real, 0);
  EXPECT_EQ(call("font_get_first", {RValue_Real(0)}).real, 32);
  RValue name;
  RValue_InitCString(&name, "nope");
  RValue sprites = call("texturegroup_get_sprites", {name});
  RValue_Release(&name);
  EXPECT_EQ(sprites.kind & KIND_MASK, VALUE_ARRAY);
  RValue_Release(&sprites);

  // The Graphic group sits in its order with its counts.
  int32_t a, b;
  ASSERT_TRUE(FunctionId_Resolve("display_get_width", &a));
  ASSERT_TRUE(FunctionId_Resolve("draw_get_swf_aa_level", &b));
  EXPECT_EQ(b - a, 256);
  int32_t argc;
  FunctionTable_Get(a + 176, nullptr, nullptr, &argc);
  const BuiltinFunctionEntry* row;
  FunctionTable_Get(a + 176, &row, nullptr, nullptr);
  EXPECT_STREQ(BuiltinFunctionEntry_Name(row), "draw_sprite_general");
  EXPECT_EQ(argc, 16);
}

TEST_F(DrawInstall, CollisionsAskTheSpriteTable) {
  ASSERT_TRUE(loadGame()) << log;
  CollisionSpriteInfo info;
  ASSERT_TRUE(CollisionSprite_Get(0, &info));
  EXPECT_EQ(info.bboxRight, 3);
  EXPECT_TRUE(info.precise);
  EXPECT_FALSE(CollisionSprite_Get(1, &info));
  MaskPlacement p{0, 0, 10, 10, 13, 13, 10, 10, 1, 1, 0};
  EXPECT_TRUE(CollisionSprite_Hooks.maskContainsPoint(p, 12, 12));
  EXPECT_FALSE(CollisionSprite_Hooks.maskContainsPoint(p, 14, 12));
}

TEST_F(DrawInstall, MalformedSpriteChunkEndsTheLoadNamingIt) {
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  Chunk& c = b.add("SPRT");
  c.u32(1);
  c.u32(0x7FFFFFF0);  // a record far past the end
  GameWad_SetData(b.build());
  GameWad_ReadHeader();
  try {
    LoadGameData();
    ADD_FAILURE() << "accepted";
  } catch (const WadError& e) {
    EXPECT_EQ(e.chunk, "SPRT");
    EXPECT_EQ(e.offset, 0x7FFFFFF0u);
  }
}

}  // namespace

#include "world/collision.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/rtree.h"

namespace {

// Instances of an object whose 4 x 4 sprite is solid only on its diagonal: the collision tests
// reach the sprite's mask through the hooks the drawing area installs.
TEST_F(DrawInstall, PreciseCollisionsUseTheSpriteMasks) {
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  auto pages = Wad_WritePages(b, {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}});
  SpriteDesc s;
  s.name = "spr_diag";
  s.width = s.height = 4;
  s.bboxRight = s.bboxBottom = 3;
  s.frames = {pages[0]};
  std::vector<uint8_t> diag(16, 0);
  for (int i = 0; i < 4; ++i) diag[i * 4 + i] = 1;
  s.masks = {diag};
  writeSprt(b, {s});
  std::vector<ObjectDesc> objects(1);
  objects[0].name = "obj_diag";
  objects[0].sprite = 0;
  writeObjt(b, 17, objects);
  ASSERT_TRUE(load(b.build())) << log;
  EventObjectLists_Build();
  auto* room = new CGameRoom;
  SetCurrentRoom(room);
  RTree_Reset();
  CInstance* a = room->AddInstance(0, 0, 0, 0);
  CInstance* c = room->AddInstance(3, 0, 0, 0);  // boxes overlap at column 3, rows 0-3
  CInstance* d = room->AddInstance(0, 0, 0, 0);  // the same diagonal
  // The overlap is world column 3: a's pixel (3, 3) there, c's column 0 only at row 0.
  EXPECT_FALSE(Collision_Instance(a, c, true, true));
  EXPECT_TRUE(Collision_Instance(a, c, false, true));  // the boxes alone do overlap
  EXPECT_TRUE(Collision_Instance(a, d, true, true));
  EXPECT_TRUE(Instance_CollidesPoint(a, 2.0f, 2.0f, true));
  EXPECT_FALSE(Instance_CollidesPoint(a, 2.0f, 1.0f, true));
  EXPECT_TRUE(Instance_CollidesPoint(a, 2.0f, 1.0f, false));
  c->SetPosition(3, 3);  // now c's (0, 0) lies on a's (3, 3)
  EXPECT_TRUE(Collision_Instance(a, c, true, true));
  SetCurrentRoom(nullptr);
  delete room;
  RTree_Reset();
}

}  // namespace
