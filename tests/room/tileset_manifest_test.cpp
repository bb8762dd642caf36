// The builder's tile sets and tile layers: a manifest's tile strip and a room's tilemap layer,
// read back by the background and room readers.
#include <gtest/gtest.h>

#include "draw/draw_fixture.h"
#include "room/background_table.h"
#include "room/room_install.h"
#include "world/layers.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

// The strip is 8 x 2 pixels and a tile is 4 x 2, which gives two tiles: tile 0 from the dots, tile
// 1 red. The tilemap has 3 x 2 = 6 cells but lists only four, to show how the rest are filled.
constexpr const char* kManifest = R"({
  "header": {"version": 17, "major": 2, "name": "t", "displayName": "t", "width": 64, "height": 64,
             "gameSpeed": 60, "roomOrder": ["rm"]},
  "tilesets": [{"name": "ts_blocks", "rows": ["....rrrr", "....rrrr"], "palette": {"r": "#ff0000"},
                "tileWidth": 4, "tileHeight": 2}],
  "rooms": [{"name": "rm", "width": 64, "height": 64, "layers": [
    {"name": "Walls", "depth": 50, "visible": false, "yOffset": 3,
     "tilemap": {"tileset": "ts_blocks", "width": 3, "height": 2, "cells": [0, 1, 0, 1]}}]}],
  "chunks": [{"tag": "STRG"}]
})";

TEST(TilesetManifest, TileSetsAndTileLayersRoundTrip) {
  Room_Install();
  Wad_Load(wadbuild::buildFromManifest(kManifest, "."));
  uint32_t body = 0, length = 0;
  ASSERT_TRUE(Wad_Chunk("BGND", &body, &length));
  BGND_Load(body, length);
  ASSERT_EQ(BackgroundTable_Find("ts_blocks"), 0);
  TilesetInfo ts;
  ASSERT_TRUE(Tileset_Get(0, &ts));
  // 8 / 4 = 2 columns and 2 / 2 = 1 row, so two tiles. With one frame per tile, tile 1 shows frame
  // 1.
  EXPECT_EQ(ts.columns, 2);
  EXPECT_EQ(ts.tileCount, 2);
  EXPECT_EQ(ts.framesPerTile, 1);
  EXPECT_EQ(ts.Frame(1), 1);

  ASSERT_TRUE(Wad_Chunk("ROOM", &body, &length));
  ASSERT_TRUE(ROOM_Load(body, length));
  CGameRoom* room = RoomTable_Get(0);
  ASSERT_NE(room, nullptr);
  CRoomLayer* layer = nullptr;
  for (CRoomLayer* l : room->layers)
    if (l->name == "Walls") layer = l;
  // layer stays null when no layer is called Walls; stopping here keeps the checks below from
  // reading through it.
  ASSERT_TRUE(layer && layer->elements.size() == 1);
  EXPECT_FALSE(layer->visible);
  EXPECT_FLOAT_EQ(layer->yOffset, 3);
  const auto* map = Layer_As<CRoomLayerTilemap>(layer->elements[0]);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->name, "Walls") << "the tilemap bears its layer's name";
  EXPECT_EQ(map->tilesetIndex, 0);
  EXPECT_EQ(map->width, 3);
  // Row by row, three to a row: 0 1 0, then 1 and two filled-in zeros.
  EXPECT_EQ(map->cells, (std::vector<uint32_t>{0, 1, 0, 1, 0, 0})) << "cells left out are empty";
  // Both tables are global and this test has no fixture to clean up after it, so it empties them
  // itself.
  BackgroundTable_Reset();
  RoomTable_FreeAll();
}

TEST(TilesetManifest, BadTileSourcesAreBuildErrors) {
  const char* cases[] = {
      // not a whole number of tiles
      R"({"tilesets": [{"name": "a", "rows": ["rrr"], "palette": {"r": "#ff0000"}, "tileWidth": 2, "tileHeight": 1}]})",
      // a layer naming a tile set that is not there
      R"({"rooms": [{"name": "rm", "layers": [{"name": "L", "tilemap": {"tileset": "none", "width": 1, "height": 1}}]}]})",
      // more cells than the map holds
      R"({"tilesets": [{"name": "a", "rows": ["rr"], "palette": {"r": "#ff0000"}, "tileWidth": 1, "tileHeight": 1}],
          "rooms": [{"name": "rm", "layers": [{"name": "L", "tilemap": {"tileset": "a", "width": 1, "height": 1,
                                                                      "cells": [1, 1]}}]}]})",
  };
  // Building alone must throw, before any data is loaded; the manifest is printed when it does
  // not, since the cases share one line.
  for (const char* m : cases) EXPECT_THROW(wadbuild::buildFromManifest(m, "."), wadbuild::BuildError) << m;
}

}  // namespace
