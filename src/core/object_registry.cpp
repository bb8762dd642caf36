// The global table of live objects. An object's index is its bit in the collector's mark bitmap;
// while a range is being marked no index inside it is handed out.
#include <cstring>

#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/object.h"

ObjectRegistryTable ObjectRegistry = {nullptr, 0, 0, 0, nullptr, 0};

namespace {

constexpr int32_t kInitialCapacity = 128;

void EnsureTable() {
  if (ObjectRegistry.objects != nullptr) return;
  ObjectRegistry.capacity = kInitialCapacity;
  ObjectRegistry.objects = static_cast<VXObjectBase**>(MM_ALLOC(sizeof(VXObjectBase*) * kInitialCapacity));
  ObjectRegistry.freeIndices = static_cast<int32_t*>(MM_ALLOC(sizeof(int32_t) * kInitialCapacity));
  // 127 down to 0, with 0 on top.
  for (int32_t i = 0; i < kInitialCapacity; ++i) ObjectRegistry.freeIndices[i] = kInitialCapacity - 1 - i;
  ObjectRegistry.freeCount = kInitialCapacity;
  ObjectRegistry.count = 0;
  ObjectRegistry.scanPosition = 0;
}

void GrowTo(int32_t newCapacity) {
  ObjectRegistryTable& r = ObjectRegistry;
  const int32_t old = r.capacity;
  MM_REALLOC_INTO(&r.objects, sizeof(VXObjectBase*) * static_cast<size_t>(newCapacity));
  MM_REALLOC_INTO(&r.freeIndices, sizeof(int32_t) * static_cast<size_t>(newCapacity));
  std::memset(static_cast<void*>(r.objects + old), 0,
              sizeof(VXObjectBase*) * static_cast<size_t>(newCapacity - old));
  r.capacity = newCapacity;
  for (int32_t i = newCapacity - 1; i >= old && r.freeCount < newCapacity; --i)
    r.freeIndices[r.freeCount++] = i;
}

bool Outside(int32_t i, int32_t lo, int32_t hi) {
  return i < lo || i >= hi;
}

int32_t FindIndex(int32_t lo, int32_t hi, int32_t reserved) {
  ObjectRegistryTable& r = ObjectRegistry;
  while (r.freeCount > 0) {
    const int32_t i = r.freeIndices[--r.freeCount];
    if (i >= 0 && i < r.capacity && Outside(i, lo, hi) && r.objects[i] == nullptr) return i;
  }
  const int32_t end = r.capacity < lo ? r.capacity : lo;
  for (int32_t i = r.scanPosition; i < end; ++i) {
    if (r.objects[i] == nullptr) return i;
  }
  const int32_t start = r.scanPosition > hi ? r.scanPosition : hi;
  int64_t budget = static_cast<int64_t>(r.capacity) - start - reserved + hi;
  for (int32_t i = start; budget > 0; --budget) {
    if (i >= r.capacity) i = 0;
    if (r.objects[i] == nullptr && Outside(i, lo, hi)) return i;
    ++i;
  }
  return -1;
}

}  // namespace

int ObjectRegistry_Add(VXObjectBase* obj) {
  EnsureTable();
  ObjectRegistryTable& r = ObjectRegistry;
  int lo = 0;
  int hi = 0;
  const int32_t reserved = GC_MarkingRange(&lo, &hi) ? hi - lo : 0;
  if (r.count >= r.capacity - reserved) GrowTo((r.capacity + reserved) * 3 / 2);
  int32_t index = FindIndex(lo, hi, reserved);
  if (index < 0) {
    // The searches above leave out the entries below the scan position; take any free entry
    // outside the marked range, growing when there is none.
    for (int32_t i = 0; i < r.capacity && index < 0; ++i) {
      if (r.objects[i] == nullptr && Outside(i, lo, hi)) index = i;
    }
    if (index < 0) {
      const int32_t old = r.capacity;
      GrowTo(old + old / 2 + 1);
      index = FindIndex(lo, hi, reserved);
      if (index < 0) index = old;
    }
  }
  r.objects[index] = obj;
  ++r.count;
  r.scanPosition = index;
  obj->registryIndex = index;
  return index;
}

void ObjectRegistry_Remove(int index) {
  ObjectRegistryTable& r = ObjectRegistry;
  if (index < 0 || index >= r.capacity || r.objects[index] == nullptr) return;
  r.objects[index] = nullptr;
  if (r.freeCount < r.capacity) r.freeIndices[r.freeCount++] = index;
  --r.count;
  if (index < r.scanPosition) r.scanPosition = index;
}

void ObjectRegistry_Free() {
  MM_FREE(ObjectRegistry.objects);
  MM_FREE(ObjectRegistry.freeIndices);
  ObjectRegistry = ObjectRegistryTable{nullptr, 0, 0, 0, nullptr, 0};
}
