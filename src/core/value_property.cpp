/*
 * Property objects keep an owner, a getter and a setter as pointer values in numbered members. A
 * read or write fetches its function from there, settles which object acts as self, and calls it
 * with that object passed twice. Without a function or a self, the call raises an error and
 * returns early.
 */
#include "core/value_property.h"

#include "core/array_record.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/object_library_hooks.h"
#include "core/value_error.h"
#include "core/value_ops.h"

namespace {

constexpr int kOwner = 0, kGetter = 1, kSetter = 2;

void* MemberPointer(VXObjectBase* property, int id) {
  // The lookup doesn't create the member, so a missing one and one of another kind both come back
  // as null.
  const RValue* m = property->FindMemberById(id);
  return m && (m->kind & KIND_MASK) == VALUE_PTR ? m->ptr : nullptr;
}

void SetMemberPointer(VXObjectBase* property, int id, void* p) {
  RValue* m = property->GetOrAddMemberById(id);
  if (m == nullptr) return;
  // The old value is released before it is overwritten, or whatever it held would leak.
  RValue_Release(m);
  *m = RValue_Pointer(p);
}

// The owner, else the caller's self; null (after the error) when both are missing.
VXObjectBase* BoundSelf(VXObjectBase* property, VXObjectBase* self) {
  // An owner stored at creation wins over the self passed by the caller.
  auto* owner = static_cast<VXObjectBase*>(MemberPointer(property, kOwner));
  VXObjectBase* s = owner ? owner : self;
  if (s == nullptr) Value_Error("Dynamically bound property called with NULL self");
  return s;
}

bool HoldsCollectable(const RValue* v) {
  const uint32_t k = v->kind & KIND_MASK;
  return k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR;
}

}  // namespace

VXObjectBase* NativeProperty_Create(VXObjectBase* owner, BuiltinFunction getter, BuiltinFunction setter) {
  VXObjectBase* p = VXObjectBase::CreatePooled(3, VALUE_UNSET, OBJECT_KIND_NATIVE_ACCESSOR, false);
  p->prototype = nullptr;
  p->flags |= OBJ_EXTENSIBLE;
  p->className = "Property";
  p->getHook = JS_Hooks.defaultGetHook;
  p->deleteHook = JS_Hooks.defaultDeleteHook;
  p->defineHook = JS_Hooks.defaultDefineHook;
  SetMemberPointer(p, kOwner, owner);
  SetMemberPointer(p, kGetter, reinterpret_cast<void*>(getter));
  SetMemberPointer(p, kSetter, reinterpret_cast<void*>(setter));
  return p;
}

bool NativeProperty_Is(const VXObjectBase* object) {
  return object != nullptr && object->objectKind == OBJECT_KIND_NATIVE_ACCESSOR;
}

void NativeProperty_Get(VXObjectBase* property, RValue* out, VXObjectBase* self, int32_t index) {
  auto getter = reinterpret_cast<BuiltinFunction>(MemberPointer(property, kGetter));
  if (getter == nullptr) {
    Value_Error("Unable to get property");
    return;
  }
  VXObjectBase* s = BoundSelf(property, self);
  if (s == nullptr) return;
  RValue arg = RValue_Int64(int64_t(index));  // ARRAY_INDEX_NONE reads as -2147483648
  // Released first, since the getter is handed out as its result slot.
  RValue_Release(out);
  getter(*out, s, s, 1, &arg);
  if (HoldsCollectable(out)) {
    // An array is not itself an object here, so the barrier gets its object form; the other two
    // kinds use obj directly.
    VXObjectBase* target = (out->kind & KIND_MASK) == VALUE_ARRAY ? Array_AsObject(out->arr) : out->obj;
    GC_WriteBarrier(GC_TopRoot(), target);
  }
}

void NativeProperty_Set(VXObjectBase* property, const RValue* value, VXObjectBase* self, int32_t index) {
  auto setter = reinterpret_cast<BuiltinFunction>(MemberPointer(property, kSetter));
  if (setter == nullptr) {
    Value_Error("Unable to set property");
    return;
  }
  VXObjectBase* s = BoundSelf(property, self);
  if (s == nullptr) return;
  // The value is lent; the index rides beyond the count.
  RValue args[2] = {*value, RValue_Int64(int64_t(index))};
  // Gives the setter somewhere to put a result; it is dropped, and releasing it frees anything it
  // owned.
  RValue scratch = RValue_Undefined();
  setter(scratch, s, s, 1, args);
  RValue_Release(&scratch);
}
