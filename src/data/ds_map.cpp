#include "data/ds_map.h"

#include <cstring>

#include "core/checksum.h"
#include "core/memory_manager.h"
#include "core/object.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_text.h"

void DSMapElementDestroyer::Destroy(DSMapElement* e) {
  RValue_Release(&e->key);
  RValue_Release(&e->value);
}

uint32_t DS_HashKey(const RValue* key) {
  switch (key->kind & KIND_MASK) {
    case VALUE_REAL:
      return Crc32_Bytes(&key->real, 8);
    case VALUE_STRING:
      return Crc32_Text(key->str ? key->str->text : nullptr);
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR:
      return Crc32_Bytes(&key->i64, 8);
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
      return 0;
    default: {
      RValue plain = *key;
      plain.kind &= KIND_MASK;
      double d = RValue_ToReal(&plain);
      return Crc32_Bytes(&d, 8);
    }
  }
}

namespace {

DSMapElement* NewElement(const RValue* key, const RValue* value) {
  auto* e = static_cast<DSMapElement*>(MM_ALLOC(sizeof(DSMapElement)));
  DS_InitValues(&e->key, 1);
  DS_InitValues(&e->value, 1);
  DS_StoreValue(&e->key, key);
  DS_StoreValue(&e->value, value);
  return e;
}

bool LegalKey(const RValue* key) {
  switch (key->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      return true;
    case VALUE_OBJECT:
      return key->obj == nullptr || key->obj->objectKind != OBJECT_KIND_METHOD;
    default:
      return false;
  }
}

// Compares an element's key (top eight bits of its kind word cleared) with the precision alone.
bool KeyMatches(const DSMapElement* e, const RValue* key) {
  RValue k = e->key;
  k.kind &= KIND_MASK;
  return DS_Compare(&k, key) == 0;
}

int HexValue(char c) {
  return c < 'A' ? c - '0' : c - 'A' + 10;
}

}  // namespace

// ---- index --------------------------------------------------------------------------------------

DSMapIndex::~DSMapIndex() {
  MM_FREE(slots_);
}

void DSMapIndex::Clear() {
  MM_FREE(slots_);
  slots_ = nullptr;
  mask_ = 0;
  count_ = 0;
}

DSMapNode* DSMapIndex::Find(uint32_t hash, const RValue* key) const {
  if (!slots_) return nullptr;
  for (uint32_t i = hash & mask_; slots_[i].node; i = (i + 1) & mask_)
    if (slots_[i].hash == hash && DS_Compare(&slots_[i].node->element->key, key) == 0) return slots_[i].node;
  return nullptr;
}

void DSMapIndex::Place(DSMapNode* n) {
  const uint32_t hash = uint32_t(n->key);
  uint32_t i = hash & mask_;
  while (slots_[i].node) i = (i + 1) & mask_;
  slots_[i] = Slot{n, hash};
  ++count_;
}

void DSMapIndex::Rebuild(const DSMapTableType& table, uint32_t size) {
  MM_FREE(slots_);
  slots_ = static_cast<Slot*>(MM_ALLOC(sizeof(Slot) * size));
  memset(static_cast<void*>(slots_), 0, sizeof(Slot) * size);
  mask_ = size - 1;
  count_ = 0;
  for (DSMapNode* n = table.First(); n; n = table.Next(n)) Place(n);
}

void DSMapIndex::Insert(DSMapNode* n, const DSMapTableType& table) {
  if (!slots_ && table.count <= 2 * table.bucketTotal) return;
  if (!slots_ || uint32_t(count_ + 1) * 2 > mask_ + 1) {
    uint32_t size = slots_ ? (mask_ + 1) * 2 : 8;
    while (uint32_t(table.count) * 2 > size) size *= 2;
    Rebuild(table, size);  // the table holds n already
    return;
  }
  Place(n);
}

void DSMapIndex::Remove(const DSMapNode* n) {
  if (!slots_) return;
  uint32_t i = uint32_t(n->key) & mask_;
  while (slots_[i].node != n) {
    if (!slots_[i].node) return;
    i = (i + 1) & mask_;
  }
  // Backward shift: later members of the run move up in order, so no gap breaks a probe.
  for (uint32_t j = (i + 1) & mask_; slots_[j].node; j = (j + 1) & mask_) {
    const uint32_t home = slots_[j].hash & mask_;
    // Move j into the hole at i when its home is not in (i, j] cyclically.
    const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (!between) {
      slots_[i] = slots_[j];
      i = j;
    }
  }
  slots_[i] = Slot{nullptr, 0};
  --count_;
}

// ---- map ----------------------------------------------------------------------------------------

DSMapNode* CDS_HashMap::Lookup(uint32_t hash, const RValue* key) const {
  if (index.Built()) return index.Find(hash, key);
  for (DSMapNode* n = table.buckets[table.BucketOf(int32_t(hash))].head; n; n = n->next)
    if (uint32_t(n->key) == hash && DS_Compare(&n->element->key, key) == 0) return n;
  return nullptr;
}

static bool IsStringKey(const RValue* key) {
  return (key->kind & KIND_MASK) == VALUE_STRING;
}

void CDS_HashMap::Link(uint32_t hash, DSMapElement* element) {
  if (!IsStringKey(&element->key)) ++nonStringKeys;
  index.Insert(table.Insert(int32_t(hash), element), table);
}

void CDS_HashMap::Unlink(DSMapNode* n) {
  if (!IsStringKey(&n->element->key)) --nonStringKeys;
  index.Remove(n);
  if (proxy) proxy->MapUnlinking(n, n->next);
  table.DeleteNode(n, 1);
}

// Among string keys only, a string matches its own text alone: every match has its hash, and the
// index gives the oldest, which is also the first in iteration order. Other kinds compare across
// kinds, so the walk decides.
DSMapNode* CDS_HashMap::IterationNode(const RValue* key) const {
  if (IsStringKey(key) && nonStringKeys == 0) return Lookup(DS_HashKey(key), key);
  for (DSMapNode* n = table.First(); n; n = table.Next(n))
    if (KeyMatches(n->element, key)) return n;
  return nullptr;
}

CDS_HashMap::CDS_HashMap() : table(256) {}
// Scripts choose the count: below 1 gives the default, and it is capped so that a map's bucket
// array stays a sensible size.
CDS_HashMap::CDS_HashMap(int32_t bucketCount)
    : table(bucketCount < 1 ? 256 : (bucketCount > kMaxBuckets ? kMaxBuckets : bucketCount)) {}

CDS_HashMap::~CDS_HashMap() {
  Clear();
  table.Destroy();
  DS_LetProxyGo(&proxy);
}

DSMapElement* CDS_HashMap::FindElement(const RValue* key) const {
  DSMapNode* n = Lookup(DS_HashKey(key), key);
  return n ? n->element : nullptr;
}

void CDS_HashMap::InsertNew(const RValue* key, const RValue* value, uint32_t hash) {
  if (DS_ValueNeedsProxy(key) || DS_ValueNeedsProxy(value)) DS_EnsureProxy(&proxy, DS_KIND_MAP, this);
  DS_StoreScope root(proxy);
  Link(hash, NewElement(key, value));
}

bool CDS_HashMap::Add(const RValue* key, const RValue* value) {
  uint32_t hash = DS_HashKey(key);
  if (Lookup(hash, key)) return false;
  InsertNew(key, value, hash);
  return true;
}

bool CDS_HashMap::AddRealOrText(const char* key, double real, const char* text) {
  RValue k, v;
  RValue_InitCString(&k, key);
  if (text)
    RValue_InitCString(&v, text);
  else
    v = RValue_Real(real);
  bool added = Add(&k, &v);
  RValue_Release(&k);
  RValue_Release(&v);
  return added;
}

void CDS_HashMap::Set(const RValue* key, const RValue* value, RValue* out) {
  if (!LegalKey(key)) Runtime_FatalError("Illegal key type for ds_map");
  if (DS_ValueNeedsProxy(key) || DS_ValueNeedsProxy(value)) DS_EnsureProxy(&proxy, DS_KIND_MAP, this);
  DS_StoreScope root(proxy);
  uint32_t hash = DS_HashKey(key);
  DSMapNode* n = Lookup(hash, key);
  if (n) {
    if (out) DS_StoreValue(out, &n->element->value);
    // An equal key of another kind may take the old one's place.
    nonStringKeys += int32_t(!IsStringKey(key)) - int32_t(!IsStringKey(&n->element->key));
    DS_StoreValue(&n->element->key, key);
    DS_StoreValue(&n->element->value, value);
  } else {
    if (out) DS_StoreValue(out, value);
    Link(hash, NewElement(key, value));
  }
}

bool CDS_HashMap::Replace(const RValue* key, const RValue* value) {
  DSMapElement* e = FindElement(key);
  if (!e) {
    Add(key, value);
    return false;
  }
  if (DS_ValueNeedsProxy(value)) DS_EnsureProxy(&proxy, DS_KIND_MAP, this);
  DS_StoreScope root(proxy);
  DS_StoreValue(&e->value, value);
  return true;
}

void CDS_HashMap::Delete(const RValue* key) {
  DSMapNode* n = Lookup(DS_HashKey(key), key);
  if (n) Unlink(n);
}

DSMapElement* CDS_HashMap::FirstKey() const {
  DSMapNode* n = table.First();
  return n ? n->element : nullptr;
}

DSMapElement* CDS_HashMap::LastKey() const {
  DSMapNode* n = table.Last();
  return n ? n->element : nullptr;
}

DSMapElement* CDS_HashMap::NextKey(const RValue* key) const {
  DSMapNode* n = IterationNode(key);
  DSMapNode* next = n ? table.Next(n) : nullptr;
  return next ? next->element : nullptr;
}

DSMapElement* CDS_HashMap::PreviousKey(const RValue* key) const {
  DSMapNode* n = IterationNode(key);
  DSMapNode* prev = n ? table.Previous(n) : nullptr;
  return prev ? prev->element : nullptr;
}

void CDS_HashMap::RemoveAll(bool destroyNested) {
  if (destroyNested) {
    for (DSMapNode* n = table.First(); n; n = table.Next(n)) {
      if (n->element->value.kind & DS_MARKS) DS_DestroyMarked(&n->element->value);
      RValue_Release(&n->element->key);
      RValue_Release(&n->element->value);
    }
  }
  if (proxy) proxy->MapCleared();
  table.Clear();
  index.Clear();
  nonStringKeys = 0;
}

void CDS_HashMap::Clear() {
  DsLock lock;
  if (busy) return;
  busy = true;
  RemoveAll(true);
  busy = false;
  DS_LetProxyGo(&proxy);
}

void CDS_HashMap::Assign(const CDS_HashMap* source) {
  if (!source || source == this) return;
  RemoveAll(false);
  if (!proxy && source->proxy) DS_EnsureProxy(&proxy, DS_KIND_MAP, this);
  DS_StoreScope root(proxy);
  // The copy holds the source's nested containers without owning them: one container owns a
  // nested one, or destroying either would destroy it under the other (and later whatever
  // container took its index).
  for (DSMapNode* n = source->table.First(); n; n = source->table.Next(n)) {
    DSMapElement* e = NewElement(&n->element->key, &n->element->value);
    e->value.kind &= ~DS_MARKS;
    Link(DS_HashKey(&n->element->key), e);
  }
}

char* CDS_HashMap::WriteText() const {
  DSStream s;
  s.WriteInt32(403);
  s.WriteInt32(table.count);
  for (DSMapNode* n = table.First(); n; n = table.Next(n)) {
    DS_WriteValue(&s, &n->element->key);
    DS_WriteValue(&s, &n->element->value);
  }
  return s.ToHex();
}

bool CDS_HashMap::ReadText(const char* text) {
  Clear();
  if (!text || !text[0] || !text[1]) return false;
  if (text[1] == ':') return ReadLegacy(text);
  DSStream s;
  s.FromHex(text);
  int32_t version = s.ReadInt32();
  if (version < 401 || version > 403) return false;
  int mode = DS_ReadModeFor(version, false);
  int32_t count = s.ReadInt32();
  // Each pair takes at least eight bytes; a count the text cannot hold is damage.
  if (count < 0 || count > s.Remaining() / 8 + DSStream::kTruncationSlack) return false;
  for (int32_t i = 0; i < count; ++i) {
    RValue k, v;
    DS_InitValues(&k, 1);
    DS_InitValues(&v, 1);
    DS_ReadValue(&k, &s, mode);
    DS_ReadValue(&v, &s, mode);
    uint32_t kk = k.kind & KIND_MASK;
    if (kk != VALUE_UNSET) Add(&k, &v);
    RValue_Release(&k);
    RValue_Release(&v);
  }
  return true;
}

// Entries "F?key,value," in hexadecimal; bit 0 of F - '0' makes the key a string, bit 1 the value.
bool CDS_HashMap::ReadLegacy(const char* text) {
  const char* p = text;
  auto readField = [&p](bool isString, RValue* out) {
    const char* start = p;
    while (*p && *p != ',' && *p != ':') ++p;
    size_t digits = size_t(p - start);
    if (*p) ++p;
    if (isString) {
      size_t n = digits / 2;
      char* bytes = static_cast<char*>(MM_ALLOC(n + 1));
      for (size_t i = 0; i < n; ++i)
        bytes[i] = char((HexValue(start[2 * i]) << 4) | HexValue(start[2 * i + 1]));
      RValue_InitStringN(out, bytes, strlen(bytes) < n ? strlen(bytes) : n);
      MM_FREE(bytes);
    } else {
      uint64_t bits = 0;
      for (size_t i = 0; i < 8; ++i) {
        uint64_t b = 0;
        if (2 * i + 1 < digits)
          b = uint64_t((HexValue(start[2 * i]) << 4) | HexValue(start[2 * i + 1])) & 0xFF;
        bits |= b << (8 * (7 - i));
      }
      double d;
      memcpy(&d, &bits, 8);
      *out = RValue_Real(d);
    }
  };
  while (*p) {
    int flag = *p - '0';
    ++p;
    if (!*p) break;
    ++p;
    RValue k, v;
    readField(flag & 1, &k);
    readField(flag & 2, &v);
    Link(DS_HashKey(&k), NewElement(&k, &v));
    RValue_Release(&k);
    RValue_Release(&v);
  }
  return true;
}
