// The skeleton layer: skeleton data (bones, slots, skins, attachments, events, animations), posed
// skeletons, animation state with mixing, bounds and triangle clipping. The engine's skeletal
// sprites call it through the operations below (names and contracts as the sprite code expects).
//
// Conventions of this layer:
// - Data is authored y-up; with spBone_setYDown(true) world y grows downwards and the picture
//   stays upright: the root's world matrix is flipped in y, and the root's own rotation then
//   turns clockwise on screen (the engine hands it the negated instance angle). A skeleton
//   scale of one negative sign mirrors before the root turns, as sprites do.
// - Bones are ordered parent before child (the reader refuses anything else), so one pass
//   updates every world transform.
// - Only the normal transform mode exists; constraints are not part of this layer.
// - Records are owned by their container (data by skeleton data, attachments by their skin,
//   pages and regions by the atlas); the created-attachment records the engine builds are its own.
// - Posing, applying and clipping reuse their buffers: once warm they allocate nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct spColor {
  float r = 1, g = 1, b = 1, a = 1;
};
// Clamps each component into 0..1.
void spColor_setFromFloats(spColor* c, float r, float g, float b, float a);

// ---- Atlas ----

struct spAtlas;
struct spAtlasPage {
  std::string name;
  int32_t width = 0, height = 0;
  int32_t rendererObject = 0;  // the engine's texture id of the page's picture
  spAtlasPage* next = nullptr;
  spAtlas* atlas = nullptr;
};
struct spAtlasRegion {
  std::string name;
  spAtlasPage* page = nullptr;
  int32_t x = 0, y = 0, width = 0, height = 0;
  float u = 0, v = 0, u2 = 0, v2 = 0;
  int32_t offsetX = 0, offsetY = 0, originalWidth = 0, originalHeight = 0;
  int32_t index = -1;
  bool rotate = false;
  spAtlasRegion* next = nullptr;
};
struct spAtlas {
  spAtlasPage* pages = nullptr;
  spAtlasRegion* regions = nullptr;
  void* rendererObject = nullptr;
};

// Parses the atlas text (length bytes, no terminator needed); each page's picture is asked for
// through _spAtlasPage_createTexture with dir + page name, in page order. Null on a malformed
// text (the reason in spKit_lastError).
spAtlas* spAtlas_create(const char* text, int32_t length, const char* dir, void* rendererObject);
// Calls _spAtlasPage_disposeTexture per page, then frees pages and regions.
void spAtlas_dispose(spAtlas* atlas);
spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name);
spAtlasPage* spAtlasPage_create(spAtlas* atlas, const char* name);
spAtlasRegion* spAtlasRegion_create();
// The engine supplies these two page hooks.
void _spAtlasPage_createTexture(spAtlasPage* page, const char* path);
void _spAtlasPage_disposeTexture(spAtlasPage* page);

// The text of the last failure of a reader or loader of this layer.
const char* spKit_lastError();
void spKit_setError(const std::string& text);

// ---- Attachments ----

enum spAttachmentType : int32_t {
  SP_ATTACHMENT_REGION = 0,
  SP_ATTACHMENT_BOUNDING_BOX = 1,
  SP_ATTACHMENT_MESH = 2,
  SP_ATTACHMENT_LINKED_MESH = 3,
  SP_ATTACHMENT_PATH = 4,
  SP_ATTACHMENT_POINT = 5,
  SP_ATTACHMENT_CLIPPING = 6,
};

struct spBone;
struct spSlot;
struct spSlotData;

struct spAttachment {
  std::string name;
  spAttachmentType type = SP_ATTACHMENT_REGION;
  explicit spAttachment(spAttachmentType t) : type(t) {}
  virtual ~spAttachment() = default;
};
void spAttachment_dispose(spAttachment* a);

// Corner order of offset, uvs and world vertices: bottom-left, upper-left, upper-right,
// bottom-right (in the y-up frame of the data).
struct spRegionAttachment : spAttachment {
  spRegionAttachment() : spAttachment(SP_ATTACHMENT_REGION) {}
  std::string path;
  float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
  spColor color;
  spAtlasRegion* rendererObject = nullptr;  // the region
  float regionOffsetX = 0, regionOffsetY = 0, regionWidth = 0, regionHeight = 0;
  float regionOriginalWidth = 0, regionOriginalHeight = 0;
  float offset[8] = {};
  float uvs[8] = {};
};
void spRegionAttachment_setUVs(spRegionAttachment* r, float u, float v, float u2, float v2, bool rotate);
void spRegionAttachment_updateOffset(spRegionAttachment* r);
void spRegionAttachment_computeWorldVertices(const spRegionAttachment* r, const spBone* bone, float* out,
                                             int32_t offset, int32_t stride);

// Vertices: unweighted pairs (bones empty), or per vertex a bone count then (bone, x, y, weight).
struct spVertexAttachment : spAttachment {
  explicit spVertexAttachment(spAttachmentType t) : spAttachment(t) {}
  std::vector<int32_t> bones;
  std::vector<float> vertices;
  int32_t worldVerticesLength = 0;  // floats: 2 per vertex
};
// World positions of count floats from start; the slot's deform offsets apply when present.
void spVertexAttachment_computeWorldVertices(const spVertexAttachment* a, const spSlot* slot, int32_t start,
                                             int32_t count, float* out, int32_t offset, int32_t stride);

struct spMeshAttachment : spVertexAttachment {
  spMeshAttachment() : spVertexAttachment(SP_ATTACHMENT_MESH) {}
  std::string path;
  spAtlasRegion* rendererObject = nullptr;
  std::vector<float> regionUVs, uvs;
  std::vector<uint16_t> triangles;
  int32_t trianglesCount = 0;
  int32_t hullLength = 0;
  float width = 0, height = 0;
  spColor color;
};
void spMeshAttachment_updateUVs(spMeshAttachment* m);

struct spBoundingBoxAttachment : spVertexAttachment {
  spBoundingBoxAttachment() : spVertexAttachment(SP_ATTACHMENT_BOUNDING_BOX) {}
};
struct spClippingAttachment : spVertexAttachment {
  spClippingAttachment() : spVertexAttachment(SP_ATTACHMENT_CLIPPING) {}
  spSlotData* endSlot = nullptr;
};

struct spSkin;
// Resolves regions in one atlas; its error text says what failed.
struct spAttachmentLoader {
  spAtlas* atlas = nullptr;
  std::string error;
};
spAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas);
// A new attachment of the type whose region (for regions and meshes) is path in the atlas; null
// with the loader's error set when the region is missing.
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* loader, spSkin* skin, spAttachmentType type,
                                                  const char* name, const char* path);
void spAttachmentLoader_dispose(spAttachmentLoader* loader);

// ---- Skeleton data ----

struct spBoneData {
  int32_t index = 0;
  std::string name;
  spBoneData* parent = nullptr;
  float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
};

enum spBlendMode : int32_t {
  SP_BLEND_MODE_NORMAL = 0,
  SP_BLEND_MODE_ADDITIVE = 1,
  SP_BLEND_MODE_MULTIPLY = 2,
  SP_BLEND_MODE_SCREEN = 3,
};

struct spSlotData {
  int32_t index = 0;
  std::string name;
  spBoneData* boneData = nullptr;
  bool hasAttachmentName = false;
  std::string attachmentName;
  spColor color;
  bool hasDarkColor = false;
  spColor darkColor{0, 0, 0, 1};
  spBlendMode blendMode = SP_BLEND_MODE_NORMAL;
};

struct spSkin {
  std::string name;
  struct Entry {
    int32_t slotIndex;
    std::string name;
    std::unique_ptr<spAttachment> attachment;
  };
  std::vector<Entry> entries;
};
void spSkin_addAttachment(spSkin* skin, int32_t slotIndex, const char* name, spAttachment* attachment);
spAttachment* spSkin_getAttachment(const spSkin* skin, int32_t slotIndex, const char* name);
// The name of the skin's attachment record for a slot at position n of its list (null past the end).
const char* spSkin_getAttachmentName(const spSkin* skin, int32_t slotIndex, int32_t n);

struct spEventData {
  std::string name;
  int32_t intValue = 0;
  float floatValue = 0;
  bool hasString = false;
  std::string stringValue;
  std::string audioPath;
  float volume = 1, balance = 0;
};
struct spEvent {
  spEventData* data = nullptr;
  float time = 0;
  int32_t intValue = 0;
  float floatValue = 0;
  bool hasString = false;
  std::string stringValue;
  float volume = 1, balance = 0;
};

struct spSkeleton;
struct spAnimation;

enum spTimelineType : int32_t {
  SP_TIMELINE_ROTATE,
  SP_TIMELINE_TRANSLATE,
  SP_TIMELINE_SCALE,
  SP_TIMELINE_SHEAR,
  SP_TIMELINE_ATTACHMENT,
  SP_TIMELINE_COLOR,
  SP_TIMELINE_DEFORM,
  SP_TIMELINE_EVENT,
  SP_TIMELINE_DRAWORDER,
  SP_TIMELINE_TWOCOLOR,
};

// A curve per frame gap: linear, stepped or a cubic Bezier with control points in 0..1.
struct spCurve {
  int32_t kind = 0;  // 0 linear, 1 stepped, 2 Bezier
  float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
};
float spCurve_apply(const spCurve& c, float percent);

// Collects fired events during an apply.
using spEventSink = std::vector<spEvent*>;

struct spTimeline {
  spTimelineType type;
  int32_t target = 0;  // bone or slot index
  explicit spTimeline(spTimelineType t) : type(t) {}
  virtual ~spTimeline() = default;
  // alpha 1 sets the keyed value; below 1 blends the current value towards it.
  virtual void apply(spSkeleton* skeleton, float lastTime, float time, spEventSink* events, float alpha) const = 0;
  int32_t propertyId() const { return (int32_t(type) << 24) | target; }
};

// Frames of a keyed bone or slot property: times with `width` values each and a curve per gap.
struct spKeyedTimeline : spTimeline {
  using spTimeline::spTimeline;
  int32_t width = 1;
  std::vector<float> times;
  std::vector<float> values;
  std::vector<spCurve> curves;
  // Index of the frame at or before time (-1 before the first) and the blend towards the next.
  bool sample(float time, float* out) const;
};
struct spBoneTimeline : spKeyedTimeline {
  using spKeyedTimeline::spKeyedTimeline;
  void apply(spSkeleton* skeleton, float lastTime, float time, spEventSink* events, float alpha) const override;
};
struct spColorTimeline : spKeyedTimeline {
  using spKeyedTimeline::spKeyedTimeline;
  void apply(spSkeleton* skeleton, float lastTime, float time, spEventSink* events, float alpha) const override;
};
struct spAttachmentTimeline : spTimeline {
  spAttachmentTimeline() : spTimeline(SP_TIMELINE_ATTACHMENT) {}
  std::vector<float> times;
  std::vector<std::string> names;
  std::vector<bool> hasName;
  void apply(spSkeleton* skeleton, float lastTime, float time, spEventSink* events, float alpha) const override;
};
struct spDeformTimeline : spTimeline {
  spDeformTimeline() : spTimeline(SP_TIMELINE_DEFORM) {}
  spVertexAttachment* attachment = nullptr;
  std::vector<float> times;
  std::vector<std::vector<float>> frames;  // offsets to the setup vertices, full length
  std::vector<spCurve> curves;
  void apply(spSkeleton* skeleton, float lastTime, float time, spEventSink* events, float alpha) const override;
};
struct spEventTimeline : spTimeline {
  spEventTimeline() : spTimeline(SP_TIMELINE_EVENT) {}
  std::vector<float> frames;
  std::vector<std::unique_ptr<spEvent>> events;
  // Fires the events with lastTime < time <= time (from the start when lastTime < 0).
  void apply(spSkeleton* skeleton, float lastTime, float time, spEventSink* events, float alpha) const override;
};
struct spDrawOrderTimeline : spTimeline {
  spDrawOrderTimeline() : spTimeline(SP_TIMELINE_DRAWORDER) {}
  std::vector<float> frames;
  std::vector<std::vector<int32_t>> drawOrders;  // empty: the setup order
  void apply(spSkeleton* skeleton, float lastTime, float time, spEventSink* events, float alpha) const override;
};

struct spAnimation {
  std::string name;
  float duration = 0;
  std::vector<std::unique_ptr<spTimeline>> timelines;
  std::vector<int32_t> propertyIds;  // sorted
  bool keys(int32_t propertyId) const;
};

struct spSkeletonData {
  std::string version, hash;
  float x = 0, y = 0, width = 0, height = 0;
  std::vector<std::unique_ptr<spBoneData>> bones;
  std::vector<std::unique_ptr<spSlotData>> slots;
  std::vector<std::unique_ptr<spSkin>> skins;
  spSkin* defaultSkin = nullptr;
  std::vector<std::unique_ptr<spEventData>> events;
  std::vector<std::unique_ptr<spAnimation>> animations;
};
void spSkeletonData_dispose(spSkeletonData* data);
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* data, const char* name);
spBoneData* spSkeletonData_findBone(const spSkeletonData* data, const char* name);
spSlotData* spSkeletonData_findSlot(const spSkeletonData* data, const char* name);
spSkin* spSkeletonData_findSkin(const spSkeletonData* data, const char* name);
spEventData* spSkeletonData_findEvent(const spSkeletonData* data, const char* name);

struct spSkeletonJson {
  spAttachmentLoader* attachmentLoader = nullptr;
  float scale = 1;
  std::string error;
};
spSkeletonJson* spSkeletonJson_create(spAtlas* atlas);
void spSkeletonJson_dispose(spSkeletonJson* json);
// Reads length bytes of JSON (-1: up to a terminating zero). Null with json->error on failure.
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* json, const char* text, int32_t length = -1);

// ---- Posed skeletons ----

void spBone_setYDown(bool yDown);
bool spBone_isYDown();

struct spBone {
  spBoneData* data = nullptr;
  spSkeleton* skeleton = nullptr;
  spBone* parent = nullptr;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  float arotation = 0;  // the rotation last applied to the world transform
  float a = 1, b = 0, worldX = 0, c = 0, d = 1, worldY = 0;
};
void spBone_setToSetupPose(spBone* bone);
void spBone_updateWorldTransform(spBone* bone);
float spBone_getWorldRotationX(const spBone* bone);
float spBone_getWorldRotationY(const spBone* bone);
float spBone_getWorldScaleX(const spBone* bone);
float spBone_getWorldScaleY(const spBone* bone);

struct spSlot {
  spSlotData* data = nullptr;
  spBone* bone = nullptr;
  spColor color;
  spColor* darkColor = nullptr;  // points at darkStore when the slot data has one
  spColor darkStore;
  spAttachment* attachment = nullptr;
  std::vector<float> deform;  // offsets applied to the attachment's vertices (empty: none)
};
void spSlot_setAttachment(spSlot* slot, spAttachment* attachment);
void spSlot_setToSetupPose(spSlot* slot);

struct spSkeleton {
  spSkeletonData* data = nullptr;
  std::vector<spBone> bones;
  spBone* root = nullptr;
  std::vector<spSlot> slots;
  std::vector<spSlot*> drawOrder;
  spSkin* skin = nullptr;
  spColor color;
  float scaleX = 1, scaleY = 1;
  float x = 0, y = 0;
};
spSkeleton* spSkeleton_create(spSkeletonData* data);
void spSkeleton_dispose(spSkeleton* skeleton);
void spSkeleton_updateWorldTransform(spSkeleton* skeleton);
void spSkeleton_setToSetupPose(spSkeleton* skeleton);
void spSkeleton_setBonesToSetupPose(spSkeleton* skeleton);
void spSkeleton_setSlotsToSetupPose(spSkeleton* skeleton);
spBone* spSkeleton_findBone(const spSkeleton* skeleton, const char* name);
spSlot* spSkeleton_findSlot(const spSkeleton* skeleton, const char* name);
int32_t spSkeleton_findSlotIndex(const spSkeleton* skeleton, const char* name);
void spSkeleton_setSkin(spSkeleton* skeleton, spSkin* skin);
// Null removes the skin; false (nothing changed) when no skin has the name.
bool spSkeleton_setSkinByName(spSkeleton* skeleton, const char* name);
// The skin's attachment, else the default skin's.
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* skeleton, int32_t slotIndex, const char* name);

// ---- Bounds ----

struct spPolygon {
  std::vector<float> vertices;
  int32_t count = 0;  // floats in use
};
struct spSkeletonBounds {
  int32_t count = 0;
  std::vector<spBoundingBoxAttachment*> boundingBoxes;
  std::vector<std::unique_ptr<spPolygon>> polygons;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
};
spSkeletonBounds* spSkeletonBounds_create();
void spSkeletonBounds_dispose(spSkeletonBounds* bounds);
void spSkeletonBounds_update(spSkeletonBounds* bounds, spSkeleton* skeleton, bool updateAabb);
bool spPolygon_containsPoint(const spPolygon* polygon, float x, float y);
bool spPolygon_intersectsSegment(const spPolygon* polygon, float x1, float y1, float x2, float y2);
// The box of the first polygon that holds the point (even-odd rule), or null.
spBoundingBoxAttachment* spSkeletonBounds_containsPoint(spSkeletonBounds* bounds, float x, float y);
spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(spSkeletonBounds* bounds, float x1, float y1, float x2,
                                                            float y2);

// ---- Clipping ----

struct spSkeletonClipping {
  spClippingAttachment* clipAttachment = nullptr;
  std::vector<float> clippingPolygon;                 // world vertices of the clip
  std::vector<std::vector<float>> clippingTriangles;  // its convex pieces
  int32_t pieces = 0;
  std::vector<float> clippedVertices, clippedUVs;
  std::vector<uint16_t> clippedTriangles;
  std::vector<float> scratchA, scratchB, scratchUV;
  std::vector<int32_t> scratchIndices;
};
spSkeletonClipping* spSkeletonClipping_create();
void spSkeletonClipping_dispose(spSkeletonClipping* c);
int32_t spSkeletonClipping_clipStart(spSkeletonClipping* c, spSlot* slot, spClippingAttachment* clip);
void spSkeletonClipping_clipEnd(spSkeletonClipping* c, spSlot* slot);
void spSkeletonClipping_clipEnd2(spSkeletonClipping* c);
bool spSkeletonClipping_isClipping(const spSkeletonClipping* c);
void spSkeletonClipping_clipTriangles(spSkeletonClipping* c, const float* vertices, int32_t verticesLength,
                                      const uint16_t* triangles, int32_t trianglesLength, const float* uvs,
                                      int32_t stride);

// ---- Animation state ----

enum spEventType : int32_t {
  SP_ANIMATION_START = 0,
  SP_ANIMATION_INTERRUPT = 1,
  SP_ANIMATION_END = 2,
  SP_ANIMATION_COMPLETE = 3,
  SP_ANIMATION_DISPOSE = 4,
  SP_ANIMATION_EVENT = 5,
};

struct spAnimationStateData {
  spSkeletonData* skeletonData = nullptr;
  float defaultMix = 0;
  struct Mix {
    spAnimation* from;
    spAnimation* to;
    float duration;
  };
  std::vector<Mix> mixes;
};
spAnimationStateData* spAnimationStateData_create(spSkeletonData* data);
void spAnimationStateData_dispose(spAnimationStateData* d);
void spAnimationStateData_setMix(spAnimationStateData* d, spAnimation* from, spAnimation* to, float duration);
// Unknown names are ignored.
void spAnimationStateData_setMixByName(spAnimationStateData* d, const char* from, const char* to, float duration);
float spAnimationStateData_getMix(const spAnimationStateData* d, const spAnimation* from, const spAnimation* to);

struct spAnimationState;
struct spTrackEntry {
  spAnimation* animation = nullptr;
  spTrackEntry* mixingFrom = nullptr;
  int32_t trackIndex = 0;
  bool loop = true;
  float trackTime = 0;
  float trackLast = -1;  // track time of the last apply; -1 before the first
  float mixTime = 0, mixDuration = 0;
  float alpha = 1;
  void* rendererObject = nullptr;
};
using spAnimationStateListener = void (*)(spAnimationState* state, spEventType type, spTrackEntry* entry,
                                          spEvent* event);
struct spAnimationState {
  spAnimationStateData* data = nullptr;
  std::vector<spTrackEntry*> tracks;
  int32_t tracksCount = 0;
  spAnimationStateListener listener = nullptr;
  void* rendererObject = nullptr;
  float timeScale = 1;
  // Queued notifications, delivered at the end of update and apply.
  struct Note {
    spEventType type;
    spTrackEntry* entry;
    spEvent* event;
  };
  std::vector<Note> queue;
  bool draining = false;
  std::vector<spTrackEntry*> freeEntries;
  std::vector<spTrackEntry*> disposed;  // released once the queue is drained
  spEventSink fired;
};
spAnimationState* spAnimationState_create(spAnimationStateData* data);
void spAnimationState_dispose(spAnimationState* state);
// Delta may be negative (the animation then plays backwards).
void spAnimationState_update(spAnimationState* state, float delta);
void spAnimationState_apply(spAnimationState* state, spSkeleton* skeleton);
spTrackEntry* spAnimationState_setAnimation(spAnimationState* state, int32_t trackIndex, spAnimation* animation,
                                            bool loop);
void spAnimationState_clearTrack(spAnimationState* state, int32_t trackIndex);
spTrackEntry* spAnimationState_getCurrent(const spAnimationState* state, int32_t trackIndex);
// The time within the animation that a track time shows (wrapped when looping, else clamped).
float spTrackEntry_animationTime(const spTrackEntry* entry);
