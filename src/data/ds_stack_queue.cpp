#include "data/ds_stack_queue.h"

#include <cstring>

#include "core/memory_manager.h"
#include "core/value_ops.h"
#include "data/ds_text.h"

namespace {

// Storage grows in steps of 16; new slots read as the real 0.
void GrowSlots(RValue** slots, int32_t* capacity, int32_t newCapacity) {
  if (newCapacity <= *capacity) return;
  DS_Realloc(slots, sizeof(RValue) * size_t(newCapacity));
  *capacity = newCapacity;
}

void ReleaseSlots(RValue* slots, int32_t n) {
  for (int32_t i = 0; i < n; ++i) DS_ReleaseValue(&slots[i]);
}

void StoreIn(DS_GCProxy** proxy, int32_t kind, void* owner, RValue* slot, const RValue* value) {
  if (DS_ValueNeedsProxy(value)) DS_EnsureProxy(proxy, kind, owner);
  DS_StoreScope root(*proxy);
  DS_StoreValue(slot, value);
}

// Reads n values into slots[0..n), making the proxy at the first qualifying value.
void ReadSlots(DSStream* s, int mode, RValue* slots, int32_t n, DS_GCProxy** proxy, int32_t kind,
               void* owner) {
  for (int32_t i = 0; i < n; ++i) {
    DS_InitValues(&slots[i], 1);
    DS_ReadValue(&slots[i], s, mode);
    if ((slots[i].kind & KIND_MASK) == VALUE_UNSET) slots[i].kind = VALUE_UNDEFINED;
    if (DS_ValueNeedsProxy(&slots[i])) DS_EnsureProxy(proxy, kind, owner);
  }
}

}  // namespace

// ---- stack --------------------------------------------------------------------------------------

CDS_Stack::~CDS_Stack() {
  Clear();
  DS_LetProxyGo(&proxy);
}

void CDS_Stack::Push(const RValue* value) {
  if (count >= capacity) GrowSlots(&entries, &capacity, count + 16);
  StoreIn(&proxy, DS_KIND_STACK, this, &entries[count], value);
  ++count;
}

bool CDS_Stack::Pop(RValue* out) {
  if (count == 0) return false;
  --count;
  // The entry's reference moves to the caller: a cell past count is one the collector never
  // marks, so nothing may stay held there.
  RValue_Release(out);
  *out = entries[count];
  out->kind &= KIND_MASK;
  memset(static_cast<void*>(&entries[count]), 0, sizeof(RValue));
  return true;
}

void CDS_Stack::Clear() {
  ReleaseSlots(entries, count);
  MM_FREE(entries);
  entries = nullptr;
  count = capacity = 0;
  DS_LetProxyGo(&proxy);
}

void CDS_Stack::Assign(const CDS_Stack* src) {
  if (!src) {
    Clear();
    return;
  }
  if (src == this) return;
  ReleaseSlots(entries, capacity);
  MM_FREE(entries);
  entries = nullptr;
  capacity = 0;
  GrowSlots(&entries, &capacity, src->capacity);
  count = src->count;
  if (!proxy && src->proxy) DS_EnsureProxy(&proxy, DS_KIND_STACK, this);
  DS_StoreScope root(proxy);
  for (int32_t i = 0; i < src->capacity; ++i) DS_StoreValue(&entries[i], &src->entries[i]);
}

char* CDS_Stack::WriteText() const {
  DSStream s;
  s.WriteInt32(103);
  s.WriteInt32(count);
  for (int32_t i = 0; i < count; ++i) DS_WriteValue(&s, &entries[i]);
  return s.ToHex();
}

bool CDS_Stack::ReadText(const char* text, bool legacy) {
  DSStream s;
  s.FromHex(text);
  int32_t version = s.ReadInt32();
  if (version < 101 || version > 103) return false;
  int32_t n = s.ReadInt32();
  if (!s.PlausibleTopCount(n)) return false;
  Clear();
  GrowSlots(&entries, &capacity, n);
  capacity = n;
  ReadSlots(&s, DS_ReadModeFor(version, legacy), entries, n, &proxy, DS_KIND_STACK, this);
  count = n;
  return true;
}

// ---- queue --------------------------------------------------------------------------------------

CDS_Queue::~CDS_Queue() {
  Clear();
  MM_FREE(entries);
  entries = nullptr;
  allocated = 0;
  DS_LetProxyGo(&proxy);
}

void CDS_Queue::Enqueue(const RValue* value) {
  if (tail >= capacity) {
    // The block may already be larger than the capacity (a clear keeps it).
    if (tail + 16 > allocated) GrowSlots(&entries, &allocated, tail + 16);
    capacity = tail + 16;
  }
  StoreIn(&proxy, DS_KIND_QUEUE, this, &entries[tail], value);
  ++tail;
}

RValue* CDS_Queue::Dequeue() {
  if (head == tail) return nullptr;
  RValue* result = &entries[head];
  ++head;
  if (head > 16 && head > tail / 2) {
    DS_StoreScope root(proxy);
    int32_t n = tail - head;
    for (int32_t i = 0; i < n; ++i) DS_StoreValue(&entries[i], &entries[head + i]);
    tail = n;
    head = 0;
  }
  return result;
}

void CDS_Queue::Clear() {
  ReleaseSlots(entries, capacity);
  head = tail = 0;
  capacity = 0;
  DS_LetProxyGo(&proxy);
}

void CDS_Queue::Assign(const CDS_Queue* src) {
  if (!src) {
    Clear();
    return;
  }
  if (src == this) return;
  ReleaseSlots(entries, capacity);
  GrowSlots(&entries, &allocated, src->capacity);
  tail = src->tail;
  head = src->head;
  capacity = src->capacity;
  if (!proxy && src->proxy) DS_EnsureProxy(&proxy, DS_KIND_QUEUE, this);
  DS_StoreScope root(proxy);
  for (int32_t i = 0; i < capacity; ++i) DS_StoreValue(&entries[i], &src->entries[i]);
}

char* CDS_Queue::WriteText() const {
  DSStream s;
  s.WriteInt32(203);
  s.WriteInt32(tail);
  s.WriteInt32(head);
  s.WriteInt32(capacity);
  for (int32_t i = 0; i < capacity; ++i) DS_WriteValue(&s, &entries[i]);
  return s.ToHex();
}

bool CDS_Queue::ReadText(const char* text, bool legacy) {
  DSStream s;
  s.FromHex(text);
  int32_t version = s.ReadInt32();
  if (version < 201 || version > 203) return false;
  int32_t t = s.ReadInt32(), h = s.ReadInt32(), c = s.ReadInt32();
  if (!s.PlausibleTopCount(c) || h < 0 || t < h || t > c) return false;
  Clear();
  GrowSlots(&entries, &allocated, c);
  ReadSlots(&s, DS_ReadModeFor(version, legacy), entries, c, &proxy, DS_KIND_QUEUE, this);
  tail = t;
  head = h;
  capacity = c;
  return true;
}

// ---- priority queue -----------------------------------------------------------------------------

CDS_Priority::~CDS_Priority() {
  Clear();
  DS_LetProxyGo(&proxy);
}

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
  if (count >= valueCapacity) {
    GrowSlots(&values, &valueCapacity, count + 16);
    GrowSlots(&priorities, &priorityCapacity, count + 16);
  }
  if (DS_ValueNeedsProxy(value) || DS_ValueNeedsProxy(priority))
    DS_EnsureProxy(&proxy, DS_KIND_PRIORITY, this);
  DS_StoreScope root(proxy);
  DS_StoreValue(&values[count], value);
  DS_StoreValue(&priorities[count], priority);
  ++count;
}

int32_t CDS_Priority::FindValue(const RValue* value) const {
  for (int32_t i = 0; i < count; ++i)
    if (DS_Compare(&values[i], value) == 0) return i;
  return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
  int32_t i = FindValue(value);
  if (i >= 0) StoreIn(&proxy, DS_KIND_PRIORITY, this, &priorities[i], priority);
}

RValue* CDS_Priority::FindPriority(const RValue* value) const {
  int32_t i = FindValue(value);
  return i >= 0 ? &priorities[i] : nullptr;
}

void CDS_Priority::RemoveAt(int32_t i) {
  DS_ReleaseValue(&values[i]);
  DS_ReleaseValue(&priorities[i]);
  --count;
  if (i != count) {
    // The last entry moves into the hole bit for bit, perhaps behind a running mark's place: it
    // passes the barrier as a store there would.
    values[i] = values[count];
    priorities[i] = priorities[count];
    DS_NoteMoved(proxy, &values[i]);
    DS_NoteMoved(proxy, &priorities[i]);
  }
  memset(static_cast<void*>(&values[count]), 0, sizeof(RValue));
  memset(static_cast<void*>(&priorities[count]), 0, sizeof(RValue));
}

void CDS_Priority::DeleteValue(const RValue* value) {
  int32_t i = FindValue(value);
  if (i >= 0) RemoveAt(i);
}

int32_t CDS_Priority::BestIndex(bool highest) const {
  if (count == 0) return -1;
  int32_t best = 0;
  for (int32_t i = 1; i < count; ++i) {
    int c = DS_Compare(&priorities[i], &priorities[best]);
    if (highest ? c >= 1 : c < 0) best = i;
  }
  return best;
}

RValue* CDS_Priority::FindMax() const {
  int32_t i = BestIndex(true);
  return i >= 0 ? &values[i] : nullptr;
}

RValue* CDS_Priority::FindMin() const {
  int32_t i = BestIndex(false);
  return i >= 0 ? &values[i] : nullptr;
}

void CDS_Priority::DeleteMax(RValue* out) {
  RValue_Release(out);
  *out = RValue_Real(0);
  int32_t i = BestIndex(true);
  if (i < 0) return;
  RValueOp_CopyInit(out, &values[i]);
  RemoveAt(i);
}

void CDS_Priority::DeleteMin(RValue* out) {
  RValue_Release(out);
  *out = RValue_Real(0);
  int32_t i = BestIndex(false);
  if (i < 0) return;
  RValueOp_CopyInit(out, &values[i]);
  RemoveAt(i);
}

void CDS_Priority::Clear() {
  ReleaseSlots(values, valueCapacity);
  ReleaseSlots(priorities, priorityCapacity);
  MM_FREE(values);
  MM_FREE(priorities);
  values = priorities = nullptr;
  valueCapacity = priorityCapacity = count = 0;
  DS_LetProxyGo(&proxy);
}

void CDS_Priority::Assign(const CDS_Priority* src) {
  if (!src) {
    Clear();
    return;
  }
  if (src == this) return;
  Clear();
  if (src->proxy) DS_EnsureProxy(&proxy, DS_KIND_PRIORITY, this);
  count = src->count;
  GrowSlots(&values, &valueCapacity, src->valueCapacity);
  GrowSlots(&priorities, &priorityCapacity, src->priorityCapacity);
  DS_StoreScope root(proxy);
  for (int32_t i = 0; i < valueCapacity; ++i) DS_StoreValue(&values[i], &src->values[i]);
  for (int32_t i = 0; i < priorityCapacity; ++i) DS_StoreValue(&priorities[i], &src->priorities[i]);
}

char* CDS_Priority::WriteText() const {
  DSStream s;
  s.WriteInt32(503);
  s.WriteInt32(count);
  for (int32_t i = 0; i < count; ++i) DS_WriteValue(&s, &priorities[i]);
  for (int32_t i = 0; i < count; ++i) DS_WriteValue(&s, &values[i]);
  return s.ToHex();
}

bool CDS_Priority::ReadText(const char* text, bool legacy) {
  DSStream s;
  s.FromHex(text);
  int32_t version = s.ReadInt32();
  if (version < 501 || version > 503) return false;
  int32_t n = s.ReadInt32();
  if (!s.PlausibleTopCount(int64_t(n) * 2)) return false;
  Clear();
  int mode = DS_ReadModeFor(version, legacy);
  GrowSlots(&priorities, &priorityCapacity, n);
  ReadSlots(&s, mode, priorities, n, &proxy, DS_KIND_PRIORITY, this);
  GrowSlots(&values, &valueCapacity, n);
  ReadSlots(&s, mode, values, n, &proxy, DS_KIND_PRIORITY, this);
  count = n;
  return true;
}
