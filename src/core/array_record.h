// The array record behind an array value: a collectable object of object kind 5.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "core/rvalue.h"

constexpr uint32_t ARRAY_FLAG_IMMUTABLE = 1;

struct RefDynamicArrayOfRValue : public VXObjectBase {
  RefDynamicArrayOfRValue();
  // Releases every cell (nested arrays only lose a count) and frees the storage.
  ~RefDynamicArrayOfRValue() override;

  // Arrays are not pooled: the main-thread free deletes the record.
  void Free(bool keepSmallMap) override;

  int32_t refCount = 1;          // values that refer to the array; steers copy-on-write only
  uint32_t arrayFlags = 0;       // bit 0 immutable
  RValue* elements = nullptr;    // length cells, null while nothing was stored
  void* owner = nullptr;         // the owner stamp, null when none
  uint32_t arrayVisitStamp = 0;  // recursion guard of the text form
  int32_t length = 0;
  // Set by every change that moves elements to other indices (insert, delete, sort); the
  // collector clears it when it starts scanning the elements in slices.
  bool moved = true;
};

inline VXObjectBase* Array_AsObject(RefDynamicArrayOfRValue* array) {
  return array;
}

// Frees every array in the object registry at once (teardown without a collection, tests).
void Array_FreeAllLive();
int Array_LiveCount();
