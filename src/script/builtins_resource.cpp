/*
 * Finds assets by name or index and runs scripts and built-ins by numeric id. Lookups go through
 * g_tables, one row of callbacks per asset kind, filled from outside through the Asset_Set
 * functions; scripts are read from the script table instead. Until its callbacks are installed, a
 * kind answers as if it had no assets. F_ScriptExecute and F_ScriptExecuteExt hand an id to
 * RunById, which chooses between the function table and the script table. Around these sit helpers
 * for tag arguments, trimmed text and texture logging.
 */
#include "script/builtins_resource.h"

#include <vector>

#include <cstring>

#include "core/array.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/method.h"
#include "core/object_library_hooks.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/builtins_rows.h"
#include "script/builtins_tags.h"
#include "script/code_entry.h"
#include "script/constants.h"
#include "script/function_table.h"
#include "script/runtime_flags.h"
#include "script/script_table.h"

int32_t Texture_DebugLevel = 0;
void (*Sprite_MarkInstancesBBoxDirtyHook)(int32_t sprite) = nullptr;

namespace {

// Each callback may be null; the readers test it before the call and give -1, null or 0 in its
// place.
struct AssetTable {
  AssetFindFn find = nullptr;
  AssetNameFn name = nullptr;
  AssetCountFn count = nullptr;
};

// Indexed by the kind itself, so a kind passed in by a caller is range-checked first. The lookups
// here do not read the script row, and index 9, which has no AssetKind name, still takes up a row.
AssetTable g_tables[kAssetKindCount];

int32_t ArrayLen(const RValue& v) {
  return v.arr ? v.arr->length : 0;
}

constexpr const char kScriptPrefix[] = "ars_Script_";
// Leaves out the terminating zero that sizeof counts, so strncmp compares just the 11 prefix
// characters.
constexpr size_t kScriptPrefixLength = sizeof kScriptPrefix - 1;

// Scripts match with or without the prefix, the newest first.
int32_t FindScript(const char* name) {
  // With "ars_Script_jump" at index 3 and "jump" at 5, a search for "jump" gives 5; without the
  // second script the prefix is skipped at index 3 and the result is 3.
  for (int32_t i = Script_Count() - 1; i >= 0; --i) {
    const char* n = Script_NameOf(i);
    if (!n) continue;
    if (std::strcmp(n, name) == 0) return i;
    if (std::strncmp(n, kScriptPrefix, kScriptPrefixLength) == 0 &&
        std::strcmp(n + kScriptPrefixLength, name) == 0)
      return i;
  }
  return -1;
}

const char* ScriptName(int32_t index) {
  return index >= 0 && index < Script_Count() ? Script_NameOf(index) : nullptr;
}

}  // namespace

// Leaves the count callback alone, so this and Asset_SetCount can be called in either order. A
// kind out of range is ignored.
void Asset_SetTable(int32_t kind, AssetFindFn find, AssetNameFn name) {
  if (kind < 0 || kind >= kAssetKindCount) return;
  g_tables[kind].find = find;
  g_tables[kind].name = name;
}

void Asset_SetCount(int32_t kind, AssetCountFn count) {
  if (kind < 0 || kind >= kAssetKindCount) return;
  g_tables[kind].count = count;
}

int32_t Asset_Count(int32_t kind) {
  if (kind == ASSET_SCRIPT) return Script_Count();
  if (kind < 0 || kind >= kAssetKindCount || g_tables[kind].count == nullptr) return 0;
  return g_tables[kind].count();
}

// Scripts can still be found afterwards, because their lookup does not use these rows.
void Asset_ClearTables() {
  for (AssetTable& t : g_tables) t = AssetTable{};
}

int32_t Asset_FindByName(const char* name, int32_t* kind) {
  // The order settles names shared between kinds: a sprite and a room both called "intro" give the
  // sprite.
  static constexpr int32_t kOrder[] = {ASSET_OBJECT, ASSET_SPRITE, ASSET_SOUND,    ASSET_BACKGROUND,
                                       ASSET_PATH,   ASSET_FONT,   ASSET_TIMELINE, ASSET_SCRIPT,
                                       ASSET_ROOM,   ASSET_SHADER, ASSET_SEQUENCE, ASSET_ANIMCURVE};
  // Set before the first return, so a null name or a failed search leaves -1 here. The caller may
  // pass null when it does not need the kind.
  if (kind) *kind = -1;
  if (!name) return -1;
  for (int32_t k : kOrder) {
    const int32_t index =
        k == ASSET_SCRIPT ? FindScript(name) : (g_tables[k].find ? g_tables[k].find(name) : -1);
    if (index >= 0) {
      if (kind) *kind = k;
      return index;
    }
  }
  return -1;
}

const char* Asset_GetName(int32_t index, int32_t kind) {
  if (kind < 0 || kind >= kAssetKindCount || index < 0) return nullptr;
  if (kind == ASSET_SCRIPT) return ScriptName(index);
  return g_tables[kind].name ? g_tables[kind].name(index) : nullptr;
}

bool TagArgs_Read(const RValue* args, int index, const char* name, std::vector<const char*>& out) {
  out.clear();
  const RValue& v = args[index];
  if (v.Kind() == VALUE_STRING) {
    // Stores a pointer to the argument's own text, not a copy.
    out.push_back(RValue_StringText(&v));
    return true;
  }
  if (v.Kind() == VALUE_ARRAY) {
    const int32_t n = v.arr ? ArrayLen(v) : 0;
    if (n <= 0) {
      if (DebugConsole) DebugConsole->WriteFormatted("%s: array parameter %d invalid\n", name, index + 1);
      return false;
    }
    for (int32_t i = 0; i < n; ++i) {
      // Elements that are not strings are skipped without a message. An array of numbers alone
      // therefore gives true with an empty list, so a caller cannot take true to mean at least one
      // text.
      const RValue* e = RValue_ArrayElementPtr(&v, i);
      if (e && e->kind == VALUE_STRING) out.push_back(RValue_StringText(e));
    }
    return true;
  }
  if (DebugConsole)
    DebugConsole->WriteFormatted("%s: parameter %d should be string or array of strings\n", name, index + 1);
  return false;
}

void Text_SetTrimmed(char** slot, const char* text) {
  // The old text is freed before the new one is read, so text must not point into *slot.
  if (*slot) MemMgr_Free(*slot);
  *slot = nullptr;
  if (!text) return;
  const char* begin = text;
  // Both loops stop where begin meets end, so a text of blanks alone becomes an allocated empty
  // string, not null. For " ab " the two pointers enclose "ab", n is 2 and 3 bytes are allocated.
  const char* end = text + std::strlen(text);
  while (begin < end && static_cast<signed char>(*begin) <= 32) ++begin;
  while (end > begin && static_cast<signed char>(end[-1]) <= 32) --end;
  const size_t n = size_t(end - begin);
  char* copy = static_cast<char*>(MemMgr_Alloc(n + 1, __FILE__, __LINE__, false));
  std::memcpy(copy, begin, n);
  copy[n] = '\0';
  *slot = copy;
}

void Sprite_MarkInstancesBBoxDirty(int32_t sprite) {
  if (Sprite_MarkInstancesBBoxDirtyHook) Sprite_MarkInstancesBBoxDirtyHook(sprite);
}

namespace {

void LogTexture(const char* what, const char* group, int32_t id, int32_t width, int32_t height) {
  if (Texture_DebugLevel == 0 || id == -1 || !ReleaseConsole) return;
  if (group) {
    ReleaseConsole->WriteFormatted("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what,
                                   group, id, width, height);
  } else if (Texture_DebugLevel > 1) {
    ReleaseConsole->WriteFormatted("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what,
                                   id, width, height);
  }
}

}  // namespace

void Texture_LogFlushed(const char* group, int32_t id, int32_t width, int32_t height) {
  LogTexture("flushed", group, id, width, height);
}

void Texture_LogUnpacked(const char* group, int32_t id, int32_t width, int32_t height) {
  LogTexture("unpacked", group, id, width, height);
}

// ---- script execution ----

namespace {

// Runs a built-in or a script by id with argc values; false for an id that names neither.
bool RunById(int32_t id, RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
  // Built-ins use the ids below the script base. The row count also has to be checked, because ids
  // between the last row and the base name nothing and must end in false.
  if (id >= 0 && id < FUNCTION_ID_SCRIPT_BASE && id < FunctionTable_Count) {
    // Through the table's own call, which pads a fixed-count row given fewer values with undefined.
    FunctionTable_CallValues(self, other, &result, argc > 0 ? argc : 0, id, args);
    return true;
  }
  if (id >= FUNCTION_ID_SCRIPT_BASE && Script_IsValid(id)) {
    // The script writes to a local value, so result keeps its old content until the script has
    // finished, and also when it throws.
    RValue temp = RValue_Undefined();
    // CurrentArgCount is global and describes the running script. It is put back on both the
    // normal and the throwing path; otherwise the calling script would go on with the callee's
    // count.
    const int32_t savedCount = CurrentArgCount;
    CurrentArgCount = argc;
    try {
      Script_Run(id, self, other, argc, &temp, args);
    } catch (...) {
      CurrentArgCount = savedCount;
      RValue_Release(&temp);
      throw;
    }
    CurrentArgCount = savedCount;
    RValue_Release(&result);
    RValueOp_CopyInit(&result, &temp);
    RValue_Release(&temp);
    return true;
  }
  return false;
}

}  // namespace

VX_BUILTIN(F_ScriptExecute) {
  if (argc < 1) return Runtime_FatalError("Trying to execute non-existing script.");
  const int32_t id = RValue_ArgInt32(args, 0);
  // The id is not passed on: with argc 3 the callee gets two values, starting at args[1].
  if (!RunById(id, result, self, other, argc - 1, args + 1))
    Runtime_FatalError("Trying to execute non-existing script.");
}

VX_BUILTIN(F_ScriptExecuteExt) {
  const RValue* candidates = nullptr;
  int32_t length = 0;
  // A second argument that is missing, empty or not an array leaves length at 0, and the callee
  // runs without arguments.
  if (argc >= 2 && args[1].Kind() == VALUE_ARRAY && args[1].arr && ArrayLen(args[1]) > 0) {
    length = ArrayLen(args[1]);
    candidates = RValue_ArrayElementPtr(&args[1], 0);
  }
  int32_t count = length;
  if (argc >= 3) {
    const int32_t offset = RValue_ArgInt32(args, 2);
    // An offset equal to length is allowed and leaves no values. The check comes before candidates
    // is moved, which keeps the pointer within the array or just at its end.
    if (offset < 0 || offset > length)
      return Runtime_FatalError("array base offset %d is out of range 0..%d", offset, length);
    if (candidates) candidates += offset;
    count -= offset;
  }
  if (argc >= 4) {
    // The limit can only lower the count. With 5 elements, offset 2 and limit 2, count goes from 5
    // to 3 to 2 and the callee gets elements 2 and 3; a negative limit gives none.
    const int32_t limit = RValue_ArgInt32(args, 3);
    if (limit < count) count = limit < 0 ? 0 : limit;
  }
  // Copies, so a callee that changes its arguments cannot change the array.
  std::vector<RValue> values(size_t(count > 0 ? count : 0));
  for (int32_t i = 0; i < count; ++i) RValueOp_CopyInit(&values[size_t(i)], &candidates[i]);
  // Releases the copies on return and when the callee throws. It is declared after values, so it
  // is destroyed first, while the vector still exists.
  struct Release {
    std::vector<RValue>& v;
    ~Release() {
      for (RValue& x : v) RValue_Release(&x);
    }
  } release{values};

  // A method object is called directly and has to be caught before the argument is read as a
  // numeric id.
  if (Code_ScriptObjectLibrary && args[0].Kind() == VALUE_OBJECT && args[0].obj &&
      JS_IsMethodObject(args[0].obj)) {
    JS_CallMethodValue(self, &result, &args[0], count, values.data());
    return;
  }
  const int32_t id = RValue_ArgInt32(args, 0);
  if (!RunById(id, result, self, other, count, values.data()))
    Runtime_FatalError("Trying to execute non-existing script.");
}

// A script's value is its id (100000 plus its index); every other asset gives its plain index.
VX_BUILTIN(F_AssetGetIndex) {
  const char* name = RValue_ArgString(args, 0);
  int32_t kind = -1;
  const int32_t index = Asset_FindByName(name, &kind);
  if (index >= 0) {
    // The script at index 7 gives 100007, the form F_ScriptExecute expects, while a sprite at
    // index 7 gives 7.
    Builtin_SetReal(result, kind == ASSET_SCRIPT ? double(index) + FUNCTION_ID_SCRIPT_BASE : double(index));
    return;
  }
  RValue value = RValue_Undefined();
  Constant_Evaluate(name, &value);  // -1 when no constant has the name either
  RValue_Release(&result);
  result = value;
}

VX_BUILTIN(F_AssetGetType) {
  int32_t kind = -1;
  // The index is not needed. An unknown name leaves kind at -1, which becomes the result.
  Asset_FindByName(RValue_ArgString(args, 0), &kind);
  Builtin_SetReal(result, kind);
}

VX_BUILTIN(F_ScriptExists) {
  const int32_t id = RValue_ArgInt32(args, 0);
  Builtin_SetReal(result, Script_IsValid(id) ? 1 : 0);
}

VX_BUILTIN(F_ScriptGetName) {
  // Callable values are answered here and never reach the id lookup. The released result stays
  // undefined unless the value is a method object with a name.
  if (JS_IsCallable(&args[0])) {
    RValue_Release(&result);
    const VXObjectBase* fn = args[0].Kind() == VALUE_OBJECT ? args[0].obj : nullptr;
    if (fn && fn->objectKind == OBJECT_KIND_METHOD) {
      if (const char* name = static_cast<const CScriptRef*>(fn)->name) RValue_InitCString(&result, name);
    }
    return;
  }
  const int32_t id = RValue_ArgInt32(args, 0);
  const char* text = "<unknown>";
  // Uses the same split of ids as RunById; an id in neither range keeps the placeholder.
  if (id >= FUNCTION_ID_SCRIPT_BASE) {
    text = Script_DisplayName(id);
  } else if (id >= 0 && id < FunctionTable_Count) {
    text = BuiltinFunctionEntry_Name(&FunctionTable[id]);
  }
  Builtin_SetString(result, text ? text : "<unknown>");
}
