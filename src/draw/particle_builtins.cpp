// The particle built-ins: thin wrappers over the particle tables, the drawing and the effects.
#include <iterator>

#include "core/value_ops.h"
#include "draw/particles.h"
#include "script/builtins_rows.h"
#include "world/game_header.h"
#include "world/layers.h"
#include "world/room.h"

namespace {

// One signature for every handler, so that the row tables below can hold them all. Handlers index
// args directly and rely on the count in their row; only F_PartSystemCreateLayer looks at argc.
#define BI(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

float F(const RValue* a, int i) {
  return RValue_ArgFloat(a, i);
}
int32_t I(const RValue* a, int i) {
  return RValue_ArgInt32(a, i);
}
bool B(const RValue* a, int i) {
  return RValue_ArgBool(a, i);
}
// Only handlers that call this write a result; the plain setters leave result as they received it.
void Real(RValue& r, double v) {
  Builtin_SetReal(r, v);
}

// The layer named by a text, else by id, in the layer built-ins' target room.
CRoomLayer* argLayer(const RValue* args, int i) {
  // No target room gives null, the same answer callers must expect from a failed lookup, so test
  // the pointer before reading its id.
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return nullptr;
  // The kind of the value decides, not its content: the text "12" is looked up as a layer name,
  // while the number 12 is looked up as an id.
  if (args[i].Kind() == VALUE_STRING) return Layer_FindByName(room, RValue_ArgString(args, i));
  return Layer_Get(room, I(args, i));
}

// Finds the particle type whose id is argument 0. Each setter tests the pointer, so a null lookup
// turns the call into a no-op.
PartType* T(const RValue* a) {
  return PartType_Get(I(a, 0));
}

// ---- types ----
BI(F_PartTypeCreate) { Real(result, PartType_Create()); }
BI(F_PartTypeDestroy) { PartType_Destroy(I(args, 0)); }
BI(F_PartTypeExists) { Real(result, PartType_Exists(I(args, 0)) ? 1 : 0); }
BI(F_PartTypeClear) { PartType_Clear(I(args, 0)); }
BI(F_PartTypeShape) {
  if (PartType* t = T(args)) {
    t->shape = I(args, 1);
    // Choosing a shape drops a sprite set earlier. The reverse does not hold: F_PartTypeSprite
    // leaves shape as it was, so the later of the two calls decides whether a sprite is set.
    t->sprite = -1;
  }
}
BI(F_PartTypeSprite) {
  if (PartType* t = T(args)) {
    t->sprite = I(args, 1);
    t->animate = B(args, 2);
    t->stretch = B(args, 3);
    t->randomFrame = B(args, 4);
  }
}
// The limits are stored as passed, with no ordering or clamping; the life, speed, direction and
// orientation setters do the same.
BI(F_PartTypeSize) {
  if (PartType* t = T(args)) {
    t->sizeMin = F(args, 1);
    t->sizeMax = F(args, 2);
    t->sizeIncrement = F(args, 3);
    t->sizeWiggle = F(args, 4);
  }
}
BI(F_PartTypeScale) {
  if (PartType* t = T(args)) {
    t->xScale = F(args, 1);
    t->yScale = F(args, 2);
  }
}
BI(F_PartTypeLife) {
  if (PartType* t = T(args)) {
    t->lifeMin = I(args, 1);
    t->lifeMax = I(args, 2);
  }
}
BI(F_PartTypeStep) {
  if (PartType* t = T(args)) {
    t->stepNumber = I(args, 1);
    // The other type is kept as a plain id and is not looked up here, so this call succeeds
    // whether or not that type exists. F_PartTypeDeath works alike.
    t->stepType = I(args, 2);
  }
}
BI(F_PartTypeDeath) {
  if (PartType* t = T(args)) {
    t->deathNumber = I(args, 1);
    t->deathType = I(args, 2);
  }
}
BI(F_PartTypeSpeed) {
  if (PartType* t = T(args)) {
    t->speedMin = F(args, 1);
    t->speedMax = F(args, 2);
    t->speedIncrement = F(args, 3);
    t->speedWiggle = F(args, 4);
  }
}
BI(F_PartTypeDirection) {
  if (PartType* t = T(args)) {
    t->directionMin = F(args, 1);
    t->directionMax = F(args, 2);
    t->directionIncrement = F(args, 3);
    t->directionWiggle = F(args, 4);
  }
}
BI(F_PartTypeOrientation) {
  if (PartType* t = T(args)) {
    t->orientationMin = F(args, 1);
    t->orientationMax = F(args, 2);
    t->orientationIncrement = F(args, 3);
    t->orientationWiggle = F(args, 4);
    t->orientationRelative = B(args, 5);
  }
}
BI(F_PartTypeGravity) {
  if (PartType* t = T(args)) {
    t->gravityAmount = F(args, 1);
    t->gravityDirection = F(args, 2);
  }
}
// Shared by the six colour setters: stores the mode, then copies n values from argument 1 onward,
// so the caller's row must allow n + 1 arguments. With n = 6 it reads args[1] to args[6] and fills
// colour[0] to colour[5]. Entries from n up keep their old values, so code reading the colours
// must go by colourMode to know which ones count.
void setColours(const RValue* args, int32_t mode, int n) {
  PartType* t = T(args);
  if (!t) return;
  t->colourMode = mode;
  for (int i = 0; i < n; ++i) t->colour[i] = I(args, 1 + i);
}
// The modes are 0, 1 and 2 for one, two and three colours, 3 for RGB, 4 for HSV and 5 for a mix.
// They are stored in the type, so a change here must be matched wherever colourMode is read.
BI(F_PartTypeColourMix) { setColours(args, 5, 2); }
// Six plain numbers rather than packed colours; HSV uses the same slots, and only the mode tells
// the two apart.
BI(F_PartTypeColourRGB) { setColours(args, 3, 6); }
BI(F_PartTypeColourHSV) { setColours(args, 4, 6); }
BI(F_PartTypeColour1) { setColours(args, 0, 1); }
BI(F_PartTypeColour2) { setColours(args, 1, 2); }
BI(F_PartTypeColour3) { setColours(args, 2, 3); }
BI(F_PartTypeAlpha1) {
  // All three points get the one value, so no alpha from an earlier two or three point call
  // survives.
  if (PartType* t = T(args)) t->alphaStart = t->alphaMiddle = t->alphaEnd = F(args, 1);
}
BI(F_PartTypeAlpha2) {
  if (PartType* t = T(args)) {
    t->alphaStart = F(args, 1);
    t->alphaEnd = F(args, 2);
    // The middle is set halfway, so the three points lie on a straight line: 1 and 0 give 0.5.
    // Leaving it out would keep the middle of an earlier call.
    t->alphaMiddle = (t->alphaStart + t->alphaEnd) / 2;
  }
}
BI(F_PartTypeAlpha3) {
  if (PartType* t = T(args)) {
    t->alphaStart = F(args, 1);
    t->alphaMiddle = F(args, 2);
    t->alphaEnd = F(args, 3);
  }
}
BI(F_PartTypeBlend) {
  if (PartType* t = T(args)) t->additive = B(args, 1);
}

// ---- systems ----
BI(F_PartSystemCreate) { Real(result, PartSystem_Create(-1, true)); }
BI(F_PartSystemCreateLayer) {
  CRoomLayer* layer = argLayer(args, 0);
  // argc is tested first so that a call with one argument does not read args[1]. The default here
  // is false, whereas part_system_create passes true.
  bool persistent = argc > 1 && B(args, 1);
  // Without a layer no system is made and the script gets -1.
  Real(result, layer ? PartSystem_Create(layer->id, persistent) : -1);
}
BI(F_PartSystemDestroy) { PartSystem_Destroy(I(args, 0)); }
BI(F_PartSystemExists) { Real(result, PartSystem_Exists(I(args, 0)) ? 1 : 0); }
BI(F_PartSystemClear) { PartSystem_Reset(I(args, 0)); }
BI(F_PartSystemDrawOrder) { PartSystem_SetDrawOrder(I(args, 0), B(args, 1)); }
BI(F_PartSystemDepth) { PartSystem_SetDepth(I(args, 0), F(args, 1)); }
BI(F_PartSystemPosition) { PartSystem_SetPosition(I(args, 0), F(args, 1), F(args, 2)); }
BI(F_PartSystemAutomaticUpdate) { PartSystem_SetAutoUpdate(I(args, 0), B(args, 1)); }
BI(F_PartSystemAutomaticDraw) { PartSystem_SetAutoDraw(I(args, 0), B(args, 1)); }
BI(F_PartSystemUpdate) { PartSystem_Update(I(args, 0)); }
BI(F_PartSystemDrawit) { PartSystem_DrawIt(I(args, 0)); }
BI(F_PartSystemGetLayer) { Real(result, PartSystem_GetLayer(I(args, 0))); }
BI(F_PartSystemLayer) {
  int32_t id = I(args, 0);
  // When no layer is found the system stays where it is. The argument may be a name or an id, but
  // the system is handed the id.
  if (CRoomLayer* layer = argLayer(args, 1)) PartSystem_SetLayer(id, layer->id);
  // The result is -1 in both cases, so a script cannot tell from it whether the system moved.
  Real(result, -1);
}

// ---- particles and emitters ----
BI(F_PartParticlesCreate) { PartParticles_Create(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4)); }
// Takes one more integer than part_particles_create, whose first four arguments it shares in type
// and order.
BI(F_PartParticlesCreateColour) {
  PartParticles_CreateColour(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4), I(args, 5));
}
BI(F_PartParticlesClear) { PartSystem_ClearParticles(I(args, 0)); }
BI(F_PartParticlesCount) { Real(result, PartSystem_ParticleCount(I(args, 0))); }
BI(F_PartEmitterCreate) { Real(result, PartEmitter_Create(I(args, 0))); }
// From here on an emitter is named by two ids: the one given to part_emitter_create and the one
// that call returned.
BI(F_PartEmitterDestroy) { PartEmitter_Destroy(I(args, 0), I(args, 1)); }
BI(F_PartEmitterDestroyAll) { PartEmitter_DestroyAll(I(args, 0)); }
BI(F_PartEmitterExists) { Real(result, PartEmitter_Exists(I(args, 0), I(args, 1)) ? 1 : 0); }
BI(F_PartEmitterClear) { PartEmitter_Clear(I(args, 0), I(args, 1)); }
BI(F_PartEmitterRegion) {
  PartEmitter_SetRegion(I(args, 0), I(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6),
                        I(args, 7));
}
BI(F_PartEmitterBurst) { PartEmitter_Burst(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }
BI(F_PartEmitterStream) { PartEmitter_SetStream(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }

// ---- effects ----
BI(F_EffectCreateBelow) { Effects_Create(true, I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4)); }
// Differs from the handler above only in the first flag: true is below, false is above.
BI(F_EffectCreateAbove) { Effects_Create(false, I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4)); }
BI(F_EffectClear) { Effects_Clear(); }

#undef BI

// Each row holds the script name, the handler and the argument count, which is one more than the
// highest index the handler reads: part_type_orientation reads up to args[5] and so has 6. Raise
// the count whenever a handler reads a further argument. The color and colour spellings share a
// handler, so their rows must change together.
const BuiltinRow kTypeAndSystemRows[] = {
    {"part_type_create", F_PartTypeCreate, 0},
    {"part_type_destroy", F_PartTypeDestroy, 1},
    {"part_type_exists", F_PartTypeExists, 1},
    {"part_type_clear", F_PartTypeClear, 1},
    {"part_type_shape", F_PartTypeShape, 2},
    {"part_type_sprite", F_PartTypeSprite, 5},
    {"part_type_size", F_PartTypeSize, 5},
    {"part_type_scale", F_PartTypeScale, 3},
    {"part_type_life", F_PartTypeLife, 3},
    {"part_type_step", F_PartTypeStep, 3},
    {"part_type_death", F_PartTypeDeath, 3},
    {"part_type_speed", F_PartTypeSpeed, 5},
    {"part_type_direction", F_PartTypeDirection, 5},
    {"part_type_orientation", F_PartTypeOrientation, 6},
    {"part_type_gravity", F_PartTypeGravity, 3},
    {"part_type_color_mix", F_PartTypeColourMix, 3},
    {"part_type_color_rgb", F_PartTypeColourRGB, 7},
    {"part_type_color_hsv", F_PartTypeColourHSV, 7},
    {"part_type_color1", F_PartTypeColour1, 2},
    {"part_type_color2", F_PartTypeColour2, 3},
    {"part_type_color3", F_PartTypeColour3, 4},
    {"part_type_colour_mix", F_PartTypeColourMix, 3},
    {"part_type_colour_rgb", F_PartTypeColourRGB, 7},
    {"part_type_colour_hsv", F_PartTypeColourHSV, 7},
    {"part_type_colour1", F_PartTypeColour1, 2},
    {"part_type_colour2", F_PartTypeColour2, 3},
    {"part_type_colour3", F_PartTypeColour3, 4},
    {"part_type_alpha1", F_PartTypeAlpha1, 2},
    {"part_type_alpha2", F_PartTypeAlpha2, 3},
    {"part_type_alpha3", F_PartTypeAlpha3, 4},
    {"part_type_blend", F_PartTypeBlend, 2},
    {"part_system_create", F_PartSystemCreate, 0},
    {"part_system_destroy", F_PartSystemDestroy, 1},
    {"part_system_exists", F_PartSystemExists, 1},
    {"part_system_clear", F_PartSystemClear, 1},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2},
    {"part_system_depth", F_PartSystemDepth, 2},
    {"part_system_position", F_PartSystemPosition, 3},
    {"part_system_automatic_update", F_PartSystemAutomaticUpdate, 2},
    {"part_system_automatic_draw", F_PartSystemAutomaticDraw, 2},
    {"part_system_update", F_PartSystemUpdate, 1},
    {"part_system_drawit", F_PartSystemDrawit, 1},
};

// Only in data files whose rooms are made of layers.
const BuiltinRow kLayerRows[] = {
    {"part_system_create_layer", F_PartSystemCreateLayer, 2},
    {"part_system_get_layer", F_PartSystemGetLayer, 1},
    {"part_system_layer", F_PartSystemLayer, 2},
};

// Kept apart from the first table because the layer rows, when present, are registered between the
// two.
const BuiltinRow kParticleAndEffectRows[] = {
    {"part_particles_create", F_PartParticlesCreate, 5},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6},
    {"part_particles_clear", F_PartParticlesClear, 1},
    {"part_particles_count", F_PartParticlesCount, 1},
    {"part_emitter_create", F_PartEmitterCreate, 1},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1},
    {"part_emitter_exists", F_PartEmitterExists, 2},
    {"part_emitter_clear", F_PartEmitterClear, 2},
    {"part_emitter_region", F_PartEmitterRegion, 8},
    {"part_emitter_burst", F_PartEmitterBurst, 4},
    {"part_emitter_stream", F_PartEmitterStream, 4},
    {"effect_create_below", F_EffectCreateBelow, 5},
    {"effect_create_above", F_EffectCreateAbove, 5},
    {"effect_clear", F_EffectClear, 0},
};

}  // namespace

// Reads the game header to choose the rows, so the header must be filled in before this runs.
void Particle_RegisterBuiltins() {
  // Checks the table sizes at compile time: 42 + 3 + 16 = 61. Adding or removing a row means
  // changing this number too. The layer rows count here even when they are not registered, in
  // which case 58 rows go in.
  static_assert(std::size(kTypeAndSystemRows) + std::size(kLayerRows) + std::size(kParticleAndEffectRows) == 61);
  Builtin_AddRows(kTypeAndSystemRows);
  if (GameHeader().layered()) Builtin_AddRows(kLayerRows);
  Builtin_AddRows(kParticleAndEffectRows);
}
