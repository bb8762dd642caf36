// The device state block: the values behind the blend, depth-stencil and rasterizer state
// objects, the eight samplers, lights and the built-in shaders' constants, with a dirty word
// naming what DeviceState_Flush must rebuild or upload.
//
// Dirty word: 0x1 matrices; 0x2 blend; 0x4 depth-stencil; 0x8 rasterizer; 0x10 << stage the
// sampler of stage 0-7; 0x1000 pixel constants; 0x2000 fog-and-lighting vertex constants;
// 0x4000 lights.
//
// Constant buffers (32-bit little-endian fields):
//   matrices, vertex slot 0, 192 bytes: world, world-view, world-view-projection (16 floats each)
//   fog and lighting, vertex slot 1, 16 bytes: lighting (int), fog (int), fog start, 1/range
//   lights, vertex slot 2, 528 bytes: ambient (4 floats); 8 directional then 8 point entries of
//     32 bytes {x, y, z, range, r, g, b, a}; an unused entry is (0, 1, 0, 1, 0, 0, 0, 0)
//   pixel constants, pixel slot 0, 32 bytes: fog (int), fog r, g, b, alpha test (int),
//     reference / 255, 8 bytes unused
#pragma once

#include <cstdint>

constexpr uint32_t kDirtyMatrices = 0x1, kDirtyBlend = 0x2, kDirtyDepth = 0x4, kDirtyRaster = 0x8,
                   kDirtySamplers = 0xFF0, kDirtyPixelConsts = 0x1000, kDirtyVertexConsts = 0x2000,
                   kDirtyLights = 0x4000;

struct DeviceStateValues {
  uint32_t srcBlend = 2, destBlend = 1, srcBlendAlpha = 2, destBlendAlpha = 1;
  uint32_t colourWriteMask = 15;
  bool blendEnable = false;
  bool depthEnable = true;
  uint32_t depthFunc = 4;
  bool depthWrite = true;
  bool lighting = true;
  uint32_t cullMode = 0, fillMode = 3;
  uint32_t magFilter[8] = {1, 1, 1, 1, 1, 1, 1, 1}, minFilter[8] = {1, 1, 1, 1, 1, 1, 1, 1},
           mipFilter[8] = {1, 1, 1, 1, 1, 1, 1, 1}, addressU[8] = {1, 1, 1, 1, 1, 1, 1, 1},
           addressV[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  float minMip[8] = {}, maxMip[8] = {16, 16, 16, 16, 16, 16, 16, 16}, mipBias[8] = {};
  uint32_t maxAniso[8] = {16, 16, 16, 16, 16, 16, 16, 16};
  bool alphaTest = false;
  uint32_t alphaRef = 0;
  bool fogEnable = false;
  uint32_t fogColour = 0;
  float fogStart = 0.0f, fogEnd = 1.0f;
  bool stencilEnable = false;
  uint32_t stencilRef = 0, stencilReadMask = 0xFFFFFFFFu, stencilWriteMask = 0xFFFFFFFFu, stencilFunc = 8,
           stencilFail = 1, stencilDepthFail = 1, stencilPass = 1;
};

struct DeviceLight {
  int32_t kind = 0;  // 0 directional, 1 point
  bool enabled = false;
  float vector[3] = {};
  float range = 0.0f;
  float colour[4] = {};
};

struct DeviceStateBlock {
  DeviceStateValues v;
  uint32_t dirty = 0xFFFFFFFFu;
  bool batcherLighting = true;
  float ambient[4] = {0, 0, 0, 1};
  DeviceLight lights[8];
};

extern DeviceStateBlock g_DeviceState;

void DeviceState_InitDefaults();
void DeviceState_SetRenderState(int32_t id, uint32_t value);
void DeviceState_SetSamplerState(int32_t stage, int32_t kind, uint32_t value);
void DeviceState_Flush(DeviceStateBlock& b, bool withEngineConstants);
void DeviceState_Save();
void DeviceState_Restore();
void DeviceState_ReleaseObjects(DeviceStateBlock& b);
void DeviceState_MarkDirty(uint32_t bits);

void Light_DefineDirection(int32_t index, float x, float y, float z, uint32_t colour);
void Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void Light_Enable(int32_t index, bool on);
void Light_SetAmbient(uint32_t colour);

// The bytes of the constant buffers as the next flush would upload them.
void DeviceState_BuildMatrices(uint8_t out[192]);
void DeviceState_BuildFogLighting(const DeviceStateBlock& b, uint8_t out[16]);
void DeviceState_BuildLights(const DeviceStateBlock& b, uint8_t out[528]);
void DeviceState_BuildPixelConstants(const DeviceStateBlock& b, uint8_t out[32]);
