// Texture groups (chunk TGIN) and named texture-page entries (chunk EMBI).
//
// EMBI: i32 version (must be 1), u32 count, count x (name offset, page-entry offset).
// TGIN: i32 version (0 or 1), u32 count, count x group offset. Group: offsets of the name and of
// five lists (pages, sprites, skeletal sprites, fonts, tile sets), each a u32 count and ids.
#pragma once

#include <cstdint>
#include <vector>

struct TexturePageRect;

struct EmbeddedImageEntry {
  const char* name;
  const TexturePageRect* page;
};
struct TextureGroupEntry {
  const char* name = nullptr;
  std::vector<int32_t> textures;  // page numbers, texture ids once the pages are loaded
  int32_t pageCount = 0;          // how many of textures came from the page list
  std::vector<int32_t> sprites, skeletalSprites, fonts, tilesets;
};

bool EmbeddedImage_LoadChunk(uint32_t body, uint32_t length);
// substring: the first entry whose name contains name; else an exact match.
const EmbeddedImageEntry* EmbeddedImage_Find(const char* name, bool substring);
bool TextureGroup_LoadChunk(uint32_t body, uint32_t length);
const TextureGroupEntry* TextureGroup_FindByName(const char* name);
const TextureGroupEntry* TextureGroup_FindByTexture(int32_t id);
// Page numbers to texture ids, with the ids the pages received.
void TextureGroup_RemapPages(const std::vector<int32_t>& pageTextures);
void TextureGroups_Clear();

// Texture residency on the device; null: every texture counts as resident and nothing is done.
struct TextureResidency {
  bool (*valid)(int32_t id) = nullptr;
  void (*flush)(int32_t id) = nullptr;
  void (*prefetch)(int32_t id) = nullptr;
  bool (*ready)(int32_t id) = nullptr;
};
extern TextureResidency Texture_Residency;
