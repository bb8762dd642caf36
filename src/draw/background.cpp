/*
 * Loads a background picture from a data-file entry or builds a page record from a bitmap's
 * texture, then passes drawing on to the renderer's hooks. A page rectangle takes precedence over
 * the bare texture id in all three render calls and in GetTexturePage. The page either points into
 * the loaded data file or is an allocated one, and ownsPage tells which. CreateTexture has to run
 * before MakePageFromTexture, because the page record copies the texture id as it is at that
 * moment.
 */
#include "draw/background.h"

#include "draw/sprite_draw.h"
#include "world/game_header.h"
#include "world/game_wad.h"

void BackgroundImage::Free() {
  delete bitmap;
  bitmap = nullptr;
  width = height = 0;
  transparent = smooth = preload = false;
  // A page inside the data file belongs to that file, so just an owned page is deleted, and it is
  // unregistered while its address is still valid.
  if (ownsPage) {
    PageRect_UnregisterOwned(page);
    delete page;
  }
  page = nullptr;
  ownsPage = false;
  ReleaseTexture();
  tileWidth = tileHeight = borderX = borderY = 0;
  further[0] = 0;
}

// Starts from Free, so ownsPage is false when page is pointed into the file's bytes. The data file
// must stay loaded for as long as that page is in use.
bool BackgroundImage::LoadFromChunk(uint32_t entry) {
  const GameWad& w = TheGameWad();
  Free();
  w.need(entry, 24);
  uint32_t pageOff = w.U32(entry + 16);
  // Offset 0 means no page entry: page stays null and the size stays 0 by 0.
  if (pageOff) {
    w.need(pageOff, sizeof(TexturePageRect));
    page = reinterpret_cast<const TexturePageRect*>(w.base() + pageOff);
    width = page->frameW;
    height = page->frameH;
  }
  transparent = w.U32(entry + 4) != 0;
  smooth = w.U32(entry + 8) != 0;
  preload = w.U32(entry + 12) != 0;
  if (GameHeader().majorVersion >= 2 && w.I32(entry + 20) >= 2) {
    w.need(entry, 64);
    tileWidth = w.I32(entry + 24);
    tileHeight = w.I32(entry + 28);
    borderX = w.I32(entry + 32);
    borderY = w.I32(entry + 36);
    for (int i = 0; i < 3; ++i) further[i] = w.I32(entry + 40 + 4u * i);
    // The low half comes first: words 1 and 2 give 0x200000001.
    wide = static_cast<int64_t>(uint64_t(w.U32(entry + 56)) | (uint64_t(w.U32(entry + 60)) << 32));
    frameList = entry + 64;
  }
  return true;
}

void BackgroundImage::CreateTexture() {
  ReleaseTexture();
  if (bitmap && Sprite_TextureFromPixels)
    texture = Sprite_TextureFromPixels(bitmap->width, bitmap->height, bitmap->pixels.data());
}

void BackgroundImage::MakePageFromTexture() {
  // A page that came from the file is kept; an owned one is rebuilt with the current bitmap size
  // and texture id.
  if (page && !ownsPage) return;
  if (ownsPage) {
    PageRect_UnregisterOwned(page);
    delete page;
    page = nullptr;
    ownsPage = false;
  }
  // Without a bitmap there is no size to cover: the record stays without an entry.
  if (!bitmap) return;
  auto* p = new TexturePageRect{};
  p->srcW = p->tgtW = p->frameW = static_cast<int16_t>(bitmap->width);
  p->srcH = p->tgtH = p->frameH = static_cast<int16_t>(bitmap->height);
  p->texture = static_cast<int16_t>(texture);
  page = p;
  ownsPage = true;
  PageRect_RegisterOwned(p);
}

// Resetting the id to -1 makes a second call harmless.
void BackgroundImage::ReleaseTexture() {
  if (texture >= 0 && Sprite_TextureFree) Sprite_TextureFree(texture);
  texture = -1;
}

// Draw2D_PrimitiveBegin takes this value and tells an id from an address itself.
int64_t BackgroundImage::GetTexturePage() const {
  if (page) return static_cast<int64_t>(reinterpret_cast<intptr_t>(page));
  return texture;
}

bool BackgroundImage::RenderGeneral(float left, float top, float w, float h, float x, float y, float xs, float ys,
                                    float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                    float alpha) const {
  // The hooks take radians: 90 degrees become about 1.5708. An unset hook makes the call return
  // false.
  float rad = angle * 3.1415927f / 180.0f;
  if (page) return Emit.pageGeneral && Emit.pageGeneral(page, left, top, w, h, x, y, xs, ys, rad, c1, c2, c3, c4, alpha);
  return Emit.textureGeneral && Emit.textureGeneral(texture, left, top, w, h, x, y, xs, ys, rad, c1, c2, c3, c4, alpha);
}

bool BackgroundImage::RenderPart(float left, float top, float w, float h, float x, float y, float xs, float ys,
                                 uint32_t colour, float alpha) const {
  if (page) return Emit.pagePart && Emit.pagePart(page, left, top, w, h, x, y, xs, ys, 0, colour, alpha);
  return Emit.texturePart && Emit.texturePart(texture, left, top, w, h, x, y, xs, ys, 0, colour, alpha);
}

bool BackgroundImage::RenderTiled(float x, float y, float xs, float ys, bool across, bool down, float vl, float vt,
                                  float vw, float vh, uint32_t colour, float alpha) const {
  if (page) return Emit.pageTiled && Emit.pageTiled(page, 0, 0, x, y, xs, ys, across, down, vl, vt, vw, vh, colour, alpha);
  return Emit.textureTiled && Emit.textureTiled(texture, 0, 0, x, y, xs, ys, across, down, vl, vt, vw, vh, colour, alpha);
}
