// The drawing area on the graphics device: the batch, the quad emitters, textures, render
// targets, the view and the image codecs, filled into the hooks the drawing code calls.
#include "draw/gfx_bridge.h"

#include <cstring>
#include <vector>

#include "draw/draw_batch.h"
#include "draw/draw_state.h"
#include "draw/embedded_images.h"
#include "draw/page_rect.h"
#include "draw/sprite.h"
#include "draw/sprite_draw.h"
#include "draw/sprite_runtime.h"
#include "draw/surface.h"
#include "draw/text.h"
#include "draw/texture_groups.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/image_codec.h"
#include "gfx/quad_emit.h"
#include "gfx/shader.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"


extern bool (*Draw_WritePng)(const char* path, const uint32_t* rgba, int32_t width, int32_t height);

namespace {


DeviceTexture* deviceOf(int32_t texture) {
  if (texture == kWhiteTexture) return TextureTable_GetDeviceTexture(WhitePixelTextureId());
  return texture >= 0 ? TextureTable_GetDeviceTexture(texture) : nullptr;
}

void* alloc(int32_t prim, int32_t texture, int32_t stride, int32_t n) {
  return VertexBatch_Alloc(prim, deviceOf(texture), static_cast<uint32_t>(stride), n);
}

void clear(uint32_t colour) {
  Gfx_Clear(colour, 1.0f, 0, 7);
}

bool textureSize(int32_t id, float* w, float* h) {
  DeviceTexture* t = TextureTable_GetDeviceTexture(id);
  if (!t) return false;
  *w = static_cast<float>(t->width);
  *h = static_cast<float>(t->height);
  return true;
}

bool textureInverse(int32_t id, float* iw, float* ih) {
  TextureTableEntry* e = TextureTable_GetEntry(id);
  if (!e) return false;
  *iw = e->invWidth;
  *ih = e->invHeight;
  return true;
}

TexturePageRect* mut(const TexturePageRect* p) {
  return const_cast<TexturePageRect*>(p);
}

bool pageQuad(const TexturePageRect* e, float ox, float oy, float x, float y, float xs, float ys, float rad,
              uint32_t colour, float alpha) {
  return EmitPageRectQuad(mut(e), ox, oy, x, y, xs, ys, rad, colour, alpha);
}
bool pagePart(const TexturePageRect* e, float l, float t, float w, float h, float x, float y, float xs, float ys,
              float rad, uint32_t colour, float alpha) {
  return EmitPageRectPartQuad(mut(e), l, t, w, h, x, y, xs, ys, rad, colour, alpha);
}
bool pageGeneral(const TexturePageRect* e, float l, float t, float w, float h, float x, float y, float xs,
                 float ys, float rad, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  return EmitPageRectGeneralQuad(mut(e), l, t, w, h, x, y, xs, ys, rad, c1, c2, c3, c4, alpha);
}
bool pageCorner(const TexturePageRect* e, const float xy[8], uint32_t colour, float alpha) {
  return EmitPageRectCornerQuad(mut(e), xy[0], xy[1], xy[2], xy[3], xy[4], xy[5], xy[6], xy[7], colour, alpha);
}
bool pagePlain(const TexturePageRect* e, float x, float y) {
  return EmitPageRectQuadPlain(mut(e), x, y);
}
bool pageTiled(const TexturePageRect* e, float ox, float oy, float x, float y, float xs, float ys, bool across,
               bool down, float vl, float vt, float vw, float vh, uint32_t colour, float alpha) {
  return EmitPageRectTiledQuads(mut(e), ox, oy, x, y, xs, ys, across, down, vl, vt, vw, vh, colour, alpha);
}

void quadColours(uint32_t colour, float alpha, uint32_t out[4]) {
  const uint32_t* c = Draw2D_QuadColours(colour, alpha);
  std::memcpy(out, c, 16);
}

int32_t textureFromPixels(int32_t w, int32_t h, const uint32_t* px) {
  return TextureTable_AddFromPixels(w, h, px, w * h * 4);
}

bool readPage(int32_t texture, int32_t x, int32_t y, int32_t w, int32_t h, std::vector<uint32_t>& out) {
  DeviceTexture* t = TextureTable_GetDeviceTexture(texture);
  if (!t || w <= 0 || h <= 0) return false;
  out.assign(static_cast<size_t>(w) * h, 0);
  return DeviceTexture_ReadPixels(t, x, y, w, h, out.data());
}

bool decodeImage(const uint8_t* bytes, size_t size, SpriteBitmap* out) {
  if (size > size_t(INT32_MAX)) return false;  // the decoders take an int32 size
  int32_t w = 0, h = 0;
  const uint8_t* px = nullptr;
  uint8_t* owned = nullptr;
  if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
    px = owned = JPEG_Decode(bytes, static_cast<int32_t>(size), &w, &h);
  // A GIF decodes straight into the bitmap: its logical screen can be far larger than its images.
  if (!px && size >= 4 && std::memcmp(bytes, "GIF8", 4) == 0 &&
      GIF_DecodeFirstFrameInto(bytes, static_cast<int32_t>(size), &out->pixels, &w, &h)) {
    out->width = w;
    out->height = h;
    return true;
  }
  bool png = false;
  if (!px) {
    px = PNG_Decode(bytes, static_cast<int32_t>(size), &w, &h, false);
    png = px != nullptr;
  }
  if (!px || w <= 0 || h <= 0) {
    if (png) PNG_FreeDecoder();
    delete[] owned;
    return false;
  }
  out->width = w;
  out->height = h;
  out->pixels.resize(static_cast<size_t>(w) * h);
  std::memcpy(out->pixels.data(), px, out->pixels.size() * 4);
  if (png) PNG_FreeDecoder();
  delete[] owned;
  return true;
}

bool writePng(const char* path, const uint32_t* rgba, int32_t w, int32_t h) {
  return write_png_file(path, reinterpret_cast<const uint8_t*>(rgba), w, h) != 0;
}

int32_t createTarget(int32_t w, int32_t h) {
  return TextureTable_AddRenderTarget(w, h, true, false, kTexFormatRGBA);
}
bool textureExists(int32_t tex) {
  return TextureTable_GetDeviceTexture(tex) != nullptr;
}
bool setTarget(int32_t slot, int32_t tex) {
  return RenderTarget_Set(slot, TextureTable_GetDeviceTexture(tex));
}
void getViewport(int32_t out[4]) {
  const GfxViewport& v = Gfx_Viewport();
  out[0] = v.x, out[1] = v.y, out[2] = v.w, out[3] = v.h;
}
void getViewArea(float out[5]) {
  const GfxViewArea& v = Gfx_ViewArea();
  out[0] = v.x, out[1] = v.y, out[2] = v.w, out[3] = v.h, out[4] = v.angle;
}
bool readPixels(int32_t tex, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t* out) {
  DeviceTexture* t = TextureTable_GetDeviceTexture(tex);
  return t && DeviceTexture_ReadPixels(t, x, y, w, h, out);
}
bool surfaceTextureSize(int32_t tex, int32_t* w, int32_t* h) {
  DeviceTexture* t = TextureTable_GetDeviceTexture(tex);
  if (!t) return false;
  *w = t->width;
  *h = t->height;
  return true;
}

void cullUpdate() {
  Gfx_UpdateCullBounds();
  const GfxIntRect& r = Gfx_CullRect();
  Sprite_Cull.left = r.left, Sprite_Cull.top = r.top, Sprite_Cull.right = r.right, Sprite_Cull.bottom = r.bottom;
}

void residencyFlush(int32_t id) {
  if (DeviceTexture* t = TextureTable_GetDeviceTexture(id)) DeviceTexture_Flush(t);
}
void residencyPrefetch(int32_t id) {
  if (DeviceTexture* t = TextureTable_GetDeviceTexture(id)) DeviceTexture_Prefetch(t);
}
bool residencyReady(int32_t id) {
  DeviceTexture* t = TextureTable_GetDeviceTexture(id);
  return t && (t->state & kTexResident) != 0;
}

bool screenRead(int32_t x, int32_t y, int32_t w, int32_t h, std::vector<uint32_t>* out) {
  VertexBatch_Flush();
  if (!FrameTarget) return false;
  out->assign(static_cast<size_t>(w) * h, 0);
  return DeviceTexture_ReadPixels(FrameTarget, x, y, w, h, out->data());
}
void frameSize(int32_t* w, int32_t* h) {
  *w = FrameTarget ? FrameTarget->width : 0;
  *h = FrameTarget ? FrameTarget->height : 0;
}

int32_t defaultSheet(bool dataFont, int32_t* w, int32_t* h) {
  std::vector<uint32_t> px = Text_DefaultSheetPixels(dataFont);
  *w = 256;
  *h = 128;
  if (dataFont) {
    // The data font's sheet is a PNG made a texture like any image file.
    std::vector<uint8_t> png;
    if (PNG_Encode(reinterpret_cast<const uint8_t*>(px.data()), 256, 128, &png)) {
      // The texture keeps the encoded bytes; its copy goes with it.
      auto* copy = new uint8_t[png.size()];
      std::memcpy(copy, png.data(), png.size());
      int32_t id = TextureTable_AddFromFile(copy, static_cast<int32_t>(png.size()));
      DeviceTexture* t = TextureTable_GetDeviceTexture(id);
      if (t && t->encoded == copy) {
        t->ownsEncoded = true;
        return id;
      }
      delete[] copy;
      if (id >= 0) TextureTable_Free(id);
    }
    return TextureTable_AddFromPixels(256, 128, px.data(), 256 * 128 * 4);
  }
  // The debug font draws from the overlay's sheet in the program's image block.
  EmbeddedImages_Ensure();
  if (DeviceTexture* t = EmbeddedImage_CreateTexture(kEmbeddedFontSheet)) return TextureTable_AddDeviceTexture(t, 256, 128);
  return TextureTable_AddFromPixels(256, 128, px.data(), 256 * 128 * 4);
}

}  // namespace

extern uint32_t (*Screen_ReadPixel)(int32_t x, int32_t y);

void Draw_InstallDevice() {
  Screen_ReadPixels = screenRead;
  Text_MakeDefaultSheet = defaultSheet;
  Screen_ReadPixel = Gfx_ReadBackbufferPixel;
  if (!Screen_Hooks.clientSize) Screen_Hooks.clientSize = frameSize;
  DrawBatch.alloc = alloc;
  DrawBatch.flush = VertexBatch_Flush;
  DrawBatch.clear = clear;
  DrawBatch.textureValid = TextureTable_IsValid;
  DrawBatch.textureSize = textureSize;
  DrawBatch.textureInverse = textureInverse;

  Emit.pageQuad = pageQuad;
  Emit.textureQuad = EmitTextureQuad;
  Emit.pagePart = pagePart;
  Emit.texturePart = EmitTexturePartQuad;
  Emit.pageGeneral = pageGeneral;
  Emit.textureGeneral = EmitTextureGeneralQuad;
  Emit.pageCorner = pageCorner;
  Emit.texturePlain = EmitTextureQuadPlain;
  Emit.pagePlain = pagePlain;
  Emit.textureTiled = EmitTextureTiledQuads;
  Emit.pageTiled = pageTiled;

  QuadDrawState qs;
  qs.quadColours = quadColours;
  qs.depth = [] { return DrawState.depth; };
  qs.alpha = DrawState_GetAlpha;
  qs.cornerIdMode = [] { return DrawState.cornerIds; };
  QuadEmit_SetDrawState(qs);

  Sprite_TextureFromPixels = textureFromPixels;
  Sprite_TextureFree = TextureTable_Free;
  Sprite_ReadPagePixels = readPage;
  Sprite_DecodeImage = decodeImage;
  Draw_WritePng = writePng;
  Sprite_Cull.update = cullUpdate;

  Surface_Device.hasDevice = Display_DeviceReady;
  Surface_Device.createTarget = createTarget;
  Surface_Device.freeTexture = TextureTable_Free;
  Surface_Device.textureExists = textureExists;
  Surface_Device.pushTarget = RenderTarget_Push;
  Surface_Device.popTarget = RenderTarget_Pop;
  Surface_Device.setTarget = setTarget;
  Surface_Device.getViewport = getViewport;
  Surface_Device.setViewport = Gfx_SetViewport;
  Surface_Device.getViewArea = getViewArea;
  Surface_Device.setViewArea = Gfx_SetViewArea;
  Surface_Device.markViewDirty = Gfx_MarkViewDirty;
  Surface_Device.flush = VertexBatch_Flush;
  Surface_Device.readPixels = readPixels;
  Surface_Device.textureSize = surfaceTextureSize;

  Texture_Residency.valid = TextureTable_IsValid;
  Texture_Residency.flush = residencyFlush;
  Texture_Residency.prefetch = residencyPrefetch;
  Texture_Residency.ready = residencyReady;

  // Texture values may name run-time page entries too.
  Shader_SetPageRectCheck(PageRect_IsKnown);
  DeviceTexture_SetGroupLookup([](int32_t id) -> const char* {
    const TextureGroupEntry* g = TextureGroup_FindByTexture(id);
    return g ? g->name : nullptr;
  });

  DisplayAreaHooks hooks;
  hooks.freeAllSurfaces = SurfaceTable_FreeAll;
  Display_SetAreaHooks(hooks);
  TextureTable_SetFreeAllHook(Surface_ResetAll);
}
