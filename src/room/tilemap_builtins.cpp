/*
 * Implements the script functions that create, query, edit and draw tilemaps on room layers,
 * together with those that work on bare tile words and tile-set textures. A typical built-in
 * stores a default result, checks its argument count, resolves its tilemap by element id in the
 * target room and overwrites the result on success. Cells are packed words in one row-major array
 * whose length must agree with the map's width and height. One global mask is shared by all maps
 * when tile indices are tested. Tilemap_RegisterBuiltins publishes the functions by name, while
 * Tilemap_Step separately advances a map's animation frame.
 */
#include "room/tilemap_builtins.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <strings.h>

#include "core/array.h"
#include "core/console.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "draw/background.h"
#include "draw/draw_batch.h"
#include "gfx/texture_table.h"
#include "draw/draw_state.h"
#include "room/background_table.h"
#include "room/layer_draw.h"
#include "script/function_table.h"
#include "world/frame_timer.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/room.h"

namespace {

// Gives each built-in the same signature, so its address fits the BuiltinFunction field of the
// table at the end.
#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

// Element type tag, compared with e->type where a built-in walks a layer's elements itself.
constexpr int32_t kTilemap = 5;
// The low 19 bits of a tile word hold the tile index, 0 to 524287. The mirror, flip and rotate
// flags sit at bits 28, 29 and 30, outside this mask.
constexpr uint32_t kIndexMask = 0x7FFFF;

// The old value is released before the new one is stored, so a built-in can set its default first
// and replace it later. A 32-bit cell word fits a double exactly.
void setReal(RValue& r, double v) {
  RValue_Release(&r);
  r = RValue_Real(v);
}
void setBool(RValue& r, bool v) {
  RValue_Release(&r);
  r = RValue_Bool(v);
}

// False means the error has been raised and the caller must return at once, leaving its default in
// the result.
bool countIs(int argc, int want, const char* message) {
  if (argc == want) return true;
  Runtime_FatalError(message);
  return false;
}

// The text is passed as the format itself, so it must contain no percent signs.
void console(const char* text) {
  DebugConsole->WriteFormatted(text);
}

// The room that layer functions address can differ from CurrentRoom; layer_tilemap_create compares
// the two.
CGameRoom* targetRoom() {
  return Layer_GetTargetRoom();
}

// A layer argument: a name or an id.
CRoomLayer* layerArg(CGameRoom* room, const RValue* args, int i) {
  // A missing room gives the same null as a missing layer, so callers need a single test.
  if (!room) return nullptr;
  // The kind is compared under KIND_MASK, so bits outside the mask do not affect the choice.
  // Whatever is not a string is read as a numeric layer id.
  if ((args[i].kind & KIND_MASK) == VALUE_STRING) return Layer_FindByName(room, RValue_StringText(&args[i]));
  return Layer_Get(room, RValue_ArgInt32(args, i));
}

CRoomLayerElement* findElement(CGameRoom* room, int32_t id) {
  return Layer_FindElement(room, id);
}

// The result can be null, and callers test it before they touch the map.
CRoomLayerTilemap* tilemapArg(const RValue* args, int i) {
  return Layer_As<CRoomLayerTilemap>(findElement(targetRoom(), RValue_ArgInt32(args, i)));
}

// Guards direct indexing: once this holds, y * width + x is a valid index for every in-range
// column and row. The product is taken in size_t to avoid 32-bit overflow. A map created with a
// zero side fails here.
bool hasCells(const CRoomLayerTilemap* t) {
  return t->width > 0 && t->height > 0 && t->cells.size() >= size_t(t->width) * size_t(t->height);
}

// Reads 64 bits and keeps the low 32, so words with bit 31 set, such as 2147483648, survive
// although they exceed the int32 range. An argument of -1 becomes 0xFFFFFFFF.
uint32_t argWord(const RValue* args, int i) {
  return static_cast<uint32_t>(RValue_ArgInt64(args, i));
}

// Cell under a room point: false outside; column and row clamped into the map.
bool cellAt(const CRoomLayerTilemap* t, const BackgroundImage* ts, float px, float py, int32_t* col, int32_t* row,
            float* fx = nullptr, float* fy = nullptr) {
  // The map's position is relative to its layer, so the layer offset is added; a map without a
  // layer uses 0.
  float ox = t->x + (t->layer ? t->layer->xOffset : 0), oy = t->y + (t->layer ? t->layer->yOffset : 0);
  // Both tile sizes must be positive because their reciprocals are taken below; pixelMap checks
  // this for the pixel built-ins.
  float tw = float(ts->tileWidth), th = float(ts->tileHeight);
  float dx = px - ox, dy = py - oy;
  // The far edges are exclusive: with 16-pixel tiles, 10 columns and origin 0, an offset of 159
  // falls in column 9 and 160 is outside.
  if (dx < 0 || dx >= tw * t->width || dy < 0 || dy >= th * t->height) return false;
  // Multiplying by a rounded reciprocal can land on the next whole number near an edge, even after
  // the bounds test. The clamp below therefore keeps the array index valid, while fx and fy
  // receive the floored values before clamping.
  float cx = std::floor(dx * (1 / tw)), cy = std::floor(dy * (1 / th));
  if (fx) *fx = cx;
  if (fy) *fy = cy;
  *col = std::clamp(static_cast<int32_t>(cx), 0, t->width - 1);
  *row = std::clamp(static_cast<int32_t>(cy), 0, t->height - 1);
  return true;
}

// Accepts any word when the tile set cannot be resolved. Otherwise the index is what remains after
// the map's mask, the global mask and the index mask; with 100 tiles, 99 fits and 100 does not.
bool indexFits(const CRoomLayerTilemap* t, uint32_t word) {
  TilesetInfo ts;
  if (!Tileset_Get(t->tilesetIndex, &ts)) return true;
  uint32_t index = word & t->mask & TilemapGlobalMask & kIndexMask;
  return static_cast<int64_t>(index) < ts.tileCount;
}

// A tilemap's cells are one allocation: past a quarter of a billion (1 GiB) the script gets an
// error instead of an allocation that cannot succeed.
constexpr int64_t kMaxTilemapCells = int64_t(1) << 28;

// The product is computed in 64 bits, so two large int32 sides cannot wrap round to a small count.
// 16384 x 16384 is exactly the limit and passes; 16385 x 16384 raises the error and returns false.
bool cellsFit(const char* builtin, int32_t w, int32_t h) {
  if (int64_t(w) * int64_t(h) <= kMaxTilemapCells) return true;
  Runtime_FatalError("%s() - a tilemap of %d x %d cells is too large\n", builtin, w, h);
  return false;
}

// A self that is null or not an instance falls back to the current draw depth.
float callerDepth(VXObjectBase* self) {
  auto* inst = dynamic_cast<CInstance*>(self);
  return inst ? inst->depth : DrawState.depth;
}

BUILTIN(F_LayerTilemapCreate) {
  setReal(result, -1);
  if (!countIs(argc, 6, "layer_tilemap_create() - wrong number of arguments")) return;
  CGameRoom* room = targetRoom();
  CRoomLayer* layer = layerArg(room, args, 0);
  if (!layer) {
    Runtime_FatalError("layer_tilemap_create() - could not find specified layer in current room\n");
    return;
  }
  // Owned until the layer takes it: a wrong argument raises an error.
  auto e = std::make_unique<CRoomLayerTilemap>();
  e->x = RValue_ArgFloat(args, 1);
  e->y = RValue_ArgFloat(args, 2);
  e->tilesetIndex = RValue_ArgInt32(args, 3);
  // Negative sizes become 0. Such a map can still be added to the layer, but hasCells rejects it
  // later.
  e->width = std::max(0, RValue_ArgInt32(args, 4));
  e->height = std::max(0, RValue_ArgInt32(args, 5));
  // Checked before the cells are allocated; on failure the unique_ptr frees the element.
  if (!cellsFit("layer_tilemap_create", e->width, e->height)) return;
  e->cells.assign(size_t(e->width) * size_t(e->height), 0);
  // Ownership passes to the layer here, and the call's return value becomes the script's result.
  // The last argument tells whether the target room is also the current one.
  setReal(result, Layer_AddElement(room, layer, e.release(), room == CurrentRoom));
}

BUILTIN(F_LayerTilemapDestroy) {
  setReal(result, -1);
  if (!countIs(argc, 1, "layer_tilemap_destroy() - wrong number of arguments")) return;
  CGameRoom* room = targetRoom();
  CRoomLayer* layer = nullptr;
  CRoomLayerElement* e = Layer_FindElement(room, RValue_ArgInt32(args, 0), &layer);
  if (!e || !layer) return;
  // Removal must come before the emptiness test: a dynamic layer that held just this element is
  // then empty and is destroyed too. Layers not marked dynamic stay even when empty.
  Layer_RemoveElementFromLayer(room, layer, e, false);
  if (layer->dynamic && layer->elements.empty()) Layer_Destroy(room, layer->id);
}

BUILTIN(F_LayerTilemapExists) {
  setReal(result, 0);
  if (!countIs(argc, 2, "layer_tilemap_exists() - wrong number of arguments")) return;
  CRoomLayer* layer = layerArg(targetRoom(), args, 0);
  if (!layer) {
    console("layer_tilemap_exists() - specified tilemap not found\n");
    return;
  }
  int32_t id = RValue_ArgInt32(args, 1);
  // Both the id and the type must match, so an id that belongs to another kind of element still
  // answers 0.
  for (CRoomLayerElement* e : layer->elements)
    if (e->id == id && e->type == kTilemap) setReal(result, 1);
}

BUILTIN(F_LayerTilemapGetId) {
  setReal(result, -1);
  if (!countIs(argc, 1, "layer_tilemap_get_id() - wrong number of arguments")) return;
  CRoomLayer* layer = layerArg(targetRoom(), args, 0);
  if (!layer) {
    console("layer_tilemap_get_id() - specified tilemap not found\n");
    return;
  }
  for (CRoomLayerElement* e : layer->elements) {
    // The element sought shares its layer's name, ignoring case. The first name match ends the
    // search: if it is not a tilemap, the result stays -1 even when a later element would qualify.
    if (strcasecmp(e->name.c_str(), layer->name.c_str()) == 0) {
      if (e->type == kTilemap) setReal(result, e->id);
      return;
    }
  }
}

BUILTIN(F_TilemapGet) {
  setReal(result, -1);
  if (!countIs(argc, 3, "tilemap_get() - wrong number of arguments")) return;
  CRoomLayerTilemap* t = tilemapArg(args, 0);
  if (!t) {
    console("tilemap_get() - couldn't find specified tilemap\n");
    return;
  }
  if (!hasCells(t)) {
    Runtime_FatalError("tilemap_get() - tilemap element corrupted");
    return;
  }
  int32_t x = RValue_ArgInt32(args, 1), y = RValue_ArgInt32(args, 2);
  // Outside the map the default -1 is returned without a message.
  if (x < 0 || x >= t->width || y < 0 || y >= t->height) return;
  // Returns the whole word, flags included and without masks. The index is row-major: in a map 10
  // wide, column 3 of row 2 is cell 23.
  setReal(result, t->cells[size_t(y) * t->width + x]);
}

BUILTIN(F_TilemapSet) {
  setBool(result, false);
  if (!countIs(argc, 4, "tilemap_set() - wrong number of arguments\n")) return;
  CRoomLayerTilemap* t = tilemapArg(args, 0);
  if (!t) {
    console("tilemap_set() - couldn't find specified tilemap\n");
    return;
  }
  if (!hasCells(t)) {
    console("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    return;
  }
  uint32_t word = argWord(args, 1);
  int32_t x = RValue_ArgInt32(args, 2), y = RValue_ArgInt32(args, 3);
  if (x < 0 || x >= t->width || y < 0 || y >= t->height) return;
  // The masks serve this test alone; the word is stored below with all its bits.
  if (!indexFits(t, word)) {
    console("tilemap_set() - tile index outside tile set size\n");
    return;
  }
  t->cells[size_t(y) * t->width + x] = word;
  setBool(result, true);
}

// The pixel built-ins: the tilemap must be on a layer, have cells and a tile set.
CRoomLayerTilemap* pixelMap(const RValue* args, const char* name, bool setter, BackgroundImage** ts) {
  CRoomLayerTilemap* t = tilemapArg(args, 0);
  if (!t || !t->layer) {
    DebugConsole->WriteFormatted("%s() - couldn't find specified tilemap\n", name);
    return nullptr;
  }
  // Past these checks the cell array can be indexed and both tile sizes are positive, which is
  // what cellAt relies on. A null return means the message has already been issued. The setter
  // flag changes just the line break at the end of the error text.
  if (!hasCells(t)) {
    Runtime_FatalError(setter ? "%s() - tilemap element corrupted\n" : "%s() - tilemap element corrupted", name);
    return nullptr;
  }
  *ts = BackgroundTable_Get(t->tilesetIndex);
  if (!*ts || (*ts)->tileWidth <= 0 || (*ts)->tileHeight <= 0) {
    Runtime_FatalError(setter ? "%s() - could not find tileset for this map\n"
                              : "%s() - could not find tileset for this map",
                       name);
    return nullptr;
  }
  return t;
}

BUILTIN(F_TilemapGetAtPixel) {
  setReal(result, -1);
  if (!countIs(argc, 3, "tilemap_get_at_pixel() - wrong number of arguments")) return;
  BackgroundImage* ts;
  CRoomLayerTilemap* t = pixelMap(args, "tilemap_get_at_pixel", false, &ts);
  if (!t) return;
  int32_t c, r;
  // A point outside the map leaves the default -1 in place.
  if (cellAt(t, ts, RValue_ArgFloat(args, 1), RValue_ArgFloat(args, 2), &c, &r))
    setReal(result, t->cells[size_t(r) * t->width + c]);
}

BUILTIN(F_TilemapSetAtPixel) {
  setBool(result, false);
  if (!countIs(argc, 4, "tilemap_set_at_pixel() - wrong number of arguments")) return;
  BackgroundImage* ts;
  CRoomLayerTilemap* t = pixelMap(args, "tilemap_set_at_pixel", true, &ts);
  if (!t) return;
  uint32_t word = argWord(args, 1);
  int32_t c, r;
  // A point outside the map returns false silently, before the tile index is tested.
  if (!cellAt(t, ts, RValue_ArgFloat(args, 2), RValue_ArgFloat(args, 3), &c, &r)) return;
  if (!indexFits(t, word)) {
    console("tilemap_set_at_pixel() - tile index outside tile set count\n");
    return;
  }
  t->cells[size_t(r) * t->width + c] = word;
  setBool(result, true);
}

// One body serves both axes, with kColumn choosing the column or the row. It reports the floored
// value from fx or fy and not the clamped index, which is used here only to satisfy cellAt.
template <bool kColumn>
void cellAtPixel(RValue& result, int argc, RValue* args) {
  const char* name = kColumn ? "tilemap_get_cell_x_at_pixel" : "tilemap_get_cell_y_at_pixel";
  setReal(result, -1);
  if (argc != 3) {
    Runtime_FatalError("%s() - wrong number of arguments", name);
    return;
  }
  BackgroundImage* ts;
  CRoomLayerTilemap* t = pixelMap(args, name, false, &ts);
  if (!t) return;
  int32_t c, r;
  float fx, fy;
  if (cellAt(t, ts, RValue_ArgFloat(args, 1), RValue_ArgFloat(args, 2), &c, &r, &fx, &fy))
    setReal(result, static_cast<int32_t>(kColumn ? fx : fy));
}
BUILTIN(F_TilemapGetCellXAtPixel) {
  cellAtPixel<true>(result, argc, args);
}
BUILTIN(F_TilemapGetCellYAtPixel) {
  cellAtPixel<false>(result, argc, args);
}

BUILTIN(F_TilemapClear) {
  setReal(result, -1);
  if (!countIs(argc, 2, "tilemap_clear() - wrong number of arguments")) return;
  CRoomLayerTilemap* t = tilemapArg(args, 0);
  if (!t || !t->layer) return;
  if (!hasCells(t)) {
    Runtime_FatalError("tilemap_clear() - tilemap element corrupted");
    return;
  }
  // Each cell receives the complete word, flag bits included. The result stays -1 on success as
  // well.
  std::fill(t->cells.begin(), t->cells.end(), argWord(args, 1));
}

// Keeps the top-left overlap and fills new cells with 0. Going from 4 x 3 to 6 x 2 keeps four
// columns of two rows, and the cell at column 1, row 1 moves from index 5 to index 7. An unchanged
// size returns before any allocation; other requests are raised to at least 1 per side.
void resize(const char* builtin, CRoomLayerTilemap* t, int32_t w, int32_t h) {
  if (w == t->width && h == t->height) return;
  w = std::max(1, w);
  h = std::max(1, h);
  if (!cellsFit(builtin, w, h)) return;
  std::vector<uint32_t> cells(size_t(w) * size_t(h), 0);
  int32_t rows = std::min(h, t->height), cols = std::min(w, t->width);
  // Source and destination use different strides, so the old width must stay in t until the copy
  // is done.
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) cells[size_t(r) * w + c] = t->cells[size_t(r) * t->width + c];
  // Cells, width and height change together, after every check has passed, so a refused size
  // leaves the map as it was.
  t->cells.swap(cells);
  t->width = w;
  t->height = h;
}

// Getters and setters of one field.
#define TM_GET(fn, text, expr)                                 \
  BUILTIN(fn) {                                                \
    setReal(result, -1);                                       \
    if (!countIs(argc, 1, text "() - wrong number of arguments")) return; \
    if (CRoomLayerTilemap* t = tilemapArg(args, 0)) setReal(result, expr); \
  }
// An unknown id yields -1 without a message. For x and y, -1 can also be a real position, so a
// script cannot tell the two apart by value.
TM_GET(F_TilemapGetTileset, "tilemap_get_tileset", t->tilesetIndex)
TM_GET(F_TilemapGetX, "tilemap_get_x", t->x)
TM_GET(F_TilemapGetY, "tilemap_get_y", t->y)
TM_GET(F_TilemapGetWidth, "tilemap_get_width", t->width)
TM_GET(F_TilemapGetHeight, "tilemap_get_height", t->height)
TM_GET(F_TilemapGetMask, "tilemap_get_mask", t->mask)
#undef TM_GET

#define TM_SET(fn, text, stmt)                                 \
  BUILTIN(fn) {                                                \
    setReal(result, -1);                                       \
    if (!countIs(argc, 2, text "() - wrong number of arguments")) return; \
    if (CRoomLayerTilemap* t = tilemapArg(args, 0)) { stmt; }  \
  }
TM_SET(F_TilemapTileset, "tilemap_tileset", t->tilesetIndex = RValue_ArgInt32(args, 1))
TM_SET(F_TilemapX, "tilemap_x", t->x = RValue_ArgFloat(args, 1))
TM_SET(F_TilemapY, "tilemap_y", t->y = RValue_ArgFloat(args, 1))
TM_SET(F_TilemapSetWidth, "tilemap_set_width", resize("tilemap_set_width", t, RValue_ArgInt32(args, 1), t->height))
TM_SET(F_TilemapSetHeight, "tilemap_set_height", resize("tilemap_set_height", t, t->width, RValue_ArgInt32(args, 1)))
#undef TM_SET

BUILTIN(F_TilemapSetMask) {
  setReal(result, -1);
  if (!countIs(argc, 2, "tilemap_set_mask() - wrong number of arguments")) return;
  CRoomLayerTilemap* t = tilemapArg(args, 0);
  if (!t) {
    console("tilemap_set_mask() - couldn't find specified tilemap\n");
    return;
  }
  // Stored cells are not rewritten; the new mask takes part in later index tests through
  // indexFits.
  t->mask = argWord(args, 1);
}

// Needs only a tilemap and its tile set, so it also answers for a map that has no cells.
template <bool kWidth>
void tileSize(RValue& result, int argc, RValue* args) {
  const char* name = kWidth ? "tilemap_get_tile_width" : "tilemap_get_tile_height";
  setReal(result, -1);
  if (argc != 1) {
    Runtime_FatalError("%s() - wrong number of arguments", name);
    return;
  }
  CRoomLayerTilemap* t = tilemapArg(args, 0);
  if (!t) return;
  BackgroundImage* ts = BackgroundTable_Get(t->tilesetIndex);
  if (!ts) {
    Runtime_FatalError("%s() - could not find tileset for this map", name);
    return;
  }
  setReal(result, kWidth ? ts->tileWidth : ts->tileHeight);
}
BUILTIN(F_TilemapGetTileWidth) {
  tileSize<true>(result, argc, args);
}
BUILTIN(F_TilemapGetTileHeight) {
  tileSize<false>(result, argc, args);
}

BUILTIN(F_TilemapGetFrame) {
  setReal(result, -1);
  if (!countIs(argc, 1, "tilemap_get_frame() - wrong number of arguments")) return;
  CRoomLayerTilemap* t = tilemapArg(args, 0);
  if (!t) {
    console("tilemap_get_frame() - couldn't find specified tilemap\n");
    return;
  }
  // The frame can be fractional, since Tilemap_Step adds parts of a frame.
  setReal(result, t->animFrame);
}

BUILTIN(F_TilemapGetGlobalMask) {
  setReal(result, TilemapGlobalMask);
}
BUILTIN(F_TilemapSetGlobalMask) {
  setReal(result, -1);
  if (!countIs(argc, 1, "tilemap_set_global_mask() - wrong number of arguments")) return;
  // This one value applies to every map's index test, in addition to the map's own mask.
  TilemapGlobalMask = argWord(args, 0);
}

BUILTIN(F_DrawTile) {
  setReal(result, -1);
  if (!countIs(argc, 5, "draw_tile() - wrong number of arguments")) return;
  int32_t set = RValue_ArgInt32(args, 0);
  TilesetInfo ts;
  if (!Tileset_Get(set, &ts)) {
    console("draw_tile() - couldn't find specified tilemap\n");
    return;
  }
  uint32_t word = argWord(args, 1);
  // There is no tilemap here, so the index is taken with kIndexMask alone; neither the per-map
  // mask nor the global mask is applied to this test.
  if (static_cast<int64_t>(word & kIndexMask) >= ts.tileCount) {
    console("draw_tile() - tile index outside tile set count\n");
    return;
  }
  Tile_Draw(set, word, RValue_ArgInt32(args, 2), RValue_ArgFloat(args, 3), RValue_ArgFloat(args, 4),
            callerDepth(self));
}

BUILTIN(F_DrawTilemap) {
  setReal(result, -1);
  if (!countIs(argc, 3, "draw_tilemap() - wrong number of arguments")) return;
  CRoomLayerTilemap* t = tilemapArg(args, 0);
  if (!t) {
    console("draw_tilemap() - couldn't find specified tilemap\n");
    return;
  }
  if (!hasCells(t)) {
    Runtime_FatalError("draw_tilemap() - tilemap element corrupted");
    return;
  }
  // No view region is available to a script call, so a very large one around the origin is passed
  // instead.
  VisibleRegion whole{-1000000, -1000000, 1000000, 1000000};
  Tilemap_Draw(whole, nullptr, t, RValue_ArgFloat(args, 1), RValue_ArgFloat(args, 2), callerDepth(self));
}

// Tile words.
int32_t wordArg(const RValue* args, int i) {
  // The tile-word functions read 32-bit integers and return them signed, so a word with bit 31 set
  // comes back negative.
  return RValue_ArgInt32(args, i);
}
// Changes one flag and leaves the other bits alone. Setting 0x10000000 on word 5 gives 268435461,
// and clearing it gives 5 again.
template <uint32_t kBit>
void setBit(RValue& result, int argc, RValue* args, const char* text) {
  setReal(result, -1);
  if (!countIs(argc, 2, text)) return;
  uint32_t w = static_cast<uint32_t>(wordArg(args, 0));
  // The second argument is a script truth value: above 0.5 sets the bit, anything else clears it.
  w = RValue_ArgReal(args, 1) > 0.5 ? (w | kBit) : (w & ~kBit);
  setReal(result, static_cast<int32_t>(w));
}
// Answers 1 or 0; -1 appears only when the argument count is wrong.
template <uint32_t kBit>
void getBit(RValue& result, int argc, RValue* args, const char* text) {
  setReal(result, -1);
  if (!countIs(argc, 1, text)) return;
  setReal(result, (static_cast<uint32_t>(wordArg(args, 0)) & kBit) ? 1 : 0);
}

BUILTIN(F_TileSetIndex) {
  setReal(result, -1);
  if (!countIs(argc, 2, "tile_set_index() - wrong number of arguments")) return;
  // The constant is the complement of kIndexMask, so the upper 13 bits survive: word 0x10000007
  // with index 9 gives 0x10000009.
  uint32_t w = (static_cast<uint32_t>(wordArg(args, 0)) & 0xFFF80000u) | static_cast<uint32_t>(wordArg(args, 1));
  setReal(result, static_cast<int32_t>(w));
}
BUILTIN(F_TileSetEmpty) {
  setReal(result, -1);
  if (!countIs(argc, 1, "tile_set_empty() - wrong number of arguments")) return;
  // Index 0 is the empty tile, so clearing the index is enough and the flags remain.
  setReal(result, static_cast<int32_t>(static_cast<uint32_t>(wordArg(args, 0)) & 0xFFF80000u));
}
BUILTIN(F_TileSetMirror) {
  setBit<0x10000000>(result, argc, args, "tile_set_mirror() - wrong number of arguments");
}
BUILTIN(F_TileSetFlip) {
  setBit<0x20000000>(result, argc, args, "tile_set_flip() - wrong number of arguments");
}
BUILTIN(F_TileSetRotate) {
  setBit<0x40000000>(result, argc, args, "tile_set_rotate() - wrong number of arguments");
}
BUILTIN(F_TileGetIndex) {
  setReal(result, -1);
  if (!countIs(argc, 1, "tilemap_tile_get_index() - wrong number of arguments")) return;
  setReal(result, static_cast<int32_t>(static_cast<uint32_t>(wordArg(args, 0)) & kIndexMask));
}
BUILTIN(F_TileGetEmpty) {
  setReal(result, -1);
  if (!countIs(argc, 1, "tilemap_tile_get_empty() - wrong number of arguments")) return;
  // Flags are ignored: 0x10000000 counts as empty because its index bits are 0.
  setReal(result, (static_cast<uint32_t>(wordArg(args, 0)) & kIndexMask) == 0 ? 1 : 0);
}
BUILTIN(F_TileGetMirror) {
  getBit<0x10000000>(result, argc, args, "tilemap_tile_get_mirror() - wrong number of arguments");
}
BUILTIN(F_TileGetFlip) {
  getBit<0x20000000>(result, argc, args, "tilemap_tile_get_flip() - wrong number of arguments");
}
BUILTIN(F_TileGetRotate) {
  getBit<0x40000000>(result, argc, args, "tilemap_tile_get_rotate() - wrong number of arguments");
}

BUILTIN(F_TilesetGetName) {
  RValue_Release(&result);
  RValue_InitCString(&result, BackgroundTable_Name(argc > 0 ? RValue_ArgInt32(args, 0) : -1));
}

// ---- tile-set textures ------------------------------------------------------------------------------

BackgroundImage* tilesetArg(const RValue* args) {
  // Existence is tested before the lookup. A null return means the error has been raised, and
  // callers then leave their result at -1.
  BackgroundImage* img = BackgroundTable_Has(RValue_ArgInt32(args, 0)) ? BackgroundTable_Get(RValue_ArgInt32(args, 0))
                                                                      : nullptr;
  if (!img) Runtime_FatalError("Trying to get texture from non-existing background.");
  return img;
}

// The eight uvs of the tile set's page entry (the whole texture when it has none).
BUILTIN(F_TilesetGetUvs) {
  setReal(result, -1);
  const BackgroundImage* img = tilesetArg(args);
  if (!img) return;
  // Order: left, top, right, bottom, x offset, y offset, width fraction, height fraction. These
  // defaults describe a full texture with no trimming.
  double v[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  if (const TexturePageRect* e = img->page) {
    float w = 0, h = 0;
    // Without a usable texture size the first four values keep their 0 to 1 defaults, which also
    // avoids dividing by zero.
    if (DrawBatch.textureSize && DrawBatch.textureSize(e->texture, &w, &h) && w > 0 && h > 0) {
      const float su = 1.0f / w, sv = 1.0f / h;
      v[0] = e->srcX * su;
      v[1] = e->srcY * sv;
      // On a texture 1024 wide, an entry with srcX 256 and tgtW 128 gives left 0.25 and right
      // 0.375.
      v[2] = static_cast<float>(e->srcX + e->tgtW) * su;
      v[3] = static_cast<float>(e->srcY + e->tgtH) * sv;
    }
    v[4] = e->tgtX;
    v[5] = e->tgtY;
    // The cast forces a fractional division: srcW 96 in a frame of 128 gives 0.75, where integers
    // would give 0. A zero frame size falls back to 1.
    v[6] = e->frameW ? static_cast<double>(e->srcW) / e->frameW : 1;
    v[7] = e->frameH ? static_cast<double>(e->srcH) / e->frameH : 1;
  }
  // The default -1 is released before the result is turned into an array. The length is set to 8
  // before the loop writes the elements directly.
  RValue_Release(&result);
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_ArraySetLength(a, 8);
  RValue_InitArray(&result, a);
  for (int i = 0; i < 8; ++i) a->elements[i] = RValue_Real(v[i]);
}

// The texture value of the tile set's page entry (its texture id when it has no entry).
BUILTIN(F_TilesetGetTexture) {
  setReal(result, -1);
  const BackgroundImage* img = tilesetArg(args);
  if (!img) return;
  const int64_t value = img->GetTexturePage();
  // -1 means there is no texture value, so the numeric default set above stays as the answer.
  if (value == -1) return;
  RValue_Release(&result);
  // The fields are written directly, which is why the old value had to be released first. The
  // 64-bit value is stored under the pointer kind, not as a real.
  result.i64 = value;
  result.flags = 0;
  result.kind = VALUE_PTR;
}

// Links a script-visible name to its function and the argument count handed to the function table.
struct Row {
  const char* name;
  BuiltinFunction fn;
  int32_t argc;
};
const Row kRows[] = {
    {"layer_tilemap_create", F_LayerTilemapCreate, 6},
    {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1},
    {"layer_tilemap_exists", F_LayerTilemapExists, 2},
    {"layer_tilemap_get_id", F_LayerTilemapGetId, 1},
    {"tilemap_get", F_TilemapGet, 3},
    {"tilemap_set", F_TilemapSet, 4},
    {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3},
    {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4},
    {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3},
    {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3},
    {"tilemap_clear", F_TilemapClear, 2},
    {"tilemap_get_tileset", F_TilemapGetTileset, 1},
    {"tilemap_tileset", F_TilemapTileset, 2},
    {"tilemap_get_x", F_TilemapGetX, 1},
    {"tilemap_x", F_TilemapX, 2},
    {"tilemap_get_y", F_TilemapGetY, 1},
    {"tilemap_y", F_TilemapY, 2},
    {"tilemap_get_width", F_TilemapGetWidth, 1},
    {"tilemap_get_height", F_TilemapGetHeight, 1},
    {"tilemap_set_width", F_TilemapSetWidth, 1},
    {"tilemap_set_height", F_TilemapSetHeight, 1},
    {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1},
    {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1},
    {"tilemap_get_frame", F_TilemapGetFrame, 1},
    {"tilemap_get_mask", F_TilemapGetMask, 1},
    {"tilemap_set_mask", F_TilemapSetMask, 2},
    {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0},
    {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1},
    {"draw_tile", F_DrawTile, 5},
    {"draw_tilemap", F_DrawTilemap, 3},
    {"tile_set_index", F_TileSetIndex, 2},
    {"tile_set_empty", F_TileSetEmpty, 1},
    {"tile_set_mirror", F_TileSetMirror, 2},
    {"tile_set_flip", F_TileSetFlip, 2},
    {"tile_set_rotate", F_TileSetRotate, 2},
    {"tile_get_index", F_TileGetIndex, 1},
    {"tile_get_empty", F_TileGetEmpty, 1},
    {"tile_get_mirror", F_TileGetMirror, 1},
    {"tile_get_flip", F_TileGetFlip, 1},
    {"tile_get_rotate", F_TileGetRotate, 1},
    {"tileset_get_name", F_TilesetGetName, 1},
    {"tileset_get_texture", F_TilesetGetTexture, 1},
    {"tileset_get_uvs", F_TilesetGetUvs, 1},
};

}  // namespace

// Scripts can find these functions by name only after this has run. The names are string literals,
// so they stay valid for the life of the program.
void Tilemap_RegisterBuiltins() {
  for (const Row& r : kRows) FunctionTable_Add(r.name, r.fn, r.argc);
}

// Advances the animation by one game step; frameLength acts as microseconds per frame. With a
// length of 100000 at 50 fps, each call adds 1000000 / 100000 / 50 = 0.2 frames.
void Tilemap_Step(CRoomLayerTilemap* t) {
  TilesetInfo ts;
  // Without a tile set or with non-positive timing the frame stays unchanged; this also keeps zero
  // out of the division and the fmod.
  if (!Tileset_Get(t->tilesetIndex, &ts) || ts.framesPerTile <= 0 || ts.frameLength <= 0) return;
  double fps = FrameTimer().GetFps();
  if (fps <= 0) return;
  double f = t->animFrame + 1000000.0 / double(ts.frameLength) / fps;
  // Wraps while keeping the fraction: with 4 frames per tile, 3.9 + 0.2 becomes about 0.1 and not
  // 0, so no time is lost at the wrap.
  t->animFrame = static_cast<float>(std::fmod(f, double(ts.framesPerTile)));
}
