#include "core/array_lifetime.h"

#include <unordered_set>

#include "core/value_memory.h"
#include "core/value_ops.h"

namespace {
std::unordered_set<RefDynamicArrayOfRValue*>& Live() {
  static auto* live = new std::unordered_set<RefDynamicArrayOfRValue*>();  // made on first use
  return *live;
}
}  // namespace

RefDynamicArrayOfRValue* Array_NewRecord() {
  auto* array = static_cast<RefDynamicArrayOfRValue*>(Value_Alloc(sizeof(RefDynamicArrayOfRValue)));
  Live().insert(array);
  return array;
}

void RValue_ArrayFree(RefDynamicArrayOfRValue* array) {
  if (array == nullptr || Live().erase(array) == 0) return;
  // Cells holding arrays only drop a count: the arrays themselves are freed on their own.
  for (int32_t i = 0; i < array->length; ++i) RValue_Release(&array->elements[i]);
  Value_Free(array->elements);
  Value_Free(array);
}

void Array_FreeAll() {
  while (!Live().empty()) RValue_ArrayFree(*Live().begin());
}

int Array_LiveCount() {
  return int(Live().size());
}
