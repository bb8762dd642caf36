/*
 * Keeps the axis-aligned pixel box of an instance up to date and tests instances against each
 * other and against points, rectangles, ellipses and lines. The tests go from cheap to costly:
 * refresh a dirty box, reject by the box, fetch the sprite record, reject by the oriented box
 * where the sprite asks for it, then ask the skeleton or the mask hook if a precise answer is
 * wanted. Where no precise hook is set, the coarser answer stands; without the sprite lookup
 * nothing collides. Boxes store inclusive pixel edges, so the tests add 1 to right and bottom.
 */
#include "world/bbox.h"
#include "core/profile_regions.h"

#include <algorithm>
#include <cmath>

#include "core/float_int.h"

#include "world/collision.h"
#include "world/instance.h"
#include "world/skeleton_hooks.h"

CollisionSpriteHooks CollisionSprite_Hooks;
SkeletonHooks Skeleton_Hooks;
CInstance* CurrentDrawInstance = nullptr;
int32_t EventData_MapIndex = -1;

namespace {

constexpr float kPiF = 3.1415927f;

// Box edges stay one unit inside the integer range so that the edge + 1 and edge - 1 the
// tests form cannot overflow.
int32_t keepInside(int64_t e) {
  return static_cast<int32_t>(std::clamp<int64_t>(e, INT32_MIN + 1, INT32_MAX - 1));
}
int32_t boxEdge(double v, int32_t adjust = 0) {
  return keepInside(int64_t{Nearest(v)} + adjust);
}

// Sprite box edges relative to the origin, scaled but not rotated. A negative scale makes xa
// larger than xb, or ya larger than yb, so users have to take the min and max.
struct Extents {
  float xa, xb, ya, yb;
};

// The + 1 turns the inclusive far edge into an exclusive one. Left 0, right 15 and origin 8 give
// xa -8 and xb 8 at scale 1, a width of 16; at scale -1 they give 8 and -8.
Extents localExtents(const CInstance* inst, const CollisionSpriteInfo& s) {
  const float xs = inst->imageXScale, ys = inst->imageYScale;
  Extents e;
  e.xa = static_cast<float>(std::min(s.bboxLeft, s.bboxRight) - s.originX) * xs;
  e.xb = static_cast<float>(std::max(s.bboxLeft, s.bboxRight) - s.originX + 1) * xs;
  e.ya = static_cast<float>(std::min(s.bboxTop, s.bboxBottom) - s.originY) * ys;
  e.yb = static_cast<float>(std::max(s.bboxTop, s.bboxBottom) - s.originY + 1) * ys;
  return e;
}

// A sprite without frames has nothing to hit, so it counts as missing here, although
// Compute_BoundingBox still takes a box from it.
bool usableSprite(const CInstance* inst, CollisionSpriteInfo* info) {
  return CollisionSprite_Get(Instance_CollisionSprite(inst), info) && info->frameCount > 0;
}

// Copies the stored box as it is, so the box has to be fresh before this is called. The position
// is rounded to whole pixels.
MaskPlacement placement(const CInstance* inst, int32_t sprite) {
  MaskPlacement m;
  m.sprite = sprite;
  m.frame = Float_ToInt32(inst->imageIndex);
  m.left = inst->bboxLeft;
  m.top = inst->bboxTop;
  m.right = inst->bboxRight;
  m.bottom = inst->bboxBottom;
  m.x = Nearest(inst->x);
  m.y = Nearest(inst->y);
  m.xscale = inst->imageXScale;
  m.yscale = inst->imageYScale;
  m.angle = inst->imageAngle;
  return m;
}

// Gives the interval the four corners cover along the axis. Starting from corner 0 avoids any
// sentinel values.
void project(const OrientedBox& b, float ax, float ay, double* lo, double* hi) {
  *lo = *hi = b.x[0] * ax + b.y[0] * ay;
  for (int i = 1; i < 4; ++i) {
    double d = b.x[i] * ax + b.y[i] * ay;
    *lo = std::min(*lo, d);
    *hi = std::max(*hi, d);
  }
}

// The corners run around the outline, as OrientedBox::Axes needs: it takes the sides 0-1 and 1-2
// as neighbours.
OrientedBox rectangleBox(float x1, float y1, float x2, float y2) {
  return OrientedBox{{x1, x2, x2, x1}, {y1, y1, y2, y2}};
}

// A precise test of a skeletal instance goes to its skeleton (false: not skeletal).
bool skeletalInstance(const CInstance* inst, const CollisionSpriteInfo& s) {
  // A mask sprite other than the drawn sprite turns the skeleton off, because the pose belongs to
  // the drawn sprite.
  return s.skeletal && inst->skeletonState && Instance_CollisionSprite(inst) == inst->spriteIndex;
}

// The box stage shared by the rectangle, ellipse and line tests. A NaN corner meets nothing. The
// comparisons are exact (in double): a box edge past 2^24 would round as a float, and the
// collision tree, searched by the pixels the corners fall in, must pass every box this accepts.
bool boundsReject(const CInstance* inst, float x1, float y1, float x2, float y2) {
  if ((inst->flags & INST_DESTROYED) || std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2))
    return true;
  // The edges behave as half-open: with bboxRight 15, a shape starting at 15.9 still meets the box
  // and one starting at 16 does not. Min and max let the corners come in any order.
  return std::min(x1, x2) >= static_cast<double>(inst->bboxRight) + 1 ||
         static_cast<double>(inst->bboxLeft) > std::max(x1, x2) ||
         std::min(y1, y2) >= static_cast<double>(inst->bboxBottom) + 1 ||
         static_cast<double>(inst->bboxTop) > std::max(y1, y2);
}

}  // namespace

// Ties go to the even number in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. NaN and
// values outside the 32-bit range give 0; the negated comparison is what catches NaN.
int32_t Nearest(double v) {
  if (!(v >= -2147483648.5 && v <= 2147483647.5)) return 0;
  double r = std::nearbyint(v);
  // The first check admits 2147483647.5, which rounds up to 2147483648 and would not fit the cast.
  if (r < -2147483648.0 || r > 2147483647.0) return 0;
  return static_cast<int32_t>(r);
}

int32_t Instance_CollisionSprite(const CInstance* inst) {
  // A mask index of 0 or more overrides the drawn sprite; a negative one means no separate mask.
  return inst->maskIndex >= 0 ? inst->maskIndex : inst->spriteIndex;
}

bool CollisionSprite_Get(int32_t sprite, CollisionSpriteInfo* out) {
  return sprite >= 0 && CollisionSprite_Hooks.lookup && CollisionSprite_Hooks.lookup(sprite, out);
}

void Compute_BoundingBox(CInstance* inst, bool updateTree) {
  ProfileRegionScope region(PROFILE_ENGINE, PROF_COMPUTE_BOUNDING_BOX);
  // The tree entry was filed under these edges, so they are saved before being overwritten.
  const int32_t old[4] = {inst->bboxLeft, inst->bboxTop, inst->bboxRight, inst->bboxBottom};
  CollisionSpriteInfo s;
  if (!CollisionSprite_Get(Instance_CollisionSprite(inst), &s)) {
    // Without a sprite the box shrinks to the single pixel at the instance's position.
    inst->bboxLeft = inst->bboxRight = keepInside(Float_ToInt32(inst->x));
    inst->bboxTop = inst->bboxBottom = keepInside(Float_ToInt32(inst->y));
    inst->flags &= ~(INST_PRECISE_MASK | INST_BOX_DIRTY);
    return;
  }
  const float x = inst->x, y = inst->y;
  int32_t posed[4];
  // A posed skeleton supplies its own box; when the hook returns false, the sprite's rectangle is
  // used instead.
  if (s.skeletal && inst->skeletonState && Skeleton_Hooks.boundingBox &&
      Skeleton_Hooks.boundingBox(inst, posed)) {
    inst->bboxLeft = keepInside(posed[0]);
    inst->bboxTop = keepInside(posed[1]);
    inst->bboxRight = keepInside(posed[2]);
    inst->bboxBottom = keepInside(posed[3]);
  } else if (inst->imageAngle == 0.0f) {
    const float xs = inst->imageXScale, ys = inst->imageYScale;
    int32_t l = boxEdge(static_cast<float>(s.bboxLeft - s.originX) * xs + x);
    // The right edge is measured from the rounded left one, so the width does not flicker as x
    // moves by fractions. With box 0 to 15, origin 8 and x 10.4, l is 2 and r is 18, stored as 2
    // to 17. At scale -1, l is 18 and r is 2, and the swap gives the same box.
    int32_t r = boxEdge(static_cast<float>(s.bboxRight - s.bboxLeft + 1) * xs + static_cast<float>(l));
    if (l > r) std::swap(l, r);
    int32_t t = boxEdge(static_cast<float>(s.bboxTop - s.originY) * ys + y);
    int32_t b = boxEdge(static_cast<float>(s.bboxBottom - s.bboxTop + 1) * ys + static_cast<float>(t));
    if (t > b) std::swap(t, b);
    inst->bboxLeft = l;
    // r is exclusive up to here; the stored edge is the last pixel covered.
    inst->bboxRight = keepInside(int64_t{r} - 1);
    inst->bboxTop = t;
    inst->bboxBottom = keepInside(int64_t{b} - 1);
  } else {
    // Room y grows downwards while angles turn counter-clockwise, hence the minus before the sine
    // terms in top and bottom. For extents -8 to 8 by -4 to 4 at angle 90 and x 100, left is 96
    // and right is 104 - 1 = 103.
    const Extents e = localExtents(inst, s);
    const float rad = inst->imageAngle * kPiF / 180.0f;
    const float c = std::cos(rad), sn = std::sin(rad);
    // The cosine and sine terms vary independently over the four corners, so the sum of their
    // minima is the minimum over the corners.
    inst->bboxLeft = boxEdge(std::min(c * e.xa, c * e.xb) + x + std::min(sn * e.ya, sn * e.yb));
    inst->bboxRight = boxEdge(std::max(c * e.xa, c * e.xb) + x + std::max(sn * e.ya, sn * e.yb), -1);
    inst->bboxTop = boxEdge(std::min(c * e.ya, c * e.yb) + y - std::max(sn * e.xa, sn * e.xb));
    inst->bboxBottom = boxEdge(std::max(c * e.ya, c * e.yb) + y - std::min(sn * e.xa, sn * e.xb), -1);
  }
  if (s.precise)
    inst->flags |= INST_PRECISE_MASK;
  else
    inst->flags &= ~INST_PRECISE_MASK;
  inst->flags &= ~INST_BOX_DIRTY;
  // Comes last, so the tree gets the old edges together with a finished box that is no longer
  // marked dirty.
  if (updateTree) Instance_UpdateTreeEntry(inst, old);
}

void Instance_EnsureBox(CInstance* inst, bool updateTree) {
  // Boxes are computed lazily: changes only need to set the dirty flag, and the cost is paid at
  // the next test.
  if (inst->flags & INST_BOX_DIRTY) Compute_BoundingBox(inst, updateTree);
}

// Yields the unit normals of two neighbouring sides; the opposite sides are parallel and would add
// nothing. A side of length zero gives NaN, which fails the comparisons in the callers, so that
// axis separates nothing.
void OrientedBox::Axes(float ax[2], float ay[2]) const {
  for (int e = 0; e < 2; ++e) {
    const float dx = static_cast<float>(x[e + 1] - x[e]), dy = static_cast<float>(y[e + 1] - y[e]);
    const float len = std::sqrt(dx * dx + dy * dy);
    ax[e] = -dy / len;
    ay[e] = dx / len;
  }
}

// Separating-axis test: two rectangles are apart exactly when their intervals are disjoint along
// one of the four side normals. Intervals that merely touch count as apart.
bool OrientedBox::Overlaps(const OrientedBox& o) const {
  float ax[4], ay[4];
  Axes(ax, ay);
  o.Axes(ax + 2, ay + 2);
  for (int i = 0; i < 4; ++i) {
    double aLo, aHi, bLo, bHi;
    project(*this, ax[i], ay[i], &aLo, &aHi);
    project(o, ax[i], ay[i], &bLo, &bHi);
    if (aHi <= bLo || aLo >= bHi) return false;
  }
  return true;
}

// Squeezes x by ry / rx so that the ellipse becomes a circle of radius ry, which covers c - radius
// to c + radius on any unit axis. With rx 20 and ry 10, k is 0.5. A zero rx would make k infinite;
// Instance_CollidesEllipse sends flat shapes to the rectangle test before this.
bool OrientedBox::OverlapsEllipse(double cx, double cy, double rx, double ry) const {
  const double k = std::fabs(ry / rx);
  OrientedBox scaled = *this;
  for (double& v : scaled.x) v *= k;
  cx *= k;
  const double radius = std::fabs(ry);
  float ax[2], ay[2];
  scaled.Axes(ax, ay);
  for (int i = 0; i < 2; ++i) {
    double lo, hi;
    project(scaled, ax[i], ay[i], &lo, &hi);
    const double c = cx * ax[i] + cy * ay[i];
    if (c - radius >= hi || c + radius <= lo) return false;
  }
  return true;
}

bool OrientedBox::OverlapsSegment(double x1, double y1, double x2, double y2) const {
  float ax[3], ay[3];
  Axes(ax, ay);
  const float dx = static_cast<float>(x2 - x1), dy = static_cast<float>(y2 - y1);
  const float len = std::sqrt(dx * dx + dy * dy);
  // The third axis is the segment's own normal, on which both ends project to one value. A segment
  // of zero length has no normal, so (0, 1) stands in to avoid dividing by zero.
  ax[2] = len > 0 ? -dy / len : 0.0f;
  ay[2] = len > 0 ? dx / len : 1.0f;
  for (int i = 0; i < 3; ++i) {
    double lo, hi;
    project(*this, ax[i], ay[i], &lo, &hi);
    const double s1 = x1 * ax[i] + y1 * ay[i], s2 = x2 * ax[i] + y2 * ay[i];
    if (hi <= std::min(s1, s2) || std::max(s1, s2) <= lo) return false;
  }
  return true;
}

// Strict on all sides: a point exactly on an edge is outside.
bool OrientedBox::ContainsPoint(double px, double py) const {
  float ax[2], ay[2];
  Axes(ax, ay);
  for (int i = 0; i < 2; ++i) {
    double lo, hi;
    project(*this, ax[i], ay[i], &lo, &hi);
    const double p = px * ax[i] + py * ay[i];
    if (p >= hi || p <= lo) return false;
  }
  return true;
}

OrientedBox Instance_GetOrientedBox(const CInstance* inst) {
  CollisionSpriteInfo s;
  OrientedBox box{};
  // Without a sprite all corners stay at zero. The collision tests in this code check the sprite
  // first and do not get here in that case.
  if (!CollisionSprite_Get(Instance_CollisionSprite(inst), &s)) return box;
  const Extents e = localExtents(inst, s);
  // The angle is negated because y grows downwards; this matches the signs in Compute_BoundingBox.
  const float r = inst->imageAngle * -kPiF / 180.0f;
  const float c = std::cos(r), sn = std::sin(r);
  const float px[4] = {e.xa, e.xb, e.xb, e.xa}, py[4] = {e.ya, e.ya, e.yb, e.yb};
  for (int i = 0; i < 4; ++i) {
    // The half-unit shift puts whole pixel coordinates inside the edges. Extents -8 to 8 at x 10
    // give 1.5 to 17.5, which holds pixels 2 to 17, the same as the upright box.
    box.x[i] = static_cast<double>(c * px[i] - sn * py[i] + inst->x - 0.5f);
    box.y[i] = static_cast<double>(c * py[i] + sn * px[i] + inst->y - 0.5f);
  }
  return box;
}

bool Collision_Instance(CInstance* a, CInstance* b, bool precise, bool refresh) {
  ProfileRegionScope region(PROFILE_ENGINE, PROF_COLLISION_INSTANCE);
  if (a == b || (a->flags & INST_DESTROYED) || (b->flags & INST_DESTROYED)) return false;
  // A caller passing false has to make sure that both boxes are already fresh.
  if (refresh) {
    Instance_EnsureBox(b, true);
    Instance_EnsureBox(a, true);
  }
  // Inclusive boxes: a right edge of 17 meets a left edge of 17 but not 18. The + 1 cannot
  // overflow because keepInside bounds the stored edges.
  if (!(b->bboxLeft < a->bboxRight + 1 && b->bboxRight >= a->bboxLeft && b->bboxTop < a->bboxBottom + 1 &&
        b->bboxBottom >= a->bboxTop))
    return false;
  CollisionSpriteInfo sa, sb;
  if (!usableSprite(a, &sa) || !usableSprite(b, &sb)) return false;
  // One precise sprite is enough to ask for the finer test of the pair.
  const bool anyPrecise = precise && (sa.precise || sb.precise);
  // A skeleton's oriented box would come from the sprite record, which says nothing of its pose.
  const bool skeletal = skeletalInstance(a, sa) || skeletalInstance(b, sb);
  // Also done ahead of a mask test, where it spares the pixel work for rotated instances whose
  // upright boxes overlap but whose outlines do not.
  if (!skeletal && (sa.rotatedRect || sb.rotatedRect || anyPrecise)) {
    if (!Instance_GetOrientedBox(a).Overlaps(Instance_GetOrientedBox(b))) return false;
  }
  if (anyPrecise && skeletal && Skeleton_Hooks.collidesInstance) {
    CurrentDrawScope scope(a);
    return Skeleton_Hooks.collidesInstance(a, b);
  }
  // A skeletal pair also lands here when no skeleton hook is set. Without a mask hook the box
  // result stands.
  if (anyPrecise && CollisionSprite_Hooks.masksOverlap)
    return CollisionSprite_Hooks.masksOverlap(placement(a, Instance_CollisionSprite(a)),
                                              placement(b, Instance_CollisionSprite(b)));
  return true;
}

bool Instance_CollidesPoint(CInstance* inst, float px, float py, bool precise) {
  Instance_EnsureBox(inst, true);
  // Written so that a NaN coordinate, which passes no comparison, lies in no box.
  if (!(px < static_cast<double>(inst->bboxRight) + 1 && px >= static_cast<double>(inst->bboxLeft) &&
        py < static_cast<double>(inst->bboxBottom) + 1 && py >= static_cast<double>(inst->bboxTop)) ||
      (inst->flags & INST_DESTROYED))
    return false;
  CollisionSpriteInfo s;
  if (!usableSprite(inst, &s)) return false;
  // The upright box of a rotated instance has empty corners; this rules out points that lie in
  // them.
  if (s.rotatedRect && !Instance_GetOrientedBox(inst).ContainsPoint(px, py)) return false;
  if (precise && s.precise && skeletalInstance(inst, s) && Skeleton_Hooks.collidesPoint) {
    CurrentDrawScope scope(inst);
    return Skeleton_Hooks.collidesPoint(inst, px, py);
  }
  if (!precise || !s.precise || !CollisionSprite_Hooks.maskContainsPoint) return true;
  // The mask is tested at a whole pixel, so (10.4, 7.6) is looked up as (10, 8).
  return CollisionSprite_Hooks.maskContainsPoint(placement(inst, Instance_CollisionSprite(inst)), Nearest(px),
                                                 Nearest(py));
}

bool Instance_CollidesRectangle(CInstance* inst, float x1, float y1, float x2, float y2, bool precise) {
  Instance_EnsureBox(inst, true);
  if (boundsReject(inst, x1, y1, x2, y2)) return false;
  CollisionSpriteInfo s;
  if (!usableSprite(inst, &s)) return false;
  if (s.rotatedRect && !Instance_GetOrientedBox(inst).Overlaps(rectangleBox(x1, y1, x2, y2))) return false;
  // Uses the flag that Compute_BoundingBox copied from the sprite record, which is why the box has
  // to be refreshed first.
  if (precise && (inst->flags & INST_PRECISE_MASK) && skeletalInstance(inst, s) &&
      Skeleton_Hooks.collidesRectangle) {
    CurrentDrawScope scope(inst);
    return Skeleton_Hooks.collidesRectangle(inst, x1, y1, x2, y2);
  }
  if (!precise || !(inst->flags & INST_PRECISE_MASK) || !CollisionSprite_Hooks.maskOverlapsRectangle)
    return true;
  // The mask hook gets the corners sorted and rounded, so callers may pass any two opposite
  // corners.
  return CollisionSprite_Hooks.maskOverlapsRectangle(placement(inst, Instance_CollisionSprite(inst)),
                                                     Nearest(std::min(x1, x2)), Nearest(std::min(y1, y2)),
                                                     Nearest(std::max(x1, x2)), Nearest(std::max(y1, y2)));
}

bool Instance_CollidesEllipse(CInstance* inst, float x1, float y1, float x2, float y2, bool precise) {
  Instance_EnsureBox(inst, true);
  if (boundsReject(inst, x1, y1, x2, y2)) return false;
  // A shape that rounds to no width or height is handled as a rectangle, which also keeps zero
  // radii out of the ellipse formulas.
  if (Nearest(x1) == Nearest(x2) || Nearest(y1) == Nearest(y2))
    return Instance_CollidesRectangle(inst, x1, y1, x2, y2, precise);
  const int32_t m = Nearest(std::min(x1, x2)), o = Nearest(std::min(y1, y2));
  const int32_t r = Nearest(std::max(x1, x2)), t = Nearest(std::max(y1, y2));
  const float cxf = (x1 + x2) * 0.5f, cyf = (y1 + y2) * 0.5f;
  const bool centreX =
      cxf >= static_cast<float>(inst->bboxLeft) && cxf <= static_cast<float>(inst->bboxRight);
  const bool centreY =
      cyf >= static_cast<float>(inst->bboxTop) && cyf <= static_cast<float>(inst->bboxBottom);
  // With the centre outside both spans, the box lies diagonally off it and its nearest point is a
  // corner, so some corner has to be inside. For an ellipse from 0 to 20 on both axes, a corner at
  // (16, 16) gives 0.36 + 0.36 = 0.72 and passes, while (18, 18) gives 0.64 + 0.64 = 1.28 and
  // fails.
  if (!centreX && !centreY) {
    // Sums and spans of two saturated edges need more than 32 bits.
    const int64_t rx = (int64_t{r} - m) / 2, cx = (int64_t{r} + m) / 2, ry = (int64_t{t} - o) / 2,
                  cy = (int64_t{t} + o) / 2;
    const int32_t cornersX[4] = {inst->bboxLeft, inst->bboxLeft, inst->bboxRight, inst->bboxRight};
    const int32_t cornersY[4] = {inst->bboxTop, inst->bboxBottom, inst->bboxTop, inst->bboxBottom};
    bool inside = false;
    for (int i = 0; i < 4 && !inside; ++i) {
      const double dx =
          (static_cast<double>(cornersX[i]) - static_cast<double>(cx)) / static_cast<double>(rx);
      const double dy =
          (static_cast<double>(cornersY[i]) - static_cast<double>(cy)) / static_cast<double>(ry);
      inside = dx * dx + dy * dy <= 1.0;  // a zero half extent gives inf or NaN: outside
    }
    if (!inside) return false;
  }
  CollisionSpriteInfo s;
  if (!usableSprite(inst, &s)) return false;
  if (s.rotatedRect &&
      !Instance_GetOrientedBox(inst).OverlapsEllipse((x1 + x2) / 2.0, (y1 + y2) / 2.0,
                                                     std::fabs(x1 - x2) / 2.0, std::fabs(y2 - y1) / 2.0))
    return false;
  if (precise && (inst->flags & INST_PRECISE_MASK) && skeletalInstance(inst, s) &&
      Skeleton_Hooks.collidesEllipse) {
    CurrentDrawScope scope(inst);
    // The order is left, top, right, bottom, already sorted and rounded.
    const int32_t rect[4] = {m, o, r, t};
    return Skeleton_Hooks.collidesEllipse(inst, rect);
  }
  if (!precise || !(inst->flags & INST_PRECISE_MASK) || !CollisionSprite_Hooks.maskOverlapsEllipse)
    return true;
  return CollisionSprite_Hooks.maskOverlapsEllipse(placement(inst, Instance_CollisionSprite(inst)), m, o, r,
                                                   t);
}

bool Instance_CollidesLine(CInstance* inst, float x1, float y1, float x2, float y2, bool precise) {
  Instance_EnsureBox(inst, true);
  // The clipping below changes the ends; the skeleton test is given the line as the caller passed
  // it.
  const float sx1 = x1, sy1 = y1, sx2 = x2, sy2 = y2;
  if (boundsReject(inst, x1, y1, x2, y2)) return false;
  // Both clipping steps rely on x1 being the left end; y is swapped along with x to keep the same
  // line.
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const float left = static_cast<float>(inst->bboxLeft), right1 = static_cast<float>(inst->bboxRight + 1);
  if (left > x1) {
    // The + 1 keeps the divisor at 1 or more for a vertical line. For (0, 0) to (9, 9) and left 5,
    // k is 10 / 10 and the start moves to (5, 5).
    const float k = (y2 - y1 + 1) / (x2 - x1 + 1);
    y1 += k * (left - x1);
    x1 = left;
  }
  if (x2 > right1) {
    // The slope is taken again from the start as clipped so far. With the line now from (5, 5) to
    // (9, 9) and right1 8, k is 5 / 5 and the end moves to (8, 8).
    const float k = (y2 - y1 + 1) / (x2 - x1 + 1);
    y2 += k * (right1 - x2);
    x2 = right1;
  }
  const float top = static_cast<float>(inst->bboxTop), bottom1 = static_cast<float>(inst->bboxBottom + 1);
  // After clipping in x, a line whose ends both lie above or both below the box cannot cross it.
  if ((y1 < top && y2 < top) || (y1 >= bottom1 && y2 >= bottom1)) return false;
  CollisionSpriteInfo s;
  if (!usableSprite(inst, &s)) return false;
  if (s.rotatedRect && !Instance_GetOrientedBox(inst).OverlapsSegment(x1, y1, x2, y2)) return false;
  if (precise && (inst->flags & INST_PRECISE_MASK) && skeletalInstance(inst, s) &&
      Skeleton_Hooks.collidesLine) {
    CurrentDrawScope scope(inst);
    return Skeleton_Hooks.collidesLine(inst, sx1, sy1, sx2, sy2);
  }
  if (!precise || !(inst->flags & INST_PRECISE_MASK) || !CollisionSprite_Hooks.maskOverlapsLine) return true;
  // The mask gets the clipped, rounded ends, running from left to right.
  return CollisionSprite_Hooks.maskOverlapsLine(placement(inst, Instance_CollisionSprite(inst)), Nearest(x1),
                                                Nearest(y1), Nearest(x2), Nearest(y2));
}
