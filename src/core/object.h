// The object base of every collectable script object, and the global object registry.
//
// Members are RValue cells addressed by variable-name id: either in the slot array (indexed by id,
// small ids only) or in the PropertyMap (one separately allocated 16-byte cell per member, recycled
// through a free-cell list). Every live object sits in the ObjectRegistry; its registry index is its
// bit in the collector's mark bitmap. Freed objects of kinds 0, 2 and 4 wait in per-kind pools.
//
// Flags: 1 accepts new members, 2 "dispose" called, 4 constructor (methods), 8 class name set once,
// 0x10 on the collector's gray stack, 0x20 marked in slices. Every constructor leaves flags at 1.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class PropertyMap;
class CWeakRef;
struct DeferredList;

enum ObjectKind : int32_t {
  OBJECT_KIND_STRUCT = 0,
  OBJECT_KIND_INSTANCE = 1,
  OBJECT_KIND_ACCESSOR_PAIR = 2,
  OBJECT_KIND_METHOD = 3,
  OBJECT_KIND_NATIVE_ACCESSOR = 4,
  OBJECT_KIND_ARRAY = 5,
  OBJECT_KIND_WEAKREF = 6,
  OBJECT_KIND_CONTAINER = 7,
};

enum ObjectFlags : uint32_t {
  OBJ_EXTENSIBLE = 1,
  OBJ_DISPOSED = 2,
  OBJ_CONSTRUCTOR = 4,
  OBJ_CLASS_NAME_SET = 8,
  OBJ_GRAY = 0x10,
  OBJ_SLICED = 0x20,  // marked, with members still to scan from a resume entry on the gray stack
};

constexpr int kObjectPoolCount = 20;

// Member hooks of the script object library; null for plain structs. The get hook writes the own
// member (or unset) into out; the delete hook writes a bool into out; the define hook answers 1
// done, 0 refused, 2 refused with the throw flag set.
using ObjectGetHook = void (*)(VXObjectBase* self, RValue* out, const char* name);
using ObjectDeleteHook = void (*)(VXObjectBase* self, RValue* out, const char* name, bool strict);
using ObjectDefineHook = int (*)(VXObjectBase* self, const char* name, RValue* desc, bool throwFlag);

// Root of the object hierarchy: a virtual destructor and the two member finders.
class CInstanceBase {
 public:
  virtual ~CInstanceBase() = default;
  virtual RValue* FindOrCreateMember(int id) = 0;
  virtual RValue* FindOrCreateOwnMember(int id) = 0;
};

class VXObjectBase : public CInstanceBase {
 public:
  // No slot array is allocated here; the count only records how many slots callers may use.
  VXObjectBase(int slotCount, int defaultSlotKind);
  ~VXObjectBase() override;

  VXObjectBase(const VXObjectBase&) = delete;
  VXObjectBase& operator=(const VXObjectBase&) = delete;

  // Slots 1 and 2: own map, else the immediate prototype's map, else a new own cell.
  RValue* FindOrCreateMember(int id) override;
  // As above, but a prototype member is copied into a new own cell.
  RValue* FindOrCreateOwnMember(int id) override;
  // Slots 3 to 5: collector marking; true when the object was newly marked.
  virtual bool Mark(uint32_t* bitmap, int bitCount);
  virtual void MarkSelf(uint32_t* bitmap, int bitCount);
  virtual void MarkChildren();
  // Slot 6: free on the main thread (pooled kinds keep the object, others are deleted).
  virtual void Free(bool keepSmallMap);
  // Slot 7: free on the collector's worker; main-thread work goes to the deferred list.
  virtual void FreeOnWorker(bool keepSmallMap, DeferredList* deferred);
  // Slot 8: clear every weak reference aimed at this object.
  virtual void DetachBeforeFree();

  // Pooled creation (structs, accessor pairs, native accessors, library objects).
  static VXObjectBase* CreatePooled(int slotCount, int defaultSlotKind, int objectKind, bool allocSlots);
  static void FreeNow(VXObjectBase* obj, bool keepSmallMap);
  static void FreeAllPools();
  static void ReleaseContents(VXObjectBase* obj, bool keepSmallMap, DeferredList* deferred);
  static void ClonePropertyMap(VXObjectBase* dest, const VXObjectBase* src);

  // Members by id (own map only; never the prototype).
  RValue* GetOrAddMemberById(int id);
  RValue* FindMemberById(int id) const;

  // Members by name, through the variable-name hooks (object_hooks.h).
  RValue* GetOrAddMember(const char* name);
  RValue* FindMember(const char* name);
  bool HasMember(const char* name) const;
  bool MemberExists(const char* name);

  // The Add family: nothing unless the object is extensible.
  void AddString(const char* name, const char* text, uint32_t attributes);
  void AddRValue(const char* name, const RValue& value, uint32_t attributes);
  void AddInt(const char* name, int value, uint32_t attributes);
  void AddReal(const char* name, double value, uint32_t attributes);
  void AddObject(const char* name, VXObjectBase* obj, uint32_t attributes);
  void AddPtr(const char* name, void* ptr, uint32_t attributes);
  void AddBool(const char* name, bool value, uint32_t attributes);
  static void AddNativeProperty(VXObjectBase* obj, const char* name, bool withoutOwner,
                                BuiltinFunction getter, BuiltinFunction setter, uint32_t attributes);

  void AddWeakRef(CWeakRef* ref);
  void RemoveWeakRef(CWeakRef* ref);

  bool IsExtensible() const { return (flags & OBJ_EXTENSIBLE) != 0; }
  void SetPrototype(VXObjectBase* proto);  // with the write barrier

  // Fields, in the documented order.
  RValue* slots = nullptr;
  VXObjectBase* poolLink = nullptr;
  void* poolLink2 = nullptr;
  VXObjectBase* prototype = nullptr;
  void* compiledPattern = nullptr;
  void* patternStudy = nullptr;
  const char* className = nullptr;
  ObjectGetHook getHook = nullptr;
  ObjectDeleteHook deleteHook = nullptr;
  ObjectDefineHook defineHook = nullptr;
  PropertyMap* propertyMap = nullptr;
  CWeakRef** weakRefs = nullptr;
  uint32_t weakRefCount = 0;
  int32_t slotCount = 0;
  uint32_t flags = OBJ_EXTENSIBLE;
  int32_t slotCapacity = 0;
  int32_t visitStamp = 0;
  int32_t markEpoch = 0;
  int32_t generation = 0;
  int32_t birthEpoch = 0;
  int32_t registryIndex = -1;
  int32_t objectKind = OBJECT_KIND_STRUCT;
  int32_t defaultSlotKind = VALUE_UNSET;
  // While gray or sliced: the index of the object's own entry on the collector's gray stack, so
  // that freeing it clears that entry without a search.
  int32_t grayIndex = -1;

 protected:
  // Registry entry, birth generation and epoch, index range: what subclass constructors do last.
  void RegisterNew();
};

// Calls a callable "dispose" member with the object as self; true when one was called.
bool Object_CallDispose(VXObjectBase* obj);

// Frees the pattern fields; the pattern library installs it (null: nothing to free).
extern void (*ObjectPatternFree)(void* pattern);

// The global table of live objects. Null entries are free; the free stack's capacity equals the
// table's. Index ranges being marked are never handed out while the collector marks them.
struct ObjectRegistryTable {
  VXObjectBase** objects;
  int32_t capacity;
  int32_t count;
  int32_t scanPosition;
  int32_t* freeIndices;
  int32_t freeCount;
};

extern ObjectRegistryTable ObjectRegistry;

int ObjectRegistry_Add(VXObjectBase* obj);
// Clears the entry of a registered object (its index is left for the caller to reset).
void ObjectRegistry_Remove(int index);
// Frees the registry arrays (process exit).
void ObjectRegistry_Free();

// Member cells: the free-cell list, else a fresh 16-byte cell.
RValue* MemberCell_Alloc();
void MemberCell_Free(RValue* cell);
// Splices a chain (linked through the payload, head ... tail) in front of the free-cell list.
void MemberCell_SpliceFreeChain(RValue* head, RValue* tail);
// Frees every cell on the free-cell list (shutdown, leak checks).
void MemberCell_FreeAll();

// The per-kind pools: head of kind k, and splicing a finished chain in front of it.
VXObjectBase* ObjectPool_Head(int kind);
void ObjectPool_Splice(int kind, VXObjectBase* head, VXObjectBase* tail);
int ObjectPool_Count(int kind);
// Off: freed objects are deleted instead of pooled, so that a use after free is caught by the
// address sanitizer (tests).
void ObjectPool_SetEnabled(bool on);
