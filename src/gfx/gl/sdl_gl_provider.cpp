// The window context: SDL makes a GL 4.5 core context on the main window (made with
// SDL_WINDOW_OPENGL by the window area). When SDL cannot, the device falls back to EGL with no
// window.
#include <SDL.h>

#include <atomic>

#include "gfx/gl/gl_context.h"

namespace {

SDL_GLContext g_context = nullptr;
// Set by any window event that may cost the window its picture; SDL calls the watch as events
// are queued, on the thread that pumps them.
std::atomic<bool> g_exposed{true};

int watchWindow(void*, SDL_Event* e) {
  if (e->type == SDL_WINDOWEVENT) {
    switch (e->window.event) {
      case SDL_WINDOWEVENT_FOCUS_GAINED:
      case SDL_WINDOWEVENT_FOCUS_LOST:
      case SDL_WINDOWEVENT_ENTER:
      case SDL_WINDOWEVENT_LEAVE:
      case SDL_WINDOWEVENT_MOVED:
        break;
      default:
        g_exposed = true;
        break;
    }
  }
  return 0;
}

bool takeExposed(void*) {
  return g_exposed.exchange(false);
}

bool makeContext(void* window) {
  auto* w = static_cast<SDL_Window*>(window);
  if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL)) return false;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Asked to be told of a reset (so the device can be rebuilt); a driver that cannot is used without.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_LOSE_CONTEXT);
  g_context = SDL_GL_CreateContext(w);
  if (!g_context) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
    g_context = SDL_GL_CreateContext(w);
  }
  if (!g_context) return false;
  if (SDL_GL_MakeCurrent(w, g_context) != 0) {
    SDL_GL_DeleteContext(g_context);
    g_context = nullptr;
    return false;
  }
  g_exposed = true;
  SDL_AddEventWatch(watchWindow, nullptr);
  return true;
}

void* getProcAddress(const char* name) {
  return SDL_GL_GetProcAddress(name);
}

void swap(void* window) {
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(window));
}

bool setSwapInterval(int interval) {
  return SDL_GL_SetSwapInterval(interval) == 0;
}

void drawableSize(void* window, int32_t* w, int32_t* h) {
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window), &dw, &dh);
  *w = dw;
  *h = dh;
}

int32_t displayOf(void* window) {
  return SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(window));
}

int32_t displayRefresh(int32_t display) {
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

void destroyContext(void*) {
  SDL_DelEventWatch(watchWindow, nullptr);
  if (g_context) SDL_GL_DeleteContext(g_context);
  g_context = nullptr;
}

}  // namespace

void GlContext_InstallSdlProvider() {
  GlWindowProvider p;
  p.makeContext = makeContext;
  p.getProcAddress = getProcAddress;
  p.swap = swap;
  p.setSwapInterval = setSwapInterval;
  p.drawableSize = drawableSize;
  p.destroyContext = destroyContext;
  p.displayOf = displayOf;
  p.displayRefresh = displayRefresh;
  p.takeExposed = takeExposed;
  GlContext_SetWindowProvider(p);
}
