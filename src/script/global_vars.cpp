/*
 * Keeps the global variables as members of one pinned object and reads, writes and deletes them by
 * variable id. Plain access touches GlobalObject alone, while the scoped calls walk a chain of
 * scope objects and run accessor pairs through the installed hooks. Reads publish the owning
 * object in CurrentMemberOwner while a value is fetched and clear it afterwards. The flag table
 * and the save count are separate state that the save block also uses. GlobalObject_Create has to
 * run first; until then reads fail and writes do nothing.
 */
#include "script/global_vars.h"

#include "core/array.h"
#include "core/gc.h"
#include "core/gc_container.h"
#include "core/object.h"
#include "core/value_ops.h"
#include "script/method_values.h"
#include "script/object_kind.h"
#include "script/variable_names.h"

VXObjectBase* GlobalObject = nullptr;
VXObjectBase* CurrentMemberOwner = nullptr;
std::vector<uint8_t> GlobalFlagTable;
AccessorHooks Accessor_Hooks{};

static int32_t SaveCount = 0;

VXObjectBase* GlobalObject_Create(int32_t slotHint) {
  GlobalObject = VXObjectBase::CreatePooled(slotHint, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  // This link is the scope chain that NextScope follows, so it must start out empty.
  GlobalObject->poolLink2 = nullptr;
  GlobalObject->prototype = nullptr;
  // The collector's global container is made with the global object and kept as its member.
  GCObjectContainer* container = GC_GlobalContainer();
  if (container == nullptr) {
    container = new GCObjectContainer(slotHint);
    GC_SetGlobalContainer(container);
  }
  RValue* cell = GlobalObject->GetOrAddMember("ObjectContainer");
  if (cell != nullptr) {
    *cell = RValue_Object(container);
    GC_WriteBarrier(GlobalObject, container);
  }
  // Comes after the container is set up, because pins are held in the global container.
  GC_PinObject(GlobalObject);
  return GlobalObject;
}

void GlobalObject_Destroy() {
  if (GlobalObject != nullptr) GC_UnpinObject(GlobalObject);
  GlobalObject = nullptr;
}

// Undefined counts as set; only a missing member or the unset kind does not.
static bool IsSet(const RValue* v) {
  return v != nullptr && v->Kind() != VALUE_UNSET;
}

bool GlobalVar_Get(int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow) {
  *out = RValue_Unset();
  if (GlobalObject == nullptr || GlobalObject->slotCount == 0) return false;
  RValue* member = GlobalObject->GetOrAddMemberById(id);
  // A write access needs an array to index into, so any other value is released and replaced by a
  // new empty array.
  if (forWrite && member->Kind() != VALUE_ARRAY) {
    RValue_Release(member);
    RValue_InitArray(member, RValue_ArrayCreate());
    GC_WriteBarrier(GlobalObject, Array_AsObject(member->arr));
  }
  CurrentMemberOwner = GlobalObject;
  RValue_ArrayIndex(out, member, GlobalObject, arrayIndex, forWrite, grow);
  CurrentMemberOwner = nullptr;
  if (out->Kind() == VALUE_UNSET) {
    // An unset global named like a built-in function reads as a method value for it.
    if (Method_FromGlobalName(out, VarName_NameOf(nullptr, -5, id))) return true;
  }
  return true;
}

static void StoreGlobal(VXObjectBase* scope, RValue* member, int32_t arrayIndex, const RValue* value) {
  GCRootScope root(scope);
  bool wasUnset = member->Kind() == VALUE_UNSET;
  uint32_t oldFlags = member->flags;
  RValue_AssignIndexed(member, value, scope, arrayIndex);
  // The assignment may disturb the flags, so they are put back: a new global gets all three
  // attribute bits, an existing one keeps those it had before.
  member->flags = wasUnset ? (RVF_ENUMERABLE | RVF_CONFIGURABLE | RVF_WRITABLE) : oldFlags;
}

void GlobalVar_Set(int32_t id, int32_t arrayIndex, const RValue* value) {
  if (GlobalObject == nullptr) return;
  StoreGlobal(GlobalObject, GlobalObject->GetOrAddMemberById(id), arrayIndex, value);
}

// The global-scope chain: GlobalObject, then each scope's second pool link (the object library
// links its global object behind GlobalObject). Scopes without slots hold no variables by id.
static VXObjectBase* NextScope(VXObjectBase* scope) {
  return static_cast<VXObjectBase*>(scope->poolLink2);
}

bool GlobalVar_GetScoped(int32_t id, int32_t arrayIndex, RValue* out) {
  *out = RValue_Unset();
  for (VXObjectBase* scope = GlobalObject; scope != nullptr; scope = NextScope(scope)) {
    if (scope->slotCount == 0) continue;
    RValue* member = scope->GetOrAddMemberById(id);
    CurrentMemberOwner = scope;
    RValue_ArrayIndex(out, member, scope, arrayIndex, false, false);
    CurrentMemberOwner = nullptr;
    // An unset result does not end the search; the next scope in the chain gets its turn.
    if (!IsSet(out)) continue;
    if (out->Kind() == VALUE_OBJECT && out->obj != nullptr && out->obj->objectKind == OBJECT_KIND_ACCESSOR_PAIR &&
        Accessor_Hooks.callGetter != nullptr) {
      VXObjectBase* accessor = out->obj;
      *out = RValue_Unset();
      Accessor_Hooks.callGetter(scope, accessor, out);
    }
    return IsSet(out);
  }
  return false;
}

// The first scope of the chain whose member with that id is set, else GlobalObject.
static VXObjectBase* HoldingScope(int32_t id) {
  for (VXObjectBase* scope = GlobalObject; scope != nullptr; scope = NextScope(scope)) {
    if (scope->slotCount == 0) continue;
    // FindMemberById is used so that searching a scope does not add the member to it.
    if (IsSet(scope->FindMemberById(id))) return scope;
  }
  return GlobalObject;
}

void GlobalVar_SetScoped(int32_t id, int32_t arrayIndex, const RValue* value) {
  if (GlobalObject == nullptr) return;
  VXObjectBase* scope = HoldingScope(id);
  RValue* member = scope->GetOrAddMemberById(id);
  if (member->Kind() == VALUE_OBJECT && member->obj != nullptr &&
      member->obj->objectKind == OBJECT_KIND_ACCESSOR_PAIR && Accessor_Hooks.callSetter != nullptr) {
    // The value goes to the setter and the member keeps its accessor pair.
    Accessor_Hooks.callSetter(scope, member->obj, value);
    return;
  }
  StoreGlobal(scope, member, arrayIndex, value);
}

// Deleting something absent succeeds; false means only that the cell is not configurable. With an
// array index the element is cleared and its own flags decide, and the array stays.
bool GlobalVar_Delete(int32_t id, int32_t arrayIndex) {
  if (GlobalObject == nullptr) return true;
  RValue* member = HoldingScope(id)->FindMemberById(id);
  if (!IsSet(member)) return true;
  RValue* cell = member;
  if (arrayIndex != ARRAY_INDEX_NONE) {
    cell = RValue_ArrayElementPtr(member, arrayIndex);
    if (!IsSet(cell)) return true;
  }
  if ((cell->flags & RVF_CONFIGURABLE) == 0) return false;
  RValue_Release(cell);
  *cell = RValue_Unset();
  return true;
}

uint8_t GlobalVar_Flag(int32_t id) {
  // Widened to 64 bits so that a very negative id cannot overflow. Id 100003 reads entry 3; ids
  // outside the table read 0.
  int64_t p = static_cast<int64_t>(id) - 100000;
  if (p < 0 || p >= static_cast<int64_t>(GlobalFlagTable.size())) return 0;
  return GlobalFlagTable[static_cast<size_t>(p)];
}

void GlobalVars_ResetFlags() {
  GlobalFlagTable.assign(10000, 0);
}

void GlobalVars_FreeFlags() {
  GlobalFlagTable.clear();
  // Clearing keeps the capacity, so this asks for the memory to be given back as well.
  GlobalFlagTable.shrink_to_fit();
}

void GlobalVars_SetCount(int32_t count) {
  // The save code uses this as a loop bound and compares it with the stored count, so it is kept
  // at zero or above.
  SaveCount = count < 0 ? 0 : count;
}
int32_t GlobalVars_Count() {
  return SaveCount;
}
