/*
 * Keeps a room's layers sorted by ascending depth and manages the elements on them, from the room
 * data in the game file to a running room and its tear-down. Loading builds unbound elements,
 * copying clones them into a room, and initialising ties them to instances, tile blocks or the
 * hooks of their kind. A layer owns its elements, while the room's maps and its one-entry cache
 * point at them without owning, so an element leaves the maps before it is freed. Clean-up and
 * Destroy events can re-enter these functions, which is why lookups are repeated after them.
 */
#include "world/layers.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/float_int.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/object_library_hooks.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/global_vars.h"
#include "script/script_table.h"
#include "world/game_header.h"
#include "world/events.h"
#include "world/game_wad.h"
#include "world/instance.h"
#include "world/instance_commands.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/runner_log.h"

uint32_t TilemapGlobalMask = 0x7FFFFFFF;
void (*Layer_TilemapStep)(CRoomLayerTilemap* tilemap) = nullptr;
// Loading raises this to the highest layer id read. Layer_Create starts above both this and the
// last id it gave out, so a created layer does not share an id with a loaded one.
int32_t LayerIdFloor = 0;
int32_t LayerLastCreatedId = 0;
// One counter serves the elements of every room. It only grows here, so an id paired with a
// pointer still tells whether an element is the same one after scripts have run.
int32_t LayerNextElementId = 0;
// Here -1 stands for the current room; other values are room indices resolved by
// Layer_GetTargetRoom.
int32_t LayerTargetRoom = -1;
// Host instance for layer scripts, made on demand by Layer_EnsureScriptInstance and deleted at
// room end, so code that needs it has to ask for it first.
CInstance* LayerScriptInstance = nullptr;
bool LayerForceDepth = false;
float LayerForcedDepth = 0;

// Keeps a layer's method-valued scripts alive for the collector.
class Layer_GCProxy final : public VXObjectBase {
 public:
  explicit Layer_GCProxy(CRoomLayer* l) : VXObjectBase(0, VALUE_UNSET), layer(l) {
    objectKind = OBJECT_KIND_CONTAINER;
    RegisterNew();
    // The layer holds the proxy by a plain pointer that the collector does not follow, so the pin
    // keeps it alive until ~CRoomLayer unpins it.
    GC_PinObject(this);
  }
  // The layer is not a collected object itself, so its two script slots are reached from here.
  // They are marked only when the base call returns true.
  bool Mark(uint32_t* bitmap, int bitCount) override {
    if (!VXObjectBase::Mark(bitmap, bitCount)) return false;
    if (layer) {
      GC_MarkValue(&layer->beginScript);
      GC_MarkValue(&layer->endScript);
    }
    return true;
  }
  void Free(bool keepSmallMap) override {
    DetachBeforeFree();
    ReleaseContents(this, keepSmallMap, nullptr);
    delete this;
  }
  void FreeOnWorker(bool keepSmallMap, DeferredList* deferred) override {
    ReleaseContents(this, keepSmallMap, deferred);
    delete this;
  }
  // Not owned. ~CRoomLayer sets it to null before unpinning, because the collector may still visit
  // the proxy after the layer is gone.
  CRoomLayer* layer;
};

namespace {

// Indexed by element kind. Layer_SetKindHooks writes slots 1 to 8 only, so slot 0 keeps its
// initial state and answers for unknown kinds.
LayerKindHooks g_kindHooks[9];
bool g_poolsReady = false;

// Old-tile blocks are recycled: a room start expands, a room end gives them back.
struct BlockPool {
  std::vector<CRoomTileBlock*> free;
  ~BlockPool() {
    for (CRoomTileBlock* b : free) delete b;
  }
};

// The pool is built on first use, and its destructor frees the blocks that were handed back to it.
std::vector<CRoomTileBlock*>& blockPool() {
  static BlockPool pool;
  return pool.free;
}

// A recycled block still carries its old slot contents; only its used count was reset, so read no
// further than used.
CRoomTileBlock* takeBlock() {
  auto& pool = blockPool();
  if (pool.empty()) return new CRoomTileBlock;
  CRoomTileBlock* b = pool.back();
  pool.pop_back();
  return b;
}

// Resetting used here is what lets Layer_InitElement count up from zero in a recycled block.
// Clearing the list afterwards leaves the caller with no pointer to a block that another element
// may take next.
void giveBlocks(std::vector<CRoomTileBlock*>& blocks) {
  for (CRoomTileBlock* b : blocks) {
    b->used = 0;
    blockPool().push_back(b);
  }
  blocks.clear();
}

bool layered() {
  return GameHeader().layered();
}

CRoomLayerInstance* asInstance(CRoomLayerElement* e) {
  return Layer_As<CRoomLayerInstance>(e);
}

CInstance* boundInstance(const CRoomLayerElement* e) {
  const auto* ie = Layer_As<CRoomLayerInstance>(e);
  return ie ? ie->instance : nullptr;
}

// False for an element that is not an instance, for one with no instance bound yet, and for one
// whose instance is deactivated.
bool activeBound(const CRoomLayerElement* e) {
  CInstance* inst = boundInstance(e);
  return inst && !(inst->flags & INST_DEACTIVATED);
}

// The step walk's answer for the layer after e came or went (instances come and go every step).
void elementsChanged(CRoomLayer* layer, const CRoomLayerElement* e, size_t sizeBefore) {
  if (e->type == kLayerInstance)
    layer->InstanceElementsChanged(sizeBefore);
  else
    layer->ElementsChanged();
}

// Active instance elements first, other kinds next; new instance elements at the head.
void insertElement(CRoomLayer* layer, CRoomLayerElement* e, bool append) {
  // With active instances A and B ahead of a background, [A, B, bg], a new sprite lands at index
  // 2, before bg, and a new instance element at index 0. Elements that are not yet bound do not
  // count as active, so while a room is loading the scan would stop at the head. append skips this
  // placing and is used for loading and for deactivated instances.
  e->layer = layer;
  auto& v = layer->elements;
  const size_t before = v.size();
  if (append) {
    v.push_back(e);
  } else if (e->type == kLayerInstance) {
    v.insert(v.begin(), e);
  } else {
    auto it = v.begin();
    while (it != v.end() && activeBound(*it)) ++it;
    v.insert(it, e);
  }
  elementsChanged(layer, e, before);
}

// Takes the element off its layer without freeing it or touching the room's maps. The layer is
// told of the change before the back pointer is cleared, since it is reached through that pointer.
void unlinkElement(CRoomLayerElement* e) {
  if (!e->layer) return;
  auto& v = e->layer->elements;
  const size_t before = v.size();
  auto it = std::find(v.begin(), v.end(), e);
  if (it != v.end()) v.erase(it);
  elementsChanged(e->layer, e, before);
  e->layer = nullptr;
}

CRoomLayerInstance* findInstanceElement(CGameRoom* room, int32_t instanceId) {
  return room->instanceElements.Find(instanceId);
}

// An instance element is entered twice, under its own id and under the id of its instance; both
// entries have to go before it is freed.
void mapElement(CGameRoom* room, CRoomLayerElement* e) {
  room->layerElements.Insert(e->id, e);
  if (auto* ie = asInstance(e)) room->instanceElements.Insert(ie->instanceId, ie);
}

void unmapElement(CGameRoom* room, CRoomLayerElement* e) {
  // The pointer is compared as well as the id, so that removing one element does not drop an entry
  // that now belongs to another. This matters for two elements of the same instance, which share a
  // key in the instance map.
  if (room->layerElements.Find(e->id) == e) room->layerElements.Remove(e->id);
  // Layer_FindElement reads the id of the cached element before it consults the map, so a cached
  // pointer to a freed element would be dereferenced.
  if (room->elementCache == e) room->elementCache = nullptr;
  if (auto* ie = asInstance(e))
    if (room->instanceElements.Find(ie->instanceId) == ie) room->instanceElements.Remove(ie->instanceId);
}

// Takes the layer out of the depth list and the id map but does not free it; the caller deletes
// it.
void unlinkLayer(CGameRoom* room, CRoomLayer* layer) {
  auto& v = room->layers;
  auto it = std::find(v.begin(), v.end(), layer);
  if (it != v.end()) v.erase(it);
  if (room->layerMap.Find(layer->id) == layer) room->layerMap.Remove(layer->id);
}

void unbindInstance(CInstance* inst) {
  if (!inst) return;
  inst->flags &= ~INST_ON_LAYER;
  inst->layerId = -1;
}

// Undoes an element's live-room part: instance unbound, tile blocks given back, a sequence or
// particle system stopped by its owner.
void deinitialise(CGameRoom* room, CRoomLayerElement* e, bool byId) {
  if (!e->initialised) return;
  switch (e->type) {
    case kLayerInstance: {
      auto* ie = static_cast<CRoomLayerInstance*>(e);
      // With byId the instance is looked up by its id and the stored pointer is not followed. Room
      // end takes this way; removal and Layer_FreeAll use the pointer.
      unbindInstance(byId ? InstanceIdMap::Find(ie->instanceId) : ie->instance);
      ie->instance = nullptr;
      break;
    }
    case kLayerOldTiles:
      giveBlocks(static_cast<CRoomLayerOldTiles*>(e)->tileBlocks);
      break;
    default:
      // The owner's clean-up event may destroy the element (its layer, say): not touched after.
      e->initialised = false;
      if (g_kindHooks[e->type].deinitialise) g_kindHooks[e->type].deinitialise(room, e);
      return;
  }
  e->initialised = false;
}

// Element removal: out of the maps, its live part undone, an instance element's instance unbound
// (and, when asked, destroyed with its Destroy event unless the id is -14), unlinked and freed.
void removeElement(CGameRoom* room, CRoomLayerElement* e, bool destroyInstance) {
  // Out of the maps and off its layer before its clean-up event runs: a script there that destroys
  // the layer or the element finds it nowhere.
  unmapElement(room, e);
  unlinkElement(e);
  deinitialise(room, e, false);
  // -1 means there is nothing to destroy. The id is copied out because the element is freed before
  // the instance is destroyed.
  int32_t destroyId = -1;
  if (auto* ie = asInstance(e)) {
    unbindInstance(ie->instance);
    if (destroyInstance && ie->instanceId != -14) destroyId = ie->instanceId;
  }
  delete e;
  // Runs last, so the Destroy event finds the instance off its layer and its element out of the
  // maps.
  if (destroyId != -1) DestroyTargetInstances(nullptr, nullptr, destroyId, true);
}

void copyLayerSettings(CRoomLayer* to, const CRoomLayer* from) {
  to->id = from->id;
  to->depth = from->depth;
  to->xOffset = from->xOffset;
  to->yOffset = from->yOffset;
  to->hSpeed = from->hSpeed;
  to->vSpeed = from->vSpeed;
  to->visible = from->visible;
  to->name = from->name;
  // Going through the setters gives the copy a proxy of its own when the script is a method; a
  // plain copy of the value would leave it unseen by the collector.
  to->SetBeginScript(from->beginScript);
  to->SetEndScript(from->endScript);
  to->shaderId = from->shaderId;
}

bool isMethod(const RValue& v) {
  return (v.kind & KIND_MASK) == VALUE_OBJECT && v.obj && JS_IsMethodObject(v.obj);
}

// A method counts as set, and so does a number that converts to 0 or more. The constructor's -1
// therefore reads as no script, as does a value of another kind.
bool scriptSet(const RValue& v) {
  uint32_t k = v.kind & KIND_MASK;
  if (k == VALUE_OBJECT) return isMethod(v);
  if (k != VALUE_REAL && k != VALUE_INT32 && k != VALUE_INT64 && k != VALUE_BOOL) return false;
  return RValue_ArgInt32(&v, 0) >= 0;
}

}  // namespace

// ---- element records ------------------------------------------------------------------------------

CRoomLayerOldTiles::~CRoomLayerOldTiles() {
  // Blocks go back to the pool when the element is deleted without having been deinitialised.
  // After deinitialise the list is empty and nothing happens.
  giveBlocks(tileBlocks);
}

CRoomLayerOldTiles::CRoomLayerOldTiles(const CRoomLayerOldTiles& o)
    : CRoomLayerElement(o),
      tileData(o.tileData ? std::make_unique<std::vector<CRoomTile>>(*o.tileData) : nullptr),
      tileCount(o.tileCount) {
  // The copy gets blocks of its own. If the pointers were shared, both destructors would hand the
  // same block to the pool and two later elements could be given it at once.
  for (const CRoomTileBlock* b : o.tileBlocks) {
    CRoomTileBlock* c = takeBlock();
    *c = *b;
    tileBlocks.push_back(c);
  }
}

// Returns an element that is on no layer and in no map, owned by the caller, or null for an
// unknown kind.
CRoomLayerElement* Layer_NewElement(int32_t kind) {
  switch (kind) {
    case kLayerBackground:
      return new CRoomLayerBackground;
    case kLayerInstance:
      return new CRoomLayerInstance;
    case kLayerOldTiles:
      return new CRoomLayerOldTiles;
    case kLayerSprite:
      return new CRoomLayerSprite;
    case kLayerTilemap:
      return new CRoomLayerTilemap;
    case kLayerParticles:
      return new CRoomLayerParticles;
    case kLayerTile:
      return new CRoomLayerTile;
    case kLayerSequence:
      return new CRoomLayerSequence;
    default:
      return nullptr;
  }
}

// Copies the concrete kind but not its place in a running room: the clone has no layer, no bound
// instance and counts as uninitialised. Freeing it can therefore not unbind the instance of the
// source element.
CRoomLayerElement* Layer_CloneElement(const CRoomLayerElement* e) {
  CRoomLayerElement* c = nullptr;
  switch (e->type) {
    case kLayerBackground:
      c = new CRoomLayerBackground(*static_cast<const CRoomLayerBackground*>(e));
      break;
    case kLayerInstance: {
      auto* ie = new CRoomLayerInstance(*static_cast<const CRoomLayerInstance*>(e));
      ie->instance = nullptr;
      c = ie;
      break;
    }
    case kLayerOldTiles:
      c = new CRoomLayerOldTiles(*static_cast<const CRoomLayerOldTiles*>(e));
      break;
    case kLayerSprite:
      c = new CRoomLayerSprite(*static_cast<const CRoomLayerSprite*>(e));
      break;
    case kLayerTilemap:
      c = new CRoomLayerTilemap(*static_cast<const CRoomLayerTilemap*>(e));
      break;
    case kLayerParticles:
      c = new CRoomLayerParticles(*static_cast<const CRoomLayerParticles*>(e));
      break;
    case kLayerTile:
      c = new CRoomLayerTile(*static_cast<const CRoomLayerTile*>(e));
      break;
    case kLayerSequence:
      c = new CRoomLayerSequence(*static_cast<const CRoomLayerSequence*>(e));
      break;
    default:
      return nullptr;
  }
  c->layer = nullptr;
  c->initialised = false;
  return c;
}

void Layer_SetKindHooks(int32_t kind, const LayerKindHooks& hooks) {
  if (kind >= 1 && kind <= 8) g_kindHooks[kind] = hooks;
}

// An out-of-range kind is answered with slot 0, so the reference returned is valid for whatever
// kind is passed.
const LayerKindHooks& Layer_GetKindHooks(int32_t kind) {
  return g_kindHooks[kind >= 1 && kind <= 8 ? kind : 0];
}

// ---- layers and their scripts ---------------------------------------------------------------------

CRoomLayer::CRoomLayer() {
  // Both slots start as real -1, which scriptSet treats as no script and Layer_RunScript returns
  // on.
  beginScript = RValue_Real(-1);
  endScript = RValue_Real(-1);
}

// Frees the elements without touching the room's maps, so callers unmap them first or, like
// Layer_FreeAll, clear the maps straight afterwards. Bound instances are not unbound here either.
CRoomLayer::~CRoomLayer() {
  for (CRoomLayerElement* e : elements) delete e;
  RValue_Release(&beginScript);
  RValue_Release(&endScript);
  if (gcProxy) {
    gcProxy->layer = nullptr;
    GC_UnpinObject(gcProxy);
    gcProxy = nullptr;
  }
}

// Accepts a number or a method. Another kind raises the error and leaves the slot as it was.
// Numbers are stored unchecked, so -1 is a valid way to take a script off.
bool CRoomLayer::setScript(RValue* slot, const RValue& v, const char* name) {
  uint32_t k = v.kind & KIND_MASK;
  if (!(k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || isMethod(v))) {
    Runtime_FatalError("%s :: invalid script reference", name);
    return false;
  }
  // Made when the first method is set, since numeric scripts hold nothing to collect. It then
  // stays for the life of the layer, even if a number replaces the method.
  if (k == VALUE_OBJECT && !gcProxy) gcProxy = new Layer_GCProxy(this);
  // Rooted for the swap below, in which the slot is released and then filled again.
  if (gcProxy) GC_PushRoot(gcProxy);
  RValue_Release(slot);
  RValueOp_CopyInit(slot, &v);
  if (gcProxy) {
    // The slot lies outside the collected heap and is marked through the proxy, so the proxy is
    // the owner named to the barrier.
    if (k == VALUE_OBJECT) GC_WriteBarrier(gcProxy, v.obj);
    GC_PopRoot();
  }
  return true;
}

bool CRoomLayer::SetBeginScript(const RValue& v) {
  return setScript(&beginScript, v, "layer_script_begin");
}

bool CRoomLayer::SetEndScript(const RValue& v) {
  return setScript(&endScript, v, "layer_script_end");
}

bool CRoomLayer::HasBeginScript() const {
  return scriptSet(beginScript);
}

bool CRoomLayer::HasEndScript() const {
  return scriptSet(endScript);
}

// The walk is needed as soon as one element is not an instance element. Instance elements coming
// or going cannot change that answer, which is why elementsChanged reports them separately and
// passes the old size.
void CRoomLayer::countStepWalk() {
  stepWalkNeeded_ = std::any_of(elements.begin(), elements.end(),
                                [](const CRoomLayerElement* e) { return e->type != kLayerInstance; });
  stepWalkSize_ = elements.size();
  stepWalkKnown_ = true;
}

void Layer_InitPools() {
  // The script instance is dealt with on the first call only: it is deleted when the collector is
  // off, otherwise just the pointer is dropped. The global mask is reset on each call.
  if (!g_poolsReady) {
    g_poolsReady = true;
    if (LayerScriptInstance && !GC_IsEnabled()) Instance_Delete(LayerScriptInstance);
    LayerScriptInstance = nullptr;
  }
  TilemapGlobalMask = 0x7FFFFFFF;
}

void Layer_EnsureScriptInstance() {
  if (!LayerScriptInstance) LayerScriptInstance = new CInstance(0, 0, 0, InternalObjectIndex, false);
}

VXObjectBase* (*Layer_MethodSelf)() = nullptr;

// Runs a begin or end script with CurrentEvent naming the layer as its object. A method runs on
// the object given by Layer_MethodSelf or, without one, on the script instance; a numeric script
// runs on the global object or the script instance, depending on the game header.
void Layer_RunScript(int32_t layerId, const RValue& script, int32_t kind, int32_t sub) {
  uint32_t k = script.kind & KIND_MASK;
  if (k == VALUE_UNDEFINED || k == VALUE_UNSET) return;
  ScriptEventScope scope;
  CurrentEvent.object = layerId;
  CurrentEvent.kind = kind;
  CurrentEvent.subKind = sub;
  RValue result = RValue_Undefined();
  if (k == VALUE_OBJECT) {
    if (!isMethod(script)) return;
    Layer_EnsureScriptInstance();
    // The hook may be unset or may return null, so the script instance is made ready beforehand in
    // either case.
    VXObjectBase* self = Layer_MethodSelf ? Layer_MethodSelf() : nullptr;
    JS_CallMethodValue(self ? self : LayerScriptInstance, &result, &script, 0, nullptr);
    RValue_Release(&result);
    return;
  }
  RValue copy = script;
  int32_t index = RValue_ArgInt32(&copy, 0);
  if (index == -1) return;
  if (GameHeader().scriptObjectLibrary()) {
    Script_Run(index, GlobalObject, GlobalObject, 0, &result, nullptr);
  } else {
    Layer_EnsureScriptInstance();
    CInstance* host = LayerScriptInstance;
    // The host counts as placed on the layer while the script runs.
    host->flags |= INST_ON_LAYER;
    host->layerId = layerId;
    Script_Run(index, host, host, 0, &result, nullptr);
    // The script may have ended the room, which deletes the host and clears or replaces the
    // global. The host is touched again only if it is still the current one.
    if (LayerScriptInstance == host) {
      host->flags &= ~INST_ON_LAYER;
      host->layerId = -1;
    }
  }
  RValue_Release(&result);
}

// ---- building and tearing down ---------------------------------------------------------------------

void Layer_LoadRoomLayers(CGameRoom* room, uint32_t list) {
  Layer_InitPools();
  const GameWad& w = TheGameWad();
  if (!list) return;
  uint32_t n = w.ListCount(list);
  for (uint32_t i = 0; i < n; ++i) {
    // The 4ull makes the offset 64-bit, so a huge count from a damaged file cannot wrap it round
    // to a small, valid-looking one.
    uint32_t r = w.U32(list + 4 + 4ull * i);
    w.need(r, 36);
    // Held until it is linked: a damaged record may end the read half-way.
    auto owned = std::make_unique<CRoomLayer>();
    CRoomLayer* layer = owned.get();
    layer->name = w.TextOr(w.U32(r), "");
    layer->id = w.I32(r + 4);
    int32_t type = w.I32(r + 8);
    layer->depth = w.I32(r + 12);
    layer->xOffset = w.F32(r + 16);
    layer->yOffset = w.F32(r + 20);
    layer->hSpeed = w.F32(r + 24);
    layer->vSpeed = w.F32(r + 28);
    layer->visible = w.U32(r + 32) != 0;
    // Elements are linked to the layer at once, so it frees them if a later read fails; the
    // room's maps learn of them only once the layer is the room's. Nothing is bound yet, so each
    // would go to the head: they are appended and the list is turned round once at the end.
    auto add = [&](CRoomLayerElement* e) {
      e->id = LayerNextElementId++;
      insertElement(layer, e, true);
    };
    if (type == 2) {
      // The count sits at r + 36 and the instance ids follow from r + 40. Only ids are stored; the
      // instances are looked up later by Layer_InitElement.
      uint32_t count = w.ListCount(r + 36);
      for (uint32_t k = 0; k < count; ++k) {
        auto e = std::make_unique<CRoomLayerInstance>();
        e->instanceId = w.I32(r + 40 + 4ull * k);
        add(e.release());
      }
    } else if (type == 1) {
      w.need(r + 36, 40);
      auto e = std::make_unique<CRoomLayerBackground>();
      e->name = layer->name;
      auto d = std::make_unique<CLayerBackgroundData>();
      d->visible = w.U32(r + 36) != 0;
      d->foreground = w.U32(r + 40) != 0;
      d->spriteIndex = w.I32(r + 44);
      d->hTiled = w.U32(r + 48) != 0;
      d->vTiled = w.U32(r + 52) != 0;
      d->stretch = w.U32(r + 56) != 0;
      // The low 24 bits are the blend and the top byte the alpha: 0x80FFFFFF gives blend 0xFFFFFF
      // and alpha 128 / 255, about 0.5. The other records with a colour are split the same way.
      uint32_t colour = w.U32(r + 60);
      d->blend = colour & 0xFFFFFF;
      d->alpha = static_cast<float>(colour >> 24) / 255.0f;
      d->imageIndex = w.F32(r + 64);
      d->imageSpeed = w.F32(r + 68);
      d->speedType = w.I32(r + 72);
      e->data = std::move(d);
      add(e.release());
    } else if (type == 3) {
      // Three list offsets at r + 36, r + 40 and r + 44 lead to tiles, sprites and sequences in
      // that order. An offset of 0 means that list is absent.
      for (int part = 0; part < 3; ++part) {
        uint32_t sub = w.U32(r + 36 + 4u * part);
        if (!sub) continue;
        uint32_t count = w.ListCount(sub);
        for (uint32_t k = 0; k < count; ++k) {
          uint32_t rec = w.U32(sub + 4 + 4ull * k);
          // The last field read is at rec + 44 for a tile and at rec + 40 for the other two, hence
          // 48 and 44 bytes.
          w.need(rec, part == 0 ? 48 : 44);
          if (part == 0) {
            auto e = std::make_unique<CRoomLayerTile>();
            e->x = static_cast<float>(w.I32(rec));
            e->y = static_cast<float>(w.I32(rec + 4));
            e->spriteIndex = w.I32(rec + 8);
            e->sourceLeft = w.I32(rec + 12);
            e->sourceTop = w.I32(rec + 16);
            e->width = w.I32(rec + 20);
            e->height = w.I32(rec + 24);
            e->xScale = w.F32(rec + 36);
            e->yScale = w.F32(rec + 40);
            uint32_t colour = w.U32(rec + 44);
            e->blend = colour & 0xFFFFFF;
            e->alpha = static_cast<float>(colour >> 24) / 255.0f;
            e->visible = true;
            add(e.release());
          } else if (part == 1) {
            auto e = std::make_unique<CRoomLayerSprite>();
            e->name = w.TextOr(w.U32(rec), "");
            e->spriteIndex = w.I32(rec + 4);
            e->x = static_cast<float>(w.I32(rec + 8));
            e->y = static_cast<float>(w.I32(rec + 12));
            e->xScale = w.F32(rec + 16);
            e->yScale = w.F32(rec + 20);
            uint32_t colour = w.U32(rec + 24);
            e->blend = colour & 0xFFFFFF;
            e->alpha = static_cast<float>(colour >> 24) / 255.0f;
            e->imageSpeed = w.F32(rec + 28);
            e->speedType = w.I32(rec + 32);
            e->imageIndex = e->sequenceFramePos = w.F32(rec + 36);
            e->angle = w.F32(rec + 40);
            add(e.release());
          } else {
            auto e = std::make_unique<CRoomLayerSequence>();
            e->name = w.TextOr(w.U32(rec), "");
            e->sequenceIndex = w.I32(rec + 4);
            e->x = static_cast<float>(w.I32(rec + 8));
            e->y = static_cast<float>(w.I32(rec + 12));
            e->xScale = w.F32(rec + 16);
            e->yScale = w.F32(rec + 20);
            uint32_t colour = w.U32(rec + 24);
            e->blend = colour & 0xFFFFFF;
            e->alpha = static_cast<float>(colour >> 24) / 255.0f;
            e->speedScale = w.F32(rec + 28);
            e->speedType = w.I32(rec + 32);
            e->headPosition = w.F32(rec + 36);
            e->angle = w.F32(rec + 40);
            add(e.release());
          }
        }
      }
    } else if (type == 4) {
      w.need(r + 36, 12);
      auto e = std::make_unique<CRoomLayerTilemap>();
      e->name = layer->name;
      e->tilesetIndex = w.I32(r + 36);
      e->width = w.I32(r + 40);
      e->height = w.I32(r + 44);
      // Has to come before the casts below: -1 cast to uint64_t would turn into an enormous cell
      // count.
      if (e->width < 0 || e->height < 0) w.Fail(r + 40, "negative tilemap size");
      // Multiplied in 64 bits. Two sizes of at most 2^31 - 1 give a product below 2^62, so cells *
      // 4 does not overflow either.
      uint64_t cells = uint64_t(e->width) * uint64_t(e->height);
      // The cell data is asked for before the resize, so a false size in the file is caught before
      // memory is taken for it.
      w.need(r + 48, cells * 4);
      e->cells.resize(cells);
      for (uint64_t c = 0; c < cells; ++c) e->cells[c] = w.U32(r + 48 + 4 * c);
      add(e.release());
    }
    // File order 1, 2, 3 becomes 3, 2, 1, the same as if each element had been inserted at the
    // head, but without shifting the vector every time.
    std::reverse(layer->elements.begin(), layer->elements.end());
    // From here the room owns the layer. Mapping comes after this, so a failed read leaves no map
    // entry pointing at freed elements.
    Layer_InsertSorted(room, owned.release());
    for (CRoomLayerElement* e : layer->elements) mapElement(room, e);
    LayerIdFloor = std::max(LayerIdFloor, layer->id);
  }
}

// Whatever the room held is torn down first. The asset's layers are already in depth order, so the
// copies are appended without sorting.
void Layer_CopyRoomLayers(CGameRoom* room, const CGameRoom* asset) {
  Layer_FreeAll(room);
  for (const CRoomLayer* src : asset->layers) {
    auto* layer = new CRoomLayer;
    copyLayerSettings(layer, src);
    if (layer->HasBeginScript() || layer->HasEndScript()) Layer_EnsureScriptInstance();
    // Asset lists run in reverse file order (each element went to the head); the copies are
    // turned round again, which restores the file's order.
    layer->elements.reserve(src->elements.size());
    for (auto it = src->elements.rbegin(); it != src->elements.rend(); ++it) {
      const CRoomLayerElement* s = *it;
      // A background without data and an old-tile element with neither tile data nor blocks have
      // nothing to show and are left out of the copy.
      if (auto* bg = Layer_As<CRoomLayerBackground>(s); bg && !bg->data) continue;
      if (auto* ot = Layer_As<CRoomLayerOldTiles>(s); ot && !ot->tileData && ot->tileBlocks.empty()) continue;
      CRoomLayerElement* e = Layer_CloneElement(s);
      if (!e) continue;
      if (auto* sp = Layer_As<CRoomLayerSprite>(e)) {
        sp->sequenceFramePos = sp->imageIndex;
        sp->playDirection = 1;
      } else if (auto* tm = Layer_As<CRoomLayerTilemap>(e)) {
        tm->mask = 0x7FFFFFFF;
      } else if (auto* sq = Layer_As<CRoomLayerSequence>(e)) {
        sq->changedFlags = 0;
        sq->sequenceInstanceId = -1;
      } else if (auto* ot = Layer_As<CRoomLayerOldTiles>(e)) {
        // Copied blocks are already expanded, so the element counts as initialised:
        // Layer_InitElement then skips it and deinitialise gives its blocks back. With tile data
        // only, it stays uninitialised and is expanded later.
        ot->initialised = !ot->tileBlocks.empty();
      }
      e->layer = layer;
      layer->elements.push_back(e);
      layer->ElementsChanged();
      // No new id is assigned here; the copy is mapped under the id its clone carries.
      mapElement(room, e);
    }
    room->layers.push_back(layer);
    room->layerMap.Insert(layer->id, layer);
  }
}

// Does nothing for an element already initialised, so it may be called again. An element whose
// instance is not found, or whose hook refuses, stays uninitialised and can be tried again later.
void Layer_InitElement(CGameRoom* room, CRoomLayerElement* e) {
  if (!room || !e || e->initialised) return;
  switch (e->type) {
    case kLayerInstance: {
      auto* ie = static_cast<CRoomLayerInstance*>(e);
      CInstance* inst = InstanceIdMap::Find(ie->instanceId);
      if (!inst) return;
      if ((inst->flags & INST_ON_LAYER) && Layer_Get(room, inst->layerId)) {
        // The instance's older element on this room gives way to this one.
        CRoomLayerInstance* old = findInstanceElement(room, inst->id);
        if (old && old != ie && old->layer) {
          unlinkElement(old);
          if (room->layerElements.Find(old->id) == old) room->layerElements.Remove(old->id);
          if (room->elementCache == old) room->elementCache = nullptr;
          room->instanceElements.Remove(inst->id);
          delete old;
          // The key was removed along with the old element, so it is entered again to make the
          // instance's id lead to the new one.
          room->instanceElements.Insert(ie->instanceId, ie);
        }
      }
      ie->instance = inst;
      inst->flags |= INST_ON_LAYER;
      if (e->layer) {
        inst->layerId = e->layer->id;
        // The layer decides the depth here: whatever depth the instance had is overwritten.
        inst->depth = static_cast<float>(e->layer->depth);
      }
      break;
    }
    case kLayerOldTiles: {
      auto* ot = static_cast<CRoomLayerOldTiles*>(e);
      // Blocks left from an earlier expansion go back first; otherwise the new ones would be added
      // after them and the tiles would appear twice.
      giveBlocks(ot->tileBlocks);
      ot->tileCount = ot->tileData ? static_cast<int32_t>(ot->tileData->size()) : 0;
      CRoomTileBlock* block = nullptr;
      for (int32_t n = 0; n < ot->tileCount; ++n) {
        // A new block is opened every 32 tiles. With 70 tiles that happens at n = 0, 32 and 64,
        // which gives blocks with 32, 32 and 6 used slots.
        if (n % 32 == 0) {
          block = takeBlock();
          ot->tileBlocks.push_back(block);
        }
        CRoomTile t = (*ot->tileData)[size_t(n)];
        t.visible = true;
        block->slots[n % 32] = t;
        ++block->used;
      }
      break;
    }
    case kLayerBackground:
    case kLayerSprite:
    case kLayerTilemap:
    case kLayerTile:
      break;
    default:
      // A hook that returns false ends the work without touching the element again, so it may have
      // been destroyed meanwhile. One that returns true has to leave it alive, because initialised
      // is set below.
      if (g_kindHooks[e->type].initialise && !g_kindHooks[e->type].initialise(room, e)) return;
      break;
  }
  e->initialised = true;
}

// The room's elements by id, for walks that run scripts (a sequence's create or clean-up event),
// which may destroy any element or layer: each is looked up again before it is touched.
static std::vector<std::pair<int32_t, CRoomLayerElement*>> elementsById(CGameRoom* room, bool initialised) {
  // The id is kept beside the pointer because a freed element cannot be asked for it. A caller
  // looks the id up and goes on only if the map still gives the same pointer.
  std::vector<std::pair<int32_t, CRoomLayerElement*>> out;
  for (CRoomLayer* layer : room->layers)
    for (CRoomLayerElement* e : layer->elements)
      if (e->initialised == initialised) out.emplace_back(e->id, e);
  return out;
}

void Layer_InitRoomElements(CGameRoom* room) {
  // Elements that came with the room are bound first. Instances without one are then placed by
  // layer id or depth; Layer_AddInstance skips those already on a layer.
  if (!layered() || !room) return;
  // Binding may drop another element of the same instance, and a create event any element.
  for (const auto& [id, e] : elementsById(room, false))
    if (room->layerElements.Find(id) == e) Layer_InitElement(room, e);
  for (CInstance* inst = room->activeInstances.first; inst; inst = inst->nextInRoom) Layer_AddInstance(room, inst);
  for (CInstance* inst = room->deactivatedInstances.first; inst; inst = inst->nextInRoom)
    Layer_AddInstance(room, inst);
  // Binding leaves an element where it was, so an element of a deactivated instance may still
  // stand among the active ones until this pass.
  for (CRoomLayer* layer : room->layers) Layer_SortDeactivatedToTail(layer);
}

void Layer_RoomEnd(CGameRoom* room) {
  // Undoes the live parts but frees neither layers nor elements, so the room can be initialised
  // again. The script instance goes even when room is null.
  if (room)
    for (const auto& [id, e] : elementsById(room, true))
      if (room->layerElements.Find(id) == e) deinitialise(room, e, true);
  if (LayerScriptInstance) {
    Instance_Delete(LayerScriptInstance);
    LayerScriptInstance = nullptr;
  }
}

void Layer_FreeAll(CGameRoom* room) {
  // The clean-up events first, while every layer is whole.
  for (const auto& [id, e] : elementsById(room, true))
    if (room->layerElements.Find(id) == e) deinitialise(room, e, false);
  // Elements already undone above are skipped by their flag; one that an event initialised in
  // between is caught here. Instances still bound are released before the layer frees its
  // elements. The room must not be null.
  for (CRoomLayer* layer : room->layers) {
    for (CRoomLayerElement* e : layer->elements) {
      deinitialise(room, e, false);
      unbindInstance(boundInstance(e));
    }
    delete layer;
  }
  room->layers.clear();
  room->layerMap.Clear();
  room->instanceElements.Clear();
  room->layerElements.Clear();
  room->elementCache = nullptr;
}

// ---- finding and changing ------------------------------------------------------------------------

CRoomLayer* Layer_Get(CGameRoom* room, int32_t id) {
  return room ? room->layerMap.Find(id) : nullptr;
}

CRoomLayer* Layer_FindByName(CGameRoom* room, const char* name) {
  // The comparison ignores case, and the first match in depth order wins. An unnamed layer is not
  // matched, not even by an empty name.
  if (!room || !name) return nullptr;
  for (CRoomLayer* l : room->layers)
    if (!l->name.empty() && strcasecmp(l->name.c_str(), name) == 0) return l;
  return nullptr;
}

void Layer_InsertSorted(CGameRoom* room, CRoomLayer* layer) {
  auto& v = room->layers;
  // The strict comparison puts a layer behind those of equal depth: adding 10 to depths 0, 10, 10,
  // 20 inserts it at index 3. Searches that stop at the first greater depth rely on this order.
  auto it = std::find_if(v.begin(), v.end(), [&](CRoomLayer* l) { return l->depth > layer->depth; });
  v.insert(it, layer);
  room->layerMap.Insert(layer->id, layer);
}

CRoomLayer* Layer_Create(CGameRoom* room, int32_t depth, const char* name) {
  if (!room) return nullptr;
  auto* layer = new CRoomLayer;
  // With a floor of 12 and no layer created yet, the first gets id 13 and the next 14. If a load
  // then raises the floor to 20, the next one gets 21.
  layer->id = std::max(LayerLastCreatedId, LayerIdFloor) + 1;
  LayerLastCreatedId = layer->id;
  layer->depth = depth;
  if (name) layer->name = name;
  Layer_InsertSorted(room, layer);
  return layer;
}

CRoomLayer* Layer_CreateDynamic(CGameRoom* room, int32_t depth) {
  CRoomLayer* layer = Layer_Create(room, depth, nullptr);
  // Marks a layer that lives only as long as it is used: some removals destroy it once it is
  // empty, and changes of depth may merge it into another dynamic one.
  if (layer) layer->dynamic = true;
  return layer;
}

void Layer_Destroy(CGameRoom* room, int32_t id) {
  CRoomLayer* layer = Layer_Get(room, id);
  if (!layer || layer->deleting) return;
  // Set before events run, so a Destroy event that asks for this same layer to be destroyed
  // returns at the check above instead of freeing it twice.
  layer->deleting = true;
  // The instances on it go with it; their Destroy events may change other layers, not this one.
  while (!layer->elements.empty()) removeElement(room, layer->elements.front(), true);
  unlinkLayer(room, layer);
  delete layer;
}

void Layer_SetIdFloor(int32_t id) {
  LayerIdFloor = id;
}

void Layer_SetName(CRoomLayer* layer, const char* name) {
  if (layer) layer->name = name ? name : "";
}

// dynamicOnly also decides what happens when no layer fits: a dynamic one is created, whereas
// without it the result is -1 and the element still belongs to the caller.
int32_t Layer_AddElementAtDepth(CGameRoom* room, int32_t depth, CRoomLayerElement* e, bool initialise,
                                bool dynamicOnly) {
  if (!room || !e) return -1;
  for (CRoomLayer* l : room->layers) {
    if (l->depth > depth) break;
    if (l->depth == depth && (!dynamicOnly || l->dynamic)) return Layer_AddElement(room, l, e, initialise);
  }
  if (!dynamicOnly) return -1;
  return Layer_AddElement(room, Layer_CreateDynamic(room, depth), e, initialise);
}

// A target index without a room falls back to the current room, so the result is null only if
// there is no current room.
CGameRoom* Layer_GetTargetRoom() {
  if (LayerTargetRoom == -1) return CurrentRoom;
  CGameRoom* room = RoomTable_Get(LayerTargetRoom);
  return room ? room : CurrentRoom;
}

CRoomLayerElement* Layer_FindElement(CGameRoom* room, int32_t elementId, CRoomLayer** layer) {
  if (layer) *layer = nullptr;
  if (!room) return nullptr;
  CRoomLayerElement* e = room->elementCache;
  // Repeated lookups of one id skip the map. A miss leaves the cache as it was, so a failed search
  // does not push out the last good entry.
  if (!e || e->id != elementId) {
    e = room->layerElements.Find(elementId);
    if (!e) return nullptr;
    room->elementCache = e;
  }
  if (layer) *layer = e->layer;
  return e;
}

CRoomLayerElement* Layer_FindElementByName(CRoomLayer* layer, const char* name) {
  if (!layer || !name) return nullptr;
  for (CRoomLayerElement* e : layer->elements)
    if (!e->name.empty() && strcasecmp(e->name.c_str(), name) == 0) return e;
  return nullptr;
}

// Keeps the element's present id, unlike Layer_AddElement, so the id has to be set before the
// call.
void Layer_InsertElement(CGameRoom* room, CRoomLayer* layer, CRoomLayerElement* e, bool append) {
  if (!room || !layer || !e) return;
  insertElement(layer, e, append);
  mapElement(room, e);
}

// Replaces whatever id the element had with a fresh one. On -1 nothing was linked and the caller
// keeps ownership; otherwise the layer owns the element.
int32_t Layer_AddElement(CGameRoom* room, CRoomLayer* layer, CRoomLayerElement* e, bool initialise) {
  if (!room || !layer || !e) return -1;
  e->id = LayerNextElementId++;
  Layer_InsertElement(room, layer, e, false);
  if (initialise) Layer_InitElement(room, e);
  return e->id;
}

void Layer_RemoveElementFromLayer(CGameRoom* room, CRoomLayer* layer, CRoomLayerElement* e, bool destroyInstance) {
  // An element on another layer is left alone.
  if (!room || !layer || !e || e->layer != layer) return;
  removeElement(room, e, destroyInstance);
}

void Layer_RemoveElement(CGameRoom* room, int32_t elementId, bool dropEmpty, bool destroyInstance) {
  CRoomLayer* layer = nullptr;
  CRoomLayerElement* e = Layer_FindElement(room, elementId, &layer);
  if (!e || !layer) return;
  const int32_t layerId = layer->id;
  removeElement(room, e, destroyInstance);
  // The element's clean-up event may have destroyed the layer.
  layer = Layer_Get(room, layerId);
  if (dropEmpty && layer && layer->dynamic && layer->elements.empty()) Layer_Destroy(room, layerId);
}

// Changes the depth and moves the layer to its new place in the sorted list. A layer going to a
// smaller depth lands before its equals, one going to a greater depth after them. With merge the
// layer may be deleted, so a caller must not use it afterwards.
void Layer_SetDepth(CGameRoom* room, CRoomLayer* layer, int32_t depth, bool merge) {
  if (!room || !layer || layer->depth == depth) return;
  auto& v = room->layers;
  auto at = std::find(v.begin(), v.end(), layer);
  if (at == v.end()) return;
  const bool smaller = depth < layer->depth;
  layer->depth = depth;
  size_t i = size_t(at - v.begin());
  if (smaller) {
    // Before every layer of the new depth: after the nearest one in front that is shallower.
    size_t j = i;
    while (j > 0 && v[j - 1]->depth >= depth) --j;
    if (j == i) return;
    // Since j is smaller than i, erasing at i leaves position j valid for the insert.
    v.erase(v.begin() + std::ptrdiff_t(i));
    v.insert(v.begin() + std::ptrdiff_t(j), layer);
    return;
  }
  // After every layer of the new depth, or merged into a dynamic one of that depth.
  size_t j = i + 1;
  for (; j < v.size() && v[j]->depth <= depth; ++j) {
    CRoomLayer* other = v[j];
    // Merging needs the flag, equal depths and both layers dynamic. It happens only on the way to
    // a greater depth; the other direction has already returned.
    if (other->depth != depth || !merge || !layer->dynamic || !other->dynamic) continue;
    for (CRoomLayerElement* e : layer->elements) {
      e->layer = other;
      if (CInstance* inst = boundInstance(e)) inst->layerId = other->id;
    }
    other->elements.insert(other->elements.end(), layer->elements.begin(), layer->elements.end());
    other->ElementsChanged();
    // The elements now belong to the other layer. Emptying the list keeps ~CRoomLayer from
    // deleting them.
    layer->elements.clear();
    // The joined list may have deactivated instances of the first part ahead of active ones of the
    // second.
    Layer_SortDeactivatedToTail(other);
    unlinkLayer(room, layer);
    delete layer;
    return;
  }
  if (j == i + 1) return;
  // Inserted before the old entry is erased, so j needs no adjusting. Moving depth 0 to 15 in 0,
  // 10, 20 gives j = 2; the insert and the erase leave 10, 15, 20.
  v.insert(v.begin() + std::ptrdiff_t(j), layer);
  v.erase(v.begin() + std::ptrdiff_t(i));
}

void Layer_MoveElement(CGameRoom* room, CRoomLayerElement* e, CRoomLayer* target) {
  if (!room || !e || !target || e->layer == target) return;
  // The element keeps its id, so its entries in the room's maps stay valid and only the layer link
  // changes.
  unlinkElement(e);  // a dynamic layer left empty stays
  CInstance* inst = boundInstance(e);
  if (inst) {
    inst->layerId = target->id;
    inst->flags |= INST_ON_LAYER;
  }
  insertElement(target, e, false);
  // insertElement puts an instance element at the head even when its instance is deactivated; this
  // sends such a one to the tail.
  if (inst) Layer_UpdateInstanceActivation(room, inst);
}

int32_t Layer_GetInstanceLayerId(CGameRoom* room, int32_t instanceId) {
  CRoomLayerInstance* e = room ? findInstanceElement(room, instanceId) : nullptr;
  return e && e->layer ? e->layer->id : -1;
}

// ---- instances on layers ----------------------------------------------------------------------------

void Layer_AddInstance(CGameRoom* room, CInstance* inst) {
  if (!layered() || !room || !inst || (inst->flags & INST_ON_LAYER)) return;
  // A layer id set beforehand wins over the depth. If it names no layer of this room, a dynamic
  // layer of the instance's depth is used, and one is made if there is none.
  CRoomLayer* target = inst->layerId != -1 ? Layer_Get(room, inst->layerId) : nullptr;
  if (!target) {
    const int32_t d = Float_ToInt32(inst->depth);
    for (CRoomLayer* l : room->layers) {
      if (l->depth > d) break;
      // Layers that are not dynamic are passed over even when their depth matches, so an instance
      // does not join one by depth alone.
      if (l->dynamic && l->depth == d) {
        target = l;
        break;
      }
    }
    if (!target) target = Layer_CreateDynamic(room, d);
  }
  Layer_AddInstanceTo(room, target, inst);
}

void Layer_AddInstanceTo(CGameRoom* room, CRoomLayer* layer, CInstance* inst) {
  if (!room || !layer || !inst || (inst->flags & INST_ON_LAYER)) return;
  CRoomLayerInstance* e = findInstanceElement(room, inst->id);
  bool reused = e != nullptr;
  // A bound element means the instance has been added already, although its flag says otherwise.
  // This is logged and nothing is changed.
  if (e && e->instance) {
    RUN_DEBUG("Attempting to add instance %d multiple times to a layer\n", inst->id);
    return;
  }
  // An element known by the instance's id but not yet bound is used again, with its id and place
  // kept. Otherwise a new one is made and linked below.
  if (!e) {
    e = new CRoomLayerInstance;
    e->id = LayerNextElementId++;
    e->instanceId = inst->id;
  }
  e->instance = inst;
  inst->flags |= INST_ON_LAYER;
  inst->layerId = layer->id;
  inst->depth = static_cast<float>(layer->depth);
  // Set by hand because Layer_InitElement is not called on this path; without it deinitialise
  // would skip the element and leave the instance bound.
  e->initialised = true;
  if (!reused) {
    insertElement(layer, e, (inst->flags & INST_IN_DEACTIVATED_LIST) != 0);
    mapElement(room, e);
  } else if (inst->flags & INST_DEACTIVATED) {
    Layer_UpdateInstanceActivation(room, inst);
  }
}

namespace {

// Takes an instance's element off layer; a dynamic layer left empty is destroyed.
void removeInstanceFrom(CGameRoom* room, CRoomLayer* layer, int32_t instanceId, CInstance* inst) {
  // A null inst means that no instance has its flag or layer id reset. The element's own layer has
  // to match the one given, otherwise the mismatch is logged and nothing is removed.
  CRoomLayerInstance* e = findInstanceElement(room, instanceId);
  if (!e || !e->layer) return;
  if (e->layer != layer) {
    RUN_DEBUG("Layer system integrity compromised, instance %d not on layer %d\n", instanceId, layer->id);
    return;
  }
  unmapElement(room, e);
  unlinkElement(e);
  delete e;
  unbindInstance(inst);
  // Last, because it may free the layer; callers must not use the layer pointer afterwards.
  if (layer->dynamic && layer->elements.empty()) Layer_Destroy(room, layer->id);
}

}  // namespace

void Layer_RemoveInstance(CGameRoom* room, CInstance* inst) {
  if (!inst || !(inst->flags & INST_ON_LAYER)) return;
  CRoomLayer* layer = Layer_Get(room, inst->layerId);
  // The layer is no longer in this room, so there is nothing to unlink and only the instance's
  // marks are cleared.
  if (!layer) {
    unbindInstance(inst);
    return;
  }
  removeInstanceFrom(room, layer, inst->id, inst);
}

void Layer_RemoveInstanceElementById(CGameRoom* room, CRoomLayer* layer, int32_t instanceId) {
  if (!room || !layer || instanceId == -1) return;
  removeInstanceFrom(room, layer, instanceId, nullptr);
}

// Called with a depth already written to the instance, to bring its layer into line. A null
// instance is not allowed. Without a layer, or when the depth as an integer equals the layer's,
// nothing moves.
void Layer_MoveInstanceByDepth(CGameRoom* room, CInstance* inst) {
  if (!(inst->flags & INST_ON_LAYER)) return;
  CRoomLayer* layer = Layer_Get(room, inst->layerId);
  if (!layer) return;
  const int32_t d = Float_ToInt32(inst->depth);
  if (d == layer->depth) return;
  // A lone instance on a dynamic layer takes the layer along for small moves: from 100 to 112
  // differs by 12, below 20, so the layer itself is shifted. From 100 to 130 the instance is taken
  // off and placed anew, which destroys the emptied layer and may create another.
  if (std::fabs(inst->depth - static_cast<float>(layer->depth)) < 20.0f && layer->dynamic &&
      layer->elements.size() == 1) {
    // Merging is allowed here, so the layer may be gone after this call.
    if (boundInstance(layer->elements[0]) == inst) Layer_SetDepth(room, layer, d, true);
    return;
  }
  Layer_RemoveInstance(room, inst);
  inst->layerId = -1;
  Layer_AddInstance(room, inst);
}

void Layer_UpdateInstanceActivation(CGameRoom* room, CInstance* inst) {
  if (!layered() || !(inst->flags & INST_ON_LAYER)) return;
  CRoomLayer* layer = Layer_Get(room, inst->layerId);
  CRoomLayerInstance* e = findInstanceElement(room, inst->id);
  if (!layer || !e || !e->layer) return;
  // unlinkElement clears the element's layer, so it is remembered here and put back before the
  // element is linked again.
  CRoomLayer* on = e->layer;
  unlinkElement(e);
  e->layer = on;
  // Keeps active instances at the head and deactivated ones at the tail, the order insertElement
  // counts on when it skips the leading active ones.
  if (inst->flags & INST_DEACTIVATED)
    on->elements.push_back(e);
  else
    on->elements.insert(on->elements.begin(), e);
}

void Layer_SortDeactivatedToTail(CRoomLayer* layer) {
  if (!layer) return;
  // From the tail toward the head, each element visited once; a deactivated one goes to the tail.
  auto& v = layer->elements;
  // Erasing at i and appending shifts only later positions, so the indices still to come stay
  // right. With D1 and D2 deactivated, [A, D1, B, D2] becomes [A, B, D2, D1]: active elements keep
  // their order and deactivated ones end up reversed.
  for (size_t i = v.size(); i-- > 0;) {
    CInstance* inst = boundInstance(v[i]);
    if (!inst || !(inst->flags & INST_DEACTIVATED)) continue;
    CRoomLayerElement* e = v[i];
    v.erase(v.begin() + std::ptrdiff_t(i));
    v.push_back(e);
  }
}
