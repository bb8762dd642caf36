/*
 * Walks every registered object and tests the bookkeeping that marking and sweeping depend on.
 * GC_CheckHeap checks each object's own data, then sends its strong references through
 * GC_ForEachChild to CheckChild, which judges holder and child as a pair. They share a Checker,
 * whose holder must be set before each walk. A failure does not stop the walk, so one call can
 * report several.
 */
#include "core/gc_debug.h"

#include <cstdio>

#include "core/array_record.h"
#include "core/gc.h"
#include "core/gc_container.h"
#include "core/gc_internal.h"
#include "core/method.h"
#include "core/property_map.h"
#include "core/weak_ref.h"

using namespace gc_detail;

namespace {

void VisitValue(const RValue* v, void (*fn)(VXObjectBase*, void*), void* user) {
  const uint32_t k = v->kind & KIND_MASK;
  if ((k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR) && v->obj != nullptr) fn(v->obj, user);
}

struct Checker {
  std::string* report;
  bool ok = true;
  VXObjectBase* holder = nullptr;

  // The arguments are long to match %ld, and snprintf ignores those a format does not use, so one
  // signature serves messages of different lengths. With a null report only ok changes.
  void Fail(const char* format, long a, long b, long c = 0, long d = 0, long e = 0, long f = 0) {
    ok = false;
    if (report == nullptr) return;
    char line[300];
    std::snprintf(line, sizeof line, format, a, b, c, d, e, f);
    *report += line;
    *report += '\n';
  }
};

// The entry must point back at the object, so an index whose entry now belongs to another object
// fails too.
bool Registered(const VXObjectBase* obj) {
  return obj->registryIndex >= 0 && obj->registryIndex < ObjectRegistry.capacity &&
         ObjectRegistry.objects[obj->registryIndex] == obj;
}

bool InCollectedRange(const VXObjectBase* obj) {
  return obj->registryIndex >= rangeLow && obj->registryIndex < rangeHigh;
}

void CheckChild(VXObjectBase* child, void* user) {
  auto* c = static_cast<Checker*>(user);
  VXObjectBase* holder = c->holder;
  const long hi = holder->registryIndex;
  // An unregistered child may already be freed, so its generation and marks are not used.
  if (!Registered(child)) {
    c->Fail("object %ld holds an object that is not registered (index %ld)", hi, child->registryIndex);
    return;
  }
  Generation* gens = Generations();
  // Mid-compaction, an object not yet reached counts at the generation it is about to get.
  const int childGen = EffectiveGeneration(child);
  const int holderGen = EffectiveGeneration(holder);
  // For example, a generation 4 holder of a generation 1 child needs the child in set 1 and the
  // holder in sets 2 and 3, so that collecting any of generations 1 to 3 can reach the child.
  if (childGen < holderGen) {
    if (!gens[childGen].remembered->Contains(child)) {
      c->Fail("object %ld (gen %ld) holds a younger object missing from its remembered set", hi, holderGen);
    }
    for (int k = childGen + 1; k < holderGen && k < kGenerations; ++k) {
      if (!gens[k].remembered->Contains(holder)) {
        c->Fail("object %ld is missing from the remembered set of generation %ld (child %ld)", hi, k,
                child->registryIndex);
      }
    }
  }
  if (GC_CollectionInProgress() && phase <= kPhaseMarking) {
    // A sliced object is marked but still has members to scan: gray, not black.
    const bool holderBlack = holder->markEpoch == epoch && (holder->flags & (OBJ_GRAY | OBJ_SLICED)) == 0;
    // An object of a collected generation outside the range was registered after the range was
    // fixed. This collection does not sweep it, so it must obey the same rule as a black one.
    const bool holderNew = !InCollectedRange(holder) && holder->generation <= collectedGeneration;
    // Neither marked nor queued, yet inside the range to be swept: unless something grays it, it
    // is freed while the holder still refers to it.
    const bool childWhite = InCollectedRange(child) && child->generation <= collectedGeneration &&
                            child->markEpoch != epoch && (child->flags & OBJ_GRAY) == 0;
    if ((holderBlack || holderNew) && childWhite) {
      c->Fail(
          holderBlack
              ? "black object %ld (kind %ld, gen %ld) refers to white object %ld (kind %ld, gen %ld)"
              : "object %ld (kind %ld, gen %ld) made during marking refers to white object %ld (kind %ld, "
                "gen %ld)",
          hi, holder->objectKind, holder->generation, child->registryIndex, child->objectKind,
          child->generation);
      if (c->report != nullptr) {
        char line[160];
        std::snprintf(line, sizeof line, "  epoch %d, range [%d, %d), collected generation %d\n", epoch,
                      rangeLow, rangeHigh, collectedGeneration);
        *c->report += line;
      }
    }
  }
}

}  // namespace

// The weak reference list is left out, although Mark grays its entries; GC_CheckHeap tests that
// list itself.
void GC_ForEachChild(VXObjectBase* obj, void (*fn)(VXObjectBase*, void*), void* user) {
  if (obj->prototype != nullptr) fn(obj->prototype, user);
  if (obj->propertyMap != nullptr) {
    for (int32_t i = 0; i < obj->propertyMap->capacity; ++i) {
      if (obj->propertyMap->entries[i].hash != 0) VisitValue(obj->propertyMap->entries[i].cell, fn, user);
    }
  }
  if (obj->slots != nullptr) {
    for (int32_t i = 0; i < obj->slotCapacity; ++i) VisitValue(&obj->slots[i], fn, user);
  }
  switch (obj->objectKind) {
    case OBJECT_KIND_METHOD: {
      auto* m = static_cast<CScriptRef*>(obj);
      VisitValue(&m->capturedThis, fn, user);
      VisitValue(&m->boundSelf, fn, user);
      if (m->statics != nullptr) fn(m->statics, user);
      break;
    }
    case OBJECT_KIND_ARRAY: {
      auto* a = static_cast<RefDynamicArrayOfRValue*>(obj);
      for (int32_t i = 0; i < a->length; ++i) VisitValue(&a->elements[i], fn, user);
      break;
    }
    case OBJECT_KIND_CONTAINER: {
      // Other types share this kind, so the cast can give null. Their ordinary members were
      // visited above; what they hold elsewhere is not.
      auto* c = dynamic_cast<GCObjectContainer*>(obj);
      if (c == nullptr) break;
      for (int32_t i = 0; i < c->map->capacity; ++i) {
        if (c->map->entries[i].hash != 0) fn(static_cast<VXObjectBase*>(c->map->entries[i].value), user);
      }
      break;
    }
    default:
      break;
  }
}

bool GC_CheckHeap(std::string* report) {
  Checker c{report};
  Generation* gens = Generations();
  int32_t count = 0;
  for (int32_t i = 0; i < ObjectRegistry.capacity; ++i) {
    VXObjectBase* obj = ObjectRegistry.objects[i];
    if (obj == nullptr) continue;
    // Condemned objects count too, since the total is compared with the registry's own count of
    // entries.
    ++count;
    if (obj->registryIndex != i)
      c.Fail("entry %ld holds an object that names index %ld", i, obj->registryIndex);
    // The generation indexes gens below, so a bad one ends the checks of this object.
    if (obj->generation < 0 || obj->generation >= kGenerations) {
      c.Fail("object %ld has generation %ld", i, obj->generation);
      continue;
    }
    // A condemned object waits for the sweep and may hold objects already freed.
    if (Condemned(obj)) continue;
    const Generation& gen = gens[obj->generation];
    if (!AwaitingCompaction(obj) && (i < gen.lowestIndex || i > gen.highestIndex)) {
      c.Fail("object %ld lies outside the index range of generation %ld", i, obj->generation);
    }
    c.holder = obj;
    GC_ForEachChild(obj, CheckChild, &c);
    // The link is tested from both ends: here each listed reference must aim at obj, and below
    // each reference with a target must be in that target's list.
    for (uint32_t w = 0; w < obj->weakRefCount; ++w) {
      if (obj->weakRefs[w]->target != obj) c.Fail("object %ld lists a weak reference aimed elsewhere", i, 0);
    }
    if (obj->objectKind == OBJECT_KIND_WEAKREF) {
      auto* ref = static_cast<CWeakRef*>(obj);
      if (ref->target != nullptr) {
        bool listed = false;
        for (uint32_t w = 0; w < ref->target->weakRefCount; ++w) listed |= ref->target->weakRefs[w] == ref;
        if (!listed) c.Fail("weak reference %ld is not in its target's list", i, 0);
      }
    }
  }
  if (count != ObjectRegistry.count) c.Fail("registry count %ld, entries %ld", ObjectRegistry.count, count);
  return c.ok;
}
