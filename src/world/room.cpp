/*
 * Loads rooms from the game data, turns them into live rooms, keeps their instances in order and
 * takes them down. Load fills a room asset with records, and CopyFrom builds instances and tiles
 * from those records. An instance is known to several holders at once (a room list, the id map, a
 * layer, the collision tree, its object's lists), so linking and unlinking must cover them all.
 * SyncActiveLists and RemoveDestroyedInstances act later on flags that were set earlier. Defaults
 * deletes every instance still in the room, so Free first detaches those being carried on.
 */
#include "world/room.h"

#include <cmath>

#include "script/code_entry.h"
#include "script/runtime_flags.h"
#include "world/bbox.h"
#include "world/collision.h"
#include "world/events.h"
#include "world/frame_timer.h"
#include "world/game_header.h"
#include "world/game_wad.h"
#include "world/layers.h"
#include "world/object_type.h"
#include "world/pending_lists.h"
#include "world/physics_hooks.h"
#include "world/room_table.h"
#include "world/room_transition.h"

RoomCameraHooks RoomCamera_Hooks;
PhysicsHooks Physics_Hooks;
// Asked by Load for a background's size when a backdrop is to be stretched. While it is null, Load
// leaves the backdrop scales at their defaults.
bool (*Room_BackgroundSize)(int32_t index, int32_t* width, int32_t* height) = nullptr;
CGameRoom* CurrentRoom = nullptr;
int32_t CurrentRoomIndex = -1;

void SetCurrentRoom(CGameRoom* room) {
  CurrentRoom = room;
  // The motion pass has not walked this room's list.
  Motion_MayMove = true;
}

// Gives 0 for a negative index or a sprite the hooks do not know, so callers need no check of
// their own.
int32_t Sprite_FrameCount(int32_t sprite) {
  // The sprite table answers through the collision layer's sprite hooks.
  CollisionSpriteInfo info;
  return sprite >= 0 && CollisionSprite_Get(sprite, &info) ? info.frameCount : 0;
}

CGameRoom::CGameRoom() {
  Defaults();
}

CGameRoom::~CGameRoom() {
  FreeActiveInstances();
  FreeDeactivatedInstances();
  Layer_FreeAll(this);
  if (physics && Physics_Hooks.roomFreed) Physics_Hooks.roomFreed(this);
  // Only the room that created the code in Load deletes it. Rooms built by CopyFrom borrow the
  // pointer, so the asset has to outlive them.
  if (ownsCreationCode) delete creationCode;
}

void CGameRoom::Defaults() {
  width = 640;
  height = 480;
  speed = 30;
  persistent = false;
  colour = 0xC0C0C0;
  showColour = true;
  caption.clear();
  creationCodeName.clear();
  hasEntry = false;
  instanceRecords.clear();
  tileRecords.clear();
  physicsWorld = false;
  bool layered = GameHeader().layered();
  for (auto& b : backdrops) b = CRoomBackdrop{};
  for (auto& v : views) {
    // The surface id outlives the reset of a view. The camera id does so only in games without
    // layers; in layered games it goes back to -1, and Load or CopyFrom supplies a new camera.
    int32_t surface = v.surfaceId, camera = v.cameraId;
    v = CRoomView{};
    v.surfaceId = surface;
    v.cameraId = layered ? -1 : camera;
  }
  viewsEnabled = clearWindow = clearDisplay = false;
  // Instances go before the layers, because removing an instance also takes it out of its layer.
  FreeActiveInstances();
  FreeDeactivatedInstances();
  creationIds.clear();
  tiles.clear();
  Layer_FreeAll(this);
  if (physics && Physics_Hooks.roomFreed) Physics_Hooks.roomFreed(this);
}

void (*Room_AddSequenceElements)(CGameRoom* room, uint32_t list) = nullptr;

bool CGameRoom::Load(uint32_t entry) {
  const GameWad& w = TheGameWad();
  Defaults();
  hasEntry = true;
  name = w.TextOr(w.U32(entry), "");
  caption = w.TextOr(w.U32(entry + 4), "");
  width = w.I32(entry + 8);
  height = w.I32(entry + 12);
  speed = w.I32(entry + 16);
  persistent = w.I32(entry + 20) != 0;
  colour = w.U32(entry + 24);
  showColour = w.I32(entry + 28) != 0;
  int32_t codeIndex = w.I32(entry + 32);
  // An index of -1 means the room has no creation code. The code object is made only when the
  // program has compiled code or a code chunk to run it from.
  if ((Code_CompiledCode || Code_ChunkRead) && codeIndex != -1) {
    creationCode = new CCode(codeIndex, false);
    ownsCreationCode = true;
  }
  uint32_t flags = w.U32(entry + 36);
  // Bit 2 is inverted: when set, it turns display clearing off. For flags 0x00030005 views are
  // enabled, clearWindow and clearDisplay are false, and the upper half gives entry version 3, so
  // both layers and sequences are read at the end.
  viewsEnabled = flags & 1;
  clearWindow = flags & 2;
  clearDisplay = !(flags & 4);
  auto entryVersion = static_cast<int16_t>(flags >> 16);

  uint8_t v = GameHeader().version;
  if (v >= 6) {
    physicsWorld = w.I32(entry + 56) != 0;
    gravityX = GameWad_FloatToInt(w.F32(entry + 76));
    gravityY = GameWad_FloatToInt(w.F32(entry + 80));
    pixelsToMetres = w.F32(entry + 84);
    // Called after gravity and scale have been read, so that the hook finds them filled in when it
    // makes the world.
    if (physicsWorld && Physics_Hooks.roomLoaded) Physics_Hooks.roomLoaded(this);
  }

  uint32_t list = w.U32(entry + 40);
  uint32_t n = w.ListCount(list);
  // Each list is a count followed by one 4-byte offset per entry, so entry 2 has its offset at
  // list + 12. The room has eight backdrop slots, and further entries are ignored.
  for (uint32_t i = 0; i < n && i < 8; ++i) {
    uint32_t r = w.U32(list + 4 + 4ull * i);
    // The 40 bytes cover the ten 4-byte fields read below, the last at r + 36. The numbers in the
    // later loops follow the same rule and must grow with their records.
    w.need(r, 40);
    CRoomBackdrop& b = backdrops[i];
    b.visible = w.I32(r) != 0;
    b.foreground = w.I32(r + 4) != 0;
    b.backgroundIndex = w.I32(r + 8);
    b.x = static_cast<float>(w.I32(r + 12));
    b.y = static_cast<float>(w.I32(r + 16));
    b.tileH = w.I32(r + 20) != 0;
    b.tileV = w.I32(r + 24) != 0;
    b.hspeed = static_cast<float>(w.I32(r + 28));
    b.vspeed = static_cast<float>(w.I32(r + 32));
    int32_t bw = 0, bh = 0;
    if (w.I32(r + 36) != 0 && Room_BackgroundSize && Room_BackgroundSize(b.backgroundIndex, &bw, &bh)) {
      // Stretches the backdrop to the room: a background 320 wide in a room 640 wide gets xscale
      // 2. A size of 0 keeps the default and avoids a division by zero.
      if (bw > 0) b.xscale = static_cast<float>(width) / static_cast<float>(bw);
      if (bh > 0) b.yscale = static_cast<float>(height) / static_cast<float>(bh);
    }
  }

  list = w.U32(entry + 44);
  n = w.ListCount(list);
  for (uint32_t i = 0; i < n && i < 8; ++i) {
    uint32_t r = w.U32(list + 4 + 4ull * i);
    w.need(r, 56);
    CRoomView& view = views[i];
    view.visible = w.I32(r) != 0;
    view.viewX = static_cast<float>(w.I32(r + 4));
    view.viewY = static_cast<float>(w.I32(r + 8));
    view.viewW = static_cast<float>(w.I32(r + 12));
    view.viewH = static_cast<float>(w.I32(r + 16));
    view.portX = w.I32(r + 20);
    view.portY = w.I32(r + 24);
    view.portW = w.I32(r + 28);
    view.portH = w.I32(r + 32);
    view.angle = 0;
    view.hborder = w.I32(r + 36);
    view.vborder = w.I32(r + 40);
    view.hspeed = w.I32(r + 44);
    view.vspeed = w.I32(r + 48);
    view.followObject = w.I32(r + 52);
    // Stays last in the loop, because the camera is made from the view's finished fields.
    if (GameHeader().layered() && RoomCamera_Hooks.createFromView)
      view.cameraId = RoomCamera_Hooks.createFromView(view);
  }

  list = w.U32(entry + 48);
  n = w.ListCount(list);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t r = w.U32(list + 4 + 4ull * i);
    w.need(r, 48);
    RoomInstanceRecord rec;
    rec.x = w.I32(r);
    rec.y = w.I32(r + 4);
    rec.objectIndex = w.I32(r + 8);
    rec.id = w.I32(r + 12);
    int32_t create = w.I32(r + 16);
    // The record keeps a slot of the code table instead of a code object, and CopyFrom turns the
    // slot into code for each instance. -1 passes through unchanged and means no code.
    rec.creationSlot = create == -1 ? -1 : CodeTable_Add(create, false);
    rec.xscale = w.F32(r + 20);
    rec.yscale = w.F32(r + 24);
    rec.imageSpeed = w.F32(r + 28);
    rec.imageIndex = w.I32(r + 32);
    rec.colour = w.U32(r + 36);
    rec.angle = w.F32(r + 40);
    int32_t pre = w.I32(r + 44);
    rec.preCreateSlot = pre == -1 ? -1 : CodeTable_Add(pre, false);
    instanceRecords.push_back(rec);
  }

  list = w.U32(entry + 52);
  n = w.ListCount(list);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t r = w.U32(list + 4 + 4ull * i);
    w.need(r, 48);
    CRoomTile t;
    t.x = static_cast<float>(w.I32(r));
    t.y = static_cast<float>(w.I32(r + 4));
    t.backgroundIndex = w.I32(r + 8);
    t.sourceX = w.I32(r + 12);
    t.sourceY = w.I32(r + 16);
    t.width = w.I32(r + 20);
    t.height = w.I32(r + 24);
    t.depth = static_cast<float>(w.I32(r + 28));
    t.id = w.I32(r + 32);
    t.xscale = w.F32(r + 36);
    t.yscale = w.F32(r + 40);
    // The top byte is alpha and the lower 24 bits are the blend colour: 0x80FFFFFF gives white at
    // 128 / 255, about 0.5. Instance colours are split the same way in CopyFrom.
    uint32_t c = w.U32(r + 44);
    t.blend = c & 0xFFFFFF;
    t.alpha = static_cast<float>(c >> 24) / 255.0f;
    tileRecords.push_back(t);
  }

  // The offsets at 88 and 92 are read only when the entry version announces them; in an older
  // entry those bytes are not treated as list offsets.
  if (entryVersion >= 2) Layer_LoadRoomLayers(this, w.U32(entry + 88));
  if (entryVersion >= 3 && Room_AddSequenceElements) Room_AddSequenceElements(this, w.U32(entry + 92));
  return true;
}

// With createInstances and a source loaded from the game data, instances and tiles are built from
// its records. Otherwise only the source's current tiles are taken and no instance is copied. A
// null source with clearFirst leaves a freshly reset room.
void CGameRoom::CopyFrom(const CGameRoom* s, bool clearFirst, bool createInstances) {
  if (clearFirst) Defaults();
  if (!s) return;
  caption = s->caption;
  name = s->name;
  width = s->width;
  height = s->height;
  speed = s->speed;
  persistent = s->persistent;
  colour = s->colour;
  showColour = s->showColour;
  creationCode = s->creationCode;
  ownsCreationCode = false;
  physicsWorld = s->physicsWorld;
  gravityX = s->gravityX;
  gravityY = s->gravityY;
  pixelsToMetres = s->pixelsToMetres;
  if (s->physics && Physics_Hooks.roomCopied) Physics_Hooks.roomCopied(this, s);
  for (int i = 0; i < 8; ++i) {
    backdrops[i] = s->backdrops[i];
    // The surface belongs to this room's view slot, so it is kept across the copy. Cameras are
    // cloned instead, so that moving a view in one room does not move it in the other.
    int32_t surface = views[i].surfaceId;
    views[i] = s->views[i];
    views[i].surfaceId = surface;
    if (GameHeader().layered())
      views[i].cameraId = s->views[i].cameraId != -1 && RoomCamera_Hooks.cloneForView
                              ? RoomCamera_Hooks.cloneForView(s->views[i].cameraId)
                              : -1;
  }
  viewsEnabled = s->viewsEnabled;
  clearWindow = s->clearWindow;
  clearDisplay = s->clearDisplay;
  Layer_CopyRoomLayers(this, s);
  builtFromAsset = true;
  if (createInstances && s->hasEntry) {
    creationIds.clear();
    creationIds.reserve(s->instanceRecords.size());
    for (const RoomInstanceRecord& rec : s->instanceRecords) {
      // Records without an object are skipped. So are ids already held by a persistent instance;
      // creating those again would put two instances under one id.
      if (rec.objectIndex < 0 || Persistent_HasId(rec.id)) continue;
      auto* inst =
          new CInstance(static_cast<float>(rec.x), static_cast<float>(rec.y), rec.id, rec.objectIndex, true);
      inst->creationCode = CodeTable_Get(rec.creationSlot);
      inst->preCreationCode = CodeTable_Get(rec.preCreateSlot);
      inst->SetImageXScale(rec.xscale);
      inst->SetImageYScale(rec.yscale);
      inst->imageSpeed = rec.imageSpeed;
      inst->imageIndex = static_cast<float>(rec.imageIndex);
      inst->seqHeadPosition = inst->seqHeadPrevious = static_cast<float>(rec.imageIndex);
      inst->imageBlend = rec.colour & 0xFFFFFF;
      inst->imageAlpha = static_cast<float>(rec.colour >> 24) / 255.0f;
      inst->SetImageAngle(rec.angle);
      inst->UpdatePlainDrawFlag();
      // Works because Layer_CopyRoomLayers has already run, so the layers can be searched for the
      // record's id.
      inst->layerId = Layer_GetInstanceLayerId(this, rec.id);
      if (Physics_Hooks.createFixture) Physics_Hooks.createFixture(inst, this);
      // The instance is entered in the list, the id map and the tree only after its record values
      // are set, so a lookup never finds it half filled.
      activeInstances.InsertByDepth(inst);
      InstanceIdMap::Insert(inst->id, inst);
      RTree_Ensure(inst);
      creationIds.push_back(inst->id);
    }
    tiles = s->tileRecords;
  } else {
    tiles = s->tiles;
  }
}

CInstance* CGameRoom::AddInstance(float x, float y, int32_t depth, int32_t objectIndex) {
  auto* inst = new CInstance(x, y, Instance_NextId(), objectIndex, true);
  // The depth must be set before LinkInstance, which chooses the place in the active list by it.
  inst->depth = static_cast<float>(depth);
  if (Physics_Hooks.createFixture) Physics_Hooks.createFixture(inst, this);
  LinkInstance(inst);
  return inst;
}

CInstance* CGameRoom::AddInstanceOnLayer(float x, float y, CRoomLayer* layer, int32_t objectIndex) {
  // Tested before anything is created, so a null layer leaves no trace. Unlike AddInstance, the
  // depth comes from the layer and the instance joins exactly that layer.
  if (!layer) return nullptr;
  auto* inst = new CInstance(x, y, Instance_NextId(), objectIndex, true);
  inst->depth = static_cast<float>(layer->depth);
  if (Physics_Hooks.createFixture) Physics_Hooks.createFixture(inst, this);
  activeInstances.InsertByDepth(inst);
  InstanceIdMap::Insert(inst->id, inst);
  Layer_AddInstanceTo(this, layer, inst);
  RTree_Ensure(inst);
  return inst;
}

void CGameRoom::LinkInstance(CInstance* inst) {
  activeInstances.InsertByDepth(inst);
  InstanceIdMap::Insert(inst->id, inst);
  Layer_AddInstance(this, inst);
  if (CObjectType* t = inst->objectType) {
    // If any ancestor has collision events or is kept in the tree, the object's type gets the tree
    // flag as well. The flag is on the shared type, so it counts for all instances of that object,
    // and it is set before RTree_Ensure is called.
    for (CObjectType* a = t->parent; a; a = a->parent)
      if (a->flags & (OBJ_COLLISION_EVENTS | OBJ_KEPT_IN_TREE)) t->flags |= OBJ_KEPT_IN_TREE;
  }
  RTree_Ensure(inst);
}

// The deactivated flag tells which of the two room lists holds the instance. The pointer must not
// be used after this call, so a loop has to fetch the next instance first.
void CGameRoom::RemoveInstance(CInstance* inst, bool) {
  Layer_RemoveInstance(this, inst);
  inst->RemoveFromIdMap();
  if (inst->flags & INST_IN_DEACTIVATED_LIST)
    deactivatedInstances.Unlink(inst);
  else
    activeInstances.Unlink(inst);
  if (inst->flags & INST_IN_DEACTIVATED_LIST) inst->objectType = nullptr;  // not in its object's lists
  Instance_Delete(inst);
}

// Leaves the instance alive but unknown to this room. Since it is not deleted here, it must also
// be taken out of the pending lists and its object's list, or they would still refer to it as part
// of this room.
void CGameRoom::DetachPersistentInstance(CInstance* inst) {
  Layer_RemoveInstance(this, inst);
  inst->RemoveFromIdMap();
  PendingLists_RemoveInstance(inst);
  if (inst->objectType) inst->objectType->RemoveInstance(inst);
  if (inst->flags & INST_IN_DEACTIVATED_LIST)
    deactivatedInstances.Unlink(inst);
  else
    activeInstances.Unlink(inst);
}

void CGameRoom::UnlinkDeactivated(CInstance* inst) {
  if (inst->flags & INST_IN_DEACTIVATED_LIST) deactivatedInstances.Unlink(inst);
}

void CGameRoom::FreeActiveInstances() {
  // Takes the head of the list each time instead of remembering a next pointer, so the loop still
  // works if deleting one instance changes the rest of the list.
  while (CInstance* inst = activeInstances.first) {
    Layer_RemoveInstance(this, inst);
    inst->RemoveFromIdMap();
    activeInstances.Unlink(inst);
    Instance_Delete(inst);
  }
}

void CGameRoom::FreeDeactivatedInstances() {
  while (CInstance* inst = deactivatedInstances.first) {
    Layer_RemoveInstance(this, inst);
    inst->RemoveFromIdMap();
    deactivatedInstances.Unlink(inst);
    inst->objectType = nullptr;  // it left its object's lists when it was deactivated
    Instance_Delete(inst);
  }
}

void CGameRoom::RemoveDestroyedInstances() {
  // Many removals at once cost one rebuild of the collision tree instead of one removal each.
  bool rebuild = DestroyedInstanceCount > 250;
  // The tree is emptied before the removals and built again after them, from the instances that
  // are left.
  if (rebuild) RTree_Reset();
  if (DestroyedInstanceCount > 0) {
    for (InstanceList* list : {&activeInstances, &deactivatedInstances}) {
      // The walk stops as soon as the count reaches 0, so a few destroyed instances near the front
      // do not cost a pass over both lists.
      for (CInstance* inst = list->first; inst && DestroyedInstanceCount > 0;) {
        CInstance* next = inst->nextInRoom;
        if (inst->flags & INST_DESTROYED) {
          RemoveInstance(inst, true);
          --DestroyedInstanceCount;
        }
        inst = next;
      }
    }
  }
  if (rebuild) RTree_Rebuild(false);
  DestroyedInstanceCount = 0;
}

// INST_DEACTIVATED says what is wanted and INST_IN_DEACTIVATED_LIST where the instance is now;
// only those that disagree are moved. An instance switched off and on again between two calls
// therefore stays in place. Object lists hold active instances only, so they are updated along
// with the move.
void CGameRoom::SyncActiveLists() {
  for (CInstance* inst = deactivatedInstances.first; inst;) {
    // Read before relinking, because moving the instance to the other list changes its nextInRoom.
    CInstance* next = inst->nextInRoom;
    if (!(inst->flags & INST_DEACTIVATED)) {
      deactivatedInstances.Unlink(inst);
      activeInstances.InsertByDepth(inst);
      inst->flags &= ~INST_IN_DEACTIVATED_LIST;
      if (inst->objectType) inst->objectType->AddInstance(inst);
      Layer_UpdateInstanceActivation(this, inst);
    }
    inst = next;
  }
  for (CInstance* inst = activeInstances.first; inst;) {
    CInstance* next = inst->nextInRoom;
    if (inst->flags & INST_DEACTIVATED) {
      activeInstances.Unlink(inst);
      deactivatedInstances.Append(inst);
      if (inst->objectType) inst->objectType->RemoveInstance(inst);
      inst->flags |= INST_IN_DEACTIVATED_LIST;
      Layer_UpdateInstanceActivation(this, inst);
    }
    inst = next;
  }
}

// Covers the persistent instances in the active list, which the clean-up walk in Free passes over.
void CGameRoom::PerformCleanUpPersistent() {
  for (CInstance* inst = activeInstances.first; inst;) {
    CInstance* next = inst->nextInRoom;
    if (inst->flags & INST_PERSISTENT) PerformInstanceEvent(inst, inst, EV_CLEANUP, 0);
    inst = next;
  }
}

void CGameRoom::ScrollBackdrops() {
  for (CRoomBackdrop& b : backdrops) {
    b.x += b.hspeed;
    b.y += b.vspeed;
  }
}

void CGameRoom::UpdateLayersAndBackdrops() {
  if (!GameHeader().layered()) return;
  const double fps = FrameTimer().GetFps();
  for (CRoomLayer* layer : layers) {
    // Offsets scroll for every layer, including those whose elements need no walk.
    layer->xOffset += layer->hSpeed;
    layer->yOffset += layer->vSpeed;
    if (!layer->NeedsStepWalk()) continue;
    for (CRoomLayerElement* e : layer->elements) {
      if (auto* ie = Layer_As<CRoomLayerInstance>(e)) {
        // The walk of a layer stops at the element of a deactivated instance.
        if (ie->instance && (ie->instance->flags & INST_DEACTIVATED)) break;
        continue;
      }
      if (auto* tm = Layer_As<CRoomLayerTilemap>(e)) {
        if (Layer_TilemapStep) Layer_TilemapStep(tm);
        continue;
      }
      // Backgrounds and sprites animate here.
      float* frame = nullptr;
      float speed = 0;
      int32_t speedType = 0, sprite = -1;
      if (auto* bg = Layer_As<CRoomLayerBackground>(e)) {
        if (!bg->data) continue;
        frame = &bg->data->imageIndex;
        speed = bg->data->imageSpeed;
        speedType = bg->data->speedType;
        sprite = bg->data->spriteIndex;
      } else if (auto* sp = Layer_As<CRoomLayerSprite>(e)) {
        frame = &sp->imageIndex;
        speed = sp->imageSpeed;
        speedType = sp->speedType;
        sprite = sp->spriteIndex;
      } else {
        continue;
      }
      // Speed type 1 counts frames per game step, and other types count frames per second. A speed
      // of 15 at 30 fps adds 0.5 per step, and an fps of 0 leaves the frame where it is.
      if (speedType == 1)
        *frame += speed;
      else if (fps != 0)
        *frame += static_cast<float>(speed / fps);
      float n = static_cast<float>(Sprite_FrameCount(sprite));
      // Wraps in both directions by one length of the animation: with 4 frames, 4.25 becomes 0.25
      // and -0.5 becomes 3.5.
      if (*frame >= n)
        *frame -= n;
      else if (*frame < 0)
        *frame += n;
    }
  }
}

// Orders tiles from the greatest depth to the smallest. The first loop lets an already ordered
// list return after a single pass.
void CGameRoom::SortTilesByDepth() {
  bool ordered = true;
  for (size_t i = 1; i < tiles.size() && ordered; ++i) ordered = tiles[i].depth <= tiles[i - 1].depth;
  if (ordered) return;
  for (size_t i = 1; i < tiles.size(); ++i) {
    CRoomTile t = tiles[i];
    size_t j = i;
    // The strict comparison keeps tiles of equal depth in their existing order: depths 100, 300,
    // 100 become 300, 100, 100 with the two 100s not swapped.
    for (; j > 0 && tiles[j - 1].depth < t.depth; --j) tiles[j] = tiles[j - 1];
    tiles[j] = t;
  }
}

void CGameRoom::Free() {
  CGameRoom* previous = CurrentRoom;
  // Event code run below must see this room as the current one, even when another room is active.
  SetCurrentRoom(this);
  if (GameHeader().layered()) {
    for (CInstance* inst = activeInstances.first; inst;) {
      CInstance* next = inst->nextInRoom;
      // Persistent instances get no clean-up event here, since they may be about to move on to the
      // next room.
      if (inst->IsLive() && !(inst->flags & INST_PERSISTENT)) PerformInstanceEvent(inst, inst, EV_CLEANUP, 0);
      inst = next;
    }
  }
  // Instances being carried to the next room must survive the room that held them.
  for (CInstance* inst = activeInstances.first; inst;) {
    CInstance* next = inst->nextInRoom;
    if (Persistent_Holds(inst)) DetachPersistentInstance(inst);
    inst = next;
  }
  // Deletes whatever is still linked, so it has to follow both walks above.
  Defaults();
  // If the freed room was the current one, there is no room to go back to and CurrentRoom becomes
  // null.
  SetCurrentRoom(previous == this ? nullptr : previous);
}
