#include "data/ds_list.h"

#include <cstring>

#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_sort.h"
#include "data/ds_text.h"
#include "script/builtins_rng.h"

namespace {
// Positions past this are refused: they would ask for more memory than a list can sensibly hold.
constexpr int32_t kListMaxCount = 1 << 27;
}  // namespace

CDS_List::~CDS_List() {
  Clear();
  MM_FREE(entries);
  entries = nullptr;
  capacity = 0;
  DS_LetProxyGo(&proxy);
}

// New storage reads as the real 0 (the memory manager clears what a resize adds).
void CDS_List::GrowTo(int32_t newCapacity, uint32_t) {
  if (newCapacity <= capacity) return;
  DS_Realloc(&entries, sizeof(RValue) * size_t(newCapacity));
  capacity = newCapacity;
}

void CDS_List::StoreAt(int32_t position, const RValue* value) {
  if (DS_ValueNeedsProxy(value)) DS_EnsureProxy(&proxy, DS_KIND_LIST, this);
  DS_StoreScope root(proxy);
  DS_StoreValue(&entries[position], value);
}

void CDS_List::Append(const RValue* value) {
  if (count >= kListMaxCount) return;
  if (count >= capacity) {
    int32_t growth = capacity / 8 > 16 ? capacity / 8 : 16;
    GrowTo(count + growth, VALUE_REAL);
  }
  StoreAt(count, value);
  ++count;
}

void CDS_List::Insert(int32_t position, const RValue* value) {
  if (position < 0 || position > count || count >= kListMaxCount) return;
  if (count >= capacity) GrowTo(count + 16, VALUE_REAL);
  memmove(static_cast<void*>(&entries[position + 1]), &entries[position],
          sizeof(RValue) * size_t(count - position));
  memset(static_cast<void*>(&entries[position]), 0, sizeof(RValue));
  StoreAt(position, value);
  ++count;
}

void CDS_List::Delete(int32_t position) {
  if (position < 0 || position >= count) return;
  DS_ReleaseValue(&entries[position]);
  memmove(static_cast<void*>(&entries[position]), &entries[position + 1],
          sizeof(RValue) * size_t(count - position - 1));
  memset(static_cast<void*>(&entries[count - 1]), 0, sizeof(RValue));
  --count;
  if (proxy) proxy->ListDeleted(position);
}

void CDS_List::Replace(int32_t position, const RValue* value) {
  if (position < 0 || position >= count) return;
  StoreAt(position, value);
}

RValue* CDS_List::SetAt(int32_t position, const RValue* value, RValue* out) {
  if (position < 0) {
    Runtime_FatalError("DS_LIST index is negative (%d)\n", position);
    return out;
  }
  if (position >= kListMaxCount) return out;
  if (position >= count) {
    count = position + 1;
    if (count >= capacity) GrowTo(count + 16, VALUE_REAL);
  }
  if (out) DS_StoreValue(out, &entries[position]);
  StoreAt(position, value);
  return out;
}

int32_t CDS_List::FindIndex(const RValue* value) const {
  for (int32_t i = 0; i < count; ++i)
    if (DS_Compare(&entries[i], value) == 0) return i;
  return -1;
}

void CDS_List::Clear() {
  DsLock lock;
  if (busy) return;
  busy = true;
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i].kind & DS_MARKS)
      DS_DestroyMarked(&entries[i]);
    else
      DS_ReleaseValue(&entries[i]);
  }
  count = 0;
  busy = false;
  DS_LetProxyGo(&proxy);
}

void CDS_List::Assign(const CDS_List* source) {
  if (!source) {
    Clear();
    return;
  }
  if (source == this) return;
  // Slots the copy does not reach are released (their containers survive) and read as 0 again.
  for (int32_t i = source->capacity; i < capacity; ++i) {
    DS_ReleaseValue(&entries[i]);
    memset(static_cast<void*>(&entries[i]), 0, sizeof(RValue));
  }
  GrowTo(source->capacity, VALUE_REAL);
  capacity = source->capacity;
  count = source->count;
  if (!proxy && source->proxy) DS_EnsureProxy(&proxy, DS_KIND_LIST, this);
  DS_StoreScope root(proxy);
  // The copy holds the source's nested containers without owning them (see CDS_HashMap::Assign).
  for (int32_t i = 0; i < source->capacity; ++i) {
    DS_StoreValue(&entries[i], &source->entries[i]);
    entries[i].kind &= ~DS_MARKS;
  }
}

void CDS_List::Sort(bool ascending) {
  const int direction = ascending ? 1 : -1;
  const double eps = DS_Precision;
  if (proxy) proxy->heldMoved = true;
  DS_MergeSort(entries, count,
               [=](const RValue& a, const RValue& b) { return DS_CompareEps(&a, &b, eps) * direction < 0; });
}

void CDS_List::Shuffle() {
  if (count <= 0) return;
  if (proxy) proxy->heldMoved = true;
  for (int64_t step = 0; step < int64_t(count) * 8; ++step) {
    uint32_t i1 = Rng_IntBelow(count);
    uint32_t i2 = Rng_IntBelow(count);
    if (i1 >= uint32_t(count) || i2 >= uint32_t(count) || i1 == i2) continue;
    RValue t = entries[i1];
    entries[i1] = entries[i2];
    entries[i2] = t;
  }
}

char* CDS_List::WriteText() const {
  DSStream s;
  s.WriteInt32(303);
  s.WriteInt32(count);
  for (int32_t i = 0; i < count; ++i) DS_WriteValue(&s, &entries[i]);
  return s.ToHex();
}

bool CDS_List::ReadText(const char* text, bool legacy) {
  DSStream s;
  s.FromHex(text);
  int32_t version = s.ReadInt32();
  if (version < 301 || version > 303) return false;
  int mode = DS_ReadModeFor(version, legacy);
  int32_t n = s.ReadInt32();
  if (!s.PlausibleTopCount(n)) return false;
  Clear();
  GrowTo(n, VALUE_UNDEFINED);
  capacity = n;
  count = 0;
  for (int32_t i = 0; i < n; ++i) {
    DS_InitValues(&entries[i], 1);
    DS_ReadValue(&entries[i], &s, mode);
    if ((entries[i].kind & KIND_MASK) == VALUE_UNSET) entries[i].kind = VALUE_UNDEFINED;
    if (DS_ValueNeedsProxy(&entries[i])) DS_EnsureProxy(&proxy, DS_KIND_LIST, this);
    count = i + 1;
  }
  return true;
}
