// The array record: creation, cloning, copy-on-write and element access.
#include "core/array.h"

#include <cstring>

#include "core/value_error.h"
#include "core/value_gc.h"
#include "core/value_memory.h"

void* CurrentArrayOwner = nullptr;
RefDynamicArrayOfRValue* ArrayIndexContainer = nullptr;
VXObjectBase* ArrayVariableContainer = nullptr;
ArrayIndexErrorRecord ArrayIndexError = {0, 0, 0, 0, -1};

namespace {

// Keeps an object on the collector's root stack for the life of the scope.
struct RootScope {
  explicit RootScope(VXObjectBase* object) { Value_PushRoot(object); }
  ~RootScope() { Value_PopRoot(); }
  RootScope(const RootScope&) = delete;
  RootScope& operator=(const RootScope&) = delete;
};

VXObjectBase* BarrierContainer() {
  VXObjectBase* top = Value_TopRoot();
  return top ? top : Value_GlobalObject();
}

bool HoldsArray(const RValue* v) {
  return (v->kind & KIND_MASK) == VALUE_ARRAY && v->arr != nullptr;
}

void SetIndexError(int32_t index, int32_t length) {
  ArrayIndexError.flag = 1;
  ArrayIndexError.index = index;
  ArrayIndexError.zero = 0;
  ArrayIndexError.length = length;
  ArrayIndexError.minusOne = -1;
}

// Makes the cell a new array value owned by the running code (what it held is released).
RefDynamicArrayOfRValue* ReplaceWithNewArray(RValue* cell, VXObjectBase* container) {
  RValue_Release(cell);
  RefDynamicArrayOfRValue* array = RValue_ArrayCreate();
  array->owner = CurrentArrayOwner;
  RValue_InitArray(cell, array);
  Value_WriteBarrier(container, Array_AsObject(array));
  return array;
}

// Copy-on-write: an array shared with other code is replaced in the value by a clone.
void SeparateForWrite(RValue* value) {
  RefDynamicArrayOfRValue* array = value->arr;
  if (array->owner != CurrentArrayOwner && array->refCount != 1) {
    value->arr = RValue_ArrayClone(array, CurrentArrayOwner);
    Value_WriteBarrier(BarrierContainer(), Array_AsObject(value->arr));
  }
}

// Grows the array so that index is inside; false when index + 1 does not fit a length.
bool GrowToInclude(RefDynamicArrayOfRValue* array, int32_t index) {
  if (index < array->length) return true;
  if (index == INT32_MAX) return false;
  RValue_ArraySetLength(array, index + 1);
  return true;
}

}  // namespace

void ArrayIndexError_Clear() {
  ArrayIndexError = {0, 0, 0, 0, -1};
}

RefDynamicArrayOfRValue* RValue_ArrayCreate() {
  return new RefDynamicArrayOfRValue();
}

void RValue_ArrayStampOwner(RefDynamicArrayOfRValue* array) {
  if (array && array->owner == nullptr) array->owner = CurrentArrayOwner;
}

void RValue_ArraySetLength(RefDynamicArrayOfRValue* array, int32_t length) {
  if (length < 0) length = 0;
  if (length > array->length) {
    // Cells past the old length read as the real 0, also after an earlier shrink.
    array->elements = static_cast<RValue*>(Value_Realloc(
        array->elements, sizeof(RValue) * size_t(array->length), sizeof(RValue) * size_t(length)));
  }
  array->length = length;
}

RefDynamicArrayOfRValue* RValue_ArrayClone(RefDynamicArrayOfRValue* source, void* owner) {
  if (source == nullptr) return nullptr;
  RefDynamicArrayOfRValue* clone = RValue_ArrayCreate();
  clone->owner = owner;
  if (source->length > 0) {
    RValue_ArraySetLength(clone, source->length);
    RootScope root(Array_AsObject(clone));
    for (int32_t i = 0; i < source->length; ++i) RValueOp_CopyInit(&clone->elements[i], &source->elements[i]);
  }
  RValue_ArrayDecRef(source);
  return clone;
}

void RValue_InitArray(RValue* value, RefDynamicArrayOfRValue* array) {
  value->arr = array;
  value->flags = 0;
  value->kind = VALUE_ARRAY;
}

RValue* RValue_ArrayElementPtr(const RValue* value, int32_t index) {
  if ((value->kind & KIND_MASK) == VALUE_UNSET) {
    Value_Error("ARRAY argument is unset");
    return nullptr;
  }
  if (!HoldsArray(value)) return nullptr;
  if (index < 0 || index >= value->arr->length) return nullptr;
  return &value->arr->elements[index];
}

RValue* RValue_ArrayMakeWritable(RValue* value, int32_t index) {
  if (HoldsArray(value)) {
    SeparateForWrite(value);
  } else {
    ReplaceWithNewArray(value, BarrierContainer());
  }
  RefDynamicArrayOfRValue* array = value->arr;
  if (array->arrayFlags & ARRAY_FLAG_IMMUTABLE) {
    Value_Error("Unable to write to immutable array");
    return nullptr;
  }
  if (index < 0) return nullptr;
  if (!GrowToInclude(array, index)) return nullptr;
  return &array->elements[index];
}

void RValue_AssignIndexed(RValue* dest, const RValue* src, VXObjectBase* self, int32_t index) {
  if (index == ARRAY_INDEX_NONE) {
    if (!HoldsArray(dest)) {
      RValue_Assign(dest, src, self, ARRAY_INDEX_NONE);
      return;
    }
    if (dest == src) return;
    if (HoldsArray(src)) RValue_ArrayStampOwner(src->arr);
    RValue copy;
    RValueOp_CopyInit(&copy, src);
    RValue_Release(dest);
    *dest = copy;
    return;
  }
  if (!HoldsArray(dest)) {
    // The source may be the destination itself: keep its value across the replacement.
    RValue keep;
    RValueOp_CopyInit(&keep, src);
    ReplaceWithNewArray(dest, BarrierContainer());
    RValue_ArraySetElement(dest, &keep, self, index);
    RValue_Release(&keep);
    return;
  }
  SeparateForWrite(dest);
  RValue_ArrayStampOwner(dest->arr);
  RValue_ArraySetElement(dest, src, self, index);
}

void RValue_ArraySetElement(RValue* arrayValue, const RValue* src, VXObjectBase* self, int32_t index) {
  RefDynamicArrayOfRValue* array = arrayValue->arr;
  if (array == nullptr) return;
  if (array->arrayFlags & ARRAY_FLAG_IMMUTABLE) {
    Value_Error("Unable to write to immutable array");
    return;
  }
  if (index < 0) {
    SetIndexError(index, array->length);
    return;
  }
  if (index >= array->length) {
    RValue* oldStart = array->elements;
    const RValue* oldEnd = oldStart + array->length;
    const bool inside = oldStart && src >= oldStart && src < oldEnd;
    const ptrdiff_t offset = inside ? src - oldStart : 0;
    if (!GrowToInclude(array, index)) {
      SetIndexError(index, array->length);
      return;
    }
    if (inside) src = array->elements + offset;
  }
  RootScope root(Array_AsObject(array));
  RValue_Assign(&array->elements[index], src, self, index);
}

void RValue_ArrayIndex(RValue* result, RValue* source, VXObjectBase* self, int32_t index, bool write,
                       bool grow) {
  if (!HoldsArray(source)) {
    if (index != ARRAY_INDEX_NONE && write) {
      // The container is the object whose variable this is: as the variable access set it, else
      // the self it passes, else the global object.
      VXObjectBase* container = ArrayVariableContainer ? ArrayVariableContainer : self;
      ReplaceWithNewArray(source, container ? container : Value_GlobalObject());
    } else {
      if (index != ARRAY_INDEX_NONE && !RValue_IsNativeAccessor(source)) {
        Value_Error("trying to index a variable which is not an array");
      }
      RValue_ReadThrough(result, source, self, index);
      return;
    }
  }
  RefDynamicArrayOfRValue* array = source->arr;
  RValue_ArrayStampOwner(array);
  if (index == ARRAY_INDEX_NONE) {
    RValue_ReadThrough(result, source, self, index);
    return;
  }
  if (index >= 0 && write && grow) {
    if (!GrowToInclude(array, index)) {
      SetIndexError(index, array->length);
      RValue_Release(result);
      *result = RValue_Real(0);
      return;
    }
    if (array->owner != CurrentArrayOwner) {
      source->arr = RValue_ArrayClone(array, CurrentArrayOwner);
      array = source->arr;
      Value_WriteBarrier(BarrierContainer(), Array_AsObject(array));
    }
  }
  if (index >= 0 && index < array->length) {
    RValue* cell = &array->elements[index];
    if (write) {
      if (!HoldsArray(cell)) ReplaceWithNewArray(cell, Array_AsObject(array));
      ArrayIndexContainer = array;
      RValue_Release(result);
      *result = RValue_Pointer(cell);
    } else {
      RValue_ReadThrough(result, cell, self, index);
    }
    return;
  }
  SetIndexError(index, array->length);
  RValue_Release(result);
  *result = RValue_Real(0);
}
