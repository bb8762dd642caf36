// Commands that make and unmake instances during a step: creation at a depth or on a layer, copy,
// change of object, destruction and (de)activation. Activation changes and changes of object only
// flip bits and queue the instance; UpdateActiveLists applies them to the room lists after the
// stage, so lists being walked never change under the walker.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rvalue.h"

class CInstance;
class VXObjectBase;

CInstance* CreateInstanceAtDepth(int32_t obj, float x, float y, int32_t depth, VXObjectBase* creator);
CInstance* CreateInstanceOnLayer(int32_t obj, float x, float y, int32_t layerId, VXObjectBase* creator);
CInstance* CreateInstanceOnLayerByName(int32_t obj, float x, float y, const char* layerName,
                                       VXObjectBase* creator);
// The copy of the caller with a new id; null without a current room.
CInstance* CopyInstance(CInstance* self, bool perform);
void ChangeInstanceObject(VXObjectBase* inst, int32_t obj, bool perform);
void DestroyInstance(VXObjectBase* inst);
void DestroyTargetInstances(VXObjectBase* self, VXObjectBase* other, int32_t target, bool perform);
void ActivateTarget(VXObjectBase* self, VXObjectBase* other, int32_t target);

// The current room's live active / deactivated instances, taken afresh on each call.
using SnapshotVisitor = void (*)(CInstance* inst, void* context);
const std::vector<CInstance*>& ActiveSnapshot(SnapshotVisitor visitor, void* context);
const std::vector<CInstance*>& DeactivatedSnapshot(SnapshotVisitor visitor, void* context);

// Built-ins of the game family.
void F_InstanceCreateDepth(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_InstanceCreateLayer(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_InstanceCopy(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_InstanceChange(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_InstanceDestroy(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_InstanceActivateAll(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_InstanceActivateObject(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                              RValue* args);
void F_InstanceActivateRegion(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                              RValue* args);
void F_InstanceDeactivateAll(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_InstanceDeactivateObject(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                                RValue* args);
void F_InstanceDeactivateRegion(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                                RValue* args);
// The compiled code's form of instance_destroy.
void instance_destroy_Direct(VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
