// CChainedHashTable: a fixed number of buckets (meant to be a power of two; never rehashed), each a
// doubly linked chain in insertion order, from a 32-bit key to an element pointer. Insert never
// looks for an existing key. Buckets and nodes come from the memory manager.
//
// Element disposal on Delete: modes 1 and 3 destroy the element (Destroyer) and free its memory,
// mode 2 only frees its memory, other modes leave it alone. Destroy() disposes as mode 1.
#pragma once

#include <cstdint>

#include "core/memory_manager.h"

template <class T>
struct CChainedHashNode {
  CChainedHashNode* prev;
  CChainedHashNode* next;
  int32_t key;
  T* element;
};

template <class T>
struct CChainedHashBucket {
  CChainedHashNode<T>* head;
  CChainedHashNode<T>* tail;
};

// How an element is destroyed; the default calls its destructor. Elements are placed in
// memory-manager blocks by their owners.
template <class T>
struct CChainedHashDestroyer {
  static void Destroy(T* e) { e->~T(); }
};

template <class T, class Destroyer = CChainedHashDestroyer<T>>
class CChainedHashTable {
 public:
  using Node = CChainedHashNode<T>;
  using Bucket = CChainedHashBucket<T>;

  explicit CChainedHashTable(int32_t bucketCount) {
    if (bucketCount < 1) bucketCount = 1;
    buckets = static_cast<Bucket*>(MM_ALLOC(sizeof(Bucket) * size_t(bucketCount)));
    mask = bucketCount - 1;
    bucketTotal = bucketCount;
    count = 0;
  }
  ~CChainedHashTable() { Destroy(); }
  CChainedHashTable(const CChainedHashTable&) = delete;
  CChainedHashTable& operator=(const CChainedHashTable&) = delete;

  int32_t BucketOf(int32_t key) const {
    uint32_t b = uint32_t(key) & uint32_t(mask);
    // A count that is not a power of two: chains past the last bucket fold back in.
    return int32_t(b < uint32_t(bucketTotal) ? b : b % uint32_t(bucketTotal));
  }

  Node* Insert(int32_t key, T* element) {
    auto* n = static_cast<Node*>(MM_ALLOC(sizeof(Node)));
    n->key = key;
    n->element = element;
    Bucket& b = buckets[BucketOf(key)];
    n->next = nullptr;
    n->prev = b.tail;
    if (b.tail)
      b.tail->next = n;
    else
      b.head = n;
    b.tail = n;
    ++count;
    return n;
  }

  T* Find(int32_t key) const {
    for (Node* n = buckets[BucketOf(key)].head; n; n = n->next)
      if (n->key == key) return n->element;
    return nullptr;
  }

  // Unlinks a node of this table and frees it; the element is disposed of by the mode.
  void DeleteNode(Node* n, int mode) {
    Bucket& b = buckets[BucketOf(n->key)];
    if (n->prev)
      n->prev->next = n->next;
    else
      b.head = n->next;
    if (n->next)
      n->next->prev = n->prev;
    else
      b.tail = n->prev;
    Dispose(n->element, mode);
    MM_FREE(n);
    --count;
  }

  bool Delete(int32_t key, int mode) {
    for (Node* n = buckets[BucketOf(key)].head; n; n = n->next) {
      if (n->key == key) {
        DeleteNode(n, mode);
        return true;
      }
    }
    return false;
  }

  // Disposes of every element as mode 1 from the last bucket down; the buckets stay.
  void Clear() {
    if (!buckets) return;
    for (int32_t i = bucketTotal - 1; i >= 0; --i) {
      Node* n = buckets[i].head;
      while (n) {
        Node* next = n->next;
        Dispose(n->element, 1);
        MM_FREE(n);
        --count;
        n = next;
      }
      buckets[i].head = buckets[i].tail = nullptr;
    }
  }

  void Destroy() {
    if (!buckets) return;
    Clear();
    MM_FREE(buckets);
    buckets = nullptr;
  }

  // Walk order: buckets from 0 up, each chain from head to tail.
  Node* First() const {
    for (int32_t i = 0; i < bucketTotal; ++i)
      if (buckets[i].head) return buckets[i].head;
    return nullptr;
  }
  Node* Next(const Node* n) const {
    if (n->next) return n->next;
    for (int32_t i = BucketOf(n->key) + 1; i < bucketTotal; ++i)
      if (buckets[i].head) return buckets[i].head;
    return nullptr;
  }
  Node* Previous(const Node* n) const {
    if (n->prev) return n->prev;
    for (int32_t i = BucketOf(n->key) - 1; i >= 0; --i)
      if (buckets[i].tail) return buckets[i].tail;
    return nullptr;
  }
  Node* Last() const {
    for (int32_t i = bucketTotal - 1; i >= 0; --i)
      if (buckets[i].tail) return buckets[i].tail;
    return nullptr;
  }

  Bucket* buckets = nullptr;
  int32_t mask = 0;
  int32_t count = 0;
  int32_t bucketTotal = 0;

 private:
  static void Dispose(T* e, int mode) {
    if (!e) return;
    if (mode == 1 || mode == 3) {
      Destroyer::Destroy(e);
      MM_FREE(e);
    } else if (mode == 2) {
      MM_FREE(e);
    }
  }
};
