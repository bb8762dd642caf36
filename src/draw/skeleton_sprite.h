// Skeletal sprites: the per-sprite skeleton data with its atlas page textures, and the
// per-instance pose state that maps image_index to animation time, drives tracks and mixes,
// raises animation events, draws through the batch and answers collision tests.
//
// Skeleton blob (after the type header of a type-2 SPRT record), u32 words:
//   0 version (0/1 one page, 2 page list), 4 J json bytes, 8 A atlas bytes;
//   versions 0/1: 12 page bytes, 16 width, 20 height, 24 json, atlas, page data;
//   version 2: 12 page count N, 16 json, atlas, then N x {width, height, size, size bytes}.
// Both texts are scrambled (SkeletonBlob_Unscramble); every length is checked against the
// bytes available before anything is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/skeleton_kit/kit.h"

class CSprite;
class CInstance;
class SkeletonInstance;

// The seed the data-file writer scrambles the texts with.
constexpr uint8_t kSkeletonBlobSeed = 0x5B;
// Byte by byte: minus the key (mod 256), then key = key * (key + 1).
void SkeletonBlob_Unscramble(uint8_t* bytes, uint32_t count);
void SkeletonBlob_Scramble(uint8_t* bytes, uint32_t count);

class SkeletonSpriteData {
 public:
  SkeletonSpriteData() = default;
  ~SkeletonSpriteData();
  SkeletonSpriteData(const SkeletonSpriteData&) = delete;
  SkeletonSpriteData& operator=(const SkeletonSpriteData&) = delete;

  bool IsValid() const { return json && skeletonData && atlas; }
  // blob points at the whole blob and holds `available` bytes; false (no data) when any length
  // runs past them or the version is unknown.
  bool LoadBlob(const uint8_t* blob, uint64_t available);
  bool LoadBlobSingle(const uint8_t* texts, uint32_t J, uint32_t A, uint32_t size, uint32_t width,
                      uint32_t height);
  bool LoadBlobPaged(const uint8_t* texts, uint32_t J, uint32_t A, uint32_t N, uint64_t available);
  // A ".json" path with its ".atlas" beside it (save area first, then the bundle).
  bool LoadFiles(const char* path);

  void DrawSkeleton(const char* animation, const char* skin, float frame, float x, float y, float xs, float ys,
                    float angle, uint32_t colour, float alpha, CInstance* instance);
  void DrawAtTime(const char* animation, const char* skin, float time, float x, float y, float xs, float ys,
                  float angle, uint32_t colour, float alpha);
  void DrawInstanceCopy(const SkeletonInstance& source, const char* animation, const char* skin, float frame, float x,
                        float y, float xs, float ys, float angle, uint32_t colour, float alpha);
  void DrawCollision(const char* animation, float frame, float x, float y, float xs, float ys, float angle,
                     CSprite* sprite);
  // Names of the slots under (px, py), topmost first, appended to the list after clearing it.
  void FindSlotsAt(CInstance* inst, float frame, float x, float y, float xs, float ys, float angle, float px,
                   float py, int32_t list);

  spSkeletonJson* json = nullptr;
  spSkeletonData* skeletonData = nullptr;
  spAtlas* atlas = nullptr;
  spSkeletonClipping* clipper = nullptr;

 private:
  bool Finish(const char* jsonText, uint32_t J, const char* atlasText, uint32_t A);
};

int32_t SkeletonAtlas_PageCount(const SkeletonSpriteData* data);
int32_t SkeletonAtlas_PageTexture(const SkeletonSpriteData* data, int32_t n);
void SpineHook_CreateAtlasPageTexture(spAtlasPage* page, const char* path);
void SpineHook_DisposeAtlasPageTexture(spAtlasPage* page);

class SkeletonInstance {
 public:
  explicit SkeletonInstance(SkeletonSpriteData* spriteData);
  ~SkeletonInstance();
  SkeletonInstance(const SkeletonInstance&) = delete;
  SkeletonInstance& operator=(const SkeletonInstance&) = delete;

  void Init(spSkeletonData* data);
  void CopyFrom(const SkeletonInstance& source);

  bool SetAnimation(const char* name);
  bool SetAnimationOnTrack(const char* name, int32_t track);
  void ClearTrack(int32_t track);
  void SetSkin(const char* name);
  void SetMix(const char* from, const char* to, float duration);

  void Pose(float frame, float x, float y, float xs, float ys, float angle, CInstance* inst, CSprite* sprite);
  void PoseAtTime(float time, float x, float y, float xs, float ys, float angle);

  float GetAnimationFrameCount(CSprite* sprite, int32_t track) const;
  float GetTrackFrame(int32_t track) const;
  void SetTrackFrame(int32_t track, float frame);
  float GetAnimationDuration(const char* name) const;
  int32_t GetAnimationFrames(const char* name) const;
  // Frame positions of the named event in the animation's first event timeline (empty: none).
  std::vector<float> GetEventFrames(const char* animation, const char* event) const;
  const char* GetTrackAnimationName(int32_t track) const;
  const char* GetSkinName() const;

  bool SetAttachmentFromSprite(const char* name, CSprite* sprite, int32_t frame, float xorigin, float yorigin,
                               float xs, float ys, float angle, uint32_t colour, float alpha);
  bool HasAttachment(const char* slot, const char* name) const;
  void SetSlotAttachment(const char* slot, const char* name, bool createdOnly);
  const char* GetSlotAttachmentName(const char* slot) const;

  // Drawing for sprite drawing's type-2 path; the current draw instance's state when it has one.
  static void Draw(SkeletonSpriteData* data, float frame, float x, float y, float xs, float ys, float angle,
                   uint32_t colour, float alpha);
  void RenderAttachments(SkeletonSpriteData* data, spSkeleton* sk, uint32_t colour, float alpha);

  bool GetBoundingBox(int32_t out[4], float frame, float x, float y, float xs, float ys, float angle);
  bool GetMinMax(float out[4]);
  int32_t GetBoundsCount();
  bool GetBoundsPolygon(int32_t n, const char** name, int32_t* count, const float** points);

  bool CollidesWithPoint(float frame, float x, float y, float xs, float ys, float angle, float px, float py);
  bool CollidesWithLine(float frame, float x, float y, float xs, float ys, float angle, float x1, float y1, float x2,
                        float y2);
  bool CollidesWithRectangle(float frame, float x, float y, float xs, float ys, float angle, float x1, float y1,
                             float x2, float y2);
  bool CollidesWithEllipse(float frame, float x, float y, float xs, float ys, float angle, const int32_t rect[4]);
  bool CollidesWithSkeleton(float frame, float x, float y, float xs, float ys, float angle, SkeletonInstance* other,
                            float oframe, float ox, float oy, float oxs, float oys, float oangle);
  bool CollidesWithSpriteMask(float frame, float x, float y, float xs, float ys, float angle, CSprite* other,
                              const int32_t rect[4], int32_t oframe, float ox, float oy, float oxs, float oys,
                              float oangle);

  // Fields in the order the engine keeps them.
  float lastFrame = 0;
  int32_t lastDirection = 0;
  uint8_t drawCollision = 0;
  uint8_t dirty = 0;
  float rootScaleX = 1, rootScaleY = 1;
  int32_t createdCount = 0;
  std::vector<spAttachment*> createdAttachments;
  std::vector<spAtlas*> createdAtlases;
  spSkeleton* skeleton = nullptr;
  spSkeletonBounds* bounds = nullptr;
  spAnimation* currentAnimation = nullptr;
  spAnimationState* state = nullptr;
  spAnimationStateData* stateData = nullptr;
  spSkeletonData* skeletonData = nullptr;

 private:
  spAttachment* CreateRegionAttachment(const char* name, const char* pageName, int32_t texture, float texW,
                                       float texH, float regionW, float regionH, float u, float v, float u2, float v2,
                                       float x, float y, float xs, float ys, float angle, const spColor& colour);
};

// The state of an instance whose sprite is skeletal, made on first use; null otherwise.
SkeletonInstance* Instance_GetSkeletonState(CInstance* inst);
// The whole rate R and the rate Ri (whole frames) that turn seconds into image_index frames.
float Skeleton_FrameRate(CSprite* sprite);
int32_t Skeleton_WholeFrameRate();
// Fills the instance and collision hooks of the world.
void Skeleton_InstallHooks();
// The tint-black uniform cache (tests reset it between programs).
void Skeleton_ResetTintCache();
const float* Skeleton_TintCacheValues();
