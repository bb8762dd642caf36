// Device textures: one GPU texture each, with the CPU copy or the encoded bytes ("RAW " page or
// PNG) it is rebuilt from, made resident lazily at first use and flushable at any time. Also the
// eight pixel-shader stages, the render-target stack (levels 0-8, four colour slots and a depth
// slot each), WhiteTexture (16 x 16 white, bound to empty stages) and FrameTarget (the frame is
// drawn into it, then copied to the back buffer).
//
// "RAW " page: "RAW ", width, height, mode (int32 each; mode 1 = 16-bit 5:6:5 pixels, else
// 32-bit R, G, B, A bytes), then the rows top first without padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/gpu.h"

constexpr int32_t kTexFormatRGBA = 6, kTexFormat565 = 11;

// State bits.
constexpr uint32_t kTexDepth = 0x09, kTexNoScale = 0x02, kTexMipMarked = 0x10, kTexResident = 0x80,
                   kTexKeep = 0x100;
// Creation flags.
constexpr uint32_t kTexCreateExact = 0x02, kTexCreateDepth = 0x04, kTexCreateMipMarked = 0x20,
                   kTexCreateKeep = 0x40;

struct DeviceTextureGpu {
  GpuTexture2DDesc desc;
  GpuTexture2D* texture = nullptr;
  GpuShaderResourceView* srv = nullptr;
  GpuTexture2D* msTexture = nullptr;
  GpuRenderTargetView* rtv = nullptr;
  GpuTexture2D* depthTexture = nullptr;
  GpuDepthStencilView* dsv = nullptr;
  // 1 unresolved multisampled drawing, 2 multisampled, 4 mips allowed, 8 mips generated.
  uint32_t flags = 0;
};

struct DeviceTexture {
  int32_t format = kTexFormatRGBA;
  int32_t width = 0, height = 0;
  int32_t mipLimit = 0;
  int32_t textureId = -1;
  uint32_t state = 0;
  DeviceTextureGpu* gpu = nullptr;
  uint8_t* cpuCopy = nullptr;
  uint32_t* pixels = nullptr;
  const uint8_t* encoded = nullptr;
  int32_t encodedSize = 0;
  bool ownsEncoded = false;
  DeviceTexture* next = nullptr;
  DeviceTexture* prev = nullptr;
  // The over-size report is made once per texture, not at every use.
  bool sizeReported = false;
  // Which texels are wholly opaque, a bit each in rows of opaqueWords words: known for a page
  // decoded from its file at its own size with one level (its texels never change); empty else.
  std::vector<uint64_t> opaque;
  int32_t opaqueWords = 0;
  // The last rectangle DeviceTexture_RectOpaque was asked about and its answer: a backdrop asks
  // the same every frame. Reset whenever opaque is filled.
  mutable int32_t opaqueAsked[4] = {-1, -1, -1, -1};
  mutable bool opaqueAnswer = false;
};

struct TextureInfo {
  int32_t width = 0, height = 0, bits = 0;
};

struct RenderTargetLevel {
  DeviceTexture* colour[4] = {};
  DeviceTexture* depth = nullptr;
};

extern DeviceTexture* WhiteTexture;
extern DeviceTexture* FrameTarget;

DeviceTexture* DeviceTexture_Create(int32_t width, int32_t height, int32_t mipLimit, uint32_t flags, int32_t format);
DeviceTexture* DeviceTexture_CreateFromRGBA(const void* rgba, int32_t width, int32_t height, TextureInfo* info);
// bytes are kept, not copied; ownBytes makes the record free them (with delete[]).
DeviceTexture* DeviceTexture_CreateFromFile(const uint8_t* bytes, int32_t size, TextureInfo* info, bool scalable,
                                            bool ownBytes = false);
bool DeviceTexture_UpdatePixels(DeviceTexture* t, int32_t srcWidth, int32_t srcHeight, const void* rgba);
bool DeviceTexture_UpdateRect(DeviceTexture* t, int32_t x, int32_t y, int32_t w, int32_t h);
void SetupD3DTexture(DeviceTexture* t, int32_t mipMode);
// Whether every texel of the rectangle is known to be wholly opaque (false when it is not known).
bool DeviceTexture_RectOpaque(const DeviceTexture* t, int32_t x, int32_t y, int32_t w, int32_t h);
void DeviceTexture_EnsureUploaded(DeviceTexture* t, bool resolve, int32_t mipMode);
void DeviceTexture_Prefetch(DeviceTexture* t);
void DeviceTexture_Flush(DeviceTexture* t);
void DeviceTexture_ReleaseGPU(DeviceTexture* t);
// Bytes per texel of a format code: 4 for 6, 7, 8 and 10, 2 for 9 and 11, 1 otherwise.
int32_t DeviceTexture_BytesPerPixel(const DeviceTexture* t);
void DeviceTexture_Free(DeviceTexture* t);
void DeviceTexture_SetStage(int32_t stage, DeviceTexture* t);
void DeviceTexture_BindStage(int32_t stage, DeviceTexture* t, bool force);
// The texture bound to a stage; null for an empty stage or a stage outside 0-7.
DeviceTexture* DeviceTexture_StageTexture(int32_t stage);
void DeviceTexture_ClearStages();
void DeviceTexture_SetMaxSize();
int32_t DeviceTexture_MaxSize();
// The list of every record, newest first.
DeviceTexture* DeviceTexture_All();
// Reads the texture's pixels (mip 0) as RGBA rows, top first, resolving pending multisampled
// drawing; false without a device or when the rectangle lies outside the texture.
bool DeviceTexture_ReadPixels(DeviceTexture* t, int32_t x, int32_t y, int32_t w, int32_t h, void* rgba);

bool RenderTarget_Push();
bool RenderTarget_Pop();
bool RenderTarget_Set(int32_t slot, DeviceTexture* t);
void RenderTarget_Apply();
RenderTargetLevel& RenderTarget_Current();
int32_t RenderTarget_Level();

void DeviceTexture_CreateWhite();
void DeviceTexture_CreateFrameTarget();
void DeviceTexture_CreateDefaults();
void DeviceTexture_FreeDefaults();
void DeviceTexture_RecreateFrameTarget();

// The anti-alias sample count render targets are made with (0 or 1: none).
void DeviceTexture_SetAntialias(int32_t samples);
// The surface depth switch (surface_depth_disable turns it off).
void DeviceTexture_SetSurfaceDepth(bool on);
bool DeviceTexture_SurfaceDepth();
// The mip mode a stage applies (the "mipenable" sampler state; -1 no preference).
int32_t DeviceTexture_StageMipMode(int32_t stage);
// Where the texture debug messages (texture_debug_messages) find the group that lists a texture
// id; the answer is the group's name or null.
void DeviceTexture_SetGroupLookup(const char* (*groupOf)(int32_t textureId));
