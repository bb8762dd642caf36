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

// An object that keeps alive values it holds outside its own members (a data structure's
// entries). The collector marks them after the object's members, in slices: BeginHeld starts a
// scan, MarkHeld marks on while *budget lasts (one unit per value or slot looked at) and is true
// once the scan is done. A holder whose values move behind its scan sets heldMoved; the rest is
// then scanned again from the start in one piece.
class GCValueHolder : public VXObjectBase {
 public:
  GCValueHolder() : VXObjectBase(0, VALUE_UNSET) {}
  virtual void BeginHeld() = 0;
  virtual bool MarkHeld(int32_t* budget) = 0;

  bool heldMoved = false;
};

// The global container (null until the data file load makes one).
GCObjectContainer* GC_GlobalContainer();
void GC_SetGlobalContainer(GCObjectContainer* container);
