// Bounding boxes, collision masks and the pixel tests of sprites.
#include <algorithm>
#include "core/profile_regions.h"
#include <cmath>

#include "core/float_int.h"
#include "core/runtime_error.h"
#include "draw/sprite.h"
#include "draw/vector_sprite.h"
#include "world/game_wad.h"

namespace {

constexpr float kDegToRad = 3.14159274f / 180.0f;

// The shift is unsigned, so the result lies between 0 and 255: 0x80FFFFFF gives 128.
uint32_t alphaOf(uint32_t px) {
  return px >> 24;
}

// World pixel to mask pixel, measured from the position less half a pixel.
void mapGeneral(float dx, float dy, float xs, float ys, float angle, int32_t xo, int32_t yo, int32_t& mx, int32_t& my) {
  // The angle is negated to undo the sprite's rotation. Scale is then divided out and the origin
  // added. At 90 degrees, scale 1 and origin 0, the offset (0.5, -9.5) lands on mask pixel (9, 0):
  // up in the world is right in the mask.
  float a = -angle * kDegToRad;
  float c = std::cos(a), s = std::sin(a);
  // Saturating: a point far off the sprite maps far outside its mask, never to an undefined cast.
  mx = Float_ToInt32(std::floor((dx * c + dy * s) / xs + static_cast<float>(xo)));
  // Floor, not truncation, keeps a result such as -0.3 at -1, outside the mask, where a plain cast
  // would pull it into row 0.
  my = Float_ToInt32(std::floor((dy * c - dx * s) / ys + static_cast<float>(yo)));
}

}  // namespace

// Frames wrap by the number of masks, not by frameCount, so a single mask serves all frames. A
// mask whose size differs from width times height is refused, because Solid indexes it by the
// sprite's width. The pointer looks into the masks vector and is good only until that changes.
const uint8_t* CSprite::MaskFor(int32_t frame) const {
  if (masks.empty()) return nullptr;
  int32_t n = static_cast<int32_t>(masks.size());
  int32_t m = frame % n;
  if (m < 0) m += n;
  const auto& mask = masks[static_cast<size_t>(m)];
  return mask.size() == static_cast<size_t>(width) * static_cast<size_t>(height) ? mask.data() : nullptr;
}

bool CSprite::Solid(int32_t frame, int32_t mx, int32_t my) const {
  // The overlap tests pass coordinates far outside the frame, so this check has to come before the
  // mask is indexed.
  if (mx < 0 || my < 0 || mx >= width || my >= height) return false;
  if (!masksUnpacked) return true;  // no masks: solid over the frame rectangle
  const uint8_t* m = MaskFor(frame);
  // Once masks are unpacked, a frame without a usable one is empty, the opposite of the case
  // above. The comparison is with exactly 1, the value the mask builders in this file store for
  // solid.
  return m && m[static_cast<size_t>(my) * width + mx] == 1;
}

void CSprite::ComputeBoundingBox() {
  // The radius is refreshed before the mode is looked at, so a manual box still gets a current
  // one.
  ComputeBoundingRadius();
  if (bboxMode == BBOX_MANUAL) return;
  // This does not return: a sprite without frames still has its box reset to zeros below, and a
  // vector sprite still takes the bounds of its own data.
  if (!transparent || bboxMode == BBOX_FULL) {
    bboxLeft = 0;
    bboxTop = 0;
    bboxRight = width - 1;
    bboxBottom = height - 1;
  }
  if (frameCount <= 0) {
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    return;
  }
  if (type == SPRITE_VECTOR) {
    if (vector) {
      // The bounds are stored as left, right, top, bottom, hence the index order 0, 2, 1, 3. With
      // no vector data the box keeps its earlier values.
      bboxLeft = GameWad_FloatToInt(vector->bounds[0]);
      bboxTop = GameWad_FloatToInt(vector->bounds[2]);
      bboxRight = GameWad_FloatToInt(vector->bounds[1]);
      bboxBottom = GameWad_FloatToInt(vector->bounds[3]);
    }
    return;
  }
  if (bboxMode == BBOX_FULL || !transparent) return;
  // Frames are fetched from the pages only when no bitmaps are held. If there are still none
  // afterwards, the previous box stays.
  if (bitmaps.empty() && !ReadFramesFromPages()) {
    if (bitmaps.empty()) return;
  }
  // The box starts inside out so that the first visible pixel sets all four sides: a pixel at (5,
  // 7) makes it 5, 7, 5, 7. It then grows over all frames, so one box fits the whole animation.
  int32_t l = width - 1, t = height - 1, r = 0, b = 0;
  for (const SpriteBitmap& f : bitmaps) {
    for (int32_t y = 0; y < f.height; ++y)
      for (int32_t x = 0; x < f.width; ++x)
        if (alphaOf(f.At(x, y))) {
          l = std::min(l, x);
          t = std::min(t, y);
          r = std::max(r, x);
          b = std::max(b, y);
        }
  }
  bboxLeft = l;
  bboxTop = t;
  bboxRight = r;
  bboxBottom = b;
}

void CSprite::SetBBoxMode(int32_t mode) {
  if (mode < 0 || mode > 2 || mode == bboxMode) return;
  // The mode must be stored first because ComputeBoundingBox reads it. Changing to manual keeps
  // the present box as the starting point for SetBBox.
  bboxMode = mode;
  ComputeBoundingBox();
}

void CSprite::SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (bboxMode != BBOX_MANUAL) return;
  bboxLeft = left;
  bboxTop = top;
  bboxRight = right;
  bboxBottom = bottom;
}

void CSprite::RebuildMasks() {
  // Old masks are dropped before the conditions are tested, so a sprite that no longer qualifies
  // does not keep stale ones.
  FreeMasks();
  if (!precise || !transparent || frameCount <= 0 || type != SPRITE_BITMAP || UsesDataPages()) return;
  masks.clear();
  for (const SpriteBitmap& f : bitmaps) {
    // Sized by the sprite, not by the frame, since MaskFor rejects any other size. Where a frame
    // is smaller, the rest stays 0 and is not solid.
    std::vector<uint8_t> m(static_cast<size_t>(width) * height, 0);
    for (int32_t y = 0; y < std::min(height, f.height); ++y)
      for (int32_t x = 0; x < std::min(width, f.width); ++x)
        m[static_cast<size_t>(y) * width + x] = alphaOf(f.At(x, y)) != 0;
    masks.push_back(std::move(m));
  }
  // Raised only after all masks are in place, because Solid goes by this flag to choose between
  // the masks and the full rectangle.
  masksUnpacked = true;
}

void CSprite::BuildMaskShape(const std::vector<uint8_t>* earlier, std::vector<uint8_t>& mask,
                             const SpriteBitmap& frame, int32_t kind, int32_t tolerance) const {
  // A kind that matches neither branch leaves this mask blank, apart from what the merge at the
  // end adds.
  mask.assign(static_cast<size_t>(width) * height, 0);
  if (kind == MASK_PRECISE) {
    for (int32_t y = 0; y < std::min(height, frame.height); ++y)
      for (int32_t x = 0; x < std::min(width, frame.width); ++x)
        mask[static_cast<size_t>(y) * width + x] = static_cast<int32_t>(alphaOf(frame.At(x, y))) > tolerance;
  } else if (kind >= MASK_RECTANGLE && kind <= MASK_DIAMOND) {
    // Only the loop limits are clipped to the frame. The centre and half sizes come from the
    // unclipped box, so a box that hangs over the edge gives a cut ellipse or diamond, not a
    // squeezed one.
    int32_t L = std::max(bboxLeft, 0), T = std::max(bboxTop, 0);
    int32_t R = std::min(bboxRight, width - 1), B = std::min(bboxBottom, height - 1);
    int32_t cx = (bboxLeft + bboxRight) / 2, cy = (bboxTop + bboxBottom) / 2;
    // The extra half pixel lets the outermost pixels count. For a box from 0 to 30 the centre is
    // 15 and the half size 15.5, so column 0 lies at -0.97, just inside.
    float hx = static_cast<float>(cx - bboxLeft) + 0.5f, hy = static_cast<float>(cy - bboxTop) + 0.5f;
    for (int32_t i = T; i <= B; ++i)
      for (int32_t j = L; j <= R; ++j) {
        bool solid = false;
        if (kind == MASK_RECTANGLE) {
          solid = true;
        } else if (hx > 0 && hy > 0) {
          float fx = static_cast<float>(j - cx) / hx, fy = static_cast<float>(i - cy) / hy;
          // In that same box, made square, pixel (5, 5) gives -0.645 on both axes. The squares add
          // up to 0.83, inside the ellipse, while the absolute values add up to 1.29, outside the
          // diamond.
          solid = kind == MASK_ELLIPSE ? fx * fx + fy * fy < 1.0f : std::fabs(fy) + std::fabs(fx) < 1.0f;
        }
        if (solid) mask[static_cast<size_t>(i) * width + j] = 1;
      }
  }
  // Solid pixels of the earlier mask are added and none are removed. Masks of unequal size are not
  // merged.
  if (earlier && earlier->size() == mask.size())
    for (size_t k = 0; k < mask.size(); ++k)
      if ((*earlier)[k]) mask[k] = 1;
}

void CSprite::SetCollisionMask(bool separate, int32_t mode, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, int32_t kind, int32_t tolerance) {
  if (type != SPRITE_BITMAP || UsesDataPages()) return;
  FreeMasks();
  switch (mode) {
    case BBOX_FULL:
      bboxLeft = 0, bboxTop = 0, bboxRight = width - 1, bboxBottom = height - 1;
      break;
    case BBOX_MANUAL:
      // The inner max keeps the upper limit at 0 or more for an empty sprite, since std::clamp is
      // undefined when its limits are reversed.
      bboxLeft = std::clamp(left, 0, std::max(width - 1, 0));
      bboxTop = std::clamp(top, 0, std::max(height - 1, 0));
      bboxRight = std::clamp(right, 0, std::max(width - 1, 0));
      bboxBottom = std::clamp(bottom, 0, std::max(height - 1, 0));
      break;
    // Any mode other than full or manual is treated as automatic and stored as such.
    default: {
      int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
      for (size_t f = 0; f < bitmaps.size(); ++f) {
        const SpriteBitmap& bm = bitmaps[f];
        // Two extents are gathered in one pass. The collision box counts pixels with alpha above
        // the tolerance, while the frame's own extent counts any alpha above 0. With a tolerance
        // of 20, a pixel of alpha 10 stays out of the box but is kept within the page entry.
        int32_t fl = INT32_MAX, ft = INT32_MAX, fr = -1, fb = -1;
        for (int32_t y = 0; y < bm.height; ++y)
          for (int32_t x = 0; x < bm.width; ++x) {
            uint32_t a = alphaOf(bm.At(x, y));
            if (static_cast<int32_t>(a) > tolerance) {
              l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
            }
            if (a > 0) fl = std::min(fl, x), ft = std::min(ft, y), fr = std::max(fr, x), fb = std::max(fb, y);
          }
        // Own page entries are trimmed to the frame's visible pixels.
        if (ownPageEntries && f < ownedPages.size()) {
          TexturePageRect* e = ownedPages[f];
          if (fr < 0) {
            e->tgtX = e->tgtY = 0;
            e->tgtW = e->tgtH = 1;
          } else {
            e->srcX = static_cast<int16_t>(e->srcX + fl);
            e->tgtX = static_cast<int16_t>(e->tgtX + fl);
            e->srcY = static_cast<int16_t>(e->srcY + ft);
            e->tgtY = static_cast<int16_t>(e->tgtY + ft);
            e->srcW = e->tgtW = static_cast<int16_t>(fr - fl + 1);
            e->srcH = e->tgtH = static_cast<int16_t>(fb - ft + 1);
          }
        }
      }
      // r is still INT32_MIN when no pixel passed the tolerance or there are no bitmaps. The box
      // then becomes the single pixel at the top left corner.
      if (r < 0) l = t = r = b = 0;
      bboxLeft = l, bboxTop = t, bboxRight = r, bboxBottom = b;
      bboxMode = BBOX_AUTOMATIC;
      break;
    }
  }
  if (mode == BBOX_FULL || mode == BBOX_MANUAL) bboxMode = mode;
  // The box had to be settled first, because the shapes are built from it. The vector gets its
  // full length here so that the pointer to masks[0] stays valid while later masks are filled.
  masks.assign(bitmaps.size(), {});
  for (size_t f = 0; f < bitmaps.size(); ++f) {
    // Without separate masks, each frame after the first also takes in the solid pixels of the
    // first frame's mask.
    const std::vector<uint8_t>* earlier = (!separate && f > 0) ? &masks[0] : nullptr;
    BuildMaskShape(earlier, masks[f], bitmaps[f], kind, tolerance);
  }
  masksUnpacked = true;
}

void CSprite::SetAlphaFromSprite(const CSprite& source) {
  if (source.frameCount <= 0 || source.bitmaps.empty()) return;
  if (UsesDataPages()) {
    Runtime_FatalError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    return;
  }
  if (source.UsesDataPages()) {
    Runtime_FatalError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    return;
  }
  size_t n = source.bitmaps.size();
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    SpriteBitmap& d = bitmaps[i];
    // Source frames repeat when there are fewer of them: five frames here and two in the source
    // use 0, 1, 0, 1, 0.
    const SpriteBitmap& s = source.bitmaps[i % n];
    for (int32_t y = 0; y < std::min(d.height, s.height); ++y)
      for (int32_t x = 0; x < std::min(d.width, s.width); ++x) {
        uint32_t sp = s.At(x, y);
        // The source's brightness is the whole-number mean of its three colour channels, and its
        // own alpha plays no part. Channels 255, 128 and 0 give 127.
        uint32_t bright = ((sp & 0xFF) + ((sp >> 8) & 0xFF) + ((sp >> 16) & 0xFF)) / 3;
        uint32_t& dp = d.pixels[static_cast<size_t>(y) * d.width + x];
        // Taking the minimum means opacity can only go down: with a brightness of 127, alpha 200
        // becomes 127 and alpha 50 stays. Pixels beyond the smaller of the two frames are left as
        // they are.
        uint32_t a = std::min(alphaOf(dp), bright);
        dp = (dp & 0xFFFFFF) | (a << 24);
      }
  }
  FramesToTextures();
  FramesToPageEntries();
}

bool CSprite::MaskContainsPoint(int32_t frame, int32_t x, int32_t y, float xs, float ys, float angle, int32_t px,
                                int32_t py) {
  // Must come before the flag is read. A sprite that still has no masks answers true at once, with
  // no bounds test of its own, so the caller's box test decides.
  UnpackMasks();
  if (!masksUnpacked) return true;
  if (frameCount <= 0) return false;
  // The half pixel samples the middle of the world pixel. At scale 2 with origin 0, pixels x and x
  // + 1 give 0.25 and 0.75, both column 0, and x + 2 gives 1.25, column 1.
  float dx = static_cast<float>(px) - (static_cast<float>(x) - 0.5f);
  float dy = static_cast<float>(py) - (static_cast<float>(y) - 0.5f);
  int32_t mx, my;
  if (std::fabs(angle) >= 0.0001f) {
    mapGeneral(dx, dy, xs, ys, angle, xOrigin, yOrigin, mx, my);
  } else {
    mx = Float_ToInt32(std::floor(dx / xs + static_cast<float>(xOrigin)));
    my = Float_ToInt32(std::floor(dy / ys + static_cast<float>(yOrigin)));
  }
  return Solid(frame, mx, my);
}

bool CSprite::MaskOverlapsRectangle(int32_t frame, const int32_t box[4], int32_t x, int32_t y, float xs, float ys,
                                    float angle, const int32_t rect[4]) {
  UnpackMasks();
  if (!masksUnpacked) return true;
  if (frameCount <= 0) return false;
  // Both boxes include their last row and column, and only their common part is walked. If they do
  // not meet, the loops do not run and the answer is false.
  int32_t l = std::max(box[0], rect[0]), t = std::max(box[1], rect[1]);
  int32_t r = std::min(box[2], rect[2]), b = std::min(box[3], rect[3]);
  const bool identity = xs == 1.0f && ys == 1.0f && std::fabs(angle) < 0.0001f;
  for (int32_t j = t; j <= b; ++j)
    for (int32_t i = l; i <= r; ++i) {
      int32_t mx, my;
      if (identity) {
        mx = static_cast<int32_t>(static_cast<float>(i) - (static_cast<float>(x) - 0.5f) + static_cast<float>(xOrigin));
        my = static_cast<int32_t>(static_cast<float>(j) - (static_cast<float>(y) - 0.5f) + static_cast<float>(yOrigin));
      } else {
        mapGeneral(static_cast<float>(i) - (static_cast<float>(x) - 0.5f),
                   static_cast<float>(j) - (static_cast<float>(y) - 0.5f), xs, ys, angle, xOrigin, yOrigin, mx, my);
      }
      if (Solid(frame, mx, my)) return true;
    }
  return false;
}

bool CSprite::MaskOverlapsEllipse(int32_t frame, const int32_t box[4], int32_t x, int32_t y, float xs, float ys,
                                  float angle, const int32_t rect[4]) {
  UnpackMasks();
  if (!masksUnpacked) return true;
  if (frameCount <= 0) return false;
  int32_t l = std::max(box[0], rect[0]), t = std::max(box[1], rect[1]);
  int32_t r = std::min(box[2], rect[2]), b = std::min(box[3], rect[3]);
  int32_t cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
  int32_t rx = (rect[2] - rect[0]) / 2, ry = (rect[3] - rect[1]) / 2;
  const bool identity = xs == 1.0f && ys == 1.0f && std::fabs(angle) < 0.0001f;
  for (int32_t j = t; j <= b; ++j)
    for (int32_t i = l; i <= r; ++i) {
      // The division is in floating point, so a radius of 0 gives infinity or NaN. The negated
      // comparison skips both, which means an ellipse less than two pixels wide or high hits
      // nothing. For a span of 10 to 20 the centre is 15 and the radius 5, so pixel 20 on the
      // centre row gives exactly 1 and counts.
      double fx = static_cast<double>(i - cx) / rx, fy = static_cast<double>(j - cy) / ry;
      if (!(fx * fx + fy * fy <= 1.0)) continue;
      int32_t mx, my;
      if (identity) {
        mx = xOrigin + (i - x);
        my = yOrigin + (j - y);
      } else {
        mapGeneral(static_cast<float>(i) - (static_cast<float>(x) - 0.5f),
                   static_cast<float>(j) - (static_cast<float>(y) - 0.5f), xs, ys, angle, xOrigin, yOrigin, mx, my);
      }
      if (Solid(frame, mx, my)) return true;
    }
  return false;
}

bool CSprite::MaskOverlapsLine(int32_t frame, const int32_t box[4], int32_t x, int32_t y, float xs, float ys,
                               float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  UnpackMasks();
  if (!masksUnpacked) return true;
  if (frameCount <= 0) return false;
  // Straight lines, single points among them, become a rectangle one pixel thick. The corners are
  // sorted because the rectangle test needs left before right and top before bottom.
  if (x1 == x2 || y1 == y2) {
    const int32_t rect[4] = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    return MaskOverlapsRectangle(frame, box, x, y, xs, ys, angle, rect);
  }
  // End points may lie the whole integer range apart: the walk is in 64 bits and the point on the
  // line in double precision, and only its offset from the instance goes down to float.
  auto test = [&](double px, double py) {
    int32_t mx, my;
    mapGeneral(static_cast<float>(px - (static_cast<double>(x) - 0.5)),
               static_cast<float>(py - (static_cast<double>(y) - 0.5)), xs, ys, angle, xOrigin, yOrigin, mx, my);
    return Solid(frame, mx, my);
  };
  int64_t ax = x1, ay = y1, bx = x2, by = y2;
  // The walk follows the longer axis, so there is one sample per row or column without gaps, and
  // the divisor is not zero. From (0, 0) to (4, 10) it goes by rows, and row 5 samples x = 2.
  if (std::llabs(bx - ax) < std::llabs(by - ay)) {
    // Both coordinates are swapped together, which keeps the slope while letting the loop count
    // upwards.
    if (ay > by) std::swap(ax, bx), std::swap(ay, by);
    const double run = static_cast<double>(bx - ax), rise = static_cast<double>(by - ay);
    // Only the walked axis is clipped to the sprite's box. Samples outside it on the other axis
    // are left to Solid.
    for (int64_t py = std::max<int64_t>(ay, box[1]); py <= std::min<int64_t>(box[3], by); ++py)
      if (test(static_cast<double>(py - ay) * run / rise + static_cast<double>(ax), static_cast<double>(py)))
        return true;
  } else {
    if (ax > bx) std::swap(ax, bx), std::swap(ay, by);
    const double run = static_cast<double>(bx - ax), rise = static_cast<double>(by - ay);
    for (int64_t px = std::max<int64_t>(ax, box[0]); px <= std::min<int64_t>(box[2], bx); ++px)
      if (test(static_cast<double>(px), static_cast<double>(px - ax) * rise / run + static_cast<double>(ay)))
        return true;
  }
  return false;
}

bool CSprite::MasksOverlap(int32_t frame, const int32_t box[4], int32_t x, int32_t y, float xs, float ys,
                           float angle, CSprite* other, int32_t frame2, const int32_t box2[4], int32_t x2,
                           int32_t y2, float xs2, float ys2, float angle2) {
  if (!other || frameCount <= 0 || other->frameCount <= 0) return false;
  ProfileRegionScope region(PROFILE_ENGINE, PROF_PRECISE_COLLISION);
  // All the mappings below divide by these scales, and a sprite scaled to nothing has no pixels to
  // touch.
  if (xs == 0 || ys == 0 || xs2 == 0 || ys2 == 0) return false;
  // Unlike the tests above, this one goes on when masks are absent: Solid then treats that sprite
  // as a filled rectangle, so a masked sprite can still be compared with an unmasked one.
  UnpackMasks();
  other->UnpackMasks();
  int32_t l = std::max(box[0], box2[0]), t = std::max(box[1], box2[1]);
  int32_t r = std::min(box[2], box2[2]), b = std::min(box[3], box2[3]);
  const bool plain = angle == 0 && angle2 == 0 && xs == 1 && ys == 1 && xs2 == 1 && ys2 == 1;
  if (plain) {
    // With no scale or rotation the mapping is whole-number arithmetic: x = 100 and xOrigin = 16
    // put world column 90 on mask column 6.
    for (int32_t j = t; j <= b; ++j)
      for (int32_t i = l; i <= r; ++i)
        if (Solid(frame, xOrigin - x + i, yOrigin - y + j) &&
            other->Solid(frame2, other->xOrigin - x2 + i, other->yOrigin - y2 + j))
          return true;
    return false;
  }
  // A negative scale mirrors about the pixel column left of the position.
  float ax = static_cast<float>(xs < 0 ? x - 1 : x), ay = static_cast<float>(ys < 0 ? y - 1 : y);
  float bx = static_cast<float>(xs2 < 0 ? x2 - 1 : x2), by = static_cast<float>(ys2 < 0 ? y2 - 1 : y2);
  if (angle == 0 && angle2 == 0) {
    for (int32_t j = t; j <= b; ++j)
      for (int32_t i = l; i <= r; ++i) {
        auto m1x = static_cast<int32_t>((static_cast<float>(i) - ax) / xs + static_cast<float>(xOrigin));
        auto m1y = static_cast<int32_t>((static_cast<float>(j) - ay) / ys + static_cast<float>(yOrigin));
        if (!Solid(frame, m1x, m1y)) continue;
        auto m2x = static_cast<int32_t>((static_cast<float>(i) - bx) / xs2 + static_cast<float>(other->xOrigin));
        auto m2y = static_cast<int32_t>((static_cast<float>(j) - by) / ys2 + static_cast<float>(other->yOrigin));
        if (other->Solid(frame2, m2x, m2y)) return true;
      }
    return false;
  }
  // The sines and cosines do not change from pixel to pixel, so they are taken once. The mapping
  // is that of mapGeneral without its half-pixel offset, so the two are not interchangeable.
  const float a1 = -angle * kDegToRad, a2 = -angle2 * kDegToRad;
  const float s1 = std::sin(a1), c1 = std::cos(a1), s2 = std::sin(a2), c2 = std::cos(a2);
  auto inMask = [](const CSprite* sp, int32_t fr, float mx, float my) {
    // The range is checked in floating point before the cast. A value of -0.5 would otherwise
    // truncate to column 0, and one beyond int32 would make the cast undefined. The negated form
    // also turns NaN away.
    if (!(mx >= 0 && my >= 0 && mx < static_cast<float>(sp->width) && my < static_cast<float>(sp->height)))
      return false;
    return sp->Solid(fr, static_cast<int32_t>(mx), static_cast<int32_t>(my));
  };
  for (int32_t j = t; j <= b; ++j)
    for (int32_t i = l; i <= r; ++i) {
      float fi = static_cast<float>(i), fj = static_cast<float>(j);
      float m1x = ((fj - ay) * s1 + (fi - ax) * c1) / xs + static_cast<float>(xOrigin);
      float m1y = ((fj - ay) * c1 - (fi - ax) * s1) / ys + static_cast<float>(yOrigin);
      // The second sprite's position is worked out only where the first is solid, and the first
      // pixel solid in both ends the search.
      if (!inMask(this, frame, m1x, m1y)) continue;
      float m2x = ((fj - by) * s2 + (fi - bx) * c2) / xs2 + static_cast<float>(other->xOrigin);
      float m2y = ((fj - by) * c2 - (fi - bx) * s2) / ys2 + static_cast<float>(other->yOrigin);
      if (inMask(other, frame2, m2x, m2y)) return true;
    }
  return false;
}
