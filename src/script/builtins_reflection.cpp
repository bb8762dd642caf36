/*
 * Lets scripts test, read, write, list and remove variables by name. A call first turns its target
 * argument into objects, then its name into an id, and finally goes through either the general
 * variable access or the object's own member cells. Built-in names are looked up before user
 * names, and ids of both kinds share one number range, split at VARID_USER_BASE. The global
 * functions skip the target step and work on GlobalObject.
 */
#include "script/builtins_reflection.h"

#include "core/array.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/property_map.h"
#include "core/value_ops.h"
#include "script/builtin_variables.h"
#include "script/global_vars.h"
#include "script/instance_hooks.h"
#include "script/variable_access.h"
#include "script/variable_names.h"

namespace {

// Visits the objects a target argument denotes: an object value is itself; a number is a target
// value (self, other, all, global, an instance id or an object index with its descendants).
// Instances that are destroyed or deactivated are skipped. f returns false to stop.
template <typename F>
void ForEachTarget(const RValue* args, VXObjectBase* self, VXObjectBase* other, F&& f) {
  if (args[0].Kind() == VALUE_OBJECT) {
    if (args[0].obj) f(args[0].obj);
    return;
  }
  const int32_t target = RValue_ArgInt32(args, 0);
  auto visitOne = [&](VXObjectBase* o) {
    if (!o) return;
    // Only instances can be ineligible; structs and other objects pass straight through, as does
    // every object while no instance hooks are installed.
    if (o->objectKind == OBJECT_KIND_INSTANCE && Instance_HooksInstalled() && !Instance_IsEligible(o)) return;
    f(o);
  };
  switch (target) {
    case -1:
      return visitOne(self);
    case -2:
      return visitOne(other);
    case -5:
      return visitOne(GlobalObject);
    default:
      break;
  }
  // Self, other and global were handled above and work without the hooks; everything below has to
  // search the instances.
  if (!Instance_HooksInstalled()) return;
  // Numbers from 100000 up are instance ids and smaller ones object indexes, so 100003 finds one
  // instance and 3 walks the instances of object 3.
  if (target >= 100000) return visitOne(Instance_FindById(target));
  // Of the negative numbers only -3, meaning all, goes on to the walk; -4, for instance, visits
  // nothing.
  if (target != -3 && target < 0) return;
  Instance_ForEach(INSTLIST_ACTIVE, 0, [&](VXObjectBase* inst) {
    // Returning true moves on to the next instance, so a skipped one does not end the walk.
    if (!Instance_IsEligible(inst)) return true;
    if (target != -3 && !(Instance_Hooks.isOfObject && Instance_Hooks.isOfObject(inst, target))) return true;
    // f must return exactly bool, because the lambda's return type is deduced from this and the
    // returns above. Its answer matters only here, as the other paths visit at most one object.
    return f(inst);
  });
}

VXObjectBase* FirstTarget(const RValue* args, VXObjectBase* self, VXObjectBase* other) {
  VXObjectBase* found = nullptr;
  ForEachTarget(args, self, other, [&](VXObjectBase* o) {
    found = o;
    return false;
  });
  return found;
}

bool IsBuiltinId(int32_t id) {
  return id >= 0 && id < VARID_USER_BASE;
}

// The id of name on obj: a built-in variable index, else the variable-name map's id (added when
// create is set); -1 when unknown.
int32_t IdOf(VXObjectBase* obj, const char* name, bool create) {
  // Checking built-ins first keeps a built-in name from being added to the name map when create is
  // set.
  const int32_t b = BuiltinVar_Find(name);
  if (b >= 0) return b;
  return create ? VarName_FindOrAdd(name) : VarName_FindSlot(obj, name);
}

// Reads the variable into out (unset becomes undefined).
void ReadVariable(VXObjectBase* obj, int32_t id, RValue* out) {
  RValue_Release(out);
  // Global variables and built-ins go through Var_Get; a user variable of any other object is read
  // from its member cell.
  if (obj == GlobalObject || IsBuiltinId(id)) {
    RValue v = RValue_Unset();
    // On success the reference held by v passes to out by plain assignment, so v is released only
    // on the failing path.
    if (Var_Get(obj, id, ARRAY_INDEX_NONE, &v, false, false)) {
      *out = v;
    } else {
      RValue_Release(&v);
    }
  } else {
    const RValue* cell = obj->FindMemberById(id);
    // A member of the object hides one of the same id on its prototype; a write goes to the object
    // itself and leaves the prototype alone.
    if (!cell && obj->prototype) cell = obj->prototype->FindMemberById(id);
    if (cell) RValueOp_CopyInit(out, cell);
  }
  if (out->Kind() == VALUE_UNSET) *out = RValue_Undefined();
}

void WriteVariable(VXObjectBase* obj, int32_t id, const RValue* value) {
  if (obj != GlobalObject && !IsBuiltinId(id)) {
    // Keeps obj rooted while a cell is added and assigned, so a collection in between cannot free
    // it.
    GCRootScope root(obj);
    RValue* cell = obj->GetOrAddMemberById(id);
    if (cell) RValue_AssignIndexed(cell, value, obj, ARRAY_INDEX_NONE);
    return;
  }
  Var_Set(obj, id, ARRAY_INDEX_NONE, value);
}

const char* NameArg(RValue* args, int index) {
  return RValue_ArgString(args, index);
}

}  // namespace

VX_BUILTIN(F_VariableGlobalExists) {
  const char* name = NameArg(args, 0);
  bool exists = false;
  int32_t id = BuiltinVar_Find(name);
  if (id < 0) id = VarName_FindSlot(GlobalObject, name);
  if (id >= 0 && GlobalObject) {
    RValue v = RValue_Unset();
    // A known name is not enough: the variable must also hold a value, so a name that is merely
    // registered gives false.
    exists = Var_Get(GlobalObject, id, ARRAY_INDEX_NONE, &v, false, false) && v.Kind() != VALUE_UNSET;
    RValue_Release(&v);
  }
  RValue_Release(&result);
  result = RValue_Bool(exists);
}

VX_BUILTIN(F_VariableGlobalGet) {
  const char* name = NameArg(args, 0);
  RValue_Release(&result);
  const int32_t b = BuiltinVar_Find(name);
  RValue v = RValue_Unset();
  if (b < 0) {
    const int32_t id = VarName_FindSlot(GlobalObject, name);
    // Without an id v stays unset, and the script receives undefined.
    if (id >= 0) GlobalVar_Get(id, ARRAY_INDEX_NONE, &v, false, false);
  } else if (b >= BuiltinVar_FirstGlobalId && GlobalObject) {
    Var_Get(GlobalObject, b, ARRAY_INDEX_NONE, &v, false, false);
  }
  if (v.Kind() == VALUE_UNSET) v = RValue_Undefined();
  // v's reference moves into result, so v must not be released afterwards.
  result = v;
}

VX_BUILTIN(F_VariableGlobalSet) {
  const char* name = NameArg(args, 0);
  RValue_Release(&result);
  const int32_t b = BuiltinVar_Find(name);
  if (b < 0) {
    GlobalVar_Set(VarName_FindOrAdd(name), ARRAY_INDEX_NONE, &args[1]);
  } else if (b >= BuiltinVar_FirstGlobalId && GlobalObject) {
    Var_Set(GlobalObject, b, ARRAY_INDEX_NONE, &args[1]);
  }
}

VX_BUILTIN(F_VariableInstanceExists) {
  const char* name = NameArg(args, 1);
  bool exists = false;
  // Asks the targets in turn until one has the name, whereas get and set use the first target
  // alone. With no target the answer is false.
  ForEachTarget(args, self, other, [&](VXObjectBase* o) {
    exists = o->MemberExists(name);
    return !exists;
  });
  RValue_Release(&result);
  result = RValue_Bool(exists);
}

VX_BUILTIN(F_VariableInstanceGet) {
  const char* name = NameArg(args, 1);
  RValue_Release(&result);
  VXObjectBase* obj = FirstTarget(args, self, other);
  if (!obj) return;
  const int32_t id = IdOf(obj, name, false);
  // An unknown name leaves result as the release above left it, and the lookup does not register
  // the name.
  if (id < 0) return;
  ReadVariable(obj, id, &result);
}

namespace {

// Writes args[2] to the variable named args[1] of the first target; the old value goes to old
// when asked for. False when there is no target.
bool SetByName(RValue* args, VXObjectBase* self, VXObjectBase* other, RValue* old) {
  const char* name = NameArg(args, 1);
  VXObjectBase* obj = FirstTarget(args, self, other);
  if (!obj) return false;
  const int32_t id = IdOf(obj, name, true);
  // The old value has to be read before the write replaces it; a variable that did not exist yet
  // gives undefined.
  if (old) ReadVariable(obj, id, old);
  WriteVariable(obj, id, &args[2]);
  return true;
}

}  // namespace

VX_BUILTIN(F_VariableInstanceSet) {
  RValue_Release(&result);
  SetByName(args, self, other, nullptr);
}

VX_BUILTIN(F_VariableStructSetPre) {
  RValue_Release(&result);
  // Returns the value passed in, without reading the variable back; with no target result gets no
  // value.
  if (SetByName(args, self, other, nullptr)) RValueOp_CopyInit(&result, &args[2]);
}

VX_BUILTIN(F_VariableStructSetPost) {
  RValue_Release(&result);
  SetByName(args, self, other, &result);
}

VX_BUILTIN(F_VariableInstanceGetNames) {
  RValue_Release(&result);
  // The array is created before the target is looked up, so a missing target or an object without
  // members gives an empty array.
  RValue_InitArray(&result, RValue_ArrayCreate());
  VXObjectBase* obj = FirstTarget(args, self, other);
  if (!obj || !obj->propertyMap) return;
  const PropertyMap* map = obj->propertyMap;
  int32_t n = 0;
  for (int32_t i = 0; i < map->capacity; ++i) {
    const PropertyMap::Entry& e = map->entries[i];
    // Skips empty slots and keys that are not positive. n counts only the names kept, so the array
    // has no gaps; its order is that of the map's slots.
    if (e.hash == 0 || e.key <= 0) continue;
    RValue text = RValue_Undefined();
    RValue_InitCString(&text, VarName_NameOf(nullptr, -1, e.key));
    RValue_ArraySetElement(&result, &text, nullptr, n++);
    // Drops the local reference to the text once the array has stored it, or each name would leak.
    RValue_Release(&text);
  }
}

VX_BUILTIN(F_VariableInstanceNamesCount) {
  VXObjectBase* obj = FirstTarget(args, self, other);
  RValue_Release(&result);
  if (!obj) {
    // -1 tells a missing target apart from an object without members, which gives 0.
    result = RValue_Real(-1);
    return;
  }
  result = RValue_Real(obj->propertyMap ? obj->propertyMap->count : 0);
}

VX_BUILTIN(F_VariableStructRemove) {
  const char* name = NameArg(args, 1);
  RValue_Release(&result);
  VXObjectBase* obj = FirstTarget(args, self, other);
  if (!obj || !obj->propertyMap) return;
  const int32_t id = IdOf(obj, name, false);
  if (id < 0) return;
  RValue* cell = obj->propertyMap->Find(id);
  if (!cell) return;
  // The value is released while the cell is still in the map; Remove then detaches the cell and
  // hands it over to be freed.
  RValue_Release(cell);
  MemberCell_Free(obj->propertyMap->Remove(id));
}
