// The font table: fonts by index with their names. Slots are appended and never reused; a
// deleted font leaves its slot empty.
#pragma once

#include <cstdint>

class CFontAD;

void FontTable_Init();
// Reader of chunk FONT.
void FontTable_Load(uint32_t body, uint32_t length);
// A font from a TrueType or OpenType file; -1 when it cannot be made.
int32_t FontTable_AddFromFile(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last);
// -1 when the sprite font cannot be made.
int32_t FontTable_AddFromSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t FontTable_AddFromSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation);
bool FontTable_ReplaceFromSprite(int32_t font, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool FontTable_ReplaceFromSpriteExt(int32_t font, int32_t sprite, const char* map, bool proportional,
                                    int32_t separation);
bool FontTable_Delete(int32_t index);
CFontAD* FontTable_At(int32_t index);
bool FontTable_Contains(int32_t index);
int32_t FontTable_Find(const char* name);
const char* FontTable_NameOf(int32_t index);
int32_t FontTable_Count();
int32_t FontTable_CountLive();
void FontTable_ReleaseTextures();
