// The surface rows of the Graphic group, the drawing of surfaces and the surface forms of the
// sprite rows.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "core/console.h"
#include "core/float_int.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "draw/draw_batch.h"
#include "draw/draw_builtins.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/sprite_draw.h"
#include "draw/sprite_runtime.h"
#include "draw/sprite_table.h"
#include "draw/surface.h"
#include "gfx/device_texture.h"
#include "gfx/quad_emit.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "script/builtin_vars_registry.h"
#include "script/builtins_debug.h"
#include "script/builtins_rows.h"
#include "world/room.h"

// Takes rows without padding, width pixels each. While it is null, the save functions here write
// nothing and report nothing.
bool (*Draw_WritePng)(const char* path, const uint32_t* rgba, int32_t width, int32_t height) = nullptr;
// The room renderer's pending resize of the application surface.
void (*Draw_ApplicationSurfaceResize)(int32_t width, int32_t height) = nullptr;

ScreenHooks Screen_Hooks;
bool (*Screen_ReadPixels)(int32_t, int32_t, int32_t, int32_t, std::vector<uint32_t>*) = nullptr;
uint32_t (*Screen_ReadPixel)(int32_t x, int32_t y) = nullptr;

namespace {

// Gives each script function the common signature. Most bodies read args without looking at argc,
// so the caller must supply as many arguments as the body indexes.
#define BI(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

float F(const RValue* a, int i) {
  return RValue_ArgFloat(a, i);
}
int32_t I(const RValue* a, int i) {
  return RValue_ArgInt32(a, i);
}
void Real(RValue& r, double v) {
  Builtin_SetReal(r, v);
}

// Raises the error itself and then returns false, so callers just return; their result keeps
// whatever it held on entry.
bool Exists(int32_t id) {
  if (SurfaceTable_Contains(id)) return true;
  Runtime_FatalError("Trying to use non-existing surface.");
  return false;
}

BI(F_SurfaceCreate) {
  int32_t w = I(args, 0), h = I(args, 1);
  if (w == 0 || h == 0) Runtime_FatalError("Can't create a surface with either a width or height of 0");
  // Passing -1 asks the surface table for a fresh id instead of re-creating an existing surface.
  const int32_t id = Surface_Create(w, h, -1);
  Real(result, id);
  Debug_LogEvent(4, "Create %ix%i surface (id %i)", w, h, id);
}
BI(F_SurfaceCreateExt) {
  // Set before the error is raised, so the script result is -1 if execution continues.
  Real(result, -1);
  Runtime_FatalError("surface_create_ext() not supported");
}
BI(F_SurfaceFree) {
  int32_t id = I(args, 0);
  // Negative ids must leave before the stack test: empty target slots hold -1, so
  // Surface_IsOnStack(-1) would report a surface in use.
  if (id < 0) return;
  if (Surface_IsOnStack(id)) {
    Runtime_FatalError(
        "Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface "
        "stack.");
    return;
  }
  // Without force, the application surface is left alone.
  Surface_Free(id, false);
  Debug_LogEvent(4, "Free surface (id %i)", id);
}
BI(F_SurfaceResize) {
  int32_t id = I(args, 0), w = I(args, 1), h = I(args, 2);
  // Both ends are allowed: 1 and 8192 pass, 0 and 8193 are refused.
  if (w < 1 || w > 8192 || h < 1 || h > 8192) {
    Runtime_FatalError("Invalid surface dimensions");
    return;
  }
  // The application surface is not resized here but handed to the hook as a request, so its size
  // need not have changed when this returns 1.
  if (id == ApplicationSurface) {
    if (Draw_ApplicationSurfaceResize) Draw_ApplicationSurfaceResize(w, h);
    Real(result, 1);
    return;
  }
  if (!SurfaceTable_Contains(id)) {
    Runtime_FatalError("Surface does not exist");
    return;
  }
  // A surface that is on the target stack makes Surface_Resize raise its own error and return
  // false, and the result is then not set.
  if (Surface_Resize(id, w, h)) {
    Real(result, 1);
    Debug_LogEvent(4, "Resize surface to %ix%i (id %i)", w, h, id);
  }
}
BI(F_SurfaceExists) { Real(result, SurfaceTable_Contains(I(args, 0)) ? 1 : 0); }
BI(F_SurfaceGetWidth) { Real(result, Surface_GetWidth(I(args, 0))); }
BI(F_SurfaceGetHeight) { Real(result, Surface_GetHeight(I(args, 0))); }
BI(F_SurfaceGetTexture) {
  int32_t t = Surface_GetTexture(I(args, 0));
  // The fields are written by hand below, so whatever the result held must be released first.
  RValue_Release(&result);
  if (t < 0) {
    result = RValue_Real(-1);
    return;
  }
  // The value is marked as a pointer, but what it carries is the texture id as an integer; it must
  // not be dereferenced.
  result.i64 = t;
  result.flags = 0;
  result.kind = VALUE_PTR;
}
BI(F_SurfaceSetTarget) { Real(result, Surface_PushTarget(0, I(args, 0)) ? 1 : 0); }
BI(F_SurfaceSetTargetExt) {
  int32_t slot = I(args, 0), id = I(args, 1);
  // The cast lets one upper-bound test catch negative slots as well: -1 becomes 4294967295, which
  // Surface_PushTarget refuses as greater than 3.
  Real(result, Surface_PushTarget(static_cast<uint32_t>(slot), id) ? 1 : 0);
}
BI(F_SurfaceResetTarget) { Real(result, Surface_PopTarget() ? 1 : 0); }
BI(F_SurfaceGetTarget) { Real(result, Surface_GetTarget()); }
BI(F_SurfaceGetTargetExt) { Real(result, Surface_GetTargetExt(I(args, 0))); }
// The script passes "disable" while the flag stores "enabled", so it is inverted here and again in
// F_SurfaceGetDepthDisable.
BI(F_SurfaceDepthDisable) { Surface_DepthEnabled = !RValue_ArgBool(args, 0); }
BI(F_SurfaceGetDepthDisable) { Real(result, Surface_DepthEnabled ? 0 : 1); }

// A point outside the surface, or a failed read, gives 0, which a script cannot tell from a
// transparent black pixel.
uint32_t Pixel(int32_t id, int32_t x, int32_t y) {
  SurfaceBlock b = Surface_ReadBlock(id, x, y, 1, 1);
  return b.pixels.empty() ? 0 : b.pixels[0];
}
BI(F_SurfaceGetPixelExt) {
  int32_t id = I(args, 0), x = I(args, 1), y = I(args, 2);
  if (!Exists(id)) return;
  // The pixel is unsigned and a double holds each 32-bit value exactly, so a high alpha does not
  // turn the result negative.
  Real(result, static_cast<double>(Pixel(id, x, y)));
}
BI(F_SurfaceGetPixel) {
  int32_t id = I(args, 0), x = I(args, 1), y = I(args, 2);
  if (!Exists(id)) return;
  // Alpha sits in the top byte and is masked off: 0x80112233 is returned as 0x112233.
  Real(result, static_cast<double>(Pixel(id, x, y) & 0xFFFFFF));
}
void Save(int32_t id, const std::string& file, int32_t x, int32_t y, int32_t w, int32_t h) {
  SurfaceBlock b = Surface_ReadBlock(id, x, y, w, h);
  // The block's own size is used, not the requested one, because a very large rectangle comes back
  // clipped and its rows are then shorter than w.
  if (!b.pixels.empty() && Draw_WritePng) Draw_WritePng(file.c_str(), b.pixels.data(), b.width, b.height);
}
BI(F_SurfaceSave) {
  int32_t id = I(args, 0);
  std::string file = RValue_ArgString(args, 1);
  if (!Exists(id)) return;
  Save(id, file, 0, 0, Surface_GetWidth(id), Surface_GetHeight(id));
}
BI(F_SurfaceSavePart) {
  int32_t id = I(args, 0);
  std::string file = RValue_ArgString(args, 1);
  if (!Exists(id)) return;
  Save(id, file, I(args, 2), I(args, 3), I(args, 4), I(args, 5));
}

// Draws a rectangle of the source's texture onto the destination, keeping both stacks as found:
// blending follows the destination id (off only for surface 0), the depth test is off.
void Copy(int32_t dst, float x, float y, int32_t src, float sx, float sy, float w, float h) {
  // A surface copied onto itself would be read while it is drawn into: its rectangle is read back
  // first and drawn from a texture of its own.
  int32_t scratch = -1;
  if (src == dst) {
    const int32_t ix = Float_ToInt32(sx), iy = Float_ToInt32(sy), iw = Float_ToInt32(w), ih = Float_ToInt32(h);
    SurfaceBlock b = Surface_ReadBlock(src, ix, iy, iw, ih);
    // Nothing was read, for instance because the rectangle misses the surface, so there is nothing
    // to draw and no state has been touched yet.
    if (b.pixels.empty()) return;
    scratch = TextureTable_AddFromPixels(b.width, b.height, b.pixels.data(), b.width * b.height * 4);
    if (scratch < 0) return;
    // A rectangle too large to pad comes back clipped to the surface: drawn where that part lies.
    if (b.width != iw || b.height != ih) {
      // Moves the destination by the columns cut off at the left. With sx = -5 and a width of
      // 20000 on a surface 8192 wide, the block starts at column 0 and x grows by 5; with sx = 10
      // the shift is 0. The 64-bit subtraction also copes with the lowest 32-bit value.
      x += static_cast<float>(std::max(ix, 0) - int64_t(ix));
      y += static_cast<float>(std::max(iy, 0) - int64_t(iy));
    }
    // The scratch texture holds just the rectangle, so the source now starts at its corner.
    sx = sy = 0;
    w = static_cast<float>(b.width), h = static_cast<float>(b.height);
  }
  // Pushed only after the self-copy was read back. From here on, the exit must undo the push, the
  // render states and the scratch texture; on failure only the scratch texture exists.
  if (!Surface_PushTarget(0, dst)) {
    if (scratch >= 0) TextureTable_Free(scratch);
    return;
  }
  RenderState_PushStack(g_RenderStates);
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, static_cast<uint32_t>(dst));
  RenderState_Set(g_RenderStates, RS_ZENABLE, 0);
  const int32_t texture = scratch >= 0 ? scratch : Surface_GetTexture(src);
  // A source without a usable device texture skips only the drawing; the restoring steps after
  // this block still run.
  if (DeviceTexture* t = TextureTable_GetDeviceTexture(texture); t && t->width > 0 && t->height > 0) {
    // Quads batched earlier belong to the matrices still in force, so they are drawn before those
    // are replaced.
    VertexBatch_Flush();
    float world[16], view[16], projection[16];
    Gfx_GetMatrix(2, world), Gfx_GetMatrix(0, view), Gfx_GetMatrix(1, projection);
    // The copy covers the destination as a whole, whatever camera the game has active.
    if (Surface_Camera.copyMatrices)
      Surface_Camera.copyMatrices(0, 0, static_cast<float>(Surface_GetWidth(dst)),
                                  static_cast<float>(Surface_GetHeight(dst)), 0);
    // Texture coordinates are fractions of the device texture's size: sx = 16 and w = 32 on a
    // texture 128 wide run from 0.125 to 0.375.
    const float tw = static_cast<float>(t->width), th = static_cast<float>(t->height);
    EmitDeviceTextureQuad(t, x, y, x + w, y, x + w, y + h, x, y + h, sx / tw, sy / th, (sx + w) / tw, (sy + h) / th,
                          0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    // The copy is still only batched; it must be drawn before the saved matrices return, or it
    // would be placed by the game's camera.
    VertexBatch_Flush();
    Gfx_SetMatrix(2, world), Gfx_SetMatrix(0, view), Gfx_SetMatrix(1, projection);
    const GfxViewport vp = Gfx_Viewport();
    Gfx_ApplyViewport(vp.x, vp.y, vp.w, vp.h);
  }
  // Undone in reverse order of setting up. The scratch texture goes last, when the flush above has
  // already drawn from it.
  RenderState_PopStack(g_RenderStates);
  Surface_PopTarget();
  if (scratch >= 0) TextureTable_Free(scratch);
}
BI(F_SurfaceCopy) {
  int32_t dst = I(args, 0);
  float x = F(args, 1), y = F(args, 2);
  int32_t src = I(args, 3);
  if (!Exists(dst) || !Exists(src)) return;
  // The whole source, at its own size.
  Copy(dst, x, y, src, 0, 0, static_cast<float>(Surface_GetWidth(src)), static_cast<float>(Surface_GetHeight(src)));
}
BI(F_SurfaceCopyPart) {
  int32_t dst = I(args, 0);
  float x = F(args, 1), y = F(args, 2);
  int32_t src = I(args, 3);
  if (!Exists(dst) || !Exists(src)) return;
  Copy(dst, x, y, src, F(args, 4), F(args, 5), F(args, 6), F(args, 7));
}

// ---- the screen ----
void SaveScreen(const std::string& file, int32_t x, int32_t y, int32_t w, int32_t h) {
  std::vector<uint32_t> px;
  // A failed or empty read leaves without writing a file.
  if (w <= 0 || h <= 0 || !Screen_ReadPixels || !Screen_ReadPixels(x, y, w, h, &px) || px.empty()) return;
  for (uint32_t& p : px) p |= 0xFF000000u;  // saved fully opaque
  if (Draw_WritePng) Draw_WritePng(file.c_str(), px.data(), w, h);
}
// Without the hook the outputs are not written, so callers start them at 0; the screen saves then
// find an empty area and do nothing.
void ClientSize(int32_t* w, int32_t* h) {
  if (Screen_Hooks.clientSize) Screen_Hooks.clientSize(w, h);
}
BI(F_ScreenSave) {
  std::string file = RValue_ArgString(args, 0);
  int32_t l = 0, t = 0, r = 0, b = 0;
  // The hook gives edges, not a size: left 100 and right 900 make a picture 800 wide. Without it
  // the whole client area is taken from its top left corner.
  if (Screen_Hooks.letterbox) {
    Screen_Hooks.letterbox(&l, &t, &r, &b);
  } else {
    ClientSize(&r, &b);
  }
  SaveScreen(file, l, t, r - l, b - t);
}
BI(F_ScreenSavePart) {
  std::string file = RValue_ArgString(args, 0);
  int32_t x = I(args, 1), y = I(args, 2), w = I(args, 3), h = I(args, 4);
  // A start left of the window is moved to 0 and the width loses the same amount: x = -10, w = 50
  // becomes x = 0, w = 40. The width must be adjusted first, while x is still negative.
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  int32_t cw = 0, ch = 0;
  ClientSize(&cw, &ch);
  // Cuts the rectangle at the right edge. A start beyond the window makes the width negative, and
  // the test below then saves nothing.
  w = std::min(w, cw - x);
  h = std::min(h, ch - y);
  if (w > 0 && h > 0) SaveScreen(file, x, y, w, h);
}
uint32_t PixelAt(const RValue* args) {
  float x = F(args, 0), y = F(args, 1);
  // Used as they are when no mapping hook is set: room positions then count as window positions,
  // with the fraction dropped.
  int32_t wx = static_cast<int32_t>(x), wy = static_cast<int32_t>(y);
  if (Screen_Hooks.roomToWindow) Screen_Hooks.roomToWindow(x, y, &wx, &wy);
  return Screen_ReadPixel ? Screen_ReadPixel(wx, wy) : 0;
}
BI(F_DrawGetPixelExt) { Real(result, static_cast<double>(PixelAt(args))); }
BI(F_DrawGetPixel) { Real(result, static_cast<double>(PixelAt(args) & 0xFFFFFF)); }

// ---- drawing surfaces ----
BI(F_DrawSurface) {
  int32_t id = I(args, 0);
  if (!Exists(id)) return;
  if (Emit.texturePlain) Emit.texturePlain(Surface_GetTexture(id), F(args, 1), F(args, 2));
}
BI(F_DrawSurfaceExt) {
  int32_t id = I(args, 0);
  if (!Exists(id)) return;
  // The script's angle is in degrees and the emitter gets radians: 90 becomes about 1.5708.
  if (Emit.textureQuad)
    Emit.textureQuad(Surface_GetTexture(id), 0, 0, F(args, 1), F(args, 2), F(args, 3), F(args, 4),
                     F(args, 5) * 3.1415927f / 180.0f, static_cast<uint32_t>(I(args, 6)), F(args, 7));
}
void Stretched(int32_t id, float x, float y, float w, float h, uint32_t colour, float alpha) {
  int32_t sw = Surface_GetWidth(id), sh = Surface_GetHeight(id);
  // Rejecting sizes below 1 keeps the scale from dividing by zero. A target width or height of 0
  // or less draws nothing; it does not mirror the surface.
  if (w <= 0 || h <= 0 || sw < 1 || sh < 1 || !Emit.textureQuad) return;
  // The emitter takes scales, so the wanted size is divided by the surface's: a surface 64 wide
  // stretched to 128 gets a scale of 2.
  Emit.textureQuad(Surface_GetTexture(id), 0, 0, x, y, w / static_cast<float>(sw), h / static_cast<float>(sh), 0,
                   colour, alpha);
}
BI(F_DrawSurfaceStretched) {
  int32_t id = I(args, 0);
  if (!Exists(id)) return;
  // The short form has no colour or alpha arguments, so it draws in white with the current draw
  // alpha.
  Stretched(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), 0xFFFFFF, DrawState_GetAlpha());
}
BI(F_DrawSurfaceStretchedExt) {
  int32_t id = I(args, 0);
  if (!Exists(id)) return;
  Stretched(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), static_cast<uint32_t>(I(args, 5)), F(args, 6));
}
BI(F_DrawSurfacePart) {
  int32_t id = I(args, 0);
  if (!Exists(id)) return;
  // Drawn unscaled and unrotated; F_DrawSurfacePartExt takes the two scales from arguments 7 and
  // 8.
  if (Emit.texturePart)
    Emit.texturePart(Surface_GetTexture(id), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), 1,
                     1, 0, 0xFFFFFF, DrawState_GetAlpha());
}
BI(F_DrawSurfacePartExt) {
  int32_t id = I(args, 0);
  if (!Exists(id)) return;
  if (Emit.texturePart)
    Emit.texturePart(Surface_GetTexture(id), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                     F(args, 7), F(args, 8), 0, static_cast<uint32_t>(I(args, 9)), F(args, 10));
}
BI(F_DrawSurfaceGeneral) {
  int32_t id = I(args, 0);
  if (!Exists(id)) return;
  // Arguments 10 to 13 are four separate colours and 14 is one alpha for the whole quad; the
  // angle, argument 9, is converted from degrees as in F_DrawSurfaceExt.
  if (Emit.textureGeneral)
    Emit.textureGeneral(Surface_GetTexture(id), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                        F(args, 7), F(args, 8), F(args, 9) * 3.1415927f / 180.0f, static_cast<uint32_t>(I(args, 10)),
                        static_cast<uint32_t>(I(args, 11)), static_cast<uint32_t>(I(args, 12)),
                        static_cast<uint32_t>(I(args, 13)), F(args, 14));
}
BI(F_DrawSurfaceTiled) {
  // The room's size bounds the tiling, so without a room nothing can be drawn. The test comes
  // before the surface check, so a wrong id raises no error then.
  if (!CurrentRoom) return;
  int32_t id = I(args, 0);
  if (!Exists(id)) return;
  if (Emit.textureTiled)
    Emit.textureTiled(Surface_GetTexture(id), 0, 0, F(args, 1), F(args, 2), 1, 1, true, true, 0, 0,
                      static_cast<float>(CurrentRoom->width), static_cast<float>(CurrentRoom->height), 0xFFFFFF,
                      DrawState_GetAlpha());
}
BI(F_DrawSurfaceTiledExt) {
  // The same room requirement as in F_DrawSurfaceTiled; this form adds scales, colour and alpha
  // from the script.
  if (!CurrentRoom) return;
  int32_t id = I(args, 0);
  if (!Exists(id)) return;
  if (Emit.textureTiled)
    Emit.textureTiled(Surface_GetTexture(id), 0, 0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), true, true, 0, 0,
                      static_cast<float>(CurrentRoom->width), static_cast<float>(CurrentRoom->height),
                      static_cast<uint32_t>(I(args, 5)), F(args, 6));
}

// ---- sprites from surfaces ----
SpriteBitmap Grab(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, bool* ok) {
  // The grab variant gives a cleared block even for a rectangle wholly outside the surface, so ok
  // stays true there. It turns false when no block comes back, as for an unknown surface or a size
  // of 0 or less.
  SurfaceBlock block = Surface_GrabBlock(id, x, y, w, h);
  SpriteBitmap b;
  *ok = !block.pixels.empty();
  b.width = block.width;
  b.height = block.height;
  b.pixels = std::move(block.pixels);
  return b;
}
bool Flag(const RValue* a, int i) {
  // Any number above 0 counts as true: 0.5 is true, while 0 and -1 are false.
  return RValue_ArgReal(a, i) > 0;
}
BI(F_SpriteCreateFromSurface) {
  int32_t id = I(args, 0), x = I(args, 1), y = I(args, 2), w = I(args, 3), h = I(args, 4);
  // The slot is appended and its id returned before the pixels are read, so a failed grab still
  // leaves the script with a valid id of an empty sprite.
  int32_t index = SpriteTable_NewSlot();
  Real(result, index);
  bool ok;
  SpriteBitmap b = Grab(id, x, y, w, h, &ok);
  if (!ok) return;
  CSprite* s = SpriteTable_At(index);
  // The argument count selects the form. Eleven arguments carry four flags at 5 to 8 and two
  // integers at 9 and 10; the shorter form has two flags at 5 and 6, its integers at 7 and 8, and
  // fixes or derives the rest.
  if (argc == 11)
    Sprite_CreateFromSurface(*s, b, Flag(args, 5), Flag(args, 6), Flag(args, 7), Flag(args, 8), I(args, 9), I(args, 10),
                             true);
  else
    Sprite_CreateFromSurface(*s, b, true, Flag(args, 5), Flag(args, 6), false, I(args, 7), I(args, 8), !Flag(args, 5));
}
BI(F_SpriteAddFromSurface) {
  CSprite* s = SpriteTable_At(I(args, 0));
  if (!s) return;
  if (s->type != SPRITE_BITMAP) {
    Runtime_FatalError("sprite_add_from_surface: not supported with vector sprites");
    return;
  }
  // The sprite has frames but keeps no bitmaps for them, so a new frame cannot be added to it. A
  // sprite with no frames at all passes and receives its first one.
  if (s->bitmaps.empty() && s->frameCount > 0) {
    Runtime_FatalError("sprite_add_from_surface() requires the destination sprite to have been duplicated");
    return;
  }
  bool ok;
  SpriteBitmap b = Grab(I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), &ok);
  if (!ok) return;
  // Both flags are read only when at least eight arguments came; otherwise they are false, and the
  // last parameter below, being !remove, becomes true.
  bool remove = argc >= 8 && Flag(args, 6), smooth = argc >= 8 && Flag(args, 7);
  Sprite_AddFromSurface(*s, b, remove, smooth, !remove);
}
BI(F_SpriteSave) {
  CSprite* s = SpriteTable_At(I(args, 0));
  int32_t frame = I(args, 1);
  std::string file = RValue_ArgString(args, 2);
  if (!s) return;
  if (s->type == SPRITE_VECTOR) {
    Runtime_FatalError("sprite_save: not supported for vector sprites");
    return;
  }
  const SpriteBitmap* b = Sprite_FrameBitmap(*s, frame);
  // A frame without pixel data is reported on the debug console only; the script goes on and no
  // file is written.
  if (!b) {
    DebugConsole->WriteFormatted("sprite_save() failed - no bitmap data available\n");
    return;
  }
  if (Draw_WritePng) Draw_WritePng(file.c_str(), b->pixels.data(), b->width, b->height);
}
BI(F_SpriteSaveStrip) {
  CSprite* s = SpriteTable_At(I(args, 0));
  std::string file = RValue_ArgString(args, 1);
  if (!s || s->frameCount <= 0) return;
  if (s->type == SPRITE_VECTOR) {
    Runtime_FatalError("sprite_save_strip: not supported for vector sprites");
    return;
  }
  // The loop below indexes a bitmap for each frame, so a shorter list has to be turned away here.
  if (static_cast<int32_t>(s->bitmaps.size()) < s->frameCount) {
    DebugConsole->WriteFormatted("sprite_save_strip() failed - Missing bitmap data\n");
    return;
  }
  // Frames stand side by side in one row: four frames of 32 x 16 give a strip of 128 x 16.
  int32_t W = s->width * s->frameCount, H = s->height;
  // Starts as opaque black, which remains wherever a frame's bitmap is smaller than the sprite.
  std::vector<uint32_t> px(static_cast<size_t>(W) * H, 0xFF000000u);
  for (int32_t f = 0; f < s->frameCount; ++f) {
    const SpriteBitmap& b = s->bitmaps[static_cast<size_t>(f)];
    // Only the area shared by sprite and bitmap is copied, so an oversized bitmap cannot spill
    // into the next frame. In that 128-wide strip, frame 2 at x = 3, y = 1 goes to 128 + 64 + 3 =
    // 195.
    for (int32_t y = 0; y < std::min(H, b.height); ++y)
      for (int32_t x = 0; x < std::min(s->width, b.width); ++x)
        px[static_cast<size_t>(y) * W + f * s->width + x] = b.At(x, y);
  }
  if (Draw_WritePng) Draw_WritePng(file.c_str(), px.data(), W, H);
}

// Rows with resource set are also registered by DrawSurface_ProvideResourceBuiltins; the others
// are reached from here only through DrawSurface_OwnBuiltin.
struct OwnRow {
  const char* name;
  BuiltinFunction fn;
  bool resource;
};
const OwnRow kRows[] = {
    {"screen_save", F_ScreenSave, false}, {"screen_save_part", F_ScreenSavePart, false},
    {"draw_getpixel", F_DrawGetPixel, false}, {"draw_getpixel_ext", F_DrawGetPixelExt, false},
    {"surface_create", F_SurfaceCreate, false}, {"surface_create_ext", F_SurfaceCreateExt, false},
    {"surface_resize", F_SurfaceResize, false}, {"surface_free", F_SurfaceFree, false},
    {"surface_exists", F_SurfaceExists, false}, {"surface_get_width", F_SurfaceGetWidth, false},
    {"surface_get_height", F_SurfaceGetHeight, false}, {"surface_get_texture", F_SurfaceGetTexture, false},
    {"surface_get_target", F_SurfaceGetTarget, false}, {"surface_set_target", F_SurfaceSetTarget, false},
    {"surface_get_target_ext", F_SurfaceGetTargetExt, false}, {"surface_set_target_ext", F_SurfaceSetTargetExt, false},
    {"surface_reset_target", F_SurfaceResetTarget, false}, {"surface_depth_disable", F_SurfaceDepthDisable, false},
    {"surface_get_depth_disable", F_SurfaceGetDepthDisable, false}, {"draw_surface", F_DrawSurface, false},
    {"draw_surface_ext", F_DrawSurfaceExt, false}, {"draw_surface_stretched", F_DrawSurfaceStretched, false},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, false}, {"draw_surface_part", F_DrawSurfacePart, false},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, false}, {"draw_surface_general", F_DrawSurfaceGeneral, false},
    {"draw_surface_tiled", F_DrawSurfaceTiled, false}, {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, false},
    {"surface_save", F_SurfaceSave, false}, {"surface_save_part", F_SurfaceSavePart, false},
    {"surface_getpixel", F_SurfaceGetPixel, false}, {"surface_getpixel_ext", F_SurfaceGetPixelExt, false},
    {"surface_copy", F_SurfaceCopy, false}, {"surface_copy_part", F_SurfaceCopyPart, false},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, true},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, true}, {"sprite_save", F_SpriteSave, true},
    {"sprite_save_strip", F_SpriteSaveStrip, true},
};

}  // namespace

// Compares names exactly, including case, and gives null for a name that is not in kRows. Resource
// rows are found here as well.
BuiltinFunction DrawSurface_OwnBuiltin(const char* name) {
  for (const OwnRow& r : kRows)
    if (std::strcmp(r.name, name) == 0) return r.fn;
  return nullptr;
}

static bool getApplicationSurface(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(ApplicationSurface);
  // Reading the variable succeeds even when there is no application surface; the script then sees
  // the negative "none" value, which is no valid surface id.
  return true;
}

void DrawSurface_ProvideResourceBuiltins() {
  for (const OwnRow& r : kRows)
    if (r.resource) Builtin_Provide(r.name, r.fn);
  BuiltinVar_Provide("application_surface", getApplicationSurface, nullptr);
}
