// Where the GL context comes from. A window context is made by the window area through the
// provider it installs (SDL); without one, or when it fails, EGL makes a context with no surface
// at all (Mesa's llvmpipe renders it, so no display or GPU is needed). Every drawing goes to
// textures; only Present touches the window.
#pragma once

#include <cstdint>

struct GlWindowProvider {
  // Makes the window's GL 4.5 core context current; false when it cannot.
  bool (*makeContext)(void* window) = nullptr;
  void* (*getProcAddress)(const char* name) = nullptr;
  // Shows the default framebuffer.
  void (*swap)(void* window) = nullptr;
  // Sets the swap interval; false when the driver refuses.
  bool (*setSwapInterval)(int interval) = nullptr;
  void (*drawableSize)(void* window, int32_t* w, int32_t* h) = nullptr;
  void (*destroyContext)(void* window) = nullptr;
  // The display the window is on (-1 unknown) and a display's refresh rate (0 unknown).
  int32_t (*displayOf)(void* window) = nullptr;
  int32_t (*displayRefresh)(int32_t display) = nullptr;
  // True when what the window showed may be lost (it was exposed, shown or changed) since the
  // last call: the next frame is put on it again even when unchanged.
  bool (*takeExposed)(void* window) = nullptr;
};

void GlContext_SetWindowProvider(const GlWindowProvider& provider);
// The SDL provider (the window area makes SDL windows).
void GlContext_InstallSdlProvider();
// The window's drawable size; false when headless.
bool GlContext_DrawableSize(int32_t* w, int32_t* h);

// Makes the context: the window's when a window and a provider exist, else headless. The entry
// points are loaded. False when no context could be made.
bool GlContext_Create(void* window);
void GlContext_Destroy();
bool GlContext_Exists();
bool GlContext_IsHeadless();
// Shows the window's default framebuffer (nothing when headless).
void GlContext_Swap();
// True when the window may no longer show the last frame swapped onto it (always without a
// provider that can tell).
bool GlContext_TakeExposed();
bool GlContext_SetSwapInterval(int interval);
// The display the window is on; -1 when headless or unknown.
int32_t GlContext_WindowDisplay();
// That display's refresh rate in Hz; 0 when unknown.
int32_t GlContext_DisplayRefresh(int32_t display);
// The renderer's name, for the start-up log.
const char* GlContext_Renderer();
