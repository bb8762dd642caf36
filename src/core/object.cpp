/*
 * Creates, registers, frees and recycles script objects, and finds, adds and copies their members.
 * CreatePooled takes an object from the pool of its kind or the heap and registers it; FreeNow
 * goes the other way, making the collector and registry forget the object before its contents are
 * released and it is pooled or deleted. Calls by name first turn the name into an id through
 * Object_NameHooks, then pick a slot or a property map cell, so names resolve only once those
 * hooks are installed. The pool heads and the free-cell list are shared and have no lock, so
 * FreeOnWorker passes a DeferredList through ReleaseContents and queues cells instead of touching
 * the list.
 */
#include "core/object.h"

#include <cstring>

#include "core/array_record.h"
#include "core/gc.h"
#include "core/gc_internal.h"
#include "core/gc_worker.h"
#include "core/memory_manager.h"
#include "core/object_hooks.h"
#include "core/object_library_hooks.h"
#include "core/property_map.h"
#include "core/value_ops.h"
#include "core/value_property.h"
#include "core/weak_ref.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro, Clang through __has_feature. The inner test is nested
// because a preprocessor without __has_feature could not parse it in one condition with the
// defined check.
#define VX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_ASAN 1
#endif
#endif
#ifdef VX_ASAN
#include <sanitizer/asan_interface.h>
#endif

void (*ObjectPatternFree)(void* pattern) = nullptr;
ObjectNameHooks Object_NameHooks = {nullptr, nullptr, nullptr, nullptr, nullptr};

namespace {

// One chain per object kind, linked through poolLink. FreeNow feeds kinds 0, 2 and 4;
// ObjectPool_Splice takes any kind from 0 to 19.
VXObjectBase* g_poolHead[kObjectPoolCount];
bool g_poolingOff;
RValue* g_freeCells;

// A missing hook gives -1, the same as an unknown name, so callers need just one test for a
// negative id.
int32_t NameFindOrAdd(const char* name) {
  return Object_NameHooks.findOrAdd ? Object_NameHooks.findOrAdd(name) : -1;
}
int32_t NameFindSlot(const VXObjectBase* obj, const char* name) {
  return Object_NameHooks.findSlot ? Object_NameHooks.findSlot(obj, name) : -1;
}

// Sets all three parts of the cell, because a recycled one still carries a chain link in its
// payload and the flags and kind of its last use.
RValue* NewCell(int defaultKind) {
  RValue* cell = MemberCell_Alloc();
  cell->i64 = 0;
  cell->flags = 0;
  cell->kind = static_cast<uint32_t>(defaultKind);
  return cell;
}

// Picks the map cells and array elements that a worker must queue instead of releasing. The mask
// drops any extra bits stored in kind beside the value type.
bool IsDeferredKind(const RValue* v) {
  const uint32_t k = v->kind & KIND_MASK;
  return k == VALUE_STRING || k == VALUE_ARRAY;
}

}  // namespace

// A callable "dispose" member is called with the object as self and no arguments.
bool Object_CallDispose(VXObjectBase* obj) {
  bool called = false;
  RValue member = RValue_Unset();
  Value_ReadMember(obj, "dispose", &member);
  // Anything but a method object is ignored, so a plain data member called "dispose" is not called
  // and the answer stays false.
  if ((member.kind & KIND_MASK) == VALUE_OBJECT && member.obj != nullptr &&
      member.obj->objectKind == OBJECT_KIND_METHOD) {
    RValue result = RValue_Unset();
    JS_CallMethodValue(obj, &result, &member, 0, nullptr);
    RValue_Release(&result);
    called = true;
  }
  RValue_Release(&member);
  return called;
}

// ---------------------------------------------------------------------------------------------
// Member cells. Freed cells are chained through their payload; under AddressSanitizer the flags and
// kind of a free cell are poisoned so that a read of a released member is reported.

RValue* MemberCell_Alloc() {
  // The returned cell is not initialised: the caller has to write payload, flags and kind before
  // the cell can be read or released.
  RValue* cell = g_freeCells;
  if (cell != nullptr) {
#ifdef VX_ASAN
    // Must come before the cell is handed out. The 8 bytes are the flags and kind; the payload is
    // never poisoned, since the chain link is read from it.
    ASAN_UNPOISON_MEMORY_REGION(&cell->flags, 8);
#endif
    g_freeCells = static_cast<RValue*>(cell->ptr);
    return cell;
  }
  return static_cast<RValue*>(MM_ALLOC_NOCLEAR(sizeof(RValue)));
}

void MemberCell_Free(RValue* cell) {
  cell->ptr = g_freeCells;
  g_freeCells = cell;
#ifdef VX_ASAN
  ASAN_POISON_MEMORY_REGION(&cell->flags, 8);
#endif
}

// Takes a chain that was linked elsewhere and joins it with two writes. Without the sanitizer its
// length does not matter; with it, each cell is visited once to be poisoned.
void MemberCell_SpliceFreeChain(RValue* head, RValue* tail) {
  if (head == nullptr) return;
#ifdef VX_ASAN
  for (RValue* c = head;; c = static_cast<RValue*>(c->ptr)) {
    ASAN_POISON_MEMORY_REGION(&c->flags, 8);
    // Stopping at tail, not at null, means the tail's link need not be set by the caller.
    if (c == tail) break;
  }
#endif
  tail->ptr = g_freeCells;
  g_freeCells = head;
}

void MemberCell_FreeAll() {
  while (g_freeCells != nullptr) {
    // The link lives inside the cell, so it is read before the cell is freed.
    RValue* next = static_cast<RValue*>(g_freeCells->ptr);
#ifdef VX_ASAN
    ASAN_UNPOISON_MEMORY_REGION(&g_freeCells->flags, 8);
#endif
    MM_FREE(g_freeCells);
    g_freeCells = next;
  }
}

// ---------------------------------------------------------------------------------------------
// Pools

VXObjectBase* ObjectPool_Head(int kind) {
  return kind >= 0 && kind < kObjectPoolCount ? g_poolHead[kind] : nullptr;
}

// Switching off affects later frees only. Objects already pooled stay there, and CreatePooled
// still hands them out until FreeAllPools deletes them.
void ObjectPool_SetEnabled(bool on) {
  g_poolingOff = !on;
}

void ObjectPool_Splice(int kind, VXObjectBase* head, VXObjectBase* tail) {
  if (head == nullptr || kind < 0 || kind >= kObjectPoolCount) return;
  if (g_poolingOff) {
    for (VXObjectBase* o = head; o != nullptr;) {
      // The tail's own link is not followed, as it is set only when the chain joins a pool. For
      // the others the link is read before the delete.
      VXObjectBase* next = o == tail ? nullptr : o->poolLink;
      delete o;
      o = next;
    }
    return;
  }
  tail->poolLink = g_poolHead[kind];
  g_poolHead[kind] = head;
}

int ObjectPool_Count(int kind) {
  int n = 0;
  for (VXObjectBase* o = ObjectPool_Head(kind); o != nullptr; o = o->poolLink) ++n;
  return n;
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

VXObjectBase::VXObjectBase(int count, int defaultKind)
    : slotCount(count), slotCapacity(count), birthEpoch(GC_Epoch()), defaultSlotKind(defaultKind) {}

// Releases whatever the object still owns. After Free has run the slots are gone and the weak list
// is empty, so those steps find nothing left to do.
VXObjectBase::~VXObjectBase() {
  if (slots != nullptr) {
    // Runs to slotCapacity, not slotCount: a reused object may have more slots than its current
    // count, and those hold values too.
    for (int i = 0; i < slotCapacity; ++i) RValue_Release(&slots[i]);
    MM_FREE(slots);
    slots = nullptr;
  }
  if (propertyMap != nullptr) {
    for (int32_t i = 0; i < propertyMap->capacity; ++i) {
      PropertyMap::Entry& e = propertyMap->entries[i];
      // A hash of 0 marks an empty entry, whose cell must not be touched.
      if (e.hash == 0) continue;
      RValue_Release(e.cell);
      // Written before MemberCell_Free, which poisons the kind under AddressSanitizer.
      e.cell->kind = VALUE_UNSET;
      MemberCell_Free(e.cell);
    }
    delete propertyMap;
    propertyMap = nullptr;
  }
  // A weak reference must never keep the address of a destroyed target.
  for (uint32_t i = 0; i < weakRefCount; ++i) weakRefs[i]->target = nullptr;
  MM_FREE(weakRefs);
  if (ObjectPatternFree != nullptr) {
    if (compiledPattern) ObjectPatternFree(compiledPattern);
    if (patternStudy) ObjectPatternFree(patternStudy);
  }
}

// Runs for new and reused objects alike. The epoch is taken again here because a pooled object
// does not pass through the constructor, and the index is stored before the collector is told of
// the object.
void VXObjectBase::RegisterNew() {
  registryIndex = ObjectRegistry_Add(this);
  generation = GC_BirthGeneration();
  birthEpoch = GC_Epoch();
  GC_NoteNewIndex(this);
}

VXObjectBase* VXObjectBase::CreatePooled(int n, int d, int k, bool allocSlots) {
  VXObjectBase* obj = nullptr;
  // A kind outside 0 to 19 has no pool and is allocated afresh, as is a kind whose pool is empty.
  const bool pooled = k >= 0 && k < kObjectPoolCount && g_poolHead[k] != nullptr;
  if (pooled) {
    obj = g_poolHead[k];
    g_poolHead[k] = obj->poolLink;
    // ReleaseContents leaves capacity 0, so an object recycled that way takes this branch for any
    // n above 0. With n = 4 and allocSlots set, room for four cells (64 bytes) is made and slots 0
    // to 3 are filled.
    if (obj->slotCapacity < n) {
      if (allocSlots) {
        MM_REALLOC_INTO(&obj->slots, sizeof(RValue) * static_cast<size_t>(n));
        // Each added slot needs a valid value, since the release loops later visit every slot up
        // to slotCapacity.
        for (int i = obj->slotCapacity; i < n; ++i) obj->slots[i] = RValue_OfKind(VALUE_REAL);
      }
      obj->slotCapacity = n;
    }
    obj->slotCount = n;
    obj->defaultSlotKind = d;
    obj->objectKind = k;
    obj->poolLink = nullptr;
    obj->poolLink2 = nullptr;
    obj->prototype = nullptr;
    // Only the kind is changed. With VALUE_UNDEFINED as default the slots keep the value they were
    // filled with.
    if (d != VALUE_UNDEFINED && obj->slots != nullptr) {
      for (int i = 0; i < n; ++i) obj->slots[i].kind = static_cast<uint32_t>(d);
    }
  } else {
    obj = new VXObjectBase(n, d);
    obj->objectKind = k;
  }
  if (allocSlots && obj->slots == nullptr && n > 0) {
    obj->slots = static_cast<RValue*>(MM_ALLOC(sizeof(RValue) * static_cast<size_t>(n)));
    obj->slotCapacity = n;
    if (d != VALUE_UNDEFINED) {
      for (int i = 0; i < n; ++i) obj->slots[i].kind = static_cast<uint32_t>(d);
    }
  }
  obj->RegisterNew();
  obj->flags = OBJ_EXTENSIBLE;
  return obj;
}

// Expects the caller to drop its pointer: afterwards the object is either deleted or waiting in a
// pool. Null is accepted and does nothing.
void VXObjectBase::FreeNow(VXObjectBase* obj, bool keepSmallMap) {
  if (obj == nullptr) return;
  // The index alone proves nothing; the entry must also point back at this object, otherwise
  // another object's registration would be disturbed.
  if (obj->registryIndex >= 0 && obj->registryIndex < ObjectRegistry.capacity &&
      ObjectRegistry.objects[obj->registryIndex] == obj) {
    // Nothing that outlives this call may keep the address: remembered sets and gray entries.
    GC_ForgetObject(obj);
    gc_detail::ScrubGray(obj);
  }
  // Methods are not pooled: they leave the registry, lose their weak references and are deleted,
  // with the destructor releasing the contents.
  if (obj->objectKind == OBJECT_KIND_METHOD) {
    if (obj->registryIndex >= 0 && ObjectRegistry.objects[obj->registryIndex] == obj) {
      ObjectRegistry_Remove(obj->registryIndex);
    }
    obj->DetachBeforeFree();
    delete obj;
    return;
  }
  if (obj->registryIndex >= 0) {
    if (obj->registryIndex < ObjectRegistry.capacity && ObjectRegistry.objects[obj->registryIndex] == obj) {
      ObjectRegistry_Remove(obj->registryIndex);
    }
    obj->registryIndex = -1;
    obj->generation = 0;
  }
  // Has to precede the lines below, while the members and the prototype are still in place for the
  // "dispose" lookup and call. Structs with a slot array skip it.
  if (obj->objectKind == OBJECT_KIND_STRUCT && obj->slots == nullptr) Object_CallDispose(obj);
  obj->className = nullptr;
  obj->prototype = nullptr;
  obj->flags = OBJ_EXTENSIBLE;
  // Read before Free, because obj may no longer exist after that call.
  const int kind = obj->objectKind;
  obj->Free(keepSmallMap);  // non-pooled kinds delete themselves here
  if (kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR_PAIR ||
      kind == OBJECT_KIND_NATIVE_ACCESSOR) {
    if (g_poolingOff) {
      delete obj;
      return;
    }
    obj->poolLink = g_poolHead[kind];
    obj->poolLink2 = nullptr;
    g_poolHead[kind] = obj;
  }
}

void VXObjectBase::FreeAllPools() {
  for (int k = 0; k < kObjectPoolCount; ++k) {
    while (g_poolHead[k] != nullptr) {
      VXObjectBase* o = g_poolHead[k];
      g_poolHead[k] = o->poolLink;
      o->poolLink = nullptr;
      delete o;
    }
  }
}

// Empties an object without freeing the object itself. A null deferred list means the main thread,
// where values are released and cells recycled at once; otherwise map cells go to the list.
void VXObjectBase::ReleaseContents(VXObjectBase* obj, bool keepSmallMap, DeferredList* deferred) {
  if (obj->slots != nullptr) {
    for (int i = 0; i < obj->slotCapacity; ++i) {
      RValue* v = &obj->slots[i];
      if (deferred != nullptr && (v->kind & KIND_MASK) == VALUE_ARRAY) {
        // Array counts belong to the main thread: move the reference into a cell of its own.
        RValue* cell = static_cast<RValue*>(MM_ALLOC_NOCLEAR(sizeof(RValue)));
        *cell = *v;
        // The plain copy moves the reference without changing its count, and the slot is then
        // overwritten so that the queued cell is its one owner.
        DeferredList_AddValue(deferred, cell, true);
        *v = RValue_Undefined();
        continue;
      }
      RValue_Release(v);
    }
    MM_FREE(obj->slots);
    obj->slots = nullptr;
  }
  obj->slotCount = 0;
  obj->slotCapacity = 0;
  PropertyMap* map = obj->propertyMap;
  if (map != nullptr) {
    for (int32_t i = 0; i < map->capacity; ++i) {
      PropertyMap::Entry& e = map->entries[i];
      if (e.hash == 0) continue;
      RValue* cell = e.cell;
      // A queued string or array takes its cell along, so the cell must not also be put on a free
      // list here.
      if (deferred != nullptr && IsDeferredKind(cell)) {
        DeferredList_AddValue(deferred, cell, true);
      } else {
        RValue_Release(cell);
        cell->kind = VALUE_UNSET;
        if (deferred != nullptr) {
          DeferredList_AddFreeCell(deferred, cell);
        } else {
          MemberCell_Free(cell);
        }
      }
      // A map that is kept must not point at cells already given away, so each entry is blanked as
      // it is emptied.
      if (keepSmallMap) {
        e = PropertyMap::Entry{nullptr, 0, 0};
        --map->count;
      }
    }
    // With keepSmallMap, a map of capacity 8 holding 3 members stays attached with count 0, ready
    // for the next use of the object; one of capacity 16 is deleted.
    if (!keepSmallMap || map->capacity > 8) {
      delete map;
      obj->propertyMap = nullptr;
    } else {
      map->count = 0;
    }
  }
  if (ObjectPatternFree != nullptr) {
    if (obj->compiledPattern) ObjectPatternFree(obj->compiledPattern);
    if (obj->patternStudy) ObjectPatternFree(obj->patternStudy);
  }
  obj->compiledPattern = nullptr;
  obj->patternStudy = nullptr;
  obj->prototype = nullptr;
}

// The base version keeps the object allocated, which lets FreeNow put it in a pool afterwards.
void VXObjectBase::Free(bool keepSmallMap) {
  DetachBeforeFree();
  ReleaseContents(this, keepSmallMap, nullptr);
}

void VXObjectBase::FreeOnWorker(bool keepSmallMap, DeferredList* deferred) {
  ReleaseContents(this, keepSmallMap, deferred);
  if (objectKind != OBJECT_KIND_ARRAY) return;
  // The element storage must outlive the queued element references: the record itself is
  // deleted on the main thread after they are released.
  auto* array = static_cast<RefDynamicArrayOfRValue*>(this);
  // Strings and arrays are queued in place, with false because their cells are part of the element
  // storage and not separate allocations. Other elements are released right here.
  for (int32_t i = 0; i < array->length; ++i) {
    RValue* cell = &array->elements[i];
    if (IsDeferredKind(cell)) {
      DeferredList_AddValue(deferred, cell, false);
    } else {
      RValue_Release(cell);
    }
  }
  // Each element has been released or queued by now, so the record must no longer claim to hold
  // them.
  array->length = 0;
  DeferredList_AddArray(deferred, this);
}

// Resets the list as well as the targets, so a destructor that runs afterwards does not visit or
// free it again.
void VXObjectBase::DetachBeforeFree() {
  for (uint32_t i = 0; i < weakRefCount; ++i) weakRefs[i]->target = nullptr;
  MM_FREE(weakRefs);
  weakRefs = nullptr;
  weakRefCount = 0;
}

// ---------------------------------------------------------------------------------------------
// Members by id

RValue* VXObjectBase::FindOrCreateMember(int id) {
  // Looks one prototype level up and no further. An inherited hit returns the prototype's own
  // cell, so writing through it changes the member for every object sharing that prototype.
  if (propertyMap == nullptr) propertyMap = new PropertyMap(8);
  if (RValue* cell = propertyMap->Find(id)) return cell;
  if (prototype != nullptr && prototype->propertyMap != nullptr) {
    if (RValue* cell = prototype->propertyMap->Find(id)) return cell;
  }
  RValue* cell = NewCell(defaultSlotKind);
  propertyMap->Insert(id, cell);
  return cell;
}

RValue* VXObjectBase::FindOrCreateOwnMember(int id) {
  if (propertyMap == nullptr) propertyMap = new PropertyMap(8);
  if (RValue* cell = propertyMap->Find(id)) return cell;
  RValue* cell = NewCell(defaultSlotKind);
  if (prototype != nullptr && prototype->propertyMap != nullptr) {
    if (RValue* inherited = prototype->propertyMap->Find(id)) {
      // The copy's barrier must charge this object, whatever the caller pushed.
      GCRootScope root(this);
      // The new cell owns nothing yet, so it is initialised without a release. It enters the map
      // only after the copy.
      RValueOp_CopyInit(cell, inherited);
    }
  }
  propertyMap->Insert(id, cell);
  return cell;
}

RValue* VXObjectBase::GetOrAddMemberById(int id) {
  if (propertyMap == nullptr) propertyMap = new PropertyMap(8);
  if (RValue* cell = propertyMap->Find(id)) return cell;
  RValue* cell = NewCell(defaultSlotKind);
  propertyMap->Insert(id, cell);
  return cell;
}

RValue* VXObjectBase::FindMemberById(int id) const {
  return propertyMap ? propertyMap->Find(id) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Members by name

RValue* VXObjectBase::GetOrAddMember(const char* name) {
  // Adds an unknown name to the table, so null means that no id could be had.
  const int32_t id = NameFindOrAdd(name);
  if (id < 0) return nullptr;
  // Both tests are needed: the constructor sets slotCapacity without allocating slots. With 4
  // slots, id 3 gives slots[3] and id 4 goes to the map.
  if (slots != nullptr && id < slotCapacity) return &slots[id];
  return GetOrAddMemberById(id);
}

// Null means the name has no id. A known name without a member gets a new cell, so this lookup can
// add to the object.
RValue* VXObjectBase::FindMember(const char* name) {
  const int32_t id = NameFindSlot(this, name);
  if (id < 0) return nullptr;
  if (slots != nullptr && id < slotCapacity) return &slots[id];
  return GetOrAddMemberById(id);
}

// Looks at the object's own map only: neither slots nor the prototype count, and a cell holding
// unset is reported as absent.
bool VXObjectBase::HasMember(const char* name) const {
  if (propertyMap == nullptr) return false;
  const int32_t id = NameFindSlot(this, name);
  if (id < 0) return false;
  const RValue* cell = propertyMap->Find(id);
  return cell != nullptr && (cell->kind & KIND_MASK) != VALUE_UNSET;
}

// Built-in names win over ordinary ones. For instances the hook alone decides; for other kinds a
// slot or cell counts as present even when its value is unset, unlike in HasMember.
bool VXObjectBase::MemberExists(const char* name) {
  int32_t id = Object_NameHooks.builtinFind ? Object_NameHooks.builtinFind(name) : -1;
  if (id < 0) id = NameFindSlot(this, name);
  if (id < 0) return false;
  if (objectKind == OBJECT_KIND_INSTANCE) {
    return Object_NameHooks.instanceVarExists != nullptr && Object_NameHooks.instanceVarExists(this, id);
  }
  // Visits the object and then its immediate prototype, after which the step yields null.
  for (const VXObjectBase* o = this; o != nullptr; o = (o == this ? prototype : nullptr)) {
    if (o->slots != nullptr && id < o->slotCapacity) return true;
    if (o->propertyMap != nullptr && o->propertyMap->Find(id) != nullptr) return true;
  }
  return false;
}

namespace {

// The cell that an Add writes, or null when the object takes no new members.
RValue* AddTarget(VXObjectBase* obj, const char* name) {
  // Tested before the name is looked up, so a refused add leaves neither a new name in the table
  // nor a new cell.
  if (!obj->IsExtensible()) return nullptr;
  return obj->GetOrAddMember(name);
}

}  // namespace

void VXObjectBase::AddString(const char* name, const char* text, uint32_t attributes) {
  RValue* cell = AddTarget(this, name);
  if (cell == nullptr) return;
  RValue_Release(cell);
  RValue_InitCString(cell, text);
  cell->flags = attributes;
}

void VXObjectBase::AddRValue(const char* name, const RValue& value, uint32_t attributes) {
  RValue* cell = AddTarget(this, name);
  if (cell == nullptr) return;
  RValue copy;
  {
    // Makes this object the one charged by the copy's write barrier, as in FindOrCreateOwnMember.
    GCRootScope root(this);
    RValueOp_CopyInit(&copy, &value);  // before the release: value may be the cell itself
  }
  RValue_Release(cell);
  *cell = copy;
  // Set last, because assigning the whole value has just overwritten the flags as well.
  cell->flags = attributes;
}

void VXObjectBase::AddInt(const char* name, int value, uint32_t attributes) {
  // Integers are stored as reals; a double holds every 32-bit integer exactly.
  AddReal(name, static_cast<double>(value), attributes);
}

void VXObjectBase::AddReal(const char* name, double value, uint32_t attributes) {
  RValue* cell = AddTarget(this, name);
  if (cell == nullptr) return;
  RValue_Release(cell);
  *cell = RValue_Real(value);
  cell->flags = attributes;
}

void VXObjectBase::AddObject(const char* name, VXObjectBase* obj, uint32_t attributes) {
  RValue* cell = AddTarget(this, name);
  if (cell == nullptr) return;
  RValue_Release(cell);
  *cell = RValue_Object(obj);
  cell->flags = attributes;
  // Follows each store of an object reference, so that the collector learns this object now refers
  // to obj.
  GC_WriteBarrier(this, obj);
}

void VXObjectBase::AddPtr(const char* name, void* ptr, uint32_t attributes) {
  RValue* cell = AddTarget(this, name);
  if (cell == nullptr) return;
  RValue_Release(cell);
  *cell = RValue_Pointer(ptr);
  cell->flags = attributes;
}

void VXObjectBase::AddBool(const char* name, bool value, uint32_t attributes) {
  RValue* cell = AddTarget(this, name);
  if (cell == nullptr) return;
  RValue_Release(cell);
  *cell = RValue_Bool(value);
  cell->flags = attributes;
}

void VXObjectBase::ClonePropertyMap(VXObjectBase* dest, const VXObjectBase* src) {
  // A source without a map leaves the destination's members as they are instead of clearing them.
  // Cloning onto itself must stop here, or the cells would be freed before being copied.
  if (src->propertyMap == nullptr || dest == src) return;
  if (dest->propertyMap != nullptr) {
    // Replacing a map must not leak its cells.
    PropertyMap* old = dest->propertyMap;
    for (int32_t i = 0; i < old->capacity; ++i) {
      if (old->entries[i].hash == 0) continue;
      RValue_Release(old->entries[i].cell);
      MemberCell_Free(old->entries[i].cell);
    }
    delete old;
  }
  dest->propertyMap = new PropertyMap(8);
  // The copies belong to dest, so their barriers must charge it and not whichever object is
  // current.
  GCRootScope root(dest);
  const PropertyMap* map = src->propertyMap;
  for (int32_t i = 0; i < map->capacity; ++i) {
    const PropertyMap::Entry& e = map->entries[i];
    if (e.hash == 0) continue;
    // Each member gets a cell of its own, so later writes to one object do not show in the other.
    // The copy initialises the recycled cell.
    RValue* cell = MemberCell_Alloc();
    RValueOp_CopyInit(cell, e.cell);
    dest->propertyMap->Insert(e.key, cell);
  }
}

void VXObjectBase::SetPrototype(VXObjectBase* proto) {
  prototype = proto;
  GC_WriteBarrier(this, proto);
}

// ---------------------------------------------------------------------------------------------
// Weak-reference list

void VXObjectBase::AddWeakRef(CWeakRef* ref) {
  // Grows by exactly one entry per call and does not look for duplicates.
  MM_REALLOC_INTO(&weakRefs, sizeof(CWeakRef*) * (weakRefCount + 1));
  weakRefs[weakRefCount++] = ref;
}

void VXObjectBase::RemoveWeakRef(CWeakRef* ref) {
  for (uint32_t i = 0; i < weakRefCount; ++i) {
    if (weakRefs[i] == ref) {
      // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
      // The memory is not shrunk, and a reference that is not listed changes nothing.
      weakRefs[i] = weakRefs[weakRefCount - 1];
      --weakRefCount;
      return;
    }
  }
}

void VXObjectBase::AddNativeProperty(VXObjectBase* obj, const char* name, bool withoutOwner,
                                     BuiltinFunction getter, BuiltinFunction setter, uint32_t attributes) {
  // Built-in names are tried first, so such a property is stored under its built-in index. Unlike
  // the Add family, this does not ask whether the object is extensible.
  int32_t id = Object_NameHooks.builtinFind ? Object_NameHooks.builtinFind(name) : -1;
  if (id < 0) id = NameFindOrAdd(name);
  if (id < 0) return;
  RValue* cell =
      (obj->slots != nullptr && id < obj->slotCapacity) ? &obj->slots[id] : obj->GetOrAddMemberById(id);
  RValue_Release(cell);
  // With withoutOwner set, the accessor is created with a null owner; otherwise it is tied to obj.
  VXObjectBase* accessor = NativeProperty_Create(withoutOwner ? nullptr : obj, getter, setter);
  if (accessor == nullptr) return;
  *cell = RValue_Object(accessor);
  cell->flags = attributes;
  GC_WriteBarrier(obj, accessor);
}
