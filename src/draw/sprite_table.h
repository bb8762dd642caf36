// The sprite table: slots 0 .. count - 1 are the script-visible sprite ids. Slots are only ever
// appended; deleting a sprite leaves its slot empty. Names are found through a name map.
#pragma once

#include <cstdint>

class CSprite;

CSprite* SpriteTable_At(int32_t index);
bool SpriteTable_Contains(int32_t index);
// "<undefined>" when there is no sprite.
const char* SpriteTable_NameOf(int32_t index);
int32_t SpriteTable_Count();
int32_t SpriteTable_CountLive();
// -1 when no sprite has the name.
int32_t SpriteTable_Find(const char* name);
void SpriteTable_Clear();
void SpriteTable_FreeAll();
// Appends an empty sprite named "__newsprite<index>".
int32_t SpriteTable_NewSlot();
// Drops the last slot again (a failed add).
void SpriteTable_DropLast();
void SpriteTable_SetName(int32_t index, const char* name);
// Puts a new empty sprite into an empty slot; the slot's sprite (null outside the table).
CSprite* SpriteTable_EnsureSprite(int32_t index);
bool SpriteTable_Delete(int32_t index);
int32_t SpriteTable_Duplicate(int32_t index);
bool SpriteTable_Assign(int32_t destination, int32_t source);

// Reader of chunk SPRT.
void SpriteTable_Load(uint32_t body, uint32_t length);

// Fills the collision layer's sprite hooks and the asset lookup.
void Sprite_InstallHooks();
// Every sprite's frame textures and own page entries (graphics start-up).
void Sprite_InitTextures();
