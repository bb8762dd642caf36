// Object containers (object kind 7): a set of objects that the collector treats as reachable for
// as long as they are in it. The global container lives in the oldest generation (it is made
// while the data file loads and stored on the global object), and pinning enters an object in it.
// The base Mark scans the map (in slices when it is large).
#pragma once

#include "core/object.h"

class OpenHashMap;

class GCObjectContainer : public VXObjectBase {
 public:
  explicit GCObjectContainer(int slotCount = 0);
  ~GCObjectContainer() override;

  // Enter obj (key and value the object) through the write barrier.
  void Add(VXObjectBase* obj);
  // Take obj out; the map shrinks when fewer than a quarter of its entries are in use.
  void Remove(VXObjectBase* obj);
  bool Contains(const VXObjectBase* obj) const;
  int Count() const;

  void Free(bool keepSmallMap) override;
  void FreeOnWorker(bool keepSmallMap, DeferredList* deferred) override;

  OpenHashMap* map;
};

// The global container (null until the data file load makes one).
GCObjectContainer* GC_GlobalContainer();
void GC_SetGlobalContainer(GCObjectContainer* container);
