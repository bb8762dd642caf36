/*
 * Moves instances along paths and applies friction and gravity to their speed. Instance_StartPath
 * writes the path state of an instance, and each Instance_AdvancePath call then moves the position
 * one step, handles reaching an end and places the instance. That state sits in the instance's
 * timeline record, where a pathIndex of -1 means no path. The two script functions at the end only
 * translate arguments into Instance_StartPath calls.
 */
#include "world/path_follow.h"

#include <algorithm>
#include <cmath>

#include "core/value_ops.h"
#include "world/instance.h"
#include "world/path.h"

namespace {

constexpr float kPiF = 3.1415927f;

// The kind is tested before the cast because self may be null or an object that is not an
// instance; both give null.
CInstance* asInstance(VXObjectBase* o) {
  return o && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
}

}  // namespace

void Instance_SetPathIndex(CInstance* inst, int32_t v) {
  inst->PathTimeline()->pathIndex = v;
  // The one writer of an index that can start the instance moving (an ended path writes -1).
  if (v >= 0) Motion_MayMove = true;
}
// Because of this clamp an overshooting step lands on exactly 0 or 1, which Instance_AdvancePath
// relies on when it compares with ==.
void Instance_SetPathPosition(CInstance* inst, float v) {
  inst->PathTimeline()->pathPosition = std::clamp(v, 0.0f, 1.0f);
}
void Instance_SetPathPositionPrevious(CInstance* inst, float v) {
  inst->PathTimeline()->pathPositionPrevious = std::clamp(v, 0.0f, 1.0f);
}
void Instance_SetPathSpeed(CInstance* inst, float v) {
  inst->PathTimeline()->pathSpeed = v;
}
void Instance_SetPathScale(CInstance* inst, float v) {
  inst->PathTimeline()->pathScale = v;
}
void Instance_SetPathOrientation(CInstance* inst, float v) {
  inst->PathTimeline()->pathOrientation = v;
}
void Instance_SetPathEndAction(CInstance* inst, int32_t v) {
  inst->PathTimeline()->pathEndAction = v;
}
void Instance_SetPathXOffset(CInstance* inst, float v) {
  inst->PathTimeline()->pathXOffset = v;
}
void Instance_SetPathYOffset(CInstance* inst, float v) {
  inst->PathTimeline()->pathYOffset = v;
}

void Instance_StartPath(CInstance* inst, int32_t path, float speed, float scale, float orientation,
                        bool relative, int32_t endAction) {
  Instance_SetPathIndex(inst, path);
  if (path < 0) return;
  CMotionPath* p = PathTable_Get(path);
  // Instance_AdvancePath divides by the length, so an empty path is refused. The negated test also
  // refuses a length that is not a number.
  if (!p || !(p->Length() > 0)) {
    Instance_SetPathIndex(inst, -1);
    return;
  }
  Instance_SetPathSpeed(inst, speed);
  // A negative speed runs the path backwards, so it starts at the end: speed -2 gives position 1.
  Instance_SetPathPosition(inst, speed >= 0 ? 0.0f : 1.0f);
  Instance_SetPathPositionPrevious(inst, inst->pathTimeline->pathPosition);
  Instance_SetPathScale(inst, scale);
  if (scale < 0) {
    Instance_SetPathIndex(inst, -1);
    return;
  }
  Instance_SetPathOrientation(inst, orientation);
  Instance_SetPathEndAction(inst, endAction);
  if (relative) {
    Instance_SetPathXOffset(inst, inst->x);
    Instance_SetPathYOffset(inst, inst->y);
  } else {
    const PathComputedPoint at = p->GetPosition(speed < 0 ? 1.0f : 0.0f);
    inst->SetPosition(at.x, at.y);
    // Offsets are measured from position 0 even when running backwards, because
    // Instance_AdvancePath subtracts that same origin. The two cancel at scale 1 and orientation
    // 0, leaving plain path coordinates.
    const PathComputedPoint start = p->GetPosition(0.0f);
    Instance_SetPathXOffset(inst, start.x);
    Instance_SetPathYOffset(inst, start.y);
  }
}

bool Instance_AdvancePath(CInstance* inst) {
  CInstancePathTimeline* pt = inst->pathTimeline;
  if (!pt) return false;
  const CMotionPath* path = PathTable_Get(pt->pathIndex);
  if (!path || !(path->Length() > 0)) return false;
  const float r = pt->pathOrientation * kPiF / 180.0f;
  const float c = std::cos(r), s = std::sin(r);
  const float scale = pt->pathScale;
  const float ps = path->GetPosition(pt->pathPosition).speed;
  // With path speed 4, point speed 100, scale 1 and length 200 the step is 4 * 100 / 100 / 200 =
  // 0.02. Scale 2 halves it to 0.01, so the distance covered in the room stays the same.
  Instance_SetPathPosition(inst, pt->pathPosition + pt->pathSpeed * ps / (scale * 100.0f) / path->Length());
  const float p = pt->pathPosition;
  bool result = false;
  if (!(p > 0 && p < 1)) {
    result = pt->pathSpeed != 0;
    const bool atStart = p == 0 && pt->pathSpeed < 0;
    const bool atEnd = p == 1 && pt->pathSpeed > 0;
    switch (pt->pathEndAction) {
      case 0:
        // Only the index is cleared; the path pointer is still held, so the code below places the
        // instance on the end point.
        if (atStart || atEnd) pt->pathIndex = -1;
        break;
      case 1:
        if (atStart) pt->pathPosition = 1;
        if (atEnd) pt->pathPosition = 0;
        break;
      case 2:
        // Continues from where the path ended by moving the offset along the start-to-end vector.
        // For a path from (0,0) to (100,0), unrotated at scale 1, the position drops from 1 to 0
        // while the offset grows by 100, so the instance does not jump.
        if (atStart || atEnd) {
          const PathComputedPoint a = path->GetPosition(0.0f), b = path->GetPosition(1.0f);
          const float dx = b.x - a.x, dy = b.y - a.y;
          const float ex = (c * dx + s * dy) * scale, ey = (c * dy - s * dx) * scale;
          const float sign = atEnd ? 1.0f : -1.0f;
          pt->pathPosition = atEnd ? 0.0f : 1.0f;
          pt->pathXOffset += sign * ex;
          pt->pathYOffset += sign * ey;
        }
        break;
      case 3:
        if (atStart) pt->pathSpeed = std::fabs(pt->pathSpeed);
        if (atEnd) pt->pathSpeed = -std::fabs(pt->pathSpeed);
        break;
      default:
        pt->pathPosition = 1;
        pt->pathIndex = -1;
        break;
    }
  }
  const PathComputedPoint here = path->GetPosition(pt->pathPosition), origin = path->GetPosition(0.0f);
  const float px = here.x - origin.x, py = here.y - origin.y;
  // The y axis points down, hence these signs: at orientation 90 the point (10,0) becomes (0,-10),
  // which is up on the screen.
  const float nx = (c * px + s * py) * scale + pt->pathXOffset;
  const float ny = (c * py - s * px) * scale + pt->pathYOffset;
  inst->SetHSpeed(nx - inst->x);
  inst->SetVSpeed(ny - inst->y);
  // The displacement was set as speed just above; the speed is zeroed again so that it does not
  // move the instance a second time.
  if (inst->speed != 0) {
    inst->speed = 0;
    inst->UpdateHVFromDirSpeed();
  }
  inst->SetPosition(nx, ny);
  return result;
}

void Instance_AddMotion(CInstance* inst, float direction, float speed) {
  const float r = direction * kPiF / 180.0f;
  inst->hspeed += std::cos(r) * speed;
  inst->vspeed -= std::sin(r) * speed;
  inst->UpdateDirSpeedFromHV();
}

void Instance_ApplyFrictionGravity(CInstance* inst) {
  if (inst->friction != 0) {
    const float s = inst->speed;
    // Friction pulls speed towards 0 from either side: -2 with friction 0.5 becomes -1.5. Speed
    // 0.3 would become -0.2, and that change of sign stops the instance instead of reversing it.
    const float t = s > 0 ? s - inst->friction : s + inst->friction;
    if ((s > 0 && t < 0) || (s < 0 && t > 0)) {
      inst->speed = 0;
      inst->UpdateHVFromDirSpeed();
    } else if (s != 0 && t != s) {
      inst->speed = t;
      inst->UpdateHVFromDirSpeed();
    }
  }
  if (inst->gravity != 0) Instance_AddMotion(inst, inst->gravityDirection, inst->gravity);
}

void F_PathStart(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  CInstance* inst = asInstance(self);
  if (!inst) return;
  // Argument 3 asks for absolute placement, so it is negated to give relative.
  Instance_StartPath(inst, RValue_ArgInt32(args, 0), RValue_ArgFloat(args, 1), 1.0f, 0.0f,
                     !RValue_ArgBool(args, 3), RValue_ArgInt32(args, 2));
}

void F_PathEnd(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  // A negative index makes Instance_StartPath return right after storing it, so the other
  // arguments have no effect.
  if (CInstance* inst = asInstance(self)) Instance_StartPath(inst, -1, 0, 1, 0, false, 0);
}
