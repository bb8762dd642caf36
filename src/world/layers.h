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
};

class CRoomLayer {
 public:
  ~CRoomLayer();
  int32_t id = -1;
  int32_t depth = 0;
  float xOffset = 0, yOffset = 0, hSpeed = 0, vSpeed = 0;
  bool visible = true, deleting = false, dynamic = false;
  std::string name;
  std::vector<CRoomLayerElement*> elements;
};

extern int32_t LayerIdFloor;
extern int32_t LayerLastCreatedId;
extern int32_t LayerNextElementId;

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
void Layer_Destroy(CGameRoom* room, int32_t id);
int32_t Layer_GetInstanceLayerId(CGameRoom* room, int32_t instanceId);

void Layer_AddInstance(CGameRoom* room, CInstance* inst);
void Layer_AddInstanceTo(CGameRoom* room, CRoomLayer* layer, CInstance* inst);
void Layer_RemoveInstance(CGameRoom* room, CInstance* inst);
void Layer_MoveInstanceByDepth(CGameRoom* room, CInstance* inst);
void Layer_UpdateInstanceActivation(CGameRoom* room, CInstance* inst);
