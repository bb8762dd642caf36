// The frame's room render, headless on llvmpipe: a layered room of 100 x 100 16-pixel tiles with
// 1,000 sprites on four layers, seen through a 640 x 480 view onto the application surface and
// presented, per frame. Beside it, the same visible tiles drawn one draw_tile at a time, which is
// what the tilemap's fast path saves.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "draw/draw_state.h"
#include "draw/gfx_bridge.h"
#include "draw/sprite.h"
#include "draw/sprite_runtime.h"
#include "draw/sprite_table.h"
#include "draw/surface.h"
#include "gfx/display.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "platform/display_state.h"
#include "room/background_table.h"
#include "room/camera.h"
#include "room/room_render.h"
#include "runner/game_load.h"
#include "script/runtime_flags.h"
#include "wadbuild/chunks.h"
#include "wadbuild/draw_chunks.h"
#include "world/game_header.h"
#include "world/game_wad.h"
#include "world/layers.h"
#include "world/room.h"

namespace {

using namespace wadbuild;

struct Scene {
  CGameRoom room;
  Scene() {
    Display_SetWindowSize(640, 480);
    if (!GR_D3D_Init_Impl(nullptr, 640, 480, 0)) std::fprintf(stderr, "no headless device\n");
    Display_BeginFrame_Impl();
    Draw_InstallDevice();
    DrawState_Init();
    Surface_ResetAll();
    GameHeader_Mutable().majorVersion = 2;
    Game_Version2 = true;

    // A 16 x 16 tile set of 8 x 8 tiles on one page (frame table: tile i draws i).
    std::vector<uint32_t> px(128 * 128);
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | uint32_t(i * 2654435761u);
    int32_t tex = TextureTable_AddFromPixels(128, 128, px.data(), 128 * 128 * 4);
    WadBuilder b;
    Gen8Fields h;
    h.majorVersion = 2;
    writeGen8(b, h);
    Chunk& c = b.add("TPAG");
    Label page = b.newLabel();
    c.u32(1);
    c.ref(page);
    c.bind(page);
    for (int v : {0, 0, 128, 128, 0, 0, 128, 128, 128, 128, int(tex)}) c.i16(int16_t(v));
    c.align(4);
    BackgroundDesc t;
    t.name = "ts";
    t.page = page;
    t.tileWidth = 16, t.tileHeight = 16;
    t.further[0] = 8, t.further[1] = 1, t.further[2] = 64;
    for (int i = 0; i < 64; ++i) t.frameList.push_back(i);
    writeBgnd(b, {t});
    GameWad_SetData(b.build());
    GameWad_ReadHeader();
    for (const WadChunk& ch : GameWad_Chunks(TheGameWad()))
      if (ch.tag == "BGND") BGND_Load(ch.body, ch.length);

    CameraPool.FreeAll();
    Camera_CreateDefault();
    room.width = room.height = 1600;
    room.viewsEnabled = true;
    CRoomView& v = room.views[0];
    v.visible = true, v.viewX = 200, v.viewY = 300, v.viewW = 640, v.viewH = 480;
    v.portW = 640, v.portH = 480, v.followObject = -1;
    v.cameraId = CameraPool.CreateFromView(200, 300, 640, 480, -1, -1, 0, 0, -1);

    auto* tiles = new CRoomLayer;
    tiles->id = 1, tiles->depth = 100;
    Layer_InsertSorted(&room, tiles);
    auto* tm = new CRoomLayerTilemap;
    tm->tilesetIndex = 0, tm->width = 100, tm->height = 100, tm->layer = tiles;
    tm->cells.resize(100 * 100);
    for (size_t i = 0; i < tm->cells.size(); ++i)
      tm->cells[i] = uint32_t(1 + i % 63) | (i % 7 == 0 ? 0x10000000u : 0) | (i % 11 == 0 ? 0x40000000u : 0);
    tiles->elements.push_back(tm);

    std::vector<uint32_t> spx(16 * 16, 0xFF40C0FF);
    SpriteBitmap bmp;
    bmp.width = bmp.height = 16;
    bmp.pixels = spx;
    int32_t s = SpriteTable_NewSlot();
    Sprite_LoadFromPixels(*SpriteTable_At(s), bmp, 1, false, false, false, 8, 8, true);
    for (int l = 0; l < 4; ++l) {
      auto* layer = new CRoomLayer;
      layer->id = 10 + l, layer->depth = 40 - 10 * l;
      Layer_InsertSorted(&room, layer);
      for (int i = 0; i < 250; ++i) {
        auto* e = new CRoomLayerSprite;
        e->spriteIndex = s, e->layer = layer;
        int k = l * 250 + i;
        e->x = float(200 + (k * 37) % 640), e->y = float(300 + (k * 53) % 480);
        e->angle = float(k % 360);
        layer->elements.push_back(e);
      }
    }
    GuiLayout.surfaceWidth = 640, GuiLayout.surfaceHeight = 480;
    SetCurrentRoom(&room);
  }
};

Scene& scene() {
  static Scene* s = new Scene();
  return *s;
}

void BM_RoomRender_100x100Tiles_1000Sprites(benchmark::State& state) {
  scene();
  for (auto _ : state) {
    DrawRoom();
    VertexBatch_Flush();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoomRender_100x100Tiles_1000Sprites)->Unit(benchmark::kMicrosecond);

// The visible cells of the same map (41 x 31 under a 640 x 480 view) as single tiles.
void BM_VisibleTilesOneByOne(benchmark::State& state) {
  scene();
  auto* tm = Layer_As<CRoomLayerTilemap>(scene().room.layers.back()->elements[0]);
  for (auto _ : state) {
    for (int r = 18; r < 49; ++r)
      for (int c = 12; c < 53; ++c) Tile_Draw(0, tm->cells[size_t(r) * 100 + c], 0, float(c * 16), float(r * 16), 0);
    VertexBatch_Flush();
  }
  state.SetItemsProcessed(state.iterations() * 41 * 31);
}
BENCHMARK(BM_VisibleTilesOneByOne)->Unit(benchmark::kMicrosecond);

// The tilemap alone through its fast path over the same region.
void BM_VisibleTilemapFastPath(benchmark::State& state) {
  scene();
  auto* tm = Layer_As<CRoomLayerTilemap>(scene().room.layers.back()->elements[0]);
  VisibleRegion region{200, 300, 840, 780};
  for (auto _ : state) {
    Tilemap_Draw(region, nullptr, tm, 0, 0, 0);
    VertexBatch_Flush();
  }
  state.SetItemsProcessed(state.iterations() * 41 * 31);
}
BENCHMARK(BM_VisibleTilemapFastPath)->Unit(benchmark::kMicrosecond);

}  // namespace
