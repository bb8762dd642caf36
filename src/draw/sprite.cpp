/*
 * Loads sprite records from the data file, hands out their frames as page entries or texture ids,
 * and converts frames between pixels, textures and page entries. LoadFromChunk resets the object,
 * reads the shared header and then branches on the sprite type. Masks stay packed in the data file
 * until UnpackMasks expands them. For run-time frames the order is bitmaps, then FramesToTextures,
 * then FramesToPageEntries, since each step reads the result of the one before. Clear releases
 * whatever the object owns and serves both reloading and destruction.
 */
#include "draw/sprite.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <cstdio>

#include "core/console.h"
#include "draw/skeleton_sprite.h"
#include "draw/sprite_table.h"
#include "draw/vector_sprite.h"
#include "runner/runner_state.h"
#include "world/instance.h"
#include "world/game_header.h"
#include "world/game_wad.h"

// These hooks stay null until a device sets them, so each use tests for null first. Without them
// frame textures remain -1 and reading pixels back fails.
bool (*Sprite_ReadPagePixels)(int32_t, int32_t, int32_t, int32_t, int32_t, std::vector<uint32_t>&) = nullptr;
int32_t (*Sprite_TextureFromPixels)(int32_t, int32_t, const uint32_t*) = nullptr;
void (*Sprite_TextureFree)(int32_t) = nullptr;

// The inner fmod keeps the sign of the value, so the modulus is added and a second fmod brings the
// sum back into range. With modulus 4, -1 gives -1, 3, 3 and 5 gives 1, 5, 1.
double PositiveFmod(double value, double modulus) {
  if (modulus <= 0) return value;
  return std::fmod(std::fmod(value, modulus) + modulus, modulus);
}

CSprite::CSprite() = default;

CSprite::~CSprite() {
  Clear();
}

// Each entry is unregistered before it is deleted, so the registry never holds a freed pointer.
void CSprite::FreeOwnedPages() {
  for (TexturePageRect* p : ownedPages) {
    PageRect_UnregisterOwned(p);
    delete p;
  }
  ownedPages.clear();
  // When the entries are our own, pages holds the same pointers just deleted and must be emptied
  // too. Pointers into the data file are not owned and stay.
  if (ownPageEntries) {
    pages.clear();
    hasPageArray = false;
  }
  ownPageEntries = false;
}

uint32_t CSprite::RecordLimit = 0;

void CSprite::Clear() {
  delete skeleton;
  skeleton = nullptr;
  // Has to come before type is reset below, because the test still needs the old type.
  if (type == SPRITE_VECTOR || vector) Sprite_FreeVectorData(*this);
  vectorLoaded = false;
  FreeOwnedPages();
  bitmaps.clear();
  sequenceOffset = 0;
  // Releases the device textures while their ids are still known; clearing the vector first would
  // lose them.
  FreeTextures();
  textures.clear();
  frameCount = 0;
  bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
  width = height = 1;
  xOrigin = yOrigin = 0;
  bboxMode = BBOX_AUTOMATIC;
  transparent = smooth = preload = precise = true;
  rotatedBox = false;
  pages.clear();
  hasPageArray = false;
  packedMasks = 0;
  packedMaskCount = 0;
  FreeMasks();
  name = nullptr;
  index = 0;
  type = SPRITE_BITMAP;
  playbackSpeed = 30.0f;
  playbackSpeedType = 0;
  boundingRadius = 0;
}

// The packed offset and count are kept, so a later UnpackMasks can decode the masks from the data
// file again.
void CSprite::FreeMasks() {
  masks.clear();
  masksUnpacked = false;
}

void CSprite::FreeTextures() {
  for (int32_t& t : textures) {
    // Setting each id to -1 afterwards makes a second call harmless, while the vector keeps its
    // size.
    if (t >= 0 && Sprite_TextureFree) Sprite_TextureFree(t);
    t = -1;
  }
}

bool CSprite::LoadFromChunk(uint32_t record) {
  const GameWad& w = TheGameWad();
  Clear();
  // Covers the fixed part of the record, whose last word starts at 56.
  w.need(record, 60);
  width = w.I32(record + 4);
  height = w.I32(record + 8);
  bboxLeft = w.I32(record + 12);
  bboxRight = w.I32(record + 16);
  bboxBottom = w.I32(record + 20);
  bboxTop = w.I32(record + 24);
  transparent = w.U32(record + 28) != 0;
  smooth = w.U32(record + 32) != 0;
  preload = w.U32(record + 36) != 0;
  bboxMode = w.I32(record + 40);
  // Any kind other than 1 or 2 leaves both flags false.
  int32_t kind = w.I32(record + 44);
  precise = kind == 1;
  rotatedBox = kind == 2;
  xOrigin = w.I32(record + 48);
  yOrigin = w.I32(record + 52);
  // The frame and mask sizes below are products of these; a record claiming more than a 16-bit
  // page can hold is malformed, not a reason to allocate gigabytes.
  if (width < 0 || height < 0 || width > 0x8000 || height > 0x8000)
    w.Fail(record + 4, "sprite size " + std::to_string(width) + " x " + std::to_string(height) + " out of range");
  const bool format2 = GameHeader().majorVersion >= 2;
  int32_t word56 = w.I32(record + 56);
  uint32_t body;
  frameCount = 0;
  if (word56 != -1) {
    type = SPRITE_BITMAP;
    frameCount = word56;
    body = record + 60;
  } else {
    int32_t version = w.I32(record + 60);
    type = w.I32(record + 64);
    // In older formats the playback speed keeps the 30 that Clear set.
    if (format2) {
      playbackSpeed = w.F32(record + 68);
      playbackSpeedType = w.I32(record + 72);
      if (version > 1) {
        sequenceOffset = w.U32(record + 76);
        body = record + 80;
      } else {
        body = record + 76;
      }
    } else {
      body = record + 68;
    }
  }
  if (frameCount < 0) w.Fail(record + 56, "negative frame count");
  switch (type) {
    case SPRITE_BITMAP: {
      uint32_t p = body;
      // The extended form arrives here with a count of 0, and so does a plain format-2 record
      // whose word 56 is 0; both take the count from the body.
      if (format2 && frameCount == 0) {
        frameCount = w.I32(p);
        p += 4;
        if (frameCount < 0) w.Fail(p - 4, "negative frame count");
      }
      // Room for the offsets plus the mask count word, so 3 frames need 16 bytes. The 64-bit
      // product cannot wrap, and the check precedes the resize so a bad count fails before memory
      // is reserved.
      w.need(p, uint64_t(frameCount) * 4 + 4);
      hasPageArray = true;
      pages.resize(static_cast<size_t>(frameCount));
      for (int32_t i = 0; i < frameCount; ++i) {
        uint32_t off = w.U32(p + 4ull * i);
        if (off) w.need(off, sizeof(TexturePageRect));
        // The entry is used in place, not copied, so the data file's memory must stay put for as
        // long as the sprite refers to it.
        pages[i] = off ? reinterpret_cast<const TexturePageRect*>(w.base() + off) : nullptr;
      }
      p += 4u * static_cast<uint32_t>(frameCount);
      int32_t m = w.I32(p);
      p += 4;
      // One shared mask or one per frame; more would only be read past.
      if (m < 0 || m > std::max(frameCount, 1)) w.Fail(p - 4, "mask count " + std::to_string(m) + " out of range");
      if (m > 0 && width > 0 && height > 0) {
        // Rows are padded to whole bytes: a mask 20 wide and 10 high takes 3 * 10 = 30 bytes. Only
        // the offset and count are recorded here.
        uint64_t maskBytes = uint64_t((width + 7) / 8) * uint64_t(height);
        w.need(p, maskBytes * uint64_t(m));
        packedMasks = p;
        packedMaskCount = m;
      }
      ComputeBoundingRadius();
      break;
    }
    case SPRITE_VECTOR: {
      int32_t version = w.I32(body);
      if (version >= 8) {
        uint32_t n = w.ListCount(body + 4);
        hasPageArray = true;
        pages.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
          uint32_t off = w.U32(body + 8 + 4ull * i);
          if (off) w.need(off, sizeof(TexturePageRect));
          pages[i] = off ? reinterpret_cast<const TexturePageRect*>(w.base() + off) : nullptr;
        }
      }
      // Skips the version word and, from version 8, the entry count and offsets. With 2 entries
      // the data starts at body + 16, in older versions at body + 4.
      uint32_t data = body + 4 + (version >= 8 ? 4 + 4u * static_cast<uint32_t>(pages.size()) : 0);
      w.need(data, 4);
      vectorLoaded = true;
      Sprite_LoadVectorData(*this, w.base() + data, w.size() - data, xOrigin, yOrigin, w.currentChunk, data);
      break;
    }
    case SPRITE_SKELETAL: {
      frameCount = kSkeletalFrameCount;
      // Every length of the blob is checked against what the chunk holds after it.
      const uint64_t limit = RecordLimit && RecordLimit <= w.size() ? RecordLimit : w.size();
      // The comparison keeps the unsigned subtraction from wrapping when the body starts at or
      // past the limit.
      const uint64_t available = body < limit ? limit - body : 0;
      skeleton = new SkeletonSpriteData;
      // A failed skeleton is reported and counted, but loading goes on and still returns true. The
      // skeleton object stays allocated without valid data, so users must test IsValid and not
      // just the pointer.
      if (!skeleton->LoadBlob(w.base() + body, available) || !skeleton->IsValid()) {
        const std::string name = w.TextOr(w.U32(record), "");
        char line[1024];
        std::snprintf(line, sizeof line, "Spine Error Detected: %s - %s\n", name.c_str(), spKit_lastError());
        std::string bar(77, '!');
        ReleaseConsole->WriteFormatted("%s\n%s\n", bar.c_str(), bar.c_str());
        ReleaseConsole->WriteFormatted("%s", line);
        ReleaseConsole->WriteFormatted("%s\n%s\n", bar.c_str(), bar.c_str());
        spKit_setError(line);
        SkeletonLoadErrors& errors = Runner_SkeletonLoadErrors();
        ++errors.count;
        errors.last = line;
      }
      break;
    }
    default:
      break;
  }
  return true;
}

// Takes the distance from the origin to the farthest corner of the frame, rounded up. A 30 x 40
// sprite with origin 0, 0 has corner distances 0, 30, 40 and 50, so the radius is 50.
void CSprite::ComputeBoundingRadius() {
  // Squares in double precision: origins far outside the frame must not wrap into a small radius.
  auto corner = [](int64_t dx, int64_t dy) {
    double sq = double(dx) * double(dx) + double(dy) * double(dy);
    float r = std::ceil(std::sqrt(static_cast<float>(sq)));
    // The bound is the largest float below 2^31; from there on the result is pinned, as converting
    // a larger float to int32_t is undefined.
    return r >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(r);
  };
  int32_t r = corner(xOrigin, yOrigin);
  const int64_t wx = int64_t(width) - xOrigin, hy = int64_t(height) - yOrigin;
  r = std::max(r, corner(wx, yOrigin));
  r = std::max(r, corner(xOrigin, hy));
  r = std::max(r, corner(wx, hy));
  boundingRadius = r;
}

// Expands the packed bits to one byte per pixel on first need; later calls return at once until
// FreeMasks resets the flag. If the range does not fit the data file, nothing is decoded and the
// flag stays false.
void CSprite::UnpackMasks() {
  if (masksUnpacked || packedMaskCount <= 0 || !packedMasks) return;
  const GameWad& w = TheGameWad();
  const int32_t rowBytes = (width + 7) / 8;
  uint64_t maskBytes = uint64_t(rowBytes) * uint64_t(height);
  if (!w.contains(w.base() + packedMasks) || packedMasks + maskBytes * packedMaskCount > w.size()) return;
  const uint8_t* src = w.base() + packedMasks;
  masks.assign(static_cast<size_t>(packedMaskCount), {});
  for (auto& m : masks) {
    m.assign(static_cast<size_t>(width) * height, 0);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = src + static_cast<size_t>(y) * rowBytes;
      // The leftmost pixel is the top bit of its byte. For x = 10 this reads byte 1 and shifts
      // right by 7 - 2 = 5.
      for (int32_t x = 0; x < width; ++x) m[static_cast<size_t>(y) * width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    src += maskBytes;
  }
  masksUnpacked = true;
}

const TexturePageRect* CSprite::PageEntry(int32_t frame) const {
  if (!hasPageArray || frame < 0 || frame >= static_cast<int32_t>(pages.size())) return nullptr;
  return pages[static_cast<size_t>(frame)];
}

// Frame numbers wrap both ways: with 4 frames, 9 gives frame 1 and -1 gives frame 3. Whether the
// result is an address or a texture id depends on hasPageArray.
int64_t CSprite::GetFrameTexture(int32_t frame) const {
  if (type == SPRITE_VECTOR || frameCount <= 0) return -1;
  int32_t f = frame % frameCount;
  if (f < 0) f += frameCount;
  if (hasPageArray) {
    const TexturePageRect* p = PageEntry(f);
    return p ? static_cast<int64_t>(reinterpret_cast<intptr_t>(p)) : -1;
  }
  return f < static_cast<int32_t>(textures.size()) ? textures[static_cast<size_t>(f)] : -1;
}

// Unlike GetFrameTexture, this does not wrap the frame number; one out of range gives the zero
// box.
void CSprite::GetFrameBounds(int32_t frame, int32_t out[4]) const {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (frame < 0 || frame >= frameCount) return;
  if (type == SPRITE_VECTOR) {
    if (!vector || frame >= static_cast<int32_t>(vector->frames.size())) return;
    // The stored order is left, right, top, bottom, hence the swapped middle indices.
    const float* b = vector->frames[static_cast<size_t>(frame)].bounds;
    out[0] = GameWad_FloatToInt(b[0]);
    out[1] = GameWad_FloatToInt(b[2]);
    out[2] = GameWad_FloatToInt(b[1]);
    out[3] = GameWad_FloatToInt(b[3]);
    return;
  }
  if (hasPageArray) {
    const TexturePageRect* p = PageEntry(frame);
    if (!p) return;
    out[0] = p->tgtX;
    out[1] = p->tgtY;
    out[2] = p->tgtX + p->srcW;
    out[3] = p->tgtY + p->srcH;
    return;
  }
  if (frame >= static_cast<int32_t>(bitmaps.size())) return;
  const SpriteBitmap& b = bitmaps[static_cast<size_t>(frame)];
  // The box starts inside out so that the first pixel with nonzero alpha sets all four sides. If r
  // is still -1 after the scan, the frame is fully transparent and the box stays zero.
  int32_t l = b.width, t = b.height, r = -1, bt = -1;
  for (int32_t y = 0; y < b.height; ++y)
    for (int32_t x = 0; x < b.width; ++x)
      if (b.At(x, y) >> 24) {
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        bt = std::max(bt, y);
      }
  if (r < 0) return;
  out[0] = l;
  out[1] = t;
  out[2] = r;
  out[3] = bt;
}

void CSprite::FramesToTextures() {
  FreeTextures();
  if (UsesDataPages()) return;
  // One slot per bitmap, so texture i belongs to bitmap i even when no texture could be made.
  textures.assign(bitmaps.size(), -1);
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    const SpriteBitmap& b = bitmaps[i];
    if (Sprite_TextureFromPixels) textures[i] = Sprite_TextureFromPixels(b.width, b.height, b.pixels.data());
  }
}

// Call FramesToTextures first, as the entries copy the texture ids it stores. Afterwards
// GetFrameTexture returns entry addresses instead of ids.
void CSprite::FramesToPageEntries() {
  if (UsesDataPages()) return;
  FreeOwnedPages();
  pages.clear();
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    const SpriteBitmap& b = bitmaps[i];
    auto* p = new TexturePageRect{};
    p->srcW = p->tgtW = p->frameW = static_cast<int16_t>(b.width);
    p->srcH = p->tgtH = p->frameH = static_cast<int16_t>(b.height);
    // A missing texture stays recognisable: -1 masked to 0xFFFF becomes -1 again as int16_t.
    p->texture = static_cast<int16_t>(i < textures.size() ? textures[i] & 0xFFFF : -1);
    ownedPages.push_back(p);
    PageRect_RegisterOwned(p);
    pages.push_back(p);
  }
  hasPageArray = true;
  // Marks the entries as ours, which makes UsesDataPages false and lets both conversions run again
  // after the bitmaps change.
  ownPageEntries = true;
}

// Starts after the bitmaps already present, so existing frames are not overwritten and a call
// after a failure resumes at the frame that failed. Frames read before a failure are kept.
bool CSprite::ReadFramesFromPages() {
  if (type != SPRITE_BITMAP) return false;
  if (!Sprite_ReadPagePixels) return false;
  for (int32_t i = static_cast<int32_t>(bitmaps.size()); i < frameCount; ++i) {
    const TexturePageRect* e = PageEntry(i);
    if (!e) return false;
    std::vector<uint32_t> px;
    if (!Sprite_ReadPagePixels(e->texture, e->srcX, e->srcY, e->srcW, e->srcH, px))
      return false;
    // Whole-number factor by which the page copy was shrunk, at least 1. With srcW 32 and tgtW 64
    // it is 2, so a frame 128 wide is rebuilt 64 wide and a tgtX of 10 becomes 5.
    int32_t scale = e->srcW > 0 ? static_cast<int32_t>(static_cast<float>(e->tgtW) /
                                                              static_cast<float>(e->srcW))
                                       : 1;
    if (scale < 1) scale = 1;
    SpriteBitmap b;
    b.width = e->frameW / scale;
    b.height = e->frameH / scale;
    // Starts fully transparent, so margins the page entry does not cover stay empty.
    b.pixels.assign(static_cast<size_t>(b.width) * b.height, 0);
    int32_t ox = e->tgtX / scale, oy = e->tgtY / scale;
    for (int32_t y = 0; y < e->srcH; ++y)
      for (int32_t x = 0; x < e->srcW; ++x) {
        int32_t dx = ox + x, dy = oy + y;
        // Drops pixels that would land outside the rebuilt frame, keeping the write within the
        // buffer.
        if (dx < 0 || dy < 0 || dx >= b.width || dy >= b.height) continue;
        b.pixels[static_cast<size_t>(dy) * b.width + dx] = px[static_cast<size_t>(y) * e->srcW + x];
      }
    bitmaps.push_back(std::move(b));
  }
  return true;
}

// True means the search ran, not that a slot was found; on false the list is left untouched.
bool CSprite::SkeletonFindSlot(CInstance* inst, float x, float y, int32_t list) {
  if (type != SPRITE_SKELETAL || !inst || list < 0 || !skeleton || !skeleton->IsValid()) return false;
  SkeletonInstance* st = Instance_GetSkeletonState(inst);
  const float n = st ? st->GetAnimationFrameCount(this, 0) : 0;
  // Wraps image_index into the length of track 0's animation: with 20 frames, 23.5 becomes 3.5 and
  // -1 becomes 19. Without a state or a positive length the index is passed on unchanged.
  const float frame = n > 0 ? static_cast<float>(PositiveFmod(inst->GetImageIndex(), n)) : inst->GetImageIndex();
  skeleton->FindSlotsAt(inst, frame, inst->x, inst->y, inst->imageXScale, inst->imageYScale, inst->imageAngle, x, y,
                        list);
  return true;
}
