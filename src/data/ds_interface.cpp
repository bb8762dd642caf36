/*
 * Gives native code access to the containers through their table indices: it creates them, fills
 * them, looks them up and destroys them. A New function puts a fresh container in a reserved slot
 * and returns that index, which the other functions take. Map functions hold DsLock across both
 * lookup and change, since worker threads use maps too; most others rely on running on the main
 * thread. A missing map is a fatal error in the Insert functions but a plain false in the
 * TryInsert and SafeInsert ones. Destroying a map or list empties its slot before the delete,
 * because the delete can cascade into nested containers.
 */
#include "data/ds_interface.h"

#include <cstdarg>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_core.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_stack_queue.h"

// Optional hook, null until someone sets it; DS_FreeAll calls it last, after the containers are
// gone.
void (*DS_ResetAsyncLoad)() = nullptr;

namespace {

const char* const kNoSuchStructure = "Data structure with index does not exist.";

// Returns null after reporting the error, so callers still test the result. Hold DsLock while
// using the pointer, or another thread may destroy the map.
CDS_HashMap* LiveMap(int32_t index) {
  CDS_HashMap* m = DS_Maps.At(index);
  if (!m) Runtime_FatalError(kNoSuchStructure);
  return m;
}

// Builds and releases the temporary key; value remains the caller's to release. The result of Add
// is dropped.
void AddKeyValue(CDS_HashMap* m, const char* key, const RValue* value) {
  RValue k;
  RValue_InitCString(&k, key);
  m->Add(&k, value);
  RValue_Release(&k);
}

}  // namespace

int32_t DSMap_New() {
  // The lock spans Reserve and the assignment: until the slot is filled it still counts as empty,
  // and another thread could be given the same index.
  DsLock lock;
  int32_t index = DS_Maps.Reserve();
  DS_Maps.slots[index] = new CDS_HashMap();
  return index;
}

// The arguments come in triples of key, double and text, and count is the number of triples.
// Variadic arguments aren't converted, so a number must be written 0.0, not 0.
int32_t DSMap_NewFromEntries(int32_t count, ...) {
  auto* m = new CDS_HashMap();
  va_list ap;
  va_start(ap, count);
  for (int32_t i = 0; i < count; ++i) {
    const char* key = va_arg(ap, const char*);
    double real = va_arg(ap, double);
    const char* text = va_arg(ap, const char*);
    m->AddRealOrText(key, real, text);
  }
  va_end(ap);
  // Filling needs no lock as no other thread can reach the map yet; only publishing it does.
  DsLock lock;
  int32_t index = DS_Maps.Reserve();
  DS_Maps.slots[index] = m;
  return index;
}

int32_t DSMap_NewFromEntryList(const DSMapEntry* entries, int32_t count) {
  auto* m = new CDS_HashMap();
  for (int32_t i = 0; i < count; ++i) m->AddRealOrText(entries[i].key, entries[i].real, entries[i].text);
  DsLock lock;
  int32_t index = DS_Maps.Reserve();
  DS_Maps.slots[index] = m;
  return index;
}

bool DSMap_AddDirect(int32_t index, const RValue* key, const RValue* value) {
  DsLock lock;
  CDS_HashMap* m = DS_Maps.At(index);
  if (!m) {
    Runtime_FatalError("Data structure with index %d, does not exist", index);
    return false;
  }
  return m->Add(key, value);
}

void DSMap_InsertReal(int32_t index, const char* key, double value) {
  DsLock lock;
  if (CDS_HashMap* m = LiveMap(index)) {
    RValue v = RValue_Real(value);
    AddKeyValue(m, key, &v);
  }
}

void DSMap_InsertInt(int32_t index, const char* key, int32_t value) {
  // A double holds every int32_t exactly. Int64 values have their own function because a double is
  // exact only up to 2^53.
  DSMap_InsertReal(index, key, double(value));
}

void DSMap_InsertInt64(int32_t index, const char* key, int64_t value) {
  DsLock lock;
  if (CDS_HashMap* m = LiveMap(index)) {
    RValue v = RValue_Int64(value);
    AddKeyValue(m, key, &v);
  }
}

void DSMap_InsertText(int32_t index, const char* key, const char* value) {
  DsLock lock;
  if (CDS_HashMap* m = LiveMap(index)) {
    RValue v;
    RValue_InitCString(&v, value);
    AddKeyValue(m, key, &v);
    RValue_Release(&v);
  }
}

void DSMap_InsertList(int32_t index, const char* key, int32_t listIndex) {
  DsLock lock;
  CDS_HashMap* m = LiveMap(index);
  if (!m) return;
  // The list table is main-thread only, so this must run there even though the map is locked.
  if (!DS_Lists.At(listIndex)) {
    Runtime_FatalError("Invalid list index for value");
    return;
  }
  RValue v = RValue_Real(listIndex);
  // The mark hands the list to the map, which destroys it when cleared. Don't destroy the list
  // separately: its index can be reused, and the mark would then name a different list.
  v.kind |= DS_MARK_LIST;
  AddKeyValue(m, key, &v);
}

void DSMap_EraseAll(int32_t index) {
  DsLock lock;
  if (CDS_HashMap* m = LiveMap(index)) m->Clear();
}

bool DSMap_SafeInsertReal(int32_t index, const char* key, double value) {
  if (!key) return false;
  DsLock lock;
  CDS_HashMap* m = DS_Maps.At(index);
  if (!m) return false;
  RValue v = RValue_Real(value);
  AddKeyValue(m, key, &v);
  // True means that the map exists; unlike DSMap_TryInsertReal, it doesn't pass on what Add
  // returned.
  return true;
}

CDS_HashMap* DSMap_FromIndex(int32_t index) {
  // The lock covers the lookup only and ends on return. A caller sharing the map with other
  // threads must hold DsLock for as long as it uses the pointer.
  DsLock lock;
  return DS_Maps.At(index);
}

void DSMap_Destroy(int32_t index) {
  DsLock lock;
  CDS_HashMap* m = DS_Maps.At(index);
  // An empty slot or a busy map is left alone without an error, which lets cascades and DS_FreeAll
  // call this for any index.
  if (!m || m->busy) return;
  DS_VisitMap(&m->stamp);
  // The slot is emptied first so that a cycle back to the map finds nothing left to destroy.
  DS_Maps.Vacate(index);
  delete m;
}

void DSMap_Free(int32_t index) {
  DsLock lock;
  // Only an index outside the table is an error; freeing an already empty slot inside it does
  // nothing.
  if (index < 0 || index >= DS_Maps.length) {
    Runtime_FatalError(kNoSuchStructure);
    return;
  }
  DSMap_Destroy(index);
}

bool DSMap_TryInsertText(int32_t index, const char* key, const char* value) {
  DsLock lock;
  CDS_HashMap* m = DS_Maps.At(index);
  if (!m) return false;
  RValue k, v;
  RValue_InitCString(&k, key);
  RValue_InitCString(&v, value);
  bool added = m->Add(&k, &v);
  RValue_Release(&k);
  RValue_Release(&v);
  return added;
}

bool DSMap_TryInsertReal(int32_t index, const char* key, double value) {
  DsLock lock;
  CDS_HashMap* m = DS_Maps.At(index);
  if (!m) return false;
  RValue k;
  RValue_InitCString(&k, key);
  RValue v = RValue_Real(value);
  bool added = m->Add(&k, &v);
  RValue_Release(&k);
  return added;
}

// ---- lists, grids, stacks, queues ---------------------------------------------------------------

int32_t DSList_New() {
  int32_t index = DSList_ReserveIndex();
  DS_Lists.slots[index] = new CDS_List();
  return index;
}

CDS_List* DSList_FromIndex(int32_t index) {
  CDS_List* l = DS_Lists.At(index);
  if (!l) Runtime_FatalError(kNoSuchStructure);
  return l;
}

void DSList_AppendInt64(int32_t index, int64_t value) {
  if (CDS_List* l = DSList_FromIndex(index)) {
    RValue v = RValue_Int64(value);
    l->Append(&v);
  }
}

void DSList_AppendMap(int32_t index, int32_t mapIndex) {
  CDS_List* l = DSList_FromIndex(index);
  if (!l) return;
  RValue v = RValue_Real(mapIndex);
  l->Append(&v);
  // The mark goes on the stored entry, so it must follow Append, when the last entry is the new
  // one.
  if (l->count > 0) l->entries[l->count - 1].kind |= DS_MARK_MAP;
}

void DSList_EraseAll(int32_t index) {
  if (CDS_List* l = DSList_FromIndex(index)) l->Clear();
}

void DSList_Destroy(int32_t index) {
  // Lists are main-thread only, but deleting one can destroy maps it names, and that must happen
  // under the mutex.
  DsLock lock;
  CDS_List* l = DS_Lists.At(index);
  if (!l || l->busy) return;
  DS_VisitList(&l->stamp);
  DS_Lists.Vacate(index);
  delete l;
}

int32_t DSGrid_New(int32_t width, int32_t height) {
  int32_t index = DS_Grids.Reserve();
  // A size past the grid limit still yields a valid index, naming an empty grid.
  DS_Grids.slots[index] = new CDS_Grid2D(width, height);
  return index;
}

int32_t DSStack_New() {
  int32_t index = DS_Stacks.Reserve();
  DS_Stacks.slots[index] = new CDS_Stack();
  return index;
}

void DSQueue_Pop(int32_t index, RValue* out) {
  // A negative index returns quietly and a missing queue reports an error; out is untouched in
  // both cases. An empty queue sets it to undefined.
  if (index < 0) return;
  CDS_Queue* q = DS_Queues.At(index);
  if (!q) {
    Runtime_FatalError(kNoSuchStructure);
    return;
  }
  RValue_Release(out);
  if (RValue* v = q->Dequeue())
    RValueOp_CopyInit(out, v);
  else
    DS_InitValues(out, 1);
}

int32_t DSQueue_Count(int32_t index) {
  if (index < 0) return 0;
  CDS_Queue* q = DS_Queues.At(index);
  if (!q) {
    Runtime_FatalError(kNoSuchStructure);
    return 0;
  }
  return q->Count();
}

void DS_FreeAll() {
  // The mutex is recursive, so the destroy calls below can take it again.
  DsLock lock;
  // Maps go first and may take lists with them; the list loop then finds those slots empty and
  // skips them.
  for (int32_t i = 0; i < DS_Maps.length; ++i) DSMap_Destroy(i);
  for (int32_t i = 0; i < DS_Lists.length; ++i) DSList_Destroy(i);
  for (int32_t i = 0; i < DS_Stacks.length; ++i) {
    // Deleting a null slot does nothing, so empty slots need no test. The tables themselves keep
    // their size for reuse.
    delete DS_Stacks.slots[i];
    DS_Stacks.Vacate(i);
  }
  for (int32_t i = 0; i < DS_Queues.length; ++i) {
    delete DS_Queues.slots[i];
    DS_Queues.Vacate(i);
  }
  for (int32_t i = 0; i < DS_Grids.length; ++i) {
    delete DS_Grids.slots[i];
    DS_Grids.Vacate(i);
  }
  for (int32_t i = 0; i < DS_Priorities.length; ++i) {
    delete DS_Priorities.slots[i];
    DS_Priorities.Vacate(i);
  }
  if (DS_ResetAsyncLoad) DS_ResetAsyncLoad();
}
