// Graying and the Mark operations of the object base.
#include <cstdlib>

#include "core/array_record.h"
#include "core/gc.h"
#include "core/gc_internal.h"
#include "core/gc_worker.h"
#include "core/memory_manager.h"
#include "core/method.h"
#include "core/property_map.h"
#include "core/weak_ref.h"

namespace gc_detail {

GrayEntry* grayStack;
int32_t grayCount;
int32_t grayCapacity;

void PushGray(void* ptr, bool isValue, bool forced) {
  if (grayCount == grayCapacity) {
    const int32_t cap = grayCapacity == 0 ? 1 : grayCapacity * 2;
    MM_REALLOC_INTO(&grayStack, sizeof(GrayEntry) * static_cast<size_t>(cap));
    grayCapacity = cap;
  }
  grayStack[grayCount++] = GrayEntry{ptr, static_cast<uint8_t>(isValue), static_cast<uint8_t>(forced)};
}

void ScrubGray(VXObjectBase* obj) {
  if ((obj->flags & OBJ_GRAY) == 0) return;
  for (int32_t i = 0; i < grayCount; ++i) {
    if (!grayStack[i].isValue && grayStack[i].ptr == obj) grayStack[i].ptr = nullptr;
  }
  obj->flags &= ~static_cast<uint32_t>(OBJ_GRAY);
}

}  // namespace gc_detail

using namespace gc_detail;

void GC_MarkObject(VXObjectBase* obj, bool forced) {
  if (obj == nullptr) return;
  if ((obj->flags & OBJ_GRAY) != 0 || obj->markEpoch == epoch) return;
  if (!forced && obj->generation > markingLimit) return;
  obj->flags |= OBJ_GRAY;
  PushGray(obj, false, forced);
}

void GC_MarkValue(const RValue* value) {
  switch (value->kind & KIND_MASK) {
    case VALUE_ARRAY:
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
      // Array records derive from the object base as their only base, so the payload is one.
      GC_MarkObject(value->obj, false);
      break;
    default:
      break;
  }
}

bool VXObjectBase::Mark(uint32_t* bitmap, int bitCount) {
  const bool forced = forcedMark;
  forcedMark = false;
  if (!forced && generation > markingLimit) return false;
  if (markEpoch >= epoch) return false;
  markEpoch = epoch;
  ++markedCount;
  flags &= ~static_cast<uint32_t>(OBJ_DISPOSED);
  if (objectKind == OBJECT_KIND_METHOD) {
    auto* method = static_cast<CScriptRef*>(this);
    GC_MarkValue(&method->capturedThis);
    GC_MarkValue(&method->boundSelf);
    GC_MarkObject(method->statics, false);
  }
  if (registryIndex >= 0 && registryIndex < bitCount) {
    bitmap[registryIndex >> 5] |= 1u << (registryIndex & 31);
  }
  GC_MarkObject(prototype, false);
  if (propertyMap != nullptr) {
    for (int32_t i = 0; i < propertyMap->capacity; ++i) {
      const PropertyMap::Entry& e = propertyMap->entries[i];
      if (e.hash != 0) GC_MarkValue(e.cell);
    }
  }
  if (slots != nullptr) {
    for (int32_t i = 0; i < slotCapacity; ++i) GC_MarkValue(&slots[i]);
  }
  for (uint32_t i = 0; i < weakRefCount; ++i) GC_MarkObject(weakRefs[i], false);
  if (objectKind == OBJECT_KIND_ARRAY) {
    auto* array = static_cast<RefDynamicArrayOfRValue*>(this);
    for (int32_t i = 0; i < array->length; ++i) GC_MarkValue(&array->elements[i]);
  }
  return true;
}

void VXObjectBase::MarkSelf(uint32_t* bitmap, int bitCount) {
  if (markEpoch >= epoch) return;
  markEpoch = epoch;
  if (registryIndex >= 0 && registryIndex < bitCount) {
    bitmap[registryIndex >> 5] |= 1u << (registryIndex & 31);
  }
}

namespace gc_detail {
uint32_t* MarkBitmap();
int32_t MarkBitCount();
}  // namespace gc_detail

void VXObjectBase::MarkChildren() {
  uint32_t* bitmap = MarkBitmap();
  const int32_t bits = MarkBitCount();
  auto markHeld = [&](const RValue* v) {
    const uint32_t k = v->kind & KIND_MASK;
    if ((k == VALUE_OBJECT || k == VALUE_ACCESSOR) && v->obj != nullptr) {
      v->obj->MarkSelf(bitmap, bits);
    }
  };
  if (prototype != nullptr) prototype->MarkSelf(bitmap, bits);
  if (propertyMap != nullptr) {
    for (int32_t i = 0; i < propertyMap->capacity; ++i) {
      if (propertyMap->entries[i].hash != 0) markHeld(propertyMap->entries[i].cell);
    }
  }
  if (slots != nullptr) {
    for (int32_t i = 0; i < slotCapacity; ++i) markHeld(&slots[i]);
  }
}
