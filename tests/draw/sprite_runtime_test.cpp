// Run-time sprites on the device: images added from files, sprites grabbed from surfaces,
// duplicates of page sprites, merges and the pixel read-back of surfaces.
#include <gtest/gtest.h>

#include "core/value_ops.h"
#include "draw/draw2d.h"
#include "draw/draw_builtins.h"
#include "draw/draw_install.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/sprite_draw.h"
#include "draw/sprite_runtime.h"
#include "draw/sprite_table.h"
#include "draw/surface.h"
#include "gfx/image_codec.h"
#include "gfx/texture_table.h"
#include "gpu_fixture.h"
#include "platform/sandbox.h"

namespace {

RValue Row(const char* name, std::vector<RValue> args) {
  BuiltinFunction fn = Draw_OwnBuiltin(name);
  RValue r = RValue_Real(0);
  fn(r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return r;
}

class RuntimeSprites : public DrawGpuTest {
 protected:
  void SetUp() override {
    DrawGpuTest::SetUp();
    Draw_Install();
  }
};

TEST_F(RuntimeSprites, AddFromAFileCutsAStrip) {
  // A 12 x 4 strip: three 4 x 4 frames of red, green and blue.
  std::vector<uint32_t> px(48);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 12; ++x) px[y * 12 + x] = x < 4 ? 0xFF0000FF : x < 8 ? 0xFF00FF00 : 0xFFFF0000;
  std::vector<uint8_t> png;
  ASSERT_TRUE(PNG_Encode(reinterpret_cast<const uint8_t*>(px.data()), 12, 4, &png));
  ASSERT_TRUE(LoadSave_WriteSaveFile("strip.png", png.data(), png.size()));
  RValue name;
  RValue_InitCString(&name, "strip.png");
  int32_t before = SpriteTable_Count();
  RValue r = Row("sprite_add", {name, RValue_Real(3), RValue_Real(0), RValue_Real(0), RValue_Real(1), RValue_Real(2)});
  EXPECT_EQ(r.real, before);
  EXPECT_STREQ(SpriteTable_NameOf(before), ("__newsprite" + std::to_string(before)).c_str());
  CSprite* s = SpriteTable_At(before);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->frameCount, 3);
  EXPECT_EQ(s->width, 4);
  EXPECT_EQ(s->xOrigin, 1);
  // A missing file gives -1 and its slot is given up.
  RValue missing;
  RValue_InitCString(&missing, "nope.png");
  EXPECT_EQ(Row("sprite_add", {missing, RValue_Real(1), RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0)}).real,
            -1);
  EXPECT_EQ(SpriteTable_Count(), before + 1);
  // Frame 2 is blue where it is drawn.
  Sprite_RenderPlain(*s, 2, 1, 0);
  EXPECT_EQ(Frame()[1 * kW + 1], 0xFFFF0000u);
  RValue_Release(&name);
  RValue_Release(&missing);
}

// A GIF's logical screen can dwarf its one image: it decodes straight into the bitmap, and a
// sprite of one frame that takes the bitmap keeps that very buffer.
TEST_F(RuntimeSprites, AGifDecodesIntoTheBufferAOneFrameSpriteKeeps) {
  // A 64 x 32 screen with a white-and-black table and one 1 x 1 image of white.
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 64, 0, 32, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0,  0,
                         0,   ',', 0,   0,   0,   0,   1,  0, 1,  0, 0,    2, 2, 0x44, 0x01, 0,    ';'};
  SpriteBitmap image;
  ASSERT_TRUE(Sprite_DecodeImage(gif, sizeof gif, &image));
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 32);
  ASSERT_EQ(image.pixels.size(), 64u * 32u);
  EXPECT_EQ(image.pixels[0], 0xFFFFFFFFu);
  EXPECT_EQ(image.pixels[1], 0u);
  const SpriteBitmap copy = image;
  const uint32_t* buffer = image.pixels.data();
  CSprite* s = SpriteTable_At(SpriteTable_NewSlot());
  ASSERT_NE(s, nullptr);
  Sprite_LoadFromPixels(*s, std::move(image), 1, true, false, false, 0, 0, true);
  ASSERT_EQ(s->bitmaps.size(), 1u);
  EXPECT_EQ(s->bitmaps[0].pixels.data(), buffer);
  EXPECT_EQ(s->width, 64);
  // More frames are still cut from the image, and a removed background still goes.
  SpriteBitmap again = copy;
  Sprite_LoadFromPixels(*s, std::move(again), 2, true, false, false, 0, 0, true);
  ASSERT_EQ(s->bitmaps.size(), 2u);
  EXPECT_EQ(s->width, 32);
  EXPECT_EQ(s->bitmaps[0].pixels[0], 0xFFFFFFFFu);
  SpriteBitmap keyed = copy;
  keyed.pixels[0] = 0xFF123456u;
  keyed.pixels[size_t(31) * 64] = 0xFF123456u;  // the bottom-left pixel is the key
  Sprite_LoadFromPixels(*s, std::move(keyed), 1, true, true, false, 0, 0, false);
  ASSERT_EQ(s->bitmaps.size(), 1u);
  EXPECT_EQ(s->bitmaps[0].pixels[0], 0x00123456u);  // clear, its colour kept
}

TEST_F(RuntimeSprites, SurfacesGiveSpritesAndPixels) {
  int32_t surf = Surface_Create(8, 8, -1);
  ASSERT_TRUE(Surface_PushTarget(0, surf));
  Draw2D_Clear(0xFF0000FF);  // opaque red
  DrawState_SetColour(0x00FF00);
  Draw2D_Rectangle(2, 2, 3, 3, false);
  ASSERT_TRUE(Surface_PopTarget());
  EXPECT_EQ(Row("surface_getpixel_ext", {RValue_Real(surf), RValue_Real(0), RValue_Real(0)}).real, 4278190335.0);
  EXPECT_EQ(Row("surface_getpixel", {RValue_Real(surf), RValue_Real(0), RValue_Real(0)}).real, 255);
  EXPECT_EQ(Row("surface_getpixel", {RValue_Real(surf), RValue_Real(2), RValue_Real(2)}).real, 0x00FF00);
  // A 10 x 10 read at (-5, -5) is transparent where it lies outside.
  std::vector<uint32_t> grab = Surface_GrabPixels(surf, -5, -5, 10, 10);
  ASSERT_EQ(grab.size(), 100u);
  EXPECT_EQ(grab[0], 0u);
  EXPECT_EQ(grab[5 * 10 + 5], 0xFF0000FFu);

  RValue r = Row("sprite_create_from_surface", {RValue_Real(surf), RValue_Real(0), RValue_Real(0), RValue_Real(8),
                                                RValue_Real(8), RValue_Real(0), RValue_Real(0), RValue_Real(4),
                                                RValue_Real(4)});
  CSprite* s = SpriteTable_At(static_cast<int32_t>(r.real));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->frameCount, 1);
  EXPECT_EQ(s->width, 8);
  EXPECT_EQ(s->xOrigin, 4);
  ASSERT_EQ(s->bitmaps.size(), 1u);
  EXPECT_EQ(s->bitmaps[0].At(2, 2), 0xFF00FF00u);
  // Adding a frame and merging grow the frame count.
  Row("sprite_add_from_surface", {RValue_Real(r.real), RValue_Real(surf), RValue_Real(0), RValue_Real(0),
                                  RValue_Real(4), RValue_Real(4), RValue_Real(0), RValue_Real(0)});
  EXPECT_EQ(s->frameCount, 2);
  EXPECT_EQ(s->bitmaps[1].width, 8);  // rescaled to the sprite's size
  int32_t dup = SpriteTable_Duplicate(static_cast<int32_t>(r.real));
  ASSERT_TRUE(Sprite_Merge(*SpriteTable_At(dup), *s));
  EXPECT_EQ(SpriteTable_At(dup)->frameCount, 4);
}

TEST_F(RuntimeSprites, DuplicatingAPageSpriteReadsItsFramesBack) {
  std::vector<uint32_t> page(16 * 16, 0);
  for (int y = 4; y < 8; ++y)
    for (int x = 4; x < 8; ++x) page[y * 16 + x] = 0xFFFF0000;
  int32_t tex = TextureTable_AddFromPixels(16, 16, page.data(), 16 * 16 * 4);
  static TexturePageRect entry;
  entry = TexturePageRect{4, 4, 4, 4, 2, 2, 4, 4, 8, 8, static_cast<int16_t>(tex)};
  int32_t s = SpriteTable_NewSlot();
  CSprite& sp = *SpriteTable_At(s);
  sp.width = sp.height = 8;
  sp.frameCount = 1;
  sp.hasPageArray = true;
  sp.pages = {&entry};
  EXPECT_EQ(Row("sprite_duplicate", {RValue_Real(s)}).real, s + 1);
  CSprite* d = SpriteTable_At(s + 1);
  ASSERT_EQ(d->bitmaps.size(), 1u);
  EXPECT_EQ(d->bitmaps[0].width, 8);
  EXPECT_EQ(d->bitmaps[0].At(2, 2), 0xFFFF0000u);  // the trimmed image at its place in the frame
  EXPECT_EQ(d->bitmaps[0].At(0, 0), 0u);
  EXPECT_TRUE(d->ownPageEntries);
  // The data-file sprite itself cannot take a collision mask; the copy can.
  sp.SetCollisionMask(true, BBOX_AUTOMATIC, 0, 0, 0, 0, MASK_PRECISE, 0);
  EXPECT_TRUE(sp.masks.empty());
  d->SetCollisionMask(true, BBOX_AUTOMATIC, 0, 0, 0, 0, MASK_PRECISE, 0);
  EXPECT_EQ(d->bboxLeft, 2);
  EXPECT_EQ(d->bboxRight, 5);
}

}  // namespace

namespace {

TEST_F(RuntimeSprites, ScreenAndSurfaceSaves) {
  DrawState_SetColour(0x0000FF);
  Draw2D_Rectangle(0, 0, 63, 63, false);
  RValue file;
  RValue_InitCString(&file, "shot.png");
  Row("screen_save_part", {file, RValue_Real(-10), RValue_Real(0), RValue_Real(20), RValue_Real(20)});
  std::string bytes;
  ASSERT_TRUE(LoadSave_ReadSaveFile("shot.png", &bytes));
  int32_t w = 0, h = 0;
  ASSERT_TRUE(PNG_GetSize(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), &w, &h));
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 20);
  // A surface keeps its alpha in the file.
  int32_t surf = Surface_Create(4, 2, -1);
  ASSERT_TRUE(Surface_PushTarget(0, surf));
  Draw2D_ClearAlpha(0x00FF00, 0.5f);
  ASSERT_TRUE(Surface_PopTarget());
  RValue sfile;
  RValue_InitCString(&sfile, "surf.png");
  Row("surface_save", {RValue_Real(surf), sfile});
  ASSERT_TRUE(LoadSave_ReadSaveFile("surf.png", &bytes));
  const uint8_t* px = PNG_Decode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), &w, &h, false);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(px[1], 255);
  EXPECT_EQ(px[3], 127);
  PNG_FreeDecoder();
  RValue_Release(&file);
  RValue_Release(&sfile);
}

}  // namespace

#include "core/array_record.h"
#include "draw/draw_batch.h"

namespace {

TEST_F(RuntimeSprites, UVsAndTextureValues) {
  std::vector<uint32_t> px(256 * 128, 0xFFFFFFFF);
  int32_t tex = TextureTable_AddFromPixels(256, 128, px.data(), 256 * 128 * 4);
  static TexturePageRect entry;
  entry = TexturePageRect{64, 32, 16, 16, 2, 3, 16, 16, 20, 24, static_cast<int16_t>(tex)};
  PageRect_RegisterOwned(&entry);  // as a run-time sprite's own entries are
  int32_t s = SpriteTable_NewSlot();
  CSprite& sp = *SpriteTable_At(s);
  sp.width = 20, sp.height = 24;
  sp.frameCount = 5;
  sp.hasPageArray = true;
  sp.pages = {&entry, &entry, &entry, &entry, &entry};
  RValue uvs = Row("sprite_get_uvs", {RValue_Real(s), RValue_Real(7)});  // frame 7 of 5 is frame 2
  ASSERT_EQ(uvs.kind & KIND_MASK, VALUE_ARRAY);
  ASSERT_EQ(uvs.arr->length, 8);
  const double want[8] = {0.25, 0.25, 0.3125, 0.375, 2, 3, 0.8, 16.0 / 24.0};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(uvs.arr->elements[i].real, want[i], 1e-6) << i;
  RValue_Release(&uvs);
  // The texture value names the page entry; a primitive on it maps 0..1 onto the entry's area.
  RValue value = Row("sprite_get_texture", {RValue_Real(s), RValue_Real(0)});
  EXPECT_EQ(value.kind & KIND_MASK, VALUE_PTR);
  RValue def = Row("texture_get_uvs", {RValue_Real(-1)});
  EXPECT_EQ(def.arr->elements[2].real, 1);
  RValue_Release(&def);
  Row("draw_primitive_begin_texture", {RValue_Real(PRIM_TRIANGLELIST), value});
  EXPECT_EQ(DrawState.primTexture, tex);
  Row("draw_vertex_texture", {RValue_Real(0), RValue_Real(0), RValue_Real(1), RValue_Real(1)});
  EXPECT_FLOAT_EQ(DrawState.primVertices[0].u, (16.0f + 64.0f) / 256.0f);
  EXPECT_FLOAT_EQ(DrawState.primVertices[0].v, (16.0f + 32.0f) / 128.0f);
  EXPECT_FLOAT_EQ(Row("texture_get_width", {RValue_Real(tex)}).real, 1);
  PageRect_UnregisterOwned(&entry);
}

}  // namespace

#include <cstring>

#include "data/ds_interface.h"
#include "data/ds_map.h"
#include "io/http.h"

namespace {

double MapReal(int32_t map, const char* key) {
  CDS_HashMap* m = DSMap_FromIndex(map);
  if (!m) return -12345;
  RValue k;
  RValue_InitCString(&k, key);
  DSMapElement* e = m->FindElement(&k);
  RValue_Release(&k);
  return e ? RValue_ToReal(&e->value) : -12345;
}

TEST_F(RuntimeSprites, DownloadedImagesFillTheirSlot) {
  int32_t slot = SpriteTable_NewSlot();
  std::vector<uint32_t> px(8, 0xFF00FF00);
  std::vector<uint8_t> png;
  ASSERT_TRUE(PNG_Encode(reinterpret_cast<const uint8_t*>(px.data()), 4, 2, &png));
  struct Case {
    int32_t status;
    bool body;
    double wantStatus;
    int32_t frames;  // of the sprite afterwards
  } cases[] = {{404, true, 0, 0}, {200, false, -1, 0}, {200, true, 0, 2}};
  for (const Case& c : cases) {
    auto* r = new HttpRecord("http://example.invalid/a.png", Sprite_AddHttpCallback, Sprite_AddHttpFree,
                             Sprite_NewDownloadRequest(slot, 2, 1, 1, 0), nullptr, 0);
    r->httpStatus = c.status;
    if (c.body) {
      std::memcpy(r->data, png.data(), png.size());
      r->received = static_cast<int32_t>(png.size());
    }
    int32_t map = -1;
    EXPECT_EQ(Sprite_AddHttpCallback(r, r->userData, &map), kSpriteLoadedEvent);
    EXPECT_EQ(MapReal(map, "id"), slot);
    EXPECT_EQ(MapReal(map, "http_status"), c.status);
    EXPECT_EQ(MapReal(map, "status"), c.wantStatus) << c.status;
    DSMap_Destroy(map);
    EXPECT_EQ(SpriteTable_At(slot)->frameCount, c.frames) << c.status;
  }
  EXPECT_EQ(SpriteTable_At(slot)->width, 2);
  AsyncList_DeleteAll();
}

}  // namespace

namespace {

TEST_F(RuntimeSprites, SurfaceCopiesKeepTheStacks) {
  int32_t src = Surface_Create(8, 8, -1), dst = Surface_Create(8, 8, -1);
  ASSERT_TRUE(Surface_PushTarget(0, src));
  Draw2D_Clear(0xFF0000FF);
  ASSERT_TRUE(Surface_PopTarget());
  ASSERT_TRUE(Surface_PushTarget(0, dst));
  Draw2D_Clear(0xFF00FF00);
  ASSERT_TRUE(Surface_PopTarget());
  Row("surface_copy_part", {RValue_Real(dst), RValue_Real(2), RValue_Real(2), RValue_Real(src), RValue_Real(0),
                            RValue_Real(0), RValue_Real(3), RValue_Real(3)});
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_EQ(Row("surface_getpixel_ext", {RValue_Real(dst), RValue_Real(2), RValue_Real(2)}).real, 4278190335.0);
  EXPECT_EQ(Row("surface_getpixel", {RValue_Real(dst), RValue_Real(5), RValue_Real(5)}).real, 0x00FF00);
  EXPECT_EQ(Row("surface_getpixel", {RValue_Real(dst), RValue_Real(1), RValue_Real(1)}).real, 0x00FF00);
}

}  // namespace

#include "core/console.h"

namespace {

// The same handle given twice to a built-in that takes two sprites or two surfaces: the sprite is
// read before it is changed, and a surface copied onto itself is read before it is drawn into.
TEST_F(RuntimeSprites, TwoHandlesOfOneKindMayBeTheSameHandle) {
  int32_t surf = Surface_Create(8, 8, -1);
  ASSERT_TRUE(Surface_PushTarget(0, surf));
  Draw2D_Clear(0xFF0000FF);  // opaque red
  DrawState_SetColour(0x00FF00);
  Draw2D_Rectangle(0, 0, 3, 7, false);  // the left half green
  ASSERT_TRUE(Surface_PopTarget());
  RValue r = Row("sprite_create_from_surface", {RValue_Real(surf), RValue_Real(0), RValue_Real(0), RValue_Real(8),
                                                RValue_Real(8), RValue_Real(0), RValue_Real(0), RValue_Real(0),
                                                RValue_Real(0)});
  const double a = r.real;
  Row("sprite_add_from_surface", {RValue_Real(a), RValue_Real(surf), RValue_Real(4), RValue_Real(0), RValue_Real(4),
                                  RValue_Real(8), RValue_Real(0), RValue_Real(0)});
  CSprite* s = SpriteTable_At(static_cast<int32_t>(a));
  ASSERT_EQ(s->frameCount, 2);
  Row("sprite_merge", {RValue_Real(a), RValue_Real(a)});
  ASSERT_EQ(s->frameCount, 4);
  ASSERT_EQ(s->bitmaps.size(), 4u);
  EXPECT_EQ(s->bitmaps[2].pixels, s->bitmaps[0].pixels);
  EXPECT_EQ(s->bitmaps[3].pixels, s->bitmaps[1].pixels);
  Row("sprite_assign", {RValue_Real(a), RValue_Real(a)});
  Sprite_CopyFrom(*s, *s);
  EXPECT_EQ(s->frameCount, 4);
  EXPECT_EQ(s->bitmaps[1].At(0, 0), 0xFF0000FFu);
  Row("sprite_set_alpha_from_sprite", {RValue_Real(a), RValue_Real(a)});
  EXPECT_EQ(s->bitmaps[0].At(0, 0) >> 24, 0x55u);  // green's brightness, 255 / 3

  // The left half copied onto the right half of the same surface, and the whole onto itself.
  Row("surface_copy_part", {RValue_Real(surf), RValue_Real(4), RValue_Real(0), RValue_Real(surf), RValue_Real(0),
                            RValue_Real(0), RValue_Real(4), RValue_Real(8)});
  Row("surface_copy", {RValue_Real(surf), RValue_Real(0), RValue_Real(0), RValue_Real(surf)});
  EXPECT_EQ(Surface_StackDepth(), 0);
  for (int x : {0, 3, 4, 7})
    EXPECT_EQ(Row("surface_getpixel", {RValue_Real(surf), RValue_Real(x), RValue_Real(5)}).real, 0x00FF00) << x;
}

// Sizes and positions a script gives: a rectangle whose block no texture or file could be is
// clipped to the surface before anything is allocated; what is left of nothing is the refusal
// (no file, a sprite without frames); a frame count past the strip's width is refused by
// sprite_add. Positions at the end of the integer range read nothing and raise nothing.
TEST_F(RuntimeSprites, SizesAScriptGivesAreClippedOrRefused) {
  int32_t surf = Surface_Create(8, 4, -1);
  ASSERT_TRUE(Surface_PushTarget(0, surf));
  Draw2D_Clear(0xFF0000FF);
  ASSERT_TRUE(Surface_PopTarget());
  RValue file;
  RValue_InitCString(&file, "huge.png");
  LoadSave_DeleteSaveFile("huge.png");
  Row("surface_save_part", {RValue_Real(surf), file, RValue_Real(0), RValue_Real(0), RValue_Real(50000),
                            RValue_Real(50000)});
  std::string bytes;
  ASSERT_TRUE(LoadSave_ReadSaveFile("huge.png", &bytes));
  int32_t w = 0, h = 0;
  ASSERT_TRUE(PNG_GetSize(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), &w, &h));
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 4);
  // Nothing of it on the surface: no file.
  LoadSave_DeleteSaveFile("huge.png");
  Row("surface_save_part", {RValue_Real(surf), file, RValue_Real(100), RValue_Real(0), RValue_Real(50000),
                            RValue_Real(50000)});
  EXPECT_FALSE(LoadSave_ReadSaveFile("huge.png", &bytes));

  auto fromSurface = [&](double x, double y, double rw, double rh) {
    RValue r = Row("sprite_create_from_surface", {RValue_Real(surf), RValue_Real(x), RValue_Real(y), RValue_Real(rw),
                                                  RValue_Real(rh), RValue_Real(0), RValue_Real(0), RValue_Real(0),
                                                  RValue_Real(0)});
    return SpriteTable_At(static_cast<int32_t>(r.real));
  };
  CSprite* s = fromSurface(-2, 0, 50000, 50000);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->frameCount, 1);
  EXPECT_EQ(s->width, 8);
  EXPECT_EQ(s->height, 4);
  EXPECT_EQ(s->bitmaps[0].At(0, 0), 0xFF0000FFu);
  s = fromSurface(20, 0, 50000, 50000);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->frameCount, 0);
  // x + w past the integer range: a cleared block for a grab, 0 for a pixel read.
  s = fromSurface(INT32_MAX - 4, 0, 10, 2);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 10);
  EXPECT_EQ(s->bitmaps[0].At(9, 1), 0u);
  EXPECT_EQ(Row("surface_getpixel_ext", {RValue_Real(surf), RValue_Real(INT32_MAX), RValue_Real(INT32_MAX)}).real, 0);
  // A surface whose texture the device refused keeps the size it was asked for: clipped to that,
  // a large grab is still no block any texture could be (it asked for 10 GB), so nothing.
  const int32_t vast = Surface_Create(2000000000, 2000000000, -1);
  ASSERT_GE(vast, 0);
  {
    RValue r = Row("sprite_create_from_surface", {RValue_Real(vast), RValue_Real(0), RValue_Real(0), RValue_Real(50000),
                                                  RValue_Real(50000), RValue_Real(0), RValue_Real(0), RValue_Real(0),
                                                  RValue_Real(0)});
    ASSERT_NE(SpriteTable_At(static_cast<int32_t>(r.real)), nullptr);
    EXPECT_EQ(SpriteTable_At(static_cast<int32_t>(r.real))->frameCount, 0);
  }

  // A 4 x 4 image asked to give 2e9 frames, or 5: refused, the slot given up.
  std::vector<uint32_t> px(16, 0xFF00FF00);
  std::vector<uint8_t> png;
  ASSERT_TRUE(PNG_Encode(reinterpret_cast<const uint8_t*>(px.data()), 4, 4, &png));
  ASSERT_TRUE(LoadSave_WriteSaveFile("four.png", png.data(), png.size()));
  RValue name;
  RValue_InitCString(&name, "four.png");
  for (double frames : {2e9, 5.0}) {
    TErrStreamConsole capture;
    tagIConsole* keep = DebugConsole;
    DebugConsole = &capture;
    const int32_t before = SpriteTable_Count();
    EXPECT_EQ(Row("sprite_add", {name, RValue_Real(frames), RValue_Real(0), RValue_Real(0), RValue_Real(0),
                                 RValue_Real(0)}).real,
              -1);
    DebugConsole = keep;
    EXPECT_EQ(SpriteTable_Count(), before);
    EXPECT_EQ(std::string(capture.Text()), "CSprite::LoadStrip :: Unable to load sprite data\n");
  }
  EXPECT_EQ(SpriteTable_At(static_cast<int32_t>(Row("sprite_add", {name, RValue_Real(4), RValue_Real(0),
                                                                   RValue_Real(0), RValue_Real(0), RValue_Real(0)})
                                                    .real))
                ->width,
            1);
  RValue_Release(&file);
  RValue_Release(&name);
}

// The line about grabbing outside a surface belongs to the grabs of sprites; pixel reads and saves
// outside the surface write nothing.
TEST_F(RuntimeSprites, OnlySpriteGrabsReportReadsOutsideTheSurface) {
  int32_t surf = Surface_Create(4, 4, -1);
  RValue file;
  RValue_InitCString(&file, "outside.png");
  TErrStreamConsole capture;
  tagIConsole* keep = DebugConsole;
  DebugConsole = &capture;
  Row("surface_getpixel", {RValue_Real(surf), RValue_Real(-1), RValue_Real(0)});
  Row("surface_getpixel_ext", {RValue_Real(surf), RValue_Real(4), RValue_Real(0)});
  Row("surface_save_part", {RValue_Real(surf), file, RValue_Real(-2), RValue_Real(-2), RValue_Real(4), RValue_Real(4)});
  const std::string reads = capture.Text();
  Row("sprite_create_from_surface", {RValue_Real(surf), RValue_Real(-2), RValue_Real(1), RValue_Real(4), RValue_Real(4),
                                     RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0)});
  DebugConsole = keep;
  EXPECT_EQ(reads, "");
  EXPECT_EQ(std::string(capture.Text()),
            "Trying to grab data from outside surface bounds: x = -2, y = 1, w = 4, h = 4\n");
  // The save still wrote the 4 x 4 rectangle, clear where it lies outside.
  std::string bytes;
  ASSERT_TRUE(LoadSave_ReadSaveFile("outside.png", &bytes));
  int32_t w = 0, h = 0;
  ASSERT_TRUE(PNG_GetSize(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), &w, &h));
  EXPECT_EQ(w, 4);
  RValue_Release(&file);
}

// Remove background and smooth on sprites made at run time are the bitmap conversions: the key
// colour goes clear keeping a neighbour's colour (bleeding), and each clear pixel takes 32 of alpha
// from the pixels around it.
TEST_F(RuntimeSprites, RemoveBackgroundAndSmoothAreTheBitmapConversions) {
  int32_t surf = Surface_Create(4, 4, -1);
  ASSERT_TRUE(Surface_PushTarget(0, surf));
  Draw2D_Clear(0xFFFF00FF);  // magenta
  DrawState_SetColour(0xFFFFFF);
  Draw2D_Rectangle(1, 1, 2, 2, false);  // a white 2 x 2 block
  ASSERT_TRUE(Surface_PopTarget());
  struct Case {
    bool smooth;
    uint32_t left, corner;  // pixels (0, 1) and (1, 1)
  };
  for (const Case& c : {Case{false, 0x00FFFFFFu, 0xFFFFFFFFu}, Case{true, 0x00FFFFFFu, 0x5FFFFFFFu}}) {
    SCOPED_TRACE(c.smooth);
    RValue r = Row("sprite_create_from_surface", {RValue_Real(surf), RValue_Real(0), RValue_Real(0), RValue_Real(4),
                                                  RValue_Real(4), RValue_Real(1), RValue_Real(c.smooth),
                                                  RValue_Real(0), RValue_Real(0)});
    CSprite* s = SpriteTable_At(static_cast<int32_t>(r.real));
    ASSERT_EQ(s->bitmaps.size(), 1u);
    EXPECT_EQ(s->bitmaps[0].At(0, 1), c.left);
    EXPECT_EQ(s->bitmaps[0].At(1, 1), c.corner);
    // A frame added with the options is converted the same way.
    Row("sprite_add_from_surface", {r, RValue_Real(surf), RValue_Real(0), RValue_Real(0), RValue_Real(4),
                                    RValue_Real(4), RValue_Real(1), RValue_Real(c.smooth)});
    ASSERT_EQ(s->bitmaps.size(), 2u);
    EXPECT_EQ(s->bitmaps[1].pixels, s->bitmaps[0].pixels);
  }
}

// Frame numbers far outside the int range wrap like any other: 3e9 of seven frames is frame 4,
// -3e9 is frame 3, and 1e30 (as a float) frame 1.
TEST_F(RuntimeSprites, FramesFarOutsideTheIntRangeWrap) {
  SpriteBitmap strip;
  strip.width = 28;
  strip.height = 4;
  const uint32_t colours[7] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 28; ++x) strip.pixels.push_back(colours[x / 4]);
  int32_t id = SpriteTable_NewSlot();
  CSprite* s = SpriteTable_At(id);
  ASSERT_TRUE(Sprite_LoadFromPixels(*s, strip, 7, false, false, false, 0, 0, true));
  struct Case {
    float frame;
    uint32_t colour;
  };
  for (const Case& c : {Case{3e9f, colours[4]}, Case{-3e9f, colours[3]}, Case{1e30f, colours[1]}}) {
    SCOPED_TRACE(c.frame);
    Sprite_RenderTransformed(*s, c.frame, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Frame()[11 * kW + 11], c.colour);
  }
}

}  // namespace
