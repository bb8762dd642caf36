/*
 * Builds textured rectangles as vertices and writes them into memory obtained from
 * VertexBatch_Alloc. An entry point typically looks up the texture entry, works out corner offsets
 * from scale and origin, lets place move or rotate them, derives texture coordinates from the
 * entry's inverse size, and has quad write six vertices. Page rectangles add a step: their target
 * fields place the packed image inside a larger frame, and their source fields locate it in the
 * texture. Depth, default alpha and special corner colours come from optional callbacks in one
 * shared state. False means that nothing could be drawn for lack of a texture or a usable size; a
 * part clipped away completely still counts as success.
 */
#include "gfx/quad_emit.h"

#include <cmath>
#include <cstring>

#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"

namespace {

QuadDrawState g_state;

// The field order is the memory layout of a vertex, and the 24 passed to VertexBatch_Alloc
// throughout is its size. A change here must be carried to those calls.
struct V24 {
  float u, v;
  uint32_t c;
  float x, y, z;
};
static_assert(sizeof(V24) == 24);

float depth() {
  return g_state.depth ? g_state.depth() : 0.0f;
}

// Fills the corners in the order TL TR BR BL. Without a callback all four are equal and the top
// byte of colour is replaced by alpha: 0xFF336699 at 0.5 gives 0x7F336699.
void quadColours(uint32_t colour, float alpha, uint32_t out[4]) {
  if (g_state.quadColours) {
    g_state.quadColours(colour, alpha, out);
    return;
  }
  uint32_t c = (colour & 0xFFFFFFu) | (uint32_t(Alpha_Truncate(alpha)) << 24);
  out[0] = out[1] = out[2] = out[3] = c;
}

uint32_t withAlpha(uint32_t colour, uint8_t a) {
  return (colour & 0xFFFFFFu) | (uint32_t(a) << 24);
}

void put(V24* v, float x, float y, float z, float u, float vv, uint32_t c) {
  v->u = u, v->v = vv, v->c = c, v->x = x, v->y = y, v->z = z;
}

// Writes a quad TL TR BR BR BL TL.
void quad(V24* v, const float px[4], const float py[4], const float u[4], const float vv[4], const uint32_t c[4]) {
  static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
  float z = depth();
  for (int i = 0; i < 6; ++i) put(v + i, px[kOrder[i]], py[kOrder[i]], z, u[kOrder[i]], vv[kOrder[i]], c[kOrder[i]]);
}

// Turns corner offsets around (x, y). At an angle of pi/2 the offset (10, 0) lands at (x, y - 10).
// Angles below the threshold skip the sine and cosine, so unrotated corners are plain sums.
void place(float x, float y, float angle, float threshold, const float rx[4], const float ry[4], float px[4],
           float py[4]) {
  if (std::fabs(angle) < threshold) {
    for (int i = 0; i < 4; ++i) px[i] = x + rx[i], py[i] = y + ry[i];
    return;
  }
  float s = std::sin(angle), c = std::cos(angle);
  for (int i = 0; i < 4; ++i) px[i] = x + rx[i] * c + ry[i] * s, py[i] = y - rx[i] * s + ry[i] * c;
}

TextureTableEntry* pageEntry(const TexturePageRect* r) {
  return r ? TextureTable_GetEntry(r->texture) : nullptr;
}

// Clips a frame part to the packed image; false when nothing is left.
bool clipPart(const TexturePageRect* r, float& left, float& top, float& w, float& h, float& x, float& y, float xs,
              float ys, float angle) {
  if (left < r->tgtX) {
    float d = float(r->tgtX) - left;
    x += d * std::cos(angle) * xs;
    y -= d * std::sin(angle) * ys;
    w -= d;
    left = 0;
  } else {
    left -= float(r->tgtX);
  }
  if (top < r->tgtY) {
    float d = float(r->tgtY) - top;
    x += d * std::sin(angle) * xs;
    y += d * std::cos(angle) * ys;
    h -= d;
    top = 0;
  } else {
    top -= float(r->tgtY);
  }
  // Done after the shift, because the limits count from the packed image's own corner. With tgtW =
  // 8 and left = 6, a width of 10 is cut to 2.
  if (w > float(r->tgtW) - left) w = float(r->tgtW) - left;
  if (h > float(r->tgtH) - top) h = float(r->tgtH) - top;
  return w > 0 && h > 0;
}

// Writes into the caller's rectangle, so the size of 1 stays there for later draws.
void fixTarget(TexturePageRect* r) {
  if (r->tgtW == 0) r->tgtW = 1;
  if (r->tgtH == 0) r->tgtH = 1;
}

// Marks each corner in bits 0 and 16 of its colour: TL has neither, TR bit 0, BR bit 16, BL both.
// Two colour channels change by at most 1 and alpha stays as it was.
void cornerIds(uint32_t c[4]) {
  if (!g_state.cornerIdMode || !g_state.cornerIdMode()) return;
  c[0] &= ~0x10001u;
  c[1] = (c[1] & ~0x10000u) | 1u;
  c[2] = (c[2] & ~1u) | 0x10000u;
  c[3] |= 0x10001u;
}

}  // namespace

// Copies the whole state; it applies to all later emits until the next call. Callbacks may be left
// empty, since each one is tested before use.
void QuadEmit_SetDrawState(const QuadDrawState& state) {
  g_state = state;
}

// Rounds down, so 0.5 gives 127. The negated comparison also sends NaN to 0, which keeps the
// integer conversion in range.
uint8_t Alpha_Truncate(float alpha) {
  float f = alpha * 255.0f;
  if (!(f > 0)) return 0;
  if (f >= 255.0f) return 255;
  return uint8_t(int32_t(f));
}

// Rounds to the nearest value, so 0.5 gives 128 in the default rounding mode, one more than
// Alpha_Truncate. Which of the two an emitter uses therefore shows in its output.
uint8_t Alpha_Round(float alpha) {
  float f = alpha * 255.0f;
  if (!(f > 0)) f = 0;
  if (f > 255.0f) f = 255.0f;
  return uint8_t(std::nearbyint(f));
}

bool EmitPageRectQuad(TexturePageRect* r, float ox, float oy, float x, float y, float xs, float ys, float angle,
                      uint32_t colour, float alpha) {
  TextureTableEntry* e = pageEntry(r);
  if (!e) return false;
  uint32_t c[4];
  quadColours(colour, alpha, c);
  fixTarget(r);
  // Offsets are measured from the origin inside the frame: tgtX = 4, ox = 16, xs = 2 and tgtW = 8
  // give a left edge of -24 and a right edge of -8. The quad's size comes from the target and its
  // texture area from the source, so an image packed at another size is stretched to fit.
  float l = (float(r->tgtX) - ox) * xs, t = (float(r->tgtY) - oy) * ys;
  float rr = l + float(r->tgtW) * xs, b = t + float(r->tgtH) * ys;
  auto* v = static_cast<V24*>(VertexBatch_Alloc(4, e->texture, 24, 6));
  const float rx[4] = {l, rr, rr, l}, ry[4] = {t, t, b, b};
  float px[4], py[4];
  place(x, y, angle, 0.001f, rx, ry, px, py);
  float lu = float(r->srcX) * e->invWidth, tv = float(r->srcY) * e->invHeight;
  float ru = float(r->srcX + r->srcW) * e->invWidth, bv = float(r->srcY + r->srcH) * e->invHeight;
  const float u[4] = {lu, ru, ru, lu}, vv[4] = {tv, tv, bv, bv};
  quad(v, px, py, u, vv, c);
  return true;
}

bool EmitTextureQuad(int32_t tex, float ox, float oy, float x, float y, float xs, float ys, float angle,
                     uint32_t colour, float alpha) {
  TextureTableEntry* e = TextureTable_GetEntry(tex);
  if (!e) return false;
  // An entry without a size is treated as 8 x 8. This is stored in the table entry, so later
  // lookups see it too.
  if (e->width == 0 || e->height == 0) e->width = e->height = 8, e->invWidth = e->invHeight = 0.125f;
  // Goes directly to one colour for all corners; the quadColours callback is not asked here.
  uint32_t cw = withAlpha(colour, Alpha_Truncate(alpha));
  const uint32_t c[4] = {cw, cw, cw, cw};
  float l = -ox * xs, t = -oy * ys, rr = l + float(e->width) * xs, b = t + float(e->height) * ys;
  auto* v = static_cast<V24*>(VertexBatch_Alloc(4, e->texture, 24, 6));
  const float rx[4] = {l, rr, rr, l}, ry[4] = {t, t, b, b};
  float px[4], py[4];
  place(x, y, angle, 0.001f, rx, ry, px, py);
  float ru = float(e->width) * e->invWidth, bv = float(e->height) * e->invHeight;
  const float u[4] = {0, ru, ru, 0}, vv[4] = {0, 0, bv, bv};
  quad(v, px, py, u, vv, c);
  return true;
}

namespace {
// The part's top-left corner lands on (x, y) and is also the point it turns around. Nothing is
// clipped, so a part reaching past the texture gets coordinates beyond its edge.
bool texturePart(int32_t tex, float left, float top, float w, float h, float x, float y, float xs, float ys,
                 float angle, const uint32_t c[4], float threshold) {
  TextureTableEntry* e = TextureTable_GetEntry(tex);
  if (!e) return false;
  auto* v = static_cast<V24*>(VertexBatch_Alloc(4, e->texture, 24, 6));
  const float rx[4] = {0, w * xs, w * xs, 0}, ry[4] = {0, 0, h * ys, h * ys};
  float px[4], py[4];
  place(x, y, angle, threshold, rx, ry, px, py);
  float lu = left * e->invWidth, ru = (left + w) * e->invWidth;
  float tv = top * e->invHeight, bv = (top + h) * e->invHeight;
  const float u[4] = {lu, ru, ru, lu}, vv[4] = {tv, tv, bv, bv};
  quad(v, px, py, u, vv, c);
  return true;
}
}  // namespace

bool EmitTexturePartQuad(int32_t tex, float left, float top, float w, float h, float x, float y, float xs, float ys,
                         float angle, uint32_t colour, float alpha) {
  uint32_t cw = withAlpha(colour, Alpha_Truncate(alpha));
  const uint32_t c[4] = {cw, cw, cw, cw};
  return texturePart(tex, left, top, w, h, x, y, xs, ys, angle, c, 0.001f);
}

// The colours belong to TL TR BR BL, and their own top bytes are replaced by the one alpha. The
// threshold is finer than in EmitTexturePartQuad: an angle of 0.0005 is turned here but drawn
// straight there.
bool EmitTextureGeneralQuad(int32_t tex, float left, float top, float w, float h, float x, float y, float xs,
                            float ys, float angle, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, float alpha) {
  uint8_t a = Alpha_Truncate(alpha);
  const uint32_t c[4] = {withAlpha(c0, a), withAlpha(c1, a), withAlpha(c2, a), withAlpha(c3, a)};
  return texturePart(tex, left, top, w, h, x, y, xs, ys, angle, c, 0.0001f);
}

bool EmitPageRectPartQuad(TexturePageRect* r, float left, float top, float w, float h, float x, float y, float xs,
                          float ys, float angle, uint32_t colour, float alpha) {
  TextureTableEntry* e = pageEntry(r);
  if (!e) return false;
  uint32_t c[4];
  quadColours(colour, alpha, c);
  // An empty remainder is a finished draw, not an error. Returning here also keeps an unused
  // allocation out of the batch.
  if (!clipPart(r, left, top, w, h, x, y, xs, ys, angle)) return true;
  // Source pixels per frame pixel. With srcW = 32 and tgtW = 64 it is 0.5, so left = 10 reads 5
  // pixels into the source.
  float sw = float(r->srcW) / float(r->tgtW ? r->tgtW : 1), sh = float(r->srcH) / float(r->tgtH ? r->tgtH : 1);
  float lu = (float(r->srcX) + left * sw) * e->invWidth, ru = (float(r->srcX) + (left + w) * sw) * e->invWidth;
  float tv = (float(r->srcY) + top * sh) * e->invHeight, bv = (float(r->srcY) + (top + h) * sh) * e->invHeight;
  const float rx[4] = {0, w * xs, w * xs, 0}, ry[4] = {0, 0, h * ys, h * ys};
  float px[4], py[4];
  place(x, y, angle, 0.001f, rx, ry, px, py);
  auto* v = static_cast<V24*>(VertexBatch_Alloc(4, e->texture, 24, 6));
  // TL TR BL TR BR BL.
  static const int kOrder[6] = {0, 1, 3, 1, 2, 3};
  const float u[4] = {lu, ru, ru, lu}, vv[4] = {tv, tv, bv, bv};
  float z = depth();
  // These triangles share the TR-BL edge, while quad splits along TL-BR. With different corner
  // colours the two splits blend differently, so this loop cannot simply be replaced by quad.
  for (int i = 0; i < 6; ++i) put(v + i, px[kOrder[i]], py[kOrder[i]], z, u[kOrder[i]], vv[kOrder[i]], c[kOrder[i]]);
  return true;
}

bool EmitPageRectGeneralQuad(TexturePageRect* r, float left, float top, float w, float h, float x, float y, float xs,
                             float ys, float angle, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, float alpha) {
  TextureTableEntry* e = pageEntry(r);
  if (!e) return false;
  if (!clipPart(r, left, top, w, h, x, y, xs, ys, angle)) return true;
  float sw = float(r->srcW) / float(r->tgtW ? r->tgtW : 1), sh = float(r->srcH) / float(r->tgtH ? r->tgtH : 1);
  float lu = (float(r->srcX) + left * sw) * e->invWidth, ru = (float(r->srcX) + (left + w) * sw) * e->invWidth;
  float tv = (float(r->srcY) + top * sh) * e->invHeight, bv = (float(r->srcY) + (top + h) * sh) * e->invHeight;
  const float rx[4] = {0, w * xs, w * xs, 0}, ry[4] = {0, 0, h * ys, h * ys};
  float px[4], py[4];
  place(x, y, angle, 0.0001f, rx, ry, px, py);
  // Rounded, unlike in EmitTextureGeneralQuad: an alpha of 0.5 gives 128 here and 127 there.
  uint8_t a = Alpha_Round(alpha);
  uint32_t c[4] = {withAlpha(c0, a), withAlpha(c1, a), withAlpha(c2, a), withAlpha(c3, a)};
  // Must follow the colour setup, because it overwrites bits of the finished values.
  cornerIds(c);
  return EmitDeviceTextureQuad(e->texture, px[0], py[0], px[1], py[1], px[2], py[2], px[3], py[3], lu, tv, ru, bv,
                               c[0], c[1], c[2], c[3]);
}

// Takes final corner positions in the order TL TR BR BL and stretches the whole source area over
// them. The target fields play no part, so any empty border of the frame is not kept.
bool EmitPageRectCornerQuad(TexturePageRect* r, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                            float y3, uint32_t colour, float alpha) {
  TextureTableEntry* e = pageEntry(r);
  if (!e) return false;
  uint32_t c[4];
  quadColours(colour, alpha, c);
  float lu = float(r->srcX) * e->invWidth, tv = float(r->srcY) * e->invHeight;
  float ru = float(r->srcX + r->srcW) * e->invWidth, bv = float(r->srcY + r->srcH) * e->invHeight;
  auto* v = static_cast<V24*>(VertexBatch_Alloc(4, e->texture, 24, 6));
  const float px[4] = {x0, x1, x2, x3}, py[4] = {y0, y1, y2, y3};
  const float u[4] = {lu, ru, ru, lu}, vv[4] = {tv, tv, bv, bv};
  quad(v, px, py, u, vv, c);
  return true;
}

bool EmitTextureQuadPlain(int32_t tex, float x, float y) {
  TextureTableEntry* e = TextureTable_GetEntry(tex);
  if (!e) return false;
  uint32_t c[4];
  // White leaves the texture's colours alone unless the callback changes them. Without an alpha
  // callback the quad is opaque.
  quadColours(0xFFFFFFFFu, g_state.alpha ? g_state.alpha() : 1.0f, c);
  float w = float(e->width), h = float(e->height);
  auto* v = static_cast<V24*>(VertexBatch_Alloc(4, e->texture, 24, 6));
  const float px[4] = {x, x + w, x + w, x}, py[4] = {y, y, y + h, y + h};
  float ru = w * e->invWidth, bv = h * e->invHeight;
  const float u[4] = {0, ru, ru, 0}, vv[4] = {0, 0, bv, bv};
  quad(v, px, py, u, vv, c);
  return true;
}

// The unscaled form: the frame's corner sits at (x, y), so the image itself starts tgtX and tgtY
// further in.
bool EmitPageRectQuadPlain(TexturePageRect* r, float x, float y) {
  TextureTableEntry* e = pageEntry(r);
  if (!e) return false;
  uint32_t c[4];
  quadColours(0xFFFFFFFFu, g_state.alpha ? g_state.alpha() : 1.0f, c);
  fixTarget(r);
  float l = x + float(r->tgtX), t = y + float(r->tgtY), rr = l + float(r->tgtW), b = t + float(r->tgtH);
  auto* v = static_cast<V24*>(VertexBatch_Alloc(4, e->texture, 24, 6));
  const float px[4] = {l, rr, rr, l}, py[4] = {t, t, b, b};
  float lu = float(r->srcX) * e->invWidth, tv = float(r->srcY) * e->invHeight;
  float ru = float(r->srcX + r->srcW) * e->invWidth, bv = float(r->srcY + r->srcH) * e->invHeight;
  const float u[4] = {lu, ru, ru, lu}, vv[4] = {tv, tv, bv, bv};
  quad(v, px, py, u, vv, c);
  return true;
}

bool EmitTextureTiledQuads(int32_t tex, float ox, float oy, float x, float y, float xs, float ys, bool htiled,
                           bool vtiled, float vl, float vt, float vw, float vh, uint32_t colour, float alpha) {
  TextureTableEntry* e = TextureTable_GetEntry(tex);
  if (!e) return false;
  // Tiles advance by whole pixels: a width of 10 at scale 1.25 gives a step of 12, while each tile
  // is still drawn 12.5 wide and overlaps the next by half a pixel.
  int32_t tw = int32_t(float(e->width) * xs), th = int32_t(float(e->height) * ys);
  // A zero step would divide by zero in the remainder below and keep the loops from advancing.
  // Negative scales end here as well.
  if (tw <= 0 || th <= 0) return false;
  uint32_t cw = withAlpha(colour, Alpha_Round(alpha));
  // Finds the first tile position that reaches the view. For p = 70, step = 32 and a view starting
  // at 100, the remainder 6 becomes -26, then steps through 6 and 38 to 70, whose tile covers 100.
  // A remainder that is zero or negative is kept, as it already lies at or before 0.
  auto start = [](float p, int32_t step, bool tiled, float viewStart) {
    auto s = int32_t(std::lround(p));
    if (tiled) {
      s %= step;
      if (s >= 1) s -= step;
      while (viewStart > float(s + step)) s += step;
    }
    return s;
  };
  int32_t sx = start(x, tw, htiled, vl), sy = start(y, th, vtiled, vt);
  float ru = float(e->width) * e->invWidth, bv = float(e->height) * e->invHeight;
  float z = depth();
  // The breaks below limit an axis that is not tiled to one position. If that position lies past
  // the view's end, the loop draws nothing and the result is still true.
  for (int32_t cx = sx; float(cx) < vl + vw; cx += tw) {
    for (int32_t cy = sy; float(cy) < vt + vh; cy += th) {
      float l = float(cx) - ox * xs, t = float(cy) - oy * ys;
      float rr = float(cx) + (float(e->width) - ox) * xs, b = float(cy) + (float(e->height) - oy) * ys;
      // Each tile is a separate allocation of four vertices without repeated corners, so the first
      // argument differs from the 4 used with six-vertex quads.
      auto* v = static_cast<V24*>(VertexBatch_Alloc(6, e->texture, 24, 4));
      put(v + 0, l, t, z, 0, 0, cw);
      put(v + 1, rr, t, z, ru, 0, cw);
      put(v + 2, rr, b, z, ru, bv, cw);
      put(v + 3, l, b, z, 0, bv, cw);
      if (!vtiled) break;
    }
    if (!htiled) break;
  }
  return true;
}

// The four unnamed floats are ignored; the area to cover comes from Gfx_VisibleArea.
bool EmitPageRectTiledQuads(TexturePageRect* r, float ox, float oy, float x, float y, float xs, float ys,
                            bool htiled, bool vtiled, float, float, float, float, uint32_t colour, float alpha) {
  // Also turns away negative scales, so the frame steps below cannot be negative.
  if (!r || xs < 0.0001f || ys < 0.0001f) return false;
  TextureTableEntry* e = pageEntry(r);
  if (!e) return false;
  // With nothing to repeat, or when the camera callback reports true, one unrotated quad is drawn
  // instead.
  if ((g_state.cameraNotCullable && g_state.cameraNotCullable()) || (!htiled && !vtiled))
    return EmitPageRectQuad(r, ox, oy, x, y, xs, ys, 0, colour, alpha);
  float fw = float(r->frameW) * xs, fh = float(r->frameH) * ys;
  const GfxIntRect& va = Gfx_VisibleArea();
  float left = float(va.left), top = float(va.top), right = float(va.right), bottom = float(va.bottom);
  float x0 = x, y0 = y;
  int32_t cols = 1, rows = 1;
  if (htiled && fw > 0) {
    // fmod keeps the sign of its input, so subtracting one more frame puts the start at or before
    // the left edge. With left = 0, x = 100 and fw = 64 it is 36 - 64 = -28.
    x0 = std::fmod(x - left, fw) + left - fw;
    // The spare columns make up for a start of up to nearly two frames before the edge. A view 640
    // wide with fw = 64 gets 12 columns, 768 in all, enough even from just above -128.
    cols = int32_t(((right - left) + fw - 1) / fw + 2);
  }
  if (vtiled && fh > 0) {
    y0 = std::fmod(y - top, fh) + top - fh;
    rows = int32_t(((bottom - top) + fh - 1) / fh + 2);
  }
  uint32_t c[4];
  quadColours(colour, alpha, c);
  float lu = float(r->srcX) * e->invWidth, tv = float(r->srcY) * e->invHeight;
  float ru = float(r->srcX + r->srcW) * e->invWidth, bv = float(r->srcY + r->srcH) * e->invHeight;
  // Multiplied in 64 bits, since rows * cols * 6 can outgrow 32 bits for tiny frames over a large
  // area.
  int64_t total = int64_t(rows) * cols * 6;
  int64_t left6 = 0;
  V24* v = nullptr;
  float z = depth();
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t col = 0; col < cols; ++col) {
      if (left6 == 0) {
        // The vertices are requested in chunks no larger than the batch allows, cut to whole
        // quads. With a limit of 1000 and 1200 wanted, the chunks are 996 and 204. left6 counts
        // what remains of the current chunk, and v is renewed when it reaches zero.
        int64_t n = total < VertexBatch_MaxVertices() ? total : VertexBatch_MaxVertices();
        if (n > 6) n -= n % 6;
        v = static_cast<V24*>(VertexBatch_Alloc(4, e->texture, 24, int32_t(n)));
        left6 = n;
        total -= n;
      }
      // Frames are spaced by the scaled frame size, and the image is set into each by its target
      // offset. The colour array keeps the order TL TR BR BL, so the vertices below, which begin
      // at BL, begin with c[3].
      float qx = x0 + float(col) * fw + float(r->tgtX) * xs, qy = y0 + float(row) * fh + float(r->tgtY) * ys;
      float qr = qx + float(r->tgtW) * xs, qb = qy + float(r->tgtH) * ys;
      // BL TL TR TR BR BL.
      put(v + 0, qx, qb, z, lu, bv, c[3]);
      put(v + 1, qx, qy, z, lu, tv, c[0]);
      put(v + 2, qr, qy, z, ru, tv, c[1]);
      put(v + 3, qr, qy, z, ru, tv, c[1]);
      put(v + 4, qr, qb, z, ru, bv, c[2]);
      put(v + 5, qx, qb, z, lu, bv, c[3]);
      v += 6;
      left6 -= 6;
    }
  }
  return true;
}

// Takes a device texture and finished coordinates, so there is no table lookup that could fail.
// EmitPageRectGeneralQuad ends here; positions and colours are expected in the order TL TR BR BL.
bool EmitDeviceTextureQuad(DeviceTexture* t, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                           float y3, float lu, float tv, float ru, float bv, uint32_t c0, uint32_t c1, uint32_t c2,
                           uint32_t c3) {
  auto* v = static_cast<V24*>(VertexBatch_Alloc(4, t, 24, 6));
  const float px[4] = {x0, x1, x2, x3}, py[4] = {y0, y1, y2, y3};
  const float u[4] = {lu, ru, ru, lu}, vv[4] = {tv, tv, bv, bv};
  const uint32_t c[4] = {c0, c1, c2, c3};
  quad(v, px, py, u, vv, c);
  return true;
}
