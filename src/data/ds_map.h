// CDS_HashMap: the script map, on a chained hash table of (key, value) elements that never
// rehashes (256 buckets unless created with another count). The table key is DS_HashKey of the key
// value; a key matches a node of the same hash whose key compares equal with the data-structure
// precision, the oldest such node when several do. Iteration goes bucket by bucket from 0, each
// chain oldest first.
//
// Once the chains grow long (more than two nodes a bucket on average), lookups stop walking them:
// beside them an index of every node by hash (open addressing, linear probing, grown at half
// full) finds the same node at any size. Same-hash nodes sit in the
// index oldest first along their probe run: inserts go to the run's end, deletes shift the run
// back in order, and a rebuild inserts in iteration order.
#pragma once

#include <cstdint>

#include "core/rvalue.h"
#include "data/chained_hash_table.h"
#include "data/ds_core.h"

struct DSMapElement {
  RValue key;
  RValue value;
};

struct DSMapElementDestroyer {
  static void Destroy(DSMapElement* e);
};

using DSMapTableType = CChainedHashTable<DSMapElement, DSMapElementDestroyer>;
using DSMapNode = DSMapTableType::Node;

uint32_t DS_HashKey(const RValue* key);

class DSMapIndex {
 public:
  DSMapIndex() = default;
  ~DSMapIndex();
  DSMapIndex(const DSMapIndex&) = delete;
  DSMapIndex& operator=(const DSMapIndex&) = delete;

  bool Built() const { return slots_ != nullptr; }
  DSMapNode* Find(uint32_t hash, const RValue* key) const;
  // n is the table's newest node; the index is built from the table when it reaches its size.
  void Insert(DSMapNode* n, const DSMapTableType& table);
  void Remove(const DSMapNode* n);
  void Clear();

 private:
  struct Slot {
    DSMapNode* node;
    uint32_t hash;
  };
  void Place(DSMapNode* n);
  void Rebuild(const DSMapTableType& table, uint32_t size);

  Slot* slots_ = nullptr;
  uint32_t mask_ = 0;
  int32_t count_ = 0;
};

class CDS_HashMap {
 public:
  static constexpr int32_t kMaxBuckets = 1 << 22;

  CDS_HashMap();
  explicit CDS_HashMap(int32_t bucketCount);
  ~CDS_HashMap();
  CDS_HashMap(const CDS_HashMap&) = delete;
  CDS_HashMap& operator=(const CDS_HashMap&) = delete;

  DSMapElement* FindElement(const RValue* key) const;
  bool Exists(const RValue* key) const { return FindElement(key) != nullptr; }
  bool Add(const RValue* key, const RValue* value);
  bool AddRealOrText(const char* key, double real, const char* text);
  // Adds or overwrites key and value; out (when given) receives the old value, or the new one
  // when the key was absent.
  void Set(const RValue* key, const RValue* value, RValue* out = nullptr);
  bool Replace(const RValue* key, const RValue* value);
  void Delete(const RValue* key);
  int32_t Count() const { return table.count; }
  bool Empty() const { return table.count == 0; }
  DSMapElement* FirstKey() const;
  DSMapElement* LastKey() const;
  DSMapElement* NextKey(const RValue* key) const;
  DSMapElement* PreviousKey(const RValue* key) const;
  void Clear();
  void Assign(const CDS_HashMap* source);
  // A new memory-manager text the caller frees; null for an empty stream.
  char* WriteText() const;
  bool ReadText(const char* text);

  // Walk in iteration order.
  DSMapNode* FirstNode() const { return table.First(); }
  DSMapNode* NextNode(const DSMapNode* n) const { return table.Next(n); }

  DSMapTableType table;
  DSMapIndex index;
  int32_t nonStringKeys = 0;  // while 0, a string key's iteration neighbours come from the index
  int32_t stamp = 0;
  DS_GCProxy* proxy = nullptr;
  bool busy = false;  // a clear is under way

 private:
  void InsertNew(const RValue* key, const RValue* value, uint32_t hash);
  // Every insert and delete of the table goes through these, keeping the index beside it.
  void Link(uint32_t hash, DSMapElement* element);
  void Unlink(DSMapNode* n);
  DSMapNode* Lookup(uint32_t hash, const RValue* key) const;
  // The node NextKey and PreviousKey start from: the first in iteration order whose key matches.
  DSMapNode* IterationNode(const RValue* key) const;
  // Removes every entry, destroying nested marked containers when destroyNested is set.
  void RemoveAll(bool destroyNested);
  bool ReadLegacy(const char* text);
};
