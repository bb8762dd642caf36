/*
 * Plugs the runner's events, instances and asset tables into the script built-ins.
 * Stdlib_InstallRunnerHooks stores the adapters defined above it as function pointers, and the
 * built-ins reach the runner through those. The adapters narrow generic script objects to
 * instances and turn missing entries into null, -1 or false.
 */
#include "runner/stdlib_runner_hooks.h"

#include "script/builtins_misc.h"
#include "script/builtins_resource.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/motion_planning_install.h"
#include "world/object_type.h"
#include "world/path.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

CInstance* AsInstance(VXObjectBase* o) {
  // static_cast checks nothing at run time, so the objectKind test is what makes the cast valid;
  // null or another kind gives null.
  return o && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
}

bool CurrentEventOf(int32_t* object, int32_t* kind, int32_t* subKind) {
  // On false the three outputs stay unwritten, so callers must test the result before reading
  // them.
  if (CurrentEvent.object < 0) return false;
  *object = CurrentEvent.object;
  *kind = CurrentEvent.kind;
  *subKind = CurrentEvent.subKind;
  return true;
}

int32_t ParentOf(int32_t object) {
  const CObjectType* t = ObjectTable_Get(object);
  return t ? t->parentIndex : -1;
}

void PerformOfObject(VXObjectBase* self, VXObjectBase* other, int32_t object, int32_t kind, int32_t subKind) {
  // A self that is not an instance makes this a silent no-op; other is passed on unchecked.
  if (CInstance* inst = AsInstance(self)) PerformEventOfObject(inst, other, object, kind, subKind);
}

void PerformOwn(VXObjectBase* self, VXObjectBase* other, int32_t kind, int32_t subKind) {
  if (CInstance* inst = AsInstance(self)) PerformInstanceEvent(inst, other, kind, subKind);
}

void MarkList(const InstanceList& list, int32_t sprite) {
  for (CInstance* inst = list.first; inst; inst = inst->nextInRoom) {
    if (inst->spriteIndex != sprite) continue;
    // Flagged before the tree update, so that the update already sees the box as stale.
    inst->flags |= INST_BOX_DIRTY;
    inst->UpdateInCollisionTree();
  }
}

void MarkSpriteInstances(int32_t sprite) {
  if (!CurrentRoom) return;
  MarkList(CurrentRoom->activeInstances, sprite);
  // Deactivated instances can carry the same sprite, so their boxes go stale too.
  MarkList(CurrentRoom->deactivatedInstances, sprite);
}

const char* ObjectName(int32_t index) {
  const CObjectType* t = ObjectTable_Get(index);
  // The pointer borrows the type's own string and is valid only while that type and its name last.
  return t ? t->name.c_str() : nullptr;
}

// The tables' own name readers answer "<undefined>" for a missing index; asset lookups want none.
const char* RoomName(int32_t index) {
  return RoomTable_Has(index) ? RoomTable_Name(index) : nullptr;
}

const char* PathName(int32_t index) {
  return PathTable_Has(index) ? PathTable_Name(index) : nullptr;
}

}  // namespace

void Stdlib_InstallRunnerHooks() {
  Misc_EventHooks.currentEvent = CurrentEventOf;
  Misc_EventHooks.parentOf = ParentOf;
  Misc_EventHooks.performEventOfObject = PerformOfObject;
  Misc_EventHooks.performInstanceEvent = PerformOwn;
  Sprite_MarkInstancesBBoxDirtyHook = MarkSpriteInstances;
  Asset_SetTable(ASSET_OBJECT, ObjectTable_Find, ObjectName);
  Asset_SetTable(ASSET_ROOM, RoomTable_Find, RoomName);
  Asset_SetTable(ASSET_PATH, PathTable_Find, PathName);
  Asset_SetCount(ASSET_OBJECT, ObjectTable_Count);
  Asset_SetCount(ASSET_ROOM, RoomTable_Count);
  Asset_SetCount(ASSET_PATH, PathTable_Count);
  MotionPlanning_InstallHooks();
}
