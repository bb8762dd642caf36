// The collision, placement, position and geometry built-ins of the game family.
#pragma once

#include "core/rvalue.h"

// One signature for all the built-ins, so a parameter change is made here and in each definition.
// Answers go out through result, and args is indexed by position.
#define VX_COLLISION_BUILTIN(name) \
  void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
VX_COLLISION_BUILTIN(F_CollisionPoint);
VX_COLLISION_BUILTIN(F_CollisionPointList);
VX_COLLISION_BUILTIN(F_CollisionRectangle);
VX_COLLISION_BUILTIN(F_CollisionRectangleList);
VX_COLLISION_BUILTIN(F_CollisionCircle);
VX_COLLISION_BUILTIN(F_CollisionCircleList);
VX_COLLISION_BUILTIN(F_CollisionEllipse);
VX_COLLISION_BUILTIN(F_CollisionEllipseList);
VX_COLLISION_BUILTIN(F_CollisionLine);
VX_COLLISION_BUILTIN(F_CollisionLineList);
VX_COLLISION_BUILTIN(F_DistanceToObject);
VX_COLLISION_BUILTIN(F_DistanceToPoint);
// The one built-in here whose definition reads argc; the others index args directly, so the caller
// must supply every argument they use.
VX_COLLISION_BUILTIN(F_PlaceEmpty);
VX_COLLISION_BUILTIN(F_PlaceFree);
VX_COLLISION_BUILTIN(F_PlaceMeeting);
VX_COLLISION_BUILTIN(F_PlaceSnapped);
// This and F_PositionDestroy give no answer: result keeps what the caller put there.
VX_COLLISION_BUILTIN(F_PositionChange);
VX_COLLISION_BUILTIN(F_PositionDestroy);
VX_COLLISION_BUILTIN(F_PositionEmpty);
VX_COLLISION_BUILTIN(F_PositionMeeting);
VX_COLLISION_BUILTIN(F_PointInCircle);
VX_COLLISION_BUILTIN(F_PointInRectangle);
VX_COLLISION_BUILTIN(F_PointInTriangle);
VX_COLLISION_BUILTIN(F_RectangleInCircle);
VX_COLLISION_BUILTIN(F_RectangleInRectangle);
VX_COLLISION_BUILTIN(F_RectangleInTriangle);
#undef VX_COLLISION_BUILTIN
