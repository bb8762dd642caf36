#include "data/ds_core.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/named_mutex.h"
#include "core/runtime_error.h"
#include "core/value_compare.h"
#include "core/value_ops.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_stack_queue.h"

DSTable<CDS_HashMap> DS_Maps;
DSTable<CDS_List> DS_Lists;
DSTable<CDS_Stack> DS_Stacks;
DSTable<CDS_Queue> DS_Queues;
DSTable<CDS_Grid2D> DS_Grids;
DSTable<CDS_Priority> DS_Priorities;

double DS_Precision = 1e-08;
int32_t DS_CurrentMapStamp = 1;
int32_t DS_CurrentListStamp = 1;
int32_t DS_VisitCounter = 0;
bool DS_ChecksEnabled = true;

namespace {
NamedMutex g_dsMutex;
}

void* DS_ReallocOrAbort(void** block, size_t bytes) {
  void* r = MM_REALLOC_INTO(block, bytes);
  if (!r) std::abort();
  return r;
}

template <class T>
int32_t DSTable<T>::Reserve() {
  for (int32_t i = firstFree; i < length; ++i) {
    if (!slots[i]) {
      firstFree = i;  // the caller fills it; the next look starts here
      return i;
    }
  }
  firstFree = length;
  if (length >= capacity) {
    const int32_t grown = length + 16;
    DS_Realloc(&slots, sizeof(T*) * size_t(grown));
    for (int32_t i = length; i < grown; ++i) slots[i] = nullptr;
    capacity = grown;
  }
  return length++;
}

template <class T>
int32_t DSTable<T>::CountLive() const {
  int32_t n = 0;
  for (int32_t i = 0; i < length; ++i)
    if (slots[i]) ++n;
  return n;
}

template struct DSTable<CDS_HashMap>;
template struct DSTable<CDS_List>;
template struct DSTable<CDS_Stack>;
template struct DSTable<CDS_Queue>;
template struct DSTable<CDS_Grid2D>;
template struct DSTable<CDS_Priority>;

// ---- lock ---------------------------------------------------------------------------------------

void* DsMutex_Acquire(void* any) {
  g_dsMutex.Lock();
  return any;
}

void DsMutex_Release(void*) {
  g_dsMutex.Unlock();
}

// ---- precision and comparison -------------------------------------------------------------------

double DS_SetPrecision(double x) {
  DS_Precision = std::fabs(x);
  return DS_Precision;
}

// The containers compare with reporting off: arrays are never equal to anything else and a
// string that is no number orders after numbers, without messages.
int DS_CompareEps(const RValue* a, const RValue* b, double eps) {
  return RValue_Compare(a, b, eps, false);
}

int DS_Compare(const RValue* a, const RValue* b) {
  return DS_CompareEps(a, b, DS_Precision);
}

void DS_VisitMap(int32_t* stamp) {
  *stamp = ++DS_VisitCounter;
  DS_CurrentMapStamp = DS_VisitCounter;
}

void DS_VisitList(int32_t* stamp) {
  *stamp = ++DS_VisitCounter;
  DS_CurrentListStamp = DS_VisitCounter;
}

// ---- collector proxy ----------------------------------------------------------------------------

DS_GCProxy::DS_GCProxy(int32_t kind, void* c) : containerKind(kind), container(c) {
  objectKind = OBJECT_KIND_CONTAINER;
  RegisterNew();
  GC_PinObject(this);
}

DS_GCProxy::~DS_GCProxy() = default;

void DS_GCProxy::BeginHeld() {
  heldAt = 0;
  heldNode = nullptr;
}

namespace {

// Marks values[*at .. n) while the budget lasts; true when the end was reached.
bool MarkRun(const RValue* values, int32_t n, int32_t* at, int32_t* budget) {
  int32_t i = *at;
  for (; i < n && *budget > 0; ++i, --*budget) GC_MarkValue(&values[i]);
  *at = i;
  return i >= n;
}

// Marks map nodes from bucket *bucket (node *node, null: its head) while the budget lasts, a
// node counting as its two values and a bucket's step as one; true when every bucket was done.
bool MarkMapNodes(const CDS_HashMap* m, int32_t* bucket, const void** node, int32_t* budget) {
  const DSMapTableType& t = m->table;
  while (*bucket < t.bucketTotal) {
    if (*budget <= 0) return false;
    const DSMapNode* n = *node != nullptr ? static_cast<const DSMapNode*>(*node) : t.buckets[*bucket].head;
    for (; n != nullptr && *budget > 0; n = n->next, *budget -= 2) {
      GC_MarkValue(&n->element->key);
      GC_MarkValue(&n->element->value);
    }
    if (n != nullptr) {
      *node = n;
      return false;
    }
    *node = nullptr;
    ++*bucket;
    --*budget;
  }
  return true;
}

}  // namespace

bool DS_GCProxy::MarkHeld(int32_t* budget) {
  switch (containerKind) {
    case DS_KIND_MAP:
      return MarkMapNodes(static_cast<CDS_HashMap*>(container), &heldAt, &heldNode, budget);
    case DS_KIND_LIST: {
      auto* l = static_cast<CDS_List*>(container);
      return MarkRun(l->entries, l->count, &heldAt, budget);
    }
    case DS_KIND_STACK: {
      auto* s = static_cast<CDS_Stack*>(container);
      return MarkRun(s->entries, s->count, &heldAt, budget);
    }
    case DS_KIND_QUEUE: {
      auto* q = static_cast<CDS_Queue*>(container);
      return MarkRun(q->entries, q->capacity, &heldAt, budget);
    }
    case DS_KIND_GRID: {
      auto* g = static_cast<CDS_Grid2D*>(container);
      return MarkRun(g->cells, g->width * g->height, &heldAt, budget);
    }
    case DS_KIND_PRIORITY: {
      // The values, then the priorities, as one run of positions.
      auto* p = static_cast<CDS_Priority*>(container);
      if (heldAt < p->valueCapacity && !MarkRun(p->values, p->valueCapacity, &heldAt, budget)) return false;
      int32_t at = heldAt - p->valueCapacity;
      if (at < 0) at = 0;
      const bool done = MarkRun(p->priorities, p->priorityCapacity, &at, budget);
      heldAt = p->valueCapacity + at;
      return done;
    }
    default:
      return true;  // let go: it holds nothing
  }
}

void DS_GCProxy::Free(bool keepSmallMap) {
  DetachBeforeFree();
  ReleaseContents(this, keepSmallMap, nullptr);
  delete this;
}

void DS_GCProxy::FreeOnWorker(bool keepSmallMap, DeferredList* deferred) {
  ReleaseContents(this, keepSmallMap, deferred);
  delete this;
}

bool DS_ValueNeedsProxy(const RValue* value) {
  uint32_t k = value->kind & KIND_MASK;
  return k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR;
}

void DS_NoteMoved(DS_GCProxy* proxy, const RValue* value) {
  if (proxy != nullptr && DS_ValueNeedsProxy(value)) GC_WriteBarrier(proxy, value->obj);
}

void DS_EnsureProxy(DS_GCProxy** proxy, int32_t kind, void* container) {
  if (!*proxy) *proxy = new DS_GCProxy(kind, container);
}

void DS_LetProxyGo(DS_GCProxy** proxy) {
  if (!*proxy) return;
  (*proxy)->containerKind = -1;
  (*proxy)->container = nullptr;
  GC_UnpinObject(*proxy);
  *proxy = nullptr;
}

// Only containers with a proxy hold values the barrier cares about. Skipping the push for the
// others keeps the collector's root stack, which is not thread-safe, out of the worker threads
// that build result maps of numbers and texts.
DS_StoreScope::DS_StoreScope(DS_GCProxy* proxy) : pushed_(proxy != nullptr) {
  if (pushed_) GC_PushRoot(proxy);
}
DS_StoreScope::~DS_StoreScope() {
  if (pushed_) GC_PopRoot();
}

// ---- storing and releasing ----------------------------------------------------------------------

void DS_StoreValue(RValue* slot, const RValue* value) {
  if (slot == value) return;
  RValue copy;
  RValueOp_CopyInit(&copy, value);
  copy.kind = value->kind;  // marks travel with the value
  RValue_Release(slot);
  *slot = copy;
}

void DS_ReleaseValue(RValue* slot) {
  RValue_Release(slot);
}

void DS_InitValues(RValue* slots, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    slots[i].i64 = 0;
    slots[i].flags = 0;
    slots[i].kind = VALUE_UNDEFINED;
  }
}

namespace {

// Containers detached while a destruction runs wait here, so a chain of nested containers is freed
// one at a time instead of one stack frame per level.
struct PendingContainer {
  CDS_HashMap* map;
  CDS_List* list;
};
thread_local std::vector<PendingContainer> g_pendingDestroy;
thread_local bool g_draining = false;

void DrainPending() {
  g_draining = true;
  while (!g_pendingDestroy.empty()) {
    const PendingContainer p = g_pendingDestroy.back();
    g_pendingDestroy.pop_back();
    delete p.map;  // their destructors queue what they hold
    delete p.list;
  }
  g_draining = false;
}

}  // namespace

void DS_DestroyMarked(RValue* value) {
  uint32_t marks = value->kind & DS_MARKS;
  bool queued = false;
  if (marks) {
    RValue plain = *value;
    plain.kind &= KIND_MASK;
    bool suppressed = ErrorsSuppressed;
    int32_t index = 0;
    uint32_t k = plain.kind;
    if (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL)
      index = RValue_ToInt32(&plain);
    ErrorsSuppressed = suppressed;
    if (marks & DS_MARK_MAP) {
      CDS_HashMap* m = DS_Maps.At(index);
      if (m && !m->busy && m->stamp < DS_CurrentMapStamp) {
        DS_VisitMap(&m->stamp);
        // Empty the slot first, so a cycle back to this map finds nothing to destroy.
        DS_Maps.Vacate(index);
        g_pendingDestroy.push_back({m, nullptr});
        queued = true;
      }
    } else {
      CDS_List* l = DS_Lists.At(index);
      if (l && !l->busy && l->stamp < DS_CurrentListStamp) {
        DS_VisitList(&l->stamp);
        DS_Lists.Vacate(index);
        g_pendingDestroy.push_back({nullptr, l});
        queued = true;
      }
    }
  }
  RValue_Release(value);
  if (queued && !g_draining) DrainPending();
}

// ---- tables -------------------------------------------------------------------------------------

int32_t DSMap_ReserveIndex() {
  DsLock lock;
  return DS_Maps.Reserve();
}

int32_t DSList_ReserveIndex() {
  return DS_Lists.Reserve();
}

CDS_Grid2D** DS_GridTable(int32_t* length) {
  *length = DS_Grids.length;
  return DS_Grids.slots;
}
CDS_Priority** DS_PriorityTable(int32_t* length) {
  *length = DS_Priorities.length;
  return DS_Priorities.slots;
}
CDS_Queue** DS_QueueTable(int32_t* length) {
  *length = DS_Queues.length;
  return DS_Queues.slots;
}
CDS_Stack** DS_StackTable(int32_t* length) {
  *length = DS_Stacks.length;
  return DS_Stacks.slots;
}

int32_t DS_CountLiveMaps() {
  DsLock lock;
  return DS_Maps.CountLive();
}
int32_t DS_CountLiveLists() {
  return DS_Lists.CountLive();
}
int32_t DS_CountLiveStacks() {
  return DS_Stacks.CountLive();
}
int32_t DS_CountLiveQueues() {
  return DS_Queues.CountLive();
}
int32_t DS_CountLiveGrids() {
  return DS_Grids.CountLive();
}
int32_t DS_CountLivePriorities() {
  return DS_Priorities.CountLive();
}
