/*
 * Stores which tags each asset carries and serves the script functions that edit, test and search
 * them. One manager, reached through Manager(), holds a table of known tag texts and a table of
 * asset tag lists. Tags_ReadChunk fills both from the data file, and EnsureManager makes empty
 * ones when tags are first added without a chunk. Caller texts go through Intern, which swaps them
 * for stored pointers, so list lookups compare pointers only. The built-ins set a default result,
 * check and unpack their arguments, then call the TagManager functions.
 */
#include "script/builtins_tags.h"

#include <cstring>
#include <memory>
#include <utility>

#include "core/array.h"
#include "core/checksum.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/builtins_resource.h"

namespace {

// ---- the Robin-Hood table shared by both kinds of slot ----

// Slot needs: int32_t hash (0 empty), bool SameKey(const Slot&), void TakeValue(Slot&&).
template <class Slot>
class RobinTable {
 public:
  explicit RobinTable(int32_t capacity = 128) { Reset(capacity); }

  int32_t Capacity() const { return int32_t(slots_.size()); }
  int32_t Count() const { return count_; }
  std::vector<Slot>& Slots() { return slots_; }

  // Walks from the home slot with the entry and its distance d from home. A resident nearer its
  // own home than d gives up its slot and is carried on instead, which is what lets Find stop
  // early. With 128 slots the threshold is 76, so 77 entries fit and the next call doubles the
  // table first. An equal key keeps its slot and takes the new value, and the count raised at the
  // start is undone.
  void Insert(Slot carried) {
    if (count_ > threshold_) Grow();
    ++count_;
    int32_t i = carried.hash & mask_;
    int32_t d = 0;
    for (;;) {
      Slot& s = slots_[size_t(i)];
      if (s.hash == 0) {
        s = std::move(carried);
        return;
      }
      // The resident's distance from its home slot; adding Capacity() keeps a wrapped run
      // positive. Home 126 and slot 1 of 128 give (128 + 1 - 126) & 127 = 3.
      const int32_t r = (Capacity() + i - (s.hash & mask_)) & mask_;
      if (r < d) {
        std::swap(carried, s);
        d = r;
      } else if (r == d && s.hash == carried.hash && s.SameKey(carried)) {
        s.TakeValue(std::move(carried));
        --count_;
        return;
      }
      i = (i + 1) & mask_;
      ++d;
    }
  }

  // The result points into slots_, so it holds only until the next Insert, which may move entries
  // or grow the table.
  Slot* Find(const Slot& probe) {
    int32_t i = probe.hash & mask_;
    for (int32_t d = 0; d <= Capacity(); ++d) {
      Slot& s = slots_[size_t(i)];
      if (s.hash == 0) return nullptr;
      if (s.hash == probe.hash && s.SameKey(probe)) return &s;
      // Insert would have given the probed key this slot over a resident closer to home, so the
      // key is absent. This holds because entries are never taken out one by one.
      if (((Capacity() + i - (s.hash & mask_)) & mask_) < d) return nullptr;
      i = (i + 1) & mask_;
    }
    return nullptr;
  }

 private:
  // The capacity must be a power of two, since mask_ replaces the modulo.
  void Reset(int32_t capacity) {
    slots_.assign(size_t(capacity), Slot{});
    mask_ = capacity - 1;
    threshold_ = int32_t(float(capacity) * 0.6f);
    count_ = 0;
  }
  // Home slots depend on mask_, so every entry is placed anew. Insert cannot grow again inside the
  // loop: 77 entries moved to 256 slots stay below the new threshold of 153.
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    Reset(int32_t(old.size() * 2));
    for (Slot& s : old)
      if (s.hash != 0) Insert(std::move(s));
  }

  std::vector<Slot> slots_;
  int32_t mask_ = 0;
  int32_t threshold_ = 0;
  int32_t count_ = 0;
};

// A masked hash of 0 would read as an empty slot; such keys take 1 instead.
int32_t NonZero(uint32_t h) {
  // Dropping the top bit keeps the hash non-negative; 0 and 0x80000000 both end as 1.
  const int32_t m = int32_t(h & 0x7FFFFFFF);
  return m ? m : 1;
}

struct TextSlot {
  const char* value = nullptr;
  const char* key = nullptr;
  int32_t hash = 0;
  bool SameKey(const TextSlot& o) const { return std::strcmp(key, o.key) == 0; }
  // The key pointer stays as it was. Both texts are equal, so the hash still fits, and Intern
  // hands out value.
  void TakeValue(TextSlot&& o) { value = o.value; }
  static TextSlot Of(const char* text) { return TextSlot{text, text, NonZero(HashCString(text))}; }
};

struct AssetSlot {
  std::vector<const char*> tags;
  uint32_t key = 0;
  int32_t hash = 0;
  bool SameKey(const AssetSlot& o) const { return key == o.key; }
  void TakeValue(AssetSlot&& o) { tags = std::move(o.tags); }
  // The product wraps at 32 bits. Key 0 (index 0 of kind 0) is a valid key and hashes to 1.
  static AssetSlot Of(uint32_t key) { return AssetSlot{{}, key, NonZero(key * 0x9E3779B1u + 1u)}; }
};

struct TagManager {
  RobinTable<TextSlot> texts;
  RobinTable<AssetSlot> assets;
  std::vector<char*> runtimeTexts;  // copies made at run time, kept for the run
  // The tables still hold these pointers when the texts are freed, but their own destruction never
  // reads them.
  ~TagManager() {
    for (char* t : runtimeTexts) MemMgr_Free(t);
  }
};

std::unique_ptr<TagManager>& Manager() {
  static std::unique_ptr<TagManager> manager;
  return manager;
}

// Built-ins on a data file without a TAGS chunk still work: the tables appear on first use.
TagManager& EnsureManager() {
  if (!Manager()) Manager() = std::make_unique<TagManager>();
  return *Manager();
}

// Interns in place: kept pointers (interned texts) are packed at the front in order.
std::vector<const char*> Intern(const std::vector<const char*>& tags, bool create) {
  // The result follows the order of the input and repeats what it repeats. Without create, unknown
  // texts are dropped and no manager is made.
  std::vector<const char*> kept;
  TagManager* m = Manager().get();
  if (!m && !create) return kept;
  if (!m) m = &EnsureManager();
  for (const char* t : tags) {
    if (!t) continue;
    if (TextSlot* s = m->texts.Find(TextSlot::Of(t))) {
      kept.push_back(s->value);
      continue;
    }
    // An empty text is never added as a new tag.
    if (!create || *t == '\0') continue;
    const size_t n = std::strlen(t);
    // The caller's text need only last for the call, so the table keeps a copy, terminator
    // included.
    char* copy = static_cast<char*>(MemMgr_Alloc(n + 1, "Files\\Tags\\TagManager.cpp", 75, false));
    std::memcpy(copy, t, n + 1);
    m->runtimeTexts.push_back(copy);
    m->texts.Insert(TextSlot::Of(copy));
    kept.push_back(copy);
  }
  return kept;
}

AssetSlot* FindAsset(int32_t index, int32_t kind) {
  if (!Manager()) return nullptr;
  return Manager()->assets.Find(AssetSlot::Of(Tag_AssetKey(index, kind)));
}

// Compares addresses, so both the list and t must hold stored pointers, not caller texts.
bool Contains(const std::vector<const char*>& list, const char* t) {
  for (const char* x : list)
    if (x == t) return true;
  return false;
}

// ---- chunk reading ----

bool ReadU32(const uint8_t* image, uint32_t length, uint64_t at, uint32_t* out) {
  // The offset is 64-bit, so adding 4 cannot wrap past the length check.
  if (at + 4 > length) return false;
  std::memcpy(out, image + at, 4);
  return true;
}

// A text at an absolute offset, zero-terminated inside the image.
const char* TextAt(const uint8_t* image, uint32_t length, uint32_t offset) {
  // The result points into the image, which must therefore stay in memory as long as the tables
  // use it.
  if (offset == 0 || offset >= length) return nullptr;
  if (!std::memchr(image + offset, 0, length - offset)) return nullptr;
  return reinterpret_cast<const char*>(image + offset);
}

}  // namespace

bool Tags_ReadChunk(const uint8_t* image, uint32_t imageLength, uint32_t bodyOffset, uint32_t bodySize) {
  // Starting from a fresh manager drops earlier tags and run-time texts, and leaves empty tables
  // on every early return below.
  Manager() = std::make_unique<TagManager>();
  TagManager& m = *Manager();
  const uint64_t end = uint64_t(bodyOffset) + bodySize;
  if (end > imageLength) return false;
  // Bounds the chunk's own fields by the body end. Asset records lie at absolute offsets and are
  // bounded by the whole image instead.
  auto u32 = [&](uint64_t at, uint32_t* v) { return at + 4 <= end && ReadU32(image, imageLength, at, v); };
  uint32_t version = 0;
  if (!u32(bodyOffset, &version)) return false;
  // Another version is reported but is no failure: the result is true with empty tables.
  if (version != kTagsVersion) {
    if (ReleaseConsole)
      ReleaseConsole->WriteFormatted("unknown TAGS_VERSION:%d expected:%d\n", int(version),
                                     int(kTagsVersion));
    return true;
  }
  uint32_t n = 0;
  if (!u32(bodyOffset + 4, &n) || int32_t(n) < 0) return false;
  uint64_t at = uint64_t(bodyOffset) + 8;
  // Check everything first, so a malformed chunk leaves no half-loaded tables.
  RobinTable<TextSlot> texts;
  for (uint32_t i = 0; i < n; ++i, at += 4) {
    uint32_t off = 0;
    if (!u32(at, &off)) return false;
    // An offset of 0, one past the image or an unterminated text is skipped, and the load goes on.
    if (const char* t = TextAt(image, imageLength, off)) texts.Insert(TextSlot::Of(t));
  }
  uint32_t records = 0;
  if (!u32(at, &records) || int32_t(records) < 0) return false;
  at += 4;
  RobinTable<AssetSlot> assets;
  for (uint32_t r = 0; r < records; ++r, at += 4) {
    uint32_t rec = 0, key = 0, k = 0;
    // The tag count is checked against the image before reserve uses it, so a huge count cannot
    // cause a huge allocation.
    if (!u32(at, &rec) || !ReadU32(image, imageLength, rec, &key) ||
        !ReadU32(image, imageLength, uint64_t(rec) + 4, &k) || int32_t(k) < 0 ||
        uint64_t(rec) + 8 + uint64_t(k) * 4 > imageLength)
      return false;
    AssetSlot slot = AssetSlot::Of(key);
    slot.tags.reserve(k);
    for (uint32_t j = 0; j < k; ++j) {
      uint32_t off = 0;
      ReadU32(image, imageLength, uint64_t(rec) + 8 + uint64_t(j) * 4, &off);
      // Equal offsets give equal pointers, so a record's tag and the text list's entry for the
      // same offset match by address.
      if (const char* t = TextAt(image, imageLength, off)) slot.tags.push_back(t);
    }
    assets.Insert(std::move(slot));
  }
  m.texts = std::move(texts);
  m.assets = std::move(assets);
  return true;
}

// Returns true when at least one tag was new to the asset. The asset gets a slot even if no tag is
// usable, so its list may stay empty.
bool TagManager_AddTags(int32_t index, int32_t kind, const std::vector<const char*>& tags) {
  if (index < 0) return false;
  TagManager& m = EnsureManager();
  const uint32_t key = Tag_AssetKey(index, kind);
  AssetSlot* slot = m.assets.Find(AssetSlot::Of(key));
  if (!slot) {
    m.assets.Insert(AssetSlot::Of(key));
    // Insert returns nothing and may move slots, so the new one is looked up. Intern below only
    // changes the text table, which leaves this pointer valid.
    slot = m.assets.Find(AssetSlot::Of(key));
  }
  const std::vector<const char*> interned = Intern(tags, true);
  std::vector<const char*>& list = slot->tags;
  if (list.capacity() < list.size() + interned.size()) list.reserve(list.size() + interned.size());
  const size_t before = list.size();
  for (const char* t : interned)
    if (t && !Contains(list, t)) list.push_back(t);
  return list.size() > before;
}

// List order is not kept: removing a from [a, b, c] leaves [c, b]. An asset whose last tag goes
// keeps its slot with an empty list.
bool TagManager_RemoveTags(int32_t index, int32_t kind, const std::vector<const char*>& tags) {
  if (index < 0) return false;
  AssetSlot* slot = FindAsset(index, kind);
  if (!slot) return false;
  bool removed = false;
  std::vector<const char*>& list = slot->tags;
  for (const char* t : Intern(tags, false)) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i] != t) continue;
      list[i] = list.back();  // the last element fills the gap
      list.pop_back();
      removed = true;
      break;
    }
  }
  return removed;
}

// True means the asset has a slot, even if its list was already empty.
bool TagManager_ClearTags(int32_t index, int32_t kind) {
  if (index < 0) return false;
  AssetSlot* slot = FindAsset(index, kind);
  if (!slot) return false;
  slot->tags.clear();
  return true;
}

// The pointer leads into the table, so it must not be kept across a later add, chunk read or
// TagManager_Free.
const std::vector<const char*>* TagManager_GetTags(int32_t index, int32_t kind) {
  if (index < 0) return nullptr;
  AssetSlot* slot = FindAsset(index, kind);
  return slot ? &slot->tags : nullptr;
}

bool TagManager_HasTags(int32_t index, int32_t kind, const std::vector<const char*>& tags, bool all) {
  AssetSlot* slot = index < 0 ? nullptr : FindAsset(index, kind);
  if (!slot) return false;
  for (const char* t : Intern(tags, false)) {
    const bool has = Contains(slot->tags, t);
    if (all && !has) return false;
    if (!all && has) return true;
  }
  return all;
}

namespace {

// Calls f at most once per asset, however many tags match. The callback must not insert assets,
// since that could move the slots being walked.
template <typename F>
void ForEachTagged(const std::vector<const char*>& tags, int32_t kind, F&& f) {
  const std::vector<const char*> wanted = Intern(tags, false);
  if (wanted.empty() || !Manager()) return;
  for (AssetSlot& s : Manager()->assets.Slots()) {
    if (s.hash == 0) continue;
    if (kind != -1 && int32_t(s.key >> 24) != kind) continue;
    for (const char* t : s.tags) {
      if (Contains(wanted, t)) {
        f(s);
        break;
      }
    }
  }
}

}  // namespace

std::vector<int32_t> TagManager_FindAssetIds(const std::vector<const char*>& tags, int32_t kind) {
  std::vector<int32_t> out;
  // The low 24 bits are the index: key 0x02000005 is index 5 of kind 2. With kind -1, the same
  // index can appear once for each kind.
  ForEachTagged(tags, kind, [&](const AssetSlot& s) { out.push_back(int32_t(s.key & 0xFFFFFF)); });
  return out;
}

std::vector<const char*> TagManager_FindAssetNames(const std::vector<const char*>& tags) {
  std::vector<const char*> out;
  ForEachTagged(tags, -1, [&](const AssetSlot& s) {
    // Assets without a name are left out, so the list can be shorter than the number of matches.
    if (const char* n = Asset_GetName(int32_t(s.key & 0xFFFFFF), int32_t(s.key >> 24))) out.push_back(n);
  });
  return out;
}

int32_t TagManager_TextCapacity() {
  return Manager() ? Manager()->texts.Capacity() : 0;
}
int32_t TagManager_AssetCapacity() {
  return Manager() ? Manager()->assets.Capacity() : 0;
}
void TagManager_Free() {
  Manager().reset();
}

// ---- built-ins ----

namespace {

enum class Initial { Zero, EmptyArray };

// Runs before the argument checks, so a built-in that stops early still returns a proper 0 or
// empty array.
void SetInitial(RValue& result, Initial initial) {
  RValue_Release(&result);
  if (initial == Initial::Zero) {
    result = RValue_Real(0);
  } else {
    RValue_InitArray(&result, RValue_ArrayCreate());
  }
}

// Reads (asset[, kind]) at args[0] and args[kindIndex]; false when the built-in must stop.
bool ReadAsset(RValue* args, int argc, int kindIndex, const char* name, int32_t* index, int32_t* kind) {
  // A name supplies the kind as well, so a kind argument is then ignored. The index is not checked
  // here; the TagManager functions turn down negative ones.
  if (args[0].Kind() == VALUE_STRING) {
    *index = Asset_FindByName(RValue_StringText(&args[0]), kind);
    return true;
  }
  *index = RValue_ArgInt32(args, 0);
  if (argc <= kindIndex) {
    Runtime_FatalError("%s() - asset type argument is required", name);
    return false;
  }
  *kind = RValue_ArgInt32(args, kindIndex);
  return true;
}

// A built-in with a single valid count passes it as both a and b.
bool CountIs(int argc, int a, int b, const char* name) {
  if (argc == a || argc == b) return true;
  Runtime_FatalError("%s() - wrong number of arguments", name);
  return false;
}

// asset_add_tags, asset_remove_tags and the two has-tests share their argument rules.
template <typename F>
void AssetTagsCall(RValue& result, int argc, RValue* args, const char* name, const char* tagName, F&& op) {
  // Makes result a real number, which the write to result.real at the end relies on.
  SetInitial(result, Initial::Zero);
  if (!CountIs(argc, 2, 3, name)) return;
  int32_t index = -1, kind = -1;
  if (!ReadAsset(args, argc, 2, name, &index, &kind)) return;
  std::vector<const char*> tags;
  if (!TagArgs_Read(args, 1, tagName, tags)) return;
  result.real = op(index, kind, tags) ? 1 : 0;
}

// The result must already be an array, as SetInitial leaves it with EmptyArray.
void SetStringArray(RValue& result, const std::vector<const char*>& texts) {
  for (size_t i = 0; i < texts.size(); ++i) {
    RValue s = RValue_Undefined();
    RValue_InitCString(&s, texts[i]);
    RValue_ArraySetElement(&result, &s, nullptr, int32_t(i));
    RValue_Release(&s);
  }
}

}  // namespace

VX_BUILTIN(F_AssetAddTags) {
  AssetTagsCall(result, argc, args, "asset_add_tags", "asset_add_tags", TagManager_AddTags);
}

VX_BUILTIN(F_AssetRemoveTags) {
  AssetTagsCall(result, argc, args, "asset_remove_tags", "asset_remove_tags", TagManager_RemoveTags);
}

VX_BUILTIN(F_AssetHasTags) {
  AssetTagsCall(result, argc, args, "asset_has_tag", "asset_has_tag",
                [](int32_t i, int32_t k, const std::vector<const char*>& t) {
                  return TagManager_HasTags(i, k, t, true);
                });
}

VX_BUILTIN(F_AssetHasAnyTag) {
  AssetTagsCall(result, argc, args, "asset_has_any_tag", "asset_has_tag",
                [](int32_t i, int32_t k, const std::vector<const char*>& t) {
                  return TagManager_HasTags(i, k, t, false);
                });
}

VX_BUILTIN(F_AssetClearTags) {
  SetInitial(result, Initial::Zero);
  if (!CountIs(argc, 1, 2, "asset_clear_tags")) return;
  int32_t index = -1, kind = -1;
  if (!ReadAsset(args, argc, 1, "asset_clear_tags", &index, &kind)) return;
  result.real = TagManager_ClearTags(index, kind) ? 1 : 0;
}

// An asset with no list and one with a cleared list both give the empty array.
VX_BUILTIN(F_AssetGetTags) {
  SetInitial(result, Initial::EmptyArray);
  if (!CountIs(argc, 1, 2, "asset_get_tags")) return;
  int32_t index = -1, kind = -1;
  if (!ReadAsset(args, argc, 1, "asset_get_tags", &index, &kind)) return;
  if (const std::vector<const char*>* tags = TagManager_GetTags(index, kind)) SetStringArray(result, *tags);
}

VX_BUILTIN(F_TagGetAssetIds) {
  SetInitial(result, Initial::EmptyArray);
  if (!CountIs(argc, 2, 2, "tag_get_asset_ids")) return;
  std::vector<const char*> tags;
  if (!TagArgs_Read(args, 0, "tag_get_asset_ids", tags)) return;
  const int32_t kind = RValue_ArgInt32(args, 1);
  const std::vector<int32_t> ids = TagManager_FindAssetIds(tags, kind);
  for (size_t i = 0; i < ids.size(); ++i) {
    const RValue v = RValue_Real(ids[i]);
    RValue_ArraySetElement(&result, &v, nullptr, int32_t(i));
  }
}

VX_BUILTIN(F_TagGetAssets) {
  SetInitial(result, Initial::EmptyArray);
  if (!CountIs(argc, 1, 1, "tag_get_assets")) return;
  std::vector<const char*> tags;
  if (!TagArgs_Read(args, 0, "tag_get_assets", tags)) return;
  SetStringArray(result, TagManager_FindAssetNames(tags));
}
