/*
 * Keeps graphics state as wanted values and sends only the differences to the device state block.
 * Setters such as RenderState_SetFog and RenderState_SetRepeat turn a drawing choice into wanted
 * values, and RenderState_Flush later hands over the dirty ones and records them as applied. A
 * separate set of switches remembers choices that single states cannot give back, such as a wish
 * for depth testing while 3-D mode is off. RenderState_Reapply uses them to rebuild the whole
 * state once the device block has been initialised again.
 */
#include "gfx/render_state.h"

#include "core/console.h"
#include "gfx/device_state.h"
#include "gfx/display.h"
#include "gfx/device_texture.h"
#include "gfx/vertex_batch.h"

RenderStateCache g_RenderStates;

namespace {

struct Switches {
  bool perspective = true;
  // The caller's wish alone; RS_ZENABLE becomes 1 only when mode3d is true as well.
  bool depthWish = true;
  bool mode3d = false;
  bool interpolation[kSamplerStages] = {true, true, true, true, true, true, true, true};
  bool repeat[kSamplerStages] = {};
  bool fogEnabled = false;
  uint32_t fogColour = 0;
  float fogStart = 0.0f, fogEnd = 1.0f;
};
Switches g_sw;

const uint32_t kRenderDefaults[kRenderStateCount] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, 0 /* 17: 0.0f */, 0x3F800000 /* 18: 1.0f */,
    0, 0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6};
const uint32_t kSamplerDefaults[kSamplerKinds] = {1, 1, 1, 1, 1, 0 /* 0.0f */, 0x41800000 /* 16.0f */,
                                                  0 /* 0.0f */, 16, 2};

// The position is the state id, so entries cannot be inserted or moved. Null marks a state without
// a key.
const char* const kRenderKeys[kRenderStateCount] = {
    nullptr,          "ztestenable",   nullptr,        nullptr,        "zwriteenable", "alphatestenable",
    "srcblend",       "destblend",     "cullmode",     "zfunc",        "alphatestref", "alphatestfunc",
    "blendenable",    "fogenable",     nullptr,        "fogcolor",     nullptr,        "fogstart",
    "fogend",         nullptr,         nullptr,        nullptr,        nullptr,        nullptr,
    "colorwriteenable", nullptr,       nullptr,        nullptr,        nullptr,        nullptr,
    nullptr,          nullptr,         nullptr,        "sepalphaenable", "srcblendalpha", "destblendalpha"};
const char* const kSamplerKeys[kSamplerKinds] = {"magfilter", "minfilter", "addressu", "addressv", "mipfilter",
                                                 "mipmip",    "maxmip",    "mipbias",  "maxaniso", "mipenable"};

void recomputeAny(RenderStateCache& c) {
  // The sampler words fold into a single 1 because their bits number other states than the render
  // mask, so anyDirty serves only as a test against zero.
  c.anyDirty = c.renderDirty | ((c.samplerDirty[0] | c.samplerDirty[1]) ? 1u : 0u);
}

}  // namespace

const char* RenderState_KeyName(int32_t id) {
  return (id >= 0 && id < kRenderStateCount) ? kRenderKeys[id] : nullptr;
}
const char* RenderState_SamplerKeyName(int32_t kind) {
  return (kind >= 0 && kind < kSamplerKinds) ? kSamplerKeys[kind] : nullptr;
}
uint32_t RenderState_Default(int32_t id) {
  return (id >= 0 && id < kRenderStateCount) ? kRenderDefaults[id] : 0;
}
uint32_t RenderState_SamplerDefault(int32_t kind) {
  return (kind >= 0 && kind < kSamplerKinds) ? kSamplerDefaults[kind] : 0;
}

void RenderState_InitDefaults(RenderStateCache& c) {
  g_sw.perspective = true;
  g_sw.depthWish = true;
  for (int i = 0; i < kSamplerStages; ++i) g_sw.interpolation[i] = true, g_sw.repeat[i] = false;
  g_sw.fogEnabled = false;
  g_sw.fogColour = 0;
  g_sw.fogStart = 0.0f;
  g_sw.fogEnd = 1.0f;
  // State 0 keeps whatever it held.
  for (int i = 1; i < kRenderStateCount; ++i) c.appliedRender[i] = kRenderDefaults[i];
  // The ten defaults repeat for each stage: entry 23 is stage 2, kind 3.
  for (int i = 0; i < kSamplerStateCount; ++i) c.appliedSampler[i] = kSamplerDefaults[i % kSamplerKinds];
  for (int i = 0; i < kRenderStateCount; ++i) c.wantedRender[i] = c.appliedRender[i];
  for (int i = 0; i < kSamplerStateCount; ++i) c.wantedSampler[i] = c.appliedSampler[i];
  // Wanted equals applied here, yet nothing has been sent to the device, so every bit is set by
  // hand to make the next flush send the full set.
  c.renderDirty = ~0ull;
  c.samplerDirty[0] = c.samplerDirty[1] = ~0ull;
  c.anyDirty = c.renderDirty | 1;
}

void RenderState_Set(RenderStateCache& c, int32_t id, uint32_t value) {
  if (id < 0 || id >= kRenderStateCount) return;
  // Leaving early also leaves the dirty bit alone, so a bit forced on by RenderState_InitDefaults
  // survives a repeated value.
  if (c.wantedRender[id] == value) return;
  uint64_t bit = 1ull << id;
  if (value != c.appliedRender[id]) c.renderDirty |= bit;
  else c.renderDirty &= ~bit;
  c.wantedRender[id] = value;
  recomputeAny(c);
}

void RenderState_SetSampler(RenderStateCache& c, int32_t stage, int32_t kind, uint32_t value) {
  if (stage < 0 || stage >= kSamplerStages || kind < 0 || kind >= kSamplerKinds) return;
  int i = stage * kSamplerKinds + kind;
  if (c.wantedSampler[i] == value) return;
  // The 80 sampler states need two words: stage 6, kind 5 is entry 65, which is bit 1 of word 1.
  uint64_t bit = 1ull << (i & 63);
  uint64_t& word = c.samplerDirty[i >> 6];
  if (value != c.appliedSampler[i]) word |= bit;
  else word &= ~bit;
  c.wantedSampler[i] = value;
  recomputeAny(c);
}

uint32_t RenderState_Get(const RenderStateCache& c, int32_t id) {
  return (id >= 0 && id < kRenderStateCount) ? c.wantedRender[id] : 0;
}
uint32_t RenderState_GetSampler(const RenderStateCache& c, int32_t stage, int32_t kind) {
  if (stage < 0 || stage >= kSamplerStages || kind < 0 || kind >= kSamplerKinds) return 0;
  return c.wantedSampler[stage * kSamplerKinds + kind];
}
uint32_t RenderState_GetAppliedSampler(const RenderStateCache& c, int32_t stage, int32_t kind) {
  if (stage < 0 || stage >= kSamplerStages || kind < 0 || kind >= kSamplerKinds) return 0;
  return c.appliedSampler[stage * kSamplerKinds + kind];
}

void RenderState_Flush(RenderStateCache& c) {
  if (c.renderDirty) {
    for (int i = 0; i < kRenderStateCount; ++i) {
      if (!(c.renderDirty & (1ull << i))) continue;
      DeviceState_SetRenderState(i, c.wantedRender[i]);
      // Later calls to RenderState_Set compare against this copy, so it must follow each value
      // sent.
      c.appliedRender[i] = c.wantedRender[i];
    }
    c.renderDirty = 0;
  }
  if (c.samplerDirty[0] | c.samplerDirty[1]) {
    for (int i = 0; i < kSamplerStateCount; ++i) {
      if (!(c.samplerDirty[i >> 6] & (1ull << (i & 63)))) continue;
      DeviceState_SetSamplerState(i / kSamplerKinds, i % kSamplerKinds, c.wantedSampler[i]);
      c.appliedSampler[i] = c.wantedSampler[i];
    }
    c.samplerDirty[0] = c.samplerDirty[1] = 0;
  }
  c.anyDirty = 0;
}

// Sends everything without comparing, for when the applied copies may no longer match the device
// block.
void RenderState_FlushAll(RenderStateCache& c) {
  c.renderDirty = ~0ull;
  c.samplerDirty[0] = c.samplerDirty[1] = ~0ull;
  c.anyDirty = ~0ull;
  RenderState_Flush(c);
}

void RenderState_Reapply() {
  if (!GR_D3D_Device) return;
  RenderStateCache& c = g_RenderStates;
  DeviceState_InitDefaults();
  RenderState_Set(c, RS_ALPHABLENDENABLE, 1);
  RenderState_UpdateDepthTest(g_sw.depthWish);
  // Both fog distances are whole numbers in the 16-bit range, so the cast back to integer loses
  // nothing.
  RenderState_SetFog(g_sw.fogEnabled, g_sw.fogColour, static_cast<int32_t>(g_sw.fogStart),
                     static_cast<int32_t>(g_sw.fogEnd));
  DeviceTexture_SetStage(0, nullptr);
  // Filtering is taken from the display flags, not from g_sw.interpolation, which this call
  // overwrites.
  RenderState_SetInterpolation((Display_Flags() & 0x8) != 0);
  VertexBatch_Flush();
  // Stage 0 can speak for all stages because RenderState_SetRepeat writes the same value to each.
  RenderState_SetRepeat(g_sw.repeat[0]);
  // The setters above skip values that look unchanged, but after DeviceState_InitDefaults the
  // applied copies say nothing sure about the block. Marking all bits forces a full resend.
  c.renderDirty = ~0ull;
  c.samplerDirty[0] = c.samplerDirty[1] = ~0ull;
  c.anyDirty = ~0ull;
  RenderState_Flush(c);
}

void RenderState_PushStack(RenderStateCache& c) {
  // With 32 entries in use a further push is logged and saves nothing.
  if (c.depth >= kGpuStateStackDepth) {
    DebugConsole->WriteFormatted("GPU state stack has run out of space\n");
    return;
  }
  auto& e = c.stack[c.depth];
  for (int i = 0; i < kRenderStateCount; ++i) e.render[i] = c.wantedRender[i];
  for (int i = 0; i < kSamplerStateCount; ++i) e.sampler[i] = c.wantedSampler[i];
  ++c.depth;
}

void RenderState_PopStack(RenderStateCache& c) {
  if (c.depth > 0) --c.depth;
  else DebugConsole->WriteFormatted("Attempting to drop below bottom of GPU state stack\n");
  const auto& e = c.stack[c.depth];
  // Restoring through the setters, not by copying arrays, compares each value with the applied
  // one, so a state changed and restored between two flushes sends nothing.
  for (int i = 0; i < kRenderStateCount; ++i) RenderState_Set(c, i, e.render[i]);
  for (int i = 0; i < kSamplerStateCount; ++i)
    RenderState_SetSampler(c, i / kSamplerKinds, i % kSamplerKinds, e.sampler[i]);
}

// The alpha factors follow the colour factors, so any separate alpha factors set before are
// overwritten.
void RenderState_SetBlend(uint32_t source, uint32_t dest) {
  RenderState_Set(g_RenderStates, RS_SRCBLEND, source);
  RenderState_Set(g_RenderStates, RS_SRCBLENDALPHA, source);
  RenderState_Set(g_RenderStates, RS_DESTBLEND, dest);
  RenderState_Set(g_RenderStates, RS_DESTBLENDALPHA, dest);
}

void RenderState_SetBlendPreset(int32_t preset) {
  switch (preset) {
    case 1: RenderState_SetBlend(5, 2); break;
    case 2: RenderState_SetBlend(5, 4); break;
    case 3: RenderState_SetBlend(1, 4); break;
    // Preset 0 and unknown numbers land here, on the same pair that kRenderDefaults holds.
    default: RenderState_SetBlend(5, 6); break;
  }
}

void RenderState_SetLighting(bool on) {
  RenderState_Set(g_RenderStates, RS_LIGHTING, on ? 1 : 0);
}

void RenderState_SetInterpolation(bool on) {
  for (int s = 0; s < kSamplerStages; ++s) {
    g_sw.interpolation[s] = on;
    RenderState_SetSampler(g_RenderStates, s, SS_MAGFILTER, on ? 1 : 0);
    RenderState_SetSampler(g_RenderStates, s, SS_MINFILTER, on ? 1 : 0);
  }
}

bool RenderState_GetInterpolation() {
  return g_sw.interpolation[0];
}

void RenderState_SetRepeat(bool on) {
  for (int s = 0; s < kSamplerStages; ++s) {
    g_sw.repeat[s] = on;
    // The value is inverted: repeat on gives 0, and repeat off gives 1, the default address value.
    RenderState_SetSampler(g_RenderStates, s, SS_ADDRESSU, on ? 0 : 1);
    RenderState_SetSampler(g_RenderStates, s, SS_ADDRESSV, on ? 0 : 1);
  }
}

bool RenderState_GetRepeat(int32_t stage) {
  return stage >= 0 && stage < kSamplerStages && g_sw.repeat[stage];
}

void RenderState_SetFog(bool enabled, uint32_t colour, int32_t start, int32_t end) {
  // The cast to int16_t keeps the low 16 bits, so a start of 70000 becomes 4464.
  g_sw.fogStart = static_cast<float>(static_cast<int16_t>(start));
  g_sw.fogEnd = static_cast<float>(static_cast<int16_t>(end));
  g_sw.fogEnabled = enabled;
  // The top byte is forced to 0xFF whatever the caller passes: 0x12345678 is stored as 0xFF345678.
  g_sw.fogColour = (colour & 0xFFFFFFu) | 0xFF000000u;
  RenderStateCache& c = g_RenderStates;
  if (enabled) {
    RenderState_Set(c, RS_FOGENABLE, 1);
    RenderState_Set(c, RS_FOGTABLEMODE, 3);
  } else {
    // Switching fog off leaves the table mode as it was; colour and distances are still updated
    // below.
    RenderState_Set(c, RS_FOGENABLE, 0);
  }
  RenderState_Set(c, RS_FOGCOLOR, g_sw.fogColour);
  // The cache stores 32-bit words, so floats go in as bit patterns: 1.0f is 0x3F800000.
  RenderState_Set(c, RS_FOGSTART, FloatBits(g_sw.fogStart));
  RenderState_Set(c, RS_FOGEND, FloatBits(g_sw.fogEnd));
}

void RenderState_UpdateDepthTest(bool on) {
  g_sw.depthWish = on;
  RenderState_Set(g_RenderStates, RS_ZENABLE, (on && g_sw.mode3d) ? 1 : 0);
}

int32_t RenderState_Serialise(const RenderStateCache& c, uint8_t* out) {
  // State 1 goes to byte 0 and state 35 to byte 136, so out needs room for 140 bytes.
  for (int i = 1; i < kRenderStateCount; ++i) __builtin_memcpy(out + (i - 1) * 4, &c.wantedRender[i], 4);
  return 35;
}

void Gfx_SetPerspectiveFlag(bool on) {
  g_sw.perspective = on;
}
bool Gfx_GetPerspectiveFlag() {
  return g_sw.perspective;
}
void Gfx_Set3DMode(bool on) {
  // Only the flag changes; RS_ZENABLE follows at the next RenderState_UpdateDepthTest.
  g_sw.mode3d = on;
}
bool Gfx_Get3DMode() {
  return g_sw.mode3d;
}
