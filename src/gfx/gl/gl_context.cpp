/*
 * Owns the process's one GL context and decides between a window context and a surfaceless EGL
 * one. GlContext_Create tries the provider's window first and falls back to EGL; either way the
 * context counts as existing only once its entry points are in the gl table. The outcome is kept
 * in the variables below, and the calls that need the window check g_exists and g_headless before
 * they hand g_window to the provider. Nothing here locks, and a GL context is current on one
 * thread, so these calls belong on the thread that created it.
 */
#include "gfx/gl/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "core/console.h"
#include "gfx/gl/gl_api.h"

namespace {

GlWindowProvider g_provider;
void* g_window = nullptr;
bool g_exists = false;
// Also true while there is no context at all, so GlContext_IsHeadless alone does not tell that one
// exists.
bool g_headless = true;
EGLDisplay g_display = EGL_NO_DISPLAY;
EGLContext g_context = EGL_NO_CONTEXT;

void* eglLookup(const char* name) {
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

EGLDisplay openDisplay() {
  // Null-checked below because platform displays are an EGL extension. The surfaceless platform
  // needs no display server, so it is tried before the default display.
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay d = EGL_NO_DISPLAY;
  if (getPlatformDisplay) d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  return d;
}

bool createHeadless() {
  // The display stays initialised for the process: terminating it unloads the driver, and a
  // device made again (a reset, the next test) would load it once more.
  if (g_display == EGL_NO_DISPLAY) {
    g_display = openDisplay();
    if (g_display == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(g_display, &major, &minor)) {
      // Back to none, so that the next attempt opens and initialises a display again instead of
      // taking this one as ready.
      g_display = EGL_NO_DISPLAY;
      return false;
    }
  }
  // EGL's default API is OpenGL ES; without this eglCreateContext would not make a desktop GL
  // context.
  if (!eglBindAPI(EGL_OPENGL_API)) return false;
  // A surface type of 0 asks for no kind of surface. Left out, EGL would demand window support,
  // which a surfaceless display may not offer.
  const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // No match is not fatal: a null config asks for a context without one, which drivers with that
  // extension accept.
  if (!eglChooseConfig(g_display, configAttribs, &config, 1, &count) || count < 1) config = nullptr;
  // Asked to be told of a reset (so the device can be rebuilt); a driver that cannot is used without.
  const EGLint robustAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                  EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY, EGL_LOSE_CONTEXT_ON_RESET, EGL_NONE};
  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  g_context = eglCreateContext(g_display, config, EGL_NO_CONTEXT, robustAttribs);
  if (g_context == EGL_NO_CONTEXT) g_context = eglCreateContext(g_display, config, EGL_NO_CONTEXT, contextAttribs);
  if (g_context == EGL_NO_CONTEXT) return false;
  if (!eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, g_context)) {
    eglDestroyContext(g_display, g_context);
    g_context = EGL_NO_CONTEXT;
    return false;
  }
  return true;
}

bool loadEntryPoints(void* (*lookup)(const char*)) {
  const char* missing = nullptr;
  if (GlApi_Load(lookup, &missing)) return true;
  DebugConsole->WriteFormatted("OpenGL: missing entry point %s\n", missing ? missing : "?");
  return false;
}

}  // namespace

void GlContext_SetWindowProvider(const GlWindowProvider& provider) {
  g_provider = provider;
}

bool GlContext_Create(void* window) {
  // An existing context is kept whatever window is passed; moving to another window takes a
  // GlContext_Destroy first.
  if (g_exists) return true;
  // makeContext is tested last, so no window context is made when there is no getProcAddress to
  // load its functions with.
  if (window && g_provider.makeContext && g_provider.getProcAddress && g_provider.makeContext(window)) {
    if (loadEntryPoints(g_provider.getProcAddress)) {
      g_window = window;
      g_headless = false;
      g_exists = true;
      return true;
    }
    // The window context was made but lacks a function from the list, so it is given back before
    // EGL makes its own.
    if (g_provider.destroyContext) g_provider.destroyContext(window);
  }
  if (!createHeadless()) {
    DebugConsole->WriteFormatted("OpenGL: no EGL context (error 0x%x)\n", static_cast<unsigned>(eglGetError()));
    GlContext_Destroy();
    return false;
  }
  // The EGL context is already made and current here, so a failed load has to go through
  // GlContext_Destroy to release it.
  if (!loadEntryPoints(eglLookup)) {
    GlContext_Destroy();
    return false;
  }
  g_window = nullptr;
  g_headless = true;
  g_exists = true;
  return true;
}

void GlContext_Destroy() {
  // Reads the state of the live context, so it must stay above the resets below.
  if (!g_headless && g_window && g_provider.destroyContext) g_provider.destroyContext(g_window);
  if (g_display != EGL_NO_DISPLAY) {
    // Unbound first, because EGL puts off destroying a context for as long as it is current.
    eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (g_context != EGL_NO_CONTEXT) eglDestroyContext(g_display, g_context);
  }
  g_context = EGL_NO_CONTEXT;
  g_window = nullptr;
  g_headless = true;
  g_exists = false;
  gl = GlApi{};
}

bool GlContext_Exists() {
  return g_exists;
}

bool GlContext_IsHeadless() {
  return g_headless;
}

void GlContext_Swap() {
  if (g_exists && !g_headless && g_provider.swap) g_provider.swap(g_window);
}

bool GlContext_TakeExposed() {
  if (!g_exists || g_headless) return false;
  return !g_provider.takeExposed || g_provider.takeExposed(g_window);
}

bool GlContext_DrawableSize(int32_t* w, int32_t* h) {
  if (!g_exists || g_headless || !g_provider.drawableSize) return false;
  g_provider.drawableSize(g_window, w, h);
  // A size with a zero side counts as failure although *w and *h have been written; Present then
  // goes back to the back buffer's own size.
  return *w > 0 && *h > 0;
}

bool GlContext_SetSwapInterval(int interval) {
  if (!g_exists || g_headless || !g_provider.setSwapInterval) return false;
  return g_provider.setSwapInterval(interval);
}

int32_t GlContext_WindowDisplay() {
  if (!g_exists || g_headless || !g_provider.displayOf) return -1;
  return g_provider.displayOf(g_window);
}

int32_t GlContext_DisplayRefresh(int32_t display) {
  // Needs no context, only a display number. The -1 of GlContext_WindowDisplay gives 0 here, which
  // WaitForVBlank takes as 60 Hz: a period of 1000000 / 60 = 16666.
  if (display < 0 || !g_provider.displayRefresh) return 0;
  return g_provider.displayRefresh(display);
}

const char* GlContext_Renderer() {
  if (!g_exists || !gl.glGetString) return "";
  const GLubyte* s = gl.glGetString(GL_RENDERER);
  // glGetString gives null on an error; callers get an empty string then, so they can print the
  // result untested.
  return s ? reinterpret_cast<const char*>(s) : "";
}
