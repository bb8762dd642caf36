// The resource family: running scripts by id, asset lookup by name and by index, the tag-argument
// reader, texture log lines and the trimmed-text copy used by the constants registry.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rvalue.h"

enum AssetKind : int32_t {
  ASSET_OBJECT = 0,
  ASSET_SPRITE = 1,
  ASSET_SOUND = 2,
  ASSET_ROOM = 3,
  ASSET_BACKGROUND = 4,
  ASSET_PATH = 5,
  ASSET_SCRIPT = 6,
  ASSET_FONT = 7,
  ASSET_TIMELINE = 8,
  ASSET_SHADER = 10,
  ASSET_SEQUENCE = 11,
  ASSET_ANIMCURVE = 12,
};
constexpr int32_t kAssetKindCount = 13;

// Each asset table's owner installs its lookups (scripts are looked up here). find gives the
// first index of a name or -1; name gives an existing asset's name or null.
using AssetFindFn = int32_t (*)(const char* name);
using AssetNameFn = const char* (*)(int32_t index);
void Asset_SetTable(int32_t kind, AssetFindFn find, AssetNameFn name);
// The number of index slots of a kind (gaps included), for walks over every asset; a kind whose
// owner installed no count has none (scripts are counted here).
using AssetCountFn = int32_t (*)();
void Asset_SetCount(int32_t kind, AssetCountFn count);
int32_t Asset_Count(int32_t kind);
void Asset_ClearTables();

// Index of the first asset called name, trying object, sprite, sound, background, path, font,
// timeline, script, room, shader, sequence and animation curve in that order; -1 (kind -1) when
// none has it.
int32_t Asset_FindByName(const char* name, int32_t* kind);
// Name of an existing asset of a kind; null for kinds without a table or a missing index.
const char* Asset_GetName(int32_t index, int32_t kind);

// One argument as a list of texts: a string is one text, an array gives its string elements.
// Other kinds and empty arrays write their debug-console line and give false (out empty). The
// texts point into the argument and live as long as it does.
bool TagArgs_Read(const RValue* args, int index, const char* name, std::vector<const char*>& out);

// Replaces the memory-manager text in *slot by a copy of text without leading and trailing bytes
// whose signed value is at most 32 (so non-ASCII bytes at either end go too); null stays null.
void Text_SetTrimmed(char** slot, const char* text);

// After a sprite's box, box mode or origin changed: every instance of the current room (active or
// deactivated) showing that sprite gets its box marked dirty and its collision-tree entry
// refreshed. Nothing happens without a current room or before the room code installs the hook.
void Sprite_MarkInstancesBBoxDirty(int32_t sprite);
extern void (*Sprite_MarkInstancesBBoxDirtyHook)(int32_t sprite);

// texture_debug_messages level; the texture code logs flushes and uploads while it is not 0.
extern int32_t Texture_DebugLevel;
// group null: the texture is in no group (logged only above level 1). id -1 logs nothing.
void Texture_LogFlushed(const char* group, int32_t id, int32_t width, int32_t height);
void Texture_LogUnpacked(const char* group, int32_t id, int32_t width, int32_t height);

// Adds the family's rows: 195 in a version-2 game, 147 otherwise.
void Resource_RegisterBuiltins();

#ifndef VX_BUILTIN
#define VX_BUILTIN(name) \
  void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
#endif

VX_BUILTIN(F_ScriptExecute);
VX_BUILTIN(F_ScriptExecuteExt);
VX_BUILTIN(F_ScriptExists);
VX_BUILTIN(F_ScriptGetName);
VX_BUILTIN(F_AssetGetIndex);
VX_BUILTIN(F_AssetGetType);
