// Drawing a room's content inside one view pass: the layer walk with every element kind, the
// tilemap fast path (only the cells under the visible region, quads written straight into the
// batch) and the per-tile path, single tiles, and the legacy depth merge for rooms without layers.
//
// Tile words: bits 0-18 tile index (0 empty), bit 28 mirror, bit 29 flip, bit 30 rotate.
#pragma once

#include <cstdint>

class CGameRoom;
class CRoomLayer;
struct CRoomLayerElement;
struct CRoomLayerTilemap;

struct VisibleRegion {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct TilesetTexture {
  int32_t texture = -1;
  float ub = 0, vb = 0, du = 0, dv = 0, su = 0, sv = 0;
  float scaleX = 1, scaleY = 1;
  bool fast = false;
};
// False when the tile set has no usable texture.
bool Tileset_GetTextureInfo(int32_t tileset, TilesetTexture* out);

// The cell range a tilemap at (x, y) visits for a region: columns [c0, c1), rows [r0, r1).
struct TileRange {
  int32_t c0, c1, r0, r1;
};
TileRange Tilemap_VisibleRange(const VisibleRegion& region, float x, float y, int32_t tileW, int32_t tileH,
                               int32_t mapW, int32_t mapH);

void Layers_Draw(const VisibleRegion& region);
// Drawers of element kinds other areas own, by kind ([8] sequences; null: the kind draws
// nothing). Called in the layer walk with the layer's depth and shader set.
extern void (*LayerDraw_KindHooks[9])(const VisibleRegion& region, CRoomLayer* layer, CRoomLayerElement* e);
void Tilemap_Draw(const VisibleRegion& region, CRoomLayer* layer, CRoomLayerTilemap* tilemap, float x, float y,
                  float depth);
void Tile_Draw(int32_t tileset, uint32_t word, int32_t frame, float x, float y, float depth);
void Legacy_DrawByDepth(const VisibleRegion& region);
// Draws one instance as its layer does (draw event or sprite); true when it is deactivated.
class CInstance;
bool LayerInstance_Draw(CInstance* inst);
// Layer shaders: the drawing of shader assets fills these (null: layers draw with the default).
extern void (*Layer_SetShaderHook)(int32_t shader);
extern void (*Layer_ResetShaderHook)(int32_t shader);
