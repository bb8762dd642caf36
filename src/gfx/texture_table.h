// The texture table: every texture that scripts and drawing code name by id is a slot here.
// Slots are never moved or removed; a freed slot is reused by the next add, lowest first.
// Invariant: width x inverse width is the used fraction of the device texture (1 when the
// device texture has the image's size).
//
// TexturePageRect (one 22-byte TPAG record, eleven int16 little-endian, read in place):
//   0 source x, 2 source y, 4 source w, 6 source h   the packed image on its page
//   8 target x, 10 target y, 12 target w, 14 target h  where it sits in the untrimmed frame
//   16 frame w, 18 frame h                             the untrimmed size
//   20 texture index: the page number in the file, the texture id once the pages are loaded
#pragma once

#include <cstdint>

struct DeviceTexture;
class CBitmap32;

#pragma pack(push, 1)
struct TexturePageRect {
  int16_t srcX, srcY, srcW, srcH;
  int16_t tgtX, tgtY, tgtW, tgtH;
  int16_t frameW, frameH;
  int16_t texture;
};
#pragma pack(pop)
static_assert(sizeof(TexturePageRect) == 22);

struct TextureTableEntry {
  DeviceTexture* texture = nullptr;
  int16_t width = 0, height = 0;
  float invWidth = 0, invHeight = 0;
  bool inUse = false;
};

int32_t TextureTable_AllocSlot();
int32_t TextureTable_AddPage(const uint8_t* bytes, int32_t size, bool scalable);
int32_t TextureTable_AddFromPixels(int32_t width, int32_t height, const void* bytes, int32_t size);
int32_t TextureTable_AddFromBitmap(const CBitmap32* bitmap);
int32_t TextureTable_AddFromAlpha(int32_t width, int32_t height, const uint8_t* alpha);
int32_t TextureTable_AddRenderTarget(int32_t width, int32_t height, bool renderTarget, bool reserved, int32_t kind);
int32_t TextureTable_AddFromFile(const uint8_t* bytes, int32_t size);
int32_t TextureTable_AddDeviceTexture(DeviceTexture* t, int32_t width, int32_t height);
void TextureTable_Free(int32_t id);
void TextureTable_FreeAll();
void TextureTable_Clear();
bool TextureTable_IsValid(int32_t id);
TextureTableEntry* TextureTable_GetEntry(int32_t id);
DeviceTexture* TextureTable_GetDeviceTexture(int32_t id);
float TextureTable_GetUsedWidth(int32_t id);
float TextureTable_GetUsedHeight(int32_t id);
void TextureTable_Preload(int32_t id);
void TextureTable_SetPriority(int32_t id, int32_t priority);
void TextureTable_FlushAll(bool all);
void TextureTable_Shutdown();
int32_t TextureTable_Count();

// Called by TextureTable_FreeAll after the textures are gone (the surface table empties itself).
void TextureTable_SetFreeAllHook(void (*hook)());

// The pages of chunk TXTR: page number -> texture id.
int32_t TexturePages_Count();
int32_t TexturePages_TextureId(int32_t page);
void TexturePages_Reset();
// Reader of chunk TXTR (the TPAG chunk must have been read).
void TXTR_LoadPages(uint32_t body, uint32_t length);
