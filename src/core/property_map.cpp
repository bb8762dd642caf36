#include "core/property_map.h"

#include <cstring>

#include "core/memory_manager.h"

namespace {

template <typename E>
E* AllocEntries(int32_t capacity) {
  return static_cast<E*>(MM_ALLOC(sizeof(E) * static_cast<size_t>(capacity)));
}

int32_t NextPow2(int32_t v) {
  int32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// PropertyMap

PropertyMap::PropertyMap(int32_t cap)
    : capacity(cap),
      count(0),
      mask(cap - 1),
      growThreshold(GrowThreshold(cap)),
      entries(AllocEntries<Entry>(cap)),
      moved(true) {}

PropertyMap::~PropertyMap() {
  MM_FREE(entries);
}

int32_t PropertyMap::IndexOf(int32_t id) const {
  const int32_t h = HashInt(id);
  int32_t i = h & mask;
  for (int32_t dist = 0;; ++dist) {
    const Entry& e = entries[i];
    if (e.hash == 0) return -1;
    if (e.hash == h && e.key == id) return i;
    if (ProbeDistance(i) < dist) return -1;
    i = (i + 1) & mask;
  }
}

void PropertyMap::Grow() {
  Entry* old = entries;
  const int32_t oldCap = capacity;
  capacity = oldCap * 2;
  mask = capacity - 1;
  growThreshold = GrowThreshold(capacity);
  entries = AllocEntries<Entry>(capacity);
  count = 0;
  moved = true;
  for (int32_t i = 0; i < oldCap; ++i) {
    if (old[i].hash != 0) Insert(old[i].key, old[i].cell);
  }
  MM_FREE(old);
}

void PropertyMap::Insert(int32_t id, RValue* cell) {
  if (count > growThreshold) Grow();
  ++count;
  Entry carried{cell, id, HashInt(id)};
  int32_t i = carried.hash & mask;
  int32_t dist = 0;
  for (;;) {
    Entry& e = entries[i];
    if (e.hash == 0) {
      e = carried;
      return;
    }
    const int32_t resident = ProbeDistance(i);
    if (resident < dist) {
      moved = true;
      Entry tmp = e;
      e = carried;
      carried = tmp;
      dist = resident;
    } else if (resident == dist && e.hash == carried.hash && e.key == carried.key) {
      e.cell = carried.cell;
      --count;
      return;
    }
    i = (i + 1) & mask;
    ++dist;
  }
}

RValue* PropertyMap::Remove(int32_t id) {
  int32_t i = IndexOf(id);
  if (i < 0) return nullptr;
  RValue* cell = entries[i].cell;
  for (;;) {
    const int32_t next = (i + 1) & mask;
    if (entries[next].hash == 0 || ProbeDistance(next) == 0) break;
    moved = true;
    entries[i] = entries[next];
    i = next;
  }
  entries[i] = Entry{nullptr, 0, 0};
  --count;
  return cell;
}

// ---------------------------------------------------------------------------------------------
// OpenHashMap (pointer keys)

OpenHashMap::OpenHashMap(int32_t cap)
    : capacity(cap),
      count(0),
      mask(cap - 1),
      growThreshold(GrowThreshold(cap)),
      entries(AllocEntries<Entry>(cap)),
      moved(true) {}

OpenHashMap::~OpenHashMap() {
  MM_FREE(entries);
}

int32_t OpenHashMap::IndexOf(const void* keyPtr) const {
  const int32_t h = HashPointer(keyPtr);
  const uint64_t key = reinterpret_cast<uintptr_t>(keyPtr);
  int32_t i = h & mask;
  for (int32_t dist = 0;; ++dist) {
    const Entry& e = entries[i];
    if (e.hash == 0) return -1;
    if (e.hash == h && e.key == key) return i;
    if (((capacity + i - (e.hash & mask)) & mask) < dist) return -1;
    i = (i + 1) & mask;
  }
}

void* OpenHashMap::Find(const void* key) const {
  const int32_t i = IndexOf(key);
  return i < 0 ? nullptr : entries[i].value;
}

void OpenHashMap::InsertNoGrow(uint64_t key, int32_t hash, void* value) {
  ++count;
  Entry carried{value, key, hash};
  int32_t i = hash & mask;
  int32_t dist = 0;
  for (;;) {
    Entry& e = entries[i];
    if (e.hash == 0) {
      e = carried;
      return;
    }
    const int32_t resident = (capacity + i - (e.hash & mask)) & mask;
    if (resident < dist) {
      moved = true;
      Entry tmp = e;
      e = carried;
      carried = tmp;
      dist = resident;
    } else if (resident == dist && e.hash == carried.hash && e.key == carried.key) {
      e.value = carried.value;
      --count;
      return;
    }
    i = (i + 1) & mask;
    ++dist;
  }
}

void OpenHashMap::Rebuild(int32_t newCapacity) {
  Entry* old = entries;
  const int32_t oldCap = capacity;
  capacity = newCapacity;
  mask = capacity - 1;
  growThreshold = GrowThreshold(capacity);
  entries = AllocEntries<Entry>(capacity);
  count = 0;
  moved = true;
  for (int32_t i = 0; i < oldCap; ++i) {
    if (old[i].hash != 0) InsertNoGrow(old[i].key, old[i].hash, old[i].value);
  }
  MM_FREE(old);
}

void OpenHashMap::Grow() {
  Rebuild(capacity * 2);
}

void OpenHashMap::Insert(const void* key, void* value) {
  if (count > growThreshold) Grow();
  InsertNoGrow(reinterpret_cast<uintptr_t>(key), HashPointer(key), value);
}

bool OpenHashMap::Remove(const void* key) {
  int32_t i = IndexOf(key);
  if (i < 0) return false;
  for (;;) {
    const int32_t next = (i + 1) & mask;
    const Entry& n = entries[next];
    if (n.hash == 0 || ((capacity + next - (n.hash & mask)) & mask) == 0) break;
    moved = true;
    entries[i] = n;
    i = next;
  }
  entries[i] = Entry{nullptr, 0, 0};
  --count;
  return true;
}

void OpenHashMap::Clear() {
  std::memset(static_cast<void*>(entries), 0, sizeof(Entry) * static_cast<size_t>(capacity));
  count = 0;
  moved = true;
}

void OpenHashMap::ShrinkToFit(int32_t minimum) {
  int32_t want = static_cast<int32_t>(static_cast<float>(count) * 1.6666666f);
  if (want < minimum) want = minimum;
  const int32_t target = NextPow2(want);
  if (capacity < target) return;
  Rebuild(target);
}
