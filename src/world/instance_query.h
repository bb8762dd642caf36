// Queries that find instances of the current room: at a point, in a rectangle, ellipse or along a
// line, at a trial position of the caller (placement), nearest and furthest, and counts. Targets:
// -3 every instance, 100000 or more one id, 0..99999 an object with its descendants. Each query
// either walks the instances or searches the collision tree, as Query_PrepareTarget decides, and
// sees live instances only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rvalue.h"

class CInstance;
class VXObjectBase;

// The collected results of a list query (in the order found).
using InstanceHits = std::vector<CInstance*>;

// -1 nothing to find, 1 search the tree, 2 walk.
int32_t Query_PrepareTarget(int32_t target);
bool Query_TargetMatches(const CInstance* inst, int32_t target);

CInstance* PointQuery(VXObjectBase* self, float x, float y, int32_t target, bool prec, bool notme,
                      InstanceHits* list);
CInstance* EllipseQuery(VXObjectBase* self, float x1, float y1, float x2, float y2, int32_t target, bool prec,
                        bool notme, InstanceHits* list);
CInstance* RectangleQuery(VXObjectBase* self, float x1, float y1, float x2, float y2, int32_t target,
                          bool prec, bool notme, InstanceHits* list);
CInstance* LineQuery(VXObjectBase* self, float x1, float y1, float x2, float y2, int32_t target, bool prec,
                     bool notme, InstanceHits* list);
CInstance* InstancePlaceCore(VXObjectBase* self, float x, float y, int32_t target, InstanceHits* list);
bool PlaceMeetingCore(VXObjectBase* self, int32_t target, float x, float y);
bool PlaceEmptyCore(VXObjectBase* self, float x, float y, int32_t target);
bool PlaceFreeCore(VXObjectBase* self, float x, float y);
CInstance* InstancePositionCore(float x, float y, int32_t target, InstanceHits* list);
bool AnyInstanceAtPoint(float x, float y, int32_t target);
CInstance* InstanceNearest(float x, float y, int32_t target);
CInstance* InstanceFurthest(float x, float y, int32_t target);
int32_t InstanceCount(int32_t target);
void DestroyInstancesAtPoint(float x, float y);
void ChangeInstancesAtPoint(float x, float y, int32_t obj, bool perform);

// Moves the hits into the script's list as ids, by increasing squared distance from (x, y) when
// ordered.
void AddInstancesToList(const InstanceHits& hits, int32_t listIndex, bool ordered, float x, float y);

float InstanceBoxDistance(CInstance* a, CInstance* b);
bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
void ProjectPointsOnAxis(const float* points, int count, float ax, float ay, float* min, float* max);

// Gives the grid path finder and the step planners the box, shape and placement tests.
void Query_InstallMotionHooks();

bool instance_exists_Direct(VXObjectBase* self, VXObjectBase* other, int32_t target);
double instance_exists_Target(VXObjectBase* self, VXObjectBase* other, int32_t target);
bool position_meeting_Direct(VXObjectBase* self, VXObjectBase* other, float x, float y, int32_t target);

void F_InstanceFind(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_InstanceExists(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_InstanceNumber(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_InstancePosition(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_InstancePositionList(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_InstanceNearest(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_InstanceFurthest(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_InstancePlace(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_InstancePlaceList(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_InstanceIdGet(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
