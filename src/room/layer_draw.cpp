/*
 * Draws what a room contains, either layer by layer or, for legacy rooms, by merging instances,
 * tiles and particle systems by depth. Layers_Draw walks the room's layers from last to first and
 * sends each element to the drawer for its type, between the layer's begin and end scripts.
 * Tilemaps turn cell words into tiles and write quads straight into the shared vertex batch, or
 * fall back to drawing each tile through its image when the texture is trimmed. Scripts and draw
 * events can change the room in the middle of a pass, so layers are looked up again by id after
 * they run. Code here that changes matrices or blending flushes the batch before the change and
 * again before undoing it.
 */
#include "room/layer_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/background.h"
#include "draw/draw_state.h"
#include "draw/particles.h"
#include "draw/sprite.h"
#include "draw/sprite_draw.h"
#include "draw/sprite_table.h"
#include "gfx/device_texture.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "room/background_table.h"
#include "room/camera.h"
#include "world/skeleton_hooks.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/object_type.h"
#include "world/room.h"

// Null unless installed. setShader and resetShader skip a null hook, and a shader id of -1 never
// reaches either one.
void (*Layer_SetShaderHook)(int32_t shader) = nullptr;
void (*Layer_ResetShaderHook)(int32_t shader) = nullptr;

namespace {

// A cell word holds the tile index in its low 19 bits and three orientation flags in bits 28 to
// 30: 0x10000005 is tile 5 mirrored.
constexpr uint32_t kIndexMask = 0x7FFFF;
constexpr uint32_t kMirror = 0x10000000, kFlip = 0x20000000, kRotate = 0x40000000;

void setShader(int32_t id) {
  if (id != -1 && Layer_SetShaderHook) Layer_SetShaderHook(id);
}
void resetShader(int32_t id) {
  if (id != -1 && Layer_ResetShaderHook) Layer_ResetShaderHook(id);
}

// The corners are sorted first because a negative scale puts the second one before the first: x
// 100, width 32 and scale -1 span 68 to 100. Rectangles that merely touch count as overlapping.
bool overlaps(const VisibleRegion& r, float x0, float y0, float x1, float y1) {
  float l = std::min(x0, x1), rr = std::max(x0, x1), t = std::min(y0, y1), b = std::max(y0, y1);
  return r.right >= l && r.bottom >= t && rr >= r.left && b >= r.top;
}

// The tile a cell word draws for an animation frame; 0 draws nothing. An index past the tile
// set's count or a negative frame draws nothing instead of reading past the frame table.
int32_t tileOf(const TilesetInfo& ts, uint32_t word, int32_t frame) {
  // Flags are stripped before the test, so a word with index 0 is empty even if it carries
  // orientation bits.
  uint32_t index = word & kIndexMask;
  if (index == 0 || !ts.frames || ts.framesPerTile <= 0) return 0;
  if (frame < 0 || frame >= ts.framesPerTile) return 0;
  if (static_cast<int32_t>(index) >= ts.tileCount) return 0;
  // The frame table is laid out tile by tile: index 3 with 4 frames per tile and frame 2 reads
  // entry 14. The product is taken in 64 bits so that it cannot overflow.
  return ts.Frame(int64_t(index) * ts.framesPerTile + frame);
}

// The layout must stay 24 bytes (two floats, a colour, three floats), since that is the stride
// passed to VertexBatch_Alloc.
struct V24 {
  float u, v;
  uint32_t c;
  float x, y, z;
};

// Writes the six vertices of one tile. The flags only move texture coordinates between corners, so
// the quad covers the same cell whatever the orientation.
void writeTileQuad(V24* q, const TilesetTexture& tx, int32_t columns, int32_t t, uint32_t word, float x, float y,
                   float tw, float th, float depth) {
  // Tile 37 in a set of 16 columns is column 5, row 2. A column count of zero or less falls back
  // to the first tile instead of dividing by zero.
  int32_t c = columns > 0 ? t % columns : 0, r = columns > 0 ? t / columns : 0;
  float u = c * tx.su + tx.ub, v = r * tx.sv + tx.vb;
  // Corner coordinates: TL, TR, BL, BR.
  float cu[4] = {u, u + tx.du, u, u + tx.du}, cv[4] = {v, v, v + tx.dv, v + tx.dv};
  // The order matters: mirror and flip act on the unrotated tile, and the rotation then turns the
  // result. Rotating first would give another picture when the flags are combined.
  if (word & kMirror) {
    std::swap(cu[0], cu[1]);
    std::swap(cu[2], cu[3]);
    std::swap(cv[0], cv[1]);
    std::swap(cv[2], cv[3]);
  }
  if (word & kFlip) {
    std::swap(cu[0], cu[2]);
    std::swap(cu[1], cu[3]);
    std::swap(cv[0], cv[2]);
    std::swap(cv[1], cv[3]);
  }
  if (word & kRotate) {
    // A quarter turn clockwise: TL takes BL, BL takes BR, BR takes TR, TR takes TL.
    float ou[4] = {cu[0], cu[1], cu[2], cu[3]}, ov[4] = {cv[0], cv[1], cv[2], cv[3]};
    cu[0] = ou[2], cv[0] = ov[2];
    cu[2] = ou[3], cv[2] = ov[3];
    cu[3] = ou[1], cv[3] = ov[1];
    cu[1] = ou[0], cv[1] = ov[0];
  }
  float px[4] = {x, x + tw, x, x + tw}, py[4] = {y, y, y + th, y + th};
  // Two triangles, TL TR BL and BL TR BR, which share the diagonal from TR to BL.
  static const int kOrder[6] = {0, 1, 2, 2, 1, 3};
  for (int i = 0; i < 6; ++i) {
    int k = kOrder[i];
    q[i] = V24{cu[k], cv[k], 0xFFFFFFFFu, px[k], py[k], depth};
  }
}

// Slower route for tilesets without plain texture coordinates: each tile is drawn as a part of the
// image, with the orientation expressed through scale, angle and a shifted origin.
void drawTileGeneral(BackgroundImage* img, const TilesetTexture& tx, int32_t columns, int32_t t, uint32_t word,
                     float x, float y) {
  int32_t c = columns > 0 ? t % columns : 0, r = columns > 0 ? t / columns : 0;
  float bxs = img->borderX * tx.scaleX, bys = img->borderY * tx.scaleY;
  float tws = img->tileWidth * tx.scaleX, ths = img->tileHeight * tx.scaleY;
  // Kept as 0 or 1 so that they can serve as factors in the offsets, scales and angle below.
  int m = (word & kMirror) ? 1 : 0, f = (word & kFlip) ? 1 : 0, q = (word & kRotate) ? 1 : 0;
  float ox, oy;
  if (!q) {
    // A negative scale draws leftwards from the origin, so a mirrored 32-wide tile starts at x +
    // 32 to cover x to x + 32. The flip does the same vertically.
    ox = float(img->tileWidth * m);
    oy = float(img->tileHeight * f);
  } else {
    // Turned a quarter clockwise about its origin, a tile extends to the left by its height, so it
    // is pushed right by that much. A flip already reverses that side and needs no push, while a
    // mirror now needs one downwards.
    ox = float(img->tileHeight * (1 - f));
    oy = float(img->tileWidth * m);
  }
  // The source is measured in page texels, so the scale divides by scaleX to get back to tile
  // size: with scaleX 0.5 a 32-pixel tile is 16 texels drawn at scale 2.
  img->RenderGeneral(c * (2 * bxs + tws) + bxs, r * (2 * bys + ths) + bys, tws, ths, x + ox, y + oy,
                     (1 - 2 * m) / tx.scaleX, (1 - 2 * f) / tx.scaleY, q * -90.0f, 0xFFFFFFFF, 0xFFFFFFFF,
                     0xFFFFFFFF, 0xFFFFFFFF, 1.0f);
}

}  // namespace

// False means there is nothing to draw with. True without fast being set means the texture exists
// but its tiles must go through drawTileGeneral.
bool Tileset_GetTextureInfo(int32_t tileset, TilesetTexture* out) {
  *out = TilesetTexture{};
  BackgroundImage* img = BackgroundTable_Get(tileset);
  if (!img) return false;
  const TexturePageRect* p = img->page;
  // An image on a page it does not own gets its coordinates from its rectangle on that page; the
  // rest use their own texture from corner to corner.
  if (p && !img->ownsPage) {
    TextureTableEntry* e = TextureTable_GetEntry(p->texture);
    if (!e || !e->texture) return false;
    out->texture = p->texture;
    // Page texels per image pixel: a frame 1024 wide stored in 512 texels gives 0.5. A frame size
    // of zero gives 1 rather than a division by zero.
    out->scaleX = p->frameW ? float(p->srcW) / float(p->frameW) : 1;
    out->scaleY = p->frameH ? float(p->srcH) / float(p->frameH) : 1;
    bool trimmed = p->tgtX != 0 || p->tgtY != 0 || p->tgtW != p->frameW || p->tgtH != p->frameH;
    // Only part of a trimmed frame is on the page, so the fixed origin and step computed below
    // would not hold for its tiles.
    if (trimmed) return true;
    float tw = e->invWidth, th = e->invHeight;
    out->du = img->tileWidth * tw * out->scaleX;
    out->dv = img->tileHeight * th * out->scaleY;
    out->ub = p->srcX * tw + img->borderX * tw * out->scaleX;
    out->vb = p->srcY * th + img->borderY * th * out->scaleY;
    // The step from tile to tile includes the border on both sides: tiles of 32 with a border of 2
    // are 36 apart, and the first begins at 2.
    out->su = out->du + 2 * img->borderX * tw * out->scaleX;
    out->sv = out->dv + 2 * img->borderY * th * out->scaleY;
    out->fast = true;
    return true;
  }
  int32_t tex = img->texture;
  // The size test also guards the divisions by width and height that follow.
  if (tex < 0 || !TextureTable_GetDeviceTexture(tex) || img->width <= 0 || img->height <= 0) return false;
  float W = float(img->width), H = float(img->height);
  out->texture = tex;
  out->ub = img->borderX / W;
  out->vb = img->borderY / H;
  out->du = img->tileWidth / W;
  out->dv = img->tileHeight / H;
  out->su = out->du + 2 * img->borderX / W;
  out->sv = out->dv + 2 * img->borderY / H;
  out->fast = true;
  return true;
}

// Gives half-open column and row ranges clamped to the map. With the map at 0, tiles of 32 and a
// region from 100 to 420, c0 is 3 and c1 is 14, so columns 3 to 13 are drawn. A map wholly outside
// the region gives a range whose start is not below its end, which callers must test.
TileRange Tilemap_VisibleRange(const VisibleRegion& r, float fx, float fy, int32_t tw, int32_t th, int32_t mapW,
                               int32_t mapH) {
  int32_t x = static_cast<int32_t>(fx), y = static_cast<int32_t>(fy);
  TileRange out{};
  if (tw <= 0 || th <= 0) return TileRange{0, 0, 0, 0};
  out.c0 = std::max(0, (r.left - x) / tw);
  out.c1 = std::min(mapW, (r.right - x + tw) / tw);
  out.r0 = std::max(0, (r.top - y) / th);
  out.r1 = std::min(mapH, (r.bottom - y + th) / th);
  return out;
}

void Tilemap_Draw(const VisibleRegion& region, CRoomLayer* layer, CRoomLayerTilemap* tm, float x, float y,
                  float depth) {
  TilesetInfo ts;
  if (!tm || !Tileset_Get(tm->tilesetIndex, &ts)) return;
  TilesetTexture tx;
  if (!Tileset_GetTextureInfo(tm->tilesetIndex, &tx)) return;
  BackgroundImage* img = BackgroundTable_Get(tm->tilesetIndex);
  // With a layer, the position comes from the tilemap and the layer offset and the depth from the
  // draw state; the x, y and depth arguments count only when there is no layer.
  if (layer) {
    x = tm->x + layer->xOffset;
    y = tm->y + layer->yOffset;
    depth = DrawState.depth;
  }
  // A bit cleared in either mask is ignored for the whole map, which can switch off orientation
  // flags as well as index bits.
  uint32_t mask = tm->mask & TilemapGlobalMask;
  int32_t frame = static_cast<int32_t>(tm->animFrame);
  int32_t tw = img->tileWidth, th = img->tileHeight;
  // The loops below index cells without further checks, so a cell array shorter than width times
  // height draws nothing. The product is 64-bit so that large dimensions cannot wrap past this
  // test.
  if (tm->width <= 0 || tm->height <= 0 || static_cast<int64_t>(tm->cells.size()) < int64_t(tm->width) * tm->height)
    return;
  if (!tx.fast) {
    // The slow route visits the whole map and does not use the region.
    for (int32_t row = 0; row < tm->height; ++row) {
      for (int32_t col = 0; col < tm->width; ++col) {
        uint32_t word = tm->cells[size_t(row) * tm->width + col] & mask;
        int32_t t = tileOf(ts, word, frame);
        if (t) drawTileGeneral(img, tx, ts.columns, t, word, x + col * tw, y + row * th);
      }
    }
    return;
  }
  TileRange range = Tilemap_VisibleRange(region, x, y, tw, th, tm->width, tm->height);
  if (range.c0 >= range.c1 || range.r0 >= range.r1) return;
  DeviceTexture* dt = TextureTable_GetDeviceTexture(tx.texture);
  // Counted in tiles, at six vertices each, so one reservation never exceeds what the batch can
  // hold.
  const int32_t limit = VertexBatch_MaxVertices() / 6;
  // Cells still to visit, including the current one, and so an upper bound on the tiles still to
  // draw. The loop header lowers it so that empty cells, which hit continue, are counted too.
  int64_t left = int64_t(range.c1 - range.c0) * (range.r1 - range.r0);
  V24* q = nullptr;
  int32_t room = 0;
  for (int32_t row = range.r0; row < range.r1; ++row) {
    const uint32_t* line = tm->cells.data() + size_t(row) * tm->width;
    for (int32_t col = range.c0; col < range.c1; ++col, --left) {
      uint32_t word = line[col] & mask;
      int32_t t = tileOf(ts, word, frame);
      if (!t) continue;
      // Space is reserved only when a tile really needs it, so a map with no visible tiles
      // allocates nothing. A map larger than the limit comes back here for each further block.
      if (room == 0) {
        room = static_cast<int32_t>(std::min<int64_t>(left, limit));
        q = static_cast<V24*>(VertexBatch_Alloc(4, dt, 24, room * 6));
        if (!q) return;
      }
      writeTileQuad(q, tx, ts.columns, t, word, x + col * tw, y + row * th, float(tw), float(th), depth);
      q += 6;
      if (--room == 0) q = nullptr;
    }
  }
  // Empty cells leave part of the last reservation unwritten, and it has to be handed back: 300
  // cells reserved with 250 tiles drawn returns 50 * 6 = 300 vertices.
  if (room > 0) VertexBatch_Unreserve(room * 6);
}

void Tile_Draw(int32_t tileset, uint32_t word, int32_t frame, float x, float y, float depth) {
  TilesetInfo ts;
  if (!Tileset_Get(tileset, &ts)) return;
  TilesetTexture tx;
  if (!Tileset_GetTextureInfo(tileset, &tx)) return;
  BackgroundImage* img = BackgroundTable_Get(tileset);
  // Frames past the end wrap round, so frame 9 of 4 draws frame 1. A negative remainder stays
  // negative, and tileOf then draws nothing.
  if (ts.framesPerTile > 0) frame %= ts.framesPerTile;
  if (tx.fast) {
    int32_t t = tileOf(ts, word, frame);
    if (!t) return;
    auto* q = static_cast<V24*>(VertexBatch_Alloc(4, TextureTable_GetDeviceTexture(tx.texture), 24, 6));
    if (q) writeTileQuad(q, tx, ts.columns, t, word, x, y, float(img->tileWidth), float(img->tileHeight), depth);
    return;
  }
  word &= TilemapGlobalMask;
  int32_t t = tileOf(ts, word, frame);
  if (t) drawTileGeneral(img, tx, ts.columns, t, word, x, y);
}

// ---- element drawers --------------------------------------------------------------------------------

namespace {

// A background of wholly opaque texels drawn at full alpha with a blend that then gives the
// source alone, sampled nearest from one level by the built-in shaders: blending it would leave
// every pixel as drawing it plainly does, at a cost to a software rasteriser, so it is drawn
// with blending off. The sampled texels lie inside the frame's page rectangle: nearest sampling
// of fragments inside the quad, magnified onto the target at most kMaxScale times (the target's
// pixels per unit of the region drawn bound what the port gives), so rounding cannot reach the
// texel beside the rectangle. A page known opaque has one level, so the mip filter reads no
// other; anisotropic sampling is left out.
bool drawsAsOpaque(const VisibleRegion& r, const CSprite& s, int32_t frame, float alpha, float xs, float ys) {
  constexpr float kMaxScale = 64;
  const DeviceTexture* target = RenderTarget_Current().colour[0];
  if (alpha < 1 || !target || r.right <= r.left || r.bottom <= r.top) return false;
  // Target pixels per room unit: a 1920-wide target showing 480 units gives 4, which leaves room
  // for a sprite scale of up to 16.
  const float perUnitX = float(target->width) / float(r.right - r.left);
  const float perUnitY = float(target->height) / float(r.bottom - r.top);
  // Written as the negation of the accepted case, so that a NaN scale is refused along with zero
  // and negative ones.
  if (!(xs > 0 && xs * perUnitX <= kMaxScale && ys > 0 && ys * perUnitY <= kMaxScale)) return false;
  if (s.type != SPRITE_BITMAP || !s.HasPageArray() || s.frameCount <= 0 || (s.sequenceOffset && frame < 0))
    return false;
  const RenderStateCache& c = g_RenderStates;
  auto keepsSource = [](uint32_t src, uint32_t dst) { return (src == 2 || src == 5) && (dst == 1 || dst == 6); };
  if (!RenderState_Get(c, RS_ALPHABLENDENABLE) ||
      !keepsSource(RenderState_Get(c, RS_SRCBLEND), RenderState_Get(c, RS_DESTBLEND)))
    return false;
  // The alpha pair matters only while separate alpha blending is on; otherwise the pair checked
  // above governs alpha as well.
  if (RenderState_Get(c, RS_SEPARATEALPHABLENDENABLE) &&
      !keepsSource(RenderState_Get(c, RS_SRCBLENDALPHA), RenderState_Get(c, RS_DESTBLENDALPHA)))
    return false;
  if (Shader_Current() != nullptr || RenderState_GetSampler(c, 0, SS_MAGFILTER) != 0 ||
      RenderState_GetSampler(c, 0, SS_MINFILTER) != 0 || RenderState_GetSampler(c, 0, SS_MIPFILTER) == 2)
    return false;
  // A sprite with pages names its frame's page rectangle as its frame texture.
  const int64_t frameTexture = s.GetFrameTexture(frame);
  // The value is the address of the page rectangle carried in an integer; a negative one means
  // there is no such rectangle.
  const auto* page = frameTexture < 0 ? nullptr : reinterpret_cast<const TexturePageRect*>(intptr_t(frameTexture));
  const TextureTableEntry* entry = page ? TextureTable_GetEntry(page->texture) : nullptr;
  const DeviceTexture* t = entry ? entry->texture : nullptr;
  // The rectangle is in texels of the table entry, so it can be tested against the device texture
  // only when both have the same size.
  return t && entry->width == t->width && entry->height == t->height &&
         DeviceTexture_RectOpaque(t, page->srcX, page->srcY, page->srcW, page->srcH);
}

void drawBackground(const VisibleRegion& r, CRoomLayer* layer, CRoomLayerBackground* element) {
  const CLayerBackgroundData* e = element->data.get();
  if (!e || !e->visible) return;
  CSprite* s = SpriteTable_At(e->spriteIndex);
  if (s) {
    float xs = e->xScale, ys = e->yScale;
    // Stretching replaces the element's own scale so that one copy spans the room: a room of 1280
    // with a sprite of 320 gives 4.
    if (e->stretch && CurrentRoom && s->width > 0 && s->height > 0) {
      xs = float(CurrentRoom->width) / float(s->width);
      ys = float(CurrentRoom->height) / float(s->height);
    }
    // The sprite belongs to the shared table, so its origin is zeroed only for this draw and must
    // be put back afterwards, or other users of the sprite would be drawn displaced.
    int32_t ox = s->xOrigin, oy = s->yOrigin;
    s->xOrigin = s->yOrigin = 0;
    const auto frame = static_cast<int32_t>(e->imageIndex);
    const bool opaque = drawsAsOpaque(r, *s, frame, e->alpha, xs, ys);
    // What is already batched must go out while blending is still on, hence the flush before the
    // switch.
    if (opaque) VertexBatch_Flush(), RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
    Sprite_RenderTiled(*s, frame, layer->xOffset, layer->yOffset, xs, ys, e->hTiled, e->vTiled, float(r.left),
                       float(r.top), float(r.right - r.left), float(r.bottom - r.top), e->blend, e->alpha);
    // The background itself must leave the batch before blending returns. Setting it to 1 restores
    // the earlier state because drawsAsOpaque answers true only when blending was on.
    if (opaque) VertexBatch_Flush(), RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 1);
    s->xOrigin = ox;
    s->yOrigin = oy;
    return;
  }
  // No sprite: the whole target takes the colour.
  float world[16], view[16], proj[16], id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Gfx_GetMatrix(2, world);
  Gfx_GetMatrix(0, view);
  Gfx_GetMatrix(1, proj);
  // Earlier vertices are sent under the matrices they were meant for; the identity matrices then
  // let the quad be given directly in clip space, from -1 to 1.
  VertexBatch_Flush();
  Gfx_SetMatrices(id, id, id);
  int32_t a = static_cast<int32_t>(e->alpha * 255);
  // Alpha outside 0 to 1 is clamped so that it cannot spill out of its byte: 0.5 becomes 127, and
  // 2 gives 510, which becomes 255.
  a = a >= 256 ? 255 : a < 0 ? 0 : a;
  uint32_t c = (uint32_t(a) << 24) | (e->blend & 0xFFFFFF);
  auto* v = static_cast<V24*>(VertexBatch_Alloc(4, nullptr, 24, 6));
  if (v) {
    const float xs[6] = {-1, 1, -1, -1, 1, 1}, ys[6] = {1, 1, -1, -1, 1, -1};
    for (int i = 0; i < 6; ++i) v[i] = V24{(xs[i] + 1) / 2, (1 - ys[i]) / 2, c, xs[i], ys[i], 1};
  }
  // The quad has to be drawn before the saved matrices return, or it would be transformed by them.
  VertexBatch_Flush();
  Gfx_SetMatrices(world, view, proj);
}

void drawSprite(CRoomLayer* layer, CRoomLayerSprite* e) {
  CSprite* s = SpriteTable_At(e->spriteIndex);
  if (!s) return;
  Sprite_RenderTransformed(*s, e->imageIndex, e->x + layer->xOffset, e->y + layer->yOffset, e->xScale, e->yScale,
                           e->angle, e->blend, e->alpha);
}

void drawTile(const VisibleRegion& r, CRoomLayer* layer, CRoomLayerTile* e) {
  if (!e->visible) return;
  CSprite* s = SpriteTable_At(e->spriteIndex);
  if (!s) return;
  if (!overlaps(r, e->x, e->y, e->x + e->width * e->xScale, e->y + e->height * e->yScale)) return;
  Sprite_RenderPart(*s, 0, float(e->sourceLeft), float(e->sourceTop), float(e->width), float(e->height),
                    layer->xOffset + e->x, layer->yOffset + e->y, e->xScale, e->yScale, e->blend, e->alpha);
}

// Legacy tiles kept on a layer: their background index names a sprite.
void drawOldTiles(const VisibleRegion& r, CRoomLayer* layer, CRoomLayerOldTiles* e) {
  for (const CRoomTileBlock* b : e->tileBlocks) {
    // At most 32 slots of a block are read, whatever its used count says.
    for (int32_t i = 0; i < b->used && i < 32; ++i) {
      const CRoomTile& t = b->slots[i];
      if (!t.visible) continue;
      CSprite* s = SpriteTable_At(t.backgroundIndex);
      if (!s || !overlaps(r, t.x, t.y, t.x + t.width * t.xscale, t.y + t.height * t.yscale)) continue;
      Sprite_RenderPart(*s, 0, float(t.sourceX), float(t.sourceY), float(t.width), float(t.height),
                        layer->xOffset + t.x, layer->yOffset + t.y, t.xscale, t.yscale, t.blend, t.alpha);
    }
  }
}

void drawInstanceSprite(CInstance* inst) {
  CSprite* s = SpriteTable_At(inst->spriteIndex);
  if (!s) return;
  if (inst->flags & INST_PLAIN_DRAW)
    Sprite_RenderInstanceUntransformed(*s, inst);
  else
    Sprite_RenderInstance(*s, inst);
}

}  // namespace

// Draws one instance through its draw event, or as its plain sprite when the object has none. The
// answer is not whether it was drawn but whether it is deactivated.
bool LayerInstance_Draw(CInstance* inst) {
  if (!inst) return false;
  // Of the flag bits in the mask, INST_VISIBLE must be set and the others clear.
  if ((inst->flags & 0x10013) == INST_VISIBLE && inst->objectType) {
    CurrentDrawScope scope(inst);
    if (inst->objectType->HasEvent(EV_DRAW, 0))
      PerformInstanceEvent(inst, inst, EV_DRAW, 0);
    else
      drawInstanceSprite(inst);
  }
  // Read after the event, so a deactivation done by the instance's own draw code shows in the
  // answer.
  return (inst->flags & INST_DEACTIVATED) != 0;
}

// Indexed by element type. Layers_Draw consults only the sequence entry, and a null entry skips
// the element.
void (*LayerDraw_KindHooks[9])(const VisibleRegion& region, CRoomLayer* layer, CRoomLayerElement* e) = {};

void Layers_Draw(const VisibleRegion& region) {
  CGameRoom* room = CurrentRoom;
  if (!room) return;
  // Testing before decrementing lets an unsigned index run down to 0 without wrapping: three
  // layers are visited as 2, 1, 0.
  for (size_t li = room->layers.size(); li-- > 0;) {
    if (li >= room->layers.size()) continue;  // a script removed layers
    CRoomLayer* layer = room->layers[li];
    if (!layer->visible) continue;
    Draw_SetDepth(LayerForceDepth ? LayerForcedDepth : float(layer->depth));
    setShader(layer->shaderId);
    // Copied because a script may destroy the layer; the lookup and the shader reset after that
    // must not read through the old pointer.
    const int32_t id = layer->id, shader = layer->shaderId;
    Layer_RunScript(id, layer->beginScript, EV_DRAW, 0);
    // The begin script may have destroyed the layer.
    if (Layer_Get(room, id) != layer) {
      // The shader was set before the script ran, so this early exit has to reset it too.
      resetShader(shader);
      continue;
    }
    // By index: a draw event may add elements to the layer.
    for (size_t ei = 0; ei < layer->elements.size(); ++ei) {
      CRoomLayerElement* e = layer->elements[ei];
      switch (e->type) {
        case kLayerBackground:
          drawBackground(region, layer, static_cast<CRoomLayerBackground*>(e));
          break;
        case kLayerInstance: {
          CInstance* inst = static_cast<CRoomLayerInstance*>(e)->instance;
          // A deactivated instance ends the walk over this layer's elements, but the end script
          // and the shader reset still run.
          if (inst && (inst->flags & INST_DEACTIVATED)) goto layerDone;
          LayerInstance_Draw(inst);
          break;
        }
        case kLayerOldTiles:
          drawOldTiles(region, layer, static_cast<CRoomLayerOldTiles*>(e));
          break;
        case kLayerSprite:
          drawSprite(layer, static_cast<CRoomLayerSprite*>(e));
          break;
        case kLayerTilemap:
          Tilemap_Draw(region, layer, static_cast<CRoomLayerTilemap*>(e), 0, 0, 0);
          break;
        case kLayerParticles:
          PartSystem_Draw(static_cast<CRoomLayerParticles*>(e)->systemId);
          break;
        case kLayerTile:
          drawTile(region, layer, static_cast<CRoomLayerTile*>(e));
          break;
        case kLayerSequence:
          if (LayerDraw_KindHooks[e->type]) LayerDraw_KindHooks[e->type](region, layer, e);
          break;
        default:
          break;
      }
    }
  layerDone:
    // The end script runs only if the id still leads to the same layer, while the shader is reset
    // either way, from the saved copy.
    if (Layer_Get(room, id) == layer) Layer_RunScript(id, layer->endScript, EV_DRAW, 0);
    resetShader(shader);
  }
  VertexBatch_Flush();
}

namespace {

// Does not look at the flags itself, so callers must have asked legacyDrawable first.
void drawLegacyInstance(CInstance* inst) {
  if (inst->objectType && inst->objectType->HasEvent(EV_DRAW, 0))
    PerformInstanceEvent(inst, inst, EV_DRAW, 0);
  else
    drawInstanceSprite(inst);
}

bool legacyDrawable(const CInstance* inst) {
  return (inst->flags & 0x13) == INST_VISIBLE;
}

// A particle depth at or below this value ends the walk over the particle systems.
constexpr float kNoParticles = -1e8f;

}  // namespace

void Legacy_DrawByDepth(const VisibleRegion& region) {
  CGameRoom* room = CurrentRoom;
  if (!room) return;
  // Instances come deepest first; tiles are sorted deepest first.
  std::vector<CInstance*>& list = *[] {
    static std::vector<CInstance*> v;
    return &v;
  }();
  list.clear();
  // The list is a snapshot taken before any draw event runs, so instances created by those events
  // are not drawn in this pass.
  for (CInstance* i = room->activeInstances.first; i; i = i->nextInRoom) list.push_back(i);
  // Stable, so instances of equal depth keep their order in the room's list.
  std::stable_sort(list.begin(), list.end(), [](CInstance* a, CInstance* b) { return a->depth > b->depth; });
  const auto& tiles = room->tiles;
  float particleDepth = PartSystems_MaxDepth();

  // Without tiles the walk keeps the draw depth it was given.
  if (tiles.empty() && !list.empty()) {
    for (CInstance* inst : list) {
      if (!legacyDrawable(inst)) continue;
      // Systems strictly deeper than the instance go first: with systems at 300 and 100 and an
      // instance at 200, the order is 300, the instance, 100. An equal depth waits until after the
      // instance.
      for (; particleDepth > kNoParticles && particleDepth > inst->depth;
           particleDepth = PartSystems_NextDepthBelow(particleDepth))
        PartSystems_DrawAtDepth(particleDepth);
      drawLegacyInstance(inst);
    }
    // Systems above every instance are still drawn.
    for (; particleDepth > kNoParticles; particleDepth = PartSystems_NextDepthBelow(particleDepth))
      PartSystems_DrawAtDepth(particleDepth);
    return;
  }

  size_t ii = 0, ti = 0;
  // A three-way merge that handles one system, instance or tile per round. With all three at depth
  // 100 the instance goes first, then the system, then the tile.
  for (;;) {
    while (ii < list.size() && !legacyDrawable(list[ii])) ++ii;
    while (ti < tiles.size() && !tiles[ti].visible) ++ti;
    bool haveI = ii < list.size(), haveT = ti < tiles.size();
    // A system goes after an instance of its depth and before a tile of its depth.
    if (particleDepth > kNoParticles && (!haveI || particleDepth > list[ii]->depth) &&
        (!haveT || particleDepth >= tiles[ti].depth)) {
      // The cap applies only to the depth handed to the draw state; the ordering goes on using the
      // real depth.
      Draw_SetDepth(std::min(particleDepth, 11000.0f));
      PartSystems_DrawAtDepth(particleDepth);
      particleDepth = PartSystems_NextDepthBelow(particleDepth);
      continue;
    }
    // Reached only when no system was due, so with instances and tiles used up the systems are
    // finished too.
    if (!haveI && !haveT) break;
    // On equal depth the instance is drawn before the tile.
    if (haveI && (!haveT || !(tiles[ti].depth > list[ii]->depth))) {
      CInstance* inst = list[ii++];
      Draw_SetDepth(std::min(inst->depth, 11000.0f));
      drawLegacyInstance(inst);
      continue;
    }
    // The index advances before the checks below, so a tile without an image or outside the region
    // is passed over and the loop still moves on.
    const CRoomTile& t = tiles[ti++];
    Draw_SetDepth(std::min(t.depth, 11000.0f));
    BackgroundImage* img = BackgroundTable_Get(t.backgroundIndex);
    if (img && overlaps(region, t.x, t.y, t.x + t.width * t.xscale, t.y + t.height * t.yscale))
      img->RenderPart(float(t.sourceX), float(t.sourceY), float(t.width), float(t.height), t.x, t.y, t.xscale,
                      t.yscale, t.blend, t.alpha);
  }
  VertexBatch_Flush();
}
