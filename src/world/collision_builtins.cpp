/*
 * Unpacks script arguments, hands the geometry to the instance queries or works it out in place,
 * and writes the answer into result. Each query comes in two forms that call the same query
 * function: the plain form passes a null hit list and returns one id, or -4 for no hit, while the
 * list form goes through listForm and returns a count. Placement and position tests answer 1 or 0,
 * and the two shape tests that start from a rectangle and a circle or triangle, like the one for
 * two rectangles, answer 0 for apart, 1 for fully inside and 2 for partly overlapping. Nothing is
 * kept here between calls.
 */
#include "world/collision_builtins.h"

#include <algorithm>
#include <cmath>

#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "world/bbox.h"
#include "world/instance.h"
#include "world/instance_query.h"
#include "world/object_type.h"

namespace {

// Gives null both for a null object and for one of another kind, so callers need a single null
// test before they touch instance fields.
CInstance* asInstance(VXObjectBase* o) {
  return o && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
}

// The old value is released before it is overwritten; assigning first would lose whatever it still
// held.
void setReal(RValue& r, double v) {
  RValue_Release(&r);
  r = RValue_Real(v);
}

// A null instance becomes -4, the same value F_PlaceMeeting treats as a target that can't be met.
void setId(RValue& r, const CInstance* inst) {
  setReal(r, inst ? inst->id : -4);
}

float F(RValue* args, int i) {
  return RValue_ArgFloat(args, i);
}

// The list forms: list first (a bad index reports and leaves the result unset), then the query
// collecting every hit, the count as the result and the ids moved into the list.
template <typename Query>
void listForm(RValue& result, RValue* args, int listArg, float refX, float refY, Query&& query) {
  // The sort flag's place is tied to the list's: it is read from listArg + 1, so a built-in with
  // its list at argument 5 has the flag at 6.
  const int32_t listIndex = RValue_ArgInt32(args, listArg);
  if (!DSList_FromIndex(listIndex)) return;
  // Hits are gathered here first, so the script's list isn't touched until the query has finished.
  InstanceHits hits;
  query(&hits);
  setReal(result, static_cast<double>(hits.size()));
  // refX and refY go along with the flag as the reference point: the centre for points, circles
  // and boxes, the first end for lines.
  AddInstancesToList(hits, listIndex, RValue_ArgBool(args, listArg + 1), refX, refY);
}

// Turns -1 and -2 into the id of self or other. When that object isn't an instance the number
// comes back unchanged, as does every other target.
int32_t resolveSelfOther(int32_t target, VXObjectBase* self, VXObjectBase* other) {
  if (target == -1)
    if (CInstance* i = asInstance(self)) return i->id;
  if (target == -2)
    if (CInstance* i = asInstance(other)) return i->id;
  return target;
}

}  // namespace

void F_CollisionPoint(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  setId(result, PointQuery(self, F(args, 0), F(args, 1), RValue_ArgInt32(args, 2), RValue_ArgBool(args, 3),
                           RValue_ArgBool(args, 4), nullptr));
}

void F_CollisionPointList(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  const float x = F(args, 0), y = F(args, 1);
  // The lambda may capture the locals by reference because listForm runs it before returning.
  listForm(result, args, 5, x, y, [&](InstanceHits* hits) {
    PointQuery(self, x, y, RValue_ArgInt32(args, 2), RValue_ArgBool(args, 3), RValue_ArgBool(args, 4), hits);
  });
}

void F_CollisionRectangle(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  setId(result, RectangleQuery(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3), RValue_ArgInt32(args, 4),
                               RValue_ArgBool(args, 5), RValue_ArgBool(args, 6), nullptr));
}

void F_CollisionRectangleList(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  // The reference point is the midpoint of the corners, so it is the same whichever opposite
  // corners are given: 10 and 30 give 20 either way.
  listForm(result, args, 7, (x1 + x2) * 0.5f, (y1 + y2) * 0.5f, [&](InstanceHits* hits) {
    RectangleQuery(self, x1, y1, x2, y2, RValue_ArgInt32(args, 4), RValue_ArgBool(args, 5),
                   RValue_ArgBool(args, 6), hits);
  });
}

void F_CollisionCircle(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  // A circle is queried as the ellipse filling its bounding square: centre (100, 50) with radius
  // 10 becomes the box from (90, 40) to (110, 60).
  const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
  setId(result, EllipseQuery(self, x - r, y - r, x + r, y + r, RValue_ArgInt32(args, 3),
                             RValue_ArgBool(args, 4), RValue_ArgBool(args, 5), nullptr));
}

void F_CollisionCircleList(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
  listForm(result, args, 6, x, y, [&](InstanceHits* hits) {
    EllipseQuery(self, x - r, y - r, x + r, y + r, RValue_ArgInt32(args, 3), RValue_ArgBool(args, 4),
                 RValue_ArgBool(args, 5), hits);
  });
}

void F_CollisionEllipse(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  setId(result, EllipseQuery(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3), RValue_ArgInt32(args, 4),
                             RValue_ArgBool(args, 5), RValue_ArgBool(args, 6), nullptr));
}

void F_CollisionEllipseList(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  listForm(result, args, 7, (x1 + x2) * 0.5f, (y1 + y2) * 0.5f, [&](InstanceHits* hits) {
    EllipseQuery(self, x1, y1, x2, y2, RValue_ArgInt32(args, 4), RValue_ArgBool(args, 5),
                 RValue_ArgBool(args, 6), hits);
  });
}

void F_CollisionLine(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  setId(result, LineQuery(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3), RValue_ArgInt32(args, 4),
                          RValue_ArgBool(args, 5), RValue_ArgBool(args, 6), nullptr));
}

void F_CollisionLineList(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  // A line is measured from its starting end, not its middle, so swapping the ends changes the
  // reference point.
  listForm(result, args, 7, x1, y1, [&](InstanceHits* hits) {
    LineQuery(self, x1, y1, x2, y2, RValue_ArgInt32(args, 4), RValue_ArgBool(args, 5),
              RValue_ArgBool(args, 6), hits);
  });
}

void F_DistanceToObject(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args) {
  // Both the starting value and the ceiling: with no live target, or when self isn't an instance,
  // the result is 1000000.
  float best = 1000000.0f;
  CInstance* me = asInstance(self);
  CTargetIterator it;
  for (it.Init(RValue_ArgInt32(args, 0), self, other); VXObjectBase* o = it.Current(); it.Next()) {
    CInstance* i = asInstance(o);
    if (!i || !i->IsLive() || !me) continue;
    best = std::min(best, InstanceBoxDistance(i, me));
  }
  setReal(result, best);
}

void F_DistanceToPoint(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  CInstance* me = asInstance(self);
  if (!me) return setReal(result, 0);
  const double x = RValue_ArgReal(args, 0), y = RValue_ArgReal(args, 1);
  // Must come before the bbox fields are read below, since they are used directly from the
  // instance.
  Instance_EnsureBox(me, true);
  // Gap to the nearer vertical side, or 0 between them. With sides at 10 and 20, x = 5 gives -5
  // and x = 23 gives 3; the sign vanishes when squared. A point inside the box on both axes is
  // therefore at distance 0.
  const double dx = x < me->bboxLeft ? x - me->bboxLeft : x > me->bboxRight ? x - me->bboxRight : 0;
  const double dy = y < me->bboxTop ? y - me->bboxTop : y > me->bboxBottom ? y - me->bboxBottom : 0;
  setReal(result, std::sqrt(dx * dx + dy * dy));
}

void F_PlaceEmpty(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  // The target is optional, so argc has to be checked before args[2] is read; without it the call
  // uses -3, as F_PositionEmpty does.
  const int32_t target = argc > 2 ? RValue_ArgInt32(args, 2) : -3;
  setReal(result, PlaceEmptyCore(self, F(args, 0), F(args, 1), target) ? 1 : 0);
}

void F_PlaceFree(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  setReal(result, PlaceFreeCore(self, F(args, 0), F(args, 1)) ? 1 : 0);
}

void F_PlaceMeeting(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args) {
  const float x = F(args, 0), y = F(args, 1);
  const int32_t target = resolveSelfOther(RValue_ArgInt32(args, 2), self, other);
  // Answered here without running the core test, after self and other have been resolved.
  if (target == -4) return setReal(result, 0);
  setReal(result, PlaceMeetingCore(self, target, x, y) ? 1 : 0);
}

void F_PlaceSnapped(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  CInstance* me = asInstance(self);
  // Set first, so that each early return below leaves 0 as the answer.
  setReal(result, 0);
  if (!me) return;
  const double h = RValue_ArgReal(args, 0), v = RValue_ArgReal(args, 1);
  if (h > 0 && std::fabs(me->x - Nearest(me->x / h) * h) >= 0.001) return;
  if (v > 0 && std::fabs(me->y - Nearest(me->y / v) * v) >= 0.001) return;
  setReal(result, 1);
}

// Acts on whatever is at the point and leaves result untouched, as F_PositionDestroy does.
void F_PositionChange(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  ChangeInstancesAtPoint(F(args, 0), F(args, 1), RValue_ArgInt32(args, 2), RValue_ArgBool(args, 3));
}

void F_PositionDestroy(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  DestroyInstancesAtPoint(F(args, 0), F(args, 1));
}

void F_PositionEmpty(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  // The answer is inverted: a hit gives 0.
  setReal(result, AnyInstanceAtPoint(F(args, 0), F(args, 1), -3) ? 0 : 1);
}

void F_PositionMeeting(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args) {
  const int32_t target = resolveSelfOther(RValue_ArgInt32(args, 2), self, other);
  const bool hit = position_meeting_Direct(self, other, F(args, 0), F(args, 1), target);
  // The result is a boolean value and not a real, so setReal can't be used and the release is done
  // by hand.
  RValue_Release(&result);
  result = RValue_Bool(hit);
}

void F_PointInCircle(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  const float dx = F(args, 0) - F(args, 2), dy = F(args, 1) - F(args, 3);
  // The rim counts as inside: an offset of (3, 4) with radius 5 gives 5 <= 5, so 1.
  setReal(result, std::sqrt(dx * dx + dy * dy) <= F(args, 4) ? 1 : 0);
}

void F_PointInRectangle(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  const float px = F(args, 0), py = F(args, 1);
  // Edges are included. The corners aren't reordered, so the first must be the left and top one;
  // with x1 greater than x2 no px can satisfy both tests.
  setReal(result, px >= F(args, 2) && px <= F(args, 4) && py >= F(args, 3) && py <= F(args, 5) ? 1 : 0);
}

void F_PointInTriangle(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  setReal(result, PointInTriangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                  F(args, 6), F(args, 7))
                      ? 1
                      : 0);
}

void F_RectangleInCircle(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  const float x1 = F(args, 0), y1 = F(args, 1), x2 = F(args, 2), y2 = F(args, 3);
  const float cx = F(args, 4), cy = F(args, 5), r = F(args, 6);
  // Clamps the centre to the rectangle to find the rectangle's closest point, which relies on x1
  // <= x2 and y1 <= y2.
  const float nx = std::min(x2, std::max(x1, cx)), ny = std::min(y2, std::max(y1, cy));
  auto inside = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
  if ((nx - cx) * (nx - cx) + (ny - cy) * (ny - cy) > r * r) return setReal(result, 0);
  // The circle is convex, so four corners inside mean the whole rectangle is. For the box (0, 0)
  // to (10, 10) and centre (5, 5), each corner is at squared distance 50: radius 8 (64) gives 1,
  // radius 6 (36) gives 2.
  setReal(result, inside(x1, y1) && inside(x2, y1) && inside(x2, y2) && inside(x1, y2) ? 1 : 2);
}

void F_RectangleInRectangle(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  // Both rectangles are put in order first, so opposite corners may be passed either way round.
  const float sx1 = std::min(F(args, 0), F(args, 2)), sx2 = std::max(F(args, 0), F(args, 2));
  const float sy1 = std::min(F(args, 1), F(args, 3)), sy2 = std::max(F(args, 1), F(args, 3));
  const float dx1 = std::min(F(args, 4), F(args, 6)), dx2 = std::max(F(args, 4), F(args, 6));
  const float dy1 = std::min(F(args, 5), F(args, 7)), dy2 = std::max(F(args, 5), F(args, 7));
  if (sx1 >= dx1 && sx2 <= dx2 && sy1 >= dy1 && sy2 <= dy2) return setReal(result, 1);
  // Touching edges count as overlap: spans 0 to 10 and 10 to 20 meet at 10 and give 2. A first
  // rectangle that encloses the second also gives 2.
  setReal(result, sx1 <= dx2 && sx2 >= dx1 && sy1 <= dy2 && sy2 >= dy1 ? 2 : 0);
}

void F_RectangleInTriangle(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  const float sx1 = F(args, 0), sy1 = F(args, 1), sx2 = F(args, 2), sy2 = F(args, 3);
  const float t[6] = {F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8), F(args, 9)};
  const float rect[8] = {sx1, sy1, sx2, sy1, sx2, sy2, sx1, sy2};
  // Counts the rectangle's corners inside the triangle; all four settle containment because a
  // triangle is convex.
  int in = 0;
  for (int i = 0; i < 4; ++i)
    in += PointInTriangle(rect[2 * i], rect[2 * i + 1], t[0], t[1], t[2], t[3], t[4], t[5]);
  if (in == 4) return setReal(result, 1);
  if (in > 0) return setReal(result, 2);
  // No corner inside doesn't mean apart: the triangle may lie within the rectangle or cross its
  // sides. These are the rectangle's two axes and a perpendicular to each triangle edge; their
  // lengths don't matter, as spans are compared on the same axis.
  const float axes[5][2] = {{0, 1},
                            {1, 0},
                            {-(t[3] - t[1]), t[2] - t[0]},
                            {-(t[5] - t[3]), t[4] - t[2]},
                            {-(t[1] - t[5]), t[0] - t[4]}};
  for (const auto& a : axes) {
    float tmin, tmax, rmin, rmax;
    ProjectPointsOnAxis(t, 3, a[0], a[1], &tmin, &tmax);
    ProjectPointsOnAxis(rect, 4, a[0], a[1], &rmin, &rmax);
    // One axis with separate spans proves the shapes apart. Spans that only touch count as
    // separate here, unlike in F_RectangleInRectangle.
    if (tmin >= rmax || rmin >= tmax) return setReal(result, 0);
  }
  setReal(result, 2);
}
