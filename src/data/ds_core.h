// The data-structure tables and the rules every container shares.
//
// Six index tables (maps, lists, stacks, queues, grids, priority queues): slot i holds the
// container with index i or null; the lowest free slot is reused first and the tables grow by 16
// slots, never shrinking. "DsMutex" (recursive) guards the map table and every map, because worker
// threads build maps; the other kinds are main-thread only.
//
// Stored values keep their whole kind word: bit 31 marks a value whose number is the index of a
// nested map, bit 30 of a nested list. Clearing a map or list destroys the containers its marked
// values name (each at most once per cascade, cycles included). Every comparison inside a container
// uses RValue_Compare with the data-structure precision (1e-8 at start).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/gc_container.h"
#include "core/object.h"
#include "core/rvalue.h"

constexpr uint32_t DS_MARK_MAP = 0x80000000u;
constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARKS = DS_MARK_MAP | DS_MARK_LIST;

enum DSKind : int32_t {
  DS_KIND_MAP = 1,
  DS_KIND_LIST = 2,
  DS_KIND_STACK = 3,
  DS_KIND_QUEUE = 4,
  DS_KIND_GRID = 5,
  DS_KIND_PRIORITY = 6,
};

class CDS_HashMap;
class CDS_List;
class CDS_Stack;
class CDS_Queue;
class CDS_Grid2D;
class CDS_Priority;

template <class T>
struct DSTable {
  T** slots = nullptr;
  int32_t length = 0;
  int32_t capacity = 0;

  // Every slot below firstFree is taken; Reserve looks from there, so a run of creations is linear.
  int32_t firstFree = 0;

  T* At(int32_t index) const { return index >= 0 && index < length ? slots[index] : nullptr; }
  // The lowest empty index (the table grows when none is).
  int32_t Reserve();
  // Empties a slot; its index is the next one handed out when it is the lowest.
  void Vacate(int32_t index) {
    slots[index] = nullptr;
    if (index < firstFree) firstFree = index;
  }
  int32_t CountLive() const;
};

extern DSTable<CDS_HashMap> DS_Maps;
extern DSTable<CDS_List> DS_Lists;
extern DSTable<CDS_Stack> DS_Stacks;
extern DSTable<CDS_Queue> DS_Queues;
extern DSTable<CDS_Grid2D> DS_Grids;
extern DSTable<CDS_Priority> DS_Priorities;

// Resizes a memory-manager block; the memory manager reports a failure, and a container must
// never go on with storage smaller than it believes, so a refused resize ends the process.
void* DS_ReallocOrAbort(void** block, size_t bytes);
template <class T>
T* DS_Realloc(T** block, size_t bytes) {
  void* p = *block;
  void* r = DS_ReallocOrAbort(&p, bytes);
  *block = static_cast<T*>(r);
  return *block;
}

// ---- lock ---------------------------------------------------------------------------------------
void* DsMutex_Acquire(void* any);
void DsMutex_Release(void* any);
class DsLock {
 public:
  DsLock() { DsMutex_Acquire(nullptr); }
  ~DsLock() { DsMutex_Release(nullptr); }
  DsLock(const DsLock&) = delete;
  DsLock& operator=(const DsLock&) = delete;
};

// ---- precision, comparison, stamps --------------------------------------------------------------
extern double DS_Precision;
double DS_SetPrecision(double x);
// RValue_Compare(a, b, precision) with reporting off, as every container compares.
int DS_Compare(const RValue* a, const RValue* b);
// With the precision given explicitly (sort comparators).
int DS_CompareEps(const RValue* a, const RValue* b, double epsilon);

extern int32_t DS_CurrentMapStamp;
extern int32_t DS_CurrentListStamp;
extern int32_t DS_VisitCounter;
// Stamps a container as visited for its kind (map or list stamp).
void DS_VisitMap(int32_t* stamp);
void DS_VisitList(int32_t* stamp);

// ---- collector proxy ----------------------------------------------------------------------------
// Keeps the arrays, structs and accessors a container holds alive for the collector. Pinned while
// its container holds it; kind -1 once let go. The collector marks the container's values in
// slices (GCValueHolder); the proxy keeps the place reached, which a container's changes keep
// right: a list delete below it moves it down, a map delete of the node it waits at moves it on,
// and a reordering (sort, shuffle, a priority removal's move) marks the scan moved.
class DS_GCProxy final : public GCValueHolder {
 public:
  DS_GCProxy(int32_t containerKind, void* container);
  ~DS_GCProxy() override;
  void BeginHeld() override;
  bool MarkHeld(int32_t* budget) override;
  void Free(bool keepSmallMap) override;
  void FreeOnWorker(bool keepSmallMap, DeferredList* deferred) override;

  // A list entry at position left: those above it moved down one.
  void ListDeleted(int32_t position) {
    if (position < heldAt) --heldAt;
  }
  // A map node is unlinked: a scan waiting at it goes on from the next one.
  void MapUnlinking(const void* node, const void* next) {
    if (node != heldNode) return;
    heldNode = next;
    if (next == nullptr) ++heldAt;
  }
  void MapCleared() { heldNode = nullptr; }

  int32_t containerKind;
  void* container;
  int32_t heldAt = 0;                // index, or map bucket, the scan goes on from
  const void* heldNode = nullptr;  // map: the node of bucket heldAt to go on from (null: its head)
};

bool DS_ValueNeedsProxy(const RValue* value);
// A value moved within its container (no copy made): the write barrier sees it as a store.
void DS_NoteMoved(DS_GCProxy* proxy, const RValue* value);
// Makes the proxy when none exists yet.
void DS_EnsureProxy(DS_GCProxy** proxy, int32_t kind, void* container);
void DS_LetProxyGo(DS_GCProxy** proxy);

// ---- storing and releasing ----------------------------------------------------------------------
// Store rule (steps 3-4): release the slot's value, copy the value in with its whole kind word.
// The caller makes the proxy and pushes it as root around the store (DS_StoreScope).
void DS_StoreValue(RValue* slot, const RValue* value);
// Release rule: the slot becomes undefined.
void DS_ReleaseValue(RValue* slot);
// Initialises raw storage as undefined values.
void DS_InitValues(RValue* slots, int32_t count);

// Holds the container's proxy as the collector's root while values are stored.
class DS_StoreScope {
 public:
  explicit DS_StoreScope(DS_GCProxy* proxy);
  ~DS_StoreScope();
  DS_StoreScope(const DS_StoreScope&) = delete;
  DS_StoreScope& operator=(const DS_StoreScope&) = delete;

 private:
  bool pushed_;
};

// Destroys the nested container a marked value names (when live and not already being
// destroyed), then releases the value. Call under "DsMutex".
void DS_DestroyMarked(RValue* value);

// ---- tables -------------------------------------------------------------------------------------
int32_t DSMap_ReserveIndex();
int32_t DSList_ReserveIndex();
CDS_Grid2D** DS_GridTable(int32_t* length);
CDS_Priority** DS_PriorityTable(int32_t* length);
CDS_Queue** DS_QueueTable(int32_t* length);
CDS_Stack** DS_StackTable(int32_t* length);
int32_t DS_CountLiveMaps();
int32_t DS_CountLiveLists();
int32_t DS_CountLiveStacks();
int32_t DS_CountLiveQueues();
int32_t DS_CountLiveGrids();
int32_t DS_CountLivePriorities();

// The release-mode checks flag (1 at start); grid min/max warnings print only while it is set.
extern bool DS_ChecksEnabled;
void DS_SelectGridAccessors(bool checks);

// ---- machine key of the secure map files --------------------------------------------------------
// 80 lower-case hexadecimal characters derived from the machine identifier (never the identifier
// itself); a memory-manager block the caller frees.
char* DS_MachineKey();
bool DS_MachineKeyMatches(const char* text);
// Tests point the key at another identifier; null restores the machine's own.
void DS_SetMachineIdForTesting(const char* id);
