// Open-addressing hash map from NUL-terminated text to int32 (Robin-Hood probing).
//
// Capacity is a power of two; the map grows (doubling) on the insertion that finds more than
// capacity * 0.6 keys present, so 128 slots hold 77 keys. An entry whose hash is 0 is empty: key
// hashes are MurmurHash3 (seed 0) with bit 31 cleared, and a hash that comes out 0 is stored as 1
// so that such a key (the empty text) is not mistaken for an empty slot. Keys are not owned.
#pragma once

#include <cstdint>

struct TextIdMapEntry {
  int32_t value;
  const char* key;
  int32_t hash;
};

struct TextIdMap {
  int32_t capacity = 0;
  int32_t count = 0;
  int32_t mask = 0;
  int32_t threshold = 0;
  TextIdMapEntry* entries = nullptr;

  TextIdMap() = default;
  TextIdMap(const TextIdMap&) = delete;
  TextIdMap& operator=(const TextIdMap&) = delete;
  ~TextIdMap();
};

void TextIdMap_Init(TextIdMap& map, int32_t capacity);
void TextIdMap_Free(TextIdMap& map);
void TextIdMap_Insert(TextIdMap& map, const char* key, int32_t value);
TextIdMapEntry* TextIdMap_Find(const TextIdMap& map, const char* key);
// The slot index holding key, or -1.
int32_t TextIdMap_FindSlot(const TextIdMap& map, const char* key);
void TextIdMap_Grow(TextIdMap& map);
int32_t TextIdMap_Hash(const char* key);
