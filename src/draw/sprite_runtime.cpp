/*
 * Makes and changes sprites while the program runs. Pixels from a local file or a finished
 * download are cut into equal-width frames, and textures, page entries, bounding box and masks are
 * then built from those frames. A download carries just the slot number, and its callback looks
 * the sprite up again when the reply comes, so the sprite may vanish in between. Copies, merges
 * and surface captures work on the frame bitmaps directly. Image files are read and decoded
 * through two function pointers that have to be installed first.
 */
#include "draw/sprite_runtime.h"

#include <strings.h>

#include "draw/skeleton_sprite.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <utility>

#include "core/console.h"
#include "core/runtime_error.h"
#include "draw/sprite_table.h"
#include "draw/vector_sprite.h"
#include "gfx/bitmap.h"
#include "data/ds_interface.h"
#include "io/http.h"
#include "script/builtins_resource.h"

bool (*Sprite_DecodeImage)(const uint8_t*, size_t, SpriteBitmap*) = nullptr;
bool (*Sprite_ReadFile)(const char*, std::vector<uint8_t>*) = nullptr;

SpriteBitmap Bitmap_Convert(const SpriteBitmap& in, bool removeBackground, bool smooth) {
  const size_t n = static_cast<size_t>(std::max(in.width, 0)) * static_cast<size_t>(std::max(in.height, 0));
  // An image without background removal comes back as it is, even when smooth is set. So does one
  // whose buffer holds fewer than width * height pixels, since the conversion gets a bare pointer
  // and would read past the end.
  if (!removeBackground || n == 0 || in.pixels.size() < n) return in;
  // The pixel words are the bitmap's own (alpha in the top byte, channels in source order).
  const CBitmap32 b = CBitmap32::FromRGBA(reinterpret_cast<const uint8_t*>(in.pixels.data()), in.width, in.height,
                                          true, smooth);
  SpriteBitmap out;
  out.width = in.width;
  out.height = in.height;
  out.pixels.assign(b.PixelData(), b.PixelData() + n);
  return out;
}

// Nearest-neighbour scaling: a target column x reads source column x * in.width / out.width,
// rounded down. Going from 4 wide to 2 reads columns 0 and 2; going from 2 to 4 reads 0, 0, 1, 1.
// The product is taken in 64 bits so that large sizes do not overflow.
SpriteBitmap Bitmap_Resize(const SpriteBitmap& in, int32_t width, int32_t height) {
  if (in.width == width && in.height == height) return in;
  SpriteBitmap out;
  out.width = std::max(width, 0);
  out.height = std::max(height, 0);
  // Zero-filled first, so an empty source still gives a bitmap of the requested size.
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  if (in.width <= 0 || in.height <= 0) return out;
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x)
      out.pixels[static_cast<size_t>(y) * out.width + x] =
          in.At(static_cast<int32_t>(int64_t(x) * in.width / out.width), static_cast<int32_t>(int64_t(y) * in.height / out.height));
  return out;
}

// The result has the requested size even where the rectangle leaves the source; pixels outside it
// stay zero. Negative sizes count as zero.
SpriteBitmap Bitmap_CopyRect(const SpriteBitmap& in, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  SpriteBitmap out;
  out.width = std::max(w, 0);
  out.height = std::max(h, 0);
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) {
      int32_t sx = x0 + x, sy = y0 + y;
      if (sx >= 0 && sy >= 0 && sx < in.width && sy < in.height)
        out.pixels[static_cast<size_t>(y) * out.width + x] = in.At(sx, sy);
    }
  return out;
}

namespace {
// Run this after the frames and frameCount are settled, as everything here is derived from them.
// Code that changes s.bitmaps without it leaves the sprite drawing and colliding with its former
// frames.
void rebuild(CSprite& s) {
  s.FramesToTextures();
  s.FramesToPageEntries();
  s.ComputeBoundingBox();
  s.RebuildMasks();
}
}  // namespace

namespace {

// owned, when set, is *image and may be taken: a single frame then moves into the sprite. The
// image is converted only when its background goes; otherwise frames are cut from it directly.
// False when the strip cannot be cut into that many frames: each would be less than a pixel wide,
// and a count a script gives (2e9) would take the frame records alone past any memory.
bool loadStrip(CSprite& s, const SpriteBitmap* image, SpriteBitmap* owned, bool removeBackground, bool smooth,
               int32_t frames, bool keepBackground) {
  // Cleared before the image is checked, so a refused strip also costs the sprite its former
  // content.
  s.Clear();
  s.transparent = removeBackground;
  s.smooth = smooth;
  int32_t n = std::max(frames, 1);
  // A 64-pixel image asked for 100 frames would give a frame width of 64 / 100 = 0, so it is
  // refused here. A count of zero or less has already become one frame.
  if (!image || image->width <= 0 || image->height <= 0 || n > image->width) {
    DebugConsole->WriteFormatted("CSprite::LoadStrip :: Unable to load sprite data\n");
    // A missing or empty image counts as success and leaves a sprite without frames; a usable
    // image with too many frames answers false.
    return image && image->width > 0 && image->height > 0 ? false : true;
  }
  SpriteBitmap converted;
  // keepBackground overrides removeBackground here, though s.transparent still records the latter.
  if (!keepBackground && removeBackground) {
    converted = Bitmap_Convert(*image, removeBackground, smooth);
    // The converted bitmap is local, so a single frame may be moved out of it even when the
    // caller's own image must not be touched.
    image = owned = &converted;
  }
  s.frameCount = n;
  // Whole-number division: 100 pixels in 3 frames gives 33 each, and the last column on the right
  // is dropped.
  s.width = image->width / n;
  s.height = image->height;
  if (n == 1 && owned) {
    // Width and height were read above, because the move may leave the source bitmap empty.
    s.bitmaps.push_back(std::move(*owned));
    return true;
  }
  s.bitmaps.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    s.bitmaps.push_back(Bitmap_CopyRect(*image, i * s.width, 0, s.width, s.height));
  return true;
}

bool loadFromPixels(CSprite& s, const SpriteBitmap& image, SpriteBitmap* owned, int32_t frames, bool precise,
                    bool removeBackground, bool smooth, int32_t xo, int32_t yo, bool keepBackground) {
  // The strip comes first because it clears the sprite; settings written before it would be lost.
  // They must in turn be in place before rebuild works out box and masks.
  if (!loadStrip(s, &image, owned, removeBackground, smooth, frames, keepBackground)) return false;
  s.precise = precise;
  s.xOrigin = xo;
  s.yOrigin = yo;
  s.bboxMode = BBOX_AUTOMATIC;
  s.preload = true;
  rebuild(s);
  return true;
}

}  // namespace

// Stops at the frame bitmaps: no textures, box or masks are built, and a refusal shows only as a
// sprite without frames.
void Sprite_LoadStrip(CSprite& s, const SpriteBitmap* image, bool removeBackground, bool smooth,
                      int32_t frames, bool keepBackground) {
  loadStrip(s, image, nullptr, removeBackground, smooth, frames, keepBackground);
}

bool Sprite_LoadFromPixels(CSprite& s, const SpriteBitmap& image, int32_t frames, bool precise,
                           bool removeBackground, bool smooth, int32_t xo, int32_t yo, bool keepBackground) {
  return loadFromPixels(s, image, nullptr, frames, precise, removeBackground, smooth, xo, yo, keepBackground);
}

bool Sprite_LoadFromPixels(CSprite& s, SpriteBitmap&& image, int32_t frames, bool precise,
                           bool removeBackground, bool smooth, int32_t xo, int32_t yo, bool keepBackground) {
  // Inside the function the image has a name and so an address, which is passed twice: once to
  // read from and once as permission to take the pixels. The caller's bitmap may be empty
  // afterwards.
  return loadFromPixels(s, image, &image, frames, precise, removeBackground, smooth, xo, yo, keepBackground);
}

bool Sprite_AddFromFile(CSprite& s, const char* path, int32_t frames, bool precise, bool removeBackground,
                        bool smooth, bool, int32_t xo, int32_t yo, bool keepBackground) {
  const size_t n = path ? std::strlen(path) : 0;
  // The length test keeps path + n - 5 inside the text. A ".json" file that does not load as a
  // skeleton falls through and is tried as an image.
  if (n > 4 && strcasecmp(path + n - 5, ".json") == 0) {
    auto* data = new SkeletonSpriteData;
    if (data->LoadFiles(path) && data->IsValid()) {
      // The old skeleton is deleted only now that the new one has loaded and is valid; from here
      // the sprite holds the new one.
      delete s.skeleton;
      s.skeleton = data;
      s.type = SPRITE_SKELETAL;
      s.frameCount = kSkeletalFrameCount;
      s.xOrigin = xo;
      s.yOrigin = yo;
      return true;
    }
    delete data;
  }
  std::vector<uint8_t> bytes;
  // Reading and decoding both finish before the sprite is touched, so a failure in either leaves
  // its former content in place. A hook that is not installed counts as a failure.
  if (!Sprite_ReadFile || !Sprite_ReadFile(path, &bytes)) return false;
  SpriteBitmap image;
  if (!Sprite_DecodeImage || !Sprite_DecodeImage(bytes.data(), bytes.size(), &image)) return false;
  return Sprite_LoadFromPixels(s, std::move(image), frames, precise, removeBackground, smooth, xo, yo,
                               keepBackground);
}

namespace {

// The 20-byte request of a sprite download, freed by the request's clean-up.
struct SpriteRequest {
  int32_t slot, frames, xo, yo, flags;  // flags: 1 precise, 2 remove background, 4 smooth, 8 preload
};

bool isVectorFile(const char* name) {
  size_t n = std::strlen(name);
  return n >= 4 && strcasecmp(name + n - 4, ".vxs") == 0;
}

bool isWebAddress(const char* name) {
  return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

}  // namespace

// The untyped pointer must be freed as a SpriteRequest, which Sprite_AddHttpFree does; deleting it
// as void* would be undefined.
void* Sprite_NewDownloadRequest(int32_t slot, int32_t frames, int32_t xo, int32_t yo, int32_t flags) {
  return new SpriteRequest{slot, frames, xo, yo, flags};
}

namespace {

void startDownload(const char* url, int32_t slot, int32_t frames, bool precise, bool removeBackground, bool smooth,
                   bool preload, int32_t xo, int32_t yo) {
  // The switches are packed into bits: precise and smooth without the others give 1 | 4 = 5.
  auto* req = static_cast<SpriteRequest*>(Sprite_NewDownloadRequest(
      slot, frames, xo, yo, (precise ? 1 : 0) | (removeBackground ? 2 : 0) | (smooth ? 4 : 0) | (preload ? 8 : 0)));
  Http_SetInUse();
  // A request that was not accepted still belongs to this function; an accepted one is left to
  // Sprite_AddHttpFree.
  if (!Http_Get(url, Sprite_AddHttpCallback, Sprite_AddHttpFree, req)) delete req;
}

}  // namespace

// The map is filled and the event answered for every outcome, so scripts hear of failed downloads
// too.
int32_t Sprite_AddHttpCallback(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad) {
  const auto* req = static_cast<const SpriteRequest*>(userData);
  const int32_t received = record->received.load();
  int32_t map = DSMap_New();
  DSMap_InsertText(map, "filename", record->url ? record->url : "");
  DSMap_InsertReal(map, "id", req->slot);
  DSMap_InsertReal(map, "http_status", record->httpStatus);
  // Judged by the received bytes alone: a 404 reply with a body gives status 0 beside http_status
  // 404.
  DSMap_InsertReal(map, "status", received > 0 ? 0 : -1);
  // Looked up now rather than kept in the request, since the sprite may have been deleted during
  // the download. In that case only the map is delivered.
  CSprite* s = SpriteTable_At(req->slot);
  if (record->httpStatus == 200 && received > 0 && s && record->data) {
    SpriteBitmap image;
    const bool precise = req->flags & 1, remove = (req->flags & 2) != 0, smooth = (req->flags & 4) != 0;
    if (Sprite_DecodeImage && Sprite_DecodeImage(record->data, static_cast<size_t>(received), &image))
      Sprite_LoadFromPixels(*s, std::move(image), req->frames, precise, remove, smooth, req->xo, req->yo,
                            !remove);
    else
      DebugConsole->WriteFormatted("Failed to decode data in Sprite_Add %s\n", record->url ? record->url : "");
    const std::string name = SpriteTable_NameOf(req->slot);  // re-entered: the text is replaced
    SpriteTable_SetName(req->slot, name.c_str());
    Sprite_MarkInstancesBBoxDirty(req->slot);
  }
  *asyncLoad = map;
  return kSpriteLoadedEvent;
}

void Sprite_AddHttpFree(HTTP_REQ_CONTEXT* record) {
  delete static_cast<SpriteRequest*>(record->userData);
  // Nulled so that a repeated clean-up deletes a null pointer, which does nothing.
  record->userData = nullptr;
}

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                   bool preload, int32_t xo, int32_t yo) {
  if (!name) return -1;
  if (isWebAddress(name)) {
    // The sprite exists at once, empty until its image arrives.
    int32_t index = SpriteTable_NewSlot();
    // The new index is answered whether or not the request could be started.
    startDownload(name, index, frames, precise, removeBackground, smooth, preload, xo, yo);
    return index;
  }
  int32_t index = SpriteTable_NewSlot();
  CSprite* s = SpriteTable_At(index);
  bool ok = isVectorFile(name) ? Sprite_LoadVectorFile(*s, name, xo, yo)
                               : Sprite_AddFromFile(*s, name, frames, precise, removeBackground, smooth, preload, xo,
                                                    yo, !removeBackground);
  if (!ok) {
    // Gives up the slot appended above. This relies on no other slot having been added during the
    // load, as the last one is dropped whatever its index.
    SpriteTable_DropLast();
    return -1;
  }
  // Loading clears the sprite, so its index and name pointer are entered again through the table.
  SpriteTable_SetName(index, ("__newsprite" + std::to_string(index)).c_str());
  return index;
}

bool SpriteTable_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground,
                         bool smooth, bool preload, int32_t xo, int32_t yo) {
  if (index < 0 || index >= SpriteTable_Count() || !name) return false;
  CSprite* s = SpriteTable_EnsureSprite(index);
  if (!s) return false;
  if (isWebAddress(name)) {
    startDownload(name, index, frames, precise, removeBackground, smooth, preload, xo, yo);
    // False here means not replaced yet: the old frames stay until the callback loads the new
    // image.
    return false;
  }
  // A copy is needed because SpriteTable_SetName deletes the stored text before it reads its
  // argument.
  std::string keep = SpriteTable_NameOf(index);
  bool ok = Sprite_AddFromFile(*s, name, frames, precise, removeBackground, smooth, preload, xo, yo, !removeBackground);
  // Done after a failed load as well, since a refused strip has already cleared the sprite.
  SpriteTable_SetName(index, keep.c_str());
  Sprite_MarkInstancesBBoxDirty(index);
  return ok;
}

// Copies settings and frames but neither name nor index, which belong to the destination's slot. A
// vector source leaves the destination unchanged.
void Sprite_CopyFrom(CSprite& d, const CSprite& s) {
  // A sprite copied onto itself would be cleared before it is read.
  if (s.type == SPRITE_VECTOR || &d == &s) return;
  d.Clear();
  d.width = s.width, d.height = s.height;
  d.bboxLeft = s.bboxLeft, d.bboxTop = s.bboxTop, d.bboxRight = s.bboxRight, d.bboxBottom = s.bboxBottom;
  d.transparent = s.transparent, d.smooth = s.smooth, d.preload = s.preload;
  d.bboxMode = s.bboxMode, d.precise = s.precise;
  d.xOrigin = s.xOrigin, d.yOrigin = s.yOrigin;
  d.frameCount = s.frameCount;
  d.boundingRadius = s.boundingRadius;
  // Frames that live on the data file's pages are taken over as page entries; such a source may
  // have no bitmaps at all.
  if (s.UsesDataPages()) {
    d.pages = s.pages;
    d.hasPageArray = true;
  }
  d.bitmaps = s.bitmaps;
  d.FramesToTextures();
  // Entries are generated only when the source had none from the data file; otherwise they would
  // displace the pages taken over above.
  if (!s.hasPageArray || s.ownPageEntries) d.FramesToPageEntries();
  d.RebuildMasks();
}

bool Sprite_Merge(CSprite& d, const CSprite& s) {
  // An empty destination takes the source's size; otherwise the added frames are stretched to the
  // destination's. Merging three 64x64 frames into two of 32x32 gives five of 32x32.
  if (d.frameCount <= 0) d.width = s.width, d.height = s.height;
  // Frames counted without bitmaps exist only elsewhere, such as on texture pages, so there are no
  // pixels to join.
  if (d.bitmaps.empty() && d.frameCount > 0) {
    Runtime_FatalError("sprite_merge() requires the destination sprite to have been duplicated");
    return false;
  }
  if (s.bitmaps.empty()) {
    Runtime_FatalError("sprite_merge() requires the source sprite to have been duplicated");
    return false;
  }
  // The source may be the destination itself: its frames are counted and indexed before any is
  // appended, as appending moves them.
  const size_t n = s.bitmaps.size();
  const int32_t added = s.frameCount;
  d.bitmaps.reserve(d.bitmaps.size() + n);
  for (size_t i = 0; i < n; ++i) d.bitmaps.push_back(Bitmap_Resize(s.bitmaps[i], d.width, d.height));
  d.frameCount += added;
  rebuild(d);
  return true;
}

void Sprite_AddFromSurface(CSprite& s, const SpriteBitmap& image, bool removeBackground, bool smooth, bool) {
  // The first frame fixes the sprite's size, and later surfaces are stretched to it. The
  // background is removed before scaling, on the surface's own pixels.
  if (s.frameCount <= 0) s.width = image.width, s.height = image.height;
  SpriteBitmap f = Bitmap_Convert(image, removeBackground, smooth);
  s.bitmaps.push_back(Bitmap_Resize(f, s.width, s.height));
  s.frameCount = static_cast<int32_t>(s.bitmaps.size());
  rebuild(s);
}

void Sprite_CreateFromSurface(CSprite& s, const SpriteBitmap& image, bool precise, bool removeBackground,
                              bool smooth, bool preload, int32_t xo, int32_t yo, bool) {
  // Saved across Clear() and put back. Only the pointer is kept: for a sprite in the table, the
  // text belongs to its slot.
  const char* keepName = s.name;
  int32_t keepIndex = s.index;
  s.Clear();
  s.name = keepName;
  s.index = keepIndex;
  s.width = image.width;
  s.height = image.height;
  s.bboxMode = BBOX_AUTOMATIC;
  s.precise = precise;
  s.transparent = removeBackground;
  s.smooth = smooth;
  s.preload = preload;
  s.xOrigin = xo;
  s.yOrigin = yo;
  s.bitmaps.push_back(Bitmap_Convert(image, removeBackground, smooth));
  s.frameCount = 1;
  rebuild(s);
}

// The result points into s.bitmaps, so it holds only until frames are added or cleared.
const SpriteBitmap* Sprite_FrameBitmap(const CSprite& s, int32_t frame) {
  if (s.type == SPRITE_VECTOR || frame < 0 || frame >= s.frameCount) return nullptr;
  // frameCount can exceed the stored bitmaps, as with data-file and skeletal sprites.
  if (frame >= static_cast<int32_t>(s.bitmaps.size())) return nullptr;
  return &s.bitmaps[static_cast<size_t>(frame)];
}

int32_t SpriteTable_Duplicate(int32_t index) {
  CSprite* src = SpriteTable_At(index);
  if (!src) return -1;
  int32_t n = SpriteTable_NewSlot();
  CSprite* d = SpriteTable_At(n);
  src = SpriteTable_At(index);
  Sprite_CopyFrom(*d, *src);
  if (d->bitmaps.empty() && d->frameCount > 0) {
    // A data-file sprite: read its frames back from the pages, keeping each page's scale.
    std::vector<TexturePageRect> kept;
    for (int32_t f = 0; f < d->frameCount; ++f) {
      const TexturePageRect* e = d->PageEntry(f);
      // Kept by value, because the page list is cleared before the scales are used.
      kept.push_back(e ? *e : TexturePageRect{});
    }
    if (d->ReadFramesFromPages()) {
      d->pages.clear();
      d->hasPageArray = false;
      d->FramesToTextures();
      d->FramesToPageEntries();
      for (size_t f = 0; f < d->ownedPages.size() && f < kept.size(); ++f) {
        const TexturePageRect& k = kept[f];
        // A frame 64 wide on its page and drawn 128 wide gives scale 2. Fractions are cut off: 100
        // / 64 gives 1, and 32 / 64 gives 0, which is raised to 1.
        int32_t scale = k.srcW > 0 ? static_cast<int32_t>(static_cast<float>(k.tgtW) / static_cast<float>(k.srcW)) : 1;
        if (scale < 1) scale = 1;
        TexturePageRect* e = d->ownedPages[f];
        // The fresh entry is enlarged by the old scale, so a 64-pixel frame with scale 2 is again
        // drawn 128 wide. The horizontal scale serves both directions.
        e->tgtW = static_cast<int16_t>(e->tgtW * scale);
        e->tgtH = static_cast<int16_t>(e->tgtH * scale);
        e->frameW = e->tgtW;
        e->frameH = e->tgtH;
      }
    }
  }
  return n;
}

bool SpriteTable_Assign(int32_t destination, int32_t source) {
  CSprite* s = SpriteTable_At(source);
  // An empty destination slot gets a sprite here even if the source turns out to be missing.
  CSprite* d = SpriteTable_EnsureSprite(destination);
  // Assigning a sprite to itself succeeds with nothing to do; a missing source or an index out of
  // range answers false.
  if (!s || !d || s == d) return s && d;
  const char* name = d->name;
  int32_t index = d->index;
  Sprite_CopyFrom(*d, *s);
  d->name = name;
  d->index = index;
  return true;
}
