#include "world/layers.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/function_table.h"
#include "world/game_header.h"
#include "world/game_wad.h"
#include "world/instance.h"
#include "world/instance_commands.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/runner_log.h"

uint32_t TilemapGlobalMask = 0x7FFFFFFF;
void (*Layer_TilemapStep)(CRoomLayerElement* tilemap) = nullptr;
int32_t LayerIdFloor = 0;
int32_t LayerLastCreatedId = 0;
int32_t LayerNextElementId = 0;
int32_t LayerTargetRoom = -1;

namespace {

constexpr int32_t kInstanceElement = 2;

bool layered() {
  return GameHeader().layered();
}

bool activeBound(const CRoomLayerElement* e) {
  return e->type == kInstanceElement && e->instance && !(e->instance->flags & INST_DEACTIVATED);
}

// Active instance elements first, other kinds next; new instance elements at the head.
void insertElement(CRoomLayer* layer, CRoomLayerElement* e, bool append) {
  e->layer = layer;
  auto& v = layer->elements;
  if (append) {
    v.push_back(e);
  } else if (e->type == kInstanceElement) {
    v.insert(v.begin(), e);
  } else {
    auto it = v.begin();
    while (it != v.end() && activeBound(*it)) ++it;
    v.insert(it, e);
  }
}

void unlinkElement(CRoomLayerElement* e) {
  if (!e->layer) return;
  auto& v = e->layer->elements;
  v.erase(std::remove(v.begin(), v.end(), e), v.end());
  e->layer = nullptr;
}

CRoomLayerElement* findInstanceElement(CGameRoom* room, int32_t instanceId) {
  auto it = room->instanceElements.find(instanceId);
  return it == room->instanceElements.end() ? nullptr : it->second;
}

void mapElement(CGameRoom* room, CRoomLayerElement* e) {
  room->layerElements[e->id] = e;
  if (e->type == kInstanceElement) room->instanceElements[e->instanceId] = e;
}

void unmapElement(CGameRoom* room, CRoomLayerElement* e) {
  auto byId = room->layerElements.find(e->id);
  if (byId != room->layerElements.end() && byId->second == e) room->layerElements.erase(byId);
  if (room->elementCache == e) room->elementCache = nullptr;
  if (e->type != kInstanceElement) return;
  auto it = room->instanceElements.find(e->instanceId);
  if (it != room->instanceElements.end() && it->second == e) room->instanceElements.erase(it);
}

void unlinkLayer(CGameRoom* room, CRoomLayer* layer) {
  auto& v = room->layers;
  v.erase(std::remove(v.begin(), v.end(), layer), v.end());
}

// Algorithm of element removal: out of the maps, an instance element's instance unbound (and,
// when asked, destroyed with its Destroy event unless the id is -14), unlinked and freed.
void removeElement(CGameRoom* room, CRoomLayerElement* e, bool destroyInstance) {
  unmapElement(room, e);
  int32_t destroyId = -1;
  if (e->type == kInstanceElement) {
    if (CInstance* inst = e->instance) {
      inst->flags &= ~INST_ON_LAYER;
      inst->layerId = -1;
    }
    if (destroyInstance && e->instanceId != -14) destroyId = e->instanceId;
  }
  unlinkElement(e);
  delete e;
  if (destroyId != -1) DestroyTargetInstances(nullptr, nullptr, destroyId, true);
}

void destroyLayer(CGameRoom* room, CRoomLayer* layer) {
  unlinkLayer(room, layer);
  for (CRoomLayerElement* e : layer->elements) {
    unmapElement(room, e);
    if (e->instance) {
      e->instance->flags &= ~INST_ON_LAYER;
      e->instance->layerId = -1;
    }
  }
  delete layer;
}

}  // namespace

CRoomLayer::~CRoomLayer() {
  for (CRoomLayerElement* e : elements) delete e;
}

void Layer_LoadRoomLayers(CGameRoom* room, uint32_t list) {
  const GameWad& w = TheGameWad();
  uint32_t n = w.ListCount(list);
  for (uint32_t i = 0; i < n; ++i) {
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
      uint32_t count = w.ListCount(r + 36);
      for (uint32_t k = 0; k < count; ++k) {
        auto e = std::make_unique<CRoomLayerElement>();
        e->type = kInstanceElement;
        e->instanceId = w.I32(r + 40 + 4ull * k);
        add(e.release());
      }
    } else if (type == 1) {
      w.need(r + 36, 40);
      auto e = std::make_unique<CRoomLayerElement>();
      e->type = 1;
      e->name = layer->name;
      e->visible = w.U32(r + 36) != 0;
      e->foreground = w.U32(r + 40) != 0;
      e->assetIndex = w.I32(r + 44);
      e->hTiled = w.U32(r + 48) != 0;
      e->vTiled = w.U32(r + 52) != 0;
      e->stretch = w.U32(r + 56) != 0;
      uint32_t colour = w.U32(r + 60);
      e->blend = colour & 0xFFFFFF;
      e->alpha = static_cast<float>(colour >> 24) / 255.0f;
      e->imageIndex = w.F32(r + 64);
      e->imageSpeed = w.F32(r + 68);
      e->speedType = w.I32(r + 72);
      add(e.release());
    } else if (type == 3) {
      static const int32_t kKinds[3] = {7, 4, 8};
      for (int part = 0; part < 3; ++part) {
        uint32_t sub = w.U32(r + 36 + 4u * part);
        uint32_t count = w.ListCount(sub);
        for (uint32_t k = 0; k < count; ++k) {
          uint32_t rec = w.U32(sub + 4 + 4ull * k);
          w.need(rec, part == 0 ? 48 : 44);
          auto e = std::make_unique<CRoomLayerElement>();
          e->type = kKinds[part];
          if (part == 0) {
            e->x = static_cast<float>(w.I32(rec));
            e->y = static_cast<float>(w.I32(rec + 4));
            e->assetIndex = w.I32(rec + 8);
            e->sourceLeft = w.I32(rec + 12);
            e->sourceTop = w.I32(rec + 16);
            e->width = w.I32(rec + 20);
            e->height = w.I32(rec + 24);
            e->xScale = w.F32(rec + 36);
            e->yScale = w.F32(rec + 40);
            uint32_t colour = w.U32(rec + 44);
            e->blend = colour & 0xFFFFFF;
            e->alpha = static_cast<float>(colour >> 24) / 255.0f;
          } else {
            e->name = w.TextOr(w.U32(rec), "");
            e->assetIndex = w.I32(rec + 4);
            e->x = static_cast<float>(w.I32(rec + 8));
            e->y = static_cast<float>(w.I32(rec + 12));
            e->xScale = w.F32(rec + 16);
            e->yScale = w.F32(rec + 20);
            uint32_t colour = w.U32(rec + 24);
            e->blend = colour & 0xFFFFFF;
            e->alpha = static_cast<float>(colour >> 24) / 255.0f;
            e->imageSpeed = w.F32(rec + 28);
            e->speedType = w.I32(rec + 32);
            e->imageIndex = w.F32(rec + 36);
            e->angle = w.F32(rec + 40);
          }
          add(e.release());
        }
      }
    } else if (type == 4) {
      w.need(r + 36, 12);
      auto e = std::make_unique<CRoomLayerElement>();
      e->type = 5;
      e->name = layer->name;
      e->assetIndex = w.I32(r + 36);
      e->width = w.I32(r + 40);
      e->height = w.I32(r + 44);
      if (e->width < 0 || e->height < 0) w.Fail(r + 40, "negative tilemap size");
      uint64_t cells = uint64_t(e->width) * uint64_t(e->height);
      w.need(r + 48, cells * 4);
      e->cells.resize(cells);
      for (uint64_t c = 0; c < cells; ++c) e->cells[c] = w.U32(r + 48 + 4 * c);
      add(e.release());
    }
    std::reverse(layer->elements.begin(), layer->elements.end());
    Layer_InsertSorted(room, owned.release());
    for (CRoomLayerElement* e : layer->elements) mapElement(room, e);
    LayerIdFloor = std::max(LayerIdFloor, layer->id);
  }
}

void Layer_CopyRoomLayers(CGameRoom* room, const CGameRoom* asset) {
  Layer_FreeAll(room);
  for (const CRoomLayer* src : asset->layers) {
    auto* layer = new CRoomLayer;
    layer->id = src->id;
    layer->depth = src->depth;
    layer->xOffset = src->xOffset;
    layer->yOffset = src->yOffset;
    layer->hSpeed = src->hSpeed;
    layer->vSpeed = src->vSpeed;
    layer->visible = src->visible;
    layer->name = src->name;
    // Asset lists run in reverse file order (each element went to the head); the copies are
    // turned round again, which restores the file's order.
    layer->elements.reserve(src->elements.size());
    for (auto it = src->elements.rbegin(); it != src->elements.rend(); ++it) {
      auto* e = new CRoomLayerElement(**it);
      e->instance = nullptr;
      e->initialised = false;
      e->layer = layer;
      layer->elements.push_back(e);
      mapElement(room, e);
    }
    room->layers.push_back(layer);
  }
}

void Layer_InitRoomElements(CGameRoom* room) {
  if (!layered()) return;
  for (CRoomLayer* layer : room->layers) {
    for (CRoomLayerElement* e : layer->elements) {
      if (e->initialised) continue;
      if (e->type != kInstanceElement) {
        e->initialised = true;
        continue;
      }
      CInstance* inst = InstanceIdMap::Find(e->instanceId);
      if (!inst) continue;
      if ((inst->flags & INST_ON_LAYER) && Layer_Get(room, inst->layerId)) Layer_RemoveInstance(room, inst);
      e->instance = inst;
      inst->flags |= INST_ON_LAYER;
      inst->layerId = layer->id;
      inst->depth = static_cast<float>(layer->depth);
      e->initialised = true;
    }
  }
  for (CInstance* inst = room->activeInstances.first; inst; inst = inst->nextInRoom)
    Layer_AddInstance(room, inst);
}

void Layer_RoomEnd(CGameRoom* room) {
  for (CRoomLayer* layer : room->layers)
    for (CRoomLayerElement* e : layer->elements) {
      if (!e->initialised) continue;
      if (e->type == kInstanceElement) {
        if (CInstance* inst = e->instance) {
          inst->flags &= ~INST_ON_LAYER;
          inst->layerId = -1;
        }
        e->instance = nullptr;
      }
      e->initialised = false;
    }
}

void Layer_FreeAll(CGameRoom* room) {
  for (CRoomLayer* layer : room->layers) {
    for (CRoomLayerElement* e : layer->elements)
      if (e->instance) {
        e->instance->flags &= ~INST_ON_LAYER;
        e->instance->layerId = -1;
      }
    delete layer;
  }
  room->layers.clear();
  room->instanceElements.clear();
  room->layerElements.clear();
  room->elementCache = nullptr;
}

CRoomLayer* Layer_Get(CGameRoom* room, int32_t id) {
  if (!room) return nullptr;
  for (CRoomLayer* l : room->layers)
    if (l->id == id) return l;
  return nullptr;
}

CRoomLayer* Layer_FindByName(CGameRoom* room, const char* name) {
  if (!room || !name) return nullptr;
  for (CRoomLayer* l : room->layers)
    if (!l->name.empty() && strcasecmp(l->name.c_str(), name) == 0) return l;
  return nullptr;
}

void Layer_InsertSorted(CGameRoom* room, CRoomLayer* layer) {
  auto& v = room->layers;
  auto it = std::find_if(v.begin(), v.end(), [&](CRoomLayer* l) { return l->depth > layer->depth; });
  v.insert(it, layer);
}

CRoomLayer* Layer_Create(CGameRoom* room, int32_t depth, const char* name) {
  auto* layer = new CRoomLayer;
  layer->id = std::max(LayerLastCreatedId, LayerIdFloor) + 1;
  LayerLastCreatedId = layer->id;
  layer->depth = depth;
  if (name) layer->name = name;
  Layer_InsertSorted(room, layer);
  return layer;
}

CRoomLayer* Layer_CreateDynamic(CGameRoom* room, int32_t depth) {
  CRoomLayer* layer = Layer_Create(room, depth, nullptr);
  layer->dynamic = true;
  return layer;
}

void Layer_Destroy(CGameRoom* room, int32_t id) {
  CRoomLayer* layer = Layer_Get(room, id);
  if (!layer || layer->deleting) return;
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

int32_t Layer_AddElementAtDepth(CGameRoom* room, int32_t depth, CRoomLayerElement* e, bool dynamicOnly) {
  if (!room || !e) return -1;
  for (CRoomLayer* l : room->layers) {
    if (l->depth > depth) break;
    if (l->depth == depth && (!dynamicOnly || l->dynamic)) return Layer_AddElement(room, l, e);
  }
  if (!dynamicOnly) return -1;
  return Layer_AddElement(room, Layer_CreateDynamic(room, depth), e);
}

CGameRoom* Layer_GetTargetRoom() {
  if (LayerTargetRoom == -1) return CurrentRoom;
  CGameRoom* room = RoomTable_Get(LayerTargetRoom);
  return room ? room : CurrentRoom;
}

CRoomLayerElement* Layer_FindElement(CGameRoom* room, int32_t elementId, CRoomLayer** layer) {
  if (layer) *layer = nullptr;
  if (!room) return nullptr;
  CRoomLayerElement* e = room->elementCache;
  if (!e || e->id != elementId) {
    auto it = room->layerElements.find(elementId);
    if (it == room->layerElements.end()) return nullptr;
    e = it->second;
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

void Layer_InsertElement(CGameRoom* room, CRoomLayer* layer, CRoomLayerElement* e, bool append) {
  if (!room || !layer || !e) return;
  insertElement(layer, e, append);
  mapElement(room, e);
}

int32_t Layer_AddElement(CGameRoom* room, CRoomLayer* layer, CRoomLayerElement* e) {
  if (!room || !layer || !e) return -1;
  e->id = LayerNextElementId++;
  Layer_InsertElement(room, layer, e, false);
  return e->id;
}

void Layer_RemoveElementFromLayer(CGameRoom* room, CRoomLayer* layer, CRoomLayerElement* e, bool destroyInstance) {
  if (!room || !layer || !e || e->layer != layer) return;
  removeElement(room, e, destroyInstance);
}

void Layer_RemoveElement(CGameRoom* room, int32_t elementId, bool dropEmpty, bool destroyInstance) {
  CRoomLayer* layer = nullptr;
  CRoomLayerElement* e = Layer_FindElement(room, elementId, &layer);
  if (!e || !layer) return;
  removeElement(room, e, destroyInstance);
  if (dropEmpty && layer->dynamic && layer->elements.empty() && !layer->deleting) destroyLayer(room, layer);
}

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
    v.erase(v.begin() + std::ptrdiff_t(i));
    v.insert(v.begin() + std::ptrdiff_t(j), layer);
    return;
  }
  // After every layer of the new depth, or merged into a dynamic one of that depth.
  size_t j = i + 1;
  for (; j < v.size() && v[j]->depth <= depth; ++j) {
    CRoomLayer* other = v[j];
    if (other->depth != depth || !merge || !layer->dynamic || !other->dynamic) continue;
    for (CRoomLayerElement* e : layer->elements) {
      e->layer = other;
      if (e->instance) e->instance->layerId = other->id;
    }
    other->elements.insert(other->elements.end(), layer->elements.begin(), layer->elements.end());
    layer->elements.clear();
    // The deactivated instances' elements keep to the tail.
    std::stable_partition(other->elements.begin(), other->elements.end(), [](const CRoomLayerElement* e) {
      return !(e->type == kInstanceElement && e->instance && (e->instance->flags & INST_DEACTIVATED));
    });
    unlinkLayer(room, layer);
    delete layer;
    return;
  }
  if (j == i + 1) return;
  v.insert(v.begin() + std::ptrdiff_t(j), layer);
  v.erase(v.begin() + std::ptrdiff_t(i));
}

void Layer_MoveElement(CGameRoom* room, CRoomLayerElement* e, CRoomLayer* target) {
  if (!room || !e || !target || e->layer == target) return;
  unlinkElement(e);  // a dynamic layer left empty stays
  if (CInstance* inst = e->instance) {
    inst->layerId = target->id;
    inst->flags |= INST_ON_LAYER;
  }
  insertElement(target, e, false);
  if (e->type == kInstanceElement && e->instance) Layer_UpdateInstanceActivation(room, e->instance);
}

int32_t Layer_GetInstanceLayerId(CGameRoom* room, int32_t instanceId) {
  CRoomLayerElement* e = room ? findInstanceElement(room, instanceId) : nullptr;
  return e && e->layer ? e->layer->id : -1;
}

void Layer_AddInstance(CGameRoom* room, CInstance* inst) {
  if (!layered() || !room || !inst || (inst->flags & INST_ON_LAYER)) return;
  CRoomLayer* target = inst->layerId != -1 ? Layer_Get(room, inst->layerId) : nullptr;
  if (!target) {
    auto d = static_cast<int32_t>(std::trunc(inst->depth));
    for (CRoomLayer* l : room->layers) {
      if (l->depth > d) break;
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
  CRoomLayerElement* e = findInstanceElement(room, inst->id);
  bool reused = e != nullptr;
  if (e && e->instance) {
    RUN_DEBUG("Attempting to add instance %d multiple times to a layer\n", inst->id);
    return;
  }
  if (!e) {
    e = new CRoomLayerElement;
    e->type = kInstanceElement;
    e->id = LayerNextElementId++;
    e->instanceId = inst->id;
  }
  e->instance = inst;
  inst->flags |= INST_ON_LAYER;
  inst->layerId = layer->id;
  inst->depth = static_cast<float>(layer->depth);
  e->initialised = true;
  if (!reused) {
    insertElement(layer, e, (inst->flags & INST_IN_DEACTIVATED_LIST) != 0);
    mapElement(room, e);
  } else if (inst->flags & INST_DEACTIVATED)
    Layer_UpdateInstanceActivation(room, inst);
}

void Layer_RemoveInstance(CGameRoom* room, CInstance* inst) {
  if (!inst || !(inst->flags & INST_ON_LAYER)) return;
  CRoomLayer* layer = Layer_Get(room, inst->layerId);
  if (!layer) {
    inst->layerId = -1;
    inst->flags &= ~INST_ON_LAYER;
    return;
  }
  CRoomLayerElement* e = findInstanceElement(room, inst->id);
  if (!e || !e->layer) return;
  if (e->layer != layer) {
    RUN_DEBUG("Layer system integrity compromised, instance %d not on layer %d\n", inst->id, layer->id);
    return;
  }
  unlinkElement(e);
  unmapElement(room, e);
  delete e;
  inst->flags &= ~INST_ON_LAYER;
  inst->layerId = -1;
  if (layer->dynamic && layer->elements.empty() && !layer->deleting) destroyLayer(room, layer);
}

void Layer_MoveInstanceByDepth(CGameRoom* room, CInstance* inst) {
  if (!(inst->flags & INST_ON_LAYER)) return;
  CRoomLayer* layer = Layer_Get(room, inst->layerId);
  if (!layer) return;
  auto d = static_cast<int32_t>(std::trunc(inst->depth));
  if (d == layer->depth) return;
  if (std::fabs(inst->depth - static_cast<float>(layer->depth)) < 20.0f && layer->dynamic &&
      layer->elements.size() == 1) {
    if (layer->elements[0]->instance == inst) {
      auto& v = room->layers;
      v.erase(std::remove(v.begin(), v.end(), layer), v.end());
      layer->depth = d;
      Layer_InsertSorted(room, layer);
    }
    return;
  }
  Layer_RemoveInstance(room, inst);
  inst->layerId = -1;
  Layer_AddInstance(room, inst);
}

void Layer_UpdateInstanceActivation(CGameRoom* room, CInstance* inst) {
  if (!layered() || !(inst->flags & INST_ON_LAYER)) return;
  CRoomLayer* layer = Layer_Get(room, inst->layerId);
  CRoomLayerElement* e = findInstanceElement(room, inst->id);
  if (!layer || !e || !e->layer) return;
  CRoomLayer* on = e->layer;
  unlinkElement(e);
  e->layer = on;
  if (inst->flags & INST_DEACTIVATED)
    on->elements.push_back(e);
  else
    on->elements.insert(on->elements.begin(), e);
}

// ---- built-ins ----------------------------------------------------------------------------------

namespace {

// A layer argument: a name (ignoring case) or an id, in the target room.
CRoomLayer* layerArg(const RValue* arg) {
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return nullptr;
  if ((arg->kind & KIND_MASK) == VALUE_STRING) return Layer_FindByName(room, RValue_StringText(arg));
  return Layer_Get(room, RValue_ToInt32(arg));
}

template <float CRoomLayer::*Field>
void setLayerField(RValue& result, int argc, RValue* args, const char* message) {
  RValue_Release(&result);
  result = RValue_Real(-1);
  if (argc != 2) {
    Runtime_FatalError("%s", message);
    return;
  }
  if (CRoomLayer* layer = layerArg(&args[0])) layer->*Field = static_cast<float>(RValue_ToReal(&args[1]));
}

void F_LayerX(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  setLayerField<&CRoomLayer::xOffset>(result, argc, args, "layer_x() - wrong number of arguments");
}
void F_LayerY(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  setLayerField<&CRoomLayer::yOffset>(result, argc, args, "layer_y() - wrong number of arguments");
}
void F_LayerVSpeed(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  setLayerField<&CRoomLayer::vSpeed>(result, argc, args, "layer_vspeed() - wrong number of arguments");
}

constexpr int32_t kSequenceElement = 8;

void F_SequenceInstanceExists(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  RValue_Release(&result);
  result = RValue_Bool(false);
  if (argc != 1) {
    Runtime_FatalError("sequence_instance_exists() - wrong number of arguments");
    return;
  }
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  const int32_t sequence = RValue_ToInt32(&args[0]);
  for (const CRoomLayer* layer : room->layers)
    for (const CRoomLayerElement* e : layer->elements)
      if (e->type == kSequenceElement && e->assetIndex == sequence) {
        result = RValue_Bool(true);
        return;
      }
}

}  // namespace

void Layer_RegisterBuiltins() {
  FunctionTable_Add("layer_x", F_LayerX, 2);
  FunctionTable_Add("layer_y", F_LayerY, 2);
  FunctionTable_Add("layer_vspeed", F_LayerVSpeed, 2);
  FunctionTable_Add("sequence_instance_exists", F_SequenceInstanceExists, 1);
}
