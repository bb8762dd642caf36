// Weak references (object kind 6): a reference that does not keep its target alive. The target
// lists every weak reference aimed at it and clears them when it is freed; a weak reference that
// is freed first takes itself off its target's list.
#pragma once

#include "core/object.h"

class CWeakRef : public VXObjectBase {
 public:
  CWeakRef();
  ~CWeakRef() override;

  // Leaves the old target's list (when it differs) and aims at obj, joining its list.
  void SetTarget(VXObjectBase* obj);
  void DetachBeforeFree() override;
  // Weak references are not pooled: both frees end in a delete.
  void Free(bool keepSmallMap) override;
  void FreeOnWorker(bool keepSmallMap, DeferredList* deferred) override;

  // The target as scripts see it: null once it is gone, or condemned by a sweep still under way.
  VXObjectBase* LiveTarget() const;

  VXObjectBase* target = nullptr;
};

// Getter of the "ref" member: the target as an object value, a null pointer value once it is gone.
void CWeakRef_RefGetter(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);

// A new weak reference aimed at obj (registered, with its "ref" member).
CWeakRef* WeakRef_Create(VXObjectBase* obj);
