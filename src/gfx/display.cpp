/*
 * Owns the device, its context and the swap chain, and carries a frame from opening the scene to
 * presenting and pacing it. A scene draws into FrameTarget; at the end of the frame that texture
 * is either the chain's shared buffer already or is copied to the back buffer as a quad.
 * Display_WaitForVsync times frames against the target and refresh rates and falls back to sleep
 * timing when vertical-blank waits prove unreliable. A lost device is torn down and rebuilt by
 * Display_RecreateDevice, and size changes go through Display_ApplyWindowSize. The state sits in
 * g_d, and the window system is reached through hooks that may be absent.
 */
#include "gfx/display.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/clock.h"
#include "core/console.h"
#include "core/debug_markers.h"
#include "core/profile_regions.h"
#include "gfx/device_state.h"
#include "gfx/device_texture.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_buffer.h"
#include "gfx/view.h"
#include "platform/raster_threads.h"
#include "runner/frame_loop.h"
#include "runner/neighbours.h"
#include "world/game_header.h"

GpuDevice* GR_D3D_Device = nullptr;
GpuContext* GR_D3D_Context = nullptr;
GpuSwapChain* g_SwapChain = nullptr;

namespace {

struct Display {
  // Each function is tested before its call, so a missing hook leads to a default or to nothing
  // being done.
  DisplayWindowHooks hooks;
  DisplayAreaHooks areas;
  void* window = nullptr;
  uint32_t flags = 0;
  uint32_t featureLevel = 0;
  // The usable sample counts as bits: 2, 4 and 8 together make 14.
  uint32_t msMask = 0;
  int32_t displayW = 640, displayH = 480;
  int32_t aaLevel = 0;
  // Silences Gfx_CheckResult after a device loss, until Display_CreateD3DDevice clears it.
  bool lostReported = false;
  bool ready = false;
  int32_t sceneOpen = 0;
  bool presentedLast = false;
  int32_t whitePixelId = -1;
  DeviceTexture* whitePixel = nullptr;
  bool fullscreenWanted = false, fullscreenActive = false;
  // Per process: a second running game keeps its own.
  bool windowActive = true, sharedFullscreen = false;
  bool windowNotShown = true;
  bool resizing = false;
  // Three sizes are kept apart: the swap chain's, the window's, and the render size, which
  // Display_ResizeBackbuffer holds to no more than the window's.
  int32_t chainW = 640, chainH = 480;
  int32_t windowW = 640, windowH = 480;
  int32_t renderW = 640, renderH = 480;
  // A size asked for but not yet applied; a width of -1 means none. bindBackBuffer clears it as
  // well.
  int32_t pendingW = -1, pendingH = -1;
  // The windowed size to go back to on leaving fullscreen, or -1.
  int32_t savedW = -1, savedH = -1;
  int32_t lastWindowedW = 640, lastWindowedH = 480;
  // Tells the next Display_ApplyWindowSize that the window needs no moving; cleared at the end of
  // that call.
  bool windowPlaced = false;
  int32_t resetCountdown = 0;
  GpuTexture2D* backBuffer = nullptr;
  GpuRenderTargetView* backBufferView = nullptr;
  // The pacing wait is measured on its own, so that presentTime can leave it out.
  int64_t presentWait = 0, presentTime = 0;
  // Pacing.
  int32_t targetRate = 60, vsyncMultiple = 0;
  // Set by Display_SetFrameTiming; otherwise the frame loop's own rate and interval are used.
  bool timingGiven = false;
  bool sleepChosen = false, sleepFallback = false;
  bool vsync = false;
  float refresh = 60.0f, dwmRefresh = 60.0f;
  // A ring of recent vertical-blank waits in microseconds. Equal indexes mean empty, so at most 59
  // of the 60 entries are in use; outOfBounds counts the long ones among them.
  int64_t waits[60] = {};
  int32_t lastMonitor = -1;
  int32_t writeIndex = 0, readIndex = 0, outOfBounds = 0;
  // Microseconds. drift carries the pacing error to the next frame, and -1 in the other two means
  // that no frame has ended.
  int64_t drift = 0, lastEnd = -1, prevEnd = -1;
  GpuPassCounts lastCounts;
};
Display g_d;
DisplayOverlayHooks g_overlay;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The view goes before the buffer it looks at.
void releaseBackBuffer() {
  Gpu_SafeRelease(g_d.backBufferView);
  Gpu_SafeRelease(g_d.backBuffer);
}

// Run after the chain is made or resized: takes its buffer, makes a view, and binds and clears it.
// The pending size counts as dealt with from here, so callers read it before they come here.
void bindBackBuffer() {
  if (!g_SwapChain) return;
  GFX_CHECK(g_SwapChain->GetBuffer(&g_d.backBuffer), "g_SwapChain->GetBuffer");
  if (!g_d.backBuffer) return;
  GFX_CHECK(GR_D3D_Device->CreateRenderTargetView(g_d.backBuffer, &g_d.backBufferView),
            "GR_D3D_Device->CreateRenderTargetView");
  GpuTexture2DDesc desc;
  GpuTexture2D_GetDesc(g_d.backBuffer, &desc);
  GpuViewport vp;
  vp.width = float(desc.width);
  vp.height = float(desc.height);
  GR_D3D_Context->RSSetViewports(1, &vp);
  GR_D3D_Context->OMSetRenderTargets(1, &g_d.backBufferView, nullptr);
  const float zero[4] = {0, 0, 0, 0};
  GR_D3D_Context->ClearRenderTargetView(g_d.backBufferView, zero);
  g_d.pendingW = g_d.pendingH = -1;
}

// The waits themselves can stay, since equal indexes already mean an empty ring.
void resetStatistics() {
  g_d.outOfBounds = 0;
  g_d.writeIndex = g_d.readIndex = 0;
}

void freeSurfaces() {
  if (g_d.areas.freeAllSurfaces) g_d.areas.freeAllSurfaces();
}

// Starts from the stored desktop size, which stands if the hook is missing.
void screenSize(int32_t* w, int32_t* h) {
  *w = g_d.displayW, *h = g_d.displayH;
  if (g_d.hooks.screenSize) g_d.hooks.screenSize(w, h);
}

}  // namespace

void Display_SetWindowHooks(const DisplayWindowHooks& hooks) {
  g_d.hooks = hooks;
}
void Display_SetAreaHooks(const DisplayAreaHooks& hooks) {
  g_d.areas = hooks;
}
void Display_SetOverlayHooks(const DisplayOverlayHooks& hooks) {
  g_overlay = hooks;
}

uint32_t Display_Flags() { return g_d.flags; }
bool Display_DeviceReady() { return g_d.ready; }
bool Display_SceneOpen() { return g_d.sceneOpen != 0; }
int32_t Display_SwapChainWidth() { return g_d.chainW; }
int32_t Display_SwapChainHeight() { return g_d.chainH; }
GpuRenderTargetView* Display_BackBufferView() { return g_d.backBufferView; }
// While the frame target is shared with the chain, that texture is the back buffer others should
// see.
GpuTexture2D* Display_BackBuffer() {
  GpuTexture2D* shown = g_SwapChain ? g_SwapChain->SharedBuffer() : nullptr;
  return shown ? shown : g_d.backBuffer;
}
uint32_t Display_MultisampleMask() { return g_d.msMask; }
int32_t Display_AntialiasLevel() { return g_d.aaLevel; }
bool Display_FullscreenWanted() { return g_d.fullscreenWanted; }
bool Display_FullscreenActive() { return g_d.fullscreenActive; }
int64_t Display_PresentTime() { return g_d.presentTime; }
int32_t WhitePixelTextureId() { return g_d.whitePixelId; }
void Display_SetWindowActive(bool on) { g_d.windowActive = on; }
bool Display_WindowActive() { return g_d.hooks.windowActive ? g_d.hooks.windowActive() : g_d.windowActive; }
void Display_ResetWindowShown() { g_d.windowNotShown = true; }

// Reports a failed graphics call and returns; it does not stop the caller. After a reported device
// loss it stays quiet until a new device is made.
void Gfx_CheckResult(GfxResult hr, const char* call, const char* file, int line) {
  if (!GfxFailed(hr) || g_d.lostReported) return;
  const char* tail = file ? file : "";
  // Keeps the path from its last separator on: "src/gfx/display.cpp" becomes "/display.cpp".
  for (const char* p = tail; *p; ++p)
    if (*p == '/' || *p == '\\') tail = p;
  char text[1024];
  int n = std::snprintf(text, sizeof text, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                        static_cast<unsigned>(hr), call ? call : "", line, tail);
  if (hr == GFX_ERROR_DEVICE_REMOVED) {
    g_d.lostReported = true;
    GfxResult reason = GR_D3D_Device ? GR_D3D_Device->GetDeviceRemovedReason() : GFX_OK;
    // snprintf returns the length it wanted, so the reason is added when the first part fitted
    // whole.
    if (n > 0 && size_t(n) < sizeof text)
      std::snprintf(text + n, sizeof text - size_t(n), "\nDevice lost - reason: 0x%x\n", static_cast<unsigned>(reason));
    // A plain removal goes to the console alone; other reasons still end in the message box.
    if (reason == GFX_ERROR_DEVICE_REMOVED) {
      DebugConsole->WriteFormatted(text);
      return;
    }
  }
  SysMessageBox(text);
}

// ---- start-up ----

bool GR_D3D_Init_Impl(void* window, int32_t width, int32_t height, uint32_t flags) {
  // The render size must not exceed the window: 1920 asked for in a window of 1280 gives 1280.
  g_d.renderW = std::min(width, g_d.windowW);
  g_d.renderH = std::min(height, g_d.windowH);
  int32_t depth = Display_GetColourDepth();
  // Checked before a device exists, so a refusal leaves nothing to undo.
  if (depth != 16 && depth != 32) {
    SysMessageBox(
        "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your "
        "display properties and run again.");
    return false;
  }
  bool ok = Display_InitDevice(window, g_d.renderW, g_d.renderH, flags);
  Gfx_SetMatrix(2, kIdentity);
  TextureTable_Clear();
  RenderState_InitDefaults(g_RenderStates);
  RenderState_Reapply();
  Gfx_Clear(0, 1.0f, 0, 7);
  if (GR_D3D_Device) {
    VertexBatch_Flush();
    Gfx_ApplyViewport(0, 0, g_d.chainW, g_d.chainH);
  }
  Gfx_SetViewArea(0, 0, float(g_d.chainW), float(g_d.chainH), 0);
  // Made once and kept by its id. Gfx_Shutdown sets the id back to -1, which lets a later start
  // make it again.
  if (g_d.whitePixelId == -1) {
    const uint32_t white = 0xFFFFFFFFu;
    g_d.whitePixelId = TextureTable_AddFromPixels(1, 1, &white, 4);
    g_d.whitePixel = TextureTable_GetDeviceTexture(g_d.whitePixelId);
  }
  if (g_overlay.init) g_overlay.init();
  return ok;
}

// Sets the mode and pacing state, then makes the device, the swap chain and the built-in resources
// in that order. It returns true even without a device; the steps that need one test
// GR_D3D_Device.
bool Display_InitDevice(void* window, int32_t width, int32_t height, uint32_t flags) {
  if (flags & 0x1) {
    g_d.fullscreenWanted = g_d.fullscreenActive = true;
    // The requested size is saved before the screen size replaces it, so leaving fullscreen can
    // return to it.
    g_d.savedW = width, g_d.savedH = height;
    screenSize(&width, &height);
    g_d.chainW = g_d.windowW = width;
    g_d.chainH = g_d.windowH = height;
    g_d.sharedFullscreen = true;
  } else {
    g_d.fullscreenWanted = g_d.fullscreenActive = false;
    g_d.sharedFullscreen = false;
  }
  g_d.aaLevel = 0;
  g_d.vsync = (flags & 0x2) != 0;
  // A new device paces from scratch: no frame has ended yet, and nothing is carried over.
  g_d.lastEnd = g_d.prevEnd = -1;
  g_d.drift = 0;
  g_d.sleepFallback = false;
  resetStatistics();
  // The device's context is made on this window; headless, EGL starts the renderer here.
  g_d.window = window;
  // Chosen before the device is made, because the software renderer takes its thread count when it
  // starts.
  RasterThreads_Choose(width, height);
  Display_CreateD3DDevice();
  Display_CreateSwapChain(window, width, height, flags);
  // Needs the device's feature level, and has to come before the first textures, whose sizes it
  // limits.
  DeviceTexture_SetMaxSize();
  if (GR_D3D_Device) {
    DeviceTexture_CreateDefaults();
    VertexBatch_CreateBuiltinShaders();
    NativeShader_CreateAll();
  }
  // The new device knows none of the recorded state, so every bit is marked to be sent again.
  DeviceState_MarkDirty(0xFFFFFFFFu);
  g_d.ready = true;
  g_d.msMask = 0;
  if (GR_D3D_Device) {
    // A count stays in the mask if both the colour and the depth format support it: colour with 2,
    // 4 and 8 but depth with 2 and 4 gives 14, then 6.
    const uint32_t counts[4] = {2, 4, 8, 16};
    for (uint32_t c : counts) {
      uint32_t q = 0;
      GFX_CHECK(GR_D3D_Device->CheckMultisampleQualityLevels(GpuFormat::R8G8B8A8_UNORM, c, &q),
                "GR_D3D_Device->CheckMultisampleQualityLevels");
      if (q > 0) g_d.msMask |= c;
    }
    for (uint32_t c : counts) {
      uint32_t q = 0;
      GFX_CHECK(GR_D3D_Device->CheckMultisampleQualityLevels(GpuFormat::D24_UNORM_S8_UINT, c, &q),
                "GR_D3D_Device->CheckMultisampleQualityLevels");
      if (q < 1) g_d.msMask &= ~c;
    }
  }
  return true;
}

void Display_CreateD3DDevice() {
  // Cleared first, so that failures of the new device are reported again.
  g_d.lostReported = false;
  void* window = g_d.window;
  GfxResult r = Gpu_CreateDevice(window, &GR_D3D_Device, &GR_D3D_Context, &g_d.featureLevel);
  GFX_CHECK(r, "");
  if (!GfxFailed(r)) {
    DebugConsole->WriteFormatted(Gpu_IsHeadless() ? "OpenGL: Using headless context\n"
                                                  : "OpenGL: Using window context\n");
    const char* renderer = Gpu_RendererName();
    if (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"))
      DebugConsole->WriteFormatted("OpenGL: software renderer %s, LP_NUM_THREADS %d\n", renderer,
                                   RasterThreads_Current());
  }
}

// Resizes the chain if there is one, else creates it, and then binds its buffer. The size and
// flags are recorded even without a device, and a null window keeps the one already known.
void Display_CreateSwapChain(void* window, int32_t width, int32_t height, uint32_t flags) {
  if (window) g_d.window = window;
  g_d.flags = flags;
  g_d.chainW = width;
  g_d.chainH = height;
  if (!GR_D3D_Device) return;
  if (g_SwapChain) {
    DebugConsole->WriteFormatted("Resizing swap chain...\n");
    g_d.resizing = true;
    // ResizeBuffers needs the references to the old buffer gone, so it is unbound and released
    // first.
    GR_D3D_Context->OMSetRenderTargets(0, nullptr, nullptr);
    releaseBackBuffer();
    if (g_d.fullscreenWanted) {
      // Without a hook the switch counts as done. On failure just fullscreenActive turns false;
      // fullscreenWanted stays, so a later call tries again.
      bool ok = !g_d.hooks.setFullscreen || g_d.hooks.setFullscreen(true);
      if (!ok) {
        DebugConsole->WriteFormatted(
            "Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
        g_d.fullscreenActive = false;
      } else {
        g_d.fullscreenActive = true;
      }
    } else {
      if (g_d.hooks.setFullscreen) g_d.hooks.setFullscreen(false);
      g_d.fullscreenActive = false;
    }
    // A minimised window can report 0, and the chain is given at least 1 x 1.
    GfxResult r = g_SwapChain->ResizeBuffers(2, uint32_t(std::max(width, 1)), uint32_t(std::max(height, 1)),
                                             GpuFormat::B8G8R8A8_UNORM);
    g_d.resizing = false;
    if (r == GFX_ERROR_DEVICE_REMOVED) {
      // This calls back into Display_CreateSwapChain with g_SwapChain null, which takes the
      // creating branch and binds the buffer there; hence the return.
      Display_RecreateDevice();
      return;
    }
    GFX_CHECK(r, "");
  } else {
    GR_D3D_Context->OMSetRenderTargets(0, nullptr, nullptr);
    g_d.backBuffer = nullptr;
    g_d.backBufferView = nullptr;
    GR_D3D_Context->Flush();
    // The desktop size is taken while the chain is new, before a switch to fullscreen could change
    // it.
    if (g_d.hooks.desktopSize) g_d.hooks.desktopSize(&g_d.displayW, &g_d.displayH);
    GfxResult r = Gpu_CreateSwapChain(GR_D3D_Device, g_d.window, uint32_t(std::max(width, 1)),
                                      uint32_t(std::max(height, 1)), &g_SwapChain);
    GFX_CHECK(r, "pDXGIFactory->CreateSwapChain");
    if (g_d.fullscreenWanted) {
      bool ok = !g_d.hooks.setFullscreen || g_d.hooks.setFullscreen(true);
      if (!ok)
        DebugConsole->WriteFormatted(
            "Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
      g_d.fullscreenActive = ok;
    } else {
      g_d.fullscreenActive = false;
    }
  }
  bindBackBuffer();
}

// ---- frame ----

bool Display_BeginFrame_Impl() {
  if (!GR_D3D_Device) return false;
  ProfileRegionScope region(PROFILE_ENGINE, PROF_START_FRAME);
  // The overlay's frame begins here even when start-up left the scene open.
  DebugOverlay_BeginFrame();
  Display_BeginScene();
  return true;
}

// Does nothing if a scene is already open. Clearing the stages first means that none of them still
// shows the frame target when it becomes the target.
void Display_BeginScene() {
  if (g_d.sceneOpen || !GR_D3D_Device) return;
  DeviceTexture_ClearStages();
  RenderTarget_Set(0, FrameTarget);
  g_d.sceneOpen = 1;
}

void Display_EndScene() {
  if (!g_d.sceneOpen) return;
  if (GR_D3D_Device) {
    // The overlay draws before the flush, so its vertices belong to this frame.
    if (g_overlay.render) g_overlay.render();
    VertexBatch_Flush();
    VertexBatch_EndFrame();
    g_d.sceneOpen = 0;
  }
}

void Display_EndFrame_Impl(bool present) {
  if (!GR_D3D_Device) return;
  ProfileRegionScope region(PROFILE_ENGINE, PROF_END_FRAME);
  Display_EndScene();
  // Presenting includes the pacing wait. A frame that is not presented waits here, so the loop
  // keeps its speed.
  if (present) Display_PresentFrame();
  else Display_WaitForVsync();
  // A frame that presents nothing after one that did (the frame that changes rooms) leaves what
  // it recorded to run with the next, which can then drop the bindings it set only to set them
  // again and compare with the frame after it: its counts come with that frame's. A run of such
  // frames runs each, so nothing waits long.
  const bool defer = !present && g_d.presentedLast;
  // Must follow the line above, which needs the previous frame's value.
  g_d.presentedLast = present;
  g_d.lastCounts = defer ? GpuPassCounts{} : Gpu_TakePassCounts();
}

const GpuPassCounts& Display_LastFrameCounts() {
  return g_d.lastCounts;
}

// Shows the window and pumps messages ten times, or once with flag 0x4000. It answers true on the
// call that did the showing, and Display_ResetWindowShown arms it again.
bool Display_ShowWindowOnce() {
  if (!g_d.windowNotShown) return false;
  int times = (g_d.flags & 0x4000) ? 1 : 10;
  for (int i = 0; i < times; ++i) {
    if (g_d.hooks.showWindow) g_d.hooks.showWindow();
    if (g_d.hooks.pumpMessages) g_d.hooks.pumpMessages();
  }
  g_d.windowNotShown = false;
  return true;
}

// Sharing saves the copy at the end of the frame. A multisampled target is left out, as its
// drawing has to be resolved into the plain texture first.
void Display_ShareFrameTarget() {
  if (g_SwapChain && FrameTarget && FrameTarget->gpu && FrameTarget->gpu->texture &&
      !FrameTarget->gpu->msTexture)
    g_SwapChain->ShareBuffer(FrameTarget->gpu->texture);
}

bool Display_FrameTargetShown() {
  return g_SwapChain && FrameTarget && FrameTarget->gpu && FrameTarget->gpu->texture &&
         g_SwapChain->SharedBuffer() == FrameTarget->gpu->texture;
}

// Gets the finished frame into the chain's buffer: nothing to copy when the frame target is
// shared, else a quad over the whole buffer. Matrices, device state and the target level are put
// back afterwards.
void Display_CopyFrameToBackbuffer() {
  if (!GR_D3D_Device || !FrameTarget) return;
  if (Display_FrameTargetShown()) {
    // What the copy leaves behind, which the next frame starts from: blending on and the
    // viewport over the whole chain.
    DeviceState_SetRenderState(RS_ALPHABLENDENABLE, 1);
    Gfx_ApplyViewport(0, 0, g_d.chainW, g_d.chainH);
    return;
  }
  // A frame target made again (another size, multisampled) is copied to the chain's own buffer.
  if (g_SwapChain && g_SwapChain->SharedBuffer()) g_SwapChain->ShareBuffer(nullptr);
  RenderTarget_Push();
  // A level with no colour and no depth makes RenderTarget_Apply choose the back buffer.
  for (int s = 0; s < 4; ++s) RenderTarget_Current().colour[s] = nullptr;
  RenderTarget_Current().depth = nullptr;
  RenderTarget_Apply();
  float keep[3][16];
  for (int i = 0; i < 3; ++i) Gfx_GetMatrix(i, keep[i]);
  // With identity matrices the quad's corners at -1 and 1 are the edges of the viewport.
  for (int i = 0; i < 3; ++i) Gfx_SetMatrix(i, kIdentity), Gfx_MarkViewDirty();
  // Set before the save, so Restore brings blending back as off, and the line after Restore turns
  // it on.
  DeviceState_SetRenderState(RS_ALPHABLENDENABLE, 0);
  DeviceState_Save();
  DeviceState_SetRenderState(RS_COLORWRITEENABLE, 15);
  DeviceState_SetRenderState(RS_ALPHATESTENABLE, 0);
  DeviceState_SetRenderState(RS_CULLMODE, 0);
  DeviceState_SetRenderState(RS_ZENABLE, 0);
  Gfx_ApplyViewport(0, 0, g_d.chainW, g_d.chainH);
  // 24 bytes a vertex: u and v, a colour, then x, y and z.
  auto* v = static_cast<float*>(VertexBatch_Alloc(5, FrameTarget, 24, 4));
  // Rows are u, v, x, y. v = 0 goes with y = 1, so the texture's top row lands at the top of the
  // screen.
  const float quad[4][4] = {{0, 1, -1, -1}, {0, 0, -1, 1}, {1, 1, 1, -1}, {1, 0, 1, 1}};
  const uint32_t white = 0xFFFFFFFFu;
  for (int k = 0; k < 4; ++k) {
    v[k * 6 + 0] = quad[k][0];
    v[k * 6 + 1] = quad[k][1];
    // The colour's four bytes are copied as they are; assigning would turn the number into a float
    // value.
    std::memcpy(&v[k * 6 + 2], &white, 4);
    v[k * 6 + 3] = quad[k][2];
    v[k * 6 + 4] = quad[k][3];
    v[k * 6 + 5] = 0;
  }
  // The quad has to be drawn before the matrices and states it relies on are put back.
  VertexBatch_Flush();
  for (int i = 0; i < 3; ++i) Gfx_SetMatrix(i, keep[i]), Gfx_MarkViewDirty();
  DeviceState_Restore();
  DeviceState_SetRenderState(RS_ALPHABLENDENABLE, 1);
  Gfx_ApplyViewport(0, 0, g_d.chainW, g_d.chainH);
  RenderTarget_Pop();
}

void Display_UpdateRefreshRate() {
  // The compositor's rate, then the monitor's current mode when it is more than 1% off; never
  // above the compositor's.
  const int32_t c = g_d.hooks.compositionRate ? g_d.hooks.compositionRate() : 0;
  if (c > 0) g_d.dwmRefresh = g_d.refresh = float(c);
  const int32_t m = g_d.hooks.monitor ? g_d.hooks.monitor() : -1;
  if (m != g_d.lastMonitor) {
    // Waits measured on another monitor say nothing about this one, so the ring starts empty and
    // vertical-blank timing gets another chance.
    g_d.lastMonitor = m;
    resetStatistics();
    g_d.sleepFallback = false;
  }
  const int32_t f = g_d.hooks.frequency ? g_d.hooks.frequency() : 0;
  if (f > 0) {
    const float H = g_d.refresh;
    // With the compositor at 60, a monitor at 59 differs by 1.7% and is taken. One at 144 is taken
    // too, and then held to 60 by the last line.
    if (std::max(float(f), H) / std::min(float(f), H) > 1.01f) g_d.refresh = float(f);
  }
  g_d.refresh = std::min(g_d.refresh, g_d.dwmRefresh);
}

bool Display_PresentFrame() {
  int64_t start = Clock_Now();
  Display_ShowWindowOnce();
  Display_CopyFrameToBackbuffer();
  Display_PresentSwapChain();
  Display_UpdateRefreshRate();
  // presentWait is set inside Display_PresentSwapChain, so this is the cost of presenting without
  // the wait for the right moment.
  g_d.presentTime = Clock_Now() - start - g_d.presentWait;
  return true;
}

// Chooses the interval, presents, and deals with a lost device or a covered window. It skips the
// present while the reset countdown stands at 1.
void Display_PresentSwapChain() {
  g_d.presentWait = 0;
  if (g_d.resetCountdown == 1 || !g_SwapChain) return;
  uint32_t interval;
  // Under sleep timing the frame was paced elsewhere, so only the vsync setting decides the
  // interval.
  if (g_d.sleepChosen || g_d.sleepFallback) {
    interval = g_d.vsync ? 1 : 0;
  } else {
    int64_t t0 = Clock_Now();
    bool noWait = Display_WaitForVsync();
    g_d.presentWait = Clock_Now() - t0;
    // noWait means the frame was late or has no vsync multiple. Interval 0 is left for the case
    // without a multiple; a late frame that has one still presents on a blank.
    interval = (!noWait || g_d.vsyncMultiple != 0) ? 1 : 0;
  }
  GfxResult r = g_SwapChain->Present(interval);
  if (r == GFX_ERROR_DEVICE_REMOVED || r == GFX_ERROR_DEVICE_RESET) {
    Display_RecreateDevice();
    return;
  }
  if (r == GFX_STATUS_OCCLUDED) {
    // An active window should not be covered, so the chain and the frame target are made again.
    // The pause of one second keeps this from running on every frame.
    if (Display_WindowActive()) {
      Display_CreateSwapChain(g_d.window, g_d.chainW, g_d.chainH, g_d.flags);
      DeviceTexture_RecreateFrameTarget();
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    return;
  }
  GFX_CHECK(r, "");
}

// The frame loop leaves its own wait out when this is true, so it must fail whenever
// Display_WaitForVsync would not wait for blanks.
bool Display_PacesFrames_Impl() {
  return GR_D3D_Device && !Gpu_IsHeadless() && g_d.vsync && !g_d.sleepChosen && !g_d.sleepFallback;
}

// Releases what belongs to the old device before the device itself, then builds up again in the
// order of Display_InitDevice. The CPU side of textures and vertex buffers survives and feeds the
// new device.
void Display_RecreateDevice() {
  if (g_SwapChain) {
    releaseBackBuffer();
    Gpu_ReleaseSwapChain(g_SwapChain);
    g_SwapChain = nullptr;
  }
  if (GR_D3D_Context) {
    GR_D3D_Context->OMSetRenderTargets(0, nullptr, nullptr);
    GR_D3D_Context->Flush();
  }
  freeSurfaces();
  DeviceTexture_FreeDefaults();
  VertexBatch_ReleaseBuffers();
  VertexBuffer_ReleaseDeviceCopies();
  NativeShader_ReleaseAll();
  TextureTable_FlushAll(true);
  DeviceState_ReleaseObjects(g_DeviceState);
  Gpu_ReleaseDevice(GR_D3D_Device, GR_D3D_Context);
  // Cleared before the new attempt, so that if it fails the tests for a device find none.
  GR_D3D_Device = nullptr;
  GR_D3D_Context = nullptr;
  g_d.ready = false;
  Display_CreateD3DDevice();
  Display_CreateSwapChain(g_d.window, g_d.chainW, g_d.chainH, g_d.flags);
  if (GR_D3D_Device) {
    DeviceTexture_CreateDefaults();
    VertexBatch_CreateBuiltinShaders();
    NativeShader_CreateAll();
    // The counterpart of VertexBuffer_ReleaseDeviceCopies above; textures need no such step, as
    // they upload again at first use.
    VertexBuffer_RestoreDeviceCopies();
    // A new context starts with no viewport: what is drawn before the next view set-up lands
    // where it did before.
    const GfxViewport v = Gfx_Viewport();
    if (v.w > 0 && v.h > 0) Gfx_ApplyViewport(v.x, v.y, v.w, v.h);
  }
  DeviceState_MarkDirty(0xFFFFFFFFu);
  g_d.ready = true;
}

// The white pixel goes back to the texture table while the device still exists;
// Display_ReleaseDevice comes last.
void Gfx_Shutdown() {
  if (g_d.whitePixelId != -1) TextureTable_Free(g_d.whitePixelId);
  g_d.whitePixelId = -1;
  g_d.whitePixel = nullptr;
  freeSurfaces();
  VertexBuffer_ReleaseFrozen();
  Display_ReleaseDevice();
}

// The overlay and the current shader let go first, then the resources, then the device.
// Display_RecreateDevice follows a similar order but makes a new device at the end.
void Display_ReleaseDevice() {
  if (g_overlay.releaseDevice) g_overlay.releaseDevice();
  if (Shader_Current()) Shader_SetCurrent(nullptr);
  DeviceTexture_FreeDefaults();
  VertexBatch_ReleaseBuffers();
  DeviceState_ReleaseObjects(g_DeviceState);
  releaseBackBuffer();
  if (g_SwapChain) Gpu_ReleaseSwapChain(g_SwapChain);
  g_SwapChain = nullptr;
  if (GR_D3D_Context && GR_D3D_Device) {
    GR_D3D_Context->OMSetRenderTargets(0, nullptr, nullptr);
    GR_D3D_Context->Flush();
    freeSurfaces();
  }
  NativeShader_ReleaseAll();
  TextureTable_FlushAll(true);
  DeviceState_ReleaseObjects(g_DeviceState);
  if (GR_D3D_Device) Gpu_ReleaseDevice(GR_D3D_Device, GR_D3D_Context);
  GR_D3D_Device = nullptr;
  GR_D3D_Context = nullptr;
  g_d.ready = false;
  g_d.sceneOpen = 0;
}

// The area hook, if set, answers in place of the frame target. A failed read gives 0, the same as
// a transparent black pixel.
uint32_t Gfx_ReadBackbufferPixel(int32_t x, int32_t y) {
  uint32_t c = 0;
  if (g_d.areas.readScreen) {
    if (!g_d.areas.readScreen(x, y, 1, 1, &c)) return 0;
    return c;
  }
  if (!FrameTarget || !DeviceTexture_ReadPixels(FrameTarget, x, y, 1, 1, &c)) return 0;
  return c;
}

// ---- display queries and modes ----

int32_t Display_GetColourDepth() {
  // The default of 32 passes the colour-depth check at start-up.
  return g_d.hooks.colourDepth ? g_d.hooks.colourDepth() : 32;
}
int32_t Display_GetFrequency() {
  return g_d.hooks.frequency ? g_d.hooks.frequency() : 60;
}
int32_t Display_GetWidth() { return g_d.displayW; }
int32_t Display_GetHeight() { return g_d.displayH; }
int32_t Display_GetBackbufferWidth() { return g_d.windowW; }
int32_t Display_GetBackbufferHeight() { return g_d.windowH; }
int32_t Display_GetMouseX() {
  int32_t x = 0, y = 0;
  if (g_d.hooks.cursorPos) g_d.hooks.cursorPos(&x, &y);
  return x;
}
int32_t Display_GetMouseY() {
  int32_t x = 0, y = 0;
  if (g_d.hooks.cursorPos) g_d.hooks.cursorPos(&x, &y);
  return y;
}
void Display_SetMouse(int32_t x, int32_t y) {
  if (Display_WindowActive() && g_d.hooks.setCursorPos) g_d.hooks.setCursorPos(x, y);
}
bool Display_ChangeSettings_Impl(int32_t w, int32_t h, int32_t hz, int32_t bits) {
  // The last argument separates applying a mode (false) from testing it (true). Without a hook
  // both answer false.
  return g_d.hooks.changeMode && g_d.hooks.changeMode(w, h, hz, bits, false);
}
bool Display_TestSettings(int32_t w, int32_t h, int32_t hz, int32_t bits) {
  return g_d.hooks.changeMode && g_d.hooks.changeMode(w, h, hz, bits, true);
}
// This and the next two pass 0 for the values they do not ask to change.
bool Display_SetSize(int32_t w, int32_t h) { return Display_ChangeSettings_Impl(w, h, 0, 0); }
bool Display_SetFrequency(int32_t hz) { return Display_ChangeSettings_Impl(0, 0, hz, 0); }
bool Display_SetColourDepth(int32_t bits) { return Display_ChangeSettings_Impl(0, 0, 0, bits); }
void Display_SetAntialias(int32_t level) {
  level &= 0xFF;
  // 0x1E covers the counts 2, 4, 8 and 16. With a mask of 14, level 4 is kept and 16 becomes 0.
  // Render targets built later use the result.
  g_d.aaLevel = (level != 0 && (uint32_t(level) & g_d.msMask & 0x1E)) ? level : 0;
  DeviceTexture_SetAntialias(g_d.aaLevel);
}
void Display_SetVsync(bool on) { g_d.vsync = on; }
bool Display_GetVsync() { return g_d.vsync; }
bool Gfx_ShadersSupported() { return true; }
void Display_AfterInit() {}
void Display_BeforeDialog() {}
void Display_ShutdownHook() {}

// ---- pacing ----

void Display_SetFrameTiming(int32_t rate, int32_t multiple) {
  // At least 1, because Display_WaitForVsync divides by it.
  g_d.targetRate = rate > 0 ? rate : 1;
  g_d.vsyncMultiple = multiple;
  g_d.timingGiven = true;
}

void Display_FollowFrameLoop() {
  g_d.timingGiven = false;
}

namespace {
// The frame loop hands its wait to the display exactly when Display_PacesFrames says so; the
// rate and multiple then come from it.
void followFrameLoop() {
  // Values given through Display_SetFrameTiming hold until Display_FollowFrameLoop hands control
  // back to the loop.
  if (g_d.timingGiven) return;
  const FrameLoopState& loop = FrameLoop();
  g_d.targetRate = loop.currentRate > 0 ? loop.currentRate : 1;
  // A multiple of 0 makes Display_WaitForVsync return without waiting, which leaves the pacing to
  // the frame loop.
  g_d.vsyncMultiple = Display_PacesFrames_Impl() ? std::max(1, loop.swapInterval) : 0;
}
}  // namespace
void Display_SetSleepTiming(bool chosen) { g_d.sleepChosen = chosen; }
bool Display_SleepTimingChosen() { return g_d.sleepChosen; }
bool Display_SleepTimingFallback() { return g_d.sleepFallback; }
float Display_RefreshRate() { return g_d.refresh; }

// Holds the frame until its period is over: a sleep for the rough part, then a wait for the
// vertical blank. True means that no wait was made, because the frame was late or vsync pacing is
// off; false that it waited or the reset countdown stands at 1. The frame's end time and the drift
// are updated in each case.
bool Display_WaitForVsync() {
  followFrameLoop();
  // P is the frame's period and Q the monitor's, in microseconds: a rate of 30 gives 33333, and 60
  // Hz about 16667.
  auto P = static_cast<int64_t>(1000000.0f / float(g_d.targetRate));
  float Q = 1000000.0f / g_d.refresh;
  // Kept before lastEnd changes; on the first frame it is -1, which skips the drift update below.
  g_d.prevEnd = g_d.lastEnd;
  int64_t now = Clock_Now();
  if (g_d.lastEnd == -1) g_d.lastEnd = now;
  bool result;
  if (g_d.resetCountdown == 1) {
    result = false;
  } else if (g_d.vsyncMultiple <= 0) {
    result = true;
  } else {
    int64_t elapsed = now - g_d.lastEnd;
    // A negative drift, left by frames that ran long, makes this true sooner and so catches up.
    if (elapsed - g_d.drift >= P) {
      result = true;
    } else {
      // Wakes 0.9 of a refresh early and leaves the rest to the blank. At rate 30 on 60 Hz, with
      // 6000 elapsed and no drift: 33333 - 15000 - 6000 = 12333 microseconds.
      double sleep = double(P) - 0.9 * Q - double(elapsed) + double(g_d.drift);
      // A negative result becomes no sleep, and no sleep lasts more than a second.
      sleep = std::min(std::max(sleep, 0.0), 1000000.0);
      Clock_WaitFrame(static_cast<int64_t>(sleep));
      GpuOutput* output = nullptr;
      if (!g_SwapChain || GfxFailed(g_SwapChain->GetContainingOutput(&output))) {
        DebugConsole->WriteFormatted(
            "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
        // Stays set until the monitor changes, a window size is applied or the device is
        // initialised again.
        g_d.sleepFallback = true;
        resetStatistics();
      } else {
        const int64_t t0 = Clock_Now();
        output->WaitForVBlank();
        const int64_t d = Clock_Now() - t0;
        int32_t next = (g_d.writeIndex + 1) % 60;
        // The ring is full: the oldest wait leaves, and takes its share of outOfBounds with it.
        if (next == g_d.readIndex) {
          if (float(g_d.waits[g_d.readIndex]) > 1.1f * Q) --g_d.outOfBounds;
          g_d.readIndex = (g_d.readIndex + 1) % 60;
        }
        g_d.waits[g_d.writeIndex] = d;
        // Longer than 1.1 refreshes, about 18333 microseconds at 60 Hz, counts as a missed blank.
        if (float(d) > 1.1f * Q) ++g_d.outOfBounds;
        g_d.writeIndex = next;
        // Ten long waits among those still in the ring are enough to give up on blanks.
        if (g_d.outOfBounds >= 10) {
          DebugConsole->WriteFormatted("Vsync wait times out of bounds - reverting to sleep based timing\n");
          g_d.sleepFallback = true;
          resetStatistics();
        }
        Gpu_Release(output);
      }
      result = false;
    }
  }
  now = Clock_Now();
  g_d.lastEnd = now;
  if (g_d.prevEnd != -1) {
    auto q = static_cast<int64_t>(Q);
    // A frame of 17000 against a period of 16666 adds -334, so the next one is cut shorter.
    // Holding it to one refresh either way keeps a long stall from causing a run of rushed frames.
    g_d.drift = std::clamp<int64_t>(g_d.drift + P - (now - g_d.prevEnd), -q, q);
  }
  return result;
}

// ---- window sizes and the display reset ----

void Display_SetWindowSize(int32_t w, int32_t h) { g_d.windowW = w, g_d.windowH = h; }
void Display_SetPendingSize(int32_t w, int32_t h) { g_d.pendingW = w, g_d.pendingH = h; }
void Display_SetFullscreenWanted(bool on) { g_d.fullscreenWanted = on; }
void Display_SetSavedWindowedSize(int32_t w, int32_t h) { g_d.savedW = w, g_d.savedH = h; }
void Display_SetWindowPlaced(bool on) { g_d.windowPlaced = on; }
int32_t& Display_ResetCountdown() { return g_d.resetCountdown; }
void Gfx_GetRenderSize(int32_t* w, int32_t* h) { *w = g_d.renderW, *h = g_d.renderH; }
void Display_LastWindowedSize(int32_t* w, int32_t* h) { *w = g_d.lastWindowedW, *h = g_d.lastWindowedH; }

// Settles the size from the pending one, the saved one or the present chain, then resizes the
// chain, places the window and remakes the frame target. sleepFallback is cleared so that blanks
// are tried again.
void Display_ApplyWindowSize() {
  g_d.sleepFallback = false;
  bool leaving = !g_d.fullscreenWanted && g_d.savedW != -1;
  if (leaving) {
    // On leaving fullscreen the saved windowed size is used, unless another size is already
    // pending.
    if (g_d.pendingW == -1) g_d.pendingW = g_d.savedW, g_d.pendingH = g_d.savedH;
    g_d.savedW = g_d.savedH = -1;
  }
  bool pending = g_d.pendingW != -1;
  // Copied now, because bindBackBuffer clears the pending size during Display_CreateSwapChain.
  int32_t wantW = pending ? g_d.pendingW : g_d.chainW, wantH = pending ? g_d.pendingH : g_d.chainH;
  bool unchanged = wantW == g_d.chainW && wantH == g_d.chainH;
  // With the same size as before, the window is left where it is.
  if (unchanged) g_d.windowPlaced = true;
  int32_t sw, sh;
  screenSize(&sw, &sh);
  if (!g_d.fullscreenWanted) {
    g_d.sharedFullscreen = false;
  } else {
    g_d.sharedFullscreen = true;
    // Fullscreen takes the screen's size; a pending size is just remembered as the last windowed
    // one.
    g_d.chainW = g_d.windowW = sw;
    g_d.chainH = g_d.windowH = sh;
  }
  if (pending) {
    g_d.lastWindowedW = g_d.pendingW, g_d.lastWindowedH = g_d.pendingH;
    if (!g_d.fullscreenWanted) g_d.chainW = g_d.pendingW, g_d.chainH = g_d.pendingH;
  }
  if (!g_d.fullscreenWanted) {
    if (!unchanged) g_d.windowW = g_d.chainW = wantW, g_d.windowH = g_d.chainH = wantH;
    // Windowed, the chain is resized before the window is placed; in fullscreen the window comes
    // first.
    Display_CreateSwapChain(g_d.window, g_d.chainW, g_d.chainH, g_d.flags);
    if (!g_d.windowPlaced) {
      DebugConsole->WriteFormatted("Resizing window...");
      // Centred: a 1280 x 720 window on a 1920 x 1080 screen goes to 320, 180.
      if (g_d.hooks.placeWindow) g_d.hooks.placeWindow((sw - g_d.chainW) / 2, (sh - g_d.chainH) / 2, g_d.chainW, g_d.chainH);
    }
  } else {
    if (!g_d.windowPlaced) {
      DebugConsole->WriteFormatted("Resizing fullscreen window...");
      if (g_d.hooks.placeWindow) g_d.hooks.placeWindow((sw - g_d.chainW) / 2, (sh - g_d.chainH) / 2, g_d.chainW, g_d.chainH);
    }
    Display_CreateSwapChain(g_d.window, g_d.chainW, g_d.chainH, g_d.flags);
  }
  g_d.windowPlaced = false;
  // Reads the window size, so it has to come after that size is settled above.
  if (GR_D3D_Device) DeviceTexture_RecreateFrameTarget();
  Display_ResizeBackbuffer(g_d.chainW, g_d.chainH);
  Gfx_Clear(0, 1.0f, 0, 7);
  g_d.pendingW = g_d.pendingH = -1;
}

// Applies a pending windowed size to the window and the view but leaves it pending, so
// Display_ApplyWindowSize can still resize the chain.
void Display_CheckWindowRect() {
  if (g_d.fullscreenWanted || g_d.pendingW == -1) return;
  if (g_d.hooks.placeWindow) g_d.hooks.placeWindow(-1, -1, g_d.pendingW, g_d.pendingH);
  Display_ResizeBackbuffer(g_d.pendingW, g_d.pendingH);
}

// Changes the viewport and the view area, not a buffer. Sizes beyond the window are cut to it, and
// an unchanged size returns at once.
void Display_ResizeBackbuffer(int32_t w, int32_t h) {
  w = std::min(w, g_d.windowW);
  h = std::min(h, g_d.windowH);
  if (w == g_d.renderW && h == g_d.renderH) return;
  g_d.renderW = w, g_d.renderH = h;
  if (GR_D3D_Device) {
    // What is queued was meant for the old viewport, so it is drawn before the change.
    VertexBatch_Flush();
    Gfx_ApplyViewport(0, 0, w, h);
  }
  Gfx_SetViewArea(0, 0, float(w), float(h), 0);
}

// Frees the surfaces, applies the size and sends the render states again: a flush of the whole set
// for layered games, a reapply for others.
bool Display_ResetAfterModeChange() {
  freeSurfaces();
  Display_ApplyWindowSize();
  Gfx_Clear(0, 1.0f, 0, 7);
  if (GameHeader().layered()) RenderState_FlushAll(g_RenderStates);
  else RenderState_Reapply();
  return true;
}
