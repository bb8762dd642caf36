// Layers of a version-2 room and their elements (kinds 1 background, 2 instance, 3 old tiles,
// 4 sprite, 5 tilemap, 6 particle system, 7 tile, 8 sequence).
//
// Order rules: a room's layers ascend in depth, a layer inserted by depth going after every
// layer of equal depth. A layer's elements: active instance elements first, then the other
// kinds, then the elements of deactivated instances. Instances placed by depth share only
// dynamic (unnamed, engine-made) layers, which are destroyed when their last element leaves.
//
// Layer record (ROOM entry, 36 bytes + type data): name, id, type (1 background, 2 instances,
// 3 assets, 4 tiles), depth, x and y offset, h and v speed, visible; instances: count and ids;
// background: visible, foreground, sprite, tile h, tile v, stretch, colour, image index, image
// speed, speed type; assets: three list offsets (tiles, sprites, sequences); tiles: tile set,
// width, height, cells.
//
// Saved-game layer record (typed buffer values): s32 id, name text (none: the text "\x04"), s32
// depth, f32 x and y offset, h and v speed, s32 visible, dynamic, begin and end script (-1 for a
// method), shader; then per kind a s32 count and the elements in list order: backgrounds (s32
// visible, foreground, sprite, tile h, tile v; f32 x and y scale; s32 stretch, blend; f32 alpha,
// image index, image speed; s32 speed type), tilemaps (s32 tile set, name text, f32 x, y, s32 width,
// height, f32 frame, width x height u32 cells, u32 mask), sprites (s32 sprite, f32 image speed, s32
// speed type, f32 x and y scale, angle, u32 blend, f32 alpha, x, y) and tiles (s32 visible, sprite,
// f32 x, y, s32 width, height, f32 x and y scale, angle, u32 blend, f32 alpha, s32 source left,
// top). Instance, old-tiles, particle and sequence elements are not saved.
//
// Element kinds: each kind is its own record deriving from CRoomLayerElement; use Layer_As<T>
// to view an element as its kind (null for another kind). The kinds whose live part belongs to
// another area (sequences, particle systems) are started, stopped and drawn through the kind
// hooks below; this file only stores, copies and saves their fields.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "world/id_map.h"
#include "world/room.h"

class CGameRoom;
class IBuffer;
class CInstance;
class CRoomLayer;
class Layer_GCProxy;
class VXObjectBase;

enum LayerElementKind : int32_t {
  kLayerBackground = 1,
  kLayerInstance = 2,
  kLayerOldTiles = 3,
  kLayerSprite = 4,
  kLayerTilemap = 5,
  kLayerParticles = 6,
  kLayerTile = 7,
  kLayerSequence = 8,
};

struct CRoomLayerElement {
  explicit CRoomLayerElement(int32_t kind) : type(kind) {}
  virtual ~CRoomLayerElement() = default;
  CRoomLayerElement(const CRoomLayerElement&) = default;
  CRoomLayerElement& operator=(const CRoomLayerElement&) = delete;
  int32_t type;
  int32_t id = -1;
  bool initialised = false;
  std::string name;
  CRoomLayer* layer = nullptr;
};

template <class T>
T* Layer_As(CRoomLayerElement* e) {
  return e && e->type == T::kKind ? static_cast<T*>(e) : nullptr;
}
template <class T>
const T* Layer_As(const CRoomLayerElement* e) {
  return e && e->type == T::kKind ? static_cast<const T*>(e) : nullptr;
}

struct CLayerBackgroundData {
  bool visible = false, foreground = false;
  int32_t spriteIndex = 0;
  bool hTiled = false, vTiled = false;
  float xScale = 1, yScale = 1;
  bool stretch = false;
  uint32_t blend = 0;
  float alpha = 0, imageIndex = 0, imageSpeed = 0;
  int32_t speedType = 0;
};

struct CRoomLayerBackground : CRoomLayerElement {
  static constexpr int32_t kKind = kLayerBackground;
  CRoomLayerBackground() : CRoomLayerElement(kKind) {}
  CRoomLayerBackground(const CRoomLayerBackground& o)
      : CRoomLayerElement(o), data(o.data ? std::make_unique<CLayerBackgroundData>(*o.data) : nullptr) {}
  std::unique_ptr<CLayerBackgroundData> data;
};

struct CRoomLayerInstance : CRoomLayerElement {
  static constexpr int32_t kKind = kLayerInstance;
  CRoomLayerInstance() : CRoomLayerElement(kKind) {}
  int32_t instanceId = -1;
  CInstance* instance = nullptr;
};

// 32 legacy tiles; tile n of an old-tiles element lies in block n / 32, slot n % 32.
struct CRoomTileBlock {
  CRoomTile slots[32];
  int32_t used = 0;
};

struct CRoomLayerOldTiles : CRoomLayerElement {
  static constexpr int32_t kKind = kLayerOldTiles;
  CRoomLayerOldTiles() : CRoomLayerElement(kKind) {}
  ~CRoomLayerOldTiles() override;
  CRoomLayerOldTiles(const CRoomLayerOldTiles& o);
  // The legacy tile records (owned copy); expanded into blocks when initialised.
  std::unique_ptr<std::vector<CRoomTile>> tileData;
  int32_t tileCount = 0;
  std::vector<CRoomTileBlock*> tileBlocks;
};

struct CRoomLayerSprite : CRoomLayerElement {
  static constexpr int32_t kKind = kLayerSprite;
  CRoomLayerSprite() : CRoomLayerElement(kKind) {}
  int32_t spriteIndex = -1;
  float sequenceFramePos = 0, playDirection = 1, imageIndex = 0, imageSpeed = 1;
  int32_t speedType = 0;
  float xScale = 1, yScale = 1, angle = 0;
  uint32_t blend = 0xFFFFFFFF;
  float alpha = 1, x = 0, y = 0;
  // The frame shown; a sprite whose frames come from a sequence also moves its head.
  void SetImageIndex(float frame);
};
// For a sprite whose frames come from a sequence (null, or false: a plain sprite): the frame
// taken modulo the frames track's keys into imageIndex, the key's head position into framePos.
extern bool (*Layer_SpriteSequenceFrame)(int32_t sprite, float frame, float* imageIndex, float* framePos);

struct CRoomLayerTilemap : CRoomLayerElement {
  static constexpr int32_t kKind = kLayerTilemap;
  CRoomLayerTilemap() : CRoomLayerElement(kKind) {}
  int32_t tilesetIndex = -1;
  float x = 0, y = 0;
  int32_t width = 0, height = 0;
  float animFrame = 0;
  // width x height tile words, row after row; empty: no cell storage.
  std::vector<uint32_t> cells;
  uint32_t mask = 0x7FFFFFFF;
};

struct CRoomLayerParticles : CRoomLayerElement {
  static constexpr int32_t kKind = kLayerParticles;
  CRoomLayerParticles() : CRoomLayerElement(kKind) {}
  int32_t systemId = -1;
};

struct CRoomLayerTile : CRoomLayerElement {
  static constexpr int32_t kKind = kLayerTile;
  CRoomLayerTile() : CRoomLayerElement(kKind) {}
  bool visible = false;
  int32_t spriteIndex = -1;
  float x = 0, y = 0;
  int32_t width = 0, height = 0;
  float xScale = 1, yScale = 1, angle = 0;
  uint32_t blend = 0xFFFFFFFF;
  float alpha = 1;
  int32_t sourceLeft = 0, sourceTop = 0;
};

struct CRoomLayerSequence : CRoomLayerElement {
  static constexpr int32_t kKind = kLayerSequence;
  CRoomLayerSequence() : CRoomLayerElement(kKind) {}
  int32_t sequenceIndex = -1, sequenceInstanceId = -1;
  float speedScale = 1;
  int32_t speedType = 0;
  float xScale = 1, yScale = 1, angle = 0;
  uint32_t blend = 0xFFFFFFFF;
  float alpha = 1, x = 0, y = 0, headPosition = 0;
  uint32_t changedFlags = 0;
};

// A fresh record of a kind with its defaults (null for an unknown kind), and a copy of one.
CRoomLayerElement* Layer_NewElement(int32_t kind);
CRoomLayerElement* Layer_CloneElement(const CRoomLayerElement* e);

// The live-room part of the kinds other areas own (sequence instances, particle systems).
// initialise returns false when the part cannot be made: the element stays uninitialised and is
// tried again at the next initialisation. deinitialise undoes it (room end, removal).
struct LayerKindHooks {
  bool (*initialise)(CGameRoom* room, CRoomLayerElement* e) = nullptr;
  void (*deinitialise)(CGameRoom* room, CRoomLayerElement* e) = nullptr;
};
void Layer_SetKindHooks(int32_t kind, const LayerKindHooks& hooks);
const LayerKindHooks& Layer_GetKindHooks(int32_t kind);


class CRoomLayer {
 public:
  CRoomLayer();
  ~CRoomLayer();
  CRoomLayer(const CRoomLayer&) = delete;
  CRoomLayer& operator=(const CRoomLayer&) = delete;
  int32_t id = -1;
  int32_t depth = 0;
  float xOffset = 0, yOffset = 0, hSpeed = 0, vSpeed = 0;
  bool visible = true, deleting = false, dynamic = false;
  std::string name;
  RValue beginScript, endScript;
  int32_t shaderId = -1;
  std::vector<CRoomLayerElement*> elements;
  Layer_GCProxy* gcProxy = nullptr;

  // Stores a script value (a number or a method; anything else is a script error naming the
  // built-in); keeps an object alive through the layer's collector proxy.
  bool SetBeginScript(const RValue& v);
  bool SetEndScript(const RValue& v);
  bool HasBeginScript() const;
  bool HasEndScript() const;

  // The step's walk only animates elements that are not instances, so a layer of instances alone
  // is skipped. Edits of the element list call ElementsChanged; a list whose length changed is
  // looked at again in any case.
  void ElementsChanged() { stepWalkKnown_ = false; }
  // An instance element came or went, which leaves whether the layer holds anything else as it
  // was: a known answer stays known, unless the list had changed unnoticed before.
  void InstanceElementsChanged(size_t sizeBefore) {
    if (stepWalkKnown_ && stepWalkSize_ == sizeBefore)
      stepWalkSize_ = elements.size();
    else
      stepWalkKnown_ = false;
  }
  bool NeedsStepWalk() {
    if (!stepWalkKnown_ || stepWalkSize_ != elements.size()) countStepWalk();
    return stepWalkNeeded_;
  }

 private:
  bool setScript(RValue* slot, const RValue& v, const char* name);
  void countStepWalk();
  bool stepWalkKnown_ = false, stepWalkNeeded_ = true;
  size_t stepWalkSize_ = 0;
};

// Every tilemap's words are also ANDed with this.
extern uint32_t TilemapGlobalMask;
// Advances a tilemap's animation frame once per step (the tile sets' owner fills it).
extern void (*Layer_TilemapStep)(CRoomLayerTilemap* tilemap);
extern int32_t LayerIdFloor;
extern int32_t LayerLastCreatedId;
extern int32_t LayerNextElementId;
// The room the layer built-ins act on: -1 the current room, else an index of the room table.
extern int32_t LayerTargetRoom;
// The instance layer scripts run on (made on first need, deleted at room end).
extern CInstance* LayerScriptInstance;
// layer_force_draw_depth: while set, every layer draws at the forced depth.
extern bool LayerForceDepth;
extern float LayerForcedDepth;

// Once per process builds the shared state; every call resets the global tile mask.
void Layer_InitPools();
// Makes LayerScriptInstance when it does not exist.
void Layer_EnsureScriptInstance();
// Runs a layer script value (a method, or a script index; -1 runs nothing) as the event (kind,
// sub) of the layer.
void Layer_RunScript(int32_t layerId, const RValue& script, int32_t kind, int32_t sub);
// Self of a method-valued layer script (the camera pool's script host); null: the script instance.
extern VXObjectBase* (*Layer_MethodSelf)();

// Builds an asset's layers from the entry's layer list.
void Layer_LoadRoomLayers(CGameRoom* room, uint32_t list);
void Layer_WriteToBuffer(CRoomLayer* layer, IBuffer* buffer);
// Adds the layer of one saved record to room (its elements started when current); false when the
// record is cut short or its id is taken.
bool Layer_ReadFromBuffer(CGameRoom* room, IBuffer* buffer, bool current);
void Layer_CopyRoomLayers(CGameRoom* room, const CGameRoom* asset);
void Layer_InitRoomElements(CGameRoom* room);
// Starts one element's live part (binds an instance, expands old tiles, starts a sequence).
void Layer_InitElement(CGameRoom* room, CRoomLayerElement* e);
void Layer_RoomEnd(CGameRoom* room);
void Layer_FreeAll(CGameRoom* room);

CRoomLayer* Layer_Get(CGameRoom* room, int32_t id);
CRoomLayer* Layer_FindByName(CGameRoom* room, const char* name);
CRoomLayer* Layer_Create(CGameRoom* room, int32_t depth, const char* name);
CRoomLayer* Layer_CreateDynamic(CGameRoom* room, int32_t depth);
void Layer_InsertSorted(CGameRoom* room, CRoomLayer* layer);
// Removes every element (destroying the instances on the layer with their Destroy event, except
// an element whose instance id is -14), then the layer; nothing while it is being destroyed.
void Layer_Destroy(CGameRoom* room, int32_t id);
void Layer_SetIdFloor(int32_t id);
void Layer_SetName(CRoomLayer* layer, const char* name);
// The first layer of exactly that depth (only dynamic ones with dynamicOnly) takes e; with
// dynamicOnly and none there, a dynamic layer is made for it. The element id, or -1.
int32_t Layer_AddElementAtDepth(CGameRoom* room, int32_t depth, CRoomLayerElement* e, bool initialise,
                                bool dynamicOnly);
// LayerTargetRoom -1: the current room; else that room, or the current room when there is none.
CGameRoom* Layer_GetTargetRoom();
// By id through the room's element map (the element found last first); layer, when given,
// receives the element's layer.
CRoomLayerElement* Layer_FindElement(CGameRoom* room, int32_t elementId, CRoomLayer** layer = nullptr);
// The first element whose name equals name ignoring case.
CRoomLayerElement* Layer_FindElementByName(CRoomLayer* layer, const char* name);
// Links e into layer (to the tail with append, else by the order rules) and into the maps.
void Layer_InsertElement(CGameRoom* room, CRoomLayer* layer, CRoomLayerElement* e, bool append);
// e takes the next element id, is inserted and, with initialise, started for the live room; its
// id, -1 when an argument is missing.
int32_t Layer_AddElement(CGameRoom* room, CRoomLayer* layer, CRoomLayerElement* e, bool initialise);
// Undoes e's live part, unlinks and frees it (with destroyInstance its instance is destroyed).
void Layer_RemoveElementFromLayer(CGameRoom* room, CRoomLayer* layer, CRoomLayerElement* e, bool destroyInstance);
// The same by id; with dropEmpty a dynamic layer left empty is destroyed.
void Layer_RemoveElement(CGameRoom* room, int32_t elementId, bool dropEmpty, bool destroyInstance);
// A layer moved to a smaller depth goes before the layers of its new depth, to a greater depth
// after them; with merge a dynamic layer meeting a dynamic one of its new depth joins it.
void Layer_SetDepth(CGameRoom* room, CRoomLayer* layer, int32_t depth, bool merge);
// Moves e to target (a dynamic layer left empty stays); a bound instance takes the target's id.
void Layer_MoveElement(CGameRoom* room, CRoomLayerElement* e, CRoomLayer* target);
// Every layer built-in (layers, background, sprite and tile elements, layer_x and the rest).
void Layer_RegisterBuiltins();
int32_t Layer_GetInstanceLayerId(CGameRoom* room, int32_t instanceId);

void Layer_AddInstance(CGameRoom* room, CInstance* inst);
void Layer_AddInstanceTo(CGameRoom* room, CRoomLayer* layer, CInstance* inst);
void Layer_RemoveInstance(CGameRoom* room, CInstance* inst);
// Takes the element of that instance id off its layer without touching any instance.
void Layer_RemoveInstanceElementById(CGameRoom* room, CRoomLayer* layer, int32_t instanceId);
void Layer_MoveInstanceByDepth(CGameRoom* room, CInstance* inst);
void Layer_UpdateInstanceActivation(CGameRoom* room, CInstance* inst);
void Layer_SortDeactivatedToTail(CRoomLayer* layer);
