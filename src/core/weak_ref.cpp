/*
 * Holds a pointer to a target and keeps it in step with the target's own list of weak references.
 * Changes of target go through SetTarget, and scripts read it through the "ref" getter, which
 * hides condemned targets.
 */
#include "core/weak_ref.h"

#include "core/gc.h"
#include "core/object_hooks.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"

CWeakRef::CWeakRef() : VXObjectBase(0, VALUE_UNSET) {
  objectKind = OBJECT_KIND_WEAKREF;
  RegisterNew();
  className = "Object";
  // The hook runs while the class name is still "Object"; the final name is set only afterwards.
  if (Object_NameHooks.initPlainObjectPrototype != nullptr) Object_NameHooks.initPlainObjectPrototype(this);
  className = "WeakRef";
  AddNativeProperty(this, "ref", false, CWeakRef_RefGetter, nullptr, 0);
}

CWeakRef::~CWeakRef() {
  SetTarget(nullptr);
}

void CWeakRef::SetTarget(VXObjectBase* obj) {
  if (target != nullptr && target != obj) target->RemoveWeakRef(this);
  // Aiming at the current target again changes nothing, so the reference is not listed twice.
  const bool join = obj != nullptr && obj != target;
  target = obj;
  if (join) obj->AddWeakRef(this);
}

// Unreachable weak references may die before their target: the target must not keep a pointer.
void CWeakRef::DetachBeforeFree() {
  SetTarget(nullptr);
  VXObjectBase::DetachBeforeFree();
}

void CWeakRef::Free(bool keepSmallMap) {
  DetachBeforeFree();
  ReleaseContents(this, keepSmallMap, nullptr);
  delete this;
}

void CWeakRef::FreeOnWorker(bool keepSmallMap, DeferredList* deferred) {
  // Unlike Free, this doesn't detach first. The destructor still calls SetTarget(nullptr), which
  // leaves the target's list alone only if DetachBeforeFree has already run.
  ReleaseContents(this, keepSmallMap, deferred);
  delete this;
}

VXObjectBase* CWeakRef::LiveTarget() const {
  return target != nullptr && !GC_IsCondemned(target) ? target : nullptr;
}

void CWeakRef_RefGetter(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args) {
  if (args != nullptr && static_cast<int32_t>(RValue_ToInt64(&args[0])) != ARRAY_INDEX_NONE) {
    Runtime_FatalError("trying to index a property which is not an array");
    return;
  }
  // The kind is checked before the cast; any other self reads as a null pointer.
  auto* ref =
      (self != nullptr && self->objectKind == OBJECT_KIND_WEAKREF) ? static_cast<CWeakRef*>(self) : nullptr;
  VXObjectBase* target = ref != nullptr ? ref->LiveTarget() : nullptr;
  if (target != nullptr) {
    result = RValue_Object(target);
  } else {
    result = RValue_Pointer(nullptr);
  }
}

CWeakRef* WeakRef_Create(VXObjectBase* obj) {
  auto* ref = new CWeakRef();
  ref->SetTarget(obj);
  return ref;
}
