// Rooms written by the builder with every layer kind, backdrops and views, read back by the room
// reader; in a layered file each view gets a camera, and a live copy gets clones of them.
#include <gtest/gtest.h>

#include "draw/draw_fixture.h"
#include "room/background_table.h"
#include "room/camera.h"
#include "room/room_install.h"
#include "runner/neighbours.h"
#include "world/layers.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

using namespace wadbuild;

// Gives the first layer of that name, or null when none matches, so callers test the result before
// using it.
CRoomLayer* layerNamed(CGameRoom* room, const char* name) {
  for (CRoomLayer* l : room->layers)
    if (l->name == name) return l;
  return nullptr;
}

TEST(RoomChunk, LayersBackdropsAndViewsRoundTrip) {
  Room_Install();
  CameraPool.FreeAll();
  // The pool is cut to one empty slot before the default camera is made, so ids do not depend on
  // what an earlier test left behind.
  CameraPool.slots.assign(1, nullptr);
  Camera_CreateDefault();

  RoomDesc r;
  r.name = "rm_reef";
  r.width = 320, r.height = 240;
  r.flags = 1;
  RoomViewDesc v;
  // Position, width, border, speed and target all differ, so a reader that takes one field for
  // another fails a check below.
  v.x = 10, v.y = 20, v.w = 160, v.h = 120, v.portW = 320, v.portH = 240, v.hborder = 40, v.hspeed = 3, v.follow = 2;
  r.views = {v};
  RoomBackdropDesc d;
  d.background = 4, d.x = 7, d.tileV = false, d.foreground = true;
  r.backdrops = {d};
  RoomDrawLayerDesc bg;
  bg.name = "Back", bg.id = 1, bg.type = 1, bg.depth = 300, bg.xOffset = 5;
  bg.background.sprite = 3, bg.background.hTiled = true, bg.background.stretch = true;
  bg.background.colour = 0x80112233;
  RoomDrawLayerDesc assets;
  assets.name = "Assets", assets.id = 2, assets.type = 3, assets.depth = 100;
  RoomTileDesc t;
  t.x = 16, t.y = 8, t.index = 6, t.sourceX = 4, t.sourceY = 2, t.width = 8, t.height = 9, t.xscale = 2;
  t.colour = 0xFF00FF00;
  assets.tiles = {t};
  RoomLayerSpriteDesc s;
  s.name = "shell", s.sprite = 5, s.x = 30, s.y = 40, s.yscale = 0.5f, s.angle = 45, s.imageIndex = 2;
  s.colour = 0x40FFFFFF;
  assets.sprites = {s};
  RoomDrawLayerDesc tiles;
  tiles.name = "Ground", tiles.id = 3, tiles.type = 4, tiles.depth = 200, tiles.visible = false;
  tiles.tileset = 0, tiles.width = 3, tiles.height = 2;
  // Three columns by two rows need six cells. Two of them carry high bits, 0x10000000 and
  // 0x40000000, so a reader that kept just the low part would fail the comparison of cells below.
  tiles.cells = {1, 0x10000002, 3, 0, 0x40000001, 2};
  r.drawLayers = {bg, assets, tiles};

  WadBuilder b;
  Gen8Fields h;
  h.majorVersion = 2;
  writeGen8(b, h);
  writeRoom(b, {r});
  Wad_Load(b.build());
  uint32_t body = 0, length = 0;
  ASSERT_TRUE(Wad_Chunk("ROOM", &body, &length));
  ASSERT_TRUE(ROOM_Load(body, length));
  CGameRoom* room = RoomTable_Get(0);
  ASSERT_NE(room, nullptr);

  const CRoomBackdrop& back = room->backdrops[0];
  EXPECT_EQ(back.backgroundIndex, 4);
  EXPECT_FLOAT_EQ(back.x, 7);
  EXPECT_TRUE(back.foreground);
  EXPECT_FALSE(back.tileV);

  // A view holds a camera id, not a pointer, so the camera is looked up in the pool, and a null
  // result has to stop the test before its fields are read.
  CViewCamera* cam = CameraPool.Find(room->views[0].cameraId);
  ASSERT_NE(cam, nullptr);
  EXPECT_NE(cam->id, DefaultCameraId);
  EXPECT_FLOAT_EQ(cam->viewX, 10);
  EXPECT_FLOAT_EQ(cam->viewW, 160);
  EXPECT_FLOAT_EQ(cam->borderX, 40);
  EXPECT_FLOAT_EQ(cam->speedX, 3);
  EXPECT_EQ(cam->target, 2);
  EXPECT_EQ(CameraPool.searchStart, CameraPool.hint) << "later cameras are sought after the rooms'";

  CRoomLayer* lb = layerNamed(room, "Back");
  ASSERT_TRUE(lb && lb->elements.size() == 1);
  const auto* e = Layer_As<CRoomLayerBackground>(lb->elements[0]);
  ASSERT_TRUE(e && e->data);
  EXPECT_EQ(e->data->spriteIndex, 3);
  EXPECT_TRUE(e->data->hTiled && e->data->stretch && !e->data->vTiled);
  // The stored colour 0x80112233 is split in two: the low 24 bits become the blend 0x112233, and
  // the top byte 0x80, which is 128, becomes an alpha of 128 / 255, about 0.502.
  EXPECT_EQ(e->data->blend, 0x112233u);
  EXPECT_NEAR(e->data->alpha, 128 / 255.0, 1e-6);
  EXPECT_FLOAT_EQ(lb->xOffset, 5);

  CRoomLayer* la = layerNamed(room, "Assets");
  ASSERT_TRUE(la && la->elements.size() == 2);
  const CRoomLayerTile* tile = nullptr;
  const CRoomLayerSprite* sprite = nullptr;
  // The tile and the sprite share one element list, and Layer_As gives null for an element of
  // another kind, so the loop finds both without relying on their order.
  for (const CRoomLayerElement* x : la->elements) {
    if (!tile) tile = Layer_As<CRoomLayerTile>(x);
    if (!sprite) sprite = Layer_As<CRoomLayerSprite>(x);
  }
  ASSERT_TRUE(tile && sprite);
  EXPECT_EQ(tile->spriteIndex, 6);
  EXPECT_EQ(tile->sourceLeft, 4);
  EXPECT_EQ(tile->height, 9);
  EXPECT_FLOAT_EQ(tile->xScale, 2);
  EXPECT_EQ(tile->blend, 0x00FF00u);
  EXPECT_EQ(sprite->name, "shell");
  EXPECT_FLOAT_EQ(sprite->yScale, 0.5f);
  EXPECT_FLOAT_EQ(sprite->angle, 45);
  EXPECT_FLOAT_EQ(sprite->imageIndex, 2);

  CRoomLayer* lt = layerNamed(room, "Ground");
  ASSERT_TRUE(lt && lt->elements.size() == 1);
  EXPECT_FALSE(lt->visible);
  const auto* tm = Layer_As<CRoomLayerTilemap>(lt->elements[0]);
  ASSERT_TRUE(tm);
  EXPECT_EQ(tm->cells, tiles.cells);
  EXPECT_EQ(tm->mask, 0x7FFFFFFFu);

  // The live copy's view names a clone, owned by the room.
  CGameRoom live;
  live.CopyFrom(room, false, false);
  CViewCamera* clone = CameraPool.Find(live.views[0].cameraId);
  ASSERT_NE(clone, nullptr);
  // Equal settings would not show that the live room has a camera of its own, so the pointers are
  // compared; viewY, still 20, shows that the settings were carried over.
  EXPECT_NE(clone, cam);
  EXPECT_TRUE(clone->roomOwned);
  EXPECT_FLOAT_EQ(clone->viewY, 20);
  live.Free();

  // Stored copies made by room_duplicate and room_assign keep their cameras past any room end.
  const int32_t dup = RoomTable_Duplicate(0);
  ASSERT_TRUE(RoomTable_Assign(0, dup));
  for (int32_t index : {dup, 0}) {
    const int32_t id = RoomTable_Get(index)->views[0].cameraId;
    ASSERT_NE(CameraPool.Find(id), nullptr) << index;
    // The live room's clone had this flag set, but the cameras of stored rooms must not; the
    // lookups after OnRoomEnd then show that they survive it.
    EXPECT_FALSE(CameraPool.Find(id)->roomOwned) << index;
  }
  CameraPool.OnRoomEnd();
  for (int32_t index : {dup, 0}) EXPECT_NE(CameraPool.Find(RoomTable_Get(index)->views[0].cameraId), nullptr);
  RoomTable_FreeAll();
  CameraPool.FreeAll();
  Neighbours_ResetAll();
}

}  // namespace

namespace {

// A stretched backdrop is scaled by room size over background size, separately for each axis: 1024
// / 256 gives 4 and 768 / 128 gives 6. A background of size zero has nothing to divide by and
// keeps a scale of 1, as does a backdrop that is not stretched.
TEST(RoomChunk, StretchedBackdropsScaleToTheRoom) {
  Room_Install();
  WadBuilder b;
  Gen8Fields h;
  h.majorVersion = 2;
  writeGen8(b, h);
  auto pages = Wad_WritePages(b, {{0, 0, 256, 128, 0, 0, 256, 128, 256, 128, 0}});
  BackgroundDesc big, empty;
  big.name = "bg_big";
  big.page = pages[0];
  empty.name = "bg_empty";  // no page: 0 x 0
  writeBgnd(b, {big, empty});
  RoomDesc r;
  r.name = "rm";
  r.width = 1024, r.height = 768;
  RoomBackdropDesc d;
  d.stretch = true;
  d.background = 0;
  // Copied from d, so it is stretched too and differs in its background alone.
  RoomBackdropDesc e = d;
  e.background = 1;
  RoomBackdropDesc plain;
  plain.background = 0;
  r.backdrops = {d, e, plain};
  writeRoom(b, {r});
  Wad_Load(b.build());
  uint32_t body = 0, length = 0;
  ASSERT_TRUE(Wad_Chunk("BGND", &body, &length));
  // Backgrounds go in before rooms because ROOM_Load works out the scale from sizes that must
  // already be in the table.
  BGND_Load(body, length);
  ASSERT_TRUE(Wad_Chunk("ROOM", &body, &length));
  ASSERT_TRUE(ROOM_Load(body, length));
  const CGameRoom* room = RoomTable_Get(0);
  ASSERT_NE(room, nullptr);
  struct Case {
    int slot;
    float xs, ys;
  };
  for (Case k : {Case{0, 4, 6}, Case{1, 1, 1}, Case{2, 1, 1}}) {
    EXPECT_FLOAT_EQ(room->backdrops[k.slot].xscale, k.xs) << k.slot;
    EXPECT_FLOAT_EQ(room->backdrops[k.slot].yscale, k.ys) << k.slot;
  }
  RoomTable_FreeAll();
  BackgroundTable_Reset();
  CameraPool.FreeAll();
  Neighbours_ResetAll();
}

}  // namespace
