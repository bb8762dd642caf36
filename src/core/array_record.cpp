/*
 * Builds and tears down array records as registered objects, and finds the live ones by scanning
 * the object registry for their kind, so no separate list of arrays is kept.
 */
#include "core/array_record.h"

#include "core/memory_manager.h"
#include "core/value_ops.h"

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : VXObjectBase(0, VALUE_UNSET) {
  objectKind = OBJECT_KIND_ARRAY;
  RegisterNew();
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue() {
  for (int32_t i = 0; i < length; ++i) RValue_Release(&elements[i]);
  MM_FREE(elements);
  elements = nullptr;
  length = 0;
}

void RefDynamicArrayOfRValue::Free(bool keepSmallMap) {
  VXObjectBase::Free(keepSmallMap);
  // Has to come last, since the base clean-up still works on the object and nothing may touch it
  // afterwards.
  delete this;
}

namespace {
template <class Fn>
void ForEachArray(Fn fn) {
  for (int32_t i = 0; i < ObjectRegistry.capacity; ++i) {
    VXObjectBase* obj = ObjectRegistry.objects ? ObjectRegistry.objects[i] : nullptr;
    if (obj && obj->objectKind == OBJECT_KIND_ARRAY) fn(static_cast<RefDynamicArrayOfRValue*>(obj));
  }
}
}  // namespace

void Array_FreeAllLive() {
  // Release the cells first: nested arrays must still exist when they lose their counts.
  ForEachArray([](RefDynamicArrayOfRValue* a) {
    for (int32_t i = 0; i < a->length; ++i) RValue_Release(&a->elements[i]);
    // With the length at 0, the destructor run by the second pass does not release the same cells
    // again.
    a->length = 0;
  });
  ForEachArray([](RefDynamicArrayOfRValue* a) { VXObjectBase::FreeNow(a, false); });
}

int Array_LiveCount() {
  int n = 0;
  ForEachArray([&n](RefDynamicArrayOfRValue*) { ++n; });
  return n;
}
