/*
 * Turns a sprite, a frame number and a placement into calls on the device through two shared
 * globals, the Emit table and the Sprite_Cull rectangle. An entry point first turns away sprites
 * it cannot draw, then wraps the frame number into the frame count, so the helpers below can index
 * with it directly. Four of the entry points test a circle around the sprite against the cull
 * rectangle before any drawing work. Bitmap frames resolve to a page entry or a texture id, which
 * selects the emitter of a pair, while vector and skeletal sprites leave for their own renderers
 * where the entry point supports them. A null emitter or one that answers false ends in a console
 * message, not in an error for the caller.
 */
#include "draw/sprite_draw.h"
#include "core/profile_regions.h"

#include <cmath>
#include <cstdlib>

#include "core/console.h"
#include "draw/draw_state.h"
#include "draw/skeleton_sprite.h"
#include "draw/sprite.h"
#include "draw/vector_sprite.h"
#include "world/instance.h"
#include "world/skeleton_hooks.h"

QuadEmitters Emit;
SpriteCull Sprite_Cull;

namespace {

constexpr float kRad = 3.14159274f / 180.0f;

// The remainder takes the sign of frame, so a negative one is lifted by n: frame -1 of 4 gives -1,
// then 3. n must be above zero, which callers ensure by returning early when frameCount is not.
int32_t wrap(int32_t frame, int32_t n) {
  int32_t f = frame % n;
  return f < 0 ? f + n : f;
}

// A frame number as a script or an instance holds it (any real, +-3e9 among them) wrapped into
// the frame count without passing through a 32-bit integer first; NaN and infinities give 0.
int32_t wrapReal(double whole, int32_t n) {
  // The open bounds lie one past each end of int32, so whatever passes can be cast without
  // overflow. NaN fails both comparisons and falls through to the fmod path.
  if (whole > -2147483649.0 && whole < 2147483648.0) return wrap(static_cast<int32_t>(whole), n);
  // With n = 7, 3e9 leaves 4 and -3e9 leaves -4, which becomes 3, the same wrapping as in wrap().
  double f = std::fmod(whole, static_cast<double>(n));
  if (f < 0) f += n;
  // fmod of an infinity is NaN, and NaN fails both comparisons here, so the cast is not reached
  // with it.
  return f >= 0 && f < n ? static_cast<int32_t>(f) : 0;
}

bool visible(float r, float cx, float cy) {
  // The hook may move the rectangle, so it has to run before the edges are read.
  if (Sprite_Cull.update) Sprite_Cull.update();
  const SpriteCull& c = Sprite_Cull;
  // Each comparison asks whether the circle reaches past one edge. With left = 0 and r = 16, a
  // centre at x = -16 still counts as visible and one at -17 does not. Near a corner this accepts
  // slightly more than a true circle test would, which costs a draw but loses no sprite.
  if (r >= static_cast<float>(c.top) - cy && r >= cy - static_cast<float>(c.bottom) &&
      r >= static_cast<float>(c.left) - cx && r >= cx - static_cast<float>(c.right))
    return true;
  // Asked only once the rectangle has rejected the sprite. Without a hook the rejection stands.
  return c.cameraNotCullable && c.cameraNotCullable();
}

// The frame a skeletal sprite is posed at: wrapped into the animation length of the instance's
// skeleton, else into the frame count.
float skeletalFrame(CSprite& s, float frame, CInstance* inst) {
  SkeletonInstance* st = inst ? Instance_GetSkeletonState(inst) : nullptr;
  const float n = st ? st->GetAnimationFrameCount(&s, 0) : 0;
  return static_cast<float>(PositiveFmod(frame, n > 0 ? n : static_cast<float>(s.frameCount)));
}

// Skeletons are posed and drawn by their own renderer; their size is not the sprite's record's,
// so they are not culled by its radius.
void drawSkeletal(CSprite& s, float frame, CInstance* inst, float x, float y, float xs, float ys, float angle,
                  uint32_t colour, float alpha) {
  if (!s.skeleton || !s.skeleton->IsValid()) return;
  // The scope has to be open before the next line, which reads CurrentDrawInstance to pick the
  // frame. A null inst passes the present one on, so a draw call without an instance is still
  // posed by whichever instance is drawing.
  CurrentDrawScope scope(inst ? inst : CurrentDrawInstance);
  SkeletonInstance::Draw(s.skeleton, skeletalFrame(s, frame, CurrentDrawInstance), x, y, xs, ys, angle, colour, alpha);
}

// Reached when an emitter is null or answers false. A frame without an image returns earlier and
// leaves no message.
void failed(const CSprite& s) {
  DebugConsole->WriteFormatted("Error attempting to draw sprite %s\n", s.name ? s.name : "");
}

// The frame's image: its page entry, else its texture id.
bool frameImage(const CSprite& s, int32_t f, const TexturePageRect** page, int32_t* tex) {
  *page = nullptr;
  *tex = -1;
  // The page array takes precedence: a null entry means there is no image, and the textures are
  // not tried as a fallback.
  if (s.HasPageArray()) {
    *page = s.PageEntry(f);
    return *page != nullptr;
  }
  // f must already be wrapped to zero or above. The texture list can be shorter than the frame
  // count, in which case tex stays -1 and the frame is skipped.
  if (f < static_cast<int32_t>(s.textures.size())) *tex = s.textures[static_cast<size_t>(f)];
  return *tex >= 0;
}

void drawTransformed(CSprite& s, int32_t f, float x, float y, float xs, float ys, float angle, uint32_t colour,
                     float alpha) {
  if (s.type == SPRITE_VECTOR) {
    // The vector renderer receives the angle as it came in, while the bitmap emitters below get it
    // multiplied by kRad.
    Sprite_RenderVector(s, f, s.xOrigin, s.yOrigin, x, y, xs, ys, angle, colour, alpha);
    return;
  }
  if (s.type != SPRITE_BITMAP) return;  // no skeletal renderer in this build
  const TexturePageRect* page;
  int32_t tex;
  if (!frameImage(s, f, &page, &tex)) return;
  float ox = static_cast<float>(s.xOrigin), oy = static_cast<float>(s.yOrigin);
  // A non-null page selects the page emitter, otherwise tex is valid. The short circuit makes a
  // null emitter count as a failed draw instead of a call through null.
  bool ok = page ? (Emit.pageQuad && Emit.pageQuad(page, ox, oy, x, y, xs, ys, angle * kRad, colour, alpha))
                 : (Emit.textureQuad && Emit.textureQuad(tex, ox, oy, x, y, xs, ys, angle * kRad, colour, alpha));
  if (!ok) failed(s);
}

void drawPlain(CSprite& s, int32_t f, float x, float y) {
  if (s.type == SPRITE_VECTOR) {
    Sprite_RenderVector(s, f, s.xOrigin, s.yOrigin, x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
    return;
  }
  if (s.type != SPRITE_BITMAP) return;
  const TexturePageRect* page;
  int32_t tex;
  if (!frameImage(s, f, &page, &tex)) return;
  // The plain emitters take no origin, so it is subtracted here: x = 100 with xOrigin = 16 places
  // the left edge at 84.
  float px = x - static_cast<float>(s.xOrigin), py = y - static_cast<float>(s.yOrigin);
  bool ok = page ? (Emit.pagePlain && Emit.pagePlain(page, px, py)) : (Emit.texturePlain && Emit.texturePlain(tex, px, py));
  if (!ok) failed(s);
}

// Vector sprites tile here: whole copies over the area, starting left of and above it.
void tileVector(CSprite& s, int32_t f, float x, float y, float xs, float ys, bool across, bool down, float left,
                float top, float aw, float ah, uint32_t colour, float alpha) {
  if (xs == 0 || ys == 0) return;
  const float W = std::fabs(xs) * static_cast<float>(s.width), H = std::fabs(ys) * static_cast<float>(s.height);
  float ox = static_cast<float>(s.xOrigin) * xs, oy = static_cast<float>(s.yOrigin) * ys;
  // ox is the distance from a copy's left edge to its position. A negative scale extends the copy
  // the other way, so the width is added: xs = -1, xOrigin = 4 and width 32 give -4 + 32 = 28. oy
  // works the same way downwards.
  if (xs < 0) ox += W;
  if (ys < 0) oy += H;
  const float l = across ? left : 0, t = down ? top : 0;
  float cx = W > 0 ? static_cast<float>(PositiveFmod(x - l - ox, W)) : x - l - ox;
  float cy = H > 0 ? static_cast<float>(PositiveFmod(y - t - oy, H)) : y - t - oy;
  // The wrapped offset moves back by one copy unless it is exactly zero, then ox turns the edge
  // into a position again. With W = 32, x = 10, left = 0 and no origin, 10 becomes -22, and the
  // copies across stand at -22, 10, 42 and so on.
  const float x0 = ox + l + (cx > 0 ? cx - W : cx), y0 = oy + t + (cy > 0 ? cy - H : cy);
  // A zero-sized sprite cannot cover an area: one copy only.
  auto count = [](float area, float size) {
    // The extra copy makes up for the first one starting before the area: 100 over 32 rounds up to
    // 4 and gives 5. The cap of a million keeps the cast within int32.
    float n = std::ceil(area / size);
    return n > 0 ? static_cast<int32_t>(std::fmin(n, 1e6f)) + 1 : 1;
  };
  const int32_t cols = across && W > 0 ? count(aw, W) : 1;
  const int32_t rows = down && H > 0 ? count(ah, H) : 1;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c)
      Sprite_RenderVector(s, f, s.xOrigin, s.yOrigin, x0 + static_cast<float>(c) * W, y0 + static_cast<float>(r) * H,
                          xs, ys, 0, colour, alpha);
}

}  // namespace

void Sprite_RenderTransformed(CSprite& s, float frame, float x, float y, float xs, float ys, float angle,
                              uint32_t colour, float alpha) {
  ProfileRegionScope region(PROFILE_ENGINE, PROF_SPRITE_DRAW);
  if (s.type == SPRITE_SKELETAL) return drawSkeletal(s, frame, nullptr, x, y, xs, ys, angle, colour, alpha);
  if (s.frameCount <= 0) return;
  if (s.sequenceOffset && frame < 0) return;
  // Floor sends -0.5 to -1, the last frame, whereas the instance versions truncate it to frame 0.
  int32_t f = wrapReal(std::floor(static_cast<double>(frame)), s.frameCount);
  if (!Sprite_Cull.perspective && !Sprite_Cull.cullingOff) {
    // The larger of the two scaled radii is used so that uneven stretching stays covered, and the
    // absolute values allow for mirroring: radius 20 at scales 2 and -3 gives 60.
    float r = std::fmax(std::fabs(static_cast<float>(s.boundingRadius) * xs), std::fabs(static_cast<float>(s.boundingRadius) * ys));
    if (!visible(r, x, y)) return;
  }
  drawTransformed(s, f, x, y, xs, ys, angle, colour, alpha);
}

void Sprite_RenderInstance(CSprite& s, CInstance* inst) {
  ProfileRegionScope region(PROFILE_ENGINE, PROF_SPRITE_DRAW);
  if (s.type == SPRITE_SKELETAL)
    return drawSkeletal(s, inst->GetImageIndex(), inst, inst->x, inst->y, inst->imageXScale, inst->imageYScale,
                        inst->imageAngle, inst->imageBlend, inst->imageAlpha);
  if (s.frameCount <= 0) return;
  const double frame = std::trunc(static_cast<double>(inst->GetImageIndex()));
  // Tested after truncation, so an index of -0.5 counts as frame 0 and is still drawn.
  if (s.sequenceOffset && frame < 0) return;
  int32_t f = wrapReal(frame, s.frameCount);
  float xs = inst->imageXScale, ys = inst->imageYScale;
  if (!Sprite_Cull.perspective && !Sprite_Cull.cullingOff) {
    float r = std::fmax(std::fabs(static_cast<float>(s.boundingRadius) * xs), std::fabs(static_cast<float>(s.boundingRadius) * ys));
    if (!visible(r, inst->x, inst->y)) return;
  }
  drawTransformed(s, f, inst->x, inst->y, xs, ys, inst->imageAngle, inst->imageBlend, inst->imageAlpha);
}

// Takes only position and frame from the instance. Its scale, angle, blend and alpha are ignored,
// so the bounding radius is used unscaled.
void Sprite_RenderInstanceUntransformed(CSprite& s, CInstance* inst) {
  ProfileRegionScope region(PROFILE_ENGINE, PROF_SPRITE_DRAW_SIMPLE);
  if (s.type == SPRITE_SKELETAL)
    return drawSkeletal(s, inst->GetImageIndex(), inst, inst->x, inst->y, 1, 1, 0, 0xFFFFFFFF, 1);
  if (s.frameCount <= 0) return;
  const double frame = std::trunc(static_cast<double>(inst->GetImageIndex()));
  if (s.sequenceOffset && frame < 0) return;
  if (!Sprite_Cull.cullingOff && !visible(static_cast<float>(s.boundingRadius), inst->x, inst->y)) return;
  drawPlain(s, wrapReal(frame, s.frameCount), inst->x, inst->y);
}

void Sprite_RenderPlain(CSprite& s, int32_t frame, float x, float y) {
  ProfileRegionScope region(PROFILE_ENGINE, PROF_SPRITE_DRAW_SIMPLE);
  if (s.type == SPRITE_SKELETAL)
    return drawSkeletal(s, static_cast<float>(frame), nullptr, x, y, 1, 1, 0, 0xFFFFFFFF, 1);
  if (s.frameCount <= 0) return;
  if (s.sequenceOffset && frame < 0) return;
  if (!Sprite_Cull.cullingOff && !visible(static_cast<float>(s.boundingRadius), x, y)) return;
  drawPlain(s, wrap(frame, s.frameCount), x, y);
}

// The origin is not applied: x and y go to the emitter as given, along with a source rectangle in
// left, top, w and h. There is no cull test here.
void Sprite_RenderPart(CSprite& s, int32_t frame, float left, float top, float w, float h, float x, float y,
                       float xs, float ys, uint32_t colour, float alpha) {
  if (s.frameCount <= 0 || s.type != SPRITE_BITMAP) return;
  if (s.sequenceOffset && frame < 0) return;
  const TexturePageRect* page;
  int32_t tex;
  if (!frameImage(s, wrap(frame, s.frameCount), &page, &tex)) return;
  bool ok = page ? (Emit.pagePart && Emit.pagePart(page, left, top, w, h, x, y, xs, ys, 0, colour, alpha))
                 : (Emit.texturePart && Emit.texturePart(tex, left, top, w, h, x, y, xs, ys, 0, colour, alpha));
  if (!ok) failed(s);
}

void Sprite_RenderGeneral(CSprite& s, int32_t frame, float left, float top, float w, float h, float x, float y,
                          float xs, float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          float alpha) {
  if (s.frameCount <= 0 || s.type != SPRITE_BITMAP) return;
  if (s.sequenceOffset && frame < 0) return;
  auto a = static_cast<float>(static_cast<double>(angle) * 3.141592653589793 / 180.0);
  if (!Sprite_Cull.cullingOff) {
    float m = std::fmax(xs, ys);
    // Finds the centre of the rotated part, with y growing downwards. For w = 64, h = 32, scale 1
    // and position (100, 50), angle 0 gives (132, 66) and 90 degrees gives (116, 18). The radius
    // below is half the diagonal, about 35.8, which does not depend on the angle.
    float cx = x + (std::cos(a) * w / 2 + std::sin(a) * h / 2) * m;
    float cy = y - (std::sin(a) * w / 2 - std::cos(a) * h / 2) * m;
    if (!visible(std::sqrt(w * w + h * h) * std::fabs(m) / 2, cx, cy)) return;
  }
  const TexturePageRect* page;
  int32_t tex;
  if (!frameImage(s, wrap(frame, s.frameCount), &page, &tex)) return;
  bool ok = page ? (Emit.pageGeneral && Emit.pageGeneral(page, left, top, w, h, x, y, xs, ys, a, c1, c2, c3, c4, alpha))
                 : (Emit.textureGeneral && Emit.textureGeneral(tex, left, top, w, h, x, y, xs, ys, a, c1, c2, c3, c4, alpha));
  if (!ok) failed(s);
}

void Sprite_RenderCorners(CSprite& s, int32_t frame, const float xy[8], uint32_t colour, float alpha) {
  // Corner drawing exists only for page entries, so a sprite that has just texture ids draws
  // nothing and reports nothing.
  if (s.frameCount <= 0 || s.type != SPRITE_BITMAP || !s.HasPageArray()) return;
  const TexturePageRect* page = s.PageEntry(wrap(frame, s.frameCount));
  if (!page) return;
  if (!Emit.pageCorner || !Emit.pageCorner(page, xy, colour, alpha)) failed(s);
}

void Sprite_RenderStretched(CSprite& s, int32_t frame, float x, float y, float w, float h, uint32_t colour,
                            float alpha) {
  if (s.frameCount <= 0 || (s.type != SPRITE_BITMAP && s.type != SPRITE_VECTOR)) return;
  if (s.sequenceOffset && frame < 0) return;
  if (w <= 0 || h <= 0 || s.width < 1 || s.height < 1) return;
  // The size checks above keep these divisions from zero. A width of 200 on a 64 pixel sprite
  // gives a scale of 3.125. Both branches then pass an origin of 0, which makes x and y the top
  // left corner.
  float xs = w / static_cast<float>(s.width), ys = h / static_cast<float>(s.height);
  if (s.type == SPRITE_VECTOR) {
    Sprite_RenderVector(s, wrap(frame, s.frameCount), 0, 0, x, y, xs, ys, 0, colour, alpha);
    return;
  }
  const TexturePageRect* page;
  int32_t tex;
  if (!frameImage(s, wrap(frame, s.frameCount), &page, &tex)) return;
  bool ok = page ? (Emit.pageQuad && Emit.pageQuad(page, 0, 0, x, y, xs, ys, 0, colour, alpha))
                 : (Emit.textureQuad && Emit.textureQuad(tex, 0, 0, x, y, xs, ys, 0, colour, alpha));
  if (!ok) failed(s);
}

void Sprite_RenderTiled(CSprite& s, int32_t frame, float x, float y, float xs, float ys, bool across, bool down,
                        float left, float top, float w, float h, uint32_t colour, float alpha) {
  if (s.frameCount <= 0) return;
  if (s.sequenceOffset && frame < 0) return;
  if (s.type == SPRITE_VECTOR) {
    // Vector copies are laid out here one by one, while for bitmaps a single emitter call receives
    // the area and does the tiling.
    tileVector(s, wrap(frame, s.frameCount), x, y, xs, ys, across, down, left, top, w, h, colour, alpha);
    return;
  }
  if (s.type != SPRITE_BITMAP) return;
  const TexturePageRect* page;
  int32_t tex;
  if (!frameImage(s, wrap(frame, s.frameCount), &page, &tex)) return;
  float ox = static_cast<float>(s.xOrigin), oy = static_cast<float>(s.yOrigin);
  bool ok = page ? (Emit.pageTiled && Emit.pageTiled(page, ox, oy, x, y, xs, ys, across, down, left, top, w, h, colour, alpha))
                 : (Emit.textureTiled && Emit.textureTiled(tex, ox, oy, x, y, xs, ys, across, down, left, top, w, h, colour, alpha));
  if (!ok) failed(s);
}
