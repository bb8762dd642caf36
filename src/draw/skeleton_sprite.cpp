// Skeletal sprite data (blobs, files, page textures) and the per-instance pose state: animation
// and skin selection, mixes, the image_index to time mapping, events and created attachments.
#include "draw/skeleton_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/console.h"
#include "data/ds_interface.h"
#include "data/ds_map.h"
#include "draw/page_rect.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "gfx/image_codec.h"
#include "gfx/texture_table.h"
#include "platform/sandbox.h"
#include "world/events.h"
#include "world/frame_timer.h"
#include "world/game_header.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/skeleton_hooks.h"

namespace {

// Pages of the blob being read, handed to the page hook in order.
struct PendingPages {
  // Parallel vectors: index i in each one describes the same page. The data pointers lead into the
  // caller's blob and own nothing, so the blob must outlive the atlas creation that reads them.
  std::vector<const uint8_t*> data;
  std::vector<uint32_t> size, width, height;
  // Zero means no blob is being read, and the page hook then loads pictures from files. It is set
  // to the page count just before Finish and goes back to zero inside it.
  int32_t count = 0;
  int32_t next = 0;
};
// Shared between the blob loaders, which fill it, and SpineHook_CreateAtlasPageTexture, which is
// called from inside spAtlas_create and has no other way to receive the pages.
PendingPages g_pending;
// Page textures are freed only while a sprite's own atlas is disposed.
bool g_disposingOwnAtlas = false;

// Falls back in steps: the sprite's own name, then the name the sprite table holds for its index,
// then an empty string. Callers can pass the result straight to %s because it is never null.
const char* spriteName(const CSprite* s) {
  if (!s) return "";
  if (s->name) return s->name;
  const char* n = SpriteTable_NameOf(s->index);
  return n ? n : "";
}

// A save file takes precedence over a bundled file of the same name. If it exists but can't be
// read, the bundle is still tried.
bool readSaveOrBundle(const std::string& name, std::string* out) {
  if (LoadSave_SaveFileExists(name.c_str()) && LoadSave_ReadSaveFile(name.c_str(), out)) return true;
  return LoadSave_ReadBundleFile(name.c_str(), out);
}

// Page names come from the atlas text: none may climb out of the folder it names.
bool safePageName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  size_t p = 0;
  // Each part between separators is compared whole, so "a/../b.png" is refused while "a..b.png"
  // passes. The loop runs while p equals the size so that the part after a last separator is
  // checked too; compare accepts that position but would throw beyond it.
  while (p <= name.size()) {
    size_t q = name.find_first_of("/\\", p);
    if (q == std::string::npos) q = name.size();
    if (name.compare(p, q - p, "..") == 0) return false;
    p = q + 1;
  }
  // A colon is refused anywhere in the name, which rules out drive prefixes such as "c:x.png".
  return name.find(':') == std::string::npos;
}

// Declared early because Init stores it as the listener, well before its definition in the events
// section.
void animationStateListener(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event);

}  // namespace

// ---- Scrambling ----

void SkeletonBlob_Unscramble(uint8_t* bytes, uint32_t count) {
  // The key depends on the position alone, not on the bytes, and each call restarts it from the
  // seed. Two texts scrambled separately must therefore be unscrambled by separate calls, each
  // from its own first byte.
  uint8_t key = kSkeletonBlobSeed;
  for (uint32_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<uint8_t>(bytes[i] - key);
    // The key is cut to 8 bits at each step. A key of 12, for example, gives 12 * 13 = 156, and
    // 156 gives 24492, which leaves 172.
    key = static_cast<uint8_t>(key * (key + 1));
  }
}

// Exact inverse of SkeletonBlob_Unscramble: it adds the same key sequence that the other
// subtracts, both modulo 256. A change to the key step in one must be made in the other.
void SkeletonBlob_Scramble(uint8_t* bytes, uint32_t count) {
  uint8_t key = kSkeletonBlobSeed;
  for (uint32_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<uint8_t>(bytes[i] + key);
    key = static_cast<uint8_t>(key * (key + 1));
  }
}

// ---- Page hooks ----

void _spAtlasPage_createTexture(spAtlasPage* page, const char* path) {
  // The Spine runtime calls this function and the next by these fixed names while it creates or
  // disposes an atlas; both just forward to the hooks below.
  SpineHook_CreateAtlasPageTexture(page, path);
}
void _spAtlasPage_disposeTexture(spAtlasPage* page) {
  SpineHook_DisposeAtlasPageTexture(page);
}

void SpineHook_CreateAtlasPageTexture(spAtlasPage* page, const char* path) {
  // No texture: -1, so a missing picture draws nothing rather than another texture's slot 0.
  page->rendererObject = -1;
  // Blob case: pages are matched to the atlas text by order, not by name. The size stored in the
  // blob replaces the one the atlas text gave.
  if (g_pending.count != 0) {
    const int32_t i = g_pending.next;
    page->width = static_cast<int32_t>(g_pending.width[static_cast<size_t>(i)]);
    page->height = static_cast<int32_t>(g_pending.height[static_cast<size_t>(i)]);
    const int32_t tex = TextureTable_AddFromPixels(0, 0, g_pending.data[static_cast<size_t>(i)],
                                                   static_cast<int32_t>(g_pending.size[static_cast<size_t>(i)]));
    page->rendererObject = tex >= 0 ? tex : -1;
    // The index stops at the last page. With 3 pages in the blob and 4 in the atlas text, the
    // calls use 0, 1, 2 and 2 again, so the vectors are never read past their end.
    if (g_pending.next < g_pending.count - 1) ++g_pending.next;
    return;
  }
  // This check applies to the file case alone, since a blob's pages are never looked up by name. A
  // refused page keeps -1 and the atlas goes on loading.
  if (!safePageName(page->name)) {
    DebugConsole->WriteFormatted("Skeleton atlas page refused: %s\n", page->name.c_str());
    return;
  }
  std::string bytes;
  // A null path becomes an empty name, because a std::string must not be built from null.
  if (!readSaveOrBundle(path ? path : "", &bytes)) return;
  int32_t w = 0, h = 0;
  const uint8_t* px = PNG_Decode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), &w, &h, false);
  if (px && w > 0 && h > 0) {
    // The pixels are handed over before PNG_FreeDecoder runs below, at four bytes each: a 64 by 32
    // picture passes 8192 bytes.
    const int32_t tex = TextureTable_AddFromPixels(w, h, px, w * h * 4);
    page->rendererObject = tex >= 0 ? tex : -1;
    // Here the atlas text's page size wins and the picture fills in a missing one, the reverse of
    // the blob case.
    if (page->width <= 0) page->width = w;
    if (page->height <= 0) page->height = h;
  }
  if (px) PNG_FreeDecoder();
}

void SpineHook_DisposeAtlasPageTexture(spAtlasPage* page) {
  // The flag tells a sprite's own pages from the one-page atlases built by CreateRegionAttachment.
  // Those borrow a texture id that belongs to another sprite, so disposing them must leave the
  // texture alone.
  if (g_disposingOwnAtlas && page->rendererObject >= 0) TextureTable_Free(page->rendererObject);
  page->rendererObject = -1;
}

int32_t SkeletonAtlas_PageCount(const SkeletonSpriteData* data) {
  if (!data || !data->atlas) return 0;
  int32_t n = 0;
  // Pages form a linked list, so the count walks it each time.
  for (spAtlasPage* p = data->atlas->pages; p; p = p->next) ++n;
  return n;
}

int32_t SkeletonAtlas_PageTexture(const SkeletonSpriteData* data, int32_t n) {
  if (!data || !data->atlas || !data->atlas->pages) return -1;
  spAtlasPage* p = data->atlas->pages;
  // The walk stops at the last page, so the count check afterwards is what tells a valid index
  // from one too large. With 2 pages, n = 5 first reaches the second page and is then sent back to
  // the first. A negative n stays on the first page as well.
  for (int32_t i = 0; i < n && p->next; ++i) p = p->next;
  // Past the end: the first page, as texture groups expect.
  if (n >= SkeletonAtlas_PageCount(data)) p = data->atlas->pages;
  return p->rendererObject;
}

// ---- Sprite data ----

SkeletonSpriteData::~SkeletonSpriteData() {
  // Users go before what they use: the skeleton data's attachments refer to atlas regions, and the
  // JSON reader was created on the atlas, so the atlas is disposed last.
  if (skeletonData) spSkeletonData_dispose(skeletonData);
  if (json) spSkeletonJson_dispose(json);
  if (clipper) spSkeletonClipping_dispose(clipper);
  if (atlas) {
    // Raised around this one call so that the page hook frees the textures, then lowered again for
    // atlases disposed elsewhere.
    g_disposingOwnAtlas = true;
    spAtlas_dispose(atlas);
    g_disposingOwnAtlas = false;
  }
}

bool SkeletonSpriteData::Finish(const char* jsonText, uint32_t J, const char* atlasText, uint32_t A) {
  // The page hook runs inside this call, once for each page, and takes its pictures from
  // g_pending.
  atlas = spAtlas_create(atlasText, static_cast<int32_t>(A), "", nullptr);
  // Cleared before the null check, so a failed atlas doesn't leave pointers into the blob in use
  // for the next load.
  g_pending.count = 0;
  if (!atlas) return false;
  json = spSkeletonJson_create(atlas);
  skeletonData = spSkeletonJson_readSkeletonData(json, jsonText, static_cast<int32_t>(J));
  // On failure the parts already created stay in the members, and the destructor disposes them.
  return IsValid();
}

bool SkeletonSpriteData::LoadBlob(const uint8_t* blob, uint64_t available) {
  // Copies the four bytes because the blob may start at any address. It checks no length itself,
  // so each offset must be proved to lie within the available bytes first.
  auto word = [&](uint64_t off) {
    uint32_t v;
    std::memcpy(&v, blob + off, 4);
    return v;
  };
  // Clears any message from an earlier load, so that an error found afterwards belongs to this
  // blob.
  spKit_setError("");
  if (available < 16) {
    spKit_setError("Skeleton blob shorter than its header");
    return false;
  }
  const uint32_t version = word(0), J = word(4), A = word(8);
  // Versions 0 and 1 hold a single page: a 24-byte header of version, J, A, size, width and
  // height, followed by the JSON text, the atlas text and the page. Version 2 has a 16-byte header
  // whose fourth word is the page count.
  if (version <= 1) {
    if (available < 24) {
      spKit_setError("Skeleton blob shorter than its header");
      return false;
    }
    const uint32_t size = word(12), width = word(16), height = word(20);
    // The sum is made in 64 bits, since three 32-bit lengths could wrap to a small number. With J
    // = 100, A = 50 and size = 1000, at least 1174 bytes must be available. The check above keeps
    // the subtraction from going below zero.
    if (uint64_t(J) + A + size > available - 24) {
      spKit_setError("Skeleton blob lengths run past its record");
      return false;
    }
    return LoadBlobSingle(blob + 24, J, A, size, width, height);
  }
  if (version == 2) return LoadBlobPaged(blob + 16, J, A, word(12), available - 16);
  spKit_setError("Unknown skeleton blob version " + std::to_string(version));
  return false;
}

bool SkeletonSpriteData::LoadBlobSingle(const uint8_t* texts, uint32_t J, uint32_t A, uint32_t size, uint32_t width,
                                        uint32_t height) {
  // The texts are unscrambled into a copy: the data file's image stays as read.
  std::string jsonText(reinterpret_cast<const char*>(texts), J);
  std::string atlasText(reinterpret_cast<const char*>(texts) + J, A);
  // The two texts were scrambled separately, so each is undone from the seed. The page bytes after
  // them are not scrambled.
  SkeletonBlob_Unscramble(reinterpret_cast<uint8_t*>(jsonText.data()), J);
  SkeletonBlob_Unscramble(reinterpret_cast<uint8_t*>(atlasText.data()), A);
  // Points into the blob without copying. That suffices because Finish creates the texture before
  // it returns.
  g_pending.data.assign(1, texts + J + A);
  g_pending.size.assign(1, size);
  g_pending.width.assign(1, width);
  g_pending.height.assign(1, height);
  g_pending.count = 1;
  g_pending.next = 0;
  return Finish(jsonText.data(), J, atlasText.data(), A);
}

bool SkeletonSpriteData::LoadBlobPaged(const uint8_t* texts, uint32_t J, uint32_t A, uint32_t N, uint64_t available) {
  if (uint64_t(J) + A > available) {
    spKit_setError("Skeleton blob lengths run past its record");
    return false;
  }
  // Running offset into the record. It never exceeds the available length, which keeps the
  // unsigned subtractions below from wrapping.
  uint64_t p = uint64_t(J) + A;
  // Each page needs at least its 12-byte header: a count beyond that is refused before growing.
  if (N > (available - p) / 12) {
    spKit_setError("Skeleton blob page count runs past its record");
    return false;
  }
  g_pending.data.clear();
  g_pending.size.clear();
  g_pending.width.clear();
  g_pending.height.clear();
  for (uint32_t i = 0; i < N; ++i) {
    // Needed again for each page, although the count was checked above: that check allowed for
    // headers alone, and the pictures read so far have used up space too.
    if (available - p < 12) {
      spKit_setError("Skeleton blob page runs past its record");
      return false;
    }
    uint32_t w, h, size;
    std::memcpy(&w, texts + p, 4);
    std::memcpy(&h, texts + p + 4, 4);
    std::memcpy(&size, texts + p + 8, 4);
    p += 12;
    // Compared with what is left rather than as p + size against the end. With 100 bytes left, a
    // size of 101 is refused and 100 is the last that fits.
    if (size > available - p) {
      spKit_setError("Skeleton blob page runs past its record");
      return false;
    }
    g_pending.data.push_back(texts + p);
    g_pending.size.push_back(size);
    g_pending.width.push_back(w);
    g_pending.height.push_back(h);
    p += size;
  }
  std::string jsonText(reinterpret_cast<const char*>(texts), J);
  std::string atlasText(reinterpret_cast<const char*>(texts) + J, A);
  SkeletonBlob_Unscramble(reinterpret_cast<uint8_t*>(jsonText.data()), J);
  SkeletonBlob_Unscramble(reinterpret_cast<uint8_t*>(atlasText.data()), A);
  // Set only once the whole page list has been read. A return from the loop leaves it at zero, so
  // half-filled vectors are never used by the hook.
  g_pending.count = static_cast<int32_t>(N);
  g_pending.next = 0;
  return Finish(jsonText.data(), J, atlasText.data(), A);
}

bool SkeletonSpriteData::LoadFiles(const char* path) {
  const std::string p = path ? path : "";
  const size_t dot = p.rfind('.');
  const size_t sep = p.find_last_of("/\\");
  const size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
  const std::string dir = sep == std::string::npos ? "" : p.substr(0, sep + 1);
  // A dot counts as an extension mark only within the file name. "my.dir/hero" keeps the name
  // "hero", while "chars/hero.v2.json" gives "hero.v2".
  const size_t nameEnd = dot == std::string::npos || dot < nameStart ? p.size() : dot;
  const std::string name = p.substr(nameStart, nameEnd - nameStart);
  // Zero sends the page hook to its file branch, so pictures are read by name from the folder.
  g_pending.count = 0;
  std::string atlasText, jsonText;
  const bool haveAtlas = readSaveOrBundle(dir + name + ".atlas", &atlasText);
  const bool haveJson = readSaveOrBundle(dir + name + ".json", &jsonText);
  // Both texts are fetched before anything is created, so a missing file leaves the members
  // untouched.
  if (!haveAtlas || !haveJson) return false;
  // The folder is passed on because the runtime puts it in front of each page name to form the
  // path given to the page hook.
  atlas = spAtlas_create(atlasText.data(), static_cast<int32_t>(atlasText.size()), dir.c_str(), nullptr);
  if (!atlas) return false;
  if (atlas->regions)
    DebugConsole->WriteFormatted("First region name: %s, x: %d, y: %d\n", atlas->regions->name.c_str(),
                                 atlas->regions->x, atlas->regions->y);
  if (atlas->pages)
    DebugConsole->WriteFormatted("First page name: %s, size: %d, %d\n", atlas->pages->name.c_str(),
                                 atlas->pages->width, atlas->pages->height);
  json = spSkeletonJson_create(atlas);
  skeletonData = spSkeletonJson_readSkeletonData(json, jsonText.data(), static_cast<int32_t>(jsonText.size()));
  if (skeletonData) {
    if (skeletonData->defaultSkin)
      DebugConsole->WriteFormatted("Default skin name: %s\n", skeletonData->defaultSkin->name.c_str());
  } else {
    DebugConsole->WriteFormatted("Error: %s\n", json->error.c_str());
  }
  return IsValid();
}

// ---- Rates ----

float Skeleton_FrameRate(CSprite* sprite) {
  // Without layers the room sets the rate, or 30 when there is no room. With layers a sprite's own
  // playback speed is used, unless its speed type is 1 or there is no sprite; then the frame
  // timer's rate applies.
  if (!GameHeader().layered()) return CurrentRoom ? static_cast<float>(CurrentRoom->speed) : 30.0f;
  if (sprite && sprite->playbackSpeedType != 1) return sprite->playbackSpeed;
  return static_cast<float>(FrameTimer().GetFps());
}

int32_t Skeleton_WholeFrameRate() {
  if (!GameHeader().layered()) return CurrentRoom ? CurrentRoom->speed : 30;
  const double fps = FrameTimer().GetFps();
  // The range is tested before the cast because converting a value outside int32_t is undefined.
  // NaN fails both comparisons and gives 0. The fraction is dropped: 59.94 becomes 59.
  return fps >= 0 && fps < 2147483647.0 ? static_cast<int32_t>(fps) : 0;
}

// ---- Instance state ----

SkeletonInstance::SkeletonInstance(SkeletonSpriteData* spriteData) {
  // Without data the instance stays empty, and the methods below test for that. copyState starts
  // this way, since CopyFrom runs Init itself.
  if (spriteData && spriteData->skeletonData) Init(spriteData->skeletonData);
}

SkeletonInstance::~SkeletonInstance() {
  if (state) {
    // The state refers to its state data for mixes, so it goes first.
    spAnimationState_dispose(state);
    spAnimationStateData_dispose(stateData);
  }
  if (skeleton) {
    // Init creates the bounds right after the skeleton, so the one test covers both.
    spSkeletonBounds_dispose(bounds);
    spSkeleton_dispose(skeleton);
  }
  // The two vectors are filled in pairs, so one index serves both. Textures survive this, because
  // g_disposingOwnAtlas is false here.
  for (size_t i = 0; i < createdAtlases.size(); ++i) {
    spAtlas_dispose(createdAtlases[i]);
    spAttachment_dispose(createdAttachments[i]);
  }
}

void SkeletonInstance::Init(spSkeletonData* data) {
  // The data belongs to the sprite and is borrowed here. The instance must not outlive it. Init
  // frees nothing, so it has to run on an empty instance.
  skeletonData = data;
  skeleton = spSkeleton_create(data);
  if (!skeleton) return;
  bounds = spSkeletonBounds_create();
  if (skeleton->root) {
    // Kept because Pose overwrites the root's scale; multiplying by these values preserves the
    // scale set in the skeleton's own setup.
    rootScaleX = skeleton->root->scaleX;
    rootScaleY = skeleton->root->scaleY;
  }
  stateData = spAnimationStateData_create(data);
  state = stateData ? spAnimationState_create(stateData) : nullptr;
  if (!state) return;
  state->rendererObject = this;
  state->listener = animationStateListener;
  // A null name selects the first animation, so a new instance has one looping on track 0 at once.
  if (!data->animations.empty()) SetAnimation(nullptr);
  if (data->defaultSkin) spSkeleton_setSkinByName(skeleton, data->defaultSkin->name.c_str());
  // Follows the skin choice, because the setup attachments of the slots are looked up through the
  // current skin.
  spSkeleton_setSlotsToSetupPose(skeleton);
}

// True means that a mix from the previous animation has started. False covers both an immediate
// switch and a name that wasn't found, so it is not a success flag.
bool SkeletonInstance::SetAnimation(const char* name) {
  if (!skeletonData || !state) return false;
  spAnimation* a = name ? spSkeletonData_findAnimation(skeletonData, name)
                        : (skeletonData->animations.empty() ? nullptr : skeletonData->animations[0].get());
  if (!a) return false;
  spTrackEntry* e = spAnimationState_setAnimation(state, 0, a, true);
  currentAnimation = a;
  // Without a mix the new animation starts at its beginning, so the next Pose must measure its
  // step from frame 0. During a mix lastFrame is kept.
  if (!e || e->mixDuration == 0) {
    lastFrame = 0;
    return false;
  }
  return true;
}

bool SkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track) {
  // A negative track is ignored, as by the other track operations.
  if (track < 0 || !skeletonData || !state) return false;
  // Track 0 goes through SetAnimation because currentAnimation and lastFrame follow that track
  // alone. On higher tracks a null name selects nothing, and the result is false even when the
  // animation is set.
  if (track == 0) return SetAnimation(name);
  spAnimation* a = name ? spSkeletonData_findAnimation(skeletonData, name) : nullptr;
  if (!a) return false;
  spAnimationState_setAnimation(state, track, a, true);
  return false;
}

void SkeletonInstance::ClearTrack(int32_t track) {
  if (!state || track < 0 || track >= state->tracksCount) return;
  spAnimationState_clearTrack(state, track);
}

void SkeletonInstance::SetSkin(const char* name) {
  if (!skeleton) return;
  if (name)
    spSkeleton_setSkinByName(skeleton, name);
  else if (skeletonData->defaultSkin)
    spSkeleton_setSkinByName(skeleton, skeletonData->defaultSkin->name.c_str());
  // Resets the slots too, so attachments picked earlier with SetSlotAttachment give way to the
  // setup ones.
  spSkeleton_setSlotsToSetupPose(skeleton);
}

void SkeletonInstance::SetMix(const char* from, const char* to, float duration) {
  if (stateData) spAnimationStateData_setMixByName(stateData, from, to, duration);
}

float SkeletonInstance::GetAnimationFrameCount(CSprite* sprite, int32_t track) const {
  const spTrackEntry* e = state ? spAnimationState_getCurrent(state, track) : nullptr;
  if (!e || !e->animation) return 0;
  // Frames are rate times seconds: 30 per second and 1.5 seconds give 45. The result may have a
  // fraction.
  return Skeleton_FrameRate(sprite) * e->animation->duration;
}

float SkeletonInstance::GetTrackFrame(int32_t track) const {
  const spTrackEntry* e = state ? spAnimationState_getCurrent(state, track) : nullptr;
  const int32_t ri = Skeleton_WholeFrameRate();
  if (!e || !e->animation || ri <= 0) return 0;
  // Track time keeps growing while the animation loops, so it is wrapped to one pass. At 30 per
  // second, with a time of 2.5 and a length of 1 second, 75 wraps to frame 15.
  return static_cast<float>(PositiveFmod(double(ri) * e->trackTime, double(ri) * e->animation->duration));
}

void SkeletonInstance::SetTrackFrame(int32_t track, float frame) {
  spTrackEntry* e = state ? spAnimationState_getCurrent(state, track) : nullptr;
  const int32_t ri = Skeleton_WholeFrameRate();
  if (!e || !e->animation || ri < 1) return;
  // Reverse of GetTrackFrame, using the same whole rate: frame 45 of a 1-second animation at 30
  // per second wraps to 15 and becomes 0.5 seconds.
  e->trackTime = static_cast<float>(PositiveFmod(frame, double(ri) * e->animation->duration) / ri);
  // Pose skips its work when its arguments match the last ones, so the flag is needed for the new
  // time to show.
  dirty = 1;
}

float SkeletonInstance::GetAnimationDuration(const char* name) const {
  spAnimation* a = skeletonData ? spSkeletonData_findAnimation(skeletonData, name) : nullptr;
  if (!a) {
    DebugConsole->WriteFormatted("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  return a->duration;
}

int32_t SkeletonInstance::GetAnimationFrames(const char* name) const {
  spAnimation* a = skeletonData ? spSkeletonData_findAnimation(skeletonData, name) : nullptr;
  if (!a) {
    DebugConsole->WriteFormatted("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  // Adding a half before the cast rounds to the nearest frame: 15.3 gives 15 and 16.5 gives 17.
  // Values outside the int32_t range return 0.
  const double f = double(Skeleton_WholeFrameRate()) * a->duration + 0.5;
  return f >= 0 && f < 2147483647.0 ? static_cast<int32_t>(f) : 0;
}

std::vector<float> SkeletonInstance::GetEventFrames(const char* animation, const char* event) const {
  std::vector<float> out;
  spAnimation* a = skeletonData ? spSkeletonData_findAnimation(skeletonData, animation) : nullptr;
  if (!a) {
    DebugConsole->WriteFormatted("WARNING: Could not find animation \"%s\"\n", animation ? animation : "");
    return out;
  }
  const spEventTimeline* timeline = nullptr;
  for (const auto& t : a->timelines)
    if (t->type == SP_TIMELINE_EVENT) {
      // Stops at the first event timeline; its list is then filtered by name.
      timeline = static_cast<const spEventTimeline*>(t.get());
      break;
    }
  if (!timeline) {
    DebugConsole->WriteFormatted("WARNING: Could not find any events in animation \"%s\"\n", animation);
    return out;
  }
  // No sprite is passed, so a sprite's own playback speed plays no part. At 30 per second, an
  // event at 0.5 seconds is reported as frame 15.
  const float r = Skeleton_FrameRate(nullptr);
  for (const auto& e : timeline->events)
    if (e->data && event && e->data->name == event) out.push_back(r * e->time);
  if (out.empty())
    DebugConsole->WriteFormatted("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n",
                                 event ? event : "", animation);
  return out;
}

const char* SkeletonInstance::GetTrackAnimationName(int32_t track) const {
  const spTrackEntry* e = state ? spAnimationState_getCurrent(state, track) : nullptr;
  // The pointer belongs to the animation's name, so it holds only as long as the skeleton data
  // does.
  return e && e->animation ? e->animation->name.c_str() : "";
}

const char* SkeletonInstance::GetSkinName() const {
  return skeleton && skeleton->skin ? skeleton->skin->name.c_str() : "";
}

// ---- Posing ----

void SkeletonInstance::Pose(float frame, float x, float y, float xscale, float yscale, float angle, CInstance* inst,
                            CSprite* sprite) {
  if (!skeleton || !skeleton->root) return;
  // This is a setting of the Spine runtime, not of the skeleton, so it is made again before the
  // transforms are worked out.
  spBone_setYDown(true);
  spBone* root = skeleton->root;
  const float sx = xscale * rootScaleX, sy = yscale * rootScaleY;
  // Size and mirroring are stored apart: the root bone takes the absolute scale and the skeleton
  // takes the sign. An xscale of -2 with a rootScaleX of 1.5 gives a root scale of 3 and a
  // skeleton scale of -1.
  const float signX = sx < 0 ? -1.0f : 1.0f, signY = sy < 0 ? -1.0f : 1.0f;
  const float ax = std::fabs(sx), ay = std::fabs(sy), rot = -angle;
  // The floats are compared exactly on purpose: they are checked against the values this method
  // stored last time, so identical arguments match.
  const bool unchanged = dirty == 0 && lastFrame == frame && skeleton->x == x && skeleton->y == y &&
                         root->scaleX == ax && root->scaleY == ay && skeleton->scaleX == signX &&
                         skeleton->scaleY == signY && root->rotation == rot;
  // With an instance the method goes on even when nothing changed, because the event below runs on
  // each such call and may move bones.
  if (unchanged && !inst) return;
  if (!unchanged) {
    if (!sprite && inst) sprite = SpriteTable_At(inst->spriteIndex);
    const float F = GetAnimationFrameCount(sprite, 0);
    if (F > 0 && state) {
      // Both frames are wrapped to one pass so that their difference is the step to play.
      float G = static_cast<float>(PositiveFmod(frame, F)), H = static_cast<float>(PositiveFmod(lastFrame, F));
      int32_t direction = 0;
      // A step counts as forward or backward only when it is shorter than half the animation. A
      // longer jump may be a wrap, so its direction is left at 0.
      if (std::fabs(G - H) < F / 2) direction = G > H ? 1 : (G < H ? -1 : 0);
      // Handles wrapping during forward play. With F = 30, H = 29 and G = 1, G becomes 31 and the
      // step is 2 frames forward instead of 28 back.
      if (lastDirection > 0 && H > G) G += F;
      // Catches a wrap from the last frame to the first when no forward step was recorded before:
      // with F = 30, H = 29 and G = 0, G becomes 30 and the step is one frame.
      if (H - G >= F - 1) G += F;
      lastDirection = direction;
      const float duration = currentAnimation ? currentAnimation->duration : 0;
      // Turns the step into seconds: 2 of 30 frames in a 1.5-second animation is 0.1. The state is
      // moved by a difference rather than set to a time, so the other tracks and any mix advance
      // by it as well.
      spAnimationState_update(state, (G - H) / F * duration);
    }
    if (state) spAnimationState_apply(state, skeleton);
    // The unwrapped frame is stored, because the test for an unchanged pose compares it with the
    // raw argument.
    lastFrame = frame;
    skeleton->x = x;
    skeleton->y = y;
    skeleton->scaleX = signX;
    skeleton->scaleY = signY;
    // Written after the animations are applied, since a timeline on the root bone would otherwise
    // replace the instance's scale and rotation.
    root->scaleX = ax;
    root->scaleY = ay;
    root->rotation = rot;
    // Cleared before the event runs, so a SetTrackFrame call made by the event still marks the
    // next pose as changed.
    dirty = 0;
  }
  // Placed between the local pose and the world transform, so bone changes made by the event are
  // included in this frame's result.
  if (inst) PerformInstanceEvent(inst, inst, EV_OTHER, 58);
  spSkeleton_updateWorldTransform(skeleton);
  // The bounds are built from world positions, so they must follow the transform update.
  if (bounds) spSkeletonBounds_update(bounds, skeleton, true);
}

void SkeletonInstance::PoseAtTime(float time, float x, float y, float xs, float ys, float angle) {
  const spTrackEntry* e = state ? spAnimationState_getCurrent(state, 0) : nullptr;
  // Uses the same rate as Pose will, because Pose gets neither an instance nor a sprite here; the
  // frame and the frame count therefore agree.
  const float F0 = e && e->animation ? Skeleton_FrameRate(nullptr) * e->animation->duration : 0;
  const float dur = currentAnimation ? currentAnimation->duration : 0;
  // A zero-length animation has one frame: no division by its duration.
  const float frame = dur > 0 ? std::floor(time / dur * F0 + 0.5f) : 0;
  // For a 2-second animation at 30 per second, time 0.52 gives 15.6 + 0.5, floored to frame 16.
  // Without an instance no event is performed.
  Pose(frame, x, y, xs, ys, angle, nullptr, nullptr);
}

// ---- Copies ----

void SkeletonInstance::CopyFrom(const SkeletonInstance& src) {
  // Builds a new skeleton and state on the same shared data. The instance must be empty
  // beforehand, as the old pointers would be overwritten without being disposed.
  Init(src.skeletonData);
  if (!skeleton) return;
  if (state && src.state && src.state->tracksCount > 0) {
    // Track 0 is the one carried over; animations on higher tracks are not.
    const spTrackEntry* e = spAnimationState_getCurrent(src.state, 0);
    if (e && e->animation)
      if (spAnimation* a = spSkeletonData_findAnimation(skeletonData, e->animation->name.c_str())) {
        spTrackEntry* n = spAnimationState_setAnimation(state, 0, a, true);
        if (n && n->mixDuration == 0) lastFrame = 0;
        currentAnimation = a;
      }
  }
  if (src.skeleton && src.skeleton->skin) {
    if (!src.skeleton->skin->name.empty())
      spSkeleton_setSkinByName(skeleton, src.skeleton->skin->name.c_str());
    else if (skeletonData->defaultSkin)
      spSkeleton_setSkinByName(skeleton, skeletonData->defaultSkin->name.c_str());
  }
  // Has to come before the slot attachments are restored below, or it would put the setup ones
  // back.
  spSkeleton_setSlotsToSetupPose(skeleton);
  // Created attachments are rebuilt before the slots are restored, because SetSlotAttachment finds
  // them by name in this instance's own list. Each copy gets its own atlas but shares the texture
  // id.
  for (size_t i = 0; i < src.createdAttachments.size(); ++i) {
    spAttachment* a = src.createdAttachments[i];
    if (a->type != SP_ATTACHMENT_REGION) continue;
    auto* r = static_cast<spRegionAttachment*>(a);
    const spAtlasRegion* reg = r->rendererObject;
    if (!reg || !reg->page) continue;
    spAttachment* made = CreateRegionAttachment(
        r->name.c_str(), reg->page->name.c_str(), reg->page->rendererObject, static_cast<float>(reg->page->width),
        static_cast<float>(reg->page->height), static_cast<float>(reg->width), static_cast<float>(reg->height),
        reg->u, reg->v, reg->u2, reg->v2, r->x, r->y, r->scaleX, r->scaleY, r->rotation, r->color);
    (void)made;
  }
  if (src.skeleton)
    for (const auto& sd : skeletonData->slots) {
      // Slots are matched by name, and the attachment is looked up again in this instance, so that
      // no slot points at an attachment the source instance owns.
      const spSlot* s = spSkeleton_findSlot(src.skeleton, sd->name.c_str());
      if (s && s->attachment) SetSlotAttachment(sd->name.c_str(), s->attachment->name.c_str(), false);
    }
  // Copied after the animation is chosen, so these mixes do not blend the first animation, started
  // by Init, into the source's one.
  if (src.stateData && stateData)
    for (const auto& m : src.stateData->mixes)
      spAnimationStateData_setMixByName(stateData, m.from->name.c_str(), m.to->name.c_str(), m.duration);
  drawCollision = src.drawCollision;
  if (src.skeleton && src.skeleton->root) {
    // Makes the stored position differ from the one passed next, so Pose doesn't return early:
    // with a source x of 120, -120 is stored and 120 is passed.
    skeleton->x = -src.skeleton->x;
    // Pose stores the negated angle as the root rotation, so it is negated again here to pass the
    // angle itself.
    Pose(src.lastFrame, src.skeleton->x, src.skeleton->y, src.skeleton->root->scaleX, src.skeleton->root->scaleY,
         -src.skeleton->root->rotation, nullptr, nullptr);
  }
  // The catch-up step made by Pose isn't real playback, so it must not count as forward movement
  // for the next frame.
  lastDirection = 0;
  dirty = 0;
}

// ---- Attachments ----

spAttachment* SkeletonInstance::CreateRegionAttachment(const char* name, const char* pageName, int32_t texture,
                                                       float texW, float texH, float regionW, float regionH, float u,
                                                       float v, float u2, float v2, float x, float y, float xs,
                                                       float ys, float angle, const spColor& colour) {
  // The runtime makes region attachments from an atlas, so a private one is built with one page
  // and one region around a texture that already exists.
  auto* atlas = new spAtlas;
  spAtlasPage* page = spAtlasPage_create(atlas, pageName);
  page->rendererObject = texture;
  page->width = static_cast<int32_t>(texW);
  page->height = static_cast<int32_t>(texH);
  spAtlasRegion* region = spAtlasRegion_create();
  // The region carries the attachment's name because the loader searches the atlas for that name.
  region->name = name;
  region->page = page;
  region->width = region->originalWidth = static_cast<int32_t>(regionW);
  region->height = region->originalHeight = static_cast<int32_t>(regionH);
  region->u = u, region->v = v, region->u2 = u2, region->v2 = v2;
  // Once linked, the page and region are freed together with the atlas.
  atlas->pages = page;
  atlas->regions = region;
  spAttachmentLoader* loader = spAtlasAttachmentLoader_create(atlas);
  spSkin* firstSkin = skeletonData && !skeletonData->skins.empty() ? skeletonData->skins[0].get() : nullptr;
  spAttachment* a = spAttachmentLoader_createAttachment(loader, firstSkin, SP_ATTACHMENT_REGION, name, name);
  spAttachmentLoader_dispose(loader);
  if (!a) {
    // Nothing has been recorded yet, so the atlas is disposed here. The texture stays, as it is
    // only borrowed.
    spAtlas_dispose(atlas);
    return nullptr;
  }
  auto* r = static_cast<spRegionAttachment*>(a);
  r->width = regionW;
  r->height = regionH;
  r->scaleX = xs;
  r->scaleY = ys;
  r->x = x;
  r->y = y;
  r->rotation = angle;
  r->color = colour;
  // Must follow the assignments above: it works out the corner offsets from the size, scale,
  // position and rotation.
  spRegionAttachment_updateOffset(r);
  // Both lists grow together, and the destructor relies on equal indices. Failed creations add to
  // neither.
  createdAttachments.push_back(a);
  createdAtlases.push_back(atlas);
  createdCount = static_cast<int32_t>(createdAttachments.size());
  return a;
}

bool SkeletonInstance::SetAttachmentFromSprite(const char* name, CSprite* sprite, int32_t frame, float xorigin,
                                               float yorigin, float xs, float ys, float angle, uint32_t colour,
                                               float alpha) {
  if (!sprite || !sprite->HasPageArray() || sprite->pages.empty() || sprite->frameCount <= 0) {
    ReleaseConsole->WriteFormatted("ERROR: Sprite '%s' is not valid for use as an attachment\n", spriteName(sprite));
    return false;
  }
  const int32_t n = static_cast<int32_t>(sprite->pages.size());
  // With 4 pages, frame 5 gives 1. C++ keeps the sign in a remainder, so frame -1 gives -1 and the
  // next line turns it into 3.
  int32_t f = frame % n;
  if (f < 0) f += n;  // frames wrap whatever their sign
  const TexturePageRect* e = sprite->pages[static_cast<size_t>(f)];
  if (!e) {
    ReleaseConsole->WriteFormatted("ERROR: Sprite '%s' is not valid for use as an attachment\n", spriteName(sprite));
    return false;
  }
  const int32_t tex = e->texture;
  float iw = 0, ih = 0, tw = 0, th = 0;
  if (TextureTableEntry* t = TextureTable_GetEntry(tex)) {
    iw = t->invWidth, ih = t->invHeight;
    // The table entry is read for its inverse sizes, so the real size is recovered by division:
    // 1/512 gives 512. Without an entry, sizes and texture coordinates stay 0.
    tw = iw > 0 ? 1.0f / iw : 0, th = ih > 0 ? 1.0f / ih : 0;
  }
  // Scales page pixels to the 0 to 1 range: a srcX of 64 on a page 512 wide gives 0.125.
  const float u = e->srcX * iw, v = e->srcY * ih, u2 = (e->srcX + e->srcW) * iw, v2 = (e->srcY + e->srcH) * ih;
  // Cropping is reported but doesn't stop the attachment from being made.
  if (e->srcW != e->frameW || e->srcH != e->frameH)
    DebugConsole->WriteFormatted("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
                                 spriteName(sprite));
  spColor c;
  // Red is in the lowest byte, then green, then blue: 0x80FF00 means no red, full green and about
  // half blue. Alpha comes as a separate value.
  spColor_setFromFloats(&c, static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                        static_cast<float>((colour >> 16) & 0xFF) / 255.0f, alpha);
  return CreateRegionAttachment(name, spriteName(sprite), tex, tw, th, e->srcW, e->srcH, u, v, u2, v2,
                                xorigin - e->tgtX, yorigin - e->tgtY, xs, ys, angle, c) != nullptr;
}

bool SkeletonInstance::HasAttachment(const char* slot, const char* name) const {
  if (!skeleton || !name) return false;
  // An unknown slot skips the skins but not the created attachments, which belong to no slot and
  // match by name alone.
  const int32_t index = spSkeleton_findSlotIndex(skeleton, slot);
  if (index >= 0)
    for (const auto& skin : skeletonData->skins)
      if (spSkin_getAttachment(skin.get(), index, name)) return true;
  for (spAttachment* a : createdAttachments)
    if (a->name == name) return true;
  return false;
}

void SkeletonInstance::SetSlotAttachment(const char* slot, const char* name, bool createdOnly) {
  if (!skeleton) return;
  const int32_t index = spSkeleton_findSlotIndex(skeleton, slot);
  if (index < 0) return;
  spSlot* s = &skeleton->slots[static_cast<size_t>(index)];
  // A null name empties the slot. A name that isn't found anywhere leaves the slot as it was.
  if (!name) {
    spSlot_setAttachment(s, nullptr);
    return;
  }
  // Search order decides between equal names: the current skin, then the other skins in order,
  // then the created attachments. createdOnly skips the skins, so a created attachment can be
  // reached even when a skin has one of the same name.
  if (!createdOnly) {
    if (skeleton->skin)
      if (spAttachment* a = spSkin_getAttachment(skeleton->skin, index, name)) {
        spSlot_setAttachment(s, a);
        return;
      }
    for (const auto& skin : skeletonData->skins) {
      if (skin.get() == skeleton->skin) continue;
      if (spAttachment* a = spSkin_getAttachment(skin.get(), index, name)) {
        spSlot_setAttachment(s, a);
        return;
      }
    }
  }
  for (spAttachment* a : createdAttachments)
    if (a->name == name) {
      spSlot_setAttachment(s, a);
      return;
    }
}

const char* SkeletonInstance::GetSlotAttachmentName(const char* slot) const {
  const spSlot* s = skeleton ? spSkeleton_findSlot(skeleton, slot) : nullptr;
  return s && s->attachment ? s->attachment->name.c_str() : "";
}

// ---- Events ----

namespace {

void onAnimationEvent(int32_t track, spEventType type, spEvent* event) {
  // The listener also hears of starts, ends and the like; those are dropped. The event is
  // performed on CurrentDrawInstance, so without one it is dropped as well.
  if (type != SP_ANIMATION_EVENT || !event || !event->data || !CurrentDrawInstance) return;
  // A string on the event itself wins over the default in the event's data, and the text is empty
  // when neither has one.
  const char* text = event->hasString ? event->stringValue.c_str()
                                      : (event->data->hasString ? event->data->stringValue.c_str() : "");
  const DSMapEntry entries[5] = {
      {"name", 0, event->data->name.c_str()},
      {"track", static_cast<double>(track), nullptr},
      {"integer", static_cast<double>(event->intValue), nullptr},
      {"float", static_cast<double>(event->floatValue), nullptr},
      {"string", 0, text},
  };
  // The map is reachable through this global while the instance event runs, and lives no longer
  // than that.
  EventData_MapIndex = DSMap_NewFromEntryList(entries, 5);
  PerformInstanceEvent(CurrentDrawInstance, CurrentDrawInstance, EV_OTHER, 59);
  if (EventData_MapIndex >= 0) {
    // The event may have destroyed the map itself.
    if (DSMap_FromIndex(EventData_MapIndex)) DSMap_Destroy(EventData_MapIndex);
  }
  // Reset even when no map was made, so later code doesn't find the index of a destroyed one.
  EventData_MapIndex = -1;
}

void animationStateListener(spAnimationState*, spEventType type, spTrackEntry* entry, spEvent* event) {
  onAnimationEvent(entry ? entry->trackIndex : 0, type, event);
}

}  // namespace

// ---- Instances ----

SkeletonInstance* Instance_GetSkeletonState(CInstance* inst) {
  if (!inst) return nullptr;
  // An existing state is returned without comparing it to the sprite, which is why spriteChanged
  // has to remove it when the sprite changes.
  if (inst->skeletonState) return static_cast<SkeletonInstance*>(inst->skeletonState);
  CSprite* s = SpriteTable_At(inst->spriteIndex);
  if (!s || s->type != SPRITE_SKELETAL) return nullptr;
  // Created on first request and owned by the instance from then on; destroyState deletes it.
  auto* state = new SkeletonInstance(s->skeleton);
  inst->skeletonState = state;
  return state;
}

// ---- World hooks ----

namespace {

SkeletonInstance* stateOf(CInstance* inst) {
  // Unlike Instance_GetSkeletonState this never creates a state, so the hooks below answer 0 or
  // false for an instance that has none.
  return inst ? static_cast<SkeletonInstance*>(inst->skeletonState) : nullptr;
}

float poseFrame(CInstance* inst) {
  return inst->GetImageIndex();
}

void destroyState(CInstance* inst) {
  delete stateOf(inst);
  // Must be cleared, since a leftover pointer would be taken for a live state and deleted again
  // later.
  inst->skeletonState = nullptr;
}

void spriteChanged(CInstance* inst) {
  CSprite* s = SpriteTable_At(inst->spriteIndex);
  if (!s) return;  // only a change to an existing sprite replaces the state
  // The old state borrows the previous sprite's skeleton data, so it is replaced rather than
  // adapted. A sprite of another type leaves the instance without one.
  destroyState(inst);
  if (s && s->type == SPRITE_SKELETAL) Instance_GetSkeletonState(inst);
}

void copyState(CInstance* to, CInstance* from) {
  // Equal pointers mean that the instance's fields were copied as they stand. The state then still
  // belongs to the source, so the pointer is dropped and not deleted.
  if (to->skeletonState == from->skeletonState) to->skeletonState = nullptr;
  else destroyState(to);
  SkeletonInstance* src = stateOf(from);
  if (!src) return;
  auto* copy = new SkeletonInstance(nullptr);
  copy->CopyFrom(*src);
  to->skeletonState = copy;
}

float frameCount(CInstance* inst) {
  SkeletonInstance* s = stateOf(inst);
  return s ? s->GetAnimationFrameCount(SpriteTable_At(inst->spriteIndex), 0) : 0;
}

void rescaleLastFrame(CInstance* inst, float k) {
  // Keeps the last frame in step when the frame scale changes by k, dropping the fraction: 7 with
  // k = 0.5 becomes 3.
  if (SkeletonInstance* s = stateOf(inst)) s->lastFrame = std::trunc(s->lastFrame * k);
}

bool boundingBox(CInstance* inst, int32_t out[4]) {
  SkeletonInstance* s = stateOf(inst);
  // Without a state the result is false and out is left unwritten.
  return s && s->GetBoundingBox(out, poseFrame(inst), inst->x, inst->y, inst->imageXScale, inst->imageYScale,
                                inst->imageAngle);
}

bool collidesPoint(CInstance* inst, float px, float py) {
  SkeletonInstance* s = stateOf(inst);
  return s && s->CollidesWithPoint(poseFrame(inst), inst->x, inst->y, inst->imageXScale, inst->imageYScale,
                                   inst->imageAngle, px, py);
}

bool collidesLine(CInstance* inst, float x1, float y1, float x2, float y2) {
  SkeletonInstance* s = stateOf(inst);
  return s && s->CollidesWithLine(poseFrame(inst), inst->x, inst->y, inst->imageXScale, inst->imageYScale,
                                  inst->imageAngle, x1, y1, x2, y2);
}

bool collidesRectangle(CInstance* inst, float x1, float y1, float x2, float y2) {
  SkeletonInstance* s = stateOf(inst);
  return s && s->CollidesWithRectangle(poseFrame(inst), inst->x, inst->y, inst->imageXScale, inst->imageYScale,
                                       inst->imageAngle, x1, y1, x2, y2);
}

bool collidesEllipse(CInstance* inst, const int32_t rect[4]) {
  SkeletonInstance* s = stateOf(inst);
  return s && s->CollidesWithEllipse(poseFrame(inst), inst->x, inst->y, inst->imageXScale, inst->imageYScale,
                                     inst->imageAngle, rect);
}

bool collidesInstance(CInstance* a, CInstance* b) {
  SkeletonInstance* sa = stateOf(a);
  SkeletonInstance* sb = stateOf(b);
  // Swaps the two so that a is the one with a skeleton, which lets one call below serve both
  // argument orders.
  if (!sa) {
    std::swap(a, b);
    std::swap(sa, sb);
  }
  if (!sa) return false;
  if (sb)
    return sa->CollidesWithSkeleton(poseFrame(a), a->x, a->y, a->imageXScale, a->imageYScale, a->imageAngle, sb,
                                    poseFrame(b), b->x, b->y, b->imageXScale, b->imageYScale, b->imageAngle);
  // A mask index, when set, takes the place of the sprite for the collision shape.
  CSprite* other = SpriteTable_At(b->maskIndex >= 0 ? b->maskIndex : b->spriteIndex);
  const int32_t rect[4] = {b->bboxLeft, b->bboxTop, b->bboxRight, b->bboxBottom};
  const float f = std::floor(b->GetImageIndex());
  // The limits are the largest floats that still fit an int32_t on either side, and the strict
  // comparisons also send NaN to frame 0.
  const int32_t frame = f > -2147483520.0f && f < 2147483520.0f ? static_cast<int32_t>(f) : 0;
  return sa->CollidesWithSpriteMask(poseFrame(a), a->x, a->y, a->imageXScale, a->imageYScale, a->imageAngle, other,
                                    rect, frame, b->x, b->y, b->imageXScale, b->imageYScale, b->imageAngle);
}

}  // namespace

void Skeleton_InstallHooks() {
  // From here on the world code reaches skeleton states through these pointers and needs no
  // knowledge of SkeletonInstance.
  Skeleton_Hooks.destroyState = destroyState;
  Skeleton_Hooks.spriteChanged = spriteChanged;
  Skeleton_Hooks.copyState = copyState;
  Skeleton_Hooks.frameCount = frameCount;
  Skeleton_Hooks.rescaleLastFrame = rescaleLastFrame;
  Skeleton_Hooks.boundingBox = boundingBox;
  Skeleton_Hooks.collidesPoint = collidesPoint;
  Skeleton_Hooks.collidesLine = collidesLine;
  Skeleton_Hooks.collidesRectangle = collidesRectangle;
  Skeleton_Hooks.collidesEllipse = collidesEllipse;
  Skeleton_Hooks.collidesInstance = collidesInstance;
}
