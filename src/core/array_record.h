// The array record behind an array value (object kind 5).
#pragma once

#include <cstdint>

#include "core/rvalue.h"

constexpr uint32_t ARRAY_FLAG_IMMUTABLE = 1;

struct RefDynamicArrayOfRValue {
  int32_t refCount;     // values that refer to the array; 1 after creation
  uint32_t flags;       // bit 0 immutable
  RValue* elements;     // length cells, null while nothing was stored
  void* owner;          // the owner stamp, null when none
  uint32_t visitStamp;  // recursion guard of the text form
  int32_t length;
};

// The array as a collectable object (for the write barrier and the root stack).
inline VXObjectBase* Array_AsObject(RefDynamicArrayOfRValue* array) {
  return reinterpret_cast<VXObjectBase*>(array);
}
