/*
 * Builds 2D shapes as coloured vertices and writes them straight into memory obtained from the
 * draw batch. The shape functions share DrawState for colour, alpha, depth, vertex offset and the
 * circle tables, and draw nothing when the batch gives no memory. Functions that take plain rgb
 * values add the current alpha through packAlpha, while the others pass the current colour word.
 * Free-form primitives work differently: vertices collect in DrawState between
 * Draw2D_PrimitiveBegin and Draw2D_PrimitiveEnd, and the end call copies them to the batch.
 * Clearing flushes the batch first.
 */
#include "draw/draw2d.h"

#include <cmath>

#include "core/runtime_error.h"
#include "draw/colour.h"
#include "draw/draw_batch.h"
#include "draw/draw_state.h"
#include "draw/page_rect.h"

// The textureSize and clear hooks are tested before use, so an unset one just skips its step.
DrawBatchHooks DrawBatch;

namespace {

// The top byte of rgb is thrown away and replaced by the current alpha: 0x0000FF with alpha 128
// gives 0x800000FF.
uint32_t packAlpha(int32_t rgb) {
  return Colour_MakeARGB(static_cast<uint32_t>(rgb), static_cast<uint32_t>(DrawState.alpha));
}

// The 16 is the vertex size in bytes and must match Vertex16, as 24 must match Vertex24 below. The
// caller has to fill all n vertices it asked for.
Vertex16* alloc16(int32_t prim, int32_t n) {
  return static_cast<Vertex16*>(DrawBatch_Alloc(prim, kWhiteTexture, 16, n));
}
Vertex24* alloc24(int32_t prim, int32_t n) {
  return static_cast<Vertex24*>(DrawBatch_Alloc(prim, kWhiteTexture, 24, n));
}

void put16(Vertex16& v, float x, float y, uint32_t c) {
  v.x = x;
  v.y = y;
  v.z = DrawState.depth;
  v.colour = c;
}
void put24(Vertex24& v, float x, float y, uint32_t c) {
  // These shapes draw with kWhiteTexture, so both texture coordinates can stay at 0.
  v.u = 0;
  v.v = 0;
  v.colour = c;
  v.x = x;
  v.y = y;
  v.z = DrawState.depth;
}

bool whole(float v) {
  return std::floor(v) == v;
}

// Draws a thick line as a four-cornered fan. (dx, dy) is the line's direction scaled to half the
// width, and (-dy, dx) is that turned by a right angle. A line from (0,0) to (10,0) of width 4
// gets the corners (0,2), (10,2), (10,-2) and (0,-2).
void lineWidth(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
  float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  // A line without length has no direction and would divide by zero below, so nothing is drawn.
  if (len == 0.0f) return;
  float X1 = x1 + DrawState.vertexOffsetX, Y1 = y1 + DrawState.vertexOffsetY;
  float X2 = x2 + DrawState.vertexOffsetX, Y2 = y2 + DrawState.vertexOffsetY;
  float h = width * 0.5f;
  float dx = (X2 - X1) * h / len, dy = (Y2 - Y1) * h / len;
  Vertex16* v = alloc16(PRIM_TRIANGLEFAN, 4);
  if (!v) return;
  // The corners go round the edge in order, as a fan needs; c1 colours the two at the start and c2
  // the two at the end.
  put16(v[0], X1 - dy, Y1 + dx, c1);
  put16(v[1], X2 - dy, Y2 + dx, c2);
  put16(v[2], X2 + dy, Y2 - dx, c2);
  put16(v[3], X1 + dy, Y1 - dx, c1);
}

void triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
              bool outline) {
  float ox = DrawState.vertexOffsetX, oy = DrawState.vertexOffsetY;
  // The outline takes a fourth vertex that repeats the first, since a line strip does not close
  // itself.
  Vertex24* v = alloc24(outline ? PRIM_LINESTRIP : PRIM_TRIANGLELIST, outline ? 4 : 3);
  if (!v) return;
  put24(v[0], x1 + ox, y1 + oy, c1);
  put24(v[1], x2 + ox, y2 + oy, c2);
  put24(v[2], x3 + ox, y3 + oy, c3);
  if (outline) put24(v[3], x1 + ox, y1 + oy, c1);
}

// Positions are stored as given, without the vertex offset that the shape functions add. Depth is
// taken now, so a depth change between two vertices affects just the later one.
void storeVertex(float x, float y, float u, float v, uint32_t colour) {
  DrawStateData& s = DrawState;
  // A full store drops further vertices without an error.
  if (s.primCount >= kPrimMaxVertices) return;
  Vertex24& out = s.primVertices[s.primCount++];
  out.x = x;
  out.y = y;
  out.z = s.depth;
  out.colour = colour;
  out.u = u;
  out.v = v;
}

// Coordinates over a page entry run from 0 to 1 across its rectangle and are mapped to the whole
// texture. With srcX 64, tgtW 32 and a texture 256 wide, u = 0.5 becomes (16 + 64) / 256 = 0.3125.
// For a plain texture, or when the size is unknown, they pass unchanged.
void storeTextured(float x, float y, float u, float v, uint32_t colour) {
  const DrawStateData& s = DrawState;
  if (s.primPageRect && s.primTexWidth > 0 && s.primTexHeight > 0) {
    const auto* r = static_cast<const TexturePageRect*>(s.primPageRect);
    u = (u * static_cast<float>(r->tgtW) + static_cast<float>(r->srcX)) / s.primTexWidth;
    v = (v * static_cast<float>(r->tgtH) + static_cast<float>(r->srcY)) / s.primTexHeight;
  }
  storeVertex(x, y, u, v, colour);
}

}  // namespace

void Draw2D_Point(float x, float y) {
  Vertex16* v = alloc16(PRIM_POINTLIST, 1);
  // DrawState.colour is a complete colour word that already carries alpha, so packAlpha is not
  // needed here.
  if (v) put16(v[0], x + DrawState.vertexOffsetX, y + DrawState.vertexOffsetY, DrawState.colour);
}

void Draw2D_PointColour(float x, float y, int32_t rgb) {
  Vertex16* v = alloc16(PRIM_POINTLIST, 1);
  if (v) put16(v[0], x + DrawState.vertexOffsetX, y + DrawState.vertexOffsetY, packAlpha(rgb));
}

void Draw2D_Line(float x1, float y1, float x2, float y2) {
  Vertex16* v = alloc16(PRIM_LINELIST, 2);
  if (!v) return;
  float ox = DrawState.vertexOffsetX, oy = DrawState.vertexOffsetY;
  put16(v[0], x1 + ox, y1 + oy, DrawState.colour);
  put16(v[1], x2 + ox, y2 + oy, DrawState.colour);
}

void Draw2D_LineColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2) {
  Vertex16* v = alloc16(PRIM_LINELIST, 2);
  if (!v) return;
  float ox = DrawState.vertexOffsetX, oy = DrawState.vertexOffsetY;
  put16(v[0], x1 + ox, y1 + oy, packAlpha(c1));
  put16(v[1], x2 + ox, y2 + oy, packAlpha(c2));
}

void Draw2D_LineWidth(float x1, float y1, float x2, float y2, float width) {
  lineWidth(x1, y1, x2, y2, width, DrawState.colour, DrawState.colour);
}

void Draw2D_LineWidthColour(float x1, float y1, float x2, float y2, float width, int32_t c1, int32_t c2) {
  lineWidth(x1, y1, x2, y2, width, packAlpha(c1), packAlpha(c2));
}

void Draw2D_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
  // The current word passes through packAlpha in the next call, so its own alpha byte gives way to
  // DrawState.alpha.
  auto c = static_cast<int32_t>(DrawState.colour);
  Draw2D_RectangleColours(x1, y1, x2, y2, c, c, c, c, outline);
}

void Draw2D_RectangleColours(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2, int32_t c3,
                             int32_t c4, bool outline) {
  float X2 = x2 + DrawState.vertexOffsetX, Y2 = y2 + DrawState.vertexOffsetY;
  float left = x1, right = X2, top = y1, bottom = Y2;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Right and bottom edges on a whole number move out by 0.01, so 10 becomes 10.01 and the edge no
  // longer lies exactly on the coordinate. The left and top edges are not moved.
  if (whole(right)) right += 0.01f;
  if (whole(bottom)) bottom += 0.01f;
  // The colours belong to the corners after sorting: left top, right top, right bottom, left
  // bottom. Giving the points in another order does not move the colours.
  uint32_t k1 = packAlpha(c1), k2 = packAlpha(c2), k3 = packAlpha(c3), k4 = packAlpha(c4);
  // Five vertices serve both forms. The repeated first corner closes the strip, and in the fan it
  // just adds a triangle without area.
  Vertex24* v = alloc24(outline ? PRIM_LINESTRIP : PRIM_TRIANGLEFAN, 5);
  if (!v) return;
  put24(v[0], left, top, k1);
  put24(v[1], right, top, k2);
  put24(v[2], right, bottom, k3);
  put24(v[3], left, bottom, k4);
  put24(v[4], left, top, k1);
  if (!outline) return;
  // The corner pixels are always set, whatever the rasteriser does with line ends.
  Vertex24* p = alloc24(PRIM_POINTLIST, 4);
  // The outline strip is already in the batch, so a failure here costs just the corner points.
  if (!p) return;
  put24(p[0], left, top, k1);
  put24(p[1], right, top, k2);
  put24(p[2], right, bottom, k3);
  put24(p[3], left, bottom, k4);
}

namespace {
// Sorts the corners and nudges whole right and bottom edges, working before the vertex offset is
// added: (50,40) to (10,10) becomes (10,10) to (50.01,40.01).
void orderBox(float& x1, float& y1, float& x2, float& y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (whole(x2)) x2 += 0.01f;
  if (whole(y2)) y2 += 0.01f;
}
}  // namespace

// The box is put in order here because Draw2D_RoundRectColours takes its edges as they come and
// does no nudging.
void Draw2D_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline) {
  orderBox(x1, y1, x2, y2);
  Draw2D_RoundRectColours(x1, y1, x2, y2, rx, ry, DrawState.colour, DrawState.colour, outline);
}

void Draw2D_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, int32_t centre,
                            int32_t edge, bool outline) {
  orderBox(x1, y1, x2, y2);
  Draw2D_RoundRectColours(x1, y1, x2, y2, rx, ry, packAlpha(centre), packAlpha(edge), outline);
}

// Draws one ellipse cut into four quarters that are pushed out to the corners; the gaps between
// the quarters become the straight sides. Colours are complete words with alpha.
void Draw2D_RoundRectColours(float left, float top, float right, float bottom, float rx, float ry,
                             uint32_t centre, uint32_t edge, bool outline) {
  const DrawStateData& s = DrawState;
  float X1 = left + s.vertexOffsetX, X2 = right + s.vertexOffsetX;
  float Y1 = top + s.vertexOffsetY, Y2 = bottom + s.vertexOffsetY;
  float cx = (X1 + X2) / 2, cy = (Y1 + Y2) / 2;
  float w = std::fabs(X2 - X1), h = std::fabs(Y2 - Y1);
  // rx and ry are the full width and height of the corner ellipse, limited to the box. With w 100
  // and rx 20 the corner centres lie 40 from the middle, and the arc's 10 reaches the edge at 50.
  float ex = std::fmin(w, rx), ey = std::fmin(h, ry);
  float hx = w / 2 - ex / 2, hy = h / 2 - ey / 2;
  int32_t p = s.circlePrecision, q = p / 4;
  // Slot 0 holds the centre, the four arcs take p + 4 points because neighbouring corners share a
  // table entry, and one more closes the ring. For p = 24 that is 1 + 28 + 1 = 30.
  int32_t n = p + 6;
  Vertex24* v = alloc24(outline ? PRIM_LINESTRIP : PRIM_TRIANGLEFAN, n);
  if (!v) return;
  int32_t k = 1;
  // The corner signs follow the quarter turns of the circle tables, starting where cosine and sine
  // are both positive. Another order would make the edge cross itself.
  const float sx[4] = {hx, -hx, -hx, hx}, sy[4] = {hy, hy, -hy, -hy};
  for (int32_t corner = 0; corner < 4; ++corner) {
    // The last corner runs on to p, so a precision that is not a multiple of 4 still completes the
    // turn: for p = 26 it covers entries 18 to 26.
    int32_t from = corner * q, to = corner == 3 ? p : (corner + 1) * q;
    for (int32_t i = from; i <= to; ++i)
      put24(v[k++], cx + sx[corner] + (ex / 2) * s.circleCos[i], cy + sy[corner] + (ey / 2) * s.circleSin[i],
            edge);
  }
  v[k] = v[1];
  // An outline has no centre, so slot 0 repeats the first edge point and adds just a line of no
  // length.
  if (outline) v[0] = v[1];
  else put24(v[0], cx, cy, centre);
}

// The circle becomes its bounding box. A negative radius draws the same circle, as the ellipse
// code takes absolute half sizes.
void Draw2D_Circle(float x, float y, float r, bool outline) {
  Draw2D_EllipseColours(x - r, y - r, x + r, y + r, DrawState.colour, DrawState.colour, outline);
}

void Draw2D_CircleColour(float x, float y, float r, int32_t centre, int32_t edge, bool outline) {
  Draw2D_EllipseColours(x - r, y - r, x + r, y + r, packAlpha(centre), packAlpha(edge), outline);
}

void Draw2D_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  Draw2D_EllipseColours(x1, y1, x2, y2, DrawState.colour, DrawState.colour, outline);
}

void Draw2D_EllipseColour(float x1, float y1, float x2, float y2, int32_t centre, int32_t edge, bool outline) {
  Draw2D_EllipseColours(x1, y1, x2, y2, packAlpha(centre), packAlpha(edge), outline);
}

// Works from the midpoint and absolute half sizes, so the corners may come in any order. The
// circle tables must have an entry at index p, one past the number of segments, because both forms
// read it to close the curve. For p = 24 an outline takes 25 vertices and a filled ellipse 72.
void Draw2D_EllipseColours(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
  const DrawStateData& s = DrawState;
  float X1 = x1 + s.vertexOffsetX, X2 = x2 + s.vertexOffsetX;
  float Y1 = y1 + s.vertexOffsetY, Y2 = y2 + s.vertexOffsetY;
  float cx = (X1 + X2) * 0.5f, cy = (Y1 + Y2) * 0.5f;
  float rx = std::fabs((X1 - X2) * 0.5f), ry = std::fabs((Y1 - Y2) * 0.5f);
  int32_t p = s.circlePrecision;
  if (outline) {
    Vertex16* v = alloc16(PRIM_LINESTRIP, p + 1);
    if (!v) return;
    for (int32_t i = 0; i <= p; ++i) put16(v[i], cx + rx * s.circleCos[i], cy + ry * s.circleSin[i], edge);
    return;
  }
  // Each segment is a separate triangle that repeats the centre, so centre and edge colours blend
  // outwards.
  Vertex16* v = alloc16(PRIM_TRIANGLELIST, 3 * p);
  if (!v) return;
  for (int32_t i = 0; i < p; ++i) {
    put16(v[3 * i], cx, cy, centre);
    put16(v[3 * i + 1], cx + rx * s.circleCos[i], cy + ry * s.circleSin[i], edge);
    put16(v[3 * i + 2], cx + rx * s.circleCos[i + 1], cy + ry * s.circleSin[i + 1], edge);
  }
}

void Draw2D_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  uint32_t c = DrawState.colour;
  triangle(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void Draw2D_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, int32_t c1, int32_t c2,
                           int32_t c3, bool outline) {
  triangle(x1, y1, x2, y2, x3, y3, packAlpha(c1), packAlpha(c2), packAlpha(c3), outline);
}

// Draws the shaft, then a filled head with its tip at the second point. From (0,0) to (10,0) with
// size 6 the head's base is at (4,2) and (4,-2), so it is two thirds as wide as it is long.
void Draw2D_Arrow(float x1, float y1, float x2, float y2, float size) {
  float dx = x2 - x1, dy = y2 - y1;
  float len = std::sqrt(dx * dx + dy * dy);
  if (len == 0.0f) return;
  // A head longer than the line is cut to the line's length and then starts at the first point.
  float a = std::fmin(len, size);
  float ax = dx * a / len, ay = dy * a / len;
  Draw2D_Line(x1, y1, x2, y2);
  Draw2D_Triangle(x2 - ax - ay / 3, y2 - ay + ax / 3, x2, y2, x2 - ax + ay / 3, y2 - ay - ax / 3, false);
}

// Two triangles split the box along the diagonal from bottom left to top right, light above and
// dark below, and swap shades when up is false. The face is drawn last and inset by 2, which
// leaves the triangles visible as a bevel.
void Draw2D_Button(float x1, float y1, float x2, float y2, bool up) {
  int32_t light = up ? 0xFFFFFF : 0x808080, dark = up ? 0x808080 : 0xFFFFFF;
  Draw2D_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
  Draw2D_TriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
  auto c = static_cast<int32_t>(DrawState.colour);
  Draw2D_RectangleColours(x1 + 2, y1 + 2, x2 - 2, y2 - 2, c, c, c, c, false);
}

// Amount is a percentage. The box is shrunk to the filled part by moving one edge, so the
// background must be drawn before the coordinates change.
void Draw2D_Healthbar(float x1, float y1, float x2, float y2, float amount, int32_t back, int32_t minColour,
                      int32_t midColour, int32_t maxColour, int32_t direction, bool showBack, bool showBorder) {
  if (showBack) {
    Draw2D_RectangleColours(x1, y1, x2, y2, back, back, back, back, false);
    // Colour 0 is black and still takes the current alpha.
    if (showBorder) Draw2D_RectangleColours(x1, y1, x2, y2, 0, 0, 0, 0, true);
  }
  if (amount < 0) amount = 0;
  if (amount > 100) amount = 100;
  // An empty bar stops here with just the background and its border, if those were asked for.
  if (amount == 0) return;
  float f = amount / 100.0f;
  // Direction names the edge the bar grows from: 1 right, 2 top, 3 bottom, any other value left.
  // At 25 percent a bar from 0 to 200 ends at 50 by default and starts at 150 for direction 1.
  switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * f; break;
    case 2: y2 = y1 + (y2 - y1) * f; break;
    case 3: y1 = y2 - (y2 - y1) * f; break;
    default: x2 = x1 + (x2 - x1) * f; break;
  }
  // Below the middle the colour runs from minColour to midColour, above it from midColour to
  // maxColour. 25 is halfway through the first span and 75 halfway through the second, and 50
  // gives midColour exactly.
  uint32_t c = amount > 50 ? Colour_Lerp(static_cast<uint32_t>(midColour), static_cast<uint32_t>(maxColour),
                                         (amount - 50) / 50)
                           : Colour_Lerp(static_cast<uint32_t>(minColour), static_cast<uint32_t>(midColour),
                                         amount / 50);
  auto ci = static_cast<int32_t>(c);
  Draw2D_RectangleColours(x1, y1, x2, y2, ci, ci, ci, ci, false);
  if (showBorder) Draw2D_RectangleColours(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

// Starts a new vertex store and drops whatever an earlier begin had collected. The texture value
// is -1 for none, a texture id, or the address of a page rectangle as given by
// BackgroundImage::GetTexturePage.
void Draw2D_PrimitiveBegin(int32_t kind, int64_t texture) {
  DrawStateData& s = DrawState;
  s.primKind = kind;
  s.primCount = 0;
  s.primPageRect = nullptr;
  s.primTexture = -1;
  // Zero sizes tell storeTextured to leave coordinates alone, which also covers an unset
  // textureSize hook.
  s.primTexWidth = s.primTexHeight = 0;
  if (texture == -1) return;
  // The range check comes before the cast, so a large address cannot be cut down to something that
  // looks like a valid id.
  if (texture >= 0 && texture <= INT32_MAX && DrawBatch_TextureValid(static_cast<int32_t>(texture))) {
    s.primTexture = static_cast<int32_t>(texture);
    return;
  }
  const void* p = reinterpret_cast<const void*>(static_cast<intptr_t>(texture));
  // The pointer is read only after its address is found among the known page rectangles; any other
  // number ends in the fatal error.
  if (PageRect_IsKnown(p)) {
    const auto* r = static_cast<const TexturePageRect*>(p);
    s.primPageRect = r;
    s.primTexture = r->texture;
    if (DrawBatch.textureSize) DrawBatch.textureSize(r->texture, &s.primTexWidth, &s.primTexHeight);
    return;
  }
  Runtime_FatalError("Illegal texture supplied.");
}

void Draw2D_Vertex(float x, float y) {
  storeVertex(x, y, 0, 0, DrawState.colour);
}

void Draw2D_VertexColour(float x, float y, int32_t rgb, float alpha) {
  // Alpha comes from the argument here, not from DrawState as in the shape functions.
  storeVertex(x, y, 0, 0, Colour_MakeARGB(static_cast<uint32_t>(rgb), Alpha_ToByte(alpha)));
}

void Draw2D_VertexTexture(float x, float y, float u, float v) {
  storeTextured(x, y, u, v, DrawState.colour);
}

void Draw2D_VertexTextureColour(float x, float y, float u, float v, int32_t rgb, float alpha) {
  storeTextured(x, y, u, v, Colour_MakeARGB(static_cast<uint32_t>(rgb), Alpha_ToByte(alpha)));
}

// Sends the collected vertices as one batch allocation, with the texture chosen at the begin call.
void Draw2D_PrimitiveEnd() {
  const DrawStateData& s = DrawState;
  int32_t count = s.primCount;
  // Only whole primitives go out: a list with a partial tail would shift every later batch that
  // is appended to the same list.
  switch (s.primKind) {
    case PRIM_POINTLIST: break;
    // Lists lose their incomplete tail, so 7 vertices of a triangle list send 6. Strips and fans
    // have no tail to cut and are dropped whole when too short for one primitive.
    case PRIM_LINELIST: count -= count % 2; break;
    case PRIM_LINESTRIP: if (count < 2) count = 0; break;
    case PRIM_TRIANGLELIST: count -= count % 3; break;
    case PRIM_TRIANGLESTRIP:
    case PRIM_TRIANGLEFAN: if (count < 3) count = 0; break;
    // An unknown kind sends nothing.
    default: return;
  }
  if (count <= 0) return;
  // The texture is tested again because it may have been freed since the begin call; an invalid
  // one falls back to kNoTexture.
  int32_t texture = DrawBatch_TextureValid(s.primTexture) ? s.primTexture : kNoTexture;
  auto* v = static_cast<Vertex24*>(DrawBatch_Alloc(s.primKind, texture, 24, count));
  if (!v) return;
  for (int32_t i = 0; i < count; ++i) v[i] = s.primVertices[i];
}

void Draw2D_Clear(uint32_t colourWord) {
  // Pending shapes go out before the clear; left in the batch they would be drawn over the cleared
  // picture.
  DrawBatch_Flush();
  if (DrawBatch.clear) DrawBatch.clear(colourWord);
}

void Draw2D_ClearAlpha(int32_t rgb, float alpha) {
  // The alpha byte is joined by a plain or, so the top byte of rgb has to be 0. Colour 0x0000FF
  // with alpha 0.5 gives 0x7F0000FF.
  Draw2D_Clear(static_cast<uint32_t>(rgb) | (Alpha_ToByte(alpha) << 24));
}
