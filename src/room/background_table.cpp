/*
 * Holds the background images and their names in parallel vectors indexed by background number.
 * BGND_Load fills them from the game file, and Background_InitTextures then turns the loaded
 * images into textures. Lookups test the image pointer before they touch a name, so an empty or
 * out-of-range index reads as absent.
 */
#include "room/background_table.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "draw/background.h"
#include "world/game_wad.h"

namespace {

std::vector<std::unique_ptr<BackgroundImage>> g_images;
std::vector<std::string> g_names;
std::vector<bool> g_named;

}  // namespace

void BackgroundTable_Reset() {
  g_images.clear();
  g_names.clear();
  g_named.clear();
}

void BGND_Load(uint32_t body, uint32_t) {
  const GameWad& w = TheGameWad();
  uint32_t n = w.ListCount(body);
  BackgroundTable_Reset();
  g_images.resize(n);
  g_names.resize(n);
  g_named.resize(n, false);
  for (uint32_t i = 0; i < n; ++i) {
    // The offsets follow the 4-byte count: for i = 2 the offset is read at body + 12.
    uint32_t entry = w.U32(body + 4 + 4ull * i);
    if (!entry) continue;
    auto img = std::make_unique<BackgroundImage>();
    img->LoadFromChunk(entry);
    // A frame table must lie inside the file: it is read on every tilemap draw.
    if (img->frameList) {
      int64_t count = int64_t(img->further[2]) * int64_t(img->further[1]);
      // This bound keeps the table's byte size, count * 4, within 32 bits.
      if (img->further[1] < 0 || img->further[2] < 0 || count > int64_t(UINT32_MAX / 4))
        w.Fail(entry + 44, "bad tile frame table");
      w.need(img->frameList, static_cast<uint64_t>(count) * 4);
    }
    g_images[i] = std::move(img);
    g_names[i] = w.TextOr(w.U32(entry), "");
    g_named[i] = true;
  }
}

void Background_InitTextures() {
  for (auto& img : g_images) {
    if (!img) continue;
    img->CreateTexture();
    img->MakePageFromTexture();
  }
}

BackgroundImage* BackgroundTable_Get(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(g_images.size())) return nullptr;
  return g_images[index].get();
}

bool BackgroundTable_Has(int32_t index) {
  return BackgroundTable_Get(index) != nullptr;
}

int32_t BackgroundTable_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_images.size(); ++i) {
    if (g_images[i] && g_named[i] && g_names[i] == name) return static_cast<int32_t>(i);
  }
  return -1;
}

const char* BackgroundTable_Name(int32_t index) {
  if (!BackgroundTable_Has(index)) return "<undefined>";
  return g_names[index].c_str();
}

int32_t BackgroundTable_Count() {
  return static_cast<int32_t>(g_images.size());
}

// The names stay behind, but with no images left Has, Find and Name no longer reach them.
void BackgroundTable_ClearImages() {
  g_images.clear();
}

void BackgroundTable_FreeAll() {
  BackgroundTable_Reset();
}

bool Tileset_Get(int32_t index, TilesetInfo* out) {
  BackgroundImage* img = BackgroundTable_Get(index);
  if (!img) return false;
  *out = TilesetInfo{};
  out->columns = img->further[0];
  out->framesPerTile = img->further[1];
  out->tileCount = img->further[2];
  out->frameLength = img->wide;
  // frames stays null when the offset is 0 or leads outside the file, so callers must test it
  // before Frame(), which reads through it unchecked.
  if (img->frameList && IsInGameWad(TheGameWad().base() + img->frameList))
    out->frames = TheGameWad().base() + img->frameList;
  return true;
}
