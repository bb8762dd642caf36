// Integer-keyed map of pointers: open addressing with robin-hood placement. Capacity is a power
// of two; the map grows (doubles) before an insert that finds it past 60 % full.
//
// Hash of a key: 1 + key x 0x9E3779B1 (32-bit wrap), top bit cleared. A stored hash of 0 marks an
// empty entry, so a key hashing to 0 is stored as 0x80000000 (the home index is unchanged). A hit
// needs both the hash and the key to match: keys differing only in the top bit share a hash.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

inline uint32_t IntKeyHash(uint32_t key) {
  uint32_t h = (1u + key * 0x9E3779B1u) & 0x7FFFFFFFu;
  return h ? h : 0x80000000u;
}

template <class T>
class IdMap {
 public:
  explicit IdMap(int32_t capacity = 128) { Reset(capacity); }
  IdMap(const IdMap&) = delete;
  IdMap& operator=(const IdMap&) = delete;

  int32_t Capacity() const { return capacity_; }
  int32_t Count() const { return count_; }

  // Empties the map at the given capacity (a power of two).
  void Reset(int32_t capacity) {
    capacity_ = capacity < 1 ? 1 : capacity;
    mask_ = capacity_ - 1;
    threshold_ = static_cast<int32_t>(capacity_ * 0.6);
    count_ = 0;
    entries_ = std::make_unique<Entry[]>(size_t(capacity_));
  }
  void Clear() { Reset(capacity_); }

  T* Find(int32_t key) const {
    int32_t i = indexOf(static_cast<uint32_t>(key));
    return i < 0 ? nullptr : entries_[i].value;
  }

  void Insert(int32_t key, T* value) {
    if (count_ > threshold_) grow();
    place(static_cast<uint32_t>(key), value);
  }

  // Removes the key; false when it was absent.
  bool Remove(int32_t key) {
    int32_t i = indexOf(static_cast<uint32_t>(key));
    if (i < 0) return false;
    for (;;) {
      int32_t next = (i + 1) & mask_;
      const Entry& n = entries_[next];
      if (n.hash == 0 || distance(n.hash, next) == 0) break;
      entries_[i] = n;
      i = next;
    }
    entries_[i] = Entry{};
    --count_;
    return true;
  }

  // Calls f(key, value) for every entry (storage order).
  template <class F>
  void ForEach(F&& f) const {
    for (int32_t i = 0; i < capacity_; ++i)
      if (entries_[i].hash) f(static_cast<int32_t>(entries_[i].key), entries_[i].value);
  }

 private:
  struct Entry {
    T* value = nullptr;
    uint32_t key = 0;
    uint32_t hash = 0;
  };

  int32_t distance(uint32_t hash, int32_t index) const {
    return (capacity_ + index - static_cast<int32_t>(hash & uint32_t(mask_))) & mask_;
  }

  int32_t indexOf(uint32_t key) const {
    const uint32_t h = IntKeyHash(key);
    int32_t i = static_cast<int32_t>(h & uint32_t(mask_));
    for (int32_t steps = 0; steps <= capacity_; ++steps) {
      const Entry& e = entries_[i];
      if (e.hash == 0 || distance(e.hash, i) < steps) return -1;
      if (e.hash == h && e.key == key) return i;
      i = (i + 1) & mask_;
    }
    return -1;
  }

  void place(uint32_t key, T* value) {
    Entry carried{value, key, IntKeyHash(key)};
    int32_t i = static_cast<int32_t>(carried.hash & uint32_t(mask_));
    int32_t d = 0;
    for (;;) {
      Entry& e = entries_[i];
      if (e.hash == 0) {
        e = carried;
        ++count_;
        return;
      }
      if (e.hash == carried.hash && e.key == carried.key) {
        e.value = carried.value;
        return;
      }
      int32_t ed = distance(e.hash, i);
      if (ed < d) {
        std::swap(e, carried);
        d = ed;
      }
      i = (i + 1) & mask_;
      ++d;
    }
  }

  void grow() {
    std::unique_ptr<Entry[]> old = std::move(entries_);
    int32_t oldCapacity = capacity_;
    Reset(capacity_ * 2);
    for (int32_t i = 0; i < oldCapacity; ++i)
      if (old[i].hash) place(old[i].key, old[i].value);
  }

  int32_t capacity_ = 0, count_ = 0, mask_ = 0, threshold_ = 0;
  std::unique_ptr<Entry[]> entries_;
};
