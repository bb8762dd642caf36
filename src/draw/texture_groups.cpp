/*
 * Reads the embedded image and texture group chunks of the game data into two lists and answers
 * lookups by name or texture. Image entries point straight into the wad's memory, so they are good
 * only while it stays loaded. Groups must be read after the sprites, whose skeleton atlases add to
 * the texture lists, and remapped once the pages have their texture ids.
 */
#include "draw/skeleton_sprite.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "draw/texture_groups.h"

#include <cstring>

#include "draw/page_rect.h"
#include "world/game_wad.h"

TextureResidency Texture_Residency;

namespace {
std::vector<EmbeddedImageEntry>& images() {
  static auto* v = new std::vector<EmbeddedImageEntry>();
  return *v;
}
std::vector<TextureGroupEntry>& groups() {
  static auto* v = new std::vector<TextureGroupEntry>();
  return *v;
}

// The count comes first and the ids start 4 bytes after it; 4ull keeps the offset sum from
// wrapping at 32 bits.
std::vector<int32_t> readList(const GameWad& w, uint32_t offset) {
  std::vector<int32_t> out;
  uint32_t n = w.ListCount(offset);
  for (uint32_t i = 0; i < n; ++i) out.push_back(w.I32(offset + 4 + 4ull * i));
  return out;
}
}  // namespace

void TextureGroups_Clear() {
  images().clear();
  groups().clear();
}

// The old entries go first, so a refused version leaves the list empty.
bool EmbeddedImage_LoadChunk(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  images().clear();
  if (w.I32(body) != 1) return false;
  uint32_t n = w.U32(body + 4);
  // In 64 bits, so a huge count can't wrap past the test: 3 entries need 3 * 8 + 8 = 32 bytes.
  if (uint64_t(n) * 8 + 8 > length) w.Fail(body + 4, "embedded image list longer than its chunk");
  for (uint32_t i = 0; i < n; ++i) {
    const char* name = w.Text(w.U32(body + 8 + 8ull * i));
    uint32_t page = w.U32(body + 12 + 8ull * i);
    // Offset 0 means an entry without a page and is kept with a null one.
    if (page) w.need(page, sizeof(TexturePageRect));
    images().push_back({name, page ? reinterpret_cast<const TexturePageRect*>(w.base() + page) : nullptr});
  }
  return true;
}

// The result points into the list and ends with the next load or clear.
const EmbeddedImageEntry* EmbeddedImage_Find(const char* name, bool substring) {
  if (!name) return nullptr;
  for (const EmbeddedImageEntry& e : images()) {
    if (!e.name) continue;
    if (substring ? std::strstr(e.name, name) != nullptr : std::strcmp(e.name, name) == 0) return &e;
  }
  return nullptr;
}

bool TextureGroup_LoadChunk(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  groups().clear();
  if (w.I32(body) > 1) return false;
  uint32_t n = w.U32(body + 4);
  if (uint64_t(n) * 4 + 8 > length) w.Fail(body + 4, "texture group list longer than its chunk");
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t rec = w.U32(body + 8 + 4ull * i);
    w.need(rec, 24);
    TextureGroupEntry g;
    g.name = w.Text(w.U32(rec));
    g.textures = readList(w, w.U32(rec + 4));
    // Taken before the atlas textures are appended: 2 pages and 3 atlas textures give pageCount 2
    // and 5 textures, and the remap then leaves the last 3 alone.
    g.pageCount = static_cast<int32_t>(g.textures.size());
    g.sprites = readList(w, w.U32(rec + 8));
    g.skeletalSprites = readList(w, w.U32(rec + 12));
    g.fonts = readList(w, w.U32(rec + 16));
    g.tilesets = readList(w, w.U32(rec + 20));
    // The atlas pages of the group's skeletal sprites follow its page list (read after SPRT).
    for (int32_t id : g.skeletalSprites) {
      const CSprite* s = SpriteTable_At(id);
      if (!s || !s->skeleton) continue;
      const int32_t pages = SkeletonAtlas_PageCount(s->skeleton);
      for (int32_t p = 0; p < pages; ++p) g.textures.push_back(SkeletonAtlas_PageTexture(s->skeleton, p));
    }
    groups().push_back(std::move(g));
  }
  return true;
}

const TextureGroupEntry* TextureGroup_FindByName(const char* name) {
  if (!name) return nullptr;
  for (const TextureGroupEntry& g : groups())
    if (g.name && std::strcmp(g.name, name) == 0) return &g;
  return nullptr;
}

// Gives the first group in file order when several hold the texture.
const TextureGroupEntry* TextureGroup_FindByTexture(int32_t id) {
  for (const TextureGroupEntry& g : groups())
    for (int32_t t : g.textures)
      if (t == id) return &g;
  return nullptr;
}

// Run it once per load, since a second pass would take the new ids for page numbers. With
// pageTextures {7, 9}, page 1 becomes 9; a number outside the table stays as it is.
void TextureGroup_RemapPages(const std::vector<int32_t>& pageTextures) {
  for (TextureGroupEntry& g : groups())
    for (int32_t i = 0; i < g.pageCount; ++i) {
      int32_t& t = g.textures[static_cast<size_t>(i)];
      if (t >= 0 && t < static_cast<int32_t>(pageTextures.size())) t = pageTextures[static_cast<size_t>(t)];
    }
}
