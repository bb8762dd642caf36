/*
 * Fills the table of GL entry points by name through the caller's lookup and publishes it whole or
 * not at all.
 */
#include "gfx/gl/gl_api.h"

GlApi gl;

bool GlApi_Load(void* (*lookup)(const char* name), const char** missing) {
  // Loaded on the side: when a name is missing the macro returns before the assignment below, and
  // gl keeps what it held.
  GlApi loaded;
// #name is both the lookup string and the name reported as missing, so it points at a literal that
// needs no freeing.
#define VX_GL_LOAD(type, name)                                   \
  loaded.name = reinterpret_cast<type>(lookup(#name));           \
  if (!loaded.name) {                                            \
    if (missing) *missing = #name;                               \
    return false;                                                \
  }
  VX_GL_FUNCTIONS(VX_GL_LOAD)
#undef VX_GL_LOAD
  gl = loaded;
  return true;
}
