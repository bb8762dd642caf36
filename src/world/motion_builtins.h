// The motion built-ins of the game family: they move the caller or change its motion at once.
#pragma once

#include "core/rvalue.h"

class CInstance;
class VXObjectBase;

// A snap of 0 or less leaves that axis unchanged.
void MoveSnap(VXObjectBase* self, int32_t hsnap, int32_t vsnap);
void MoveRandom(VXObjectBase* self, int32_t hsnap, int32_t vsnap);
void MoveWrap(VXObjectBase* self, bool hor, bool vert, float margin);
// dir is in degrees; maxdist counts unit steps, with 0 or less meaning 1000. all selects every
// instance as an obstacle instead of solid ones.
void MoveContact(VXObjectBase* self, float dir, float maxdist, bool all);
void MoveOutside(VXObjectBase* self, float dir, float maxdist, bool all);
void MoveBounce(VXObjectBase* self, bool advanced, bool all);
// Does not test for null, unlike the functions above.
void MoveTowardsPoint(CInstance* self, float x, float y, float speed);

// Gives the declarations below one shared signature; undefined again afterwards so that the name
// does not leak to includers.
#define VX_MOTION_BUILTIN(name) \
  void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
VX_MOTION_BUILTIN(F_MotionAdd);
VX_MOTION_BUILTIN(F_MotionSet);
VX_MOTION_BUILTIN(F_MoveTowardsPoint);
VX_MOTION_BUILTIN(F_MoveSnap);
VX_MOTION_BUILTIN(F_MoveRandom);
VX_MOTION_BUILTIN(F_MoveWrap);
VX_MOTION_BUILTIN(F_MoveContactSolid);
VX_MOTION_BUILTIN(F_MoveContactAll);
VX_MOTION_BUILTIN(F_MoveOutsideSolid);
VX_MOTION_BUILTIN(F_MoveOutsideAll);
VX_MOTION_BUILTIN(F_MoveBounceSolid);
VX_MOTION_BUILTIN(F_MoveBounceAll);
#undef VX_MOTION_BUILTIN
