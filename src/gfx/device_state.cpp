/*
 * Turns individually set render, sampler and light values into GPU state objects and constant
 * buffers. Setters only store a value in g_DeviceState and raise a dirty bit; DeviceState_Flush
 * later rebuilds and binds the groups whose bits are set, so many changes between two draws cost
 * one rebuild per group. Raw codes are kept as given and mapped to valid ones during the flush.
 * The GPU objects live in one shared set, and a single saved copy of the values serves Save and
 * Restore, so a Save has to come before its Restore.
 */
#include "gfx/device_state.h"

#include <cstring>

#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/gpu.h"
#include "gfx/view.h"
#include "script/builtins_matrix.h"
#include "world/game_header.h"

// Starts with all dirty bits set, so the first full flush with a device builds everything.
DeviceStateBlock g_DeviceState;

namespace {

// One slot, not a stack: a second Save overwrites the first. Lights, ambient and matrices are not
// part of it.
DeviceStateValues g_saved;

// Owned by this file and shared by whatever block is passed to DeviceState_Flush. Constant buffers
// are created once and refilled; state objects are replaced on change.
struct Objects {
  GpuBlendState* blend = nullptr;
  GpuDepthStencilState* depth = nullptr;
  GpuRasterizerState* raster = nullptr;
  GpuSamplerState* samplers[8] = {};
  GpuBuffer* matrices = nullptr;
  GpuBuffer* fogLighting = nullptr;
  GpuBuffer* lights = nullptr;
  GpuBuffer* pixel = nullptr;
};
Objects g_obj;

// Colour factors: 2 to 11, 14 and 15 keep their number; everything else is zero.
int32_t colourFactor(uint32_t f) {
  return ((f >= 2 && f <= 11) || f == 14 || f == 15) ? static_cast<int32_t>(f) : 1;
}
// Folds several codes into one, so 3 and 5 both give 5, and 7 and 9 both give 7. Codes not listed,
// such as 12 and 13, become 1 as in colourFactor.
int32_t alphaFactor(uint32_t f) {
  switch (f) {
    case 2: return 2;
    case 3: case 5: return 5;
    case 4: case 6: return 6;
    case 7: case 9: return 7;
    case 8: case 10: return 8;
    case 11: return 11;
    case 14: return 14;
    case 15: return 15;
    default: return 1;
  }
}
// Zero and anything above 7 become 8.
int32_t comparison(uint32_t c) {
  return (c >= 1 && c <= 7) ? static_cast<int32_t>(c) : 8;
}
// Zero and anything above 8 become 1.
int32_t stencilOp(uint32_t o) {
  return (o >= 2 && o <= 8) ? static_cast<int32_t>(o) : 1;
}

// memcpy lets the field sit at any byte offset without alignment or aliasing trouble.
void put32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}
void putF(uint8_t* p, float f) {
  std::memcpy(p, &f, 4);
}

// Creates the buffer on first use and refills it afterwards. The size counts only at creation, so
// each buffer must always be uploaded with the same one. If creation leaves it null, the next
// upload tries again.
void upload(GpuBuffer*& buffer, uint32_t size, const uint8_t* data) {
  if (!buffer) {
    GpuBufferDesc d;
    d.byteWidth = size;
    d.bindFlags = GPU_BIND_CONSTANT_BUFFER;
    GfxResult r = GR_D3D_Device->CreateBuffer(d, nullptr, &buffer);
    GFX_CHECK(r, "GR_D3D_Device->CreateBuffer");
    if (!buffer) return;
  }
  GR_D3D_Context->UpdateSubresource(buffer, nullptr, data);
}

// Red is in the low byte. The top byte is ignored and alpha is 1, so 0x00FF8000 gives 0, 0.502, 1,
// 1.
void colourToFloats(uint32_t colour, float out[4]) {
  out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
  out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  out[3] = 1.0f;
}

}  // namespace

// No setter in this file raises kDirtyMatrices, so code that changes a matrix has to raise it for
// the next flush to upload the new one.
void DeviceState_MarkDirty(uint32_t bits) {
  g_DeviceState.dirty |= bits;
}

// Resets only the fields named here; filters, fog, stencil and alpha test keep their values.
void DeviceState_InitDefaults() {
  DeviceStateValues& v = g_DeviceState.v;
  v.srcBlend = v.srcBlendAlpha = 2;
  v.destBlend = v.destBlendAlpha = 1;
  v.blendEnable = false;
  v.depthEnable = true;
  v.lighting = true;
  g_DeviceState.batcherLighting = true;
  v.cullMode = 0;
  v.fillMode = 3;
  // 0x3FFE covers blend up to the fog-and-lighting constants, leaving out matrices (0x1) and
  // lights (0x4000), which this function does not touch.
  g_DeviceState.dirty |= 0x3FFE;
}

// Ids without a case are ignored. The dirty bit is raised even when the value is unchanged.
void DeviceState_SetRenderState(int32_t id, uint32_t value) {
  DeviceStateValues& v = g_DeviceState.v;
  uint32_t& dirty = g_DeviceState.dirty;
  bool on = value != 0;
  switch (id) {
    case 1:
      v.depthEnable = on;
      // Outside layered mode, enabling or disabling depth drags depth writes along, so id 4 must
      // be set after id 1 to stick: 4 = 0 followed by 1 = 1 leaves writes on.
      if (!GameHeader().layered()) v.depthWrite = on;
      dirty |= kDirtyDepth;
      break;
    case 2: v.fillMode = value, dirty |= kDirtyRaster; break;
    case 4: v.depthWrite = on, dirty |= kDirtyDepth; break;
    case 5: v.alphaTest = on, dirty |= kDirtyPixelConsts; break;
    case 6: v.srcBlend = value, dirty |= kDirtyBlend; break;
    case 7: v.destBlend = value, dirty |= kDirtyBlend; break;
    case 8: v.cullMode = value, dirty |= kDirtyRaster; break;
    case 9: v.depthFunc = value, dirty |= kDirtyDepth; break;
    case 10: v.alphaRef = value, dirty |= kDirtyPixelConsts; break;
    case 12: v.blendEnable = on, dirty |= kDirtyBlend; break;
    // Both shader stages test the fog switch, so both constant buffers need refreshing.
    case 13: v.fogEnable = on, dirty |= kDirtyPixelConsts | kDirtyVertexConsts; break;
    case 15: v.fogColour = value, dirty |= kDirtyPixelConsts; break;
    // The value carries the bits of a float, not a number to convert: 0x3F800000 means 1.0.
    case 17: std::memcpy(&v.fogStart, &value, 4), dirty |= kDirtyVertexConsts; break;
    case 18: std::memcpy(&v.fogEnd, &value, 4), dirty |= kDirtyVertexConsts; break;
    case 21:
      v.lighting = on;
      g_DeviceState.batcherLighting = on;
      dirty |= kDirtyVertexConsts;
      break;
    case 24: v.colourWriteMask = value, dirty |= kDirtyBlend; break;
    case 25: v.stencilEnable = on, dirty |= kDirtyDepth; break;
    case 26: v.stencilFail = value, dirty |= kDirtyDepth; break;
    case 27: v.stencilDepthFail = value, dirty |= kDirtyDepth; break;
    case 28: v.stencilPass = value, dirty |= kDirtyDepth; break;
    case 29: v.stencilFunc = value, dirty |= kDirtyDepth; break;
    case 30: v.stencilRef = value, dirty |= kDirtyDepth; break;
    case 31: v.stencilReadMask = value, dirty |= kDirtyDepth; break;
    case 32: v.stencilWriteMask = value, dirty |= kDirtyDepth; break;
    case 34: v.srcBlendAlpha = value, dirty |= kDirtyBlend; break;
    case 35: v.destBlendAlpha = value, dirty |= kDirtyBlend; break;
    default: break;
  }
}

void DeviceState_SetSamplerState(int32_t stage, int32_t kind, uint32_t value) {
  if (stage < 0 || stage > 7) return;
  DeviceStateValues& v = g_DeviceState.v;
  float f;
  // Kinds 5 to 7 pass float bits in the integer; the others use the value itself.
  std::memcpy(&f, &value, 4);
  switch (kind) {
    case 0: v.magFilter[stage] = value; break;
    case 1: v.minFilter[stage] = value; break;
    case 2: v.addressU[stage] = value; break;
    case 3: v.addressV[stage] = value; break;
    case 4: v.mipFilter[stage] = value; break;
    case 5: v.minMip[stage] = f; break;
    case 6: v.maxMip[stage] = f; break;
    case 7: v.mipBias[stage] = f; break;
    case 8: v.maxAniso[stage] = value; break;
    default: return;
  }
  // With no texture on the stage the value is stored but nothing is marked, so it takes effect
  // when that stage's bit is next raised.
  if (DeviceTexture_StageTexture(stage)) g_DeviceState.dirty |= 0x10u << stage;
}

void DeviceState_BuildMatrices(uint8_t out[192]) {
  float m[16];
  Gfx_GetMatrix(2, m);
  std::memcpy(out, m, 64);
  Gfx_GetMatrix(3, m);
  std::memcpy(out + 64, m, 64);
  float p[16], wvp[16];
  Gfx_GetMatrix(1, p);
  // m still holds the world-view matrix fetched last, so matrix 3 must be read after matrix 2 and
  // not overwritten before this product.
  Matrix_Multiply(wvp, m, p);
  std::memcpy(out + 128, wvp, 64);
}

void DeviceState_BuildFogLighting(const DeviceStateBlock& b, uint8_t out[16]) {
  put32(out, b.v.lighting ? 1 : 0);
  put32(out + 4, b.v.fogEnable ? 1 : 0);
  putF(out + 8, b.v.fogStart);
  float range = b.v.fogEnd - b.v.fogStart;
  // An empty or reversed range gives 1 instead of a division by zero or a negative slope; 100 to
  // 300 gives 0.005.
  putF(out + 12, range > 0 ? 1.0f / range : 1.0f);
}

// Each light slot has an entry in both halves, but fills only the one matching its kind; the other
// gets the unused pattern. Point light 2 lands at 16 + 256 + 64 = 336.
void DeviceState_BuildLights(const DeviceStateBlock& b, uint8_t out[528]) {
  std::memcpy(out, b.ambient, 16);
  static const float kUnused[8] = {0, 1, 0, 1, 0, 0, 0, 0};
  for (int block = 0; block < 2; ++block) {
    for (int i = 0; i < 8; ++i) {
      uint8_t* e = out + 16 + block * 256 + i * 32;
      const DeviceLight& l = b.lights[i];
      if (l.enabled && l.kind == block) {
        float f[8] = {l.vector[0], l.vector[1], l.vector[2], l.range, l.colour[0], l.colour[1], l.colour[2], l.colour[3]};
        std::memcpy(e, f, 32);
      } else {
        std::memcpy(e, kUnused, 32);
      }
    }
  }
}

void DeviceState_BuildPixelConstants(const DeviceStateBlock& b, uint8_t out[32]) {
  // Also clears bytes 24 to 31, which no field below writes.
  std::memset(out, 0, 32);
  put32(out, b.v.fogEnable ? 1 : 0);
  putF(out + 4, static_cast<float>(b.v.fogColour & 0xFF) / 255.0f);
  putF(out + 8, static_cast<float>((b.v.fogColour >> 8) & 0xFF) / 255.0f);
  putF(out + 12, static_cast<float>((b.v.fogColour >> 16) & 0xFF) / 255.0f);
  put32(out + 16, b.v.alphaTest ? 1 : 0);
  // The shader compares against alpha from 0 to 1, so a reference of 128 becomes about 0.502.
  putF(out + 20, static_cast<float>(b.v.alphaRef) / 255.0f);
}

// Without a device it returns with the dirty bits intact, so nothing is lost. Pass
// withEngineConstants as false to leave the built-in shaders' buffers alone.
void DeviceState_Flush(DeviceStateBlock& b, bool withEngineConstants) {
  if (!b.dirty || !GR_D3D_Device) return;
  const DeviceStateValues& v = b.v;
  if (withEngineConstants) {
    if (b.dirty & kDirtyMatrices) {
      uint8_t data[192];
      DeviceState_BuildMatrices(data);
      upload(g_obj.matrices, 192, data);
      GR_D3D_Context->VSSetConstantBuffers(0, 1, &g_obj.matrices);
    }
    if (b.dirty & kDirtyVertexConsts) {
      uint8_t data[16];
      DeviceState_BuildFogLighting(b, data);
      upload(g_obj.fogLighting, 16, data);
      GR_D3D_Context->VSSetConstantBuffers(1, 1, &g_obj.fogLighting);
    }
    if (b.dirty & kDirtyLights) {
      uint8_t data[528];
      DeviceState_BuildLights(b, data);
      upload(g_obj.lights, 528, data);
      GR_D3D_Context->VSSetConstantBuffers(2, 1, &g_obj.lights);
    }
    if (b.dirty & kDirtyPixelConsts) {
      uint8_t data[32];
      DeviceState_BuildPixelConstants(b, data);
      upload(g_obj.pixel, 32, data);
      GR_D3D_Context->PSSetConstantBuffers(0, 1, &g_obj.pixel);
    }
  }
  // One changed field rebuilds the whole object, since its descriptor is filled afresh from all
  // blend values.
  if (b.dirty & kDirtyBlend) {
    Gpu_SafeRelease(g_obj.blend);
    GpuBlendDesc d;
    d.blendEnable = v.blendEnable;
    d.src = colourFactor(v.srcBlend);
    d.dest = colourFactor(v.destBlend);
    d.srcAlpha = alphaFactor(v.srcBlendAlpha);
    d.destAlpha = alphaFactor(v.destBlendAlpha);
    d.writeMask = static_cast<uint8_t>(v.colourWriteMask & 15);
    GFX_CHECK(GR_D3D_Device->CreateBlendState(d, &g_obj.blend), "GR_D3D_Device->CreateBlendState");
    const float factor[4] = {0, 0, 0, 0};
    GR_D3D_Context->OMSetBlendState(g_obj.blend, factor, 0xFFFFFFFFu);
  }
  if (b.dirty & kDirtyDepth) {
    Gpu_SafeRelease(g_obj.depth);
    GpuDepthStencilDesc d;
    d.depthEnable = v.depthEnable;
    d.depthWriteAll = v.depthWrite;
    d.depthFunc = comparison(v.depthFunc);
    d.stencilEnable = v.stencilEnable;
    // Only the low 8 bits of the masks are kept, so the default 0xFFFFFFFF becomes 0xFF.
    d.readMask = static_cast<uint8_t>(v.stencilReadMask);
    d.writeMask = static_cast<uint8_t>(v.stencilWriteMask);
    d.front.failOp = stencilOp(v.stencilFail);
    d.front.depthFailOp = stencilOp(v.stencilDepthFail);
    d.front.passOp = stencilOp(v.stencilPass);
    d.front.func = comparison(v.stencilFunc);
    d.back = d.front;
    GFX_CHECK(GR_D3D_Device->CreateDepthStencilState(d, &g_obj.depth), "GR_D3D_Device->CreateDepthStencilState");
    // The stencil reference is given at bind time and is not in the descriptor, which is why
    // changing it raises the depth bit too.
    GR_D3D_Context->OMSetDepthStencilState(g_obj.depth, v.stencilRef);
  }
  if (b.dirty & kDirtyRaster) {
    Gpu_SafeRelease(g_obj.raster);
    GpuRasterizerDesc d;
    d.fill = (v.fillMode == 1 || v.fillMode == 2) ? 2 : 3;
    // Cull codes shift up by one: 0, 1 and 2 become 1, 2 and 3, and anything else counts as 0.
    d.cull = v.cullMode == 1 ? 2 : (v.cullMode == 2 ? 3 : 1);
    d.frontCounterClockwise = false;
    d.depthClip = true;
    d.scissor = true;
    GFX_CHECK(GR_D3D_Device->CreateRasterizerState(d, &g_obj.raster), "GR_D3D_Device->CreateRasterizerState");
    GR_D3D_Context->RSSetState(g_obj.raster);
  }
  if (b.dirty & kDirtySamplers) {
    int highest = -1;
    for (int st = 0; st < 8; ++st) {
      if (!(b.dirty & (0x10u << st))) continue;
      Gpu_SafeRelease(g_obj.samplers[st]);
      GpuSamplerDesc d;
      // Anisotropy is chosen by the mip filter alone: code 2 turns it on, whatever the min and mag
      // filters say.
      d.anisotropic = v.mipFilter[st] == 2;
      d.minLinear = v.minFilter[st] == 1;
      d.magLinear = v.magFilter[st] == 1;
      d.mipLinear = v.mipFilter[st] == 1;
      d.addressU = v.addressU[st] == 0 ? 1 : 3;
      d.addressV = v.addressV[st] == 0 ? 1 : 3;
      d.addressW = 3;
      d.mipBias = v.mipBias[st];
      d.maxAnisotropy = v.maxAniso[st];
      d.minLod = v.minMip[st];
      // At feature level 9.3 or below the stored maximum mip is ignored and the largest float
      // leaves the level unlimited.
      d.maxLod = GR_D3D_Device->GetFeatureLevel() <= GPU_FEATURE_LEVEL_9_3 ? 3.402823466e+38f : v.maxMip[st];
      GFX_CHECK(GR_D3D_Device->CreateSamplerState(d, &g_obj.samplers[st]), "");
      b.dirty &= ~(0x10u << st);
      highest = st;
    }
    // Binds one run from slot 0 to the highest rebuilt stage, so a change to stage 2 alone binds
    // three samplers, the first two as they were.
    if (highest >= 0) GR_D3D_Context->PSSetSamplers(0, static_cast<uint32_t>(highest + 1), g_obj.samplers);
  }
  // Skipped constant groups keep their bits, so the next flush with engine constants still uploads
  // them.
  if (withEngineConstants) b.dirty = 0;
  else b.dirty &= kDirtyMatrices | kDirtyPixelConsts | kDirtyVertexConsts | kDirtyLights;
}

void DeviceState_Save() {
  g_saved = g_DeviceState.v;
}

void DeviceState_Restore() {
  g_DeviceState.v = g_saved;
  // Any restored value may differ from what is bound, so every group fed by the values is marked;
  // matrices and lights were not restored and keep their bits.
  g_DeviceState.dirty |= 0x3FFE;
  g_DeviceState.batcherLighting = g_DeviceState.v.lighting;
}

// The argument is not used, as the objects are shared. No dirty bits are raised here, so objects
// come back only after their bits are set again.
void DeviceState_ReleaseObjects(DeviceStateBlock&) {
  Gpu_SafeRelease(g_obj.blend);
  Gpu_SafeRelease(g_obj.depth);
  Gpu_SafeRelease(g_obj.raster);
  for (auto& s : g_obj.samplers) Gpu_SafeRelease(s);
  Gpu_SafeRelease(g_obj.matrices);
  Gpu_SafeRelease(g_obj.fogLighting);
  Gpu_SafeRelease(g_obj.lights);
  Gpu_SafeRelease(g_obj.pixel);
}

// Neither enables the light nor normalises the vector. The lit shader does not normalise it
// either, so (0, 0, 2) lights twice as strongly as (0, 0, 1).
void Light_DefineDirection(int32_t index, float x, float y, float z, uint32_t colour) {
  if (index < 0 || index > 7) return;
  DeviceLight& l = g_DeviceState.lights[index];
  l.kind = 0;
  l.vector[0] = x, l.vector[1] = y, l.vector[2] = z;
  colourToFloats(colour, l.colour);
  g_DeviceState.dirty |= kDirtyLights;
}

// Shares the eight slots with directional lights, so defining a point light replaces a directional
// one at that index. The enabled flag is kept.
void Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
  if (index < 0 || index > 7) return;
  DeviceLight& l = g_DeviceState.lights[index];
  l.kind = 1;
  l.vector[0] = x, l.vector[1] = y, l.vector[2] = z;
  l.range = range;
  colourToFloats(colour, l.colour);
  g_DeviceState.dirty |= kDirtyLights;
}

// Keeps the definition, so a light can be switched off and on again without being redefined.
void Light_Enable(int32_t index, bool on) {
  if (index < 0 || index > 7) return;
  g_DeviceState.lights[index].enabled = on;
  g_DeviceState.dirty |= kDirtyLights;
}

void Light_SetAmbient(uint32_t colour) {
  colourToFloats(colour, g_DeviceState.ambient);
  g_DeviceState.dirty |= kDirtyLights;
}
