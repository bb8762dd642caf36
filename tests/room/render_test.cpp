// The room render on the headless device: a small layered room (a tiled background, a tilemap
// with mirrored, flipped and rotated tiles, sprites at several depths) seen through two views on
// a scaled application surface, and the worked cases of ports, letterbox and tile ranges.
#include <type_traits>
#include <gtest/gtest.h>

#include <cstring>

#include "draw/draw2d.h"
#include "draw/draw_fixture.h"
#include "draw/draw_state.h"
#include "draw/sprite_draw.h"
#include "draw/surface.h"
#include "draw/particles.h"
#include "world/instance.h"
#include "world/particle_hooks.h"
#include "world/game_state.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "draw/sprite_runtime.h"
#include "gfx/device_texture.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/display.h"
#include "gfx/view.h"
#include "platform/display_state.h"
#include "room/background_table.h"
#include "room/camera.h"
#include "room/room_render.h"
#include "core/profile_regions.h"
#include "vm/profiler.h"
#include "vm/vm_install.h"
#include "room_gpu_fixture.h"
#include "support/turned_primitives.h"
#include "world/game_header.h"
#include "script/runtime_flags.h"
#include "core/array.h"
#include "draw/background.h"
#include "world/layers.h"
#include "world/room.h"

namespace {

using namespace wadbuild;

constexpr uint32_t kMirror = 0x10000000, kFlip = 0x20000000, kRotate = 0x40000000;

// Tile 1 is lopsided so that every turn shows; tile 2 is plain blue.
const std::vector<std::string> kTileSet = {
    "........rrrrrrr.bbbbbbbb",
    "........rr......bbbbbbbb",
    "........r.g.....bbbbbbbb",
    "........r..g....bbbbbbbb",
    "........r...g...bbbbbbbb",
    "........r....g..bbbbbbbb",
    "........r.......bbbbbbbb",
    "........yyyy....bbbbbbbb",
};

// Writes a layered data file whose BGND holds one 8 x 8 tile set on the given texture.
void loadTileSet(int32_t texture, int32_t tileCount, int32_t framesPerTile, std::vector<int32_t> frames) {
  WadBuilder b;
  Gen8Fields h;
  h.majorVersion = 2;
  writeGen8(b, h);
  auto pages = Wad_WritePages(b, {{0, 0, 24, 8, 0, 0, 24, 8, 24, 8, int16_t(texture)}});
  BackgroundDesc t;
  t.name = "ts_reef";
  t.page = pages[0];
  t.tileWidth = 8, t.tileHeight = 8;
  t.further[0] = 3, t.further[1] = framesPerTile, t.further[2] = tileCount;
  t.frameList = std::move(frames);
  writeBgnd(b, {t});
  Wad_Load(b.build());
  uint32_t body = 0, length = 0;
  ASSERT_TRUE(Wad_Chunk("BGND", &body, &length));
  BGND_Load(body, length);
}

CRoomLayer* addLayer(CGameRoom& room, int32_t depth) {
  auto* l = new CRoomLayer;
  l->id = static_cast<int32_t>(room.layers.size());
  l->depth = depth;
  Layer_InsertSorted(&room, l);
  return l;
}

template <class T>
T* addElement(CRoomLayer* l, int32_t asset) {
  auto* e = new T;
  if constexpr (std::is_same_v<T, CRoomLayerBackground>) {
    e->data = std::make_unique<CLayerBackgroundData>();
    e->data->visible = true;
    e->data->spriteIndex = asset;
    e->data->blend = 0xFFFFFF;
    e->data->alpha = 1;
  } else if constexpr (std::is_same_v<T, CRoomLayerTilemap>) {
    e->tilesetIndex = asset;
  } else {
    e->spriteIndex = asset;
  }
  e->layer = l;
  l->elements.push_back(e);
  return e;
}

class RoomRenderTest : public RoomGpuTest {
 protected:
  void SetUp() override {
    RoomGpuTest::SetUp();
    savedHeader_ = GameHeader();
    GameHeader_Mutable().majorVersion = 2;
    savedVersion2_ = Game_Version2;
    Game_Version2 = true;
    CameraPool.FreeAll();
    CameraPool.slots.assign(1, nullptr);
    CameraCache_Reset();
    Camera_CreateDefault();
    RoomRender_Reset();
    GuiLayout = GuiLayoutData{};
    DisplayState.keepAspect = true;
    TilemapGlobalMask = 0x7FFFFFFF;
  }
  void TearDown() override {
    SetCurrentRoom(nullptr);
    CameraPool.FreeAll();
    BackgroundTable_Reset();
    GameHeader_Mutable() = savedHeader_;
    Game_Version2 = savedVersion2_;
    GuiLayout = GuiLayoutData{};
    DisplayState.keepAspect = false;
    TilemapGlobalMask = 0x7FFFFFFF;
    RoomGpuTest::TearDown();
  }
  GameHeaderInfo savedHeader_;
  bool savedVersion2_ = false;
};

// The scene: a 64 x 32 room; view 0 shows its left half 1:1, view 1 the middle 16 x 16 at twice
// the size; ports add up to 64 x 32 on a 128 x 64 application surface (port scale 2), which is
// letterboxed into the 128 x 96 window at (0, 16).
void buildScene(CGameRoom& room) {
  room.width = 64, room.height = 32;
  room.colour = 0x000000;
  room.showColour = true;
  room.clearDisplay = true;
  room.viewsEnabled = true;
  CRoomView& a = room.views[0];
  a.visible = true, a.viewX = 0, a.viewY = 0, a.viewW = 32, a.viewH = 32;
  a.portX = 0, a.portY = 0, a.portW = 32, a.portH = 32;
  a.followObject = -1;
  a.cameraId = CameraPool.CreateFromView(a.viewX, a.viewY, a.viewW, a.viewH, -1, -1, 0, 0, -1);
  CRoomView& b = room.views[1];
  b.visible = true, b.viewX = 8, b.viewY = 8, b.viewW = 16, b.viewH = 16;
  b.portX = 32, b.portY = 0, b.portW = 32, b.portH = 32;
  b.followObject = -1;
  b.cameraId = CameraPool.CreateFromView(b.viewX, b.viewY, b.viewW, b.viewH, -1, -1, 0, 0, -1);

  int32_t checker = Room_Sprite({"dk", "kd"});
  auto* bg = addElement<CRoomLayerBackground>(addLayer(room, 100), checker);
  bg->data->hTiled = bg->data->vTiled = true;

  auto* tm = addElement<CRoomLayerTilemap>(addLayer(room, 50), 0);
  tm->width = 4, tm->height = 2;
  tm->cells = {1, 1 | kMirror, 1 | kFlip, 1 | kRotate, 1 | kMirror | kRotate, 2, 0, 1 | kMirror | kFlip};

  // Sprites at three depths: green under yellow under red.
  int32_t green = Room_Sprite({"gggggg", "gggggg", "gggggg", "gggggg", "gggggg", "gggggg"});
  int32_t yellow = Room_Sprite({"yyyyyy", "yyyyyy", "yyyyyy", "yyyyyy", "yyyyyy", "yyyyyy"});
  int32_t red = Room_Sprite({"rrrrrr", "rrrrrr", "rrrrrr", "rrrrrr", "rrrrrr", "rrrrrr"});
  auto* s1 = addElement<CRoomLayerSprite>(addLayer(room, 0), red);
  s1->x = 14, s1->y = 14;
  auto* s2 = addElement<CRoomLayerSprite>(addLayer(room, 10), yellow);
  s2->x = 11, s2->y = 11;
  auto* s3 = addElement<CRoomLayerSprite>(addLayer(room, 20), green);
  s3->x = 9, s3->y = 16;
}

TEST_F(RoomRenderTest, TwoViewsOnAScaledApplicationSurface) {
  loadTileSet(Room_Texture(kTileSet), 3, 1, {0, 1, 2});
  GuiLayout.surfaceWidth = 128, GuiLayout.surfaceHeight = 64;
  CGameRoom room;
  buildScene(room);
  SetCurrentRoom(&room);
  DrawRoom();
  EXPECT_FLOAT_EQ(GuiLayout.portScaleX, 2);
  EXPECT_FLOAT_EQ(GuiLayout.portScaleY, 2);
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_TRUE(ViewPorts[1].active);
  EXPECT_FLOAT_EQ(ViewPorts[1].portX, 32);
  EXPECT_TRUE(Golden("two_views"));
}

TEST_F(RoomRenderTest, GlobalMaskAndBadCellsDrawPlainOrNothing) {
  loadTileSet(Room_Texture(kTileSet), 3, 2, {0, 0, 1, 1, 2, 2});
  GuiLayout.surfaceWidth = 64, GuiLayout.surfaceHeight = 32;
  CGameRoom room;
  room.width = 64, room.height = 32;
  room.colour = 0x000000;
  auto* tm = addElement<CRoomLayerTilemap>(addLayer(room, 0), 0);
  // Cell 1 mirrored, cell 2 past the tile count, cell 3 plain.
  tm->width = 4, tm->height = 1;
  tm->cells = {1 | kMirror, 7, 1, 2};
  SetCurrentRoom(&room);
  auto cell = [&](const std::vector<uint32_t>& px, int32_t c) {
    // Room 64 x 32 on a 64 x 32 surface letterboxed into 128 x 96 at twice the size, top 16.
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) out.push_back(px[size_t(16 + y) * kW + c * 16 + x]);
    return out;
  };
  TilemapGlobalMask = 0x0FFFFFFF;
  DrawRoom();
  std::vector<uint32_t> px = Frame();
  EXPECT_EQ(cell(px, 0), cell(px, 2)) << "the global mask takes the mirror bit away";
  for (uint32_t p : cell(px, 1)) ASSERT_EQ(p & 0xFFFFFF, 0u) << "an index past the tile count draws nothing";
  EXPECT_NE(cell(px, 3)[0] & 0xFFFFFF, 0u);

  // A negative animation frame draws nothing; frame 1.7 uses the table's second column.
  tm->animFrame = -1;
  DrawRoom();
  px = Frame();
  for (uint32_t p : cell(px, 2)) ASSERT_EQ(p & 0xFFFFFF, 0u);
  tm->animFrame = 1.7f;
  DrawRoom();
  px = Frame();
  EXPECT_NE(cell(px, 2)[0] & 0xFFFFFF, 0u);
}

TEST_F(RoomRenderTest, ViewOnASurfaceStaysOffTheApplicationSurface) {
  GuiLayout.surfaceWidth = 64, GuiLayout.surfaceHeight = 32;
  CGameRoom room;
  room.width = 64, room.height = 32;
  room.colour = 0x0000FF;
  room.viewsEnabled = true;
  CRoomView& v = room.views[0];
  v.visible = true, v.viewW = 64, v.viewH = 32, v.portW = 64, v.portH = 32;
  v.followObject = -1;
  v.cameraId = CameraPool.CreateFromView(0, 0, 64, 32, -1, -1, 0, 0, -1);
  v.surfaceId = Surface_Create(16, 16, -1);
  SetCurrentRoom(&room);
  DrawRoom();
  std::vector<uint32_t> s = Surface_GrabPixels(v.surfaceId, 0, 0, 16, 16);
  ASSERT_EQ(s.size(), 256u);
  EXPECT_EQ(s[0] & 0xFFFFFF, 0x0000FFu) << "the room's colour cleared the view's surface";
  std::vector<uint32_t> px = Frame();
  EXPECT_EQ(px[size_t(40) * kW + 40] & 0xFFFFFF, 0u) << "nothing reached the application surface";
}

// A room without layers: an instance and a particle system of one depth draw the instance
// first; a particle system and a legacy tile of one depth draw the system first; without tiles
// the shorter walk draws the same order and systems above every instance.
TEST_F(RoomRenderTest, LegacyMergeOrdersParticlesBetweenInstancesAndTiles) {
  loadTileSet(Room_Texture(kTileSet), 3, 1, {0, 1, 2});
  GameHeader_Mutable().majorVersion = 1;
  Game_Version2 = false;
  GuiLayout.surfaceWidth = 64, GuiLayout.surfaceHeight = 32;
  Particles_Init();
  CGameRoom room;
  room.width = 64, room.height = 32;
  room.colour = 0x000000;
  const int32_t red = Room_Sprite(std::vector<std::string>(6, "rrrrrr"));
  auto* inst = new CInstance(4, 4, 100001, 0, false);
  inst->spriteIndex = red;
  inst->depth = 10;
  inst->flags |= INST_VISIBLE;
  room.activeInstances.InsertByDepth(inst);
  CRoomTile tile;
  tile.x = 30, tile.y = 4, tile.backgroundIndex = 0, tile.sourceX = 16, tile.width = 8, tile.height = 8;
  tile.depth = 10;
  room.tiles.push_back(tile);
  SetCurrentRoom(&room);
  const int32_t type = PartType_Create();
  PartType& square = *PartType_Get(type);
  square.shape = 2;
  square.sizeMin = square.sizeMax = 6.0f / 64;
  square.colour[0] = 0x00FF00;
  const int32_t level = PartSystem_Create(-1, true);
  PartSystem_SetDepth(level, 10);
  PartParticles_Create(level, 7, 7, type, 1);
  PartParticles_Create(level, 34, 8, type, 1);
  const int32_t above = PartSystem_Create(-1, true);
  PartSystem_SetDepth(above, -50);
  PartParticles_CreateColour(above, 50, 20, type, 0xFFFFFF, 1);
  ApplyPendingParticleMoves();
  auto at = [](const std::vector<uint32_t>& px, int32_t x, int32_t y) {
    return px[size_t(16 + 2 * y) * kW + size_t(2 * x)] & 0xFFFFFF;
  };
  const uint32_t green = 0x00FF00, blue = Room_Palette('b') & 0xFFFFFF;
  DrawRoom();
  std::vector<uint32_t> px = Frame();
  EXPECT_EQ(at(px, 7, 7), green) << "the system after the instance of its depth";
  EXPECT_EQ(at(px, 34, 8), blue) << "the tile after the system of its depth";
  EXPECT_EQ(at(px, 50, 20), 0xFFFFFFu);
  room.tiles.clear();
  DrawRoom();
  px = Frame();
  EXPECT_EQ(at(px, 7, 7), green);
  EXPECT_EQ(at(px, 34, 8), green);
  EXPECT_EQ(at(px, 50, 20), 0xFFFFFFu) << "a system above every instance is drawn";
  Particles_FreeAll();
  SetCurrentRoom(nullptr);
}

// The cursor sprite shows one image further each frame, wrapping at its frame count.
TEST_F(RoomRenderTest, CursorSpriteStepsThroughItsImages) {
  CGameRoom room;
  room.width = kW, room.height = kH;
  room.colour = 0x000000;
  SetCurrentRoom(&room);
  SpriteBitmap strip;
  strip.width = 8, strip.height = 4;
  for (int y = 0; y < 4; ++y)
    for (char c : std::string("rrrrgggg")) strip.pixels.push_back(Room_Palette(c));
  const int32_t cursor = SpriteTable_NewSlot();
  Sprite_LoadFromPixels(*SpriteTable_At(cursor), strip, 2, true, false, false, 0, 0, true);
  const auto saved = RoomRender_Hooks.mouse;
  RoomRender_Hooks.mouse = [](int32_t* x, int32_t* y) { *x = 20, *y = 30; };
  Run_GameValues().cursorSprite = cursor;
  Run_GameValues().cursorFrame = 0;
  std::vector<uint32_t> seen;
  for (int frame = 0; frame < 3; ++frame) {
    DrawRoom();
    std::vector<uint32_t> px = Frame();
    seen.push_back(px[size_t(31) * kW + 21] & 0xFFFFFF);
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{Room_Palette('r') & 0xFFFFFF, Room_Palette('g') & 0xFFFFFF,
                                         Room_Palette('r') & 0xFFFFFF}));
  EXPECT_EQ(Run_GameValues().cursorFrame, 1);
  Run_GameValues().cursorSprite = -1;
  Run_GameValues().cursorFrame = 0;
  RoomRender_Hooks.mouse = saved;
}

// The application surface is copied onto the frame unblended, and what the frame draws after it
// (the GUI events, the cursor) blends again: a half-transparent red cursor over a green room.
TEST_F(RoomRenderTest, DrawsAfterTheApplicationSurfaceBlend) {
  CGameRoom room;
  room.width = kW, room.height = kH;
  room.colour = 0x00FF00;
  SetCurrentRoom(&room);
  SpriteBitmap dot;
  dot.width = 4, dot.height = 4;
  dot.pixels.assign(16, 0x800000FFu);
  const int32_t cursor = SpriteTable_NewSlot();
  Sprite_LoadFromPixels(*SpriteTable_At(cursor), dot, 1, true, false, false, 0, 0, true);
  const auto saved = RoomRender_Hooks.mouse;
  RoomRender_Hooks.mouse = [](int32_t* x, int32_t* y) { *x = 20, *y = 30; };
  Run_GameValues().cursorSprite = cursor;
  for (int frame = 0; frame < 2; ++frame) {  // the second frame starts from what the first left
    DrawRoom();
    const std::vector<uint32_t> px = Frame();
    const uint32_t c = px[size_t(31) * kW + 21];
    EXPECT_NEAR(int(c & 0xFF), 128, 3) << "frame " << frame << std::hex << " 0x" << c;
    EXPECT_NEAR(int((c >> 8) & 0xFF), 127, 3) << "frame " << frame << std::hex << " 0x" << c;
    EXPECT_EQ(px[size_t(10) * kW + 100] & 0xFFFFFF, 0x00FF00u) << "frame " << frame;  // the surface, whole
  }
  Run_GameValues().cursorSprite = -1;
  Run_GameValues().cursorFrame = 0;
  RoomRender_Hooks.mouse = saved;
}

TEST(RoomRenderCases, LetterboxAndTileRanges) {
  float ox, oy, w, h;
  Letterbox_Fit(640, 480, 1280, 1024, &ox, &oy, &w, &h);
  EXPECT_FLOAT_EQ(ox, 0);
  EXPECT_FLOAT_EQ(oy, 32);
  EXPECT_FLOAT_EQ(w, 1280);
  EXPECT_FLOAT_EQ(h, 960);
  Letterbox_Fit(640, 480, 1280, 480, &ox, &oy, &w, &h);
  EXPECT_FLOAT_EQ(ox, 320);
  EXPECT_FLOAT_EQ(w, 640);

  TileRange r = Tilemap_VisibleRange(VisibleRegion{100, 50, 420, 290}, 0, 0, 16, 16, 100, 100);
  EXPECT_EQ(r.c0, 6);
  EXPECT_EQ(r.c1, 27);
  EXPECT_EQ(r.r0, 3);
  EXPECT_EQ(r.r1, 19);
  // A map smaller than the region, and one left of it.
  r = Tilemap_VisibleRange(VisibleRegion{0, 0, 640, 480}, 0, 0, 16, 16, 10, 5);
  EXPECT_EQ(r.c1, 10);
  EXPECT_EQ(r.r1, 5);
  r = Tilemap_VisibleRange(VisibleRegion{0, 0, 64, 64}, -1000, 0, 16, 16, 10, 5);
  EXPECT_GE(r.c0, r.c1);
}

TEST(RoomRenderCases, PortScalesOfTwoViews) {
  CGameRoom room;
  room.viewsEnabled = true;
  for (int i = 0; i < 2; ++i) {
    CRoomView& v = room.views[i];
    v.visible = true, v.portX = 320 * i, v.portW = 320, v.portH = 240, v.followObject = -1;
  }
  GuiLayoutData saved = GuiLayout;
  GuiLayout.surfaceWidth = 1280, GuiLayout.surfaceHeight = 480;
  SetCurrentRoom(&room);
  Views_Update();
  EXPECT_FLOAT_EQ(RoomRender.portScaleX, 2);
  EXPECT_FLOAT_EQ(RoomRender.portScaleY, 2);
  EXPECT_FLOAT_EQ(ViewPorts[1].portX * RoomRender.portScaleX, 640);
  EXPECT_FALSE(ViewPorts[2].active);
  SetCurrentRoom(nullptr);
  GuiLayout = saved;
  RoomRender_Reset();
}

// Ports come from data files and saves: their far edges are summed without overflow, and the
// window never grows past the display's back buffer.
TEST(RoomRenderCases, WindowFitsPortsAtTheEndsOfTheIntRange) {
  const struct {
    int32_t x, w;
  } cases[] = {{INT32_MAX - 10, 100}, {100, INT32_MAX}, {INT32_MIN, -100}, {INT32_MAX, INT32_MAX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    CGameRoom room;
    room.viewsEnabled = true;
    CRoomView& v = room.views[3];
    v.visible = true, v.portX = c.x, v.portW = c.w, v.portY = c.x, v.portH = c.w;
    SetCurrentRoom(&room);
    ResizeWindowToRoomViews();
    int32_t w = 0, h = 0;
    Gfx_GetRenderSize(&w, &h);
    EXPECT_LE(w, std::max(8, Display_GetBackbufferWidth()));
    EXPECT_LE(h, std::max(8, Display_GetBackbufferHeight()));
    SetCurrentRoom(nullptr);
  }
  RoomRender_Reset();
}

TEST(BackgroundTable, ChunkRoundTripAndLookups) {
  WadBuilder b;
  Gen8Fields h;
  h.majorVersion = 2;
  writeGen8(b, h);
  auto pages = Wad_WritePages(b, {{0, 0, 16, 8, 0, 0, 16, 8, 16, 8, 0}});
  BackgroundDesc a;
  a.name = "bg_sky";
  a.page = pages[0];
  BackgroundDesc hole;
  BackgroundDesc t;
  t.name = "ts_sand";
  t.page = pages[0];
  t.tileWidth = 8, t.tileHeight = 4;
  t.further[0] = 2, t.further[1] = 2, t.further[2] = 3;
  t.wide = 250000;
  t.frameList = {0, 0, 1, 2, 3, 1};
  writeBgnd(b, {a, hole, t});
  Wad_Load(b.build());
  uint32_t body = 0, length = 0;
  ASSERT_TRUE(Wad_Chunk("BGND", &body, &length));
  BGND_Load(body, length);
  EXPECT_EQ(BackgroundTable_Count(), 3);
  EXPECT_TRUE(BackgroundTable_Has(0));
  EXPECT_FALSE(BackgroundTable_Has(1));
  EXPECT_STREQ(BackgroundTable_Name(2), "ts_sand");
  EXPECT_STREQ(BackgroundTable_Name(-1), "<undefined>");
  EXPECT_STREQ(BackgroundTable_Name(1), "<undefined>");
  EXPECT_EQ(BackgroundTable_Find("ts_sand"), 2);
  EXPECT_EQ(BackgroundTable_Find("TS_SAND"), -1);
  EXPECT_EQ(BackgroundTable_Get(0)->GetWidth(), 16);
  TilesetInfo ts;
  ASSERT_TRUE(Tileset_Get(2, &ts));
  EXPECT_EQ(ts.columns, 2);
  EXPECT_EQ(ts.framesPerTile, 2);
  EXPECT_EQ(ts.tileCount, 3);
  EXPECT_EQ(ts.frameLength, 250000);
  EXPECT_EQ(ts.Frame(3), 2);
  EXPECT_EQ(ts.Frame(5), 1);
  BackgroundTable_Reset();
}

TEST(BackgroundTable, FrameTablePastTheFileIsRefused) {
  WadBuilder b;
  Gen8Fields h;
  h.majorVersion = 2;
  writeGen8(b, h);
  BackgroundDesc t;
  t.name = "ts_big";
  t.tileWidth = 8, t.tileHeight = 8;
  t.further[0] = 1, t.further[1] = 1000, t.further[2] = 100000;
  writeBgnd(b, {t});
  Wad_Load(b.build());
  uint32_t body = 0, length = 0;
  ASSERT_TRUE(Wad_Chunk("BGND", &body, &length));
  EXPECT_THROW(BGND_Load(body, length), WadError);
  BackgroundTable_Reset();
}

}  // namespace

namespace {

// Legacy tiles kept on a layer draw from their blocks at the layer's offset; an invisible one
// draws nothing.
// A background over a blue room: a data-file page of rows ('r' red, 'h' red at half alpha, '.'
// clear), its frame the rectangle inside the page's one-texel border when bordered, stretched
// over the 64 x 32 room (16 x 8 room pixels a texel, twice that in the window). Where the page's
// texels are wholly opaque and nothing else blends, it may be drawn unblended: the picture must be
// the blended one in every case.
TEST_F(RoomRenderTest, AnOpaqueBackgroundLooksAsItDoesBlended) {
  std::vector<std::vector<uint8_t>> pageBytes;
  std::vector<TexturePageRect> rects;
  rects.reserve(8);
  auto backgroundSprite = [&](const std::vector<std::string>& rows, bool bordered) {
    const auto h = int32_t(rows.size()), w = int32_t(rows[0].size());
    std::vector<uint8_t>& b = pageBytes.emplace_back(16 + size_t(w) * size_t(h) * 4);
    const int32_t mode = 0;
    std::memcpy(b.data(), "RAW ", 4), std::memcpy(b.data() + 4, &w, 4), std::memcpy(b.data() + 8, &h, 4);
    std::memcpy(b.data() + 12, &mode, 4);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const char c = rows[size_t(y)][size_t(x)];
        const uint32_t rgba = c == 'r' ? 0xFF0000FFu : c == 'h' ? 0x800000FFu : 0u;
        std::memcpy(b.data() + 16 + (size_t(y) * size_t(w) + size_t(x)) * 4, &rgba, 4);
      }
    const int32_t texture = TextureTable_AddPage(b.data(), int32_t(b.size()), false);
    // Decoded now, as a page drawn in an earlier frame is: what it holds is known from then on.
    DeviceTexture_Prefetch(TextureTable_GetDeviceTexture(texture));
    const int16_t o = bordered ? 1 : 0, fw = int16_t(w - 2 * o), fh = int16_t(h - 2 * o);
    rects.push_back(TexturePageRect{o, o, fw, fh, 0, 0, fw, fh, fw, fh, int16_t(texture)});
    const int32_t index = SpriteTable_NewSlot();
    CSprite* sprite = SpriteTable_At(index);
    sprite->width = fw, sprite->height = fh, sprite->frameCount = 1;
    sprite->pages = {&rects.back()};
    sprite->hasPageArray = true;
    return index;
  };
  const std::vector<std::string> opaque = {"rrrr", "rrrr", "rrrr", "rrrr"};
  const std::vector<std::string> oneHalf = {"rrrr", "rhrr", "rrrr", "rrrr"};
  const std::vector<std::string> bordered = {"......", ".rrrr.", ".rrrr.", ".rrrr.", ".rrrr.", "......"};
  struct Case {
    const char* what;
    const std::vector<std::string>* rows;
    bool bordered;
    float alpha;
    bool interpolate;
    int32_t x, y;    // a window pixel
    bool blueShows;  // the room shows through there
  } cases[] = {
      {"opaque, nearest", &opaque, false, 1, false, 48, 40, false},
      {"a half-transparent texel", &oneHalf, false, 1, false, 48, 40, true},
      {"beside it", &oneHalf, false, 1, false, 80, 40, false},
      {"opaque at half alpha", &opaque, false, 0.5f, false, 48, 40, true},
      {"bordered, nearest, at its left edge", &bordered, true, 1, false, 0, 40, false},
      {"bordered, filtered, at its left edge", &bordered, true, 1, true, 0, 40, true},
  };
  GuiLayout.surfaceWidth = 64, GuiLayout.surfaceHeight = 32;
  for (const Case& k : cases) {
    CGameRoom room;
    room.width = 64, room.height = 32;
    room.colour = 0xFF0000;
    room.showColour = true;
    room.clearDisplay = true;
    auto* bg = addElement<CRoomLayerBackground>(addLayer(room, 0), backgroundSprite(*k.rows, k.bordered));
    bg->data->stretch = true;
    bg->data->alpha = k.alpha;
    RenderState_SetInterpolation(k.interpolate);
    SetCurrentRoom(&room);
    DrawRoom();
    const uint32_t p = Frame()[size_t(k.y) * kW + size_t(k.x)];
    SetCurrentRoom(nullptr);
    RenderState_SetInterpolation(false);
    const uint32_t red = p & 0xFF, blue = (p >> 16) & 0xFF;
    if (k.blueShows) {
      EXPECT_GT(blue, 0x40u) << k.what;
    } else {
      EXPECT_EQ(red, 0xFFu) << k.what;
      EXPECT_EQ(blue, 0u) << k.what;
    }
  }
}

TEST_F(RoomRenderTest, OldTileBlocksDrawAtTheLayerOffset) {
  GuiLayout.surfaceWidth = 64, GuiLayout.surfaceHeight = 32;
  CGameRoom room;
  room.width = 64, room.height = 32;
  room.colour = 0x000000;
  int32_t red = Room_Sprite({"rrrrrr", "rrrrrr", "rrrrrr", "rrrrrr", "rrrrrr", "rrrrrr"});
  CRoomLayer* layer = addLayer(room, 0);
  layer->xOffset = 8;
  auto* old = new CRoomLayerOldTiles;
  old->tileData = std::make_unique<std::vector<CRoomTile>>(2);
  for (CRoomTile& t : *old->tileData) t.backgroundIndex = red, t.width = 4, t.height = 4;
  (*old->tileData)[1].x = 16;
  Layer_InsertElement(&room, layer, old, true);
  Layer_InitElement(&room, old);
  ASSERT_EQ(old->tileBlocks.size(), 1u);
  old->tileBlocks[0]->slots[1].visible = false;
  SetCurrentRoom(&room);
  DrawRoom();
  std::vector<uint32_t> px = Frame();
  // Room 64 x 32 doubled into the window from its row 16.
  auto at = [&](int32_t x, int32_t y) { return px[size_t(16 + 2 * y + 1) * kW + 2 * x + 1] & 0xFFFFFF; };
  EXPECT_NE(at(9, 1), 0u) << "the first tile, moved by the layer's offset";
  EXPECT_EQ(at(1, 1), 0u);
  EXPECT_EQ(at(25, 1), 0u) << "the invisible tile";
}

}  // namespace

namespace {

// With the frame profiler on, a drawn room is the DrawRoom region with DrawTheRoom inside it.
TEST_F(RoomRenderTest, ProfiledFrameHoldsTheRoomRegions) {
  GuiLayout.surfaceWidth = 64, GuiLayout.surfaceHeight = 32;
  CGameRoom room;
  room.width = 64, room.height = 32;
  SetCurrentRoom(&room);
  Vm_Install();
  FrameProfiler::Setup(nullptr, 0, false);
  FrameProfiler::SetEnabled(true);
  FrameProfiler::BeginFrame();
  DrawRoom();
  FrameProfiler::EndFrame();
  const uint32_t drawRoom = uint32_t(PROFILE_ENGINE) << 28 | PROF_DRAW_ROOM;
  const uint32_t drawTheRoom = uint32_t(PROFILE_ENGINE) << 28 | PROF_DRAW_THE_ROOM;
  const std::vector<ProfileNode>& nodes = FrameProfiler::Nodes();
  int32_t outer = -1;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].key == drawRoom) outer = int32_t(i);
  ASSERT_GE(outer, 0);
  EXPECT_EQ(nodes[size_t(outer)].calls, 1u);
  bool inner = false;
  for (int32_t c = nodes[size_t(outer)].firstChild; c >= 0; c = nodes[size_t(c)].nextSibling)
    inner = inner || nodes[size_t(c)].key == drawTheRoom;
  EXPECT_TRUE(inner);
  FrameProfiler::Shutdown();
  SetCurrentRoom(nullptr);
}

// Every primitive drawn through a room camera turned by quarter turns still reaches the frame;
// each shape lies around the camera's centre, so it covers that pixel whatever the turn.
TEST_F(RoomRenderTest, PrimitivesDrawThroughTurnedCameras) {
  const int32_t sprite = Room_Sprite({"wwww", "wwww", "wwww", "wwww"});
  const std::vector<TurnedPrimitive> cases = TurnedPrimitives(32, 16, sprite);
  CViewCamera* cam = CameraPool.Find(CameraPool.CreateFromView(0, 0, kW, kH, -1, -1, 0, 0, -1));
  ASSERT_NE(cam, nullptr);
  Gfx_SetViewport(0, 0, kW, kH);
  for (float angle : {0.0f, 90.0f, 180.0f, 270.0f})
    for (const TurnedPrimitive& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " at " << angle << " degrees");
      Gfx_Clear(0xFF000000u, 1.0f, 0, 3);
      cam->angle = angle;
      cam->dirty = true;
      cam->Apply();
      DrawState_SetColour(0xFFFFFF);
      DrawState_SetAlpha(1);
      c.draw();
      ExpectTurnedDraw(Frame(), kW, 64, 48, c.coversCentre);
    }
}

}  // namespace
