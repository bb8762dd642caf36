// Gives the script runtime its view of instances, rooms and object types.
#include "runner/instance_hooks_install.h"

#include "core/runtime_error.h"
#include "runner/frame_step.h"
#include "script/instance_hooks.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

CInstance* asInstance(const VXObjectBase* o) {
  return o && o->objectKind == OBJECT_KIND_INSTANCE ? const_cast<CInstance*>(static_cast<const CInstance*>(o))
                                                    : nullptr;
}

void forEach(InstanceListKind list, int32_t objectIndex, InstanceVisitor visit, void* ctx) {
  switch (list) {
    case INSTLIST_ACTIVE:
      if (!CurrentRoom) return;
      for (CInstance* i = CurrentRoom->activeInstances.first; i;) {
        CInstance* next = i->nextInRoom;
        if (!visit(ctx, i)) return;
        i = next;
      }
      return;
    case INSTLIST_OBJECT:
      if (CObjectType* t = ObjectTable_Get(objectIndex)) {
        for (SLinkedList::Node* n = t->allInstances.head; n;) {
          SLinkedList::Node* next = n->next;
          if (!visit(ctx, n->item)) return;
          n = next;
        }
      }
      return;
    case INSTLIST_PENDING_OBJECT:
    case INSTLIST_PENDING_ACTIVATION: {
      auto& v = list == INSTLIST_PENDING_OBJECT ? PendingObjectList : PendingActivationList;
      for (size_t k = 0; k < v.size(); ++k)
        if (!visit(ctx, v[k])) return;
      return;
    }
  }
}

}  // namespace

void Runner_InstallInstanceHooks() {
  InstanceHooks h{};
  h.hasRoom = [] { return CurrentRoom != nullptr; };
  h.forEach = forEach;
  h.findById = [](int32_t id) -> VXObjectBase* { return InstanceIdMap::Find(id); };
  h.flagsOf = [](const VXObjectBase* o) -> uint32_t {
    CInstance* i = asInstance(o);
    return i ? i->flags : 0;
  };
  h.idOf = [](const VXObjectBase* o) -> int32_t {
    CInstance* i = asInstance(o);
    return i ? i->id : 0;
  };
  h.objectIndexOf = [](const VXObjectBase* o) -> int32_t {
    CInstance* i = asInstance(o);
    return i ? i->objectIndex : -1;
  };
  h.isOfObject = [](const VXObjectBase* o, int32_t objectIndex) {
    CInstance* i = asInstance(o);
    if (!i || !i->objectType) return false;
    return i->objectIndex == objectIndex || i->objectType->IsDescendantOf(objectIndex);
  };
  h.objectExists = [](int32_t index) { return ObjectTable_Has(index); };
  h.objectName = [](int32_t index) -> const char* {
    CObjectType* t = ObjectTable_Get(index);
    return t ? t->name.c_str() : nullptr;
  };
  h.withLinkOf = [](VXObjectBase* o) -> WithLink* {
    CInstance* i = asInstance(o);
    return i ? &i->withLink : nullptr;
  };
  Instance_Hooks = h;

  // Error reports name rooms and objects; the other hooks stay as their owners set them.
  RuntimeErrorHooks e = RuntimeError_Hooks();
  e.roomName = RoomTable_Name;
  e.objectName = ObjectTable_Name;
  RuntimeError_SetHooks(e);
}
