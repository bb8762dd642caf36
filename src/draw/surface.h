// Surfaces: script-visible render targets (a render-target texture of the texture table) and the
// surface stack that remembers, for every set, the viewport, view, camera matrices, culling
// switch and the four target slots, and restores them on reset.
//
// Ids come from a counter that only grows (a freed id is never handed out again); re-creating a
// surface in place (resize, the application surface) keeps its id. The stack holds at most 17
// entries; setting a new surface into slot 0 also pushes a render-target level of the device.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t kApplicationSurfaceNone = static_cast<int32_t>(0xFEEEDEAD);
constexpr int32_t kSurfaceStackSize = 17;

struct SurfaceRecord {
  int32_t id, texture, width, height;
};

// What the surfaces need of the device; filled at start-up (tests fill a double).
struct SurfaceDevice {
  bool (*hasDevice)() = nullptr;
  int32_t (*createTarget)(int32_t width, int32_t height) = nullptr;  // a texture id, -1 on failure
  void (*freeTexture)(int32_t texture) = nullptr;
  bool (*textureExists)(int32_t texture) = nullptr;  // a device texture behind the id
  bool (*pushTarget)() = nullptr;                   // a render-target level; false when full
  bool (*popTarget)() = nullptr;
  bool (*setTarget)(int32_t slot, int32_t texture) = nullptr;  // texture -1: the level's own
  void (*getViewport)(int32_t out[4]) = nullptr;
  void (*setViewport)(int32_t x, int32_t y, int32_t w, int32_t h) = nullptr;
  void (*getViewArea)(float out[5]) = nullptr;
  void (*setViewArea)(float x, float y, float w, float h, float angle) = nullptr;
  void (*markViewDirty)() = nullptr;
  void (*flush)() = nullptr;
  // RGBA pixels of a texture's rectangle (clipped reads leave zeros); false when nothing was read.
  bool (*readPixels)(int32_t texture, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t* out) = nullptr;
  bool (*textureSize)(int32_t texture, int32_t* w, int32_t* h) = nullptr;
};
extern SurfaceDevice Surface_Device;

// The room code's cameras (format-2 files); null: no camera is ever active.
struct SurfaceCameraHooks {
  bool (*active)() = nullptr;
  void (*get)(float view[5], float viewMatrix[16], float projMatrix[16]) = nullptr;
  void (*set)(const float view[5], const float viewMatrix[16], const float projMatrix[16]) = nullptr;
  // The port for the default camera, made active (a surface becoming the target).
  void (*setupPort)(float x, float y, float w, float h, float angle) = nullptr;
  // The port for the active camera (the stack popped).
  void (*setupPortActive)(float x, float y, float w, float h, float angle) = nullptr;
  // 2-D matrices for drawing into a surface as a whole (the surface copies).
  void (*copyMatrices)(float x, float y, float w, float h, float angle) = nullptr;
  bool (*guiDrawing)() = nullptr;
  void (*guiBeginDraw)() = nullptr;
};
extern SurfaceCameraHooks Surface_Camera;

extern int32_t ApplicationSurface, ApplicationSurfaceWidth, ApplicationSurfaceHeight;
extern bool Surface_DepthEnabled;

int32_t Surface_Create(int32_t width, int32_t height, int32_t id);
bool SurfaceTable_Contains(int32_t id);
// Surfaces that exist now.
int32_t SurfaceTable_Count();
SurfaceRecord* SurfaceTable_Find(int32_t id);
// Every surface that exists now, in the table's own order.
void SurfaceTable_Visit(void (*visit)(const SurfaceRecord& record, void* context), void* context);
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexture(int32_t id);
void Surface_Free(int32_t id, bool force);
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
bool Surface_IsOnStack(int32_t id);
void SurfaceTable_FreeAll();
bool Surface_PushTarget(uint32_t slot, int32_t id);
bool Surface_PopTarget();
int32_t Surface_GetTarget();
int32_t Surface_GetTargetExt(int32_t slot);
int32_t Surface_StackDepth();
// A rectangle of a surface as RGBA rows, zeros where it lies outside the surface. A rectangle
// whose block would be larger than any texture or image file is clipped to the surface, and the
// block's size says what was read.
struct SurfaceBlock {
  std::vector<uint32_t> pixels;  // empty: nothing read
  int32_t width = 0, height = 0;
};
// The plain read (pixel reads, saves): nothing when the rectangle misses the surface entirely.
SurfaceBlock Surface_ReadBlock(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
// The grab of sprites from surfaces: reports a rectangle reaching outside on the debug console,
// and gives the cleared block for one wholly outside.
SurfaceBlock Surface_GrabBlock(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
std::vector<uint32_t> Surface_GrabPixels(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
// Forgets everything (process start and tests).
void Surface_ResetAll();

// What screen read-back needs of the window and views; filled by those areas (null: the whole
// frame target is the window, and room positions are window positions).
struct ScreenHooks {
  void (*letterbox)(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) = nullptr;
  void (*clientSize)(int32_t* width, int32_t* height) = nullptr;
  void (*roomToWindow)(float x, float y, int32_t* wx, int32_t* wy) = nullptr;
};
extern ScreenHooks Screen_Hooks;
// A rectangle of the frame (after a flush), RGBA rows; empty when nothing could be read.
extern bool (*Screen_ReadPixels)(int32_t x, int32_t y, int32_t w, int32_t h, std::vector<uint32_t>* out);
