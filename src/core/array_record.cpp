#include "core/array_record.h"

#include <unordered_set>

#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/value_ops.h"

namespace {
// Live records, so that teardown without a collector can free them all.
std::unordered_set<RefDynamicArrayOfRValue*>& Live() {
  static auto* live = new std::unordered_set<RefDynamicArrayOfRValue*>();  // made on first use
  return *live;
}
}  // namespace

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : VXObjectBase(0, VALUE_UNSET) {
  objectKind = OBJECT_KIND_ARRAY;
  RegisterNew();
  Live().insert(this);
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue() {
  Live().erase(this);
  for (int32_t i = 0; i < length; ++i) RValue_Release(&elements[i]);
  MM_FREE(elements);
  elements = nullptr;
  length = 0;
}

void RefDynamicArrayOfRValue::MarkChildren() {
  VXObjectBase::MarkChildren();
}

void RefDynamicArrayOfRValue::Free(bool keepSmallMap) {
  VXObjectBase::Free(keepSmallMap);
  delete this;
}

void Array_FreeAllLive() {
  // Release the cells first: nested arrays must still exist when they lose their counts.
  for (RefDynamicArrayOfRValue* array : Live()) {
    for (int32_t i = 0; i < array->length; ++i) RValue_Release(&array->elements[i]);
    array->length = 0;
  }
  while (!Live().empty()) delete *Live().begin();
}

int Array_LiveCount() {
  return int(Live().size());
}
