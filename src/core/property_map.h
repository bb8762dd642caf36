// Open-addressing hash maps with Robin Hood displacement and back-shift deletion.
//
// Capacity is a power of two (8 at start); the table doubles when an insert finds count above
// capacity x 0.6. A stored hash of 0 marks an empty entry; stored hashes are masked to 31 bits,
// and a key whose hash comes out 0 is stored with hash 1.
// The probe distance of an entry at index i is (capacity + i - (hash & mask)) & mask.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

struct OpenHashMapBase {
  // A formula that comes out 0, the empty-entry marker, gives 1 instead: such a key would be
  // counted but never found, and overwritten by the next insert at its index.
  static int32_t HashInt(int32_t key) {
    const auto h = static_cast<int32_t>((static_cast<uint32_t>(key) * 0x9E3779B1u + 1u) & 0x7FFFFFFFu);
    return h == 0 ? 1 : h;
  }
  static int32_t HashPointer(const void* p) {
    const auto h = static_cast<int32_t>(((reinterpret_cast<uintptr_t>(p) >> 6) * 7u + 1u) & 0x7FFFFFFFu);
    return h == 0 ? 1 : h;
  }
  static int32_t GrowThreshold(int32_t capacity) {
    return static_cast<int32_t>(static_cast<float>(capacity) * 0.6f);
  }
};

// Pointer-keyed map: entries of {value, 64-bit key, hash}. Used by the object container and the
// collector's remembered sets.
class OpenHashMap : public OpenHashMapBase {
 public:
  struct Entry {
    void* value;
    uint64_t key;
    int32_t hash;
  };

  explicit OpenHashMap(int32_t capacity = 8);
  ~OpenHashMap();
  OpenHashMap(const OpenHashMap&) = delete;
  OpenHashMap& operator=(const OpenHashMap&) = delete;

  void* Find(const void* key) const;
  bool Contains(const void* key) const { return IndexOf(key) >= 0; }
  void Insert(const void* key, void* value);
  bool Remove(const void* key);
  // Empty every entry, keeping the table.
  void Clear();
  // Rebuild at the next power of two at or above max(minimum, count x 1.6666666), unless the
  // table is already smaller than that.
  void ShrinkToFit(int32_t minimum = 8);

  int32_t capacity;
  int32_t count;
  int32_t mask;
  int32_t growThreshold;
  Entry* entries;
  // Set by every change that moves an entry to another index; the collector clears it when it
  // starts scanning the map in slices and rescans when it finds it set again.
  bool moved;

 private:
  int32_t IndexOf(const void* key) const;
  void Grow();
  void Rebuild(int32_t newCapacity);
  void InsertNoGrow(uint64_t key, int32_t hash, void* value);
};

// Member map of an object: entries of {cell, id, hash}. Ids are compared by their hash, which is
// one-to-one below 2^31; the key is compared as well so that no two ids can ever share a cell.
class PropertyMap : public OpenHashMapBase {
 public:
  struct Entry {
    RValue* cell;
    int32_t key;
    int32_t hash;
  };

  explicit PropertyMap(int32_t capacity = 8);
  ~PropertyMap();
  PropertyMap(const PropertyMap&) = delete;
  PropertyMap& operator=(const PropertyMap&) = delete;

  // Inline: member reads run this on every access by id.
  RValue* Find(int32_t id) const {
    const int32_t h = HashInt(id);
    int32_t i = h & mask;
    for (int32_t dist = 0;; ++dist) {
      const Entry& e = entries[i];
      if (e.hash == h && e.key == id) return e.cell;
      if (e.hash == 0 || ProbeDistance(i) < dist) return nullptr;
      i = (i + 1) & mask;
    }
  }
  void Insert(int32_t id, RValue* cell);
  // Removes the entry; the cell is not released. Returns the cell that was stored, or null.
  RValue* Remove(int32_t id);
  void Grow();

  int32_t ProbeDistance(int32_t index) const {
    return (capacity + index - (entries[index].hash & mask)) & mask;
  }

  int32_t capacity;
  int32_t count;
  int32_t mask;
  int32_t growThreshold;
  Entry* entries;
  // As OpenHashMap::moved.
  bool moved;

 private:
  int32_t IndexOf(int32_t id) const;
};
