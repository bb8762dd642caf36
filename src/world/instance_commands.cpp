/*
 * Makes, copies, changes and destroys instances for game code, and switches them on and off.
 * Creation by depth or by layer ends in finishCreation, which runs the Pre-Create and Create
 * events; destruction runs its events and then only sets a flag and a counter. Activation and
 * deactivation set the instance's bit and put it on PendingActivationList, so each snapshot
 * function reads its own room list and, while that queue holds entries, the other one too. The F_
 * functions unpack script arguments and mostly pass them on, but the region and deactivation ones
 * do the work themselves.
 */
#include "world/instance_commands.h"

#include "core/console.h"
#include "core/gc.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "world/bbox.h"
#include "world/collision.h"
#include "world/events.h"
#include "world/game_header.h"
#include "world/instance.h"
#include "world/instance_save.h"
#include "world/layers.h"
#include "world/object_type.h"
#include "world/pending_lists.h"
#include "world/room.h"
#include "world/runner_log.h"

namespace {

// Reused buffers, rebuilt on every call: a cached list outlives room changes, creation and
// destruction without an event, and then holds freed or missing instances.
std::vector<CInstance*> g_active, g_deactivated;

CInstance* asInstance(VXObjectBase* o) {
  return o && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
}

void setDeactivated(CInstance* inst, bool on) { inst->SetDeactivated(on); }

// Until the queue is applied, an instance can sit in one room list while its bit already says the
// other. The same instance may be queued more than once; the last call decides its bit.
void queueActivation(CInstance* inst, bool deactivate) {
  PendingActivationList.push_back(inst);
  setDeactivated(inst, deactivate);
}

// The creator is recorded before the events, so their code can already see it, and
// INST_CREATE_DONE is set only once both events have returned.
CInstance* finishCreation(CInstance* inst, VXObjectBase* creator) {
  if (creator) {
    inst->flags |= INST_CREATED_BY_SEQUENCE | INST_IN_SEQUENCE;
    inst->creatorSequence = creator;
    // The instance now refers to another collected object, so the collector is told of the new
    // reference.
    GC_WriteBarrier(inst, creator);
  }
  PerformInstanceEvent(inst, inst, EV_PRECREATE, 0);
  PerformInstanceEvent(inst, inst, EV_CREATE, 0);
  inst->flags |= INST_CREATE_DONE;
  return inst;
}

bool objectMissing(int32_t obj) {
  if (ObjectTable_Has(obj)) return false;
  Runtime_FatalError("Creating instance for non-existing object: %d", obj);
  return true;
}

// An object reference is given only when there is an instance and the game uses the script object
// library; a failed call gives the caller's own number for none even then.
void setInstanceResult(RValue& result, CInstance* inst, double none) {
  if (inst && GameHeader().scriptObjectLibrary()) {
    RValue_Release(&result);
    result = RValue_Object(inst);
    return;
  }
  RValue_Release(&result);
  result = RValue_Real(inst ? inst->id : none);
}

struct Region {
  float left, top, right, bottom;
  bool inside;
  VXObjectBase* self;
};

// Edges count as inside: with right = 150, a box whose left is 150 is still in the region and one
// at 151 is out. A stale box is recomputed first, or the test would use an earlier position.
bool outsideByBox(CInstance* inst, const Region& r) {
  if (inst->flags & INST_BOX_DIRTY) Compute_BoundingBox(inst, true);
  return inst->bboxTop > r.bottom || inst->bboxBottom < r.top || inst->bboxLeft > r.right ||
         inst->bboxRight < r.left;
}

}  // namespace

// The result is the shared buffer, which the next call clears, so a caller that needs it for
// longer must copy it. The visitor runs before the instance is added and may change its flags; the
// instance stays in the result.
const std::vector<CInstance*>& ActiveSnapshot(SnapshotVisitor visitor, void* context) {
  g_active.clear();
  if (!CurrentRoom) return g_active;
  auto take = [&](CInstance* inst) {
    if (!inst->IsLive()) return;
    if (visitor) visitor(inst, context);
    g_active.push_back(inst);
  };
  for (CInstance* i = CurrentRoom->activeInstances.first; i; i = i->nextInRoom) take(i);
  // An instance reactivated in this step is still linked in the deactivated list, so that list is
  // searched as well; IsLive keeps out the ones that are still off.
  if (!PendingActivationList.empty())
    for (CInstance* i = CurrentRoom->deactivatedInstances.first; i; i = i->nextInRoom) take(i);
  return g_active;
}

const std::vector<CInstance*>& DeactivatedSnapshot(SnapshotVisitor visitor, void* context) {
  g_deactivated.clear();
  if (!CurrentRoom) return g_deactivated;
  auto take = [&](CInstance* inst) {
    // Both low bits are compared at once, so a deactivated instance that also has the other one
    // set is left out.
    if ((inst->flags & 3) != INST_DEACTIVATED) return;
    if (visitor) visitor(inst, context);
    g_deactivated.push_back(inst);
  };
  // The reverse case: deactivated in this step but not yet moved out of the active list.
  if (!PendingActivationList.empty())
    for (CInstance* i = CurrentRoom->activeInstances.first; i; i = i->nextInRoom) take(i);
  for (CInstance* i = CurrentRoom->deactivatedInstances.first; i; i = i->nextInRoom) take(i);
  return g_deactivated;
}

// Without a room this gives null before the object is even checked; the two layer forms check the
// object first and so report a missing one.
CInstance* CreateInstanceAtDepth(int32_t obj, float x, float y, int32_t depth, VXObjectBase* creator) {
  if (!CurrentRoom) return nullptr;
  if (objectMissing(obj)) return nullptr;
  return finishCreation(CurrentRoom->AddInstance(x, y, depth, obj), creator);
}

// A missing layer, or no room, is only logged here and gives null, while the form that takes a
// layer name raises an error.
CInstance* CreateInstanceOnLayer(int32_t obj, float x, float y, int32_t layerId, VXObjectBase* creator) {
  if (objectMissing(obj)) return nullptr;
  CRoomLayer* layer = CurrentRoom ? Layer_Get(CurrentRoom, layerId) : nullptr;
  if (!layer) {
    RUN_DEBUG("Specified layer does not exist");
    return nullptr;
  }
  CInstance* inst = CurrentRoom->AddInstanceOnLayer(x, y, layer, obj);
  if (!inst) return nullptr;
  RTree_Ensure(inst);  // AddInstance links through LinkInstance, which does this; the layer form does not
  return finishCreation(inst, creator);
}

CInstance* CreateInstanceOnLayerByName(int32_t obj, float x, float y, const char* name,
                                       VXObjectBase* creator) {
  if (objectMissing(obj)) return nullptr;
  CRoomLayer* layer = CurrentRoom ? Layer_FindByName(CurrentRoom, name) : nullptr;
  if (!layer) {
    Runtime_FatalError("instance_create_layer :: specified layer \"%s\" does not exist", name);
    return nullptr;
  }
  CInstance* inst = CurrentRoom->AddInstanceOnLayer(x, y, layer, obj);
  if (!inst) return nullptr;
  RTree_Ensure(inst);  // AddInstance links through LinkInstance, which does this; the layer form does not
  return finishCreation(inst, creator);
}

CInstance* CopyInstance(CInstance* self, bool perform) {
  if (!CurrentRoom || !self) return nullptr;
  const int32_t id = Instance_NextId();
  auto* copy = new CInstance(self->x, self->y, id, self->objectIndex, true);
  Instance_CopyFrom(copy, self, true);
  // Copying may bring the caller's id along, so the new one is set again.
  copy->id = id;
  // Whatever bits came from the caller, the copy is not yet on a layer or in the collision tree.
  // They are cleared before LinkInstance, which must not meet an instance that claims to be linked
  // already.
  copy->flags &= ~(INST_ON_LAYER | INST_IN_COLLISION_TREE);
  CurrentRoom->LinkInstance(copy);
  if (perform) {
    PerformInstanceEvent(copy, copy, EV_PRECREATE, 0);
    PerformInstanceEvent(copy, copy, EV_CREATE, 0);
    copy->flags |= INST_CREATE_DONE;
  }
  return copy;
}

// The order matters: Destroy and Clean Up run while the instance still has its old object,
// Pre-Create and Create once it has the new one. Changing to the object it already has does
// nothing and runs no events.
void ChangeInstanceObject(VXObjectBase* obj, int32_t objectIndex, bool perform) {
  if (!ObjectTable_Has(objectIndex)) {
    Runtime_FatalError("Asking to change into non-existing object: %d", objectIndex);
    return;
  }
  CInstance* inst = asInstance(obj);
  if (inst && objectIndex == inst->objectIndex) return;
  if (!inst) {
    Runtime_FatalError("not an instance");
    return;
  }
  // An instance that changes object inside its own destruction does not get these two events
  // again.
  if (perform && !(inst->flags & INST_DESTROY_BEGUN)) {
    PerformInstanceEvent(inst, inst, EV_DESTROY, 0);
    PerformInstanceEvent(inst, inst, EV_CLEANUP, 0);
  }
  inst->ChangeObject(objectIndex);
  if (perform) {
    PerformInstanceEvent(inst, inst, EV_PRECREATE, 0);
    PerformInstanceEvent(inst, inst, EV_CREATE, 0);
  }
}

// INST_DESTROY_BEGUN is set before the events, so a destroy call made from inside them returns at
// once. INST_DESTROYED follows only after them, so the instance is not yet marked destroyed while
// its own code runs. The record is not freed here.
void DestroyInstance(VXObjectBase* obj) {
  CInstance* inst = asInstance(obj);
  if (!inst) {
    Runtime_FatalError("not an instance");
    return;
  }
  if (inst->flags & INST_DESTROY_BEGUN) return;
  inst->flags |= INST_DESTROY_BEGUN;
  PerformInstanceEvent(inst, inst, EV_DESTROY, 0);
  PerformInstanceEvent(inst, inst, EV_CLEANUP, 0);
  inst->flags |= INST_DESTROYED;
  ++DestroyedInstanceCount;
}

void DestroyTargetInstances(VXObjectBase* self, VXObjectBase* other, int32_t target, bool perform) {
  CTargetIterator it;
  for (it.Init(target, self, other); VXObjectBase* o = it.Current(); it.Next()) {
    CInstance* inst = asInstance(o);
    // Tested when reached, since the events of an earlier instance may have destroyed or
    // deactivated this one.
    if (!inst || !inst->IsLive()) continue;
    if (perform) {
      DestroyInstance(inst);
    } else {
      // Without perform the Destroy event is left out, but Clean Up still runs.
      PerformInstanceEvent(inst, inst, EV_CLEANUP, 0);
      inst->flags |= INST_DESTROYED;
      ++DestroyedInstanceCount;
    }
  }
}

// Targets are -1 for self, -2 for other, -3 for all, 100000 and up for one instance id, and 0 and
// up for an object with its descendants. So 5 wakes instances of object 5 and its children, 100005
// wakes one instance, and -4 does nothing.
void ActivateTarget(VXObjectBase* self, VXObjectBase* other, int32_t target) {
  auto activateOne = [](VXObjectBase* o) {
    CInstance* inst = asInstance(o);
    if (inst && !(inst->flags & INST_DESTROYED)) queueActivation(inst, false);
  };
  if (target == -1) return activateOne(self);
  if (target == -2) return activateOne(other);
  if (target >= 100000) {
    CInstance* inst = InstanceIdMap::Find(target);
    if (inst && !(inst->flags & INST_DESTROYED) && (inst->flags & INST_DEACTIVATED))
      queueActivation(inst, false);
    return;
  }
  if (target != -3 && target < 0) return;
  // A copy: an event run while walking may take a new snapshot.
  std::vector<CInstance*> list = DeactivatedSnapshot(nullptr, nullptr);
  for (CInstance* inst : list) {
    // Read again, as the flags may have changed since the list was taken.
    if ((inst->flags & 3) != INST_DEACTIVATED) continue;
    if (target >= 0 && inst->objectIndex != target &&
        !(inst->objectType && inst->objectType->IsDescendantOf(target)))
      continue;
    queueActivation(inst, false);
  }
}

// Script order is x, y, depth, object. Failure answers -1 here but -4 in the layer form.
void F_InstanceCreateDepth(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  CInstance* inst = CreateInstanceAtDepth(RValue_ArgInt32(args, 3), RValue_ArgFloat(args, 0),
                                          RValue_ArgFloat(args, 1), RValue_ArgInt32(args, 2), nullptr);
  setInstanceResult(result, inst, -1);
}

// The kind of the third argument picks the lookup: a string is a layer name, anything else is read
// as a layer id.
void F_InstanceCreateLayer(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  const float x = RValue_ArgFloat(args, 0), y = RValue_ArgFloat(args, 1);
  const int32_t obj = RValue_ArgInt32(args, 3);
  CInstance* inst = args[2].Kind() == VALUE_STRING
                        ? CreateInstanceOnLayerByName(obj, x, y, RValue_ArgString(args, 2), nullptr)
                        : CreateInstanceOnLayer(obj, x, y, RValue_ArgInt32(args, 2), nullptr);
  setInstanceResult(result, inst, -4);
}

// Answers with a number even where the creation calls would give an object reference.
void F_InstanceCopy(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  const bool perform = RValue_ArgBool(args, 0);
  CInstance* copy = CopyInstance(asInstance(self), perform);
  RValue_Release(&result);
  result = RValue_Real(copy ? copy->id : -1);
}

void F_InstanceChange(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  ChangeInstanceObject(self, RValue_ArgInt32(args, 0), RValue_ArgBool(args, 1));
}

// No arguments means self, with events.
void F_InstanceDestroy(RValue&, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
  const int32_t target = argc > 0 ? RValue_ArgInt32(args, 0) : -1;
  const bool perform = argc > 1 ? RValue_ArgBool(args, 1) : true;
  DestroyTargetInstances(self, other, target, perform);
}

void instance_destroy_Direct(VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
  const int32_t target = argc > 0 ? RValue_ToInt32(&args[0]) : -1;
  const bool perform = argc > 1 ? RValue_ToBool(&args[1]) : true;
  DestroyTargetInstances(self, other, target, perform);
}

void F_InstanceActivateAll(RValue&, VXObjectBase* self, VXObjectBase* other, int, RValue*) {
  ActivateTarget(self, other, -3);
}

void F_InstanceActivateObject(RValue&, VXObjectBase* self, VXObjectBase* other, int, RValue* args) {
  ActivateTarget(self, other, RValue_ArgInt32(args, 0));
}

// The region comes as a corner and a size: left 100 and width 50 give right 150. The visitor is a
// plain function pointer and can capture nothing, so the region reaches it through the context.
void F_InstanceActivateRegion(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  const float left = RValue_ArgFloat(args, 0), top = RValue_ArgFloat(args, 1);
  Region r{
      left, top, left + RValue_ArgFloat(args, 2), top + RValue_ArgFloat(args, 3), RValue_ArgBool(args, 4),
      self};
  DeactivatedSnapshot(
      [](CInstance* inst, void* ctx) {
        const Region& r = *static_cast<Region*>(ctx);
        CollisionSpriteInfo info;
        const bool hasShape = CollisionSprite_Get(Instance_CollisionSprite(inst), &info);
        // An instance without a collision shape is judged by its origin, against the same
        // inclusive edges.
        const bool outside =
            hasShape ? outsideByBox(inst, r)
                     : (inst->y > r.bottom || inst->y < r.top || inst->x > r.right || inst->x < r.left);
        // With inside true this picks the instances that are not outside, with inside false those
        // that are.
        if (outside != r.inside && (inst->flags & 3) == INST_DEACTIVATED) queueActivation(inst, false);
      },
      &r);
}

void F_InstanceDeactivateAll(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  const bool notme = RValue_ArgBool(args, 0);
  std::vector<CInstance*> list = ActiveSnapshot(nullptr, nullptr);
  for (CInstance* inst : list)
    if (inst->IsLive()) queueActivation(inst, true);
  CInstance* me = asInstance(self);
  // Self was switched off with the rest and is queued a second time as active, so this must stay
  // after the loop.
  if (me && notme && !(me->flags & INST_DESTROYED)) queueActivation(me, false);
}

// Instances are flagged during the walk but queued after it, so PendingActivationList does not
// grow while the iterator runs.
void F_InstanceDeactivateObject(RValue&, VXObjectBase* self, VXObjectBase* other, int, RValue* args) {
  std::vector<CInstance*> collected;
  collected.reserve(32);
  CTargetIterator it;
  for (it.Init(RValue_ArgInt32(args, 0), self, other); VXObjectBase* o = it.Current(); it.Next()) {
    CInstance* inst = asInstance(o);
    if (!inst || !inst->IsLive()) continue;
    setDeactivated(inst, true);
    collected.push_back(inst);
  }
  for (CInstance* inst : collected) PendingActivationList.push_back(inst);
}

void F_InstanceDeactivateRegion(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  const float left = RValue_ArgFloat(args, 0), top = RValue_ArgFloat(args, 1);
  Region r{
      left, top, left + RValue_ArgFloat(args, 2), top + RValue_ArgFloat(args, 3), RValue_ArgBool(args, 4),
      self};
  const bool notme = RValue_ArgBool(args, 5);
  ActiveSnapshot(
      [](CInstance* inst, void* ctx) {
        const Region& r = *static_cast<Region*>(ctx);
        // Unlike activation by region, this tests the box alone and never falls back to the
        // origin.
        if (outsideByBox(inst, r) != r.inside) queueActivation(inst, true);
      },
      &r);
  // Done after the walk, and only if self is now off, so a self that stayed active adds no entry
  // to the queue.
  CInstance* me = asInstance(self);
  if (me && notme && !(me->flags & INST_DESTROYED) && (me->flags & INST_DEACTIVATED))
    queueActivation(me, false);
}
