// Drawing particle systems, the legacy depth walk's queries and the systems' room-layer elements.
#include <cmath>
#include <string>
#include <vector>

#include "draw/colour.h"
#include "draw/draw_state.h"
#include "draw/embedded_images.h"
#include "draw/particles.h"
#include "draw/sprite.h"
#include "draw/sprite_draw.h"
#include "draw/sprite_table.h"
#include "draw/texture_groups.h"
#include "gfx/device_texture.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "world/game_header.h"
#include "world/layers.h"
#include "world/particle_hooks.h"
#include "world/room.h"

namespace {

// Only the embedded-image path and drawShapeQuad work in radians; angles are otherwise kept in
// degrees.
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
// Returned by the depth queries when no system qualifies, which ends a caller's walk. A system at
// this depth or lower is never reported.
constexpr float kNoDepth = -1e9f;

// Indexed by shape number, so the order must match both PartType's shape and the cases in
// pixelValue: 4 is the star, 13 the snowflake.
const char* const kShapeNames[kParticleShapeCount] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"};

// Owned here: shapeTexture fills a slot on first use and Particles_ReleaseShapeTextures frees it.
DeviceTexture* g_shapeTextures[kParticleShapeCount] = {};
// Borrowed from the embedded image entries and never freed here. A non-null slot takes precedence
// over the texture of the same shape.
const TexturePageRect* g_shapeImages[kParticleShapeCount] = {};
// Indexed by system slot. Particles_RoomEnd fills it and Particles_RoomStart uses it up; an empty
// name means the system is placed by depth.
std::vector<std::string> g_savedLayerNames;

bool layered() {
  return GameHeader().layered();
}

// Triangle wave for u from 0 up to 4: 0 gives -1, 2 gives 1, 3 gives 0. Callers pass a value
// modulo 16 divided by 4, so one swing takes 16 steps.
float tri(float u) {
  return (u > 2.0f ? 4.0f - u : u) - 1.0f;
}

// The caller must have checked the range of shape. A null result is not remembered, so the next
// call tries again.
DeviceTexture* shapeTexture(int32_t shape) {
  if (!g_shapeTextures[shape]) {
    EmbeddedImages_Ensure();
    g_shapeTextures[shape] = EmbeddedImage_CreateTexture(kEmbeddedShapeFirst + shape);
  }
  return g_shapeTextures[shape];
}

// Draws the 64 x 64 picture centred on the position, as two triangles of six separate vertices.
// word is the packed colour with alpha in its top byte.
void drawShapeQuad(DeviceTexture* tex, float px, float py, float xs, float ys, float angle, uint32_t word) {
  auto* v = static_cast<Vertex24*>(VertexBatch_Alloc(4, tex, 24, 6));
  if (!v) return;
  float cx = std::trunc(px), cy = std::trunc(py);
  float left = -32 * xs, right = 32 * xs, top = -32 * ys, bottom = 32 * ys;
  float x[4], y[4];
  // An angle this close to zero skips the trigonometry, so unrotated corners get no rounding from
  // it.
  if (std::fabs(angle) < 0.0001f) {
    x[0] = cx + left, y[0] = cy + top;
    x[1] = cx + right, y[1] = cy + top;
    x[2] = cx + right, y[2] = cy + bottom;
    x[3] = cx + left, y[3] = cy + bottom;
  } else {
    float a = angle * kDegToRad, c = std::cos(a), s = std::sin(a);
    const float dx[4] = {left, right, right, left}, dy[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i) {
      // Screen y grows downwards, so positive angles turn anticlockwise: at 90 degrees an offset
      // of (32, 0) becomes (0, -32).
      x[i] = cx + c * dx[i] + s * dy[i];
      y[i] = cy - s * dx[i] + c * dy[i];
    }
  }
  static const int order[6] = {0, 1, 2, 2, 3, 0};
  static const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
  float z = DrawState.depth;
  for (int i = 0; i < 6; ++i) {
    int k = order[i];
    v[i] = Vertex24{us[k], vs[k], word, x[k], y[k], z};
  }
}

CGameRoom* room() {
  return CurrentRoom;
}

// The element goes to the room's layer of that depth, made (unnamed) when there is none.
int32_t addAtDepth(CGameRoom* r, int32_t depth, CRoomLayerElement* e) {
  int32_t id = Layer_AddElementAtDepth(r, depth, e, false, false);
  if (id == -1) id = Layer_AddElementAtDepth(r, depth, e, false, true);
  // On success the layer holds the element; after both attempts fail nobody does, so it is deleted
  // here.
  if (id == -1) delete e;
  return id;
}

// A system of -1 leaves the element unbound until Particles_BindElement fills in the slot.
int32_t newElementAtDepth(CGameRoom* r, int32_t depth, int32_t system) {
  CRoomLayerParticles* e = Layer_NewParticleElement();
  e->systemId = system;
  return addAtDepth(r, depth, e);
}

int32_t newElementOnLayer(CGameRoom* r, CRoomLayer* layer, int32_t system) {
  CRoomLayerParticles* e = Layer_NewParticleElement();
  e->systemId = system;
  int32_t id = Layer_AddElement(r, layer, e, false);
  if (id == -1) delete e;
  return id;
}

// Rounds towards zero, so -0.5 and 0.5 both land at depth 0.
int32_t truncDepth(float depth) {
  return static_cast<int32_t>(depth);
}

}  // namespace

// ---- pictures ----

void Particles_CreateShapeTextures() {
  for (int32_t s = 0; s < kParticleShapeCount; ++s) shapeTexture(s);
}

void Particles_ReleaseShapeTextures() {
  for (DeviceTexture*& t : g_shapeTextures) {
    if (t) {
      // The batch must drop its reference before the texture is freed, or it would keep a dangling
      // pointer.
      VertexBatch_ForgetTexture(t);
      DeviceTexture_Free(t);
    }
    t = nullptr;
  }
}

void Particles_BindShapeImages() {
  for (int32_t s = 0; s < kParticleShapeCount; ++s) {
    const EmbeddedImageEntry* e = EmbeddedImage_Find(kShapeNames[s], true);
    // A name that is not found leaves null, and drawing falls back to the generated texture.
    g_shapeImages[s] = e ? e->page : nullptr;
  }
}

void Particles_ClearShapeImages() {
  for (const TexturePageRect*& p : g_shapeImages) p = nullptr;
}

// ---- drawing ----

void PartSystem_DrawRange(int32_t id, int32_t first, int32_t end, int32_t step) {
  PartSystem* s = PartSystem_Get(id);
  // A step of zero would never reach end.
  if (!s || step == 0) return;
  bool additive = false;
  for (int32_t i = first; i != end; i += step) {
    // The loop tests end only for equality, so this also stops a step that jumps past it.
    if (i < 0 || i >= s->count) break;
    const PartParticle& p = s->particles[size_t(i)];
    // A particle of a destroyed type is skipped; one that has no picture ends the pass.
    if (p.lifetime <= 0) break;
    // The lifetime check above also keeps the stretched frame's division below from dividing by
    // zero.
    const PartType* t = PartType_Get(p.type);
    if (!t) continue;
    CSprite* sprite = SpriteTable_At(t->sprite);
    if (sprite) {
      if (sprite->frameCount <= 0) break;
    } else if (t->shape < 0 || t->shape >= kParticleShapeCount) {
      break;
    }
    // Seed shifts the phase so particles do not swing together: age 6 and seed 1 give 8 / 4 = 2,
    // the full positive wiggle. Size counts the seed once instead of twice, so the two swings
    // differ in phase.
    float angle = p.angle + (t->orientationRelative ? p.direction : 0.0f) +
                  tri(float((p.age + 2 * p.seed) % 16) / 4.0f) * t->orientationWiggle;
    float size = p.size + tri(float((p.seed + p.age) % 16) / 4.0f) * t->sizeWiggle;
    float xs = size * t->xScale, ys = size * t->yScale;
    // The blend preset changes only where neighbouring particles differ, and is put back after the
    // loop, which each break also reaches.
    if (t->additive != additive) {
      RenderState_SetBlendPreset(t->additive ? 1 : 0);
      additive = t->additive;
    }
    float x = s->x + p.x, y = s->y + p.y;
    if (sprite) {
      int32_t frame;
      // Stretched animation spreads the frames over the life: age 15 of 30 with 8 frames gives
      // frame 4, plus the start frame. The product is 64-bit so it cannot overflow. Otherwise the
      // frame advances by one per unit of age and may pass frameCount.
      if (!t->animate)
        frame = p.startFrame;
      else if (t->stretch)
        frame = static_cast<int32_t>(int64_t(p.age) * sprite->frameCount / p.lifetime) + p.startFrame;
      else
        frame = p.startFrame + p.age;
      Sprite_RenderTransformed(*sprite, float(frame), x, y, xs, ys, angle, uint32_t(p.colour), p.alpha);
    } else if (const TexturePageRect* image = g_shapeImages[t->shape]) {
      // The origin (32, 32) is the centre of a 64 x 64 picture. This call takes radians, while the
      // sprite call above gets degrees.
      if (Emit.pageQuad) Emit.pageQuad(image, 32, 32, x, y, xs, ys, angle * kDegToRad, uint32_t(p.colour), p.alpha);
    } else if (DeviceTexture* tex = shapeTexture(t->shape)) {
      drawShapeQuad(tex, x, y, xs, ys, angle, (uint32_t(p.colour) & 0xFFFFFF) | (Alpha_ToByteTrunc(p.alpha) << 24));
    }
  }
  RenderState_SetBlendPreset(0);
}

void PartSystem_DrawIt(int32_t id) {
  PartSystem* s = PartSystem_Get(id);
  if (!s) return;
  // An empty system draws nothing either way: the ranges become 0 to 0 and -1 to -1.
  if (s->oldToNew)
    PartSystem_DrawRange(id, 0, s->count, 1);
  else
    PartSystem_DrawRange(id, s->count - 1, -1, -1);
}

// Respects autoDraw, which PartSystem_DrawIt ignores.
void PartSystem_Draw(int32_t id) {
  PartSystem* s = PartSystem_Get(id);
  if (s && s->autoDraw) PartSystem_DrawIt(id);
}

void PartSystems_DrawAtDepth(float depth) {
  for (int32_t i = 0; i < PartSystems_SlotCount(); ++i) {
    PartSystem* s = PartSystem_Get(i);
    // Systems sharing a depth are drawn in slot order.
    if (s && s->autoDraw && std::fabs(s->depth - depth) < 0.01f) PartSystem_DrawIt(i);
  }
}

float PartSystems_MaxDepth() {
  float best = kNoDepth;
  for (int32_t i = 0; i < PartSystems_SlotCount(); ++i) {
    PartSystem* s = PartSystem_Get(i);
    if (s && s->autoDraw && s->depth > best) best = s->depth;
  }
  return best;
}

// Starting from PartSystems_MaxDepth, repeated calls visit each distinct depth once: systems at
// 100, 50, 50 and -10 give 100, 50, -10, then kNoDepth. The strict comparison is what makes the
// walk end.
float PartSystems_NextDepthBelow(float depth) {
  float best = kNoDepth;
  for (int32_t i = 0; i < PartSystems_SlotCount(); ++i) {
    PartSystem* s = PartSystem_Get(i);
    if (s && s->autoDraw && s->depth < depth && s->depth > best) best = s->depth;
  }
  return best;
}

// ---- layers ----

int32_t Particles_MakeElement(int32_t layer, int32_t* layerDepth) {
  *layerDepth = 0;
  CGameRoom* current = room();
  if (layer == -1) {
    // Outside a room the system waits for the next room start to get its element.
    if (!current) return -2;
    return newElementAtDepth(current, 0, -1);
  }
  CGameRoom* target = Layer_GetTargetRoom();
  CRoomLayer* l = target ? Layer_Get(target, layer) : nullptr;
  if (!l) return -1;
  // A layer of another room cannot take an element for the current one, so the element goes to
  // depth 0 here and layerDepth stays 0.
  if (target != current) {
    if (!current) return -2;
    return newElementAtDepth(current, 0, -1);
  }
  *layerDepth = l->depth;
  return newElementOnLayer(current, l, -1);
}

void Particles_BindElement(int32_t elementId, int32_t system) {
  if (auto* e = Layer_As<CRoomLayerParticles>(Layer_FindElement(room(), elementId))) e->systemId = system;
}

// Leaves layerElement unchanged, so the caller must overwrite it afterwards.
void Particles_RemoveElement(PartSystem* s) {
  if (s->layerElement >= 0) Layer_RemoveElement(room(), s->layerElement, true, false);
}

void PartSystem_AttachToLayer(int32_t id) {
  PartSystem* s = PartSystem_Get(id);
  CGameRoom* r = room();
  if (!s || !r || !layered()) return;
  Particles_RemoveElement(s);
  s->layerElement = newElementAtDepth(r, truncDepth(s->depth), id);
}

void PartSystem_SetLayer(int32_t id, int32_t layer) {
  PartSystem* s = PartSystem_Get(id);
  if (!s || !layered()) return;
  Particles_RemoveElement(s);
  // Cleared before the lookups, so a missing layer or a different target room leaves the system
  // without an element, not with a stale id.
  s->layerElement = -1;
  CGameRoom* target = Layer_GetTargetRoom();
  if (!target) return;
  CRoomLayer* l = Layer_Get(target, layer);
  if (!l || target != room()) return;
  s->layerElement = newElementOnLayer(target, l, id);
  // The system's depth follows its layer only once the element is really there.
  if (s->layerElement != -1) s->depth = float(l->depth);
}

int32_t PartSystem_GetLayer(int32_t id) {
  PartSystem* s = PartSystem_Get(id);
  if (!s) return -1;
  CRoomLayer* l = nullptr;
  if (!Layer_FindElement(room(), s->layerElement, &l) || !l) return -1;
  return l->id;
}

void Particles_RoomEnd() {
  if (!layered()) return;
  CGameRoom* r = room();
  int32_t slots = PartSystems_SlotCount();
  g_savedLayerNames.assign(size_t(slots), std::string());
  for (int32_t i = 0; i < slots; ++i) {
    PartSystem* s = PartSystem_Get(i);
    if (!s) continue;
    bool found = false, dynamic = false;
    std::string name;
    if (s->layerElement != -1) {
      CRoomLayer* l = nullptr;
      // The layer's details are copied before the element is removed, while the lookup is still
      // possible.
      if (Layer_FindElement(r, s->layerElement, &l) && l) {
        found = true;
        dynamic = l->dynamic;
        name = l->name;
      }
      Layer_RemoveElement(r, s->layerElement, true, false);
      s->layerElement = -1;
    }
    // Destroyed only after its element is gone from the room.
    if (s->destroyAtRoomEnd) {
      PartSystem_Destroy(i);
      continue;
    }
    // Only named layers that are not dynamic are remembered; other systems return by depth.
    if (found && !dynamic && !name.empty()) g_savedLayerNames[size_t(i)] = name;
  }
}

void Particles_RoomStart() {
  if (!layered()) return;
  CGameRoom* r = room();
  if (!r) return;
  int32_t slots = PartSystems_SlotCount();
  // Systems may have been created since the room ended, or no room has ended yet, so the list is
  // grown to cover each slot.
  if (g_savedLayerNames.size() < size_t(slots)) g_savedLayerNames.resize(size_t(slots));
  for (int32_t i = 0; i < slots; ++i) {
    PartSystem* s = PartSystem_Get(i);
    // A system that already has an element keeps it.
    if (!s || s->layerElement != -1) continue;
    const std::string& name = g_savedLayerNames[size_t(i)];
    CRoomLayer* l = nullptr;
    if (!name.empty()) {
      l = Layer_FindByName(r, name.c_str());
      // When the new room lacks the remembered layer, one of that name is made at the system's
      // depth.
      if (!l) l = Layer_Create(r, truncDepth(s->depth), name.c_str());
    }
    s->layerElement = l ? newElementOnLayer(r, l, i) : newElementAtDepth(r, truncDepth(s->depth), i);
  }
  // The names serve one room change only.
  g_savedLayerNames.clear();
}
