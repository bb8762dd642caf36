/*
 * Reads and writes script variables by numeric id on one object, on the instances a number
 * denotes, or on a value holding either. Value entry points choose by kind; numeric ones resolve
 * the target through the instance lists and hooks, then go through Var_Get, Var_Set or, for the
 * slot functions, straight to members. A lookup may end in a built-in accessor or in a member of
 * the object, its prototype or the interpreter's statics. Failed reads return false and leave
 * their cause in the shared InstanceNotFound and ArrayIndexError flags, which have to be cleared
 * before an attempt because ReportGetFailure picks its message from them.
 */
#include "script/variable_access.h"

#include <cstring>

#include "core/array.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/builtin_variables.h"
#include "script/global_vars.h"
#include "script/instance_hooks.h"
#include "script/object_kind.h"
#include "script/variable_names.h"

// Reset at the start of the numeric reads, so it speaks of the latest one; the setters and Var_Get
// leave it alone.
bool InstanceNotFound = false;
VXObjectBase* (*Var_InterpreterStatics)() = nullptr;

// The unsigned compare makes negative ids user ids as well: -1 becomes 4294967295, which is above
// the limit. Built-in ids are therefore 0 to BUILTIN_VAR_ID_LIMIT - 1.
static bool IsUserId(int32_t id) {
  return static_cast<uint32_t>(id) >= static_cast<uint32_t>(BUILTIN_VAR_ID_LIMIT);
}

// The object is asked first, so its own member hides one with the same id on the prototype. owner
// is written only on a hit and names the object whose cell is returned; callers preset it for the
// miss.
static RValue* MemberOrPrototype(VXObjectBase* obj, int32_t id, VXObjectBase** owner) {
  if (RValue* m = obj->FindMemberById(id)) {
    *owner = obj;
    return m;
  }
  if (obj->prototype != nullptr) {
    if (RValue* m = obj->prototype->FindMemberById(id)) {
      *owner = obj->prototype;
      return m;
    }
  }
  return nullptr;
}

static RValue* MemberByIdOrName(VXObjectBase* obj, int32_t id) {
  if (RValue* m = obj->FindMemberById(id)) return m;
  // A struct may hold the variable under the id the name registry gave to its name instead of the
  // built-in id, so the name's id is tried second.
  int32_t nameId = VarName_Find(BuiltinVar_NameOf(id));
  if (nameId >= 0) return obj->FindMemberById(nameId);
  return nullptr;
}

// The old content is released before the cell is overwritten, and the barrier comes last because
// it needs the new array. Without it the collector could miss an array reachable only through
// owner.
static void NewEmptyArray(VXObjectBase* owner, RValue* cell) {
  RValue_Release(cell);
  RValue_InitArray(cell, RValue_ArrayCreate());
  GC_WriteBarrier(owner, Array_AsObject(cell->arr));
}

static bool ReadMember(VXObjectBase* owner, RValue* member, int32_t arrayIndex, RValue* out, bool forWrite,
                       bool grow) {
  // CurrentMemberOwner is set only for the duration of the index call. The error flag is cleared
  // before that call because the result is taken from it, and a leftover error would make a good
  // read fail.
  CurrentMemberOwner = owner;
  ArrayIndexError_Clear();
  RValue_ArrayIndex(out, member, owner, arrayIndex, forWrite, grow);
  CurrentMemberOwner = nullptr;
  return ArrayIndexError.flag == 0;
}

bool Var_Get(VXObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow) {
  *out = RValue_Unset();
  // A null object is an ordinary miss: out is already unset and no flag is raised.
  if (object == nullptr) return false;
  // This range uses the built-in getter for structs and instances alike. Lower built-in ids reach
  // it only for instances, further down.
  if (id >= BuiltinVar_FirstGlobalId && id < BUILTIN_VAR_ID_LIMIT)
    return BuiltinVar_Get(object, id, arrayIndex, out);
  VXObjectBase* owner = object;
  RValue* member = nullptr;
  if (IsUserId(id)) {
    member = MemberOrPrototype(object, id, &owner);
    // The statics are asked only after the object and its prototype have missed, so they cannot
    // hide a member of either.
    if (member == nullptr && Var_InterpreterStatics != nullptr) {
      if (VXObjectBase* statics = Var_InterpreterStatics()) {
        member = statics->FindMemberById(id);
        owner = statics;
      }
    }
    if (member == nullptr) {
      if (!forWrite) return false;
      // The failed lookup may have left owner on the statics, so it goes back to the object that
      // receives the new member. A read for writing needs something to index into, hence the empty
      // array; a plain read creates nothing.
      owner = object;
      member = object->GetOrAddMemberById(id);
      NewEmptyArray(object, member);
    }
  } else if (Object_IsInstance(object)) {
    return BuiltinVar_Get(object, id, arrayIndex, out);
  } else {
    member = MemberByIdOrName(object, id);
    if (member == nullptr && object->prototype != nullptr) {
      owner = object->prototype;
      member = MemberByIdOrName(object->prototype, id);
    }
    if (member == nullptr) return false;
  }
  // A class's accessor on the prototype reads the object it is asked of, not the prototype.
  if (owner != object && RValue_IsNativeAccessor(member)) owner = object;
  return ReadMember(owner, member, arrayIndex, out, forWrite, grow);
}

static bool StoreMember(VXObjectBase* owner, RValue* member, int32_t arrayIndex, const RValue* value) {
  // Keeps the owner rooted until the function returns, so a collection during the assignment
  // cannot free the object that holds the member.
  GCRootScope root(owner);
  RValue_AssignIndexed(member, value, owner, arrayIndex);
  return true;
}

bool Var_Set(VXObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value) {
  if (object == nullptr) return false;
  if (IsUserId(id)) {
    RValue* member = object->FindMemberById(id);
    if (member == nullptr && object->prototype != nullptr) {
      RValue* pm = object->prototype->FindMemberById(id);
      // Only a native accessor on the prototype is written through. For any other prototype member
      // the write makes or updates a member on the object itself, and the prototype's value, which
      // other objects may share, stays as it was.
      if (pm != nullptr && pm->kind == VALUE_OBJECT && pm->obj != nullptr &&
          pm->obj->objectKind == OBJECT_KIND_NATIVE_ACCESSOR)
        return StoreMember(object, pm, arrayIndex, value);  // the setter's self is the object
    }
    if (member == nullptr) member = object->GetOrAddMemberById(id);
    return StoreMember(object, member, arrayIndex, value);
  }
  // No upper bound is needed here: negative ids and ids at or above the limit have already
  // returned as user ids.
  if (id >= BuiltinVar_FirstGlobalId || Object_IsInstance(object)) {
    return BuiltinVar_Set(object, id, arrayIndex, value);
  }
  // An instance-scope name on a struct is a plain member.
  VXObjectBase* owner = object;
  RValue* member = MemberByIdOrName(object, id);
  if (member == nullptr && object->prototype != nullptr) {
    owner = object->prototype;
    member = MemberByIdOrName(object->prototype, id);
  }
  if (member == nullptr) {
    // The prototype lookup may have moved owner, so it is put back before the new member is made
    // on the object itself.
    owner = object;
    member = object->GetOrAddMemberById(id);
  }
  return StoreMember(owner, member, arrayIndex, value);
}

// ---- numeric targets ----

static VXObjectBase* FirstEligible(InstanceListKind list, int32_t objectIndex, bool byAncestry) {
  VXObjectBase* found = nullptr;
  // The callback returns true to go on to the next instance and false to stop, so the walk ends at
  // the first match.
  Instance_ForEach(list, objectIndex, [&](VXObjectBase* inst) {
    if (!Instance_IsEligible(inst)) return true;
    // The active and object lists are used as they come. Entries of the other lists are checked
    // against objectIndex, through isOfObject with byAncestry and by an equal object index without
    // it.
    if (list != INSTLIST_ACTIVE && list != INSTLIST_OBJECT) {
      bool match = byAncestry ? Instance_Hooks.isOfObject(inst, objectIndex)
                              : Instance_Hooks.objectIndexOf(inst) == objectIndex;
      if (!match) return true;
    }
    found = inst;
    return false;
  });
  return found;
}

// An instance marked destroyed can still be found by its id, so the flag is tested and such an
// instance counts as missing.
static VXObjectBase* LiveById(int32_t id) {
  VXObjectBase* inst = Instance_FindById(id);
  if (inst == nullptr || (Instance_Hooks.flagsOf(inst) & INSTANCE_DESTROYED) != 0) return nullptr;
  return inst;
}

// Splits the number by range: 7 is an object index and searches three lists in order, 100005 is an
// instance id and is looked up directly, -3 takes the first eligible active instance. Any other
// negative number gives null, as does a missing room for -3.
static VXObjectBase* FirstForRead(int32_t target, bool byAncestry) {
  if (!Instance_HooksInstalled()) return nullptr;
  if (target == -3) return Instance_Hooks.hasRoom() ? FirstEligible(INSTLIST_ACTIVE, 0, false) : nullptr;
  if (target >= 100000) return LiveById(target);
  if (target >= 0) {
    VXObjectBase* inst = FirstEligible(INSTLIST_OBJECT, target, false);
    if (inst == nullptr) inst = FirstEligible(INSTLIST_PENDING_OBJECT, target, byAncestry);
    if (inst == nullptr) inst = FirstEligible(INSTLIST_PENDING_ACTIVATION, target, byAncestry);
    return inst;
  }
  return nullptr;
}

bool Var_GetOnId(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow) {
  InstanceNotFound = false;
  VXObjectBase* inst = FirstForRead(target, true);
  if (inst == nullptr) {
    *out = RValue_Unset();
    // Tells a missing instance apart from an instance that lacks the variable, since both return
    // false.
    InstanceNotFound = true;
    return false;
  }
  return Var_Get(inst, id, arrayIndex, out, forWrite, grow);
}

static const char* NameOrNull(int32_t objectIndex, const char* fallback) {
  const char* n = Object_NameOf(objectIndex);
  return n != nullptr ? n : fallback;
}

static void ReportGetFailure(int32_t target, int32_t id, int32_t arrayIndex, const char* third,
                             VXObjectBase* obj) {
  // The order is the priority: an index error means the member was found, so it is reported before
  // the less specific causes. third is a format string that must take the variable name and then
  // the object pointer.
  if (ArrayIndexError.flag) {
    Runtime_FatalError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", ArrayIndexError.index,
                       ArrayIndexError.length, target, id, id, arrayIndex);
  } else if (InstanceNotFound) {
    Runtime_FatalError("Unable to find any instance for object index '%d' name '%s'", target,
                       NameOrNull(target, "<undefined>"));
  } else if (third != nullptr) {
    Runtime_FatalError(third, VarName_NameOf(nullptr, -1, id), static_cast<void*>(obj));
  } else {
    Runtime_FatalError("Variable Get %d (%d, %d)", target, id, arrayIndex);
  }
}

bool Var_GetOnIdChecked(int32_t target, int32_t id, int32_t arrayIndex, RValue* out) {
  // Var_Get clears the error only once it has found a member. Without this clear, a read that
  // finds no instance could be reported with the index error of an earlier one.
  ArrayIndexError_Clear();
  if (Var_GetOnId(target, id, arrayIndex, out, false, false)) return true;
  ReportGetFailure(target, id, arrayIndex, nullptr, nullptr);
  return false;
}

// Writes to every eligible instance the target denotes, not just the first. With several instances
// the result is that of the last write, and written is counted separately so that a failed write
// is not mistaken for an absent instance.
bool Var_SetOnId(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value) {
  if (!Instance_HooksInstalled()) return false;
  bool result = false;
  int32_t written = 0;
  auto setEach = [&](InstanceListKind list, int32_t objectIndex, bool filter) {
    Instance_ForEach(list, objectIndex, [&](VXObjectBase* inst) {
      if (!Instance_IsEligible(inst)) return true;
      if (filter && !Instance_Hooks.isOfObject(inst, objectIndex)) return true;
      result = Var_Set(inst, id, arrayIndex, value);
      ++written;
      return true;
    });
  };
  if (target == -3) {
    if (!Instance_Hooks.hasRoom()) return false;
    setEach(INSTLIST_ACTIVE, 0, false);
    if (written == 0) Runtime_FatalError("Unable to find any instance for object index '%d'", -3);
    return result;
  }
  if (target >= 100000) {
    VXObjectBase* inst = LiveById(target);
    if (inst == nullptr) {
      Runtime_FatalError("Unable to find any instance for object index '%d'", target);
      return false;
    }
    return Var_Set(inst, id, arrayIndex, value);
  }
  if (target >= 0) {
    // The object's own list needs no filter, while the pending lists are narrowed to instances
    // that isOfObject accepts for the target.
    setEach(INSTLIST_OBJECT, target, false);
    setEach(INSTLIST_PENDING_OBJECT, target, true);
    setEach(INSTLIST_PENDING_ACTIVATION, target, true);
    if (written == 0)
      Runtime_FatalError("Unable to find any instance for object index '%d' name '%s'", target,
                         NameOrNull(target, "(null)"));
    return result;
  }
  return false;
}

VXObjectBase* Instance_FirstOfTarget(int32_t target) {
  VXObjectBase* found = nullptr;
  if (Instance_HooksInstalled()) {
    if (target >= 0 && target < 100000) {
      VXObjectBase* e = FirstEligible(INSTLIST_OBJECT, target, false);
      // The pending lists are consulted only when the object's own list has an eligible instance.
      // A pending instance is then preferred, activation before object, and e is the fallback.
      if (e != nullptr) {
        found = FirstEligible(INSTLIST_PENDING_ACTIVATION, target, true);
        if (found == nullptr) found = FirstEligible(INSTLIST_PENDING_OBJECT, target, true);
        if (found == nullptr) found = e;
      }
    } else if (target >= 0) {
      found = Instance_FindById(target);
    }
  }
  if (found == nullptr)
    Runtime_FatalError("Unable to find any instance for object index '%d' name '%s'", target,
                       NameOrNull(target, "(null)"));
  return found;
}

// ---- value targets ----

static bool IsNumberKind(uint32_t k) {
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

// A target that is neither a number nor an object leaves out untouched, so the caller must have
// initialised it.
void Var_GetOnTarget(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out) {
  uint32_t k = target->Kind();
  if (IsNumberKind(k))
    Var_GetOnIdChecked(RValue_ToInt32(target), id, arrayIndex, out);
  else if (k == VALUE_OBJECT)
    Var_Get(target->obj, id, arrayIndex, out, false, false);
}

bool Var_SetOnTarget(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value) {
  uint32_t k = target->Kind();
  if (IsNumberKind(k)) return Var_SetOnId(RValue_ToInt32(target), id, arrayIndex, value);
  if (k == VALUE_OBJECT) return Var_Set(target->obj, id, arrayIndex, value);
  return false;
}

// ---- member slots ----

static RValue* SlotMember(VXObjectBase* inst, int32_t id, bool forWrite, VXObjectBase** owner) {
  RValue* m = MemberOrPrototype(inst, id, owner);
  // Only a read for writing creates the member, as an empty array on the instance itself; a plain
  // read returns null and leaves owner as the caller set it.
  if (m == nullptr && forWrite) {
    *owner = inst;
    m = inst->GetOrAddMemberById(id);
    NewEmptyArray(inst, m);
  }
  return m;
}

static bool SlotRead(VXObjectBase* inst, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                     bool grow) {
  VXObjectBase* owner = inst;
  RValue* m = SlotMember(inst, id, forWrite, &owner);
  if (m == nullptr) return false;
  return ReadMember(owner, m, arrayIndex, out, forWrite, grow);
}

bool Var_GetSlotOnId(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow) {
  InstanceNotFound = false;
  ArrayIndexError_Clear();
  *out = RValue_Unset();
  // This target succeeds with undefined without looking at any instance, even when no hooks are
  // installed.
  if (target == -4) {
    *out = RValue_Undefined();
    return true;
  }
  bool ok = false;
  if (Instance_HooksInstalled()) {
    if (target == -3) {
      if (Instance_Hooks.hasRoom()) {
        // Visits all active instances and skips those without the member. Each read replaces the
        // one before, so out ends with the last instance visited that has it, and one good read is
        // enough for success.
        bool any = false;
        Instance_ForEach(INSTLIST_ACTIVE, 0, [&](VXObjectBase* inst) {
          if (!Instance_IsEligible(inst)) return true;
          VXObjectBase* owner = inst;
          RValue* m = MemberOrPrototype(inst, id, &owner);
          if (m == nullptr) return true;
          // out may hold the value from the previous instance, which has to be released before it
          // is overwritten.
          RValue_Release(out);
          if (ReadMember(owner, m, arrayIndex, out, forWrite, grow)) any = true;
          return true;
        });
        ok = any;
      }
      // An index error means an instance with the member was found, so the not-found flag is
      // raised only without one; otherwise both causes would be set.
      if (!ok) InstanceNotFound = ArrayIndexError.flag == 0;
    } else if (target >= 100000) {
      VXObjectBase* inst = LiveById(target);
      if (inst == nullptr)
        InstanceNotFound = true;
      else
        ok = SlotRead(inst, id, arrayIndex, out, forWrite, grow);
    } else if (target >= 0) {
      // Unlike FirstForRead as Var_GetOnId uses it, the pending lists are matched by exact object
      // index here, so descendants do not count.
      VXObjectBase* inst = FirstEligible(INSTLIST_OBJECT, target, false);
      if (inst == nullptr) inst = FirstEligible(INSTLIST_PENDING_OBJECT, target, false);
      if (inst == nullptr) inst = FirstEligible(INSTLIST_PENDING_ACTIVATION, target, false);
      if (inst == nullptr)
        InstanceNotFound = true;
      else
        ok = SlotRead(inst, id, arrayIndex, out, forWrite, grow);
    }
  } else if (target >= 0 || target == -3) {
    InstanceNotFound = true;
  }
  if (!ok) ReportGetFailure(target, id, arrayIndex, nullptr, nullptr);
  return ok;
}

bool Var_GetSlotOnTarget(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                         bool grow) {
  if (target->Kind() == VALUE_OBJECT) {
    VXObjectBase* obj = target->obj;
    ArrayIndexError_Clear();
    InstanceNotFound = false;
    if (Var_Get(obj, id, arrayIndex, out, forWrite, grow)) return true;
    // The index serves only the error message; -1 stands in for a struct, which has no object
    // index.
    int32_t t = Object_IsInstance(obj) && Instance_Hooks.objectIndexOf != nullptr
                    ? Instance_Hooks.objectIndexOf(obj)
                    : -1;
    ReportGetFailure(t, id, arrayIndex, "Unable to get variable %s from object %p\n", obj);
    return false;
  }
  return Var_GetSlotOnId(RValue_ToInt32(target), id, arrayIndex, out, forWrite, grow);
}

bool Var_SetSlotOnId(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value) {
  if (target < 0 && target != -3) return false;
  // Without instance hooks there is nothing to write to, and this counts as success.
  if (!Instance_HooksInstalled()) return true;
  // Writes straight to a member of the instance, without the built-in setters or the prototype
  // that Var_Set would consult.
  auto store = [&](VXObjectBase* inst) {
    StoreMember(inst, inst->GetOrAddMemberById(id), arrayIndex, value);
  };
  if (target == -3) {
    if (Instance_Hooks.hasRoom())
      Instance_ForEach(INSTLIST_ACTIVE, 0, [&](VXObjectBase* inst) {
        if (Instance_IsEligible(inst)) store(inst);
        return true;
      });
  } else if (target >= 100000) {
    if (VXObjectBase* inst = LiveById(target)) store(inst);
  } else {
    Instance_ForEach(INSTLIST_OBJECT, target, [&](VXObjectBase* inst) {
      if (Instance_IsEligible(inst)) store(inst);
      return true;
    });
    // Pending instances are taken only on an exact object index, and the pending activation list
    // is not visited. An instance that matches nothing raises no error.
    Instance_ForEach(INSTLIST_PENDING_OBJECT, target, [&](VXObjectBase* inst) {
      if (Instance_IsEligible(inst) && Instance_Hooks.objectIndexOf(inst) == target) store(inst);
      return true;
    });
  }
  return true;
}

void Var_SetSlotOnTarget(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value) {
  if (target->Kind() == VALUE_OBJECT)
    Var_Set(target->obj, id, arrayIndex, value);
  else
    Var_SetSlotOnId(RValue_ToInt32(target), id, arrayIndex, value);
}

// -1 and -2 name the two objects passed in; other numbers are resolved as for a read. The text is
// borrowed from the object's tables or is a literal, so the caller must not free it.
const char* Var_ObjectNameForMessage(VXObjectBase* self, VXObjectBase* other, int32_t target) {
  VXObjectBase* obj = nullptr;
  if (target == -1)
    obj = self;
  else if (target == -2)
    obj = other;
  else
    obj = FirstForRead(target, true);
  const char* name = nullptr;
  if (obj != nullptr) {
    switch (obj->objectKind) {
      case OBJECT_KIND_INSTANCE:
        name = Instance_Hooks.objectIndexOf != nullptr ? Object_NameOf(Instance_Hooks.objectIndexOf(obj))
                                                       : nullptr;
        break;
      case OBJECT_KIND_ACCESSOR_PAIR:
        name = "accessor";
        break;
      case OBJECT_KIND_METHOD:
        name = "function";
        break;
      default:
        name = obj->className;
        // The script prefix is cut first because the struct marker may follow it:
        // "ars_Script____struct___5" loses 11 characters, becomes "___struct___5" and is reported
        // as "struct".
        if (name != nullptr && std::strncmp(name, "ars_Script_", 11) == 0) name += 11;
        if (name != nullptr && std::strncmp(name, "___struct___", 12) == 0) name = "struct";
    }
  }
  // An object that exists but has no name ends up here too, and raises the flag just like a
  // missing one.
  if (name == nullptr) {
    InstanceNotFound = true;
    return "<unknown_object>";
  }
  return name;
}
