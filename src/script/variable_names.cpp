/*
 * Keeps the registry that turns variable names into numeric ids and back. Most ids are a base plus
 * a position in a name list; the map answers name to id, while the lists and the far table answer
 * id to name. Names enter through VarName_Register with positions fixed by the data, or through
 * the FindOrAdd functions, which keep UserNameList and RuntimeNameList agreed on each position
 * they hand out. Names of locals are separate, loaded per code entry into CodeLocalsTable. The
 * stored texts are heap copies owned here, so pointers handed out from these tables end with
 * VarName_Reset.
 */
#include "script/variable_names.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "script/builtin_variables.h"
#include "script/runtime_flags.h"
#include "script/script_table.h"

NameList UserNameList;
// A position in this list is itself the id that VarName_Register returns for scope -6, with no
// base added.
NameList GlobalNameList;
std::vector<char*> RuntimeNameList;
std::vector<CodeLocals> CodeLocalsTable;
VarNameLocalResolver VarName_LocalResolver = nullptr;

static TextIdMap VarNameMap;

// Copies the terminator as well, hence n + 1. The result has to be freed with delete[].
static char* CopyText(const char* text) {
  size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

static void NameList_Free(NameList& list) {
  for (char* n : list.names) delete[] n;
  list.names.clear();
  list.capacity = 0;
  list.count = 0;
}

// The slots are allocated but empty: count stays 0 until a name is stored, and a negative capacity
// is treated as 0.
static void NameList_Make(NameList& list, int32_t capacity) {
  NameList_Free(list);
  list.capacity = capacity > 0 ? capacity : 0;
  list.names.assign(static_cast<size_t>(list.capacity), nullptr);
}

static void NameList_Reserve(NameList& list, int32_t needed) {
  if (needed <= list.capacity) return;
  // Grows in whole steps: with capacity 8, step 16 and 20 needed, the new capacity is 24. The step
  // must be positive or the loop would not end.
  int32_t cap = list.capacity;
  while (cap < needed) cap += list.step;
  list.names.resize(static_cast<size_t>(cap), nullptr);
  list.capacity = cap;
}

// Positions far past the list (the data file's "arguments" name sits at 10000000) are kept in a
// sparse side table instead of growing the list to them.
constexpr int32_t kDenseLimit = 1 << 20;
static std::map<int32_t, char*> FarUserNames;

static void FreeFarNames() {
  for (auto& e : FarUserNames) delete[] e.second;
  FarUserNames.clear();
}

// Stores a copy at position; the data file gives positions, so the list grows to hold them.
static void NameList_StoreAt(NameList& list, int32_t position, const char* name) {
  if (position >= kDenseLimit && &list == &UserNameList) {
    // A new slot starts as null, which delete[] accepts. The list's count is not raised, so
    // NameList_Add never continues from a far position.
    char*& slot = FarUserNames[position];
    delete[] slot;
    slot = CopyText(name);
    return;
  }
  NameList_Reserve(list, position + 1);
  // The old text is freed before the new one is copied, so name must not point at the text in this
  // slot.
  delete[] list.names[position];
  list.names[position] = CopyText(name);
  // count is the highest used position plus one, not the number of names. Storing at 5 in an empty
  // list gives 6 and leaves 0 to 4 null.
  if (list.count < position + 1) list.count = position + 1;
}

// Fills the first gap before appending, so a new name can get a lower position than older ones. It
// does not look for duplicates; callers do that first.
static int32_t NameList_Add(NameList& list, const char* name) {
  for (int32_t i = 0; i < list.count; ++i) {
    if (list.names[i] == nullptr) {
      list.names[i] = CopyText(name);
      return i;
    }
  }
  int32_t pos = list.count;
  NameList_StoreAt(list, pos, name);
  return pos;
}

// The map's keys are owned by this registry: a key is copied once and kept for the run.
static void MapInsert(const char* name, int32_t id) {
  const TextIdMapEntry* e = TextIdMap_Find(VarNameMap, name);
  if (e != nullptr) {
    TextIdMap_Insert(VarNameMap, e->key, id);
    return;
  }
  TextIdMap_Insert(VarNameMap, CopyText(name), id);
}

// A zero hash marks an empty entry. The keys are freed first because the entries that point to
// them go with the table.
static void FreeMap() {
  for (int32_t i = 0; i < VarNameMap.capacity; ++i)
    if (VarNameMap.entries[i].hash != 0) delete[] VarNameMap.entries[i].key;
  TextIdMap_Free(VarNameMap);
}

// Starts both lists and the map afresh, with the counts as capacities only. RuntimeNameList and
// the locals table keep their content.
void VarName_Init(int32_t globalCount, int32_t instanceCount) {
  FreeFarNames();
  NameList_Make(GlobalNameList, globalCount);
  NameList_Make(UserNameList, instanceCount);
  FreeMap();
  TextIdMap_Init(VarNameMap, 128);
}

void VarName_AddGlobalName(const char* name) {
  NameList_StoreAt(GlobalNameList, GlobalNameList.count, name);
}

int32_t VarName_Find(const char* name) {
  const TextIdMapEntry* e = TextIdMap_Find(VarNameMap, name);
  return e != nullptr ? e->value : -1;
}

int32_t VarName_FindSlot(const void*, const char* name) {
  return VarName_Find(name);
}

static const char* UserNameAt(int32_t p);

// Both name lists hand out 100000 + position; a position that one list gave a name must mean
// the same name in the other, or two variables would share one id.
static const char* RuntimeNameAt(int32_t p) {
  return p >= 0 && p < static_cast<int32_t>(RuntimeNameList.size()) ? RuntimeNameList[static_cast<size_t>(p)]
                                                                    : nullptr;
}

int32_t VarName_FindOrAdd(const char* name) {
  int32_t id = VarName_Find(name);
  if (id >= 0) return id;
  // Names may be added before VarName_Init has run, when the map has no table yet.
  if (VarNameMap.entries == nullptr) TextIdMap_Init(VarNameMap, 128);
  for (;;) {
    // If RuntimeNameList[3] is "hp" and user position 3 is free, adding "mp" first lands on 3,
    // gives that position back to "hp" and then takes the next free one. A refused position is
    // filled by then, so it cannot be offered again and the loop ends.
    int32_t pos = NameList_Add(UserNameList, name);
    const char* runtime = RuntimeNameAt(pos);
    if (runtime == nullptr || std::strcmp(runtime, name) == 0) {
      MapInsert(name, VARID_USER_BASE + pos);
      return VARID_USER_BASE + pos;
    }
    // The compiled code owns this position: give it to its name and try the next one.
    NameList_StoreAt(UserNameList, pos, runtime);
    // A name that already has an id keeps it.
    if (VarName_Find(runtime) < 0) MapInsert(runtime, VARID_USER_BASE + pos);
  }
}

int32_t VarName_Register(const char* name, int32_t scope, int32_t position) {
  if (position < 0) return VARID_USER_BASE + position;
  if (VarNameMap.entries == nullptr) TextIdMap_Init(VarNameMap, 128);
  // An existing meaning wins over the given position here: global list, then map, then built-ins.
  // Only an unknown name is stored, under the separate VARID_SCOPE6_BASE range.
  if (scope == -6) {
    for (int32_t i = 0; i < GlobalNameList.count; ++i)
      if (GlobalNameList.names[i] != nullptr && std::strcmp(GlobalNameList.names[i], name) == 0) return i;
    int32_t id = VarName_Find(name);
    if (id >= 0) return id;
    id = BuiltinVar_Find(name);
    if (id >= 0) return id;
    NameList_StoreAt(UserNameList, position, name);
    MapInsert(name, position + VARID_SCOPE6_BASE);
    return position + VARID_SCOPE6_BASE;
  }
  if (scope == -1 || scope == -5 || scope == -16) {
    NameList_StoreAt(UserNameList, position, name);
    MapInsert(name, position + VARID_USER_BASE);
  }
  // Scopes not listed above still get an id from their position, but no name is recorded for it.
  return position + VARID_USER_BASE;
}

int32_t VarName_FindOrAddGlobal(const char* name) {
  // A name's id is its index in this list, so a linear search finds it without the map.
  for (size_t i = 0; i < RuntimeNameList.size(); ++i)
    if (std::strcmp(RuntimeNameList[i], name) == 0) return VARID_USER_BASE + static_cast<int32_t>(i);
  // Positions the object model already gave other names keep those names here too.
  for (;;) {
    // Pads the list with names the user list already holds. With user names "a" and "b" and an
    // empty runtime list, asking for "b" copies "a" to 0, stops at 1 and yields VARID_USER_BASE +
    // 1, the id "b" already has.
    const int32_t p = static_cast<int32_t>(RuntimeNameList.size());
    const char* user = UserNameAt(p);
    if (user == nullptr || std::strcmp(user, name) == 0) break;
    RuntimeNameList.push_back(CopyText(user));
  }
  const int32_t p = static_cast<int32_t>(RuntimeNameList.size());
  RuntimeNameList.push_back(CopyText(name));
  // Enters a new name in the user list and map too, so VarName_Find returns the same id. A
  // position or name already taken is left alone.
  if (VarName_Find(name) < 0 && UserNameAt(p) == nullptr) {
    if (VarNameMap.entries == nullptr) TextIdMap_Init(VarNameMap, 128);
    NameList_StoreAt(UserNameList, p, name);
    MapInsert(name, VARID_USER_BASE + p);
  }
  return VARID_USER_BASE + p;
}

int32_t VarName_IdOf(const char* name) {
  int32_t id = BuiltinVar_Find(name);
  return id >= 0 ? id : VarName_FindOrAddGlobal(name);
}

// The first entry with this code name decides: a position past its count gives null. p must not be
// negative, which VarName_NameOf ensures.
static const char* LocalName(const char* codeName, int32_t p) {
  if (codeName == nullptr) return nullptr;
  for (const CodeLocals& e : CodeLocalsTable)
    if (e.codeName != nullptr && std::strcmp(e.codeName, codeName) == 0)
      return p < e.count ? e.names[p] : nullptr;
  return nullptr;
}

static const char* UserNameAt(int32_t p) {
  if (p >= 0 && p < UserNameList.count) return UserNameList.names[p];
  auto it = FarUserNames.find(p);
  return it != FarUserNames.end() ? it->second : nullptr;
}

// Splits ids into built-in, user and scope -6 ranges. In the user range, scope and codeName matter
// only for bytecode versions above 14; older ones read RuntimeNameList directly.
const char* VarName_NameOf(const char* codeName, int32_t scope, int32_t id) {
  if (id < VARID_USER_BASE) return BuiltinVar_NameOf(id);
  if (id >= VARID_SCOPE6_BASE) {
    // Scope -6 names keep their position in UserNameList; the map holds no reverse index.
    const char* n = UserNameAt(id - VARID_SCOPE6_BASE);
    return n != nullptr ? n : "<unknown variable>";
  }
  int32_t p = id - VARID_USER_BASE;
  if (Code_BytecodeVersion > 14) {
    if (scope == -7 || scope == -12) {
      const char* n = LocalName(codeName, p);
      if (n == nullptr && Code_ScriptObjectLibrary && codeName != nullptr) {
        CScript* s = Script_FindCScript(codeName);
        if (s != nullptr && s->name != nullptr) {
          char prefixed[4096 + 12];
          // The precision bounds the name: 11 prefix characters, 4095 of the name and the
          // terminator make 4107, within the 4108 of the buffer.
          std::snprintf(prefixed, sizeof prefixed, "ars_Script_%.4095s", s->name);
          n = LocalName(prefixed, p);
        }
      }
      if (n != nullptr) return n;
    } else if (scope == -11 || scope == -9 || scope == -6 || scope == -5 || scope == -1 || scope > 100000) {
      if (const char* n = UserNameAt(p)) return n;
    }
  } else if (p < static_cast<int32_t>(RuntimeNameList.size())) {
    return RuntimeNameList[p];
  }
  return "<unknown variable>";
}

// Built-in names win whatever the kind. Kinds 0, 1 and 4 then search the map, and kinds 2 and 4
// ask the local resolver if one is installed; a negative result means not found.
int32_t VarName_Resolve(const char* name, int32_t kind) {
  int32_t id = BuiltinVar_Find(name);
  if (id >= 0) return id;
  if (kind == 1 || kind == 4) id = VarName_Find(name);
  if (id < 0 && (kind == 0 || kind == 4)) id = VarName_Find(name);
  if (id < 0 && (kind == 2 || kind == 4) && VarName_LocalResolver != nullptr)
    id = VarName_LocalResolver(name);
  return id;
}

static void FreeCodeLocals() {
  for (CodeLocals& e : CodeLocalsTable) {
    delete[] e.codeName;
    for (char* n : e.names) delete[] n;
  }
  CodeLocalsTable.clear();
}

// at is 64 bits wide so that at + 4 cannot wrap past the length check. memcpy allows unaligned
// offsets and keeps the host's byte order.
static bool ReadU32(const uint8_t* image, uint32_t length, uint64_t at, uint32_t* out) {
  if (at + 4 > length) return false;
  std::memcpy(out, image + at, 4);
  return true;
}

// A NUL-terminated text at an absolute offset, or null when it runs off the image.
static const char* TextAt(const uint8_t* image, uint32_t length, uint32_t at) {
  // Offset 0 counts as no text.
  if (at == 0 || at >= length) return nullptr;
  if (std::memchr(image + at, 0, length - at) == nullptr) return nullptr;
  return reinterpret_cast<const char*>(image + at);
}

// Reads an entry count, then per entry a local count, a name offset and that many 8-byte records.
// The old table is dropped first, so a failed load leaves it empty.
bool VarName_LoadCodeLocals(const uint8_t* image, uint32_t imageLength, uint32_t offset) {
  FreeCodeLocals();
  uint32_t entries = 0;
  uint64_t at = offset;
  if (!ReadU32(image, imageLength, at, &entries)) return false;
  at += 4;
  std::vector<CodeLocals> table;
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t n = 0, nameOff = 0;
    if (!ReadU32(image, imageLength, at, &n) || !ReadU32(image, imageLength, at + 4, &nameOff)) break;
    at += 8;
    // Checks that all records fit before n sizes an allocation. The product is 64-bit so a huge n
    // cannot wrap, and an offset past the end counts as zero bytes left.
    if (static_cast<uint64_t>(n) * 8 > imageLength - (at < imageLength ? at : imageLength)) break;
    CodeLocals e;
    const char* codeName = TextAt(image, imageLength, nameOff);
    e.codeName = CopyText(codeName != nullptr ? codeName : "");
    e.count = static_cast<int32_t>(n);
    e.names.assign(n, nullptr);
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t localOff = 0;
      // The text offset is the second word of the record. The result needs no test because the
      // size check above covers all records.
      ReadU32(image, imageLength, at + 4, &localOff);
      const char* ln = TextAt(image, imageLength, localOff);
      e.names[k] = CopyText(ln != nullptr ? ln : "");
      at += 8;
    }
    table.push_back(std::move(e));
  }
  CodeLocalsTable = std::move(table);
  // An early break leaves fewer entries than announced, and a partial table is discarded whole.
  if (CodeLocalsTable.size() != entries) {
    FreeCodeLocals();
    return false;
  }
  return true;
}

void VarName_Free() {}

// Empties all name tables, including RuntimeNameList, which VarName_Init keeps. Ids handed out
// earlier no longer have names behind them.
void VarName_Reset() {
  FreeFarNames();
  NameList_Free(UserNameList);
  NameList_Free(GlobalNameList);
  NameList_Make(UserNameList, 8);
  NameList_Make(GlobalNameList, 8);
  for (char* n : RuntimeNameList) delete[] n;
  RuntimeNameList.clear();
  FreeMap();
  FreeCodeLocals();
}
