#include "script/function_table.h"
#include "core/profile_regions.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/value_memory.h"
#include "core/value_ops.h"

BuiltinFunctionEntry* FunctionTable = nullptr;
int32_t FunctionTable_Count = 0;
int32_t FunctionTable_Capacity = 0;

int32_t (*FunctionTable_ScriptLookup)(const char* name) = nullptr;
int32_t (*FunctionTable_ExtensionLookup)(const char* name) = nullptr;

namespace {

// Argument copies of calls with few arguments live on the stack; more go to the heap.
constexpr int kInlineArgs = 16;

// Name to lowest row id. Every script, event and built-in name the game links is looked up at
// start-up (most miss), so a walk of the table for each was quadratic. Built at the first lookup
// and kept in step by FunctionTable_Add; a table cut back or freed since makes it be built again.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
};
struct NameIndex {
  std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>> rows;
  int32_t indexed = -1;  // rows indexed; -1 when not built
};
NameIndex& nameIndex() {
  static NameIndex* index = new NameIndex;  // outlives static destruction: the table may be freed late
  return *index;
}

}  // namespace

int32_t FunctionTable_Find(const char* name) {
  if (name == nullptr) return -1;
  NameIndex& ix = nameIndex();
  if (ix.indexed != FunctionTable_Count) {
    ix.rows.clear();
    ix.rows.reserve(size_t(FunctionTable_Count));
    for (int32_t i = 0; i < FunctionTable_Count; ++i) ix.rows.emplace(BuiltinFunctionEntry_Name(&FunctionTable[i]), i);
    ix.indexed = FunctionTable_Count;
  }
  const auto found = ix.rows.find(std::string_view(name));
  return found == ix.rows.end() ? -1 : found->second;
}

int32_t FunctionTable_Add(const char* name, BuiltinFunction implementation, int32_t argumentCount,
                          bool /*flag*/) {
  if (FunctionTable_Count >= FunctionTable_Capacity) {
    const int32_t capacity = FunctionTable_Capacity + FUNCTION_TABLE_GROWTH;
    FunctionTable = static_cast<BuiltinFunctionEntry*>(
        Value_Realloc(FunctionTable, sizeof(BuiltinFunctionEntry) * FunctionTable_Capacity,
                      sizeof(BuiltinFunctionEntry) * capacity));
    FunctionTable_Capacity = capacity;
  }
  BuiltinFunctionEntry& row = FunctionTable[FunctionTable_Count];
  const char* text = name ? name : "";
  const size_t length = std::strlen(text);
  std::memset(row.name, 0, sizeof(row.name));
  std::memcpy(row.name, text, length < sizeof(row.name) ? length : sizeof(row.name) - 1);
  row.longName = nullptr;
  if (length >= sizeof(row.name)) {
    // The name field cannot hold it with its terminator: keep the whole name beside the row.
    row.longName = static_cast<char*>(Value_Alloc(length + 1));
    std::memcpy(row.longName, text, length + 1);
  }
  row.implementation = implementation;
  row.argumentCount = argumentCount;
  row.reserved = -1;
  NameIndex& ix = nameIndex();
  if (ix.indexed == FunctionTable_Count) ix.rows.emplace(text, FunctionTable_Count), ++ix.indexed;
  else ix.indexed = -1;
  return FunctionTable_Count++;
}

bool FunctionId_Resolve(const char* name, int32_t* id) {
  *id = -1;
  if (name == nullptr || *name == '\0') return false;
  if (FunctionTable_ScriptLookup) {
    const int32_t k = FunctionTable_ScriptLookup(name);
    if (k >= 0) {
      *id = k + FUNCTION_ID_SCRIPT_BASE;
      return true;
    }
  }
  if (FunctionTable_ExtensionLookup) {
    const int32_t k = FunctionTable_ExtensionLookup(name);
    if (k >= 0) {
      *id = k + FUNCTION_ID_EXTENSION_BASE;
      return true;
    }
  }
  const int32_t row = FunctionTable_Find(name);
  if (row < 0) return false;
  *id = row;
  return true;
}

void FunctionTable_Get(int32_t id, const BuiltinFunctionEntry** row, BuiltinFunction* implementation,
                       int32_t* argumentCount) {
  if (id < 0 || id >= FunctionTable_Count) return;
  const BuiltinFunctionEntry& r = FunctionTable[id];
  if (row) *row = &r;
  if (implementation) *implementation = r.implementation;
  if (argumentCount) *argumentCount = r.argumentCount;
}

void FunctionTable_Replace(const char* name, BuiltinFunction implementation) {
  const int32_t row = FunctionTable_Find(name);
  if (row >= 0) FunctionTable[row].implementation = implementation;
}

namespace {

// The row's call with argc values, arg(i) giving the i-th; the copies are plain (borrowed).
template <typename Arg>
RValue* callRow(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t argc, int32_t id, Arg arg) {
  ProfileRegionScope region(PROFILE_BUILTIN, id);
  const BuiltinFunctionEntry* row = &FunctionTable[id];
  // A fixed-count row reads its arguments by position: a short call sees undefined in the slots
  // it did not give, never whatever lies past them.
  const int32_t slots = row->argumentCount > argc ? row->argumentCount : argc;
  RValue inlineArgs[kInlineArgs];
  RValue* copies = inlineArgs;
  if (slots > kInlineArgs) copies = static_cast<RValue*>(Value_Alloc(sizeof(RValue) * slots));
  // Plain copies: the callee borrows the caller's references.
  for (int32_t i = 0; i < argc; ++i) std::memcpy(&copies[i], arg(i), sizeof(RValue));
  for (int32_t i = argc; i < slots; ++i) copies[i] = RValue_Undefined();

  RValue_Release(result);

  const BuiltinFunctionEntry* saved = CurrentBuiltin;
  CurrentBuiltin = row;
  struct Restore {
    const BuiltinFunctionEntry* saved;
    RValue* heap;
    ~Restore() {
      CurrentBuiltin = saved;
      if (heap) Value_Free(heap);
    }
  } restore{saved, copies != inlineArgs ? copies : nullptr};
  row->implementation(*result, self, other, argc, copies);
  return result;
}

}  // namespace

RValue* FunctionTable_Call(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t argc, int32_t id,
                           RValue** args) {
  return callRow(self, other, result, argc, id, [args](int32_t i) -> const RValue* { return args[i]; });
}

RValue* FunctionTable_CallValues(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t argc,
                                 int32_t id, const RValue* args) {
  return callRow(self, other, result, argc, id, [args](int32_t i) { return &args[i]; });
}

void FunctionTable_Free() {
  for (int32_t i = 0; i < FunctionTable_Count; ++i) {
    if (FunctionTable[i].longName) Value_Free(FunctionTable[i].longName);
  }
  Value_Free(FunctionTable);
  FunctionTable = nullptr;
  FunctionTable_Count = 0;
  FunctionTable_Capacity = 0;
  CurrentBuiltin = nullptr;
  nameIndex().rows.clear();
  nameIndex().indexed = -1;
}
