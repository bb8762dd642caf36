// The background table: background images (legacy backdrops and tile sets) by index, with
// their names. BGND: a count, then that many entry offsets (0 leaves the index empty).
#pragma once

#include <cstdint>
#include <cstring>

class BackgroundImage;

void BackgroundTable_Reset();
void BGND_Load(uint32_t body, uint32_t length);
void Background_InitTextures();
BackgroundImage* BackgroundTable_Get(int32_t index);
bool BackgroundTable_Has(int32_t index);
int32_t BackgroundTable_Find(const char* name);
const char* BackgroundTable_Name(int32_t index);
int32_t BackgroundTable_Count();
void BackgroundTable_ClearImages();
void BackgroundTable_FreeAll();
// Tile-set view of a background: columns, frames per tile, tile count and the frame table
// (tile count x frames per tile words, or null).
struct TilesetInfo {
  int32_t columns = 0, framesPerTile = 0, tileCount = 0;
  const uint8_t* frames = nullptr;  // little-endian words in the data file
  int64_t frameLength = 0;
  int32_t Frame(int64_t i) const {
    int32_t v;
    std::memcpy(&v, frames + 4 * i, 4);
    return v;
  }
};
bool Tileset_Get(int32_t index, TilesetInfo* out);
