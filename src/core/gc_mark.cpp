// Graying and the Mark operations of the object base.
#include <cstdlib>
#include <cstring>

#include "core/array_record.h"
#include "core/gc_container.h"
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
int32_t grayProgress;
int32_t grayBase;
int64_t scannedMembers;

void PushGray(void* ptr, bool isValue, bool forced) {
  if (grayCount == grayCapacity) {
    if (grayProgress >= grayCapacity / 2 && grayProgress > 0) {
      // At least half the stack is processed: drop it rather than grow (a large copy in one step).
      std::memmove(static_cast<void*>(grayStack), grayStack + grayProgress,
                   sizeof(GrayEntry) * static_cast<size_t>(grayCount - grayProgress));
      grayBase += grayProgress;
      grayCount -= grayProgress;
      grayProgress = 0;
    } else {
      const int32_t cap = grayCapacity == 0 ? 1 : grayCapacity * 2;
      MM_REALLOC_INTO(&grayStack, sizeof(GrayEntry) * static_cast<size_t>(cap));
      grayCapacity = cap;
    }
  }
  grayStack[grayCount++] =
      GrayEntry{ptr, static_cast<uint8_t>(isValue), static_cast<uint8_t>(forced), 0, 0, 0};
}

void ScrubGray(VXObjectBase* obj) {
  constexpr uint32_t kPending = OBJ_GRAY | OBJ_SLICED;
  if ((obj->flags & kPending) == 0) return;
  const int32_t i = obj->grayIndex - grayBase;
  if (i >= 0 && i < grayCount && grayStack[i].ptr == obj && !grayStack[i].isValue) grayStack[i].ptr = nullptr;
  obj->flags &= ~kPending;
}

namespace {

void PushResume(VXObjectBase* obj, int part, int32_t cursor, bool whole) {
  PushGray(obj, false, false);
  obj->grayIndex = grayBase + grayCount - 1;
  GrayEntry& e = grayStack[grayCount - 1];
  e.part = static_cast<uint8_t>(part);
  e.whole = whole ? 1 : 0;
  e.cursor = cursor;
  obj->flags |= OBJ_SLICED;
}

// Data-structure proxies share the container kind without being object containers.
GCObjectContainer* AsContainer(VXObjectBase* obj) {
  return obj->objectKind == OBJECT_KIND_CONTAINER ? dynamic_cast<GCObjectContainer*>(obj) : nullptr;
}

GCValueHolder* AsHolder(VXObjectBase* obj) {
  return obj->objectKind == OBJECT_KIND_CONTAINER ? dynamic_cast<GCValueHolder*>(obj) : nullptr;
}

// The global container outside the collected generations holds collected members only younger
// than itself, and the write barrier entered each of those in its own generation's remembered set
// when it was pinned (promotion carries the entry up with it). Scanning the younger sets costs
// what the young generations hold instead of every pinned object; the map is scanned instead
// when the sets are the larger.
bool ScansRemembered(VXObjectBase* obj) {
  if (obj != GC_GlobalContainer() || obj->generation <= markingLimit || markingLimit >= kGenerations) return false;
  GCObjectContainer* container = AsContainer(obj);
  if (container == nullptr) return false;
  int64_t entries = 0;
  for (int k = 0; k < markingLimit; ++k) entries += Generations()[k].remembered->capacity;
  return entries <= container->map->capacity;
}

// The moved flags of a part: cleared when its scan starts, so that a resume can tell whether an
// entry may have moved behind the cursor.
void ClearMoved(VXObjectBase* obj, int part) {
  switch (part) {
    case kPartMap:
      if (obj->propertyMap != nullptr) obj->propertyMap->moved = false;
      break;
    case kPartElements:
      if (obj->objectKind == OBJECT_KIND_ARRAY) static_cast<RefDynamicArrayOfRValue*>(obj)->moved = false;
      break;
    case kPartContainer:
      if (GCObjectContainer* container = AsContainer(obj)) container->map->moved = false;
      break;
    case kPartRemembered:
      for (int k = 0; k < markingLimit; ++k) Generations()[k].remembered->moved = false;
      break;
    case kPartHeld:
      if (GCValueHolder* holder = AsHolder(obj)) holder->heldMoved = false;
      break;
    default:
      break;
  }
}

bool HasMoved(VXObjectBase* obj, int part) {
  switch (part) {
    case kPartMap:
      return obj->propertyMap != nullptr && obj->propertyMap->moved;
    case kPartElements:
      return obj->objectKind == OBJECT_KIND_ARRAY && static_cast<RefDynamicArrayOfRValue*>(obj)->moved;
    case kPartContainer: {
      GCObjectContainer* container = AsContainer(obj);
      return container != nullptr && container->map->moved;
    }
    case kPartRemembered:
      for (int k = 0; k < markingLimit; ++k) {
        if (Generations()[k].remembered->moved) return true;
      }
      return false;
    case kPartHeld: {
      GCValueHolder* holder = AsHolder(obj);
      return holder != nullptr && holder->heldMoved;
    }
    default:
      return false;
  }
}

// The collected members of the global container, found in the remembered sets of generations
// 0 to markingLimit - 1 taken end to end; those of the collected generation itself are its roots
// already. Returns where to resume, -1 when done.
int32_t ScanRememberedMembers(const GCObjectContainer* container, int32_t cursor, int32_t* budget) {
  Generation* gens = Generations();
  int32_t base = 0;
  for (int k = 0; k < markingLimit; ++k) {
    const OpenHashMap* rs = gens[k].remembered;
    const int32_t end = base + rs->capacity;
    if (cursor < end && rs->count > 0) {
      int32_t i = cursor - base;
      const int32_t from = i;
      for (; i < rs->capacity && *budget > 0; ++i, --*budget) {
        const OpenHashMap::Entry& e = rs->entries[i];
        if (e.hash != 0 && container->map->Contains(e.value)) {
          GC_MarkObject(static_cast<VXObjectBase*>(e.value), false);
        }
      }
      scannedMembers += i - from;
      if (i < rs->capacity) return base + i;
    }
    if (cursor < end) cursor = end;
    base = end;
  }
  return -1;
}

// Scans [cursor, end of part) up to *budget members; returns where to resume, -1 when done.
int32_t ScanPart(VXObjectBase* obj, int part, int32_t cursor, int32_t* budget) {
  int32_t end = 0;
  int32_t i = cursor;
  switch (part) {
    case kPartMap: {
      const PropertyMap* map = obj->propertyMap;
      if (map == nullptr) return -1;
      end = map->capacity;
      for (; i < end && *budget > 0; ++i, --*budget) {
        const PropertyMap::Entry& e = map->entries[i];
        if (e.hash != 0) GC_MarkValue(e.cell);
      }
      break;
    }
    case kPartElements: {
      if (obj->objectKind != OBJECT_KIND_ARRAY) return -1;
      const auto* array = static_cast<RefDynamicArrayOfRValue*>(obj);
      end = array->length;
      for (; i < end && *budget > 0; ++i, --*budget) GC_MarkValue(&array->elements[i]);
      break;
    }
    case kPartContainer: {
      GCObjectContainer* container = AsContainer(obj);
      if (container == nullptr) return -1;
      const OpenHashMap* map = container->map;
      end = map->capacity;
      for (; i < end && *budget > 0; ++i, --*budget) {
        if (map->entries[i].hash != 0) GC_MarkObject(static_cast<VXObjectBase*>(map->entries[i].value), false);
      }
      break;
    }
    case kPartRemembered: {
      GCObjectContainer* container = AsContainer(obj);
      return container != nullptr ? ScanRememberedMembers(container, cursor, budget) : -1;
    }
    case kPartHeld: {
      // The holder keeps its own place; a resume entry's cursor only says the scan has begun.
      GCValueHolder* holder = AsHolder(obj);
      if (holder == nullptr) return -1;
      if (cursor == 0) holder->BeginHeld();
      const int32_t before = *budget;
      const bool done = holder->MarkHeld(budget);
      scannedMembers += before - *budget;
      return done ? -1 : 1;
    }
    default:
      return -1;
  }
  scannedMembers += i - cursor;
  return i < end ? i : -1;
}

}  // namespace

void ScanMembers(VXObjectBase* obj, int part, int32_t cursor, bool whole) {
  int32_t budget = whole ? 0x7FFFFFFF : kSliceMembers;
  for (; part < kPartEnd; ++part, cursor = 0) {
    // The container's members come from its map or from the remembered sets, never both; a
    // resume entry names the one chosen.
    if (part == kPartContainer && cursor == 0 && ScansRemembered(obj)) part = kPartRemembered;
    if (cursor == 0 && !whole) ClearMoved(obj, part);
    const int32_t reached = ScanPart(obj, part, cursor, &budget);
    if (reached >= 0) {
      PushResume(obj, part, reached, whole);
      return;
    }
    // The container's two forms are one part: what a holder holds comes next.
    if (part == kPartContainer) part = kPartRemembered;
  }
}

void ResumeMembers(VXObjectBase* obj, const GrayEntry& entry) {
  obj->flags &= ~static_cast<uint32_t>(OBJ_SLICED);
  if (!entry.whole && HasMoved(obj, entry.part)) {
    // Entries moved since this part's scan began, some perhaps behind the cursor: scan the rest
    // of the object again from this part's start, in one piece so that a map changed every frame
    // cannot keep the collection from ending.
    ScanMembers(obj, entry.part, 0, true);
    return;
  }
  ScanMembers(obj, entry.part, entry.cursor, entry.whole != 0);
}

}  // namespace gc_detail

using namespace gc_detail;

void GC_MarkObject(VXObjectBase* obj, bool forced) {
  if (obj == nullptr) return;
  if ((obj->flags & OBJ_GRAY) != 0 || obj->markEpoch == epoch) return;
  if (!forced && obj->generation > markingLimit) return;
  obj->flags |= OBJ_GRAY;
  PushGray(obj, false, forced);
  obj->grayIndex = grayBase + grayCount - 1;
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
  if (slots != nullptr) {
    for (int32_t i = 0; i < slotCapacity; ++i) GC_MarkValue(&slots[i]);
  }
  for (uint32_t i = 0; i < weakRefCount; ++i) GC_MarkObject(weakRefs[i], false);
  const PropertyMap* map = propertyMap;
  if (objectKind != OBJECT_KIND_ARRAY && objectKind != OBJECT_KIND_CONTAINER &&
      (map == nullptr || map->capacity <= kSliceMembers)) {
    // The common small object: one piece, no slicing bookkeeping.
    if (map != nullptr) {
      for (int32_t i = 0; i < map->capacity; ++i) {
        if (map->entries[i].hash != 0) GC_MarkValue(map->entries[i].cell);
      }
      scannedMembers += map->capacity;
    }
    return true;
  }
  // Marked (black) from here on: the write barrier grays what is stored into the object while
  // the rest of its members wait on the gray stack.
  ScanMembers(this, kPartMap, 0, false);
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
