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
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGameRoom;
class CInstance;
class CRoomLayer;

struct CRoomLayerElement {
  int32_t type = 0;
  int32_t id = -1;
  bool initialised = false;
  std::string name;
  CRoomLayer* layer = nullptr;
  // Instance elements.
  int32_t instanceId = -1;
  CInstance* instance = nullptr;
  // Sprite, tile, background, tilemap and sequence elements keep their asset index and place.
  int32_t assetIndex = -1;
  float x = 0, y = 0, imageIndex = 0, imageSpeed = 1;
  int32_t speedType = 0;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> cells;
  // Drawing: background, sprite and tile elements.
  bool visible = true, foreground = false, hTiled = false, vTiled = false, stretch = false;
  float xScale = 1, yScale = 1, angle = 0, alpha = 1;
  uint32_t blend = 0xFFFFFF;
  int32_t sourceLeft = 0, sourceTop = 0;
  // Tilemaps: the mask words are ANDed with, and the animation frame.
  uint32_t mask = 0x7FFFFFFF;
  float animFrame = 0;
};

class CRoomLayer {
 public:
  ~CRoomLayer();
  int32_t id = -1;
  int32_t depth = 0;
  float xOffset = 0, yOffset = 0, hSpeed = 0, vSpeed = 0;
  bool visible = true, deleting = false, dynamic = false;
  int32_t shaderId = -1;
  std::string name;
  std::vector<CRoomLayerElement*> elements;
};

// Every tilemap's words are also ANDed with this.
extern uint32_t TilemapGlobalMask;
// Advances a tilemap's animation frame once per step (the tile sets' owner fills it).
extern void (*Layer_TilemapStep)(CRoomLayerElement* tilemap);
extern int32_t LayerIdFloor;
extern int32_t LayerLastCreatedId;
extern int32_t LayerNextElementId;
// The room the layer built-ins act on: -1 the current room, else an index of the room table.
extern int32_t LayerTargetRoom;

// Builds an asset's layers from the entry's layer list.
void Layer_LoadRoomLayers(CGameRoom* room, uint32_t list);
void Layer_CopyRoomLayers(CGameRoom* room, const CGameRoom* asset);
void Layer_InitRoomElements(CGameRoom* room);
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
int32_t Layer_AddElementAtDepth(CGameRoom* room, int32_t depth, CRoomLayerElement* e, bool dynamicOnly);
// LayerTargetRoom -1: the current room; else that room, or the current room when there is none.
CGameRoom* Layer_GetTargetRoom();
// By id through the room's element map (the element found last first); layer, when given,
// receives the element's layer.
CRoomLayerElement* Layer_FindElement(CGameRoom* room, int32_t elementId, CRoomLayer** layer = nullptr);
// The first element whose name equals name ignoring case.
CRoomLayerElement* Layer_FindElementByName(CRoomLayer* layer, const char* name);
// Links e into layer (to the tail with append, else by the order rules) and into the maps.
void Layer_InsertElement(CGameRoom* room, CRoomLayer* layer, CRoomLayerElement* e, bool append);
// e takes the next element id and is inserted; its id, -1 when an argument is missing.
int32_t Layer_AddElement(CGameRoom* room, CRoomLayer* layer, CRoomLayerElement* e);
// Unbinds, unlinks and frees e (with destroyInstance its instance is destroyed, as above).
void Layer_RemoveElementFromLayer(CGameRoom* room, CRoomLayer* layer, CRoomLayerElement* e, bool destroyInstance);
// The same by id; with dropEmpty a dynamic layer left empty is destroyed.
void Layer_RemoveElement(CGameRoom* room, int32_t elementId, bool dropEmpty, bool destroyInstance);
// A layer moved to a smaller depth goes before the layers of its new depth, to a greater depth
// after them; with merge a dynamic layer meeting a dynamic one of its new depth joins it.
void Layer_SetDepth(CGameRoom* room, CRoomLayer* layer, int32_t depth, bool merge);
// Moves e to target (a dynamic layer left empty stays); a bound instance takes the target's id.
void Layer_MoveElement(CGameRoom* room, CRoomLayerElement* e, CRoomLayer* target);
// layer_x, layer_y, layer_vspeed and sequence_instance_exists.
void Layer_RegisterBuiltins();
int32_t Layer_GetInstanceLayerId(CGameRoom* room, int32_t instanceId);

void Layer_AddInstance(CGameRoom* room, CInstance* inst);
void Layer_AddInstanceTo(CGameRoom* room, CRoomLayer* layer, CInstance* inst);
void Layer_RemoveInstance(CGameRoom* room, CInstance* inst);
void Layer_MoveInstanceByDepth(CGameRoom* room, CInstance* inst);
void Layer_UpdateInstanceActivation(CGameRoom* room, CInstance* inst);
