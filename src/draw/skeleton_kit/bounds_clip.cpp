// Skeleton bounds from bounding-box attachments, and triangle clipping against a clipping
// attachment's polygon (cut into triangles, each clipped to convexly).
#include <algorithm>
#include <cmath>

#include "draw/skeleton_kit/kit.h"

// ---- Bounds ----

spSkeletonBounds* spSkeletonBounds_create() {
  return new spSkeletonBounds;
}
void spSkeletonBounds_dispose(spSkeletonBounds* bounds) {
  delete bounds;
}

// Rebuilds the world-space polygons in slot order. Entry i of the boxes belongs to polygon i, and
// count says how many polygons are current, since older ones stay in the list for reuse. The hit
// tests read these copies, so call this again after the pose changes.
void spSkeletonBounds_update(spSkeletonBounds* bounds, spSkeleton* skeleton, bool updateAabb) {
  bounds->count = 0;
  bounds->boundingBoxes.clear();
  // Inverted limits, so that the first vertex replaces them.
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (spSlot& slot : skeleton->slots) {
    spAttachment* a = slot.attachment;
    if (!a || a->type != SP_ATTACHMENT_BOUNDING_BOX) continue;
    auto* box = static_cast<spBoundingBoxAttachment*>(a);
    const int32_t n = bounds->count;
    if (static_cast<int32_t>(bounds->polygons.size()) <= n) bounds->polygons.push_back(std::make_unique<spPolygon>());
    spPolygon* p = bounds->polygons[static_cast<size_t>(n)].get();
    const int32_t len = box->worldVerticesLength;
    // Storage grows but does not shrink, so readers must go by the polygon's count and not by the
    // size of its vertex list.
    if (static_cast<int32_t>(p->vertices.size()) < len) p->vertices.resize(static_cast<size_t>(len));
    p->count = len;
    spVertexAttachment_computeWorldVertices(box, &slot, 0, len, p->vertices.data(), 0, 2);
    bounds->boundingBoxes.push_back(box);
    bounds->count = n + 1;
    if (updateAabb)
      for (int32_t i = 0; i + 1 < len; i += 2) {
        minX = std::min(minX, p->vertices[i]);
        maxX = std::max(maxX, p->vertices[i]);
        minY = std::min(minY, p->vertices[i + 1]);
        maxY = std::max(maxY, p->vertices[i + 1]);
      }
  }
  // The earlier box limits stay in place when no new ones were asked for.
  if (!updateAabb) return;
  // The limits are still inverted if the boxes had no vertices. Zeros are stored then instead of
  // infinities.
  if (bounds->count == 0 || !(minX <= maxX)) {
    bounds->minX = bounds->minY = bounds->maxX = bounds->maxY = 0;
    return;
  }
  bounds->minX = minX, bounds->minY = minY, bounds->maxX = maxX, bounds->maxY = maxY;
}

// Even-odd test: counts the edges crossed to the left of the point, and an odd number means
// inside. In a square from 0 to 10, the point (5,5) has just the edge at x = 0 on its left, so it
// is inside.
bool spPolygon_containsPoint(const spPolygon* polygon, float x, float y) {
  const float* v = polygon->vertices.data();
  const int32_t n = polygon->count;
  bool inside = false;
  // The first edge joins the last vertex to the first and closes the outline. An empty polygon
  // skips the loop and gives false.
  for (int32_t i = 0, prev = n - 2; i + 1 < n; prev = i, i += 2) {
    const float yi = v[i + 1], yp = v[prev + 1];
    // Counting one end as below and the other as at or above makes a vertex shared by two edges
    // count correctly. It also rules out horizontal edges, so the division below has no zero
    // divisor.
    if ((yi < y && yp >= y) || (yp < y && yi >= y)) {
      const float xi = v[i];
      if (xi + (y - yi) / (yp - yi) * (v[prev] - xi) < x) inside = !inside;
    }
  }
  return inside;
}

// Intersects the segment's line with the line of each edge and checks that the point lies on both
// pieces. A segment wholly inside touches no edge and gives false.
bool spPolygon_intersectsSegment(const spPolygon* polygon, float x1, float y1, float x2, float y2) {
  const float* v = polygon->vertices.data();
  const int32_t n = polygon->count;
  // Needed before the last vertex is read as the start of the closing edge.
  if (n < 4) return false;
  const float w12 = x1 - x2, h12 = y1 - y2, det1 = x1 * y2 - y1 * x2;
  float x3 = v[n - 2], y3 = v[n - 1];
  for (int32_t i = 0; i + 1 < n; i += 2) {
    const float x4 = v[i], y4 = v[i + 1];
    const float det2 = x3 * y4 - y3 * x4, w34 = x3 - x4, h34 = y3 - y4;
    const float det3 = w12 * h34 - h12 * w34;
    // Zero means parallel lines, including overlapping ones, which have no single crossing point.
    if (det3 != 0) {
      // For the segment (-5,5) to (5,5) and the edge (0,10) to (0,0), det1 is -50, det2 is 0 and
      // det3 is -100, which gives the point (0,5).
      const float x = (det1 * w34 - w12 * det2) / det3;
      const float y = (det1 * h34 - h12 * det2) / det3;
      const bool onA = ((x >= x3 && x <= x4) || (x >= x4 && x <= x3)) && ((y >= y3 && y <= y4) || (y >= y4 && y <= y3));
      const bool onB = ((x >= x1 && x <= x2) || (x >= x2 && x <= x1)) && ((y >= y1 && y <= y2) || (y >= y2 && y <= y1));
      if (onA && onB) return true;
    }
    x3 = x4, y3 = y4;
  }
  return false;
}

// Returns the first hit in slot order, which need not be the one drawn on top, or null. The result
// reflects the last bounds update.
spBoundingBoxAttachment* spSkeletonBounds_containsPoint(spSkeletonBounds* bounds, float x, float y) {
  for (int32_t i = 0; i < bounds->count; ++i)
    if (spPolygon_containsPoint(bounds->polygons[static_cast<size_t>(i)].get(), x, y))
      return bounds->boundingBoxes[static_cast<size_t>(i)];
  return nullptr;
}

spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(spSkeletonBounds* bounds, float x1, float y1, float x2,
                                                            float y2) {
  for (int32_t i = 0; i < bounds->count; ++i)
    if (spPolygon_intersectsSegment(bounds->polygons[static_cast<size_t>(i)].get(), x1, y1, x2, y2))
      return bounds->boundingBoxes[static_cast<size_t>(i)];
  return nullptr;
}

// ---- Clipping ----

namespace {

// Twice the signed area of a, b, c. It is positive when c lies to the left of the line from a to b
// with y pointing up, as for (0,0), (1,0), (0,1), which gives 1. The clipping relies on this sign.
float cross(float ax, float ay, float bx, float by, float cx, float cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Ear-clipping of a simple polygon (pairs) into counter-clockwise triangles.
void triangulate(const std::vector<float>& poly, std::vector<std::vector<float>>& out, int32_t& pieces,
                 std::vector<int32_t>& idx) {
  // Older triangles remain in the output for reuse, so pieces alone tells how many are valid.
  pieces = 0;
  const int32_t n = static_cast<int32_t>(poly.size() / 2);
  if (n < 3) return;
  float area = 0;
  for (int32_t i = 0, j = n - 1; i < n; j = i++) area += poly[2 * j] * poly[2 * i + 1] - poly[2 * i] * poly[2 * j + 1];
  idx.resize(static_cast<size_t>(n));
  // A negative area means clockwise input. Walking it backwards lets the tests below assume
  // counter-clockwise order.
  for (int32_t i = 0; i < n; ++i) idx[static_cast<size_t>(i)] = area >= 0 ? i : n - 1 - i;
  auto px = [&](int32_t k) { return poly[2 * static_cast<size_t>(k)]; };
  auto py = [&](int32_t k) { return poly[2 * static_cast<size_t>(k) + 1]; };
  auto emit = [&](int32_t a, int32_t b, int32_t c) {
    if (static_cast<int32_t>(out.size()) <= pieces) out.emplace_back();
    std::vector<float>& t = out[static_cast<size_t>(pieces++)];
    t.assign({px(a), py(a), px(b), py(b), px(c), py(c)});
  };
  int32_t guard = 0;
  // A pass removes one corner or gives up, and the guard bounds the number of passes as well.
  while (idx.size() > 3 && guard++ < n * n) {
    const int32_t m = static_cast<int32_t>(idx.size());
    bool cut = false;
    for (int32_t i = 0; i < m; ++i) {
      const int32_t a = idx[static_cast<size_t>((i + m - 1) % m)], b = idx[static_cast<size_t>(i)],
                    c = idx[static_cast<size_t>((i + 1) % m)];
      // A straight or inward corner cannot be cut off.
      if (cross(px(a), py(a), px(b), py(b), px(c), py(c)) <= 0) continue;
      bool ear = true;
      for (int32_t k : idx) {
        if (k == a || k == b || k == c) continue;
        // A remaining vertex inside the candidate or on its border blocks the cut, as the triangle
        // could then cover ground outside the polygon.
        if (cross(px(a), py(a), px(b), py(b), px(k), py(k)) >= 0 && cross(px(b), py(b), px(c), py(c), px(k), py(k)) >= 0 &&
            cross(px(c), py(c), px(a), py(a), px(k), py(k)) >= 0) {
          ear = false;
          break;
        }
      }
      if (!ear) continue;
      emit(a, b, c);
      // The list has changed length, so the scan must restart. For the unit square, the first cut
      // takes corners 3, 0, 1 and leaves 1, 2, 3 as the final triangle.
      idx.erase(idx.begin() + i);
      cut = true;
      break;
    }
    if (!cut) break;  // degenerate: what is left is dropped
  }
  if (idx.size() == 3) emit(idx[0], idx[1], idx[2]);
}

}  // namespace

spSkeletonClipping* spSkeletonClipping_create() {
  return new spSkeletonClipping;
}
void spSkeletonClipping_dispose(spSkeletonClipping* c) {
  delete c;
}

// Begins clipping and returns the number of convex pieces. A second start while one is active is
// ignored and returns 0, so the first polygon stays in force. The attachment pointer is borrowed
// until clipping ends.
int32_t spSkeletonClipping_clipStart(spSkeletonClipping* c, spSlot* slot, spClippingAttachment* clip) {
  if (c->clipAttachment) return 0;
  c->clipAttachment = clip;
  const int32_t n = clip->worldVerticesLength;
  c->clippingPolygon.resize(static_cast<size_t>(n));
  spVertexAttachment_computeWorldVertices(clip, slot, 0, n, c->clippingPolygon.data(), 0, 2);
  triangulate(c->clippingPolygon, c->clippingTriangles, c->pieces, c->scratchIndices);
  return c->pieces;
}

void spSkeletonClipping_clipEnd(spSkeletonClipping* c, spSlot* slot) {
  // Ends clipping when the given slot is the attachment's end slot. Other slots leave it running.
  if (c->clipAttachment && c->clipAttachment->endSlot == slot->data) spSkeletonClipping_clipEnd2(c);
}

void spSkeletonClipping_clipEnd2(spSkeletonClipping* c) {
  if (!c->clipAttachment) return;
  c->clipAttachment = nullptr;
  // Piece storage is kept for the next start. The clipped output is emptied here, so it must be
  // used before clipping ends.
  c->pieces = 0;
  c->clippedVertices.clear();
  c->clippedUVs.clear();
  c->clippedTriangles.clear();
}

bool spSkeletonClipping_isClipping(const spSkeletonClipping* c) {
  // True even when the polygon gave no pieces, in which case clipping a mesh yields no triangles.
  return c->clipAttachment != nullptr;
}

// Replaces the output lists with the parts of the mesh inside the clipping polygon. Vertices and
// UVs share one stride, counted in floats, with the pair in the first two. The output is tightly
// packed pairs, with indices into the new list.
void spSkeletonClipping_clipTriangles(spSkeletonClipping* c, const float* vertices, int32_t verticesLength,
                                      const uint16_t* triangles, int32_t trianglesLength, const float* uvs,
                                      int32_t stride) {
  c->clippedVertices.clear();
  c->clippedUVs.clear();
  c->clippedTriangles.clear();
  const int32_t nv = verticesLength / stride;
  std::vector<float>& in = c->scratchA;
  std::vector<float>& out = c->scratchB;
  for (int32_t t = 0; t + 2 < trianglesLength; t += 3) {
    const int32_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
    if (i0 >= nv || i1 >= nv || i2 >= nv) continue;
    const float x0 = vertices[i0 * stride], y0 = vertices[i0 * stride + 1];
    const float x1 = vertices[i1 * stride], y1 = vertices[i1 * stride + 1];
    const float x2 = vertices[i2 * stride], y2 = vertices[i2 * stride + 1];
    const float det = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
    // A triangle without area covers nothing and would make the UV weights divide by zero.
    if (det == 0) continue;
    for (int32_t p = 0; p < c->pieces; ++p) {
      const std::vector<float>& clip = c->clippingTriangles[static_cast<size_t>(p)];
      // Each piece starts again from the whole triangle, so one input triangle can give several
      // separate parts.
      in.assign({x0, y0, x1, y1, x2, y2});
      // Sutherland-Hodgman against each edge of the counter-clockwise piece.
      for (int e = 0; e < 3 && !in.empty(); ++e) {
        const float ex = clip[2 * e], ey = clip[2 * e + 1];
        const float fx = clip[2 * ((e + 1) % 3)], fy = clip[2 * ((e + 1) % 3) + 1];
        out.clear();
        const size_t m = in.size() / 2;
        for (size_t k = 0; k < m; ++k) {
          const float ax = in[2 * k], ay = in[2 * k + 1];
          const float bx = in[2 * ((k + 1) % m)], by = in[2 * ((k + 1) % m) + 1];
          const float da = cross(ex, ey, fx, fy, ax, ay), db = cross(ex, ey, fx, fy, bx, by);
          if (da >= 0) out.insert(out.end(), {ax, ay});
          // The edge is crossed between the two points. Their signs differ, so da - db cannot be
          // zero: with da = 3 and db = -1, s is 0.75.
          if ((da >= 0) != (db >= 0)) {
            const float s = da / (da - db);
            out.insert(out.end(), {ax + (bx - ax) * s, ay + (by - ay) * s});
          }
        }
        // The result for this edge becomes the input for the next one.
        in.swap(out);
      }
      const size_t m = in.size() / 2;
      if (m < 3) continue;
      // Indices of this part count from the vertices already written.
      const auto base = static_cast<uint16_t>(c->clippedVertices.size() / 2);
      const float u0 = uvs[i0 * stride], v0 = uvs[i0 * stride + 1];
      const float u1 = uvs[i1 * stride], v1 = uvs[i1 * stride + 1];
      const float u2 = uvs[i2 * stride], v2 = uvs[i2 * stride + 1];
      for (size_t k = 0; k < m; ++k) {
        const float x = in[2 * k], y = in[2 * k + 1];
        // Weights of the corners for the point: a is 1 at corner 0, b is 1 at corner 1, and g
        // takes the rest. Using them on the corner UVs keeps the texture in place at the cut.
        const float a = ((y1 - y2) * (x - x2) + (x2 - x1) * (y - y2)) / det;
        const float b = ((y2 - y0) * (x - x2) + (x0 - x2) * (y - y2)) / det;
        const float g = 1 - a - b;
        c->clippedVertices.insert(c->clippedVertices.end(), {x, y});
        c->clippedUVs.insert(c->clippedUVs.end(), {u0 * a + u1 * b + u2 * g, v0 * a + v1 * b + v2 * g});
      }
      // The part is convex, so a fan from its first vertex fills it: five vertices give three
      // triangles.
      for (size_t k = 1; k + 1 < m; ++k)
        c->clippedTriangles.insert(c->clippedTriangles.end(),
                                   {base, static_cast<uint16_t>(base + k), static_cast<uint16_t>(base + k + 1)});
    }
  }
}
