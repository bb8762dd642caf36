/*
 * Implements the script functions that inspect and change object types at run time and hands them
 * to the registration by name. Getters look the type up by its index and answer -1 or 0 when there
 * is none, while the sprite, mask and flag setters then do nothing. Changing a parent or deleting
 * a type also has to repair the parent links and the event maps below it, because descendants hold
 * pointers to their ancestors' events. Those two paths share detachFromParent and
 * refreshInherited.
 */
#include "world/object_builtins.h"

#include <algorithm>
#include <vector>

#include "core/console.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/builtins_rows.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/pending_lists.h"
#include "world/room.h"
#include "world/room_transition.h"
#include "world/runner_log.h"

namespace {

#define OBJ_BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)

CObjectType* objectArg(RValue* args) {
  return ObjectTable_Get(RValue_ArgInt32(args, 0));
}

OBJ_BUILTIN(F_ObjectExists) {
  Builtin_SetReal(result, ObjectTable_Has(RValue_ArgInt32(args, 0)) ? 1 : 0);
}
// An unknown index yields the text "<undefined>", not an error.
OBJ_BUILTIN(F_ObjectGetName) {
  Builtin_SetString(result, ObjectTable_Name(RValue_ArgInt32(args, 0)));
}
OBJ_BUILTIN(F_ObjectGetSprite) {
  CObjectType* t = objectArg(args);
  Builtin_SetReal(result, t ? t->spriteIndex : -1);
}
OBJ_BUILTIN(F_ObjectGetMask) {
  CObjectType* t = objectArg(args);
  Builtin_SetReal(result, t ? t->maskIndex : -1);
}
OBJ_BUILTIN(F_ObjectGetParent) {
  CObjectType* t = objectArg(args);
  Builtin_SetReal(result, t ? t->parentIndex : -1);
}
template <int32_t Flag>
OBJ_BUILTIN(F_ObjectGetFlag) {
  CObjectType* t = objectArg(args);
  Builtin_SetReal(result, t && (t->flags & Flag) ? 1 : 0);
}
OBJ_BUILTIN(F_ObjectGetPhysics) {
  CObjectType* t = objectArg(args);
  Builtin_SetReal(result, t && t->UsesPhysics() ? 1 : 0);
}
// Strict ancestry: with 5 under 3 under 1, asking (5, 1) compares 3, then 1, and answers 1, while
// (5, 5) answers 0. Each parent index is compared before its type is looked up.
OBJ_BUILTIN(F_ObjectIsAncestor) {
  CObjectType* t = objectArg(args);
  const int32_t par = RValue_ArgInt32(args, 1);
  bool found = false;
  // Bounded: a chain can never be longer than the table.
  for (int32_t guard = ObjectTable_Count() + 1; t && guard > 0; --guard) {
    if (t->parentIndex == par) {
      found = true;
      break;
    }
    t = ObjectTable_Get(t->parentIndex);
  }
  Builtin_SetReal(result, found ? 1 : 0);
}
// Writes the type alone; nothing here touches instances that already exist.
OBJ_BUILTIN(F_ObjectSetSprite) {
  if (CObjectType* t = objectArg(args)) t->spriteIndex = RValue_ArgInt32(args, 1);
}
OBJ_BUILTIN(F_ObjectSetMask) {
  if (CObjectType* t = objectArg(args)) t->maskIndex = RValue_ArgInt32(args, 1);
}
template <int32_t Flag>
OBJ_BUILTIN(F_ObjectSetFlag) {
  if (CObjectType* t = objectArg(args)) {
    if (RValue_ArgBool(args, 1))
      t->flags |= Flag;
    else
      t->flags &= ~Flag;
  }
}

// Unhooks both directions of the pointer link but leaves parentIndex as it was, so a caller that
// changes the relation sets it too.
void detachFromParent(CObjectType* t) {
  if (t->parent) {
    auto& c = t->parent->children;
    c.erase(std::remove(c.begin(), c.end(), t), c.end());
  }
  t->parent = nullptr;
}

// Every descendant of t (t included) drops what it inherited and takes it again from its chain:
// t from its whole chain, each descendant from its parent, refreshed just before it. A work
// list, as a chain of descendants may be deeper than the native stack.
void refreshInherited(CObjectType* t) {
  t->events.RemoveForeign(t->objectIndex);
  t->InheritEvents();
  std::vector<CObjectType*> pending(t->children.begin(), t->children.end());
  // Indexed, since the insert below may move the vector's storage. Children are appended behind
  // their parent, so each parent's map is complete before a child copies from it.
  for (size_t i = 0; i < pending.size(); ++i) {
    CObjectType* c = pending[i];
    c->events.RemoveForeign(c->objectIndex);
    c->InheritFromParent();
    pending.insert(pending.end(), c->children.begin(), c->children.end());
  }
}

OBJ_BUILTIN(F_ObjectSetParent) {
  const int32_t obj = RValue_ArgInt32(args, 0), par = RValue_ArgInt32(args, 1);
  CObjectType* t = ObjectTable_Get(obj);
  if (obj == par || !t) return;
  // Drops the inherited handlers before the new parent is checked, so the two refused cases below
  // call refreshInherited to bring them back from the unchanged chain.
  t->events.RemoveForeign(t->objectIndex);
  if (par < 0) {
    detachFromParent(t);
    t->parentIndex = -1;
  } else if (CObjectType* p = ObjectTable_Get(par)) {
    // With 5 below 3, making 5 the parent of 3 would close a loop, and the ancestor walks that
    // follow parent pointers would never end.
    if (p->IsDescendantOf(obj)) {
      refreshInherited(t);
      Runtime_FatalError("Creating a cycle in the parent relation.");
      return;
    }
    detachFromParent(t);
    // The index, the pointer and the parent's child list change together: IsDescendantOf walks
    // indices, InheritEvents pointers, and refreshInherited child lists.
    t->parentIndex = par;
    t->parent = p;
    p->children.push_back(t);
    EventObjectLists_Build();
  } else {
    refreshInherited(t);
    Runtime_FatalError("Setting a non-existing parent.");
    return;
  }
  refreshInherited(t);
}

OBJ_BUILTIN(F_ObjectAdd) {
  Builtin_SetReal(result, ObjectTable_AddInternal());
}

// Nothing may keep the address of a deleted object type: its instances keep their index only,
// its children lose the parent and the handlers they had inherited through it.
void forgetObjectType(CObjectType* t) {
  for (CObjectType* c : std::vector<CObjectType*>(t->children)) {
    // Cleared first, so that the refresh finds no chain to inherit from and the child keeps only
    // its own events.
    c->parent = nullptr;
    refreshInherited(c);
  }
  t->children.clear();
  detachFromParent(t);
  // Kept rooms too: their instances join their type's lists again when the room is re-entered.
  RoomTransition_ForEachInstance(
      [](CInstance* i, void* type) {
        if (i->objectType == type) i->objectType = nullptr;
        if (i->previousObjectType == type) i->previousObjectType = nullptr;
      },
      t);
  // Takes the instances off this type's lists while the lists still exist; an intrusive list also
  // resets each instance's own node.
  t->ClearInstanceLists();
}

OBJ_BUILTIN(F_ObjectDelete) {
  const int32_t obj = RValue_ArgInt32(args, 0);
  CObjectType* t = ObjectTable_Get(obj);
  if (!t) {
    Builtin_SetReal(result, 0);
    Runtime_FatalError("Trying to delete non-existing object.");
    return;
  }
  // Has to come before the removal, which frees the type and its events: RemoveForeign reads the
  // owner through the event pointers in the children's maps.
  forgetObjectType(t);
  ObjectTable_Remove(obj);
  EventObjectLists_Build();
  Builtin_SetReal(result, 1);
}

OBJ_BUILTIN(F_ObjectEventClear) {
  CObjectType* t = objectArg(args);
  if (t && t->FindOwnEvent(RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2))) EventObjectLists_Build();
}

OBJ_BUILTIN(F_ObjectEventAdd) {
  RUN_DEBUG("object_event_add :: deprecated function\n");
}

#undef OBJ_BUILTIN

// The flag functions are one template instantiated per flag, and two names share F_ObjectGetName.
const BuiltinRow kRows[] = {
    {"object_exists", F_ObjectExists, 1},
    {"object_name", F_ObjectGetName, 1},
    {"object_get_name", F_ObjectGetName, 1},
    {"object_get_sprite", F_ObjectGetSprite, 1},
    {"object_get_mask", F_ObjectGetMask, 1},
    {"object_get_parent", F_ObjectGetParent, 1},
    {"object_get_solid", F_ObjectGetFlag<OBJ_SOLID>, 1},
    {"object_get_visible", F_ObjectGetFlag<OBJ_VISIBLE>, 1},
    {"object_get_persistent", F_ObjectGetFlag<OBJ_PERSISTENT>, 1},
    {"object_get_physics", F_ObjectGetPhysics, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSetSprite, 2},
    {"object_set_mask", F_ObjectSetMask, 2},
    {"object_set_solid", F_ObjectSetFlag<OBJ_SOLID>, 2},
    {"object_set_visible", F_ObjectSetFlag<OBJ_VISIBLE>, 2},
    {"object_set_persistent", F_ObjectSetFlag<OBJ_PERSISTENT>, 2},
    {"object_set_parent", F_ObjectSetParent, 2},
    {"object_add", F_ObjectAdd, 0},
    {"object_delete", F_ObjectDelete, 1},
    {"object_event_clear", F_ObjectEventClear, 3},
    {"object_event_add", F_ObjectEventAdd, 4},
};

}  // namespace

void Object_ProvideBuiltins() {
  for (const BuiltinRow& r : kRows) Builtin_Provide(r.name, r.implementation);
}
