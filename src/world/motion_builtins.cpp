/*
 * Moves the calling instance at once, or changes its speed and direction, on behalf of scripts.
 * The F_ functions at the end unpack the script arguments and, apart from the two that add or set
 * motion, hand them to the Move functions, which hold the logic. Positions and speeds are changed
 * through the instance's setters, never by writing fields. MoveSnap, MoveContact, MoveOutside and
 * MoveBounce report an error when self is no instance; the other functions that take a
 * VXObjectBase quietly do nothing.
 */
#include "world/motion_builtins.h"

#include <cmath>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/builtins_rng.h"
#include "world/bbox.h"
#include "world/instance.h"
#include "world/instance_query.h"
#include "world/path_follow.h"
#include "world/room.h"

namespace {

constexpr float kPiF = 3.1415927f;

CInstance* asInstance(VXObjectBase* o) {
  return o && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
}

// Hands back the null after reporting the error, so callers still have to test the result.
CInstance* runCommandSelf(VXObjectBase* self) {
  CInstance* inst = asInstance(self);
  if (!inst) Runtime_FatalError("current self is not an instance");
  return inst;
}

// With all every instance blocks, otherwise just the solid ones.
bool isFree(CInstance* inst, float x, float y, bool all) {
  return all ? PlaceEmptyCore(inst, x, y, -3) : PlaceFreeCore(inst, x, y);
}

// Number of unit steps for a distance; 0 or less stands for "far enough" and gives 1000.
int32_t steps(float maxdist) {
  return maxdist <= 0 ? 1000 : Nearest(maxdist);
}

}  // namespace

void MoveSnap(VXObjectBase* self, int32_t hsnap, int32_t vsnap) {
  CInstance* inst = runCommandSelf(self);
  if (!inst) return;
  float x = inst->x, y = inst->y;
  // A snap of 0 or less leaves its axis alone, which also keeps the division away from zero. With
  // hsnap 32, x 50 gives 50 / 32 = 1.56, nearest 2, so 64.
  if (hsnap > 0)
    x = static_cast<float>(Nearest(inst->x / static_cast<float>(hsnap))) * static_cast<float>(hsnap);
  if (vsnap > 0)
    y = static_cast<float>(Nearest(inst->y / static_cast<float>(vsnap))) * static_cast<float>(vsnap);
  inst->SetPosition(x, y);
}

void MoveRandom(VXObjectBase* self, int32_t hsnap, int32_t vsnap) {
  CInstance* inst = asInstance(self);
  if (!inst || !CurrentRoom) return;
  const int32_t w = CurrentRoom->width, h = CurrentRoom->height;
  int32_t xmin = 0, xmax = w, ymin = 0, ymax = h;
  CollisionSpriteInfo info;
  if (CollisionSprite_Get(Instance_CollisionSprite(inst), &info)) {
    // The box must be up to date before its edges are read below.
    Instance_EnsureBox(inst, true);
    // Narrows the range so that the box, not just the origin, fits the room. With width 640, x 100
    // and a box from 84 to 115, xmin is 16 and xmax 640 + 100 - 115 = 625. Without a collision
    // sprite the whole room is the range.
    xmin = Nearest(inst->x - static_cast<float>(inst->bboxLeft));
    xmax = Nearest(static_cast<float>(w) + inst->x - static_cast<float>(inst->bboxRight));
    ymin = Nearest(inst->y - static_cast<float>(inst->bboxTop));
    ymax = Nearest(static_cast<float>(h) + inst->y - static_cast<float>(inst->bboxBottom));
  }
  // Gives up after 100 blocked spots and leaves the instance where it was.
  for (int tries = 0; tries < 100; ++tries) {
    // An empty or reversed range has no choice but its start.
    int32_t x = xmin + (xmax > xmin ? static_cast<int32_t>(Rng_IntBelow(xmax - xmin)) : 0);
    // Floor rather than integer division, so negative values snap downwards too: -5 with a snap of
    // 32 becomes -32, not 0.
    if (hsnap > 0) x = static_cast<int32_t>(std::floor(static_cast<double>(x) / hsnap)) * hsnap;
    int32_t y = ymin + (ymax > ymin ? static_cast<int32_t>(Rng_IntBelow(ymax - ymin)) : 0);
    if (vsnap > 0) y = static_cast<int32_t>(std::floor(static_cast<double>(y) / vsnap)) * vsnap;
    if (PlaceFreeCore(inst, static_cast<float>(x), static_cast<float>(y))) {
      inst->SetPosition(static_cast<float>(x), static_cast<float>(y));
      return;
    }
  }
}

void MoveWrap(VXObjectBase* self, bool hor, bool vert, float margin) {
  CInstance* inst = asInstance(self);
  if (!inst || !CurrentRoom) return;
  const float w = static_cast<float>(CurrentRoom->width), h = static_cast<float>(CurrentRoom->height);
  if (hor) {
    // The jump spans the room plus both margins. With width 640 and margin 16, x -20 becomes 640 -
    // 20 + 32 = 652, still within 656, so the next test does not send it back.
    if (inst->x < -margin) inst->SetPosition(w + inst->x + 2 * margin, inst->y);
    if (inst->x > w + margin) inst->SetPosition(inst->x - w - 2 * margin, inst->y);
  }
  if (vert) {
    if (inst->y < -margin) inst->SetPosition(inst->x, h + inst->y + 2 * margin);
    if (inst->y > h + margin) inst->SetPosition(inst->x, inst->y - h - 2 * margin);
  }
}

void MoveContact(VXObjectBase* self, float dir, float maxdist, bool all) {
  CInstance* inst = runCommandSelf(self);
  if (!inst) return;
  const int32_t n = steps(maxdist);
  const float r = dir * kPiF / 180.0f;
  // Room y grows downwards, hence the negated sine: direction 90 gives dy -1, which is up.
  const float dx = std::cos(r), dy = -std::sin(r);
  // An instance that already overlaps something stays put; MoveOutside handles that case.
  if (!isFree(inst, inst->x, inst->y, all)) return;
  for (int32_t i = 1; i <= n; ++i) {
    // Tests the next spot before moving there, so the instance ends on the last free one.
    if (!isFree(inst, inst->x + dx, inst->y + dy, all)) return;
    inst->SetPosition(inst->x + dx, inst->y + dy);
  }
}

void MoveOutside(VXObjectBase* self, float dir, float maxdist, bool all) {
  CInstance* inst = runCommandSelf(self);
  if (!inst) return;
  const int32_t n = steps(maxdist);
  const float r = dir * kPiF / 180.0f;
  const float dx = std::cos(r), dy = -std::sin(r);
  // Stops at the first free spot, so a free instance does not move. When the steps run out it
  // stays where they led.
  for (int32_t moves = 0; moves < n && !isFree(inst, inst->x, inst->y, all); ++moves)
    inst->SetPosition(inst->x + dx, inst->y + dy);
}

void MoveBounce(VXObjectBase* self, bool advanced, bool all) {
  CInstance* inst = runCommandSelf(self);
  if (!inst) return;
  bool collided = false;
  if (!isFree(inst, inst->x, inst->y, all)) {
    // Backs out of the overlap first, so that the tests below start from the previous position.
    inst->SetPosition(inst->xprevious, inst->yprevious);
    collided = true;
  }
  if (advanced) {
    // The heading is rounded to tens to match the 10 degree scan: 47 becomes 50.
    const float g = static_cast<float>(Nearest(inst->direction / 10.0f) * 10);
    const float sp = inst->speed;
    auto freeAt = [&](float a) {
      const float r = a * kPiF / 180.0f;
      return isFree(inst, inst->x + std::cos(r) * sp, inst->y - std::sin(r) * sp, all);
    };
    float a1 = g, a2 = g;
    // Looks for the nearest free heading on the lower side, then on the higher side. If none is
    // found, a1 ends at g - 350 and a2 at g + 350.
    for (int i = 1; i <= 35; ++i) {
      a1 = g - 10.0f * static_cast<float>(i);
      if (freeAt(a1)) break;
      collided = true;
    }
    for (int j = 1; j <= 35; ++j) {
      a2 = g + 10.0f * static_cast<float>(j);
      if (freeAt(a2)) {
        // Nothing was in the way: the position and both neighbouring headings were free, so the
        // direction stays exactly as it was, unrounded.
        if (!collided) return;
        break;
      }
      collided = true;
    }
    // Mirrors the heading about the middle of the blocked arc. Going 300 onto a floor with 180 and
    // 360 free gives 180 + 360 + 180 - 300 = 420, the same as 60. With no free heading the sum is
    // g + 180, straight back.
    inst->SetDirection(a1 + a2 + 180.0f - g);
    return;
  }
  // All three tests run before any speed is changed, since they read the speeds that get reversed.
  const bool hfree = isFree(inst, inst->x + inst->hspeed, inst->y, all);
  const bool vfree = isFree(inst, inst->x, inst->y + inst->vspeed, all);
  const bool dfree = isFree(inst, inst->x + inst->hspeed, inst->y + inst->vspeed, all);
  if (!hfree) {
    inst->SetHSpeed(-inst->hspeed);
    if (!vfree) inst->SetVSpeed(-inst->vspeed);
  } else if (vfree) {
    // Each axis is free alone but not both together: a corner is met head on, so both speeds turn
    // round.
    if (!dfree) {
      inst->SetHSpeed(-inst->hspeed);
      inst->SetVSpeed(-inst->vspeed);
    }
  } else {
    inst->SetVSpeed(-inst->vspeed);
  }
}

void MoveTowardsPoint(CInstance* inst, float x, float y, float sp) {
  // The offset to the point serves as a velocity to fix the heading, and SetSpeed must come last
  // to give it its length. From (0, 0) to (30, 40) with sp 5 the result is (3, 4).
  inst->SetHSpeed(x - inst->x);
  inst->SetVSpeed(y - inst->y);
  inst->SetSpeed(sp);
}

void F_MotionAdd(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  if (CInstance* i = asInstance(self))
    Instance_AddMotion(i, RValue_ArgFloat(args, 0), RValue_ArgFloat(args, 1));
}

void F_MotionSet(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  if (CInstance* i = asInstance(self)) {
    i->SetDirection(RValue_ArgFloat(args, 0));
    i->SetSpeed(RValue_ArgFloat(args, 1));
  }
}

void F_MoveTowardsPoint(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  if (CInstance* i = asInstance(self))
    MoveTowardsPoint(i, RValue_ArgFloat(args, 0), RValue_ArgFloat(args, 1), RValue_ArgFloat(args, 2));
}

void F_MoveSnap(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  MoveSnap(self, RValue_ArgInt32(args, 0), RValue_ArgInt32(args, 1));
}
void F_MoveRandom(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  MoveRandom(self, RValue_ArgInt32(args, 0), RValue_ArgInt32(args, 1));
}
void F_MoveWrap(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  MoveWrap(self, RValue_ArgBool(args, 0), RValue_ArgBool(args, 1), RValue_ArgFloat(args, 2));
}
void F_MoveContactSolid(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  MoveContact(self, RValue_ArgFloat(args, 0), RValue_ArgFloat(args, 1), false);
}
void F_MoveContactAll(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  MoveContact(self, RValue_ArgFloat(args, 0), RValue_ArgFloat(args, 1), true);
}
void F_MoveOutsideSolid(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  MoveOutside(self, RValue_ArgFloat(args, 0), RValue_ArgFloat(args, 1), false);
}
void F_MoveOutsideAll(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  MoveOutside(self, RValue_ArgFloat(args, 0), RValue_ArgFloat(args, 1), true);
}
void F_MoveBounceSolid(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  MoveBounce(self, RValue_ArgBool(args, 0), false);
}
void F_MoveBounceAll(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  MoveBounce(self, RValue_ArgBool(args, 0), true);
}
