// The render-state cache: 36 render states and 8 stages x 10 sampler states, each with the value
// wanted now and the value last handed to the device state block, and dirty bits for the
// difference. Values use the older interface's numbering (blend 1 zero .. 15 inverse blend
// factor, comparison 1 never .. 8 always). Only wanted values are stacked by the GPU state stack.
//
// Dirty rule: setting a wanted value marks the state dirty when it differs from the applied one
// and clean when it equals it, so a change and a change back send nothing. anyDirty is the
// render mask OR 1 when any sampler bit is set: the batcher tests it with one comparison.
#pragma once

#include <cstdint>

constexpr int kRenderStateCount = 36;
constexpr int kSamplerStages = 8;
constexpr int kSamplerKinds = 10;
constexpr int kSamplerStateCount = kSamplerStages * kSamplerKinds;
constexpr int kGpuStateStackDepth = 32;

struct RenderStateCache {
  uint64_t renderDirty = 0;
  uint64_t samplerDirty[2] = {0, 0};
  uint32_t appliedRender[kRenderStateCount] = {};
  uint32_t appliedSampler[kSamplerStateCount] = {};
  uint32_t wantedRender[kRenderStateCount] = {};
  uint32_t wantedSampler[kSamplerStateCount] = {};
  uint64_t anyDirty = 0;
  struct Entry {
    uint32_t render[kRenderStateCount];
    uint32_t sampler[kSamplerStateCount];
  } stack[kGpuStateStackDepth] = {};
  int32_t depth = 0;
};

// Render state ids used by name.
enum RenderStateId : int32_t {
  RS_ZENABLE = 1,
  RS_FILLMODE = 2,
  RS_ZWRITEENABLE = 4,
  RS_ALPHATESTENABLE = 5,
  RS_SRCBLEND = 6,
  RS_DESTBLEND = 7,
  RS_CULLMODE = 8,
  RS_ZFUNC = 9,
  RS_ALPHAREF = 10,
  RS_ALPHAFUNC = 11,
  RS_ALPHABLENDENABLE = 12,
  RS_FOGENABLE = 13,
  RS_FOGCOLOR = 15,
  RS_FOGTABLEMODE = 16,
  RS_FOGSTART = 17,
  RS_FOGEND = 18,
  RS_LIGHTING = 21,
  RS_COLORWRITEENABLE = 24,
  RS_STENCILENABLE = 25,
  RS_STENCILFAIL = 26,
  RS_STENCILZFAIL = 27,
  RS_STENCILPASS = 28,
  RS_STENCILFUNC = 29,
  RS_STENCILREF = 30,
  RS_STENCILMASK = 31,
  RS_STENCILWRITEMASK = 32,
  RS_SEPARATEALPHABLENDENABLE = 33,
  RS_SRCBLENDALPHA = 34,
  RS_DESTBLENDALPHA = 35,
};

enum SamplerKind : int32_t {
  SS_MAGFILTER = 0,
  SS_MINFILTER = 1,
  SS_ADDRESSU = 2,
  SS_ADDRESSV = 3,
  SS_MIPFILTER = 4,
  SS_MINMIP = 5,
  SS_MAXMIP = 6,
  SS_MIPBIAS = 7,
  SS_MAXANISO = 8,
  SS_MIPENABLE = 9,
};

extern RenderStateCache g_RenderStates;

// The gpu_get_state / gpu_set_state key of a render state, or null; of a sampler kind (the
// built-in adds the stage number).
const char* RenderState_KeyName(int32_t id);
const char* RenderState_SamplerKeyName(int32_t kind);
// Default value of a render state / sampler kind.
uint32_t RenderState_Default(int32_t id);
uint32_t RenderState_SamplerDefault(int32_t kind);

void RenderState_InitDefaults(RenderStateCache& c);
void RenderState_Set(RenderStateCache& c, int32_t id, uint32_t value);
void RenderState_SetSampler(RenderStateCache& c, int32_t stage, int32_t kind, uint32_t value);
uint32_t RenderState_Get(const RenderStateCache& c, int32_t id);
uint32_t RenderState_GetSampler(const RenderStateCache& c, int32_t stage, int32_t kind);
uint32_t RenderState_GetAppliedSampler(const RenderStateCache& c, int32_t stage, int32_t kind);
void RenderState_Flush(RenderStateCache& c);
void RenderState_FlushAll(RenderStateCache& c);
void RenderState_Reapply();
void RenderState_PushStack(RenderStateCache& c);
void RenderState_PopStack(RenderStateCache& c);
void RenderState_SetBlend(uint32_t source, uint32_t dest);
void RenderState_SetBlendPreset(int32_t preset);
void RenderState_SetLighting(bool on);
void RenderState_SetInterpolation(bool on);
bool RenderState_GetInterpolation();
void RenderState_SetRepeat(bool on);
bool RenderState_GetRepeat(int32_t stage);
void RenderState_SetFog(bool enabled, uint32_t colour, int32_t start, int32_t end);
void RenderState_UpdateDepthTest(bool on);
// Writes the wanted values of states 1 to 35 (35 x 4 bytes); returns 35.
int32_t RenderState_Serialise(const RenderStateCache& c, uint8_t* out);
void Gfx_SetPerspectiveFlag(bool on);
bool Gfx_GetPerspectiveFlag();
// The room drawing's 3-D mode flag (also read by the view code).
void Gfx_Set3DMode(bool on);
bool Gfx_Get3DMode();

inline uint32_t FloatBits(float f) {
  uint32_t u;
  __builtin_memcpy(&u, &f, 4);
  return u;
}
inline float BitsFloat(uint32_t u) {
  float f;
  __builtin_memcpy(&f, &u, 4);
  return f;
}
