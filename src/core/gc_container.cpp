/*
 * Keeps sets of objects alive by holding them in a hash map that marking scans. One container can
 * be made the global one, which pinning and unpinning then use.
 */
#include "core/gc_container.h"

#include "core/gc.h"
#include "core/property_map.h"

namespace {
GCObjectContainer* g_globalContainer;
}

GCObjectContainer::GCObjectContainer(int count) : VXObjectBase(count, VALUE_UNSET), map(new OpenHashMap(8)) {
  RegisterNew();
  objectKind = OBJECT_KIND_CONTAINER;
}

GCObjectContainer::~GCObjectContainer() {
  // Without this, pinning after the container's death would go through a dangling pointer; with
  // null it does nothing.
  if (g_globalContainer == this) g_globalContainer = nullptr;
  delete map;
}

void GCObjectContainer::Add(VXObjectBase* obj) {
  if (obj == nullptr) return;
  map->Insert(obj, obj);
  // A generation 0 object added to a generation 4 container enters set 0, and the container sets 1
  // to 3.
  GC_WriteBarrier(this, obj);
}

void GCObjectContainer::Remove(VXObjectBase* obj) {
  if (obj == nullptr || !map->Remove(obj)) return;
  // A capacity of 64 shrinks once the count falls to 15; the starting size of 8 is the floor.
  if (map->capacity > 8 && map->count < map->capacity / 4) map->ShrinkToFit(8);
}

bool GCObjectContainer::Contains(const VXObjectBase* obj) const {
  return map->Contains(obj);
}

int GCObjectContainer::Count() const {
  return map->count;
}

void GCObjectContainer::Free(bool keepSmallMap) {
  ReleaseContents(this, keepSmallMap, nullptr);
  delete this;
}

void GCObjectContainer::FreeOnWorker(bool keepSmallMap, DeferredList* deferred) {
  ReleaseContents(this, keepSmallMap, deferred);
  delete this;
}

GCObjectContainer* GC_GlobalContainer() {
  return g_globalContainer;
}
void GC_SetGlobalContainer(GCObjectContainer* container) {
  g_globalContainer = container;
}

void GC_PinObject(VXObjectBase* obj) {
  if (g_globalContainer != nullptr) g_globalContainer->Add(obj);
}

void GC_UnpinObject(VXObjectBase* obj) {
  if (g_globalContainer != nullptr) g_globalContainer->Remove(obj);
}
