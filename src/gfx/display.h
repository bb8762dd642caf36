// The device, its immediate context and the main window's swap chain; the frame's open, copy to
// the back buffer and present; device loss; display queries, window sizes, full screen and the
// display reset countdown; vsync pacing.
//
// Each frame is drawn into FrameTarget; Display_PresentFrame presents it (drawing it onto the
// back buffer first when the swap chain cannot show it as it is). The display flags (full
// screen 0x1, vsync 0x2, interpolation 0x8, keep aspect 0x10, borderless 0x4000) are kept per
// process.
#pragma once

#include <cstdint>

#include "gfx/gpu.h"

extern GpuDevice* GR_D3D_Device;
extern GpuContext* GR_D3D_Context;
extern GpuSwapChain* g_SwapChain;

// What the display needs of the window area (all optional; without them the display behaves as
// a headless 32-bit 60 Hz desktop of 640 x 480 with no window).
struct DisplayWindowHooks {
  void* (*mainWindow)() = nullptr;
  int32_t (*colourDepth)() = nullptr;
  int32_t (*frequency)() = nullptr;
  // The compositor's refresh rate (0 unknown) and the monitor the window is on (-1 unknown).
  int32_t (*compositionRate)() = nullptr;
  int32_t (*monitor)() = nullptr;
  void (*desktopSize)(int32_t* w, int32_t* h) = nullptr;
  void (*screenSize)(int32_t* w, int32_t* h) = nullptr;
  void (*cursorPos)(int32_t* x, int32_t* y) = nullptr;
  void (*setCursorPos)(int32_t x, int32_t y) = nullptr;
  bool (*windowActive)() = nullptr;
  // Client size and placement; x, y < 0 keeps the position.
  void (*placeWindow)(int32_t x, int32_t y, int32_t w, int32_t h) = nullptr;
  bool (*setFullscreen)(bool on) = nullptr;
  void (*showWindow)() = nullptr;
  void (*pumpMessages)() = nullptr;
  bool (*changeMode)(int32_t w, int32_t h, int32_t hz, int32_t bits, bool test) = nullptr;
};
void Display_SetWindowHooks(const DisplayWindowHooks& hooks);

// Reports a failed device call (message box, or the debug console once the device is lost).
void Gfx_CheckResult(GfxResult hr, const char* call, const char* file, int line);
#define GFX_CHECK(hr, call) Gfx_CheckResult((hr), (call), __FILE__, __LINE__)

bool GR_D3D_Init_Impl(void* window, int32_t width, int32_t height, uint32_t flags);
bool Display_InitDevice(void* window, int32_t width, int32_t height, uint32_t flags);
void Display_CreateD3DDevice();
void Display_CreateSwapChain(void* window, int32_t width, int32_t height, uint32_t flags);
bool Display_BeginFrame_Impl();
void Display_EndFrame_Impl(bool present);
void Display_BeginScene();
void Display_EndScene();
bool Display_PresentFrame();
bool Display_ShowWindowOnce();
// The swap chain shows FrameTarget itself when their sizes agree (no copy to a back buffer of
// its own); Display_CopyFrameToBackbuffer then has nothing to do.
void Display_ShareFrameTarget();
bool Display_FrameTargetShown();
void Display_CopyFrameToBackbuffer();
void Display_PresentSwapChain();
void Display_RecreateDevice();
void Gfx_Shutdown();
void Display_ReleaseDevice();
uint32_t Gfx_ReadBackbufferPixel(int32_t x, int32_t y);
bool Display_PacesFrames_Impl();
// What the device did in the last frame that ended (from the end of the frame before to the end
// of its present).
const GpuPassCounts& Display_LastFrameCounts();

// Hooks other areas fill: surfaces freed at device loss and shutdown, the debug overlay's frame.
struct DisplayAreaHooks {
  void (*freeAllSurfaces)() = nullptr;
  // One frame's read of the back buffer (screen read-back): x, y, w, h, out RGBA.
  bool (*readScreen)(int32_t x, int32_t y, int32_t w, int32_t h, void* rgba) = nullptr;
};
void Display_SetAreaHooks(const DisplayAreaHooks& hooks);

// The debug overlay: made at graphics start-up, drawn at the end of every scene before the batch
// is flushed, and told before the device goes (it frees its font texture).
struct DisplayOverlayHooks {
  void (*init)() = nullptr;
  void (*render)() = nullptr;
  void (*releaseDevice)() = nullptr;
};
void Display_SetOverlayHooks(const DisplayOverlayHooks& hooks);

// State.
uint32_t Display_Flags();
bool Display_DeviceReady();
bool Display_SceneOpen();
int32_t Display_SwapChainWidth();
int32_t Display_SwapChainHeight();
GpuRenderTargetView* Display_BackBufferView();
GpuTexture2D* Display_BackBuffer();
uint32_t Display_MultisampleMask();
int32_t Display_AntialiasLevel();
bool Display_FullscreenWanted();
bool Display_FullscreenActive();
int64_t Display_PresentTime();
int32_t WhitePixelTextureId();

// Display queries and modes.
int32_t Display_GetColourDepth();
int32_t Display_GetFrequency();
int32_t Display_GetWidth();
int32_t Display_GetHeight();
int32_t Display_GetBackbufferWidth();
int32_t Display_GetBackbufferHeight();
int32_t Display_GetMouseX();
int32_t Display_GetMouseY();
void Display_SetMouse(int32_t x, int32_t y);
bool Display_ChangeSettings_Impl(int32_t w, int32_t h, int32_t hz, int32_t bits);
bool Display_TestSettings(int32_t w, int32_t h, int32_t hz, int32_t bits);
bool Display_SetSize(int32_t w, int32_t h);
bool Display_SetFrequency(int32_t hz);
bool Display_SetColourDepth(int32_t bits);
void Display_SetAntialias(int32_t level);
void Display_SetVsync(bool on);
bool Display_GetVsync();
bool Gfx_ShadersSupported();
void Display_AfterInit();
void Display_BeforeDialog();
void Display_ShutdownHook();

// Frame pacing.
// The target frame rate and vsync multiple; without a call they follow the frame loop.
void Display_SetFrameTiming(int32_t targetRate, int32_t vsyncMultiple);
void Display_FollowFrameLoop();
void Display_SetSleepTiming(bool chosen);
bool Display_SleepTimingChosen();
bool Display_SleepTimingFallback();
bool Display_WaitForVsync();
// The refresh rate from the compositor and the window's monitor (after every present); a change
// of monitor resets the vblank statistics and ends the sleep-timing fallback.
void Display_UpdateRefreshRate();
float Display_RefreshRate();

// Window sizes, full screen and the display reset.
void Display_SetWindowSize(int32_t w, int32_t h);
void Display_SetPendingSize(int32_t w, int32_t h);
void Display_SetFullscreenWanted(bool on);
void Display_SetSavedWindowedSize(int32_t w, int32_t h);
void Display_SetWindowPlaced(bool on);
int32_t& Display_ResetCountdown();
void Display_ApplyWindowSize();
void Display_CheckWindowRect();
void Display_ResizeBackbuffer(int32_t w, int32_t h);
bool Display_ResetAfterModeChange();
void Gfx_GetRenderSize(int32_t* w, int32_t* h);
void Display_LastWindowedSize(int32_t* w, int32_t* h);

// The window-active flag the window procedure sets (per process).
void Display_SetWindowActive(bool on);
bool Display_WindowActive();
// Restarted games show their window again.
void Display_ResetWindowShown();
