/*
 * Maps text keys to integers in a single array of slots, walking forward from a key's home slot
 * and wrapping at the end. Insertion keeps each probe run ordered by distance from home, and
 * lookups rely on that order to stop early. InsertHashed places entries for both new keys and
 * growth; the public insert does the counting around it.
 */
#include "script/text_id_map.h"

#include <cstring>

#include "core/checksum.h"

TextIdMap::~TextIdMap() {
  TextIdMap_Free(*this);
}

int32_t TextIdMap_Hash(const char* key) {
  int32_t h = static_cast<int32_t>(HashCString(key) & 0x7FFFFFFFu);
  return h == 0 ? 1 : h;
}

void TextIdMap_Init(TextIdMap& map, int32_t capacity) {
  TextIdMap_Free(map);
  map.capacity = capacity;
  map.mask = capacity - 1;
  map.entries = new TextIdMapEntry[capacity]();
  map.count = 0;
  map.threshold = static_cast<int32_t>(static_cast<float>(capacity) * 0.6f);
}

void TextIdMap_Free(TextIdMap& map) {
  delete[] map.entries;
  map.entries = nullptr;
  map.capacity = map.count = map.mask = map.threshold = 0;
}

// Steps from the entry's home slot to this one, across the wrap: with 128 slots, home 126 and slot
// 2 give (128 + 2 - 126) & 127 = 4.
static int32_t ProbeDistance(const TextIdMap& map, int32_t slot, int32_t hash) {
  return (map.capacity + slot - (hash & map.mask)) & map.mask;
}

int32_t TextIdMap_FindSlot(const TextIdMap& map, const char* key) {
  if (map.entries == nullptr || key == nullptr) return -1;
  int32_t hash = TextIdMap_Hash(key);
  int32_t slot = hash & map.mask;
  for (int32_t dist = 0; dist < map.capacity; ++dist) {
    const TextIdMapEntry& e = map.entries[slot];
    if (e.hash == 0) return -1;
    // A resident nearer its home than the steps walked would have been displaced by this key, so
    // the key is absent.
    if (ProbeDistance(map, slot, e.hash) < dist) return -1;
    if (e.hash == hash && std::strcmp(e.key, key) == 0) return slot;
    slot = (slot + 1) & map.mask;
  }
  return -1;
}

TextIdMapEntry* TextIdMap_Find(const TextIdMap& map, const char* key) {
  int32_t slot = TextIdMap_FindSlot(map, key);
  return slot < 0 ? nullptr : &map.entries[slot];
}

static void InsertHashed(TextIdMap& map, const char* key, int32_t value, int32_t hash) {
  TextIdMapEntry carried{value, key, hash};
  int32_t slot = hash & map.mask;
  int32_t dist = 0;
  for (;;) {
    TextIdMapEntry& e = map.entries[slot];
    if (e.hash == 0) {
      e = carried;
      return;
    }
    int32_t residentDist = ProbeDistance(map, slot, e.hash);
    if (residentDist < dist) {
      TextIdMapEntry tmp = e;
      e = carried;
      carried = tmp;
      // The displaced entry continues from its own distance.
      dist = residentDist;
    } else if (residentDist == dist && e.hash == carried.hash && std::strcmp(e.key, carried.key) == 0) {
      // The same key takes the new value and key pointer; the decrement cancels the caller's early
      // increment.
      e.value = carried.value;
      e.key = carried.key;
      --map.count;
      return;
    }
    slot = (slot + 1) & map.mask;
    ++dist;
  }
}

void TextIdMap_Insert(TextIdMap& map, const char* key, int32_t value) {
  if (key == nullptr) return;
  if (map.entries == nullptr) TextIdMap_Init(map, 128);
  if (map.threshold < map.count) TextIdMap_Grow(map);
  ++map.count;
  InsertHashed(map, key, value, TextIdMap_Hash(key));
}

void TextIdMap_Grow(TextIdMap& map) {
  TextIdMapEntry* old = map.entries;
  int32_t oldCapacity = map.capacity;
  map.capacity = oldCapacity * 2;
  map.mask = map.capacity - 1;
  map.entries = new TextIdMapEntry[map.capacity]();
  // Stored hashes are reused, and count stays unchanged because the same keys move over.
  for (int32_t i = 0; i < oldCapacity; ++i)
    if (old[i].hash != 0) InsertHashed(map, old[i].key, old[i].value, old[i].hash);
  delete[] old;
  map.threshold = static_cast<int32_t>(static_cast<float>(map.capacity) * 0.6f);
}
