// Rooms: one class serves for a room asset (read from ROOM or made at run time) and for the live
// room that the frame loop runs (built from the asset when the room is entered).
//
// ROOM entry (offsets from the entry, 32-bit fields): 0 name, 4 caption, 8 width, 12 height,
// 16 speed, 20 persistent, 24 colour, 28 show colour, 32 creation code index (-1 none), 36 flags
// (bit 0 views enabled, bit 1 clear window, bit 2 display not cleared; upper 16 bits the entry
// version), 40 backgrounds, 44 views, 48 instances, 52 tiles (each a count-prefixed list of
// record offsets), V>=6: 56 physics world, 76 gravity x, 80 gravity y, 84 pixels to metres;
// entry version >= 2: 88 layers; >= 3: 92 sequences.
// Saved-game room record (typed buffer values; text = zero-terminated): caption text, s32 width,
// height, speed, persistent, u32 colour, s32 show colour, creation code name text, 8 backdrops
// (s32 visible, foreground, background; f32 x, y; s32 tile h, tile v; f32 h and v speed, x and y
// scale; s32 blend; f32 alpha), s32 views enabled, 8 views (s32 visible, view x, y, w, h truncated,
// port x, y, w, h; f32 angle; s32 h and v border, h and v speed, follow object, surface, camera),
// s32 tile count and tiles (f32 x, y; s32 background, source x, y, w, h; f32 depth; s32 id; f32 x
// and y scale; s32 blend; f32 alpha; s32 visible), s32 layer count and layer records (layers.h),
// s32 count and active instances, s32 count and deactivated instances (instance_save.h).
// Instance record (48 bytes): x, y, object index, id, creation code, x scale, y scale, image
// speed, image index, colour, angle, pre-create code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "world/id_map.h"
#include "world/instance.h"

class CCode;
class IBuffer;
class CRoomLayer;
class PhysicsWorld;
struct CRoomLayerElement;
struct CRoomLayerInstance;

struct CRoomBackdrop {
  bool visible = false, foreground = false;
  int32_t backgroundIndex = -1;
  float x = 0, y = 0;
  bool tileH = true, tileV = true;
  float hspeed = 0, vspeed = 0, xscale = 1, yscale = 1;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1;
};

struct CRoomView {
  bool visible = false;
  float viewX = 0, viewY = 0, viewW = 640, viewH = 480;
  int32_t portX = 0, portY = 0, portW = 640, portH = 480;
  float angle = 0;
  int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1, followObject = -1;
  int32_t surfaceId = -1, cameraId = -1;
};

struct RoomInstanceRecord {
  int32_t x = 0, y = 0, objectIndex = -1, id = 0;
  int32_t creationSlot = -1;  // code-table slots (-1 none)
  float xscale = 1, yscale = 1, imageSpeed = 1;
  int32_t imageIndex = 0;
  uint32_t colour = 0xFFFFFFFF;
  float angle = 0;
  int32_t preCreateSlot = -1;
};

struct CRoomTile {
  float x = 0, y = 0;
  int32_t backgroundIndex = -1, sourceX = 0, sourceY = 0, width = 0, height = 0;
  float depth = 0;
  int32_t id = 0;
  float xscale = 1, yscale = 1;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1;
  bool visible = true;
};

class CGameRoom;
// Entry version 3 rooms: the sequence list at the entry (a count, then sequence indices), given
// to the sequence area (null: ignored).
extern void (*Room_AddSequenceElements)(CGameRoom* room, uint32_t list);

class CGameRoom {
 public:
  CGameRoom();
  ~CGameRoom();
  CGameRoom(const CGameRoom&) = delete;
  CGameRoom& operator=(const CGameRoom&) = delete;

  void Defaults();
  bool Load(uint32_t entry);
  void SetName(const std::string& n) { name = n; }
  void CopyFrom(const CGameRoom* src, bool clearFirst, bool createInstances);
  CInstance* AddInstance(float x, float y, int32_t depth, int32_t objectIndex);
  CInstance* AddInstanceOnLayer(float x, float y, CRoomLayer* layer, int32_t objectIndex);
  void LinkInstance(CInstance* inst);
  void RemoveInstance(CInstance* inst, bool dropFromContainer);
  void DetachPersistentInstance(CInstance* inst);
  void UnlinkDeactivated(CInstance* inst);
  void FreeActiveInstances();
  void FreeDeactivatedInstances();
  void RemoveDestroyedInstances();
  void SyncActiveLists();
  void PerformCleanUpPersistent();
  void ScrollBackdrops();
  void UpdateLayersAndBackdrops();
  // Orders the live legacy tiles by decreasing depth (stable); an ordered list is left alone.
  void SortTilesByDepth();
  void Free();
  // The room record of a saved game (the physics refusal is a script error; when errors are
  // suppressed the record is written all the same).
  void WriteToBuffer(IBuffer* buffer);
  // Reads a record into a freshly made room; with current, its instances enter the id map and
  // their layers and its elements are started. False when the record is cut short or impossible.
  bool ReadFromBuffer(IBuffer* buffer, bool current);

  std::string name;
  std::string caption;
  int32_t speed = 30, width = 640, height = 480;
  bool persistent = false;
  uint32_t colour = 0xC0C0C0;
  bool showColour = true;
  CRoomBackdrop backdrops[8];
  bool viewsEnabled = false, clearWindow = false, clearDisplay = false;
  CRoomView views[8];
  CCode* creationCode = nullptr;  // owned by the asset; shared by live copies
  std::string creationCodeName;  // kept from a saved game (the code itself is not saved)
  bool ownsCreationCode = false;
  bool physicsWorld = false;
  int32_t gravityX = 0, gravityY = 0;
  float pixelsToMetres = 0;
  PhysicsWorld* physics = nullptr;  // owned, through Physics_Hooks
  InstanceList activeInstances;
  InstanceList deactivatedInstances;
  std::vector<int32_t> creationIds;
  bool hasEntry = false;
  std::vector<RoomInstanceRecord> instanceRecords;
  std::vector<CRoomTile> tileRecords;
  std::vector<CRoomTile> tiles;
  // Layers, ascending depth.
  std::vector<CRoomLayer*> layers;
  IdMap<CRoomLayer> layerMap;
  // Instance id to the instance element that bears it.
  IdMap<CRoomLayerInstance> instanceElements;
  // Every element by its id, and the one found last (built-ins address one element many times).
  IdMap<CRoomLayerElement> layerElements;
  CRoomLayerElement* elementCache = nullptr;
  // Ids of the started sequence elements (their owner keeps the list).
  std::vector<int32_t> sequenceElements;
  bool builtFromAsset = false;
  // The active list's order for the walks of room_walk.h, which alone use it.
  struct ActiveOrderCopy {
    std::vector<CInstance*> order;       // the list in order and a null, while current
    uint64_t changes = ~uint64_t(0);     // the list's count of changes when it was copied
  } activeOrder;
};

// What the rooms need of the cameras (the room-drawing area fills these; null: no cameras).
struct RoomCameraHooks {
  // A camera made from a view record of a layered data file; its id.
  int32_t (*createFromView)(const CRoomView& view) = nullptr;
  // A room-owned copy of a camera for a live room's view; -1 when there is no such camera.
  int32_t (*cloneForView)(int32_t cameraId) = nullptr;
  void (*setKept)(int32_t cameraId, bool kept) = nullptr;
  // A stored room's cameras must outlive every room end: room_duplicate and room_assign clear the
  // flag the clone set.
  void (*setRoomOwned)(int32_t cameraId, bool owned) = nullptr;
  // After every room asset is loaded.
  void (*roomsLoaded)() = nullptr;
  // After the live room's layers are started, and at the end of a room.
  void (*roomStart)() = nullptr;
  void (*roomEnd)() = nullptr;
};
extern RoomCameraHooks RoomCamera_Hooks;
// The size of a background asset, for stretched backdrops (false: no such background).
extern bool (*Room_BackgroundSize)(int32_t index, int32_t* width, int32_t* height);

extern CGameRoom* CurrentRoom;
extern int32_t CurrentRoomIndex;
void SetCurrentRoom(CGameRoom* room);

// Frame count of a sprite; 0 when it does not exist.
int32_t Sprite_FrameCount(int32_t sprite);
