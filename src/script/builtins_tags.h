// Asset tags: one tag list per tagged asset and the set of every tag text seen, both open-
// addressing Robin-Hood tables (capacity a power of two, 128 at creation, grown by doubling when
// the count passes capacity * 0.6). Tags are interned, so a tag is compared by the identity of
// its text. Texts from the data file are used in place; texts first seen at run time are copied
// and kept for the run.
//
// TAGS chunk body (little-endian, offsets absolute in the data file):
//   u32 version (1), s32 N, N x u32 tag text offset, s32 M, M x u32 asset record offset;
//   asset record: s32 key ((kind << 24) | index), s32 K, K x u32 tag text offset.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rvalue.h"

constexpr uint32_t kTagsVersion = 1;

inline uint32_t Tag_AssetKey(int32_t index, int32_t kind) {
  return (uint32_t(kind & 0xFF) << 24) | (uint32_t(index) & 0xFFFFFF);
}

// Reads the TAGS chunk whose body starts at bodyOffset in the data-file image. False for a body
// that runs past the image or names texts outside it (the tables then stay empty).
bool Tags_ReadChunk(const uint8_t* image, uint32_t imageLength, uint32_t bodyOffset, uint32_t bodySize);

bool TagManager_AddTags(int32_t index, int32_t kind, const std::vector<const char*>& tags);
bool TagManager_RemoveTags(int32_t index, int32_t kind, const std::vector<const char*>& tags);
bool TagManager_ClearTags(int32_t index, int32_t kind);
// The asset's tags in list order; null when it has no list.
const std::vector<const char*>* TagManager_GetTags(int32_t index, int32_t kind);
bool TagManager_HasTags(int32_t index, int32_t kind, const std::vector<const char*>& tags, bool all);
// Indexes of the assets of a kind (-1 any) having any of the tags, in table slot order.
std::vector<int32_t> TagManager_FindAssetIds(const std::vector<const char*>& tags, int32_t kind);
std::vector<const char*> TagManager_FindAssetNames(const std::vector<const char*>& tags);
// Table sizes, for tests: capacity of the tag-text set and of the asset map (0 before creation).
int32_t TagManager_TextCapacity();
int32_t TagManager_AssetCapacity();
// Drops both tables and every run-time text (game end and tests).
void TagManager_Free();

#ifndef VX_BUILTIN
#define VX_BUILTIN(name) \
  void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
#endif

VX_BUILTIN(F_AssetAddTags);
VX_BUILTIN(F_AssetRemoveTags);
VX_BUILTIN(F_AssetHasTags);
VX_BUILTIN(F_AssetHasAnyTag);
VX_BUILTIN(F_AssetClearTags);
VX_BUILTIN(F_AssetGetTags);
VX_BUILTIN(F_TagGetAssetIds);
VX_BUILTIN(F_TagGetAssets);
