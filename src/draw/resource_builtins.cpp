// The sprite, font and texture rows of the resource family and the texture and uvs getters of the
// Graphic group.
#include <cmath>
#include <cstring>
#include <string>

#include "core/array.h"
#include "core/array_record.h"
#include "core/console.h"
#include "core/float_int.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "draw/draw_batch.h"
#include "draw/draw_builtins.h"
#include "draw/font.h"
#include "draw/font_freetype.h"
#include "draw/font_table.h"
#include "draw/skeleton_sprite.h"
#include "draw/sprite.h"
#include "draw/sprite_runtime.h"
#include "draw/sprite_table.h"
#include "draw/texture_groups.h"
#include "gfx/image_codec.h"
#include "gfx/texture_table.h"
#include "script/builtins_resource.h"
#include "script/builtins_rows.h"
#include "script/object_kind.h"
#include "world/instance.h"

// Implements the script functions that query and edit sprites, fonts, textures and texture groups,
// plus the table binding each script name to its function. A call turns its arguments into ids,
// looks them up in the sprite, font or group tables and writes a number, string, pointer or array
// into result. Texture work goes through the hooks in DrawBatch and Texture_Residency, each tested
// for null before use. Draw_ProvideResourceBuiltins hands over the rows flagged as resource, while
// DrawResource_OwnBuiltin finds any row by name. MakeRealArrayResult, also used by the skeleton
// built-ins, replaces the old result with a new array of n reals.
void MakeRealArrayResult(RValue& result, int32_t n, const double* values) {
  RValue_Release(&result);
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_ArraySetLength(a, n);
  for (int32_t i = 0; i < n; ++i) a->elements[i] = RValue_Real(values[i]);
  RValue_InitArray(&result, a);
}

namespace {

#define BI(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

int32_t I(const RValue* a, int i) {
  return RValue_ArgInt32(a, i);
}
void Real(RValue& r, double v) {
  Builtin_SetReal(r, v);
}
// The value -1 stands for "no texture" and goes out as the real number -1. Every other value,
// small texture ids included, is tagged as a pointer. The old result is released first because the
// fields are then overwritten directly, which would lose a string or array still held there.
void Pointer(RValue& r, int64_t v) {
  RValue_Release(&r);
  if (v == -1) {
    r = RValue_Real(-1);
    return;
  }
  r.i64 = v;
  r.flags = 0;
  r.kind = VALUE_PTR;
}

// A negative frame means the calling instance's current image: with frame -1 and an image index of
// 2.7 the answer is 2. When self is not an instance the negative number comes back unchanged, so
// callers must cope with it.
int32_t FrameRule(int32_t frame, VXObjectBase* self) {
  if (frame >= 0 || !Object_IsInstance(self)) return frame;
  return Float_ToInt32(std::floor(static_cast<CInstance*>(self)->GetImageIndex()));
}

// The eight uvs of a page entry; the default array for anything else.
void UVs(RValue& result, const TexturePageRect* e, int32_t count = 8) {
  // The defaults describe a whole texture: corners 0,0 to 1,1, no trim offset and full size
  // ratios. They are laid out twice so that either four or eight values can be returned.
  double v[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  if (e) {
    float w = 0, h = 0;
    // Without a usable texture size the corners stay at 0,0,1,1, which also avoids dividing by
    // zero, but the trim values below are still filled from the entry. On a texture 1024 wide,
    // srcX 256 and tgtW 128 give a left edge of 0.25 and a right edge of 384 / 1024 = 0.375.
    if (DrawBatch.textureSize && DrawBatch.textureSize(e->texture, &w, &h) && w > 0 && h > 0) {
      float su = 1.0f / w, sv = 1.0f / h;
      v[0] = e->srcX * su;
      v[1] = e->srcY * sv;
      v[2] = static_cast<float>(e->srcX + e->tgtW) * su;
      v[3] = static_cast<float>(e->srcY + e->tgtH) * sv;
    }
    v[4] = e->tgtX;
    v[5] = e->tgtY;
    // The last two values are the share of the full frame that srcW and srcH cover: 48 of 64 gives
    // 0.75. A frame size of zero gives 1 instead of a division by zero.
    v[6] = e->frameW ? static_cast<double>(e->srcW) / e->frameW : 1;
    v[7] = e->frameH ? static_cast<double>(e->srcH) / e->frameH : 1;
  }
  MakeRealArrayResult(result, count, v);
}

// ---- queries ----
#define SPRITE_GETTER(fnname, expr)        \
  BI(fnname) {                             \
    CSprite* s = SpriteTable_At(I(args, 0)); \
    Real(result, s ? (expr) : -1);         \
  }
// Each getter looks up args[0] and evaluates its expression only when a sprite is found, which is
// why the expression may use s freely. A missing sprite answers -1, but an origin can really be -1
// as well, so only sprite_exists tells the two apart.
SPRITE_GETTER(F_SpriteGetNumber, s->frameCount)
SPRITE_GETTER(F_SpriteGetWidth, s->width)
SPRITE_GETTER(F_SpriteGetHeight, s->height)
SPRITE_GETTER(F_SpriteGetXOffset, s->xOrigin)
SPRITE_GETTER(F_SpriteGetYOffset, s->yOrigin)
SPRITE_GETTER(F_SpriteGetBBoxMode, s->bboxMode)
SPRITE_GETTER(F_SpriteGetBBoxLeft, s->bboxLeft)
SPRITE_GETTER(F_SpriteGetBBoxTop, s->bboxTop)
SPRITE_GETTER(F_SpriteGetBBoxRight, s->bboxRight)
SPRITE_GETTER(F_SpriteGetBBoxBottom, s->bboxBottom)

BI(F_SpriteExists) { Real(result, SpriteTable_Contains(I(args, 0)) ? 1 : 0); }
BI(F_SpriteName) { Builtin_SetString(result, SpriteTable_NameOf(I(args, 0))); }
// Unlike the plain getters above, a missing sprite is also reported on the debug console before -1
// is returned.
BI(F_SpriteGetSpeed) {
  int32_t id = I(args, 0);
  CSprite* s = SpriteTable_At(id);
  if (!s) {
    DebugConsole->WriteFormatted("Sprite id %d not found\n", id);
    Real(result, -1);
    return;
  }
  Real(result, s->playbackSpeed);
}
BI(F_SpriteGetSpeedType) {
  int32_t id = I(args, 0);
  CSprite* s = SpriteTable_At(id);
  if (!s) {
    DebugConsole->WriteFormatted("Sprite id %d not found\n", id);
    Real(result, -1);
    return;
  }
  Real(result, s->playbackSpeedType);
}
BI(F_SpriteSetSpeed) {
  int32_t id = I(args, 0);
  CSprite* s = SpriteTable_At(id);
  if (!s) {
    DebugConsole->WriteFormatted("Sprite id %d not found\n", id);
    return;
  }
  // The speed is stored as a float, so 0.1 reads back through sprite_get_speed as roughly
  // 0.1000000015.
  s->playbackSpeed = static_cast<float>(RValue_ArgReal(args, 1));
  s->playbackSpeedType = I(args, 2);
}
// Reads no argument and answers 0. Four rows of the table share it, so those script names can be
// called without having any effect.
BI(F_Zero) { Real(result, 0); }
BI(F_SpriteSetOffset) {
  int32_t id = I(args, 0);
  CSprite* s = SpriteTable_At(id);
  if (!s) return;
  s->xOrigin = I(args, 1);
  s->yOrigin = I(args, 2);
  // Moving the origin moves the box of every instance using the sprite, so the instances are
  // marked after the new origin is in place. Skipping this would leave them with boxes worked out
  // from the old one.
  Sprite_MarkInstancesBBoxDirty(id);
}
BI(F_SpriteSetBBoxMode) {
  int32_t id = I(args, 0);
  CSprite* s = SpriteTable_At(id);
  if (!s) return;
  s->SetBBoxMode(I(args, 1));
  // The marking has to follow each change of box mode, box edges or collision mask; the two
  // functions below keep the same order.
  Sprite_MarkInstancesBBoxDirty(id);
}
BI(F_SpriteSetBBox) {
  int32_t id = I(args, 0);
  CSprite* s = SpriteTable_At(id);
  if (!s) return;
  s->SetBBox(I(args, 1), I(args, 2), I(args, 3), I(args, 4));
  Sprite_MarkInstancesBBoxDirty(id);
}
// A missing sprite and a sprite without frames are ignored silently, whereas any type other than a
// bitmap raises an error. The error comes before the frame test, so an empty vector sprite still
// reports it.
BI(F_SpriteCollisionMask) {
  int32_t id = I(args, 0);
  CSprite* s = SpriteTable_At(id);
  if (!s) return;
  if (s->type != SPRITE_BITMAP) {
    Runtime_FatalError("sprite_collision_mask: not supported for vector sprites");
    return;
  }
  if (s->frameCount <= 0) return;
  bool separate = RValue_ArgReal(args, 1) > 0;
  int32_t mode = I(args, 2), l = I(args, 3), t = I(args, 4), r = I(args, 5), b = I(args, 6), kind = I(args, 7);
  int32_t tolerance = I(args, 8);
  // The precise flag is set before the masks are rebuilt, so SetCollisionMask already runs with it
  // on.
  s->precise = true;
  s->SetCollisionMask(separate, mode, l, t, r, b, kind, tolerance);
  Sprite_MarkInstancesBBoxDirty(id);
}
// The first argument is the sprite that is changed and the second supplies the transparency. If
// either is missing nothing happens; if either is not a bitmap an error names which of the two is
// wrong, testing the changed sprite first.
BI(F_SpriteSetAlphaFromSprite) {
  CSprite* d = SpriteTable_At(I(args, 0));
  CSprite* s = SpriteTable_At(I(args, 1));
  if (!d || !s) return;
  if (d->type != SPRITE_BITMAP) {
    Runtime_FatalError(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    return;
  }
  if (s->type != SPRITE_BITMAP) {
    Runtime_FatalError(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
        "vector sprite");
    return;
  }
  d->SetAlphaFromSprite(*s);
}
// Only values above 0 count as true: 0.2 is true, while 0 and -1 are false. The font functions
// read their flags through RValue_ArgBool instead.
bool Flag(const RValue* a, int i) {
  return RValue_ArgReal(a, i) > 0;
}
BI(F_SpriteAdd) {
  std::string name = RValue_ArgString(args, 0);
  // The six-argument form has only two flags. They land in the second and third of the four flag
  // positions and the outer two are fixed to false; the offsets then come from args[4] and
  // args[5]. Any other count is read as the long form, which needs values up to args[7].
  if (argc == 6) {
    Real(result, Sprite_Add(name.c_str(), I(args, 1), false, Flag(args, 2), Flag(args, 3), false, I(args, 4), I(args, 5)));
    return;
  }
  Real(result, Sprite_Add(name.c_str(), I(args, 1), Flag(args, 2), Flag(args, 3), Flag(args, 4), Flag(args, 5),
                          I(args, 6), I(args, 7)));
}
// Three outcomes can be told apart: -1 for an unknown sprite, 0 for a failed replacement and 1 for
// success.
BI(F_SpriteReplace) {
  int32_t id = I(args, 0);
  if (!SpriteTable_Contains(id)) {
    Real(result, -1);
    return;
  }
  std::string name = RValue_ArgString(args, 1);
  bool ok;
  // Nine arguments give all four flags. The shorter form fills the first and last flag with true,
  // where sprite_add uses false, and takes its two from args[3] and args[4].
  if (argc == 9)
    ok = SpriteTable_Replace(id, name.c_str(), I(args, 2), Flag(args, 3), Flag(args, 4), Flag(args, 5), Flag(args, 6),
                             I(args, 7), I(args, 8));
  else
    ok = SpriteTable_Replace(id, name.c_str(), I(args, 2), true, Flag(args, 3), Flag(args, 4), true, I(args, 5),
                             I(args, 6));
  Real(result, ok ? 1 : 0);
}
// Failure answers -1 here, not the 0 that font_delete uses.
BI(F_SpriteDelete) { Real(result, SpriteTable_Delete(I(args, 0)) ? 1 : -1); }
BI(F_SpriteDuplicate) {
  int32_t id = I(args, 0);
  CSprite* s = SpriteTable_At(id);
  if (!s) {
    Real(result, -1);
    return;
  }
  // Vector and skeletal sprites are refused by an error that leaves result unwritten; the
  // remaining sprites are duplicated, and the table's return value becomes the script's result.
  if (s->type == SPRITE_VECTOR) {
    Runtime_FatalError("sprite_duplicate: not supported for vector sprites");
    return;
  }
  if (s->type == SPRITE_SKELETAL) {
    Runtime_FatalError("sprite_duplicate: not supported for skeleton based sprites");
    return;
  }
  Real(result, SpriteTable_Duplicate(id));
}
// The type checks of assign and merge, in their order.
bool TypesAllowed(const char* what, const CSprite* d, const CSprite* s) {
  // Vector tests run before skeletal ones, and the destination before the source within each pair.
  // A skeletal destination with a vector source therefore reports the vector source. Both pointers
  // must be non-null, which the callers check first.
  if (d->type == SPRITE_VECTOR) {
    Runtime_FatalError("%s: not supported for vector sprites - destination sprite is a vector sprite", what);
    return false;
  }
  if (s->type == SPRITE_VECTOR) {
    Runtime_FatalError("%s: not supported for vector sprites - source sprite is a vector sprite", what);
    return false;
  }
  if (d->type == SPRITE_SKELETAL) {
    Runtime_FatalError("%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite", what);
    return false;
  }
  if (s->type == SPRITE_SKELETAL) {
    Runtime_FatalError("%s: not supported for skeleton based sprites - source sprite is a skeleton sprite", what);
    return false;
  }
  return true;
}
// The sprite pointers serve only the checks; the assignment itself works on the two table indices.
// A refusal by the table becomes an error of its own.
BI(F_SpriteAssign) {
  int32_t di = I(args, 0), si = I(args, 1);
  CSprite* d = SpriteTable_At(di);
  CSprite* s = SpriteTable_At(si);
  if (!d || !s) {
    Runtime_FatalError("Cannot assign to or from non-existing sprite");
    return;
  }
  if (!TypesAllowed("sprite_assign", d, s)) return;
  if (!SpriteTable_Assign(di, si)) Runtime_FatalError("Error assigning a sprite.");
}
BI(F_SpriteMerge) {
  CSprite* d = SpriteTable_At(I(args, 0));
  CSprite* s = SpriteTable_At(I(args, 1));
  if (!d || !s) {
    Runtime_FatalError("Cannot merge to or from non-existing sprite");
    return;
  }
  if (!TypesAllowed("sprite_merge", d, s)) return;
  Sprite_Merge(*d, *s);
}

// Prefetch and flush of one sprite's textures; the result of the single forms.
int32_t Residency(CSprite* s, int32_t id, const char* name, bool flush) {
  // A missing sprite answers 0, the same as success, and only the console line shows the
  // difference. The array forms test for missing sprites themselves before calling here.
  if (!s) {
    DebugConsole->WriteFormatted("%s: Sprite id %d not found\n", name, id);
    return 0;
  }
  if (s->type == SPRITE_VECTOR) {
    DebugConsole->WriteFormatted("%s: not supported for vector sprites (sprite id %d)\n", name, id);
    return -1;
  }
  if (s->type == SPRITE_SKELETAL) {
    if (!s->skeleton || !s->skeleton->IsValid()) {
      DebugConsole->WriteFormatted("%s: spine sprite does not have skeleton (sprite id %d)\n", name, id);
      return -1;
    }
    // A skeletal sprite draws from its atlas pages and not from frames, so the pages are walked.
    // An unusable page is logged and skipped without stopping the others.
    const int32_t pages = SkeletonAtlas_PageCount(s->skeleton);
    for (int32_t p = 0; p < pages; ++p) {
      const int32_t tex = SkeletonAtlas_PageTexture(s->skeleton, p);
      if (tex < 0 || !DrawBatch_TextureValid(tex)) {
        DebugConsole->WriteFormatted("%s: spine sprite atlas texture not valid (sprite id %d)\n", name, id);
        continue;
      }
      auto op = flush ? Texture_Residency.flush : Texture_Residency.prefetch;
      if (op) op(tex);
    }
    // Skeletal sprites answer -1 even when their pages were handled. In the array forms this ends
    // the loop: for a bitmap, a skeletal and another bitmap sprite, the third is not reached.
    return -1;
  }
  for (int32_t f = 0; f < s->frameCount; ++f) {
    int32_t tex = -1;
    // A page entry takes precedence; only without one is the sprite's own texture for that frame
    // used. A frame with neither keeps -1 and is skipped. Frames sharing a page pass the same
    // texture to the hook once per frame.
    if (const TexturePageRect* e = s->HasPageArray() ? s->PageEntry(f) : nullptr) tex = e->texture;
    else if (f < static_cast<int32_t>(s->textures.size())) tex = s->textures[static_cast<size_t>(f)];
    if (tex < 0) continue;
    auto op = flush ? Texture_Residency.flush : Texture_Residency.prefetch;
    if (op) op(tex);
  }
  return 0;
}
BI(F_SpritePrefetch) {
  int32_t id = I(args, 0);
  Real(result, Residency(SpriteTable_At(id), id, "sprite_prefetch", false));
}
BI(F_SpriteFlush) {
  // Pending batched drawing may still refer to the textures about to be flushed, so it is
  // submitted first. Prefetching drops nothing and needs no such step.
  DrawBatch_Flush();
  int32_t id = I(args, 0);
  Real(result, Residency(SpriteTable_At(id), id, "sprite_flush", true));
}
void Multi(RValue& result, const RValue* arg, const char* name, bool flush) {
  if ((arg->kind & KIND_MASK) != VALUE_ARRAY) {
    DebugConsole->WriteFormatted("%s: parameter should be array of sprite indices\n", name);
    Real(result, -1);
    return;
  }
  // An empty array is treated as an invalid argument and answers -1, not as a successful call with
  // nothing to do.
  if (!arg->arr || arg->arr->length <= 0 || !arg->arr->elements) {
    DebugConsole->WriteFormatted("%s: array parameter invalid\n", name);
    Real(result, -1);
    return;
  }
  // One batch flush before the loop is enough, because nothing is drawn between the sprites.
  if (flush) DrawBatch_Flush();
  for (int32_t i = 0; i < arg->arr->length; ++i) {
    int32_t id = RValue_ToInt32(&arg->arr->elements[i]);
    CSprite* s = SpriteTable_At(id);
    if (!s) {
      DebugConsole->WriteFormatted("%s: Sprite id %d not found\n", name, id);
      // An unknown id does not fail the call; the remaining elements are still handled and the
      // answer can still be 0.
      continue;
    }
    if (Residency(s, id, name, flush) < 0) {
      Real(result, -1);
      return;
    }
  }
  Real(result, 0);
}
BI(F_SpritePrefetchMulti) { Multi(result, &args[0], "sprite_prefetch_multi", false); }
BI(F_SpriteFlushMulti) { Multi(result, &args[0], "sprite_flush_multi", true); }

// ---- textures and uvs of the Graphic group ----
BI(F_SpriteGetUVs) {
  CSprite* s = SpriteTable_At(I(args, 0));
  int32_t frame = FrameRule(I(args, 1), self);
  if (!s) {
    Runtime_FatalError("Trying to get texture from non-existing sprite.");
    return;
  }
  // Skeletal sprites stop here too, under the message worded for vector sprites.
  if (s->type != SPRITE_BITMAP) {
    Runtime_FatalError("sprite_get_uvs: not supported for vector sprites");
    return;
  }
  // A sprite without frames keeps the null entry, so the script gets the default array and the
  // modulo below never divides by zero.
  const TexturePageRect* e = nullptr;
  if (s->frameCount > 0) {
    // Frames wrap in both directions. With 4 frames, 5 becomes 1; -1 stays -1 after the C++
    // remainder and the added 4 makes it 3.
    int32_t f = frame % s->frameCount;
    if (f < 0) f += s->frameCount;
    e = s->PageEntry(f);
  }
  UVs(result, e);
}
BI(F_SpriteGetTexture) {
  CSprite* s = SpriteTable_At(I(args, 0));
  int32_t frame = FrameRule(I(args, 1), self);
  if (!s) {
    Runtime_FatalError("Trying to get texture from non-existing sprite.");
    return;
  }
  if (s->type == SPRITE_VECTOR || s->type == SPRITE_SKELETAL) {
    // The result is written before the error is raised, so it holds -1 if the call comes back.
    Real(result, -1);
    Runtime_FatalError(s->type == SPRITE_VECTOR ? "sprite_get_texture: not supported for vector sprites"
                                                : "sprite_get_texture: not supported for skeleton based sprites");
    return;
  }
  // The frame is passed on without wrapping, unlike in sprite_get_uvs; GetFrameTexture receives it
  // as FrameRule left it.
  Pointer(result, s->GetFrameTexture(frame));
}
BI(F_FontGetUVs) {
  CFontAD* f = FontTable_At(I(args, 0));
  if (!f) {
    Runtime_FatalError("trying to get texture from non-existing font");
    return;
  }
  // Fonts return only the four corner values, without the trim values. A font with no page gets
  // 0,0,1,1.
  UVs(result, f->page, 4);
}
BI(F_FontGetTexture) {
  CFontAD* f = FontTable_At(I(args, 0));
  if (!f) {
    Runtime_FatalError("trying to get texture from non-existing font");
    return;
  }
  Pointer(result, f->TextureRef());
}
// A script value can be a texture id or the address of a page entry. It counts as an entry only if
// it is positive, does not match a valid texture id and is a known page address; the pointer is
// not read before those tests pass. Anything else yields null and so the default uvs.
const TexturePageRect* PageOf(int64_t v) {
  const void* p = reinterpret_cast<const void*>(static_cast<intptr_t>(v));
  return v > 0 && !DrawBatch_TextureValid(static_cast<int32_t>(v)) && PageRect_IsKnown(p)
             ? static_cast<const TexturePageRect*>(p)
             : nullptr;
}
BI(F_TextureGetUVs) { UVs(result, PageOf(RValue_ArgNumberOrPointer(args, 0))); }
BI(F_TextureGetWidth) {
  int64_t v = RValue_ArgNumberOrPointer(args, 0);
  float w = 0, h = 0, iw = 0, ih = 0;
  // The range test comes before the cast so that a 64-bit page address is not cut down to a number
  // that happens to match a texture id.
  if (v >= 0 && v <= INT32_MAX && DrawBatch_TextureValid(static_cast<int32_t>(v)) && DrawBatch.textureInverse &&
      DrawBatch.textureSize && DrawBatch.textureSize(static_cast<int32_t>(v), &w, &h)) {
    DrawBatch.textureInverse(static_cast<int32_t>(v), &iw, &ih);
    // The answer is the size multiplied by the inverse hook's value: a width of 512 with an
    // inverse of 1/512 gives 1. Page references, invalid ids and missing hooks answer 1 directly.
    Real(result, w * iw);
    return;
  }
  Real(result, 1);
}
// Works like texture_get_width with the vertical size and inverse; keep the two in step.
BI(F_TextureGetHeight) {
  int64_t v = RValue_ArgNumberOrPointer(args, 0);
  float w = 0, h = 0, iw = 0, ih = 0;
  if (v >= 0 && v <= INT32_MAX && DrawBatch_TextureValid(static_cast<int32_t>(v)) && DrawBatch.textureInverse &&
      DrawBatch.textureSize && DrawBatch.textureSize(static_cast<int32_t>(v), &w, &h)) {
    DrawBatch.textureInverse(static_cast<int32_t>(v), &iw, &ih);
    Real(result, h * ih);
    return;
  }
  Real(result, 1);
}
// A page reference is no texture id here: both do nothing for one.
BI(F_TexturePreload) {
  int64_t v = RValue_ArgNumberOrPointer(args, 0);
  if (v >= 0 && v <= INT32_MAX) TextureTable_Preload(static_cast<int32_t>(v));
}
BI(F_TextureSetPriority) {
  int64_t v = RValue_ArgNumberOrPointer(args, 0);
  if (v >= 0 && v <= INT32_MAX) TextureTable_SetPriority(static_cast<int32_t>(v), RValue_ArgInt32(args, 1));
}
BI(F_TextureGlobalScale) {
  int32_t s = I(args, 0);
  // A power of two has a single bit set: 8 & 7 is 0, but 6 & 5 is 4 and is refused. Zero would
  // pass the bit test, so the comparison with 1 is needed to reject it.
  if (s < 1 || (s & (s - 1)) != 0)
    Runtime_FatalError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
  Image_SetGlobalScale(s);  // stored even when refused, with errors suppressed
}

// ---- texture groups ----
bool IsText(const RValue* v) {
  // The mask strips any extra bits stored beside the kind, so a flagged string is still
  // recognised.
  return (v->kind & KIND_MASK) == VALUE_STRING;
}
BI(F_TextureFlush) {
  // Set once for all paths, so -1 says nothing about success. A string argument names a texture
  // group whose textures are all flushed; any other argument is read as a single texture id.
  Real(result, -1);
  if (IsText(&args[0])) {
    const char* name = RValue_ArgString(args, 0);
    const TextureGroupEntry* g = TextureGroup_FindByName(name);
    if (!g) {
      DebugConsole->WriteFormatted("texture_flush(): Texture group %s not found\n", name);
      return;
    }
    for (int32_t t : g->textures)
      if (Texture_Residency.flush) Texture_Residency.flush(t);
    return;
  }
  if (Texture_Residency.flush) Texture_Residency.flush(I(args, 0));
}
// Mirrors texture_flush, including the constant -1 and the choice between group name and texture
// id.
BI(F_TexturePrefetch) {
  Real(result, -1);
  if (IsText(&args[0])) {
    const char* name = RValue_ArgString(args, 0);
    const TextureGroupEntry* g = TextureGroup_FindByName(name);
    if (!g) {
      DebugConsole->WriteFormatted("texture_prefetch(): Texture group %s not found\n", name);
      return;
    }
    for (int32_t t : g->textures)
      if (Texture_Residency.prefetch) Texture_Residency.prefetch(t);
    return;
  }
  if (Texture_Residency.prefetch) Texture_Residency.prefetch(I(args, 0));
}
// A missing hook counts as a yes: with neither hook installed every id is ready. Validity is asked
// first, so the ready hook does not see an id the valid hook rejected.
bool Ready(int32_t t) {
  if (Texture_Residency.valid && !Texture_Residency.valid(t)) return false;
  return !Texture_Residency.ready || Texture_Residency.ready(t);
}
BI(F_TextureIsReady) {
  if (IsText(&args[0])) {
    const char* name = RValue_ArgString(args, 0);
    const TextureGroupEntry* g = TextureGroup_FindByName(name);
    if (!g) {
      DebugConsole->WriteFormatted("texture_is_ready(): Texture group %s not found\n", name);
      Real(result, 0);
      return;
    }
    // A group is ready only when all its textures are, and the first that is not ends the search.
    // A group with no textures answers 1.
    for (int32_t t : g->textures)
      if (!Ready(t)) {
        Real(result, 0);
        return;
      }
    Real(result, 1);
    return;
  }
  Real(result, Ready(I(args, 0)) ? 1 : 0);
}
BI(F_TextureDebugMessages) {
  // Any number other than 0, negative ones included, switches the level to 1.
  Texture_DebugLevel = RValue_ArgReal(args, 0) != 0 ? 1 : 0;
  Real(result, -1);
}
// The member pointer picks which id list of the group is returned, letting one body serve the four
// texturegroup getters. It must point to a vector of int32_t in TextureGroupEntry.
void GroupList(RValue& result, int argc, const RValue* args, const char* name,
               const std::vector<int32_t> TextureGroupEntry::*list) {
  if (argc != 1) {
    Real(result, -1);
    Runtime_FatalError("%s() - needs the name of the texture group", name);
    return;
  }
  // An unknown group gives an empty array without a message, so a script cannot tell it from a
  // group whose list is empty.
  const TextureGroupEntry* g = TextureGroup_FindByName(RValue_ArgString(args, 0));
  std::vector<double> v;
  if (g)
    for (int32_t id : g->*list) v.push_back(id);
  MakeRealArrayResult(result, static_cast<int32_t>(v.size()), v.data());
}
BI(F_TextureGroupGetTextures) { GroupList(result, argc, args, "texturegroup_get_textures", &TextureGroupEntry::textures); }
BI(F_TextureGroupGetSprites) { GroupList(result, argc, args, "texturegroup_get_sprites", &TextureGroupEntry::sprites); }
BI(F_TextureGroupGetFonts) { GroupList(result, argc, args, "texturegroup_get_fonts", &TextureGroupEntry::fonts); }
BI(F_TextureGroupGetTilesets) { GroupList(result, argc, args, "texturegroup_get_tilesets", &TextureGroupEntry::tilesets); }

// ---- fonts ----
BI(F_FontAdd) {
  std::string file(RValue_ArgString(args, 0));
  Real(result, FontTable_AddFromFile(file.c_str(), RValue_ArgFloat(args, 1), RValue_ArgBool(args, 2),
                                     RValue_ArgBool(args, 3), I(args, 4), I(args, 5)));
}
// One shared flag, read back by font_add_get_enable_aa; the setter leaves result untouched.
BI(F_FontAddEnableAA) { FreeType_AntiAlias = RValue_ArgBool(args, 0); }
BI(F_FontAddGetEnableAA) { Real(result, FreeType_AntiAlias ? 1 : 0); }
BI(F_FontAddSprite) {
  int32_t s = I(args, 0);
  if (!SpriteTable_Contains(s)) {
    // The result is stored before the error so that a failed call holds -1 and not a usable font
    // index.
    Real(result, -1);
    Runtime_FatalError("Trying to create font from non-existing sprite.");
    return;
  }
  Real(result, FontTable_AddFromSprite(s, I(args, 1), RValue_ArgBool(args, 2), I(args, 3)));
}
BI(F_FontAddSpriteExt) {
  int32_t s = I(args, 0);
  if (!SpriteTable_Contains(s)) {
    Real(result, -1);
    Runtime_FatalError("Trying to create font from non-existing sprite.");
    return;
  }
  // The characters come as text here, where font_add_sprite takes an integer. The local copy keeps
  // the text alive for the whole table call.
  std::string map = RValue_ArgString(args, 1);
  Real(result, FontTable_AddFromSpriteExt(s, map.c_str(), RValue_ArgBool(args, 2), I(args, 3)));
}
BI(F_FontReplaceSprite) {
  int32_t f = I(args, 0), s = I(args, 1);
  // Zero is stored up front as the failure answer and is overwritten only by the final call.
  Real(result, 0);
  if (!FontTable_Contains(f)) Runtime_FatalError("Trying to replace non-existing font.");
  if (!SpriteTable_Contains(s)) {
    Runtime_FatalError("Trying to replace font from non-existing sprite.");
    return;
  }
  Real(result, FontTable_ReplaceFromSprite(f, s, I(args, 2), RValue_ArgBool(args, 3), I(args, 4)) ? 1 : 0);
}
BI(F_FontReplaceSpriteExt) {
  int32_t f = I(args, 0), s = I(args, 1);
  Real(result, 0);
  if (!FontTable_Contains(f)) Runtime_FatalError("Trying to replace non-existing font.");
  if (!SpriteTable_Contains(s)) {
    Runtime_FatalError("Trying to replace font from non-existing sprite.");
    return;
  }
  std::string map = RValue_ArgString(args, 2);
  Real(result, FontTable_ReplaceFromSpriteExt(f, s, map.c_str(), RValue_ArgBool(args, 3), I(args, 4)) ? 1 : 0);
}
BI(F_FontDelete) {
  int32_t f = I(args, 0);
  if (!FontTable_Contains(f)) {
    Real(result, 0);
    Runtime_FatalError("Trying to delete non-existing font.");
    return;
  }
  Real(result, FontTable_Delete(f) ? 1 : 0);
}
BI(F_FontExists) { Real(result, FontTable_Contains(I(args, 0)) ? 1 : 0); }
BI(F_FontName) { Builtin_SetString(result, FontTable_NameOf(I(args, 0))); }
// A missing font and a font without a face name both give an empty string.
BI(F_FontGetFontname) {
  CFontAD* f = FontTable_At(I(args, 0));
  Builtin_SetString(result, f && f->hasFaceName ? f->faceName : "");
}
// The value for a missing font differs by getter: size, bold and italic answer 0, while the first
// and last character answer -1.
BI(F_FontGetSize) {
  CFontAD* f = FontTable_At(I(args, 0));
  Real(result, f ? f->size : 0);
}
BI(F_FontGetBold) {
  CFontAD* f = FontTable_At(I(args, 0));
  Real(result, f && f->bold ? 1 : 0);
}
BI(F_FontGetItalic) {
  CFontAD* f = FontTable_At(I(args, 0));
  Real(result, f && f->italic ? 1 : 0);
}
BI(F_FontGetFirst) {
  CFontAD* f = FontTable_At(I(args, 0));
  Real(result, f ? f->first : -1);
}
BI(F_FontGetLast) {
  CFontAD* f = FontTable_At(I(args, 0));
  Real(result, f ? f->last : -1);
}

// Ties a script name to its function. Names are compared with strcmp, so case matters.
struct OwnRow {
  const char* name;
  BuiltinFunction fn;
  bool resource;  // a row of the resource family, handed over by name
};
// The functions live in an unnamed namespace, so a new one is reachable by script name only
// through a row here. Several names may share a function, as sprite_name and sprite_get_name do.
// Rows marked false are not handed over and are found only by DrawResource_OwnBuiltin.
const OwnRow kRows[] = {
    {"sprite_exists", F_SpriteExists, true}, {"sprite_name", F_SpriteName, true},
    {"sprite_get_name", F_SpriteName, true}, {"sprite_get_number", F_SpriteGetNumber, true},
    {"sprite_get_width", F_SpriteGetWidth, true}, {"sprite_get_height", F_SpriteGetHeight, true},
    {"sprite_get_xoffset", F_SpriteGetXOffset, true}, {"sprite_get_yoffset", F_SpriteGetYOffset, true},
    {"sprite_get_bbox_mode", F_SpriteGetBBoxMode, true}, {"sprite_get_bbox_left", F_SpriteGetBBoxLeft, true},
    {"sprite_get_bbox_top", F_SpriteGetBBoxTop, true}, {"sprite_get_bbox_right", F_SpriteGetBBoxRight, true},
    {"sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, true}, {"sprite_get_speed", F_SpriteGetSpeed, true},
    {"sprite_get_speed_type", F_SpriteGetSpeedType, true}, {"sprite_set_speed", F_SpriteSetSpeed, true},
    {"sprite_get_tpe", F_Zero, true}, {"sprite_set_cache_size", F_Zero, true},
    {"sprite_set_cache_size_ext", F_Zero, true}, {"sprite_set_offset", F_SpriteSetOffset, true},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, true}, {"sprite_set_bbox", F_SpriteSetBBox, true},
    {"sprite_collision_mask", F_SpriteCollisionMask, true},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, true}, {"sprite_add", F_SpriteAdd, true},
    {"sprite_replace", F_SpriteReplace, true}, {"sprite_delete", F_SpriteDelete, true},
    {"sprite_duplicate", F_SpriteDuplicate, true}, {"sprite_assign", F_SpriteAssign, true},
    {"sprite_merge", F_SpriteMerge, true}, {"sprite_prefetch", F_SpritePrefetch, true},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, true}, {"sprite_flush", F_SpriteFlush, true},
    {"sprite_flush_multi", F_SpriteFlushMulti, true},
    {"texture_is_ready", F_TextureIsReady, true}, {"texture_prefetch", F_TexturePrefetch, true},
    {"texture_flush", F_TextureFlush, true}, {"texturegroup_get_textures", F_TextureGroupGetTextures, true},
    {"texturegroup_get_sprites", F_TextureGroupGetSprites, true},
    {"texturegroup_get_fonts", F_TextureGroupGetFonts, true},
    {"texturegroup_get_tilesets", F_TextureGroupGetTilesets, true},
    {"texture_debug_messages", F_TextureDebugMessages, true},
    {"font_name", F_FontName, true}, {"font_get_name", F_FontName, true}, {"font_exists", F_FontExists, true},
    {"font_get_fontname", F_FontGetFontname, true}, {"font_get_size", F_FontGetSize, true},
    {"font_get_bold", F_FontGetBold, true}, {"font_get_italic", F_FontGetItalic, true},
    {"font_get_first", F_FontGetFirst, true}, {"font_get_last", F_FontGetLast, true},
    {"font_add_enable_aa", F_FontAddEnableAA, true}, {"font_add_get_enable_aa", F_FontAddGetEnableAA, true},
    {"font_add", F_FontAdd, true}, {"font_add_sprite", F_FontAddSprite, true},
    {"font_add_sprite_ext", F_FontAddSpriteExt, true}, {"font_replace_sprite", F_FontReplaceSprite, true},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, true}, {"font_delete", F_FontDelete, true},
    {"font_set_cache_size", F_Zero, true},
    {"sprite_get_uvs", F_SpriteGetUVs, false}, {"sprite_get_texture", F_SpriteGetTexture, false},
    {"font_get_uvs", F_FontGetUVs, false}, {"font_get_texture", F_FontGetTexture, false},
    {"texture_get_uvs", F_TextureGetUVs, false}, {"texture_get_width", F_TextureGetWidth, false},
    {"texture_get_height", F_TextureGetHeight, false}, {"texture_preload", F_TexturePreload, false},
    {"texture_set_priority", F_TextureSetPriority, false}, {"texture_global_scale", F_TextureGlobalScale, false},
};

}  // namespace

// Searches linearly and returns the first match, whatever its resource flag, or nullptr for an
// unknown name.
BuiltinFunction DrawResource_OwnBuiltin(const char* name) {
  for (const OwnRow& r : kRows)
    if (std::strcmp(r.name, name) == 0) return r.fn;
  return nullptr;
}

void DrawSurface_ProvideResourceBuiltins();

// Registers this table's resource rows and then lets the surface code add its own, so a single
// call covers both.
void Draw_ProvideResourceBuiltins() {
  for (const OwnRow& r : kRows)
    if (r.resource) Builtin_Provide(r.name, r.fn);
  DrawSurface_ProvideResourceBuiltins();
}
