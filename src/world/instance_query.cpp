/*
 * Finds instances by shape, by trying the caller at a place, by point, by distance and by count.
 * Query_PrepareTarget decides how: -1 means nothing can match, 1 that the collision tree can be
 * used, 2 that the target should be walked directly. It also inserts instances into the tree and
 * marks their objects, so asking changes shared state. Visitors then filter the candidates and
 * either stop at the first hit or fill a list. The F_ functions wrap the queries for scripts, and
 * Query_InstallMotionHooks hands some of them to motion planning.
 */
#include "core/float_int.h"
#include "world/instance_query.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "world/bbox.h"
#include "world/collision.h"
#include "world/game_header.h"
#include "world/instance.h"
#include "world/instance_commands.h"
#include "world/motion_planning_hooks.h"
#include "world/object_type.h"
#include "world/pending_lists.h"
#include "world/room.h"

namespace {

CInstance* asInstance(VXObjectBase* o) {
  return o && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
}

void setReal(RValue& r, double v) {
  RValue_Release(&r);
  r = RValue_Real(v);
}

// Scripts get -4 when there is no instance.
void setId(RValue& r, const CInstance* inst) {
  setReal(r, inst ? inst->id : -4);
}

// Walks the live instances of a target in walk order; f returns false to stop.
template <typename F>
void walkTarget(int32_t target, F&& f) {
  if (!CurrentRoom) return;
  if (target == -3) {
    for (CInstance* i = CurrentRoom->activeInstances.first; i;) {
      // Taken before f is called, so the walk does not depend on the links of an instance f has
      // dealt with.
      CInstance* next = i->nextInRoom;
      if (i->IsLive() && !f(i)) return;
      i = next;
    }
  } else if (target >= 100000) {
    // An id needs one lookup, and f runs at most once for it.
    CInstance* i = InstanceIdMap::Find(target);
    if (i && i->IsLive()) f(i);
  } else if (CObjectType* t = ObjectTable_Get(target)) {
    // allInstances also holds the instances of descendant objects, so a parent target finds those
    // of its children.
    for (SLinkedList::Node* n = t->allInstances.head; n;) {
      SLinkedList::Node* next = n->next;
      if (n->item->IsLive() && !f(n->item)) return;
      n = next;
    }
  }
}

// The pixel column (or row) that holds v, saturated at the ends of the int32 range. Tree searches
// convert their corners so, and then pass exactly the boxes whose pixels the shape's bounds reach;
// truncation toward zero would move a negative fraction a pixel right.
int32_t pixelOf(float v) { return Float_ToInt32(std::floor(v)); }

bool anyNaN(float a, float b, float c, float d) {
  return std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d);
}

// The shared body of the shape queries.
struct ShapeSearch {
  CInstance* self;
  int32_t target;
  bool notme;
  // When set, each hit is added and the search goes on; when null, the first hit goes into found
  // and ends the search.
  InstanceHits* list;
  CInstance* found = nullptr;
  // A plain function pointer, so the lambdas given for it capture nothing and read the corners and
  // prec from s.
  bool (*test)(CInstance* inst, const ShapeSearch& s);
  float x1, y1, x2, y2;
  bool prec;
};

// Serves both the tree search and the walk: true asks for the next instance, false stops. The
// target is tested here because the tree hands over whatever lies in the rectangle, whichever
// object it belongs to.
bool visitShape(CInstance* inst, void* ctx) {
  auto& s = *static_cast<ShapeSearch*>(ctx);
  if (!inst->IsLive() || inst->objectKind != OBJECT_KIND_INSTANCE || !Query_TargetMatches(inst, s.target))
    return true;
  if (s.notme && inst == s.self) return true;
  if (!s.test(inst, s)) return true;
  if (s.list) {
    s.list->push_back(inst);
    return true;
  }
  s.found = inst;
  return false;
}

// Returns the first hit, or null when nothing matched. It is also null whenever s.list is set, as
// the hits are then only in the list.
CInstance* runShape(ShapeSearch& s, bool mayUseTree) {
  if (!CurrentRoom) return nullptr;
  // The only instance asked for is the caller, which notme rules out.
  if (s.notme && s.self && s.target == s.self->id) return nullptr;
  const int32_t how = Query_PrepareTarget(s.target);
  if (how == -1) return nullptr;
  if (how == 1 && mayUseTree && CollisionTree()) {
    // The shape tests see no instance at a NaN corner.
    if (anyNaN(s.x1, s.y1, s.x2, s.y2)) return nullptr;
    // Instances that moved since they were put in the tree must be brought up to date, or the
    // search would miss them at their new place.
    RTree_RefreshMoved();
    // A line is searched by its bounds too: its clipping is left to the instance test alone, so
    // the tree passes over nothing the walk would find.
    const RTreeRect r{pixelOf(std::min(s.x1, s.x2)), pixelOf(std::min(s.y1, s.y2)),
                      pixelOf(std::max(s.x1, s.x2)), pixelOf(std::max(s.y1, s.y2))};
    // The rectangle has its corners sorted and runs over whole pixels: x1 = 10.7 and x2 = 3.2
    // search columns 3 to 10. It only picks candidates; visitShape tests them with the unrounded
    // corners.
    CollisionTree_Search(r, visitShape, &s);
    return s.found;
  }
  walkTarget(s.target, [&](CInstance* inst) { return visitShape(inst, &s); });
  return s.found;
}

ShapeSearch shape(VXObjectBase* self, float x1, float y1, float x2, float y2, int32_t target, bool prec,
                  bool notme, InstanceHits* list, bool (*test)(CInstance*, const ShapeSearch&)) {
  // Filled by position, so this must follow the field order of ShapeSearch; the nullptr is found.
  ShapeSearch s{asInstance(self), target, notme, list, nullptr, test, x1, y1, x2, y2, prec};
  return s;
}

struct PlaceSearch {
  CInstance* self;
  int32_t target;
  InstanceHits* list;
  CInstance* found;
  // Looks for INST_SOLID and ignores target.
  bool solidOnly;
  // Also passes over another record that carries the caller's id.
  bool skipSameId;
};

// The caller must already stand at the place asked about, as placeSearch arranges, since
// Collision_Instance is given the two instances as they are.
bool visitPlace(CInstance* inst, void* ctx) {
  auto& s = *static_cast<PlaceSearch*>(ctx);
  if (inst == s.self || !inst->IsLive() || inst->objectKind != OBJECT_KIND_INSTANCE) return true;
  if (s.skipSameId && inst->id == s.self->id) return true;
  if (s.solidOnly ? !(inst->flags & INST_SOLID) : !Query_TargetMatches(inst, s.target)) return true;
  if (!Collision_Instance(inst, s.self, true, false)) return true;
  if (s.list) {
    s.list->push_back(inst);
    return true;
  }
  s.found = inst;
  return false;
}

// Raises the error itself, so callers only return their neutral answer when this gives null.
CInstance* selfInstance(VXObjectBase* self) {
  CInstance* inst = asInstance(self);
  if (!inst) Runtime_FatalError("current self is not an instance");
  return inst;
}

// Puts the caller at (x, y), runs the search and puts it back.
CInstance* placeSearch(CInstance* self, float x, float y, PlaceSearch& s, bool restoreBox) {
  // A solid search has no target to prepare and takes the tree path. The early return below comes
  // before the caller is moved, so there is nothing to undo.
  const int32_t how = s.solidOnly ? 1 : Query_PrepareTarget(s.target);
  if (how == -1) return nullptr;
  const float ox = self->x, oy = self->y;
  if (how == 1) {
    // Done while the caller is still at its real position, so that the tree is current and the box
    // saved below is the real one.
    RTree_RefreshMoved();
    Instance_EnsureBox(self, true);
    const int32_t box[4] = {self->bboxLeft, self->bboxTop, self->bboxRight, self->bboxBottom};
    self->SetPosition(x, y);
    // The box has to follow the move, or the search would use the rectangle of the old place.
    Instance_EnsureBox(self, s.solidOnly);
    CollisionTree_Search(Instance_TreeRect(self), visitPlace, &s);
    // Put back from the saved values, not by subtracting an offset, so no rounding error stays
    // behind.
    self->SetPosition(ox, oy);
    // Makes the four edges describe the original position again; the empty and free tests ask not
    // to have this done.
    if (restoreBox && !s.solidOnly) {
      self->bboxLeft = box[0];
      self->bboxTop = box[1];
      self->bboxRight = box[2];
      self->bboxBottom = box[3];
    }
    return s.found;
  }
  self->SetPosition(x, y);
  walkTarget(s.target, [&](CInstance* inst) {
    // walkTarget has already checked that the instance is live, so only the caller and its id
    // remain to be ruled out.
    if (inst == self) return true;
    if (s.skipSameId && inst->id == self->id) return true;
    if (!Collision_Instance(inst, self, true, true)) return true;
    if (s.list) {
      s.list->push_back(inst);
      return true;
    }
    s.found = inst;
    return false;
  });
  self->SetPosition(ox, oy);
  return s.found;
}

// Instances already in the tree are skipped, so repeated calls add no duplicates. With needShape,
// those without a collision sprite stay out; a query for one object adds them regardless.
void insertForQuery(CInstance* inst, bool needShape) {
  if (!inst->IsLive() || (inst->flags & INST_IN_COLLISION_TREE)) return;
  if (needShape) {
    CollisionSpriteInfo info;
    if (!CollisionSprite_Get(Instance_CollisionSprite(inst), &info)) return;
  }
  RTree_InsertForQuery(inst);
}

// Descendants are marked too, because their instances are in the parent's allInstances and enter
// the tree with it. A later query for a child then needs no pass of its own.
void markKept(CObjectType* t) {
  t->flags |= OBJ_KEPT_IN_TREE;
  for (CObjectType* c : t->children) markKept(c);
}

struct Scored {
  int32_t id;
  float distance;
};
// Scratch space of AddInstancesToList, kept so that its memory is reused.
std::vector<Scored> g_scored;

// Zero without a tree, so that no object has too few instances for the size test in
// Query_PrepareTarget.
int32_t treeHeight() {
  return CollisionTree() ? CollisionTree()->Height() : 0;
}

}  // namespace

// One number covers both kinds of target: 100000 and up is an instance id, below that an object.
// If object 7 descends from 3, target 3 accepts instances of both, while target 7 does not accept
// those of 3.
bool Query_TargetMatches(const CInstance* inst, int32_t target) {
  if (target == -3) return true;
  if (target >= 100000) return inst->id == target;
  return inst->objectIndex == target || (inst->objectType && inst->objectType->IsDescendantOf(target));
}

// The first query for a target pays for inserting its instances; the flags it sets let later ones
// return early. An id gets 2 without a check that it exists, as the walk finds that out.
int32_t Query_PrepareTarget(int32_t target) {
  if (target >= 100000) return 2;
  if (target == -3) {
    if (CollisionTree_AllInstancesKept) return 1;
    CollisionTree_AllInstancesKept = true;
    for (int32_t i = 0, n = ObjectTable_Count(); i < n; ++i) {
      CObjectType* t = ObjectTable_Get(i);
      // Objects with collision events, or already marked, are passed over: their instances are
      // expected to be in the tree.
      if (!t || (t->flags & (OBJ_COLLISION_EVENTS | OBJ_KEPT_IN_TREE))) continue;
      t->flags |= OBJ_KEPT_IN_TREE;
      if (t->allInstances.count == 0 || t->ownInstances.count == 0) continue;
      // An instance has one own object, so walking the own lists meets it once. The allInstances
      // lists would bring it up again for each ancestor.
      for (SLinkedList::Node* nd = t->ownInstances.head; nd; nd = nd->next) insertForQuery(nd->item, true);
    }
    return 1;
  }
  CObjectType* t = ObjectTable_Get(target);
  if (!t || t->allInstances.count == 0) return -1;
  // With fewer instances than the tree has levels, they are walked instead: at height 4, an object
  // with 3 is walked and one with 4 goes on to the tree. This comes before the flag test, so even
  // an object kept in the tree is walked while it has few instances.
  if (t->allInstances.count < treeHeight()) return 2;
  if ((t->flags & (OBJ_COLLISION_EVENTS | OBJ_KEPT_IN_TREE)) || CollisionTree_AllInstancesKept) return 1;
  markKept(t);
  for (SLinkedList::Node* nd = t->allInstances.head; nd; nd = nd->next) insertForQuery(nd->item, false);
  return 1;
}

// The point is passed as a rectangle with equal corners. Point and ellipse queries do not use the
// tree, so they go over the target's instances one by one.
CInstance* PointQuery(VXObjectBase* self, float x, float y, int32_t target, bool prec, bool notme,
                      InstanceHits* list) {
  ShapeSearch s = shape(self, x, y, x, y, target, prec, notme, list, [](CInstance* i, const ShapeSearch& s) {
    return Instance_CollidesPoint(i, s.x1, s.y1, s.prec);
  });
  return runShape(s, false);
}

CInstance* EllipseQuery(VXObjectBase* self, float x1, float y1, float x2, float y2, int32_t target, bool prec,
                        bool notme, InstanceHits* list) {
  ShapeSearch s =
      shape(self, x1, y1, x2, y2, target, prec, notme, list, [](CInstance* i, const ShapeSearch& s) {
        return Instance_CollidesEllipse(i, s.x1, s.y1, s.x2, s.y2, s.prec);
      });
  return runShape(s, false);
}

CInstance* RectangleQuery(VXObjectBase* self, float x1, float y1, float x2, float y2, int32_t target,
                          bool prec, bool notme, InstanceHits* list) {
  ShapeSearch s =
      shape(self, x1, y1, x2, y2, target, prec, notme, list, [](CInstance* i, const ShapeSearch& s) {
        return Instance_CollidesRectangle(i, s.x1, s.y1, s.x2, s.y2, s.prec);
      });
  return runShape(s, true);
}

CInstance* LineQuery(VXObjectBase* self, float x1, float y1, float x2, float y2, int32_t target, bool prec,
                     bool notme, InstanceHits* list) {
  ShapeSearch s =
      shape(self, x1, y1, x2, y2, target, prec, notme, list, [](CInstance* i, const ShapeSearch& s) {
        return Instance_CollidesLine(i, s.x1, s.y1, s.x2, s.y2, s.prec);
      });
  return runShape(s, true);
}

// With a list, the hits are in the list and the return value is null.
CInstance* InstancePlaceCore(VXObjectBase* selfObj, float x, float y, int32_t target, InstanceHits* list) {
  if (!CurrentRoom) return nullptr;
  CInstance* self = selfInstance(selfObj);
  if (!self) return nullptr;
  PlaceSearch s{self, target, list, nullptr, false, false};
  return placeSearch(self, x, y, s, true);
}

bool PlaceMeetingCore(VXObjectBase* self, int32_t target, float x, float y) {
  return InstancePlaceCore(self, x, y, target, nullptr) != nullptr;
}

// Without a room, or with a caller that is not an instance, the place counts as empty. Otherwise a
// matching instance blocks it whether solid or not, unless it has the caller's id.
bool PlaceEmptyCore(VXObjectBase* selfObj, float x, float y, int32_t target) {
  if (!CurrentRoom) return true;
  CInstance* self = selfInstance(selfObj);
  if (!self) return true;
  PlaceSearch s{self, target, nullptr, nullptr, false, true};
  return placeSearch(self, x, y, s, false) == nullptr;
}

// Only solid instances block. The -3 is just a filler, as solidOnly replaces the target test.
bool PlaceFreeCore(VXObjectBase* selfObj, float x, float y) {
  if (!CurrentRoom) return true;
  CInstance* self = selfInstance(selfObj);
  if (!self) return true;
  PlaceSearch s{self, -3, nullptr, nullptr, true, true};
  return placeSearch(self, x, y, s, false) == nullptr;
}

// The preparation is used only to leave early when an object has no instances; the hits come from
// the walk, with exact coordinates.
CInstance* InstancePositionCore(float x, float y, int32_t target, InstanceHits* list) {
  CInstance* found = nullptr;
  if (Query_PrepareTarget(target) == -1) return nullptr;
  walkTarget(target, [&](CInstance* inst) {
    if (!Instance_CollidesPoint(inst, x, y, true)) return true;
    if (list) {
      list->push_back(inst);
      return true;
    }
    found = inst;
    return false;
  });
  return found;
}

bool AnyInstanceAtPoint(float x, float y, int32_t target) {
  return InstancePositionCore(x, y, target, nullptr) != nullptr;
}

// Compares squared distances between origins, which gives the same order without a root: offsets 3
// and 4 give 25. The test is strict, so on a tie the first in walk order wins. An instance id
// gives null.
CInstance* InstanceNearest(float x, float y, int32_t target) {
  if (!CurrentRoom || target >= 100000) return nullptr;
  CInstance* best = nullptr;
  float bestD = FLT_MAX;
  walkTarget(target, [&](CInstance* i) {
    const float dx = i->x - x, dy = i->y - y, d = dx * dx + dy * dy;
    if (d < bestD) {
      bestD = d;
      best = i;
    }
    return true;
  });
  return best;
}

CInstance* InstanceFurthest(float x, float y, int32_t target) {
  if (!CurrentRoom || target >= 100000) return nullptr;
  CInstance* best = nullptr;
  // Starts below zero so that an instance exactly at the point, at distance 0, can still be
  // chosen.
  float bestD = -1;
  walkTarget(target, [&](CInstance* i) {
    const float dx = i->x - x, dy = i->y - y, d = dx * dx + dy * dy;
    if (d > bestD) {
      bestD = d;
      best = i;
    }
    return true;
  });
  return best;
}

int32_t InstanceCount(int32_t target) {
  if (!CurrentRoom) return 0;
  int32_t n = 0;
  if (target == -3) {
    for (CInstance* i = CurrentRoom->activeInstances.first; i; i = i->nextInRoom) n += i->IsLive();
    return n;
  }
  if (target >= 100000) {
    CInstance* i = InstanceIdMap::Find(target);
    return i && i->IsLive() ? 1 : 0;
  }
  CObjectType* t = ObjectTable_Get(target);
  if (!t) return 0;
  // Instances waiting for a change of object may still be listed under the old one, so they are
  // left out here and counted from PendingObjectList by their objectIndex.
  for (SLinkedList::Node* nd = t->allInstances.head; nd; nd = nd->next)
    n += nd->item->IsLive() && !(nd->item->flags & INST_OBJECT_CHANGE_PENDING);
  for (CInstance* i : PendingObjectList) n += i->IsLive() && i->objectIndex == target;
  // Activated this step and still in the deactivated list (so in no object list yet); an
  // instance listed twice, or one that never left the active list, is counted once, above.
  for (size_t k = 0; k < PendingActivationList.size(); ++k) {
    CInstance* i = PendingActivationList[k];
    if (!i->IsLive() || i->objectIndex != target || !(i->flags & INST_IN_DEACTIVATED_LIST)) continue;
    // Searches only the entries before k: for A, B, A the third finds A at 0 and is skipped, so
    // the two add 2.
    if (std::find(PendingActivationList.begin(), PendingActivationList.begin() + static_cast<long>(k), i) !=
        PendingActivationList.begin() + static_cast<long>(k))
      continue;
    ++n;
  }
  return n;
}

void DestroyInstancesAtPoint(float x, float y) {
  if (!CurrentRoom) return;
  for (CInstance* i = CurrentRoom->activeInstances.first; i;) {
    // Taken before the destroy events run their code.
    CInstance* next = i->nextInRoom;
    if (i->IsLive() && Instance_CollidesPoint(i, x, y, true)) DestroyInstance(i);
    i = next;
  }
}

void ChangeInstancesAtPoint(float x, float y, int32_t obj, bool perform) {
  // Checked once up front, so a missing object raises one error and no instance is touched.
  if (!ObjectTable_Has(obj)) {
    Runtime_FatalError("Asking to change into non-existing object: %d", obj);
    return;
  }
  if (!CurrentRoom) return;
  for (CInstance* i = CurrentRoom->activeInstances.first; i;) {
    CInstance* next = i->nextInRoom;
    if (i->IsLive() && Instance_CollidesPoint(i, x, y, true)) ChangeInstanceObject(i, obj, perform);
    i = next;
  }
}

// Distances run from (x, y) to each origin and stay squared, which is enough for sorting. Without
// ordered, the hits keep the order of the search. std::sort is not stable, so equal distances come
// in no fixed order. The ids go after whatever the list already holds.
void AddInstancesToList(const InstanceHits& hits, int32_t listIndex, bool ordered, float x, float y) {
  CDS_List* list = DSList_FromIndex(listIndex);
  if (!list) return;
  g_scored.clear();
  for (CInstance* i : hits) {
    const float dx = i->x - x, dy = i->y - y;
    g_scored.push_back({i->id, dx * dx + dy * dy});
  }
  if (ordered)
    std::sort(g_scored.begin(), g_scored.end(),
              [](const Scored& a, const Scored& b) { return a.distance < b.distance; });
  for (const Scored& s : g_scored) {
    RValue v = RValue_Real(s.id);
    list->Append(&v);
  }
}

// A null, dead or identical a gives 1000000, while b must exist. An axis on which the boxes
// overlap adds nothing: columns 0 to 10 against 15 to 20, with overlapping rows, give a distance
// of 5.
float InstanceBoxDistance(CInstance* a, CInstance* b) {
  if (!a || a == b || !a->IsLive()) return 1000000.0f;
  Instance_EnsureBox(a, true);
  Instance_EnsureBox(b, true);
  // The gap comes out negative, which no longer matters once it is squared. It is 64 bits wide
  // because the difference of two int32 values may not fit in 32.
  auto gap = [](int32_t aLo, int32_t aHi, int32_t bLo, int32_t bHi) -> int64_t {
    if (aHi < bLo) return int64_t(aHi) - bLo;
    if (bHi < aLo) return int64_t(aLo) - bHi;
    return 0;
  };
  const int64_t dx = gap(a->bboxLeft, a->bboxRight, b->bboxLeft, b->bboxRight);
  const int64_t dy = gap(a->bboxTop, a->bboxBottom, b->bboxTop, b->bboxBottom);
  // Gaps reach 2^32, so the sum of their squares overflows 64 bits; in a double it only rounds
  // where the float result rounds anyway.
  return std::sqrt(static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
}

// Writes the point as corner 1 plus t times the side to corner 2 plus u times the side to corner
// 3. For (0,0), (4,0), (0,4), the point (1,1) gives u = t = 0.25 and is inside, while (2,2) gives
// a sum of 1 and is outside. So points on the side opposite corner 1 do not count.
bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
  const float ax = x2 - x1, ay = y2 - y1, bx = x3 - x1, by = y3 - y1, wx = px - x1, wy = py - y1;
  const float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, bb = bx * bx + by * by;
  const float wa = wx * ax + wy * ay, wb = wx * bx + wy * by;
  // When the divisor comes out as 0, k is infinite, u and t turn infinite or NaN, and the test
  // below fails.
  const float k = 1.0f / (aa * bb - ab * ab);
  const float u = (aa * wb - wa * ab) * k, t = (wa * bb - wb * ab) * k;
  return u >= 0 && t >= 0 && u + t < 1;
}

// points holds x, y pairs, and count must be at least 1, as the first pair sets both ends. The
// axis is not normalized, so the range grows with its length: (2,5) and (7,1) give 2 to 7 on axis
// (1,0) and 4 to 14 on (2,0).
void ProjectPointsOnAxis(const float* points, int count, float ax, float ay, float* min, float* max) {
  *min = *max = points[0] * ax + points[1] * ay;
  for (int i = 1; i < count; ++i) {
    const float d = points[2 * i] * ax + points[2 * i + 1] * ay;
    if (d < *min)
      *min = d;
    else if (d > *max)
      *max = d;
  }
}

bool instance_exists_Direct(VXObjectBase* self, VXObjectBase* other, int32_t target) {
  CTargetIterator it;
  for (it.Init(target, self, other); VXObjectBase* o = it.Current(); it.Next())
    if (CInstance* i = asInstance(o); i && i->IsLive()) return true;
  return false;
}

// For an object the answer is the number of live instances, not just 0 or 1.
double instance_exists_Target(VXObjectBase* self, VXObjectBase* other, int32_t target) {
  if (target == -1 || target == -2) {
    CInstance* i = asInstance(target == -1 ? self : other);
    return i && i->IsLive() ? 1 : 0;
  }
  return InstanceCount(target);
}

bool position_meeting_Direct(VXObjectBase* self, VXObjectBase* other, float x, float y, int32_t target) {
  if (target == -1 || target == -2) {
    CInstance* i = asInstance(target == -1 ? self : other);
    // Turned into an id, self or other gets 2 from Query_PrepareTarget, and only that one instance
    // is tested.
    if (i) target = i->id;
  }
  const int32_t how = Query_PrepareTarget(target);
  if (how == 2) return AnyInstanceAtPoint(x, y, target);
  // No possible match, no tree, or a NaN coordinate, which lies in no pixel, all mean no hit.
  if (how != 1 || !CollisionTree() || std::isnan(x) || std::isnan(y)) return false;
  RTree_RefreshMoved();
  // The tree is searched at the pixel holding the point and the point itself is tested, as the
  // walk (and position_empty) test it: a whole-pixel point would stray into the next pixel.
  struct Ctx {
    int32_t target;
    float x, y;
    bool hit;
  } ctx{target, x, y, false};
  // For example, (3.7, -0.2) searches pixel (3, -1), and the candidates are then tested at 3.7 and
  // -0.2.
  const int32_t px = pixelOf(x), py = pixelOf(y);
  CollisionTree_Search(
      {px, py, px, py},
      [](CInstance* i, void* p) {
        auto& c = *static_cast<Ctx*>(p);
        if (!i->IsLive() || i->objectKind != OBJECT_KIND_INSTANCE || !Query_TargetMatches(i, c.target))
          return true;
        if (!Instance_CollidesPoint(i, c.x, c.y, true)) return true;
        c.hit = true;
        return false;
      },
      &ctx);
  return ctx.hit;
}

// n counts live instances from 0, so dead ones use up no number: with the first of four dead, n =
// 2 gives the fourth. A negative n finds nothing.
void F_InstanceFind(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args) {
  const int32_t obj = RValue_ArgInt32(args, 0), n = RValue_ArgInt32(args, 1);
  CInstance* found = nullptr;
  if (n >= 0) {
    int32_t counter = -1;
    CTargetIterator it;
    for (it.Init(obj, self, other); VXObjectBase* o = it.Current(); it.Next()) {
      CInstance* i = asInstance(o);
      if (!i || !i->IsLive()) continue;
      if (++counter == n) {
        found = i;
        break;
      }
    }
  }
  if (GameHeader().scriptObjectLibrary()) {
    RValue_Release(&result);
    result = RValue_Object(found);
    return;
  }
  setId(result, found);
}

void F_InstanceExists(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args) {
  setReal(result, instance_exists_Direct(self, other, RValue_ArgInt32(args, 0)) ? 1 : 0);
}

void F_InstanceNumber(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args) {
  const int32_t obj = RValue_ArgInt32(args, 0);
  if (obj == -1 || obj == -2) {
    CInstance* i = asInstance(obj == -1 ? self : other);
    return setReal(result, i && i->IsLive() ? 1 : 0);
  }
  setReal(result, InstanceCount(obj));
}

void F_InstancePosition(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  setId(result, InstancePositionCore(RValue_ArgFloat(args, 0), RValue_ArgFloat(args, 1),
                                     RValue_ArgInt32(args, 2), nullptr));
}

void F_InstancePositionList(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  const int32_t listIndex = RValue_ArgInt32(args, 3);
  // Without the list the call ends here and result keeps its old value.
  if (!DSList_FromIndex(listIndex)) return;
  const float x = RValue_ArgFloat(args, 0), y = RValue_ArgFloat(args, 1);
  InstanceHits hits;
  InstancePositionCore(x, y, RValue_ArgInt32(args, 2), &hits);
  setReal(result, static_cast<double>(hits.size()));
  AddInstancesToList(hits, listIndex, RValue_ArgBool(args, 4), x, y);
}

void F_InstanceNearest(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  setId(result,
        InstanceNearest(RValue_ArgFloat(args, 0), RValue_ArgFloat(args, 1), RValue_ArgInt32(args, 2)));
}

void F_InstanceFurthest(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  setId(result,
        InstanceFurthest(RValue_ArgFloat(args, 0), RValue_ArgFloat(args, 1), RValue_ArgInt32(args, 2)));
}

void F_InstancePlace(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  setId(result, InstancePlaceCore(self, RValue_ArgFloat(args, 0), RValue_ArgFloat(args, 1),
                                  RValue_ArgInt32(args, 2), nullptr));
}

void F_InstancePlaceList(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  const int32_t listIndex = RValue_ArgInt32(args, 3);
  if (!DSList_FromIndex(listIndex)) return;
  const float x = RValue_ArgFloat(args, 0), y = RValue_ArgFloat(args, 1);
  // Hits are gathered here first and go to the script's list only after the caller is back at its
  // own position.
  InstanceHits hits;
  InstancePlaceCore(self, x, y, RValue_ArgInt32(args, 2), &hits);
  setReal(result, static_cast<double>(hits.size()));
  AddInstancesToList(hits, listIndex, RValue_ArgBool(args, 4), x, y);
}

// Counts every entry of the active list, live or not, unlike F_InstanceFind.
void F_InstanceIdGet(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  const int32_t n = RValue_ArgInt32(args, 0);
  CInstance* found = nullptr;
  if (CurrentRoom && n >= 0) {
    int32_t k = 0;
    for (CInstance* i = CurrentRoom->activeInstances.first; i; i = i->nextInRoom, ++k)
      if (k == n) {
        found = i;
        break;
      }
  }
  setId(result, found);
}

// Must run before motion planning calls these hooks, as it is what points them at the queries
// here.
void Query_InstallMotionHooks() {
  MotionPlanning_Hooks.updateBoundingBox = [](CInstance* inst) { Instance_EnsureBox(inst, true); };
  MotionPlanning_Hooks.isRotatedRectangle = [](CInstance* inst) {
    CollisionSpriteInfo s;
    // A mask of its own (index 0 or more) makes the answer false, whatever the sprite says.
    return inst->maskIndex < 0 && CollisionSprite_Get(inst->spriteIndex, &s) && s.rotatedRect;
  };
  MotionPlanning_Hooks.collidesRectangle = [](CInstance* inst, int32_t l, int32_t t, int32_t r, int32_t b,
                                              bool prec) {
    return Instance_CollidesRectangle(inst, static_cast<float>(l), static_cast<float>(t),
                                      static_cast<float>(r), static_cast<float>(b), prec);
  };
  MotionPlanning_Hooks.placeMeeting = [](CInstance* inst, float x, float y, int32_t target) {
    // The hook passes the target last, but PlaceMeetingCore takes it second.
    return PlaceMeetingCore(inst, target, x, y);
  };
  MotionPlanning_Hooks.placeEmpty = [](CInstance* inst, float x, float y, int32_t target) {
    return PlaceEmptyCore(inst, x, y, target);
  };
  MotionPlanning_Hooks.placeFree = [](CInstance* inst, float x, float y) {
    return PlaceFreeCore(inst, x, y);
  };
}
