// Instances following paths: start and end, the per-step advance with its end actions, and the
// friction and gravity step of the movement pass.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class CInstance;

void Instance_SetPathIndex(CInstance* inst, int32_t v);
void Instance_SetPathPosition(CInstance* inst, float v);  // clamped to 0..1
void Instance_SetPathPositionPrevious(CInstance* inst, float v);
void Instance_SetPathSpeed(CInstance* inst, float v);
void Instance_SetPathScale(CInstance* inst, float v);
void Instance_SetPathOrientation(CInstance* inst, float v);
void Instance_SetPathEndAction(CInstance* inst, int32_t v);
void Instance_SetPathXOffset(CInstance* inst, float v);
void Instance_SetPathYOffset(CInstance* inst, float v);

void Instance_StartPath(CInstance* inst, int32_t path, float speed, float scale, float orientation,
                        bool relative, int32_t endAction);
// One step along the path; true when an end was reached with a path speed other than 0.
bool Instance_AdvancePath(CInstance* inst);
void Instance_ApplyFrictionGravity(CInstance* inst);
// hspeed += cos(dir) * speed, vspeed -= sin(dir) * speed, then direction and speed follow.
void Instance_AddMotion(CInstance* inst, float direction, float speed);

void F_PathStart(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_PathEnd(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
