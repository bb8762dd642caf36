// Tilemap and tile-word built-ins over a room with one tile layer.
#include <gtest/gtest.h>

#include "draw/draw_fixture.h"
#include "core/array.h"
#include "room/background_table.h"
#include "room/tilemap_builtins.h"
#include "script/builtins_call_fixture.h"
#include "world/layers.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

using namespace wadbuild;

// Each test starts from layer 3 holding tilemap 900, three columns by two rows, with cells stored
// row by row: 1 2 3 above 0 0 0. Its tile set is a 64 x 16 page cut into four 16 x 16 tiles, so
// index 3 is the last one tilemap_set accepts under the default mask.
class TilemapBuiltins : public BuiltinCallTest {
 protected:
  void SetUp() override {
    WadBuilder b;
    Gen8Fields h;
    h.majorVersion = 2;
    writeGen8(b, h);
    auto pages = Wad_WritePages(b, {{0, 0, 64, 16, 0, 0, 64, 16, 64, 16, 0}});
    BackgroundDesc t;
    t.name = "ts";
    t.page = pages[0];
    t.tileWidth = 16, t.tileHeight = 16;
    t.further[0] = 4, t.further[1] = 1, t.further[2] = 4;
    t.frameList = {0, 1, 2, 3};
    writeBgnd(b, {t});
    Wad_Load(b.build());
    uint32_t body = 0, length = 0;
    ASSERT_TRUE(Wad_Chunk("BGND", &body, &length));
    BGND_Load(body, length);

    layer_ = new CRoomLayer;
    layer_->id = 3;
    layer_->name = "Tiles";
    // A non-zero offset makes the pixel built-ins show that they subtract the layer's position
    // before dividing by the tile size.
    layer_->xOffset = 16;
    Layer_InsertSorted(&room_, layer_);
    map_ = new CRoomLayerTilemap;
    map_->id = 900;
    // Differs from the layer's name only in case. layer_tilemap_get_id looks for a tilemap named
    // like its layer, which LayerLookups relies on.
    map_->name = "tiles";
    map_->tilesetIndex = 0;
    map_->width = 3, map_->height = 2;
    map_->cells = {1, 2, 3, 0, 0, 0};
    Layer_InsertElement(&room_, layer_, map_, true);
    SetCurrentRoom(&room_);
    TilemapGlobalMask = 0x7FFFFFFF;
    Tilemap_RegisterBuiltins();
  }
  void TearDown() override {
    // room_ is a member of the fixture and goes away with it, so the current room must stop
    // pointing at it first.
    SetCurrentRoom(nullptr);
    BackgroundTable_Reset();
    // The mask is global and CellsAndPixels sets it to 0; put back here, it does not reach the
    // next test.
    TilemapGlobalMask = 0x7FFFFFFF;
    BuiltinCallTest::TearDown();
  }
  CGameRoom room_;
  CRoomLayer* layer_ = nullptr;
  CRoomLayerTilemap* map_ = nullptr;
};

TEST_F(TilemapBuiltins, TileWords) {
  // arg is passed on only when argc is 2; the one-argument rows carry a 0 that is not used.
  struct Case {
    const char* fn;
    double word, arg;
    int argc;
    double want;
  };
  // The flags sit above the index: mirror 0x10000000, flip 0x20000000, rotate 0x40000000. Setting
  // one part leaves the others, so index 7 put into 0x20000003 gives 0x20000007. Emptying clears
  // the index but keeps the flags, and a word with only the mirror flag still counts as empty. A
  // flip argument of 0.5 counts as false and clears the flag.
  const Case cases[] = {
      {"tile_set_mirror", 5, 1, 2, double(0x10000005)},
      {"tile_set_index", double(0x20000003), 7, 2, double(0x20000007)},
      {"tile_set_index", 0, double(0x80000), 2, double(0x80000)},
      {"tile_set_flip", double(0x20000001), 0.5, 2, 1},
      {"tile_set_rotate", 1, 1, 2, double(0x40000001)},
      {"tile_set_empty", double(0x30000009), 0, 1, double(0x30000000)},
      {"tile_get_empty", double(0x10000000), 0, 1, 1},
      {"tile_get_index", double(0x1000002A), 0, 1, 42},
      {"tile_get_rotate", double(0x40000000), 0, 1, 1},
      {"tile_get_flip", double(0x40000000), 0, 1, 0},
  };
  for (const Case& k : cases) {
    double got = k.argc == 2 ? Real(k.fn, {R(k.word), R(k.arg)}) : Real(k.fn, {R(k.word)});
    EXPECT_EQ(got, k.want) << k.fn << " " << k.word;
  }
  EXPECT_EQ(ErrorOf("tile_get_index", {}), "tilemap_tile_get_index() - wrong number of arguments");
}

TEST_F(TilemapBuiltins, CellsAndPixels) {
  EXPECT_EQ(Real("tilemap_get", {R(900), R(1), R(0)}), 2);
  EXPECT_EQ(Real("tilemap_get", {R(900), R(3), R(0)}), -1) << "column = width is outside";
  // The layer is offset by 16: x 15 is outside, x 16 is column 0.
  EXPECT_EQ(Real("tilemap_get_at_pixel", {R(900), R(15), R(0)}), -1);
  EXPECT_EQ(Real("tilemap_get_at_pixel", {R(900), R(16), R(0)}), 1);
  // Less the offset, x is 50 - 16 = 34, and 34 / 16 falls in column 2; y 20 / 16 falls in row 1.
  // At y 32 the row would be 2, equal to the height, hence -1.
  EXPECT_EQ(Real("tilemap_get_cell_x_at_pixel", {R(900), R(50), R(20)}), 2);
  EXPECT_EQ(Real("tilemap_get_cell_y_at_pixel", {R(900), R(50), R(20)}), 1);
  EXPECT_EQ(Real("tilemap_get_cell_y_at_pixel", {R(900), R(50), R(32)}), -1);

  // An index equal to the tile count is refused; with the global mask 0 it passes, unmasked.
  EXPECT_FALSE(Call("tilemap_set", {R(900), R(4), R(0), R(1)}).i32 != 0);
  EXPECT_EQ(Real("tilemap_get", {R(900), R(0), R(1)}), 0);
  Call("tilemap_set_global_mask", {R(0)});
  EXPECT_TRUE(RValue_ToBool(&Call("tilemap_set", {R(900), R(4), R(0), R(1)})));
  EXPECT_EQ(Real("tilemap_get", {R(900), R(0), R(1)}), 4);
  // The tile comes before the pixel in the arguments: tile 3 at pixel (40, 20), which is column
  // (40 - 16) / 16 = 1 and row 20 / 16 = 1.
  EXPECT_TRUE(RValue_ToBool(&Call("tilemap_set_at_pixel", {R(900), R(3), R(40), R(20)})));
  EXPECT_EQ(Real("tilemap_get", {R(900), R(1), R(1)}), 3);
}

TEST_F(TilemapBuiltins, ResizeKeepsTheUpperLeft) {
  // A width of 0 is raised to 1, so one column survives: 1 above 0. Growing to four rows then adds
  // zero cells below it, and the clear overwrites those as well.
  Call("tilemap_set_width", {R(900), R(0)});
  EXPECT_EQ(Real("tilemap_get_width", {R(900)}), 1);
  EXPECT_EQ(Real("tilemap_get", {R(900), R(0), R(0)}), 1);
  Call("tilemap_set_height", {R(900), R(4)});
  EXPECT_EQ(Real("tilemap_get_height", {R(900)}), 4);
  EXPECT_EQ(Real("tilemap_get", {R(900), R(0), R(3)}), 0);
  Call("tilemap_clear", {R(900), R(2)});
  EXPECT_EQ(Real("tilemap_get", {R(900), R(0), R(3)}), 2);
}

// A size past what any memory holds is refused with a script error, and nothing changes; before,
// the allocation threw out of the built-in.
TEST_F(TilemapBuiltins, SizesPastAnyMemoryAreRefused) {
  const double width = Real("tilemap_get_width", {R(900)}), height = Real("tilemap_get_height", {R(900)});
  ASSERT_EQ(width, 3);
  ASSERT_EQ(height, 2);
  // The sizes are chosen by their product. 100000 x 100000 is 10,000,000,000, past 32 bits though
  // each side fits; 2147483647 x 2 and 3 x 1000000000 still fit an unsigned 32-bit count but not a
  // signed one.
  EXPECT_EQ(ErrorOf("layer_tilemap_create", {R(3), R(0), R(0), R(0), R(2147483647), R(2147483647)}),
            "layer_tilemap_create() - a tilemap of 2147483647 x 2147483647 cells is too large\n");
  EXPECT_EQ(ErrorOf("layer_tilemap_create", {R(3), R(0), R(0), R(0), R(100000), R(100000)}),
            "layer_tilemap_create() - a tilemap of 100000 x 100000 cells is too large\n");
  EXPECT_EQ(ErrorOf("tilemap_set_width", {R(900), R(2147483647)}),
            "tilemap_set_width() - a tilemap of 2147483647 x 2 cells is too large\n");
  EXPECT_EQ(ErrorOf("tilemap_set_height", {R(900), R(1000000000)}),
            "tilemap_set_height() - a tilemap of 3 x 1000000000 cells is too large\n");
  EXPECT_EQ(Real("tilemap_get_width", {R(900)}), width);
  EXPECT_EQ(Real("tilemap_get_height", {R(900)}), height);
  EXPECT_EQ(Real("tilemap_get", {R(900), R(0), R(0)}), 1);
}

TEST_F(TilemapBuiltins, LayerLookups) {
  EXPECT_EQ(Real("layer_tilemap_get_id", {S("Tiles")}), 900) << "names compare without case";
  EXPECT_EQ(Real("layer_tilemap_exists", {R(3), R(900)}), 1);
  double made = Real("layer_tilemap_create", {R(3), R(0), R(0), R(0), R(2), R(2)});
  EXPECT_GE(made, 0);
  EXPECT_EQ(Real("tilemap_get", {R(made), R(1), R(1)}), 0);
  // With 900 gone only the made tilemap is left on layer 3, so the next lookup shows that a
  // nameless one is not found.
  Call("layer_tilemap_destroy", {R(900)});
  EXPECT_EQ(Real("layer_tilemap_get_id", {R(3)}), -1) << "a made tilemap has no name";
  EXPECT_EQ(ErrorOf("layer_tilemap_create", {S("none"), R(0), R(0), R(0), R(1), R(1)}),
            "layer_tilemap_create() - could not find specified layer in current room\n");
  EXPECT_EQ(ErrorOf("tilemap_set", {R(1)}), "tilemap_set() - wrong number of arguments\n");
}

// With a target room set, the built-ins find layers and tilemaps in that room's stored record.
TEST_F(TilemapBuiltins, TheTargetRoomIsTheStoredRecord) {
  const int32_t index = RoomTable_Add();
  CGameRoom* stored = RoomTable_Get(index);
  ASSERT_NE(stored, nullptr);
  auto* far = new CRoomLayer;
  // The same id as the running room's layer, so layer 3 alone cannot tell the rooms apart: only
  // the target room decides where the new tilemap goes.
  far->id = 3;
  Layer_InsertSorted(stored, far);
  auto* farMap = new CRoomLayerTilemap;
  farMap->id = 901;
  farMap->tilesetIndex = 0;
  farMap->width = farMap->height = 1;
  farMap->cells = {2};
  Layer_InsertElement(stored, far, farMap, true);
  LayerTargetRoom = index;
  EXPECT_EQ(Real("tilemap_get", {R(901), R(0), R(0)}), 2);
  EXPECT_EQ(Real("tilemap_get", {R(900), R(0), R(0)}), -1) << "the running room's map is not looked at";
  const double made = Real("layer_tilemap_create", {R(3), R(0), R(0), R(0), R(2), R(1)});
  CRoomLayerElement* e = Layer_FindElement(stored, int32_t(made));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->layer, far);
  EXPECT_FALSE(e->initialised) << "started when that room starts";
  EXPECT_EQ(Layer_FindElement(&room_, int32_t(made)), nullptr);
  LayerTargetRoom = 987;  // no such room: the current room
  EXPECT_EQ(Real("tilemap_get", {R(900), R(0), R(0)}), 1);
  // The target is global and the fixture's own teardown code does not reset it, so the test clears
  // it before the stored rooms are freed.
  LayerTargetRoom = -1;
  RoomTable_FreeAll();
}

TEST_F(TilemapBuiltins, TilesetTexturesAndUvs) {
  const RValue& tex = Call("tileset_get_texture", {R(0)});
  EXPECT_EQ(tex.Kind(), uint32_t(VALUE_PTR)) << "the page entry of the tile set";
  const RValue& uvs = Call("tileset_get_uvs", {R(0)});
  ASSERT_EQ(uvs.Kind(), uint32_t(VALUE_ARRAY));
  // Eight values for one page entry. Element 6 is 64 / 64 = 1 here, because the page's source is
  // as wide as its frame.
  ASSERT_EQ(uvs.arr->length, 8);
  EXPECT_EQ(RValue_ArrayElementPtr(&uvs, 6)->real, 1) << "source width over frame width";
  EXPECT_EQ(ErrorOf("tileset_get_uvs", {R(7)}), "Trying to get texture from non-existing background.");
  EXPECT_EQ(ErrorOf("tileset_get_texture", {R(-1)}), "Trying to get texture from non-existing background.");
}

}  // namespace
