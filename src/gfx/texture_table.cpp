/*
 * Keeps the textures that other code names by id in a vector of heap-allocated entries, the id
 * being the index. The add functions make or receive a device texture, take the lowest free slot
 * from TextureTable_AllocSlot and let finishAdd fill it and mark it used. Lookups go through
 * TextureTable_IsValid, so an id that is negative, past the end or freed yields null or a neutral
 * value. A second list, g_pages, maps page numbers to ids and is filled and reset on its own;
 * freeing textures does not change it.
 */
#include "gfx/texture_table.h"

#include <cstring>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/device_texture.h"

namespace {

std::vector<TextureTableEntry*> g_slots;
void (*g_freeAllHook)() = nullptr;
std::vector<int32_t> g_pages;
// All slots below this index are in use. A free therefore has to go through slotFreed, and
// emptying the table has to set it back to 0.
size_t g_freeHint = 0;

void slotFreed(size_t slot) {
  if (slot < g_freeHint) g_freeHint = slot;
}

// Last step of an add: only here does the slot become used. A width of 100 with an inverse of
// 1/128 records that the image covers 0.78125 of its texture.
int32_t finishAdd(int32_t slot, DeviceTexture* t, int32_t w, int32_t h, float iw, float ih) {
  TextureTableEntry* e = g_slots[size_t(slot)];
  if (t) t->textureId = slot;
  e->inUse = true;
  e->width = static_cast<int16_t>(w);
  e->height = static_cast<int16_t>(h);
  e->invWidth = iw;
  e->invHeight = ih;
  e->texture = t;
  return slot;
}

float inv(int32_t v) {
  return v ? 1.0f / float(v) : 0.0f;
}

}  // namespace

int32_t TextureTable_Count() {
  return static_cast<int32_t>(g_slots.size());
}

void TextureTable_SetFreeAllHook(void (*hook)()) {
  g_freeAllHook = hook;
}

// Marks nothing as used, so a second call before finishAdd returns the same slot.
int32_t TextureTable_AllocSlot() {
  // Every slot below the hint is in use, so the search starts there and still finds the lowest
  // free slot; a free lowers the hint again.
  for (size_t i = g_freeHint; i < g_slots.size(); ++i)
    if (!g_slots[i]->inUse) {
      g_freeHint = i;
      return static_cast<int32_t>(i);
    }
  g_freeHint = g_slots.size();
  g_slots.push_back(new TextureTableEntry);
  return static_cast<int32_t>(g_slots.size() - 1);
}

int32_t TextureTable_AddPage(const uint8_t* bytes, int32_t size, bool scalable) {
  TextureInfo info;
  DeviceTexture* t = DeviceTexture_CreateFromFile(bytes, size, &info, scalable);
  // Bytes that are neither kind of page make no texture and take no slot.
  if (!t) return -1;
  int32_t slot = TextureTable_AllocSlot();
  // Size and inverse both come from info, so the used fraction is 1 whatever size the device
  // texture was given.
  return finishAdd(slot, t, info.width, info.height, inv(info.width), inv(info.height));
}

int32_t TextureTable_AddFromPixels(int32_t width, int32_t height, const void* bytes, int32_t size) {
  DeviceTexture* t;
  // The byte count decides how the bytes are read: 64 x 32 with 8192 bytes is raw RGBA, any other
  // count goes to the file decoder.
  if (int64_t(size) == int64_t(width) * height * 4) {
    t = DeviceTexture_CreateFromRGBA(bytes, width, height, nullptr);
  } else {
    t = DeviceTexture_CreateFromFile(static_cast<const uint8_t*>(bytes), size, nullptr, false);
    if (!t) return -1;
  }
  int32_t slot = TextureTable_AllocSlot();
  return finishAdd(slot, t, width, height, inv(t->width), inv(t->height));
}

int32_t TextureTable_AddFromBitmap(const CBitmap32* b) {
  if (!b) return -1;
  return TextureTable_AddFromPixels(b->Width(), b->Height(), b->PixelData(), b->Width() * b->Height() * 4);
}

int32_t TextureTable_AddFromAlpha(int32_t width, int32_t height, const uint8_t* alpha) {
  if (width <= 0 || height <= 0 || !alpha) return -1;
  std::vector<uint32_t> rgba(size_t(width) * height);
  // White in the three low bytes, the alpha in the top one: 0x80 gives 0x80FFFFFF.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = 0xFFFFFFu | (uint32_t(alpha[i]) << 24);
  int32_t slot = TextureTable_AllocSlot();
  DeviceTexture* t = DeviceTexture_Create(width, height, 1, 0, kTexFormatRGBA);
  if (!DeviceTexture_UpdatePixels(t, width, height, rgba.data())) {
    DeviceTexture_Free(t);
    // The slot goes back as free, so a failed add uses up no id.
    g_slots[size_t(slot)]->inUse = false;
    slotFreed(size_t(slot));
    return -1;
  }
  return finishAdd(slot, t, width, height, inv(t->width), inv(t->height));
}

int32_t TextureTable_AddRenderTarget(int32_t width, int32_t height, bool renderTarget, bool, int32_t) {
  int32_t slot = TextureTable_AllocSlot();
  uint32_t flags = 0;
  if (renderTarget) flags = kTexCreateExact | (DeviceTexture_SurfaceDepth() ? kTexCreateDepth : 0);
  DeviceTexture* t = DeviceTexture_Create(width, height, 1, flags, kTexFormatRGBA);
  if (!renderTarget && t->cpuCopy) std::memset(t->cpuCopy, 0, size_t(t->width) * t->height * 4);
  return finishAdd(slot, t, width, height, inv(t->width), inv(t->height));
}

int32_t TextureTable_AddFromFile(const uint8_t* bytes, int32_t size) {
  return TextureTable_AddPage(bytes, size, false);
}

int32_t TextureTable_AddDeviceTexture(DeviceTexture* t, int32_t width, int32_t height) {
  int32_t slot = TextureTable_AllocSlot();
  return finishAdd(slot, t, width, height, inv(width), inv(height));
}

bool TextureTable_IsValid(int32_t id) {
  return id >= 0 && size_t(id) < g_slots.size() && g_slots[size_t(id)]->inUse;
}

TextureTableEntry* TextureTable_GetEntry(int32_t id) {
  return TextureTable_IsValid(id) ? g_slots[size_t(id)] : nullptr;
}

DeviceTexture* TextureTable_GetDeviceTexture(int32_t id) {
  return TextureTable_IsValid(id) ? g_slots[size_t(id)]->texture : nullptr;
}

// An unknown id counts as fully used and gives 1.
float TextureTable_GetUsedWidth(int32_t id) {
  const TextureTableEntry* e = TextureTable_GetEntry(id);
  return e ? float(e->width) * e->invWidth : 1.0f;
}

float TextureTable_GetUsedHeight(int32_t id) {
  const TextureTableEntry* e = TextureTable_GetEntry(id);
  return e ? float(e->height) * e->invHeight : 1.0f;
}

void TextureTable_Preload(int32_t id) {
  (void)TextureTable_IsValid(id);
}

void TextureTable_SetPriority(int32_t id, int32_t) {
  (void)TextureTable_IsValid(id);
}

// Freeing an id twice does nothing. The entry itself stays in the vector, so other ids keep their
// meaning and this one can be handed out again.
void TextureTable_Free(int32_t id) {
  if (!TextureTable_IsValid(id)) return;
  TextureTableEntry* e = g_slots[size_t(id)];
  if (e->texture) DeviceTexture_Free(e->texture);
  e->texture = nullptr;
  e->inUse = false;
  slotFreed(size_t(id));
}

void TextureTable_FreeAll() {
  for (TextureTableEntry* e : g_slots) {
    if (e->inUse && e->texture) DeviceTexture_Free(e->texture);
    delete e;
  }
  g_slots.clear();
  g_freeHint = 0;
  // Runs last, when the table is already empty, so the hook finds no valid id.
  if (g_freeAllHook) g_freeAllHook();
}

void TextureTable_Clear() {
  for (TextureTableEntry* e : g_slots) delete e;
  g_slots.clear();
  g_freeHint = 0;
}

// Walks the list of device textures, not the slots. Those marked kTexKeep are skipped unless all
// is set.
void TextureTable_FlushAll(bool all) {
  for (DeviceTexture* t = DeviceTexture_All(); t; t = t->next) {
    if (!all && (t->state & kTexKeep)) continue;
    DeviceTexture_Flush(t);
  }
}

void TextureTable_Shutdown() {
  TextureTable_FreeAll();
}

int32_t TexturePages_Count() {
  return static_cast<int32_t>(g_pages.size());
}

// Gives -1 for a page number out of range, and also for a page that TXTR_LoadPages could make no
// texture from.
int32_t TexturePages_TextureId(int32_t page) {
  return (page >= 0 && size_t(page) < g_pages.size()) ? g_pages[size_t(page)] : -1;
}

void TexturePages_Reset() {
  g_pages.clear();
}

// The chunk reader fills the page list.
void TexturePages_Set(std::vector<int32_t> pages) {
  g_pages = std::move(pages);
}
