// Room and layer records of a saved game (formats in room.h and layers.h).

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/ibuffer.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/buffer.h"
#include "script/code_entry.h"
#include "world/collision.h"
#include "world/instance.h"
#include "world/instance_save.h"
#include "world/layers.h"
#include "world/object_type.h"
#include "world/room.h"

namespace {

void put(IBuffer* b, BufferDataType type, double v) {
  RValue value = RValue_Real(v);
  b->Write(type, &value);
}
void putS32(IBuffer* b, int32_t v) {
  put(b, eBuffer_S32, v);
}
void putU32(IBuffer* b, uint32_t v) {
  put(b, eBuffer_U32, v);
}
void putF32(IBuffer* b, float v) {
  put(b, eBuffer_F32, v);
}
void putBool(IBuffer* b, bool v) {
  putS32(b, v ? 1 : 0);
}

// Typed reads that remember the first failure: a read past the end, or past the bytes the
// buffer holds, makes the record bad.
struct In {
  IBuffer* b;
  BufferObject* bo = dynamic_cast<BufferObject*>(b);
  bool ok = true;

  double num(BufferDataType type) {
    RValue v = RValue_Undefined();
    if (b->Read(type, &v) != 0 || (bo && bo->position > bo->used)) ok = false;
    double d = ok && v.Kind() != VALUE_UNDEFINED ? RValue_ToReal(&v) : 0.0;
    RValue_Release(&v);
    return std::isfinite(d) || type == eBuffer_F32 ? d : 0.0;
  }
  int32_t s32() {
    return static_cast<int32_t>(num(eBuffer_S32));
  }
  uint32_t u32() {
    return static_cast<uint32_t>(static_cast<int64_t>(num(eBuffer_U32)));
  }
  float f32() {
    return static_cast<float>(num(eBuffer_F32));
  }
  bool flag() {
    return s32() != 0;
  }
  // A missing text (written as the one character 4) reads back as none.
  std::string text() {
    char* t = b->ReadString();
    if (!t || (bo && bo->position > bo->used)) ok = false;
    std::string s = t && !(t[0] == '\x04' && t[1] == 0) ? t : "";
    if (t) IBuffer_FreeString(t);
    return s;
  }
  int64_t left() const {
    return bo ? int64_t(bo->used) - bo->position : std::numeric_limits<int64_t>::max();
  }
  // A count of records of at least minBytes each; one the rest of the buffer cannot hold is bad.
  int32_t count(int32_t minBytes) {
    const int32_t n = s32();
    if (!ok || n < 0 || int64_t(n) * minBytes > left()) {
      ok = false;
      return 0;
    }
    return n;
  }
};

void writeScript(IBuffer* b, const RValue& v) {
  putS32(b, (v.kind & KIND_MASK) == VALUE_OBJECT ? -1 : RValue_ArgInt32(&v, 0));
}

void writeBackdrop(IBuffer* b, const CRoomBackdrop& d) {
  putBool(b, d.visible);
  putBool(b, d.foreground);
  putS32(b, d.backgroundIndex);
  putF32(b, d.x);
  putF32(b, d.y);
  putBool(b, d.tileH);
  putBool(b, d.tileV);
  for (float f : {d.hspeed, d.vspeed, d.xscale, d.yscale}) putF32(b, f);
  putS32(b, int32_t(d.blend));
  putF32(b, d.alpha);
}

void readBackdrop(In& in, CRoomBackdrop& d) {
  d.visible = in.flag();
  d.foreground = in.flag();
  d.backgroundIndex = in.s32();
  d.x = in.f32();
  d.y = in.f32();
  d.tileH = in.flag();
  d.tileV = in.flag();
  for (float* f : {&d.hspeed, &d.vspeed, &d.xscale, &d.yscale}) *f = in.f32();
  d.blend = uint32_t(in.s32());
  d.alpha = in.f32();
}

int32_t truncated(float v) {
  return std::isfinite(v) && std::fabs(v) < 2147483520.0f ? static_cast<int32_t>(v) : 0;
}

void writeView(IBuffer* b, const CRoomView& v) {
  putBool(b, v.visible);
  for (float f : {v.viewX, v.viewY, v.viewW, v.viewH}) putS32(b, truncated(f));
  for (int32_t i : {v.portX, v.portY, v.portW, v.portH}) putS32(b, i);
  putF32(b, v.angle);
  for (int32_t i : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.followObject, v.surfaceId, v.cameraId})
    putS32(b, i);
}

void readView(In& in, CRoomView& v) {
  v.visible = in.flag();
  for (float* f : {&v.viewX, &v.viewY, &v.viewW, &v.viewH}) *f = static_cast<float>(in.s32());
  for (int32_t* i : {&v.portX, &v.portY, &v.portW, &v.portH}) *i = in.s32();
  v.angle = in.f32();
  for (int32_t* i : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.followObject, &v.surfaceId, &v.cameraId})
    *i = in.s32();
}

void writeTile(IBuffer* b, const CRoomTile& t) {
  putF32(b, t.x);
  putF32(b, t.y);
  for (int32_t i : {t.backgroundIndex, t.sourceX, t.sourceY, t.width, t.height}) putS32(b, i);
  putF32(b, t.depth);
  putS32(b, t.id);
  putF32(b, t.xscale);
  putF32(b, t.yscale);
  putS32(b, int32_t(t.blend));
  putF32(b, t.alpha);
  putBool(b, t.visible);
}

CRoomTile readTile(In& in) {
  CRoomTile t;
  t.x = in.f32();
  t.y = in.f32();
  for (int32_t* i : {&t.backgroundIndex, &t.sourceX, &t.sourceY, &t.width, &t.height}) *i = in.s32();
  t.depth = in.f32();
  t.id = in.s32();
  t.xscale = in.f32();
  t.yscale = in.f32();
  t.blend = uint32_t(in.s32());
  t.alpha = in.f32();
  t.visible = in.flag();
  return t;
}

// Smallest encodings, to refuse counts that the rest of a buffer cannot hold.
constexpr int32_t kTileBytes = 14 * 4;
constexpr int32_t kLayerBytes = 16 * 4 + 1;
constexpr int32_t kInstanceBytes = 176;
constexpr int32_t kBackgroundBytes = 13 * 4;
constexpr int32_t kTilemapBytes = 7 * 4 + 1;
constexpr int32_t kSpriteBytes = 10 * 4;
constexpr int32_t kTileElementBytes = 13 * 4;

template <class T>
int32_t countOf(const CRoomLayer* layer) {
  int32_t n = 0;
  for (const CRoomLayerElement* e : layer->elements) {
    const T* t = Layer_As<T>(e);
    if constexpr (T::kKind == kLayerBackground) {
      if (t && t->data) ++n;
    } else if (t) {
      ++n;
    }
  }
  return n;
}

// Restored elements keep the order they were saved in (kinds were saved one after another).
void restoreElement(CGameRoom* room, CRoomLayer* layer, CRoomLayerElement* e, bool current) {
  e->id = LayerNextElementId++;
  Layer_InsertElement(room, layer, e, true);
  if (current) Layer_InitElement(room, e);
}

}  // namespace

void Layer_WriteToBuffer(CRoomLayer* layer, IBuffer* b) {
  putS32(b, layer->id);
  b->WriteString(layer->name.empty() ? nullptr : layer->name.c_str());
  putS32(b, layer->depth);
  for (float f : {layer->xOffset, layer->yOffset, layer->hSpeed, layer->vSpeed}) putF32(b, f);
  putBool(b, layer->visible);
  putBool(b, layer->dynamic);
  writeScript(b, layer->beginScript);
  writeScript(b, layer->endScript);
  putS32(b, layer->shaderId);

  putS32(b, countOf<CRoomLayerBackground>(layer));
  for (const CRoomLayerElement* e : layer->elements) {
    const auto* bg = Layer_As<CRoomLayerBackground>(e);
    if (!bg || !bg->data) continue;
    const CLayerBackgroundData& d = *bg->data;
    for (bool f : {d.visible, d.foreground}) putBool(b, f);
    putS32(b, d.spriteIndex);
    for (bool f : {d.hTiled, d.vTiled}) putBool(b, f);
    putF32(b, d.xScale);
    putF32(b, d.yScale);
    putBool(b, d.stretch);
    putS32(b, int32_t(d.blend));
    for (float f : {d.alpha, d.imageIndex, d.imageSpeed}) putF32(b, f);
    putS32(b, d.speedType);
  }

  putS32(b, countOf<CRoomLayerTilemap>(layer));
  for (const CRoomLayerElement* e : layer->elements) {
    const auto* tm = Layer_As<CRoomLayerTilemap>(e);
    if (!tm) continue;
    putS32(b, tm->tilesetIndex);
    b->WriteString(tm->name.empty() ? nullptr : tm->name.c_str());
    putF32(b, tm->x);
    putF32(b, tm->y);
    const int32_t w = std::max(tm->width, 0), h = std::max(tm->height, 0);
    putS32(b, w);
    putS32(b, h);
    putF32(b, tm->animFrame);
    const size_t cells = size_t(w) * size_t(h);
    // A tilemap whose storage is short of its size is written with empty cells for the rest.
    for (size_t i = 0; i < cells; ++i) putU32(b, i < tm->cells.size() ? tm->cells[i] : 0u);
    putU32(b, tm->mask);
  }

  putS32(b, countOf<CRoomLayerSprite>(layer));
  for (const CRoomLayerElement* e : layer->elements) {
    const auto* sp = Layer_As<CRoomLayerSprite>(e);
    if (!sp) continue;
    putS32(b, sp->spriteIndex);
    putF32(b, sp->imageSpeed);
    putS32(b, sp->speedType);
    for (float f : {sp->xScale, sp->yScale, sp->angle}) putF32(b, f);
    putU32(b, sp->blend);
    for (float f : {sp->alpha, sp->x, sp->y}) putF32(b, f);
  }

  putS32(b, countOf<CRoomLayerTile>(layer));
  for (const CRoomLayerElement* e : layer->elements) {
    const auto* t = Layer_As<CRoomLayerTile>(e);
    if (!t) continue;
    putBool(b, t->visible);
    putS32(b, t->spriteIndex);
    putF32(b, t->x);
    putF32(b, t->y);
    putS32(b, t->width);
    putS32(b, t->height);
    for (float f : {t->xScale, t->yScale, t->angle}) putF32(b, f);
    putU32(b, t->blend);
    putF32(b, t->alpha);
    putS32(b, t->sourceLeft);
    putS32(b, t->sourceTop);
  }
}

bool Layer_ReadFromBuffer(CGameRoom* room, IBuffer* b, bool current) {
  In in{b};
  auto* layer = new CRoomLayer;
  layer->id = in.s32();
  layer->name = in.text();
  layer->depth = in.s32();
  for (float* f : {&layer->xOffset, &layer->yOffset, &layer->hSpeed, &layer->vSpeed}) *f = in.f32();
  layer->visible = in.flag();
  layer->dynamic = in.flag();
  const int32_t begin = in.s32(), end = in.s32();
  layer->shaderId = in.s32();
  // Two layers under one id would make every lookup by id ambiguous.
  if (!in.ok || room->layerMap.Find(layer->id)) {
    delete layer;
    return false;
  }
  layer->SetBeginScript(RValue_Real(begin));
  layer->SetEndScript(RValue_Real(end));
  if (layer->HasBeginScript() || layer->HasEndScript()) Layer_EnsureScriptInstance();
  Layer_InsertSorted(room, layer);
  // Later layers made at run time must not take a restored id.
  if (layer->id > LayerLastCreatedId) LayerLastCreatedId = layer->id;

  for (int32_t n = in.count(kBackgroundBytes); n > 0 && in.ok; --n) {
    auto* e = new CRoomLayerBackground;
    e->data = std::make_unique<CLayerBackgroundData>();
    CLayerBackgroundData& d = *e->data;
    d.visible = in.flag();
    d.foreground = in.flag();
    d.spriteIndex = in.s32();
    d.hTiled = in.flag();
    d.vTiled = in.flag();
    d.xScale = in.f32();
    d.yScale = in.f32();
    d.stretch = in.flag();
    d.blend = uint32_t(in.s32());
    for (float* f : {&d.alpha, &d.imageIndex, &d.imageSpeed}) *f = in.f32();
    d.speedType = in.s32();
    restoreElement(room, layer, e, current && in.ok);
  }
  for (int32_t n = in.ok ? in.count(kTilemapBytes) : 0; n > 0 && in.ok; --n) {
    auto* e = new CRoomLayerTilemap;
    restoreElement(room, layer, e, false);
    e->tilesetIndex = in.s32();
    e->name = in.text();
    e->x = in.f32();
    e->y = in.f32();
    e->width = in.s32();
    e->height = in.s32();
    e->animFrame = in.f32();
    if (!in.ok || e->width < 0 || e->height < 0 || int64_t(e->width) * e->height > int64_t(in.left() / 4)) {
      in.ok = false;
      break;
    }
    e->cells.resize(size_t(e->width) * size_t(e->height));
    for (uint32_t& c : e->cells) c = in.u32();
    e->mask = in.u32();
    if (current && in.ok) Layer_InitElement(room, e);
  }
  for (int32_t n = in.ok ? in.count(kSpriteBytes) : 0; n > 0 && in.ok; --n) {
    auto* e = new CRoomLayerSprite;
    e->spriteIndex = in.s32();
    e->imageSpeed = in.f32();
    e->speedType = in.s32();
    for (float* f : {&e->xScale, &e->yScale, &e->angle}) *f = in.f32();
    e->blend = in.u32();
    for (float* f : {&e->alpha, &e->x, &e->y}) *f = in.f32();
    restoreElement(room, layer, e, current && in.ok);
  }
  for (int32_t n = in.ok ? in.count(kTileElementBytes) : 0; n > 0 && in.ok; --n) {
    auto* e = new CRoomLayerTile;
    e->visible = in.flag();
    e->spriteIndex = in.s32();
    e->x = in.f32();
    e->y = in.f32();
    e->width = in.s32();
    e->height = in.s32();
    for (float* f : {&e->xScale, &e->yScale, &e->angle}) *f = in.f32();
    e->blend = in.u32();
    e->alpha = in.f32();
    e->sourceLeft = in.s32();
    e->sourceTop = in.s32();
    restoreElement(room, layer, e, current && in.ok);
  }
  return in.ok;
}

void CGameRoom::WriteToBuffer(IBuffer* b) {
  if (physicsWorld) Runtime_FatalError("ERROR: game_save unavailable for rooms using physics");
  b->WriteString(caption.c_str());
  putS32(b, width);
  putS32(b, height);
  putS32(b, speed);
  putBool(b, persistent);
  putU32(b, colour);
  putBool(b, showColour);
  const char* code = creationCode && creationCode->name ? creationCode->name : creationCodeName.c_str();
  b->WriteString(code);
  for (const CRoomBackdrop& d : backdrops) writeBackdrop(b, d);
  putBool(b, viewsEnabled);
  for (const CRoomView& v : views) writeView(b, v);
  putS32(b, int32_t(tiles.size()));
  for (const CRoomTile& t : tiles) writeTile(b, t);
  putS32(b, int32_t(layers.size()));
  for (CRoomLayer* layer : layers) Layer_WriteToBuffer(layer, b);
  for (InstanceList* list : {&activeInstances, &deactivatedInstances}) {
    putS32(b, list->count);
    for (CInstance* inst = list->first; inst; inst = inst->nextInRoom) Instance_WriteToBuffer(inst, b);
  }
}

bool CGameRoom::ReadFromBuffer(IBuffer* b, bool current) {
  In in{b};
  caption = in.text();
  width = in.s32();
  height = in.s32();
  speed = in.s32();
  persistent = in.flag();
  colour = in.u32();
  showColour = in.flag();
  creationCodeName = in.text();
  for (CRoomBackdrop& d : backdrops) readBackdrop(in, d);
  viewsEnabled = in.flag();
  for (CRoomView& v : views) readView(in, v);
  const int32_t tileCount = in.ok ? in.count(kTileBytes) : 0;
  tiles.clear();
  tiles.shrink_to_fit();
  tiles.reserve(size_t(tileCount));
  for (int32_t n = 0; n < tileCount && in.ok; ++n) tiles.push_back(readTile(in));
  const int32_t layerCount = in.ok ? in.count(kLayerBytes) : 0;
  for (int32_t n = 0; n < layerCount && in.ok; ++n) in.ok = Layer_ReadFromBuffer(this, b, current);
  for (int list = 0; list < 2 && in.ok; ++list) {
    const int32_t count = in.count(kInstanceBytes);
    for (int32_t n = 0; n < count && in.ok; ++n) {
      auto* inst = new CInstance(0, 0, 0, -1, false);
      Instance_ReadFromBuffer(inst, b, current);
      // A damaged record, an id the engine never hands out, or a second instance under one id in
      // the running room, is refused.
      if ((in.bo && in.bo->position > in.bo->used) || inst->id < 0 ||
          (current && InstanceIdMap::Find(inst->id))) {
        Instance_Delete(inst);
        in.ok = false;
        break;
      }
      if (list == 0) {
        inst->flags &= ~INST_IN_DEACTIVATED_LIST;
        activeInstances.InsertByDepth(inst);
      } else {
        // Out of its object's lists while deactivated (the object binding stays).
        if (inst->objectType) inst->objectType->RemoveInstance(inst);
        inst->flags |= INST_IN_DEACTIVATED_LIST;
        deactivatedInstances.Append(inst);
      }
      if (current) {
        InstanceIdMap::Insert(inst->id, inst);
        Layer_AddInstance(this, inst);
      }
    }
  }
  return in.ok;
}
