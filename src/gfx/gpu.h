// The graphics device layer: a small Direct3D-11-shaped interface (device, immediate context,
// swap chain, textures and views, state objects, buffers, input layouts, shaders) that the
// engine's graphics code is written against. The back end is OpenGL 4.5 core (src/gfx/gl/).
//
// Conventions kept from the interface's model, whatever the back end does underneath:
// - The screen origin is the top-left corner, y grows downwards in viewports and scissors,
//   texture row 0 is the top row, clip-space depth runs 0 to 1.
// - Results are 32-bit codes; negative is a failure (GfxFailed).
// - Objects are created by the device and freed with Release(); a null object is legal wherever
//   a binding takes one.
// - A shader's "bytecode" is GLSL source for one stage. Vertex inputs take their location from
//   their semantic (GpuSemanticLocation); constant buffer slot s of the vertex stage is uniform
//   block binding s, of the pixel stage binding 8 + s; texture and sampler stage i is unit i.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using GfxResult = int32_t;
constexpr GfxResult GFX_OK = 0;
constexpr GfxResult GFX_E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr GfxResult GFX_E_INVALIDARG = static_cast<int32_t>(0x80070057u);
constexpr GfxResult GFX_E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr GfxResult GFX_ERROR_DEVICE_REMOVED = static_cast<int32_t>(0x887A0005u);
constexpr GfxResult GFX_ERROR_DEVICE_RESET = static_cast<int32_t>(0x887A0007u);
constexpr GfxResult GFX_ERROR_NOT_FOUND = static_cast<int32_t>(0x887A0002u);
constexpr GfxResult GFX_ERROR_NOT_CURRENTLY_AVAILABLE = static_cast<int32_t>(0x887A0022u);
constexpr GfxResult GFX_STATUS_OCCLUDED = 0x087A0001;
inline bool GfxFailed(GfxResult r) { return r < 0; }

enum class GpuFormat : uint8_t {
  Unknown,
  R8G8B8A8_UNORM,
  B8G8R8A8_UNORM,
  B5G6R5_UNORM,
  D24_UNORM_S8_UINT,
  R32_FLOAT,
  R32G32_FLOAT,
  R32G32B32_FLOAT,
  R32G32B32A32_FLOAT,
  R8G8B8A8_UINT,
};

enum GpuBind : uint32_t {
  GPU_BIND_VERTEX_BUFFER = 0x1,
  GPU_BIND_INDEX_BUFFER = 0x2,
  GPU_BIND_CONSTANT_BUFFER = 0x4,
  GPU_BIND_SHADER_RESOURCE = 0x8,
  GPU_BIND_RENDER_TARGET = 0x20,
  GPU_BIND_DEPTH_STENCIL = 0x40,
};

enum class GpuUsage : uint8_t { Default, Dynamic };
enum class GpuMap : uint8_t { WriteDiscard, WriteNoOverwrite };

// Feature levels as the interface numbers them.
enum GpuFeatureLevel : uint32_t {
  GPU_FEATURE_LEVEL_9_1 = 0x9100,
  GPU_FEATURE_LEVEL_9_2 = 0x9200,
  GPU_FEATURE_LEVEL_9_3 = 0x9300,
  GPU_FEATURE_LEVEL_10_0 = 0xa000,
  GPU_FEATURE_LEVEL_10_1 = 0xa100,
  GPU_FEATURE_LEVEL_11_0 = 0xb000,
  GPU_FEATURE_LEVEL_11_1 = 0xb100,
};

struct GpuTexture2DDesc {
  uint32_t width = 0, height = 0, mipLevels = 1, arraySize = 1;
  GpuFormat format = GpuFormat::R8G8B8A8_UNORM;
  uint32_t sampleCount = 1, sampleQuality = 0;
  GpuUsage usage = GpuUsage::Default;
  uint32_t bindFlags = 0;
};

struct GpuSubresourceData {
  const void* sysMem = nullptr;
  uint32_t pitch = 0;
};

struct GpuBox {
  uint32_t left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 1;
};

struct GpuBufferDesc {
  uint32_t byteWidth = 0;
  GpuUsage usage = GpuUsage::Default;
  uint32_t bindFlags = 0;
  bool cpuWrite = false;
};

// Blend factors (1 zero, 2 one, 3 source colour, 4 inverse source colour, 5 source alpha,
// 6 inverse source alpha, 7 destination alpha, 8 inverse destination alpha, 9 destination
// colour, 10 inverse destination colour, 11 source alpha saturated, 14 blend factor, 15 inverse
// blend factor); operation 1 add.
struct GpuBlendDesc {
  bool alphaToCoverage = false;
  bool independentBlend = false;
  bool blendEnable = false;
  int32_t src = 2, dest = 1, op = 1, srcAlpha = 2, destAlpha = 1, opAlpha = 1;
  uint8_t writeMask = 15;
};

// Comparisons 1 never .. 8 always; stencil operations 1 keep .. 8 decrement.
struct GpuStencilFace {
  int32_t failOp = 1, depthFailOp = 1, passOp = 1, func = 8;
};
struct GpuDepthStencilDesc {
  bool depthEnable = true;
  bool depthWriteAll = true;
  int32_t depthFunc = 2;
  bool stencilEnable = false;
  uint8_t readMask = 0xFF, writeMask = 0xFF;
  GpuStencilFace front, back;
};

// Fill 2 wireframe, 3 solid; cull 1 none, 2 front, 3 back.
struct GpuRasterizerDesc {
  int32_t fill = 3, cull = 3;
  bool frontCounterClockwise = false;
  bool depthClip = true;
  bool scissor = false;
};

// Filters: each of min, mag and mip linear or point, or anisotropic; addressing 1 wrap, 3 clamp.
struct GpuSamplerDesc {
  bool minLinear = true, magLinear = true, mipLinear = true, anisotropic = false;
  int32_t addressU = 3, addressV = 3, addressW = 3;
  float mipBias = 0.0f;
  uint32_t maxAnisotropy = 1;
  float minLod = 0.0f, maxLod = 3.402823466e+38f;
  float border[4] = {0, 0, 0, 0};
};

struct GpuInputElement {
  const char* semantic;
  uint32_t index;
  GpuFormat format;
  uint32_t offset;
};

struct GpuViewport {
  float x = 0, y = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};

struct GpuRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Primitive topologies 1 point list .. 5 triangle strip.
enum GpuTopology : int32_t {
  GPU_TOPOLOGY_POINTLIST = 1,
  GPU_TOPOLOGY_LINELIST = 2,
  GPU_TOPOLOGY_LINESTRIP = 3,
  GPU_TOPOLOGY_TRIANGLELIST = 4,
  GPU_TOPOLOGY_TRIANGLESTRIP = 5,
};

// The vertex input location a semantic takes: POSITION 0, COLOR 1, NORMAL 2, TEXCOORD 3 + index
// (up to 7), BLENDWEIGHT 11, BLENDINDICES 12, TANGENT 13, BINORMAL 14, PSIZE 15; -1 otherwise.
int32_t GpuSemanticLocation(const char* semantic, uint32_t index);

struct GpuTexture2D;
struct GpuShaderResourceView;
struct GpuRenderTargetView;
struct GpuDepthStencilView;
struct GpuBuffer;
struct GpuBlendState;
struct GpuDepthStencilState;
struct GpuRasterizerState;
struct GpuSamplerState;
struct GpuInputLayout;
struct GpuVertexShader;
struct GpuPixelShader;

void Gpu_Release(GpuTexture2D* p);
void Gpu_Release(GpuShaderResourceView* p);
void Gpu_Release(GpuRenderTargetView* p);
void Gpu_Release(GpuDepthStencilView* p);
void Gpu_Release(GpuBuffer* p);
void Gpu_Release(GpuBlendState* p);
void Gpu_Release(GpuDepthStencilState* p);
void Gpu_Release(GpuRasterizerState* p);
void Gpu_Release(GpuSamplerState* p);
void Gpu_Release(GpuInputLayout* p);
void Gpu_Release(GpuVertexShader* p);
void Gpu_Release(GpuPixelShader* p);
// Releases and nulls.
template <class T>
void Gpu_SafeRelease(T*& p) {
  if (p) Gpu_Release(p);
  p = nullptr;
}

void GpuTexture2D_GetDesc(const GpuTexture2D* t, GpuTexture2DDesc* out);

class GpuDevice {
 public:
  GfxResult CreateTexture2D(const GpuTexture2DDesc& desc, const GpuSubresourceData* initial, GpuTexture2D** out);
  GfxResult CreateShaderResourceView(GpuTexture2D* t, GpuShaderResourceView** out);
  GfxResult CreateRenderTargetView(GpuTexture2D* t, GpuRenderTargetView** out);
  GfxResult CreateDepthStencilView(GpuTexture2D* t, GpuDepthStencilView** out);
  GfxResult CreateBuffer(const GpuBufferDesc& desc, const void* initial, GpuBuffer** out);
  GfxResult CreateBlendState(const GpuBlendDesc& desc, GpuBlendState** out);
  GfxResult CreateDepthStencilState(const GpuDepthStencilDesc& desc, GpuDepthStencilState** out);
  GfxResult CreateRasterizerState(const GpuRasterizerDesc& desc, GpuRasterizerState** out);
  GfxResult CreateSamplerState(const GpuSamplerDesc& desc, GpuSamplerState** out);
  // bytecode: GLSL source text of the stage (size bytes, no terminator needed).
  GfxResult CreateVertexShader(const void* bytecode, size_t size, GpuVertexShader** out);
  GfxResult CreatePixelShader(const void* bytecode, size_t size, GpuPixelShader** out);
  // Fails when an input the vertex shader reads has no element.
  GfxResult CreateInputLayout(const GpuInputElement* elements, uint32_t count, GpuVertexShader* vs,
                              GpuInputLayout** out);
  GfxResult CheckMultisampleQualityLevels(GpuFormat format, uint32_t samples, uint32_t* levels);
  uint32_t GetFeatureLevel() const;
  GfxResult GetDeviceRemovedReason() const;
  // The last shader compile or link log (for diagnostics).
  const char* LastShaderLog() const;
};

// The immediate context keeps its commands and runs them at Present, or sooner when a read-back,
// a texture upload or a release needs what came before it done; to callers it behaves as if each
// ran when called. A frame that would change nothing is not run again (framesReused); one that
// begins as the frame before did draws only from where they part (framesPartlyRun); one that
// differs from it only in vertex data redraws each target only where what it draws moved or
// changed (framesRunWhereChanged).
class GpuContext {
 public:
  void OMSetRenderTargets(uint32_t count, GpuRenderTargetView* const* views, GpuDepthStencilView* depth);
  void OMSetBlendState(GpuBlendState* state, const float factor[4], uint32_t sampleMask);
  void OMSetDepthStencilState(GpuDepthStencilState* state, uint32_t stencilRef);
  void RSSetState(GpuRasterizerState* state);
  void RSSetViewports(uint32_t count, const GpuViewport* viewports);
  void RSSetScissorRects(uint32_t count, const GpuRect* rects);
  void PSSetShaderResources(uint32_t start, uint32_t count, GpuShaderResourceView* const* views);
  void PSSetSamplers(uint32_t start, uint32_t count, GpuSamplerState* const* samplers);
  void VSSetConstantBuffers(uint32_t start, uint32_t count, GpuBuffer* const* buffers);
  void PSSetConstantBuffers(uint32_t start, uint32_t count, GpuBuffer* const* buffers);
  void IASetInputLayout(GpuInputLayout* layout);
  void IASetPrimitiveTopology(int32_t topology);
  void IASetVertexBuffers(uint32_t slot, GpuBuffer* buffer, uint32_t stride, uint32_t offset);
  void VSSetShader(GpuVertexShader* vs);
  void PSSetShader(GpuPixelShader* ps);
  void Draw(uint32_t count, uint32_t start);
  // 16-bit indices from the bound index buffer, counted from the bound vertex buffer's offset.
  void IASetIndexBuffer(GpuBuffer* buffer);
  void DrawIndexed(uint32_t count, uint32_t startIndex);
  // Whole-buffer map of a dynamic buffer. What is written reaches the buffer at Unmap: all of
  // it, or only the bytes from writtenFrom up to writtenTo, when the caller names them.
  GfxResult Map(GpuBuffer* buffer, GpuMap mode, void** data);
  void Unmap(GpuBuffer* buffer);
  void Unmap(GpuBuffer* buffer, uint32_t writtenFrom, uint32_t writtenTo);
  void UpdateSubresource(GpuBuffer* buffer, const GpuBox* box, const void* data);
  void UpdateSubresource(GpuTexture2D* texture, uint32_t mip, const GpuBox* box, const void* data, uint32_t pitch);
  void ClearRenderTargetView(GpuRenderTargetView* view, const float colour[4]);
  void ClearDepthStencilView(GpuDepthStencilView* view, float depth, uint8_t stencil);
  // Resolves a multisampled texture into a single-sampled one of the same size.
  void ResolveSubresource(GpuTexture2D* dest, GpuTexture2D* source);
  void Flush();
  void ClearState();
  // Reads a rectangle of mip 0 of a colour texture as RGBA bytes, rows top first; false when
  // the rectangle is outside the texture or the format is not RGBA.
  bool ReadPixels(GpuTexture2D* texture, int32_t x, int32_t y, int32_t w, int32_t h, void* rgba);
};

// The swap chain of the main window. Its back buffer is a texture like any other; Present
// copies it to the window (turning it the window's way up) and shows it.
// A display that shows a swap chain.
class GpuOutput {
 public:
  // Returns at the display's next vertical blank.
  GfxResult WaitForVBlank();
  int32_t display = -1;
};
void Gpu_Release(GpuOutput* p);

// Where outputs come from: the back end's own (the window provider's display and a vertical
// blank predicted from its mode and the last synchronised swap), or a scripted one for tests.
struct GpuOutputSource {
  // The display the window is on; -1 when none (no window, or a window on no display).
  int32_t (*containing)() = nullptr;
  void (*waitForVBlank)(int32_t display) = nullptr;
};
// An empty source restores the back end's own.
void Gpu_SetOutputSource(const GpuOutputSource& source);

class GpuSwapChain {
 public:
  // The display the window is on; GFX_ERROR_NOT_FOUND when there is none.
  GfxResult GetContainingOutput(GpuOutput** out);
  GfxResult GetBuffer(GpuTexture2D** out);
  GfxResult ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, GpuFormat format);
  GfxResult SetFullscreenState(bool fullscreen);
  GfxResult Present(uint32_t syncInterval);
  // Shows texture (of the chain's size) instead of a buffer of the chain's own: the frame is
  // drawn straight into what is shown. Null goes back to the chain's own buffer.
  GfxResult ShareBuffer(GpuTexture2D* texture);
  GpuTexture2D* SharedBuffer() const;
};

// Creates the device and its immediate context on a GL context (the window's when window is
// not null and a provider exists, else headless); failure when no context can be made.
GfxResult Gpu_CreateDevice(void* window, GpuDevice** device, GpuContext** context, uint32_t* featureLevel);
GfxResult Gpu_CreateSwapChain(GpuDevice* device, void* window, uint32_t width, uint32_t height,
                              GpuSwapChain** out);
void Gpu_ReleaseSwapChain(GpuSwapChain* chain);
void Gpu_ReleaseDevice(GpuDevice* device, GpuContext* context);
// True when the device runs without a window (headless GL).
bool Gpu_IsHeadless();
// The driver's renderer string ("" without a device).
const char* Gpu_RendererName();

// What the back end has done since the counts were last taken. On a software rasteriser every
// target switch, flush, read-back and finish ends a scene, and each scene wakes every
// rasteriser thread.
struct GpuPassCounts {
  uint32_t targetSwitches = 0;  // a draw, clear or copy went to other targets than the one before
  uint32_t draws = 0;
  uint32_t clears = 0;
  uint32_t copies = 0;  // framebuffer copies: resolves and the copy onto the window
  uint32_t flushes = 0;
  uint32_t readBacks = 0;
  uint32_t finishes = 0;
  // Frames shown again as they stood: their commands, their starting state and everything they
  // read were the frame before's, so running them would have changed nothing.
  uint32_t framesReused = 0;
  // Frames that ran only from where they first differ from the frame before: the draws of
  // what came before that point were the frame before's and left what they drew.
  uint32_t framesPartlyRun = 0;
  // Frames whose commands were the frame before's but for some vertices: each target it draws
  // was cleared and drawn again only inside the rectangle that the changed primitives covered
  // before and cover now, and not at all where nothing it shows changed.
  uint32_t framesRunWhereChanged = 0;
  // Targets copied where a frame first differs from the frame before, and targets taken back
  // from such a copy by the next frame instead of drawing again what the two share there.
  uint32_t copiesKept = 0;
  uint32_t keptRestored = 0;
  // Pixels written: the area of every clear and copy, plus the fragments draws shaded while
  // fragment counting is on (an occlusion query over the frame, read when the counts are taken,
  // which waits for the frame: for measuring only).
  uint64_t pixelsFilled = 0;
};
GpuPassCounts Gpu_TakePassCounts();
// Shader programs compiled from source and loaded from the binaries kept between runs
// (gl/program_store.h), since the store was last pointed somewhere.
struct GpuProgramCounts {
  uint32_t compiled = 0;
  uint32_t loaded = 0;
};
GpuProgramCounts Gpu_ProgramCounts();
// Where programs are kept from the next compile on, read afresh then; "" keeps none. The default
// is ProgramStore_DefaultPath().
void Gpu_SetProgramStorePath(const std::string& path);
// Writes the kept programs now if some were added (Present does it too).
void Gpu_WriteProgramStore();
// Says that vs places each vertex at its POSITION (x, y, z, 1) times the row-major matrix at
// bytes 128-191 of vertex constant buffer 0 and draws nothing outside it, as the built-in
// shaders do; the device can then tell where a draw with such a shader lands.
void Gpu_MarkStandardPosition(GpuVertexShader* vs);
// Says that ps samples no texture, or (samples) only the one at unit 0, at the TEXCOORD the
// standard-position vertex shaders pass it unchanged, as the built-in shaders do.
void Gpu_MarkStandardSampling(GpuPixelShader* ps, bool samples);
// Off: a frame that differs from the last only in vertices runs as any other (for comparing).
void Gpu_RunWhereChanged(bool on);
// Off: no frame is compared with the last; every frame runs whole (a reference for comparing).
void Gpu_CompareFrames(bool on);
// True when a whole clear was the last write to t (8-bit colour, one level, one sample): its
// colour, which every texel holds.
bool Gpu_TextureUniformColour(const GpuTexture2D* t, float rgba[4]);
void Gpu_CountFragments(bool on);
