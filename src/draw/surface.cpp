/*
 * Keeps a map from surface id to texture and size, the ids now set in four target slots, and a
 * stack of saved drawing state; device and camera work goes through the hooks in Surface_Device
 * and Surface_Camera. Setting slot 0 saves the present state and redirects drawing, and the
 * matching pop compares the saved slots with the present ones to decide whether the device must
 * change back. Pending batches are flushed before a target changes, a texture is freed by id or
 * pixels are read. Reads clip to the texture and may return a block padded with zeros.
 */
#include "draw/surface.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "core/console.h"
#include "core/runtime_error.h"
#include "draw/sprite_draw.h"
#include "script/runtime_flags.h"

SurfaceDevice Surface_Device;
SurfaceCameraHooks Surface_Camera;
int32_t ApplicationSurface = kApplicationSurfaceNone;
int32_t ApplicationSurfaceWidth = -1, ApplicationSurfaceHeight = -1;
bool Surface_DepthEnabled = true;

namespace {

// The state as it was before a push. The saved slots do double duty: Surface_PopTarget restores
// them, and their difference from g_slots tells it whether the push reached the device.
struct StackEntry {
  int32_t viewport[4];
  float view[5];
  float viewMatrix[16], projMatrix[16];
  bool cullingOff;
  int32_t slots[4];
};

// Who else holds a surface: the target stack (its slots and the device's colour targets), a
// texture stage bound to its texture, and the vertex batch drawing from it. surface_free refuses
// one that is a target; freeing every surface resets the whole target stack first; the device
// forgets a freed texture from its stages and the batch.
std::map<int32_t, SurfaceRecord>& table() {
  // Allocated once and not deleted, so the map outlives static destructors that may still ask for
  // a surface.
  static auto* t = new std::map<int32_t, SurfaceRecord>();
  return *t;
}
int32_t g_nextId = 0;
// Surface ids, not textures; -1 means that no surface is set in the slot.
int32_t g_slots[4] = {-1, -1, -1, -1};
StackEntry g_stack[kSurfaceStackSize];
int32_t g_depth = 0;

bool hasDevice() {
  return Surface_Device.hasDevice && Surface_Device.hasDevice();
}
void flush() {
  if (Surface_Device.flush) Surface_Device.flush();
}
bool cameraActive() {
  return Game_Version2 && Surface_Camera.active && Surface_Camera.active();
}

}  // namespace

void Surface_ResetAll() {
  // Only the records are forgotten: no texture is freed and no device target popped here, unlike
  // in SurfaceTable_FreeAll. The id counter also restarts, so ids handed out earlier can come up
  // again.
  table().clear();
  g_nextId = 0;
  for (int32_t& s : g_slots) s = -1;
  g_depth = 0;
  ApplicationSurface = kApplicationSurfaceNone;
  ApplicationSurfaceWidth = ApplicationSurfaceHeight = -1;
  Surface_DepthEnabled = true;
}

int32_t Surface_Create(int32_t width, int32_t height, int32_t id) {
  // An id of -1 asks for a new surface. With ids 0, 1 and 2 made and 1 freed, the counter stands
  // at 3, so the next surface is 3 and not 1.
  if (id == -1) {
    while (table().count(g_nextId)) ++g_nextId;
    id = g_nextId++;
    table()[id] = SurfaceRecord{id, -1, width, height};
  } else if (!table().count(id)) {
    return -1;
  }
  SurfaceRecord& r = table()[id];
  // The old texture id is overwritten without being freed, so a caller re-creating a surface
  // releases it first, as Surface_Resize does. If the device refuses the target, the record stays
  // with texture -1 and the id is still returned; Surface_PushTarget later rejects such a surface.
  r.texture = Surface_Device.createTarget ? Surface_Device.createTarget(width, height) : -1;
  r.width = width;
  r.height = height;
  if (id == ApplicationSurface) {
    ApplicationSurfaceWidth = width;
    ApplicationSurfaceHeight = height;
  }
  return id;
}

int32_t SurfaceTable_Count() {
  return static_cast<int32_t>(table().size());
}

bool SurfaceTable_Contains(int32_t id) {
  return table().count(id) != 0;
}

// The callback must not create or free surfaces: erasing the visited record would invalidate the
// iterator this loop is standing on.
void SurfaceTable_Visit(void (*visit)(const SurfaceRecord& record, void* context), void* context) {
  for (const auto& entry : table()) visit(entry.second, context);
}

// The pointer stays good while other surfaces come and go, because std::map does not move its
// nodes; it dies when this id is erased.
SurfaceRecord* SurfaceTable_Find(int32_t id) {
  auto it = table().find(id);
  return it == table().end() ? nullptr : &it->second;
}

int32_t Surface_GetWidth(int32_t id) {
  // The application surface answers from the cached globals, not its record. The second test keeps
  // the "none" value from matching itself when no application surface exists.
  if (id == ApplicationSurface && id != kApplicationSurfaceNone) return ApplicationSurfaceWidth;
  SurfaceRecord* r = SurfaceTable_Find(id);
  return r ? r->width : -1;
}

int32_t Surface_GetHeight(int32_t id) {
  if (id == ApplicationSurface && id != kApplicationSurfaceNone) return ApplicationSurfaceHeight;
  SurfaceRecord* r = SurfaceTable_Find(id);
  return r ? r->height : -1;
}

int32_t Surface_GetTexture(int32_t id) {
  SurfaceRecord* r = SurfaceTable_Find(id);
  return r ? r->texture : -1;
}

namespace {
// Pops one stack entry when the surface is a current target, so that the device lets go of the
// texture before it is freed. The pop rewrites g_slots, hence the break at the first match. The
// record survives with texture -1.
SurfaceRecord* releaseTexture(int32_t id) {
  for (int32_t s : g_slots)
    if (s == id) {
      Surface_PopTarget();
      break;
    }
  SurfaceRecord* r = SurfaceTable_Find(id);
  if (!r) return nullptr;
  if (r->texture >= 0 && Surface_Device.freeTexture) Surface_Device.freeTexture(r->texture);
  r->texture = -1;
  return r;
}
}  // namespace

void Surface_Free(int32_t id, bool force) {
  if (!force && id == ApplicationSurface) return;
  if (!SurfaceTable_Contains(id)) return;
  // Quads already batched may draw from this texture, so they must reach the device while it still
  // exists.
  flush();
  releaseTexture(id);
  table().erase(id);
}

bool Surface_IsOnStack(int32_t id) {
  for (int32_t s : g_slots)
    if (s == id) return true;
  // Saved entries count too, since a pop would make their surfaces targets again. After setting A
  // and then B in slot 0, A is found only in the saved slots of the second entry.
  for (int32_t i = 0; i < g_depth; ++i)
    for (int32_t s : g_stack[i].slots)
      if (s == id) return true;
  return false;
}

bool Surface_Resize(int32_t id, int32_t width, int32_t height) {
  if (Surface_IsOnStack(id)) {
    Runtime_FatalError(
        "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface "
        "stack.");
    return false;
  }
  SurfaceRecord* r = SurfaceTable_Find(id);
  if (!r) return false;
  flush();
  releaseTexture(id);
  // The record pointer is still valid here because releaseTexture does not erase. Surface_Create
  // then fills the same record, which keeps the id.
  r->width = r->height = 0;
  if (id == ApplicationSurface) ApplicationSurfaceWidth = ApplicationSurfaceHeight = 1;
  return Surface_Create(width, height, id) >= 0;
}

void SurfaceTable_FreeAll() {
  // Every surface goes: whatever targets a game left set (once or many times) are reset first,
  // so the device never holds one of them as a target when it is freed.
  while (g_depth > 0 && Surface_PopTarget()) {
  }
  for (auto& [id, r] : table()) {
    if (r.texture >= 0 && Surface_Device.freeTexture) Surface_Device.freeTexture(r.texture);
    r.texture = -1;
  }
  table().clear();
  ApplicationSurface = kApplicationSurfaceNone;
}

bool Surface_PushTarget(uint32_t slot, int32_t id) {
  if (slot > 3) return false;
  // Setting the surface a slot already holds changes no target, so it needs neither a device nor a
  // flush.
  if (id != g_slots[slot]) {
    if (!hasDevice()) return false;
    flush();
  }
  SurfaceRecord* r = SurfaceTable_Find(id);
  if (!r || r->texture < 0) {
    Runtime_FatalError("Trying to set a surface target that does not exist.");
    return false;
  }
  if (Surface_Device.textureExists && !Surface_Device.textureExists(r->texture)) return false;
  if (g_depth >= kSurfaceStackSize) {
    Runtime_FatalError(
        "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    return false;
  }
  // Slots 1 to 3 push no entry of their own. They go back with the entry below: set A in slot 0
  // and B in slot 1, and one pop restores both.
  if (slot > 0) {
    if (g_slots[slot] == id) return true;
    g_slots[slot] = id;
    return Surface_Device.setTarget && Surface_Device.setTarget(static_cast<int32_t>(slot), r->texture);
  }
  StackEntry& e = g_stack[g_depth];
  std::memset(&e, 0, sizeof e);
  if (Surface_Device.getViewport) Surface_Device.getViewport(e.viewport);
  if (cameraActive() && Surface_Camera.get) Surface_Camera.get(e.view, e.viewMatrix, e.projMatrix);
  else if (Surface_Device.getViewArea) Surface_Device.getViewArea(e.view);
  e.cullingOff = Sprite_Cull.cullingOff;
  std::memcpy(e.slots, g_slots, sizeof g_slots);
  ++g_depth;
  // The same surface set again still costs an entry, so that each set has its reset, but no device
  // level. The pop then finds equal slots and leaves the device alone.
  if (g_slots[0] == id) return true;
  if (!Surface_Device.pushTarget || !Surface_Device.pushTarget()) {
    // The entry stays: a later reset pops it without touching the targets.
    Runtime_FatalError(
        "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    return false;
  }
  if (!Surface_Device.setTarget || !Surface_Device.setTarget(0, r->texture)) return false;
  if (Surface_Device.setViewport) Surface_Device.setViewport(0, 0, r->width, r->height);
  if (Game_Version2 && Surface_Camera.setupPort)
    Surface_Camera.setupPort(0, 0, static_cast<float>(r->width), static_cast<float>(r->height), 0);
  else if (Surface_Device.setViewArea)
    Surface_Device.setViewArea(0, 0, static_cast<float>(r->width), static_cast<float>(r->height), 0);
  // Recorded only after the device has accepted the target.
  g_slots[0] = id;
  if (Surface_Device.markViewDirty) Surface_Device.markViewDirty();
  return true;
}

bool Surface_PopTarget() {
  if (g_depth == 0) {
    Runtime_FatalError("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
    return false;
  }
  const StackEntry& e = g_stack[g_depth - 1];
  bool changed = false;
  for (int32_t s = 3; s >= 0; --s)
    if (e.slots[s] != g_slots[s]) changed = true;
  // The device is popped before any bookkeeping, so a failure returns with the entry still on the
  // stack.
  if (changed) {
    if (!hasDevice()) return false;
    flush();
    if (!Surface_Device.popTarget || !Surface_Device.popTarget()) return false;
  }
  --g_depth;
  std::memcpy(g_slots, e.slots, sizeof g_slots);
  Sprite_Cull.cullingOff = e.cullingOff;
  // When the last entry goes during GUI drawing, the GUI's own hook runs in place of restoring the
  // saved viewport and view.
  if (g_depth == 0 && Surface_Camera.guiDrawing && Surface_Camera.guiDrawing()) {
    if (Surface_Camera.guiBeginDraw) Surface_Camera.guiBeginDraw();
  } else if (changed) {
    if (Surface_Device.setViewport) Surface_Device.setViewport(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
    if (Game_Version2 && Surface_Camera.setupPortActive) {
      // The port comes first and the saved matrices after it, so that setting up the port cannot
      // replace them.
      Surface_Camera.setupPortActive(e.view[0], e.view[1], e.view[2], e.view[3], e.view[4]);
      if (cameraActive() && Surface_Camera.set) Surface_Camera.set(e.view, e.viewMatrix, e.projMatrix);
    } else if (Surface_Device.setViewArea) {
      Surface_Device.setViewArea(e.view[0], e.view[1], e.view[2], e.view[3], e.view[4]);
    }
  }
  if (changed && Surface_Device.markViewDirty) Surface_Device.markViewDirty();
  return true;
}

int32_t Surface_GetTarget() {
  return g_slots[0];
}

int32_t Surface_GetTargetExt(int32_t slot) {
  return slot >= 0 && slot <= 3 ? g_slots[slot] : -1;
}

int32_t Surface_StackDepth() {
  return g_depth;
}

namespace {

// A block no texture could hold and no image file should be (each side past the largest texture a
// device takes, or past the image byte cap) is clipped to the surface instead of padded.
constexpr int64_t kLargestBlockSide = 16384;
constexpr int64_t kLargestBlockBytes = int64_t(256) << 20;

SurfaceBlock readBlock(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, bool grab) {
  SurfaceBlock out;
  SurfaceRecord* r = SurfaceTable_Find(id);
  if (!r || w <= 0 || h <= 0 || !Surface_Device.readPixels) return out;
  flush();
  int32_t tw = r->width, th = r->height;
  if (Surface_Device.textureSize) Surface_Device.textureSize(r->texture, &tw, &th);
  // Added in 64 bits, because x + w from a script can exceed the 32-bit range.
  const int64_t right = int64_t(x) + w, bottom = int64_t(y) + h;
  if (grab && (x < 0 || y < 0 || right > tw || bottom > th))
    DebugConsole->WriteFormatted("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n",
                                 x, y, w, h);
  int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  int64_t x1 = std::min<int64_t>(right, tw), y1 = std::min<int64_t>(bottom, th);
  const bool missed = x1 <= x0 || y1 <= y0;
  int64_t bx = x, by = y, bw = w, bh = h;
  // The side tests come first and keep the product small. A block of 16384 x 4096 is exactly 256
  // MiB and still padded; one more row makes it clipped.
  if (bw > kLargestBlockSide || bh > kLargestBlockSide || bw * bh * 4 > kLargestBlockBytes) {
    if (missed) return out;
    bx = x0, by = y0, bw = x1 - x0, bh = y1 - y0;
    // A surface no device texture could hold (its texture was refused) gives no block that large.
    if (bw > kLargestBlockSide || bh > kLargestBlockSide || bw * bh * 4 > kLargestBlockBytes) return out;
  } else if (missed && !grab) {
    return out;  // a plain read that misses the texture gives nothing; a grab gives the cleared block
  }
  out.width = static_cast<int32_t>(bw);
  out.height = static_cast<int32_t>(bh);
  // Only the part inside the texture is read; the rest of the block stays transparent black.
  out.pixels.assign(static_cast<size_t>(bw * bh), 0);
  if (missed) return out;
  int32_t cw = static_cast<int32_t>(x1 - x0), ch = static_cast<int32_t>(y1 - y0);
  std::vector<uint32_t> part(static_cast<size_t>(cw) * ch);
  if (!Surface_Device.readPixels(r->texture, static_cast<int32_t>(x0), static_cast<int32_t>(y0), cw, ch, part.data()))
    return SurfaceBlock{};
  // Each row lands at its offset within the block. Reading x = -2, w = 4 gives x0 = 0 and x1 = 2,
  // so two pixels are read and stored in columns 2 and 3, leaving 0 and 1 zero.
  for (int32_t row = 0; row < ch; ++row)
    std::copy_n(part.begin() + static_cast<ptrdiff_t>(row) * cw, cw,
                out.pixels.begin() + static_cast<ptrdiff_t>((y0 - by + row) * bw + (x0 - bx)));
  return out;
}

}  // namespace

SurfaceBlock Surface_ReadBlock(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
  return readBlock(id, x, y, w, h, false);
}

SurfaceBlock Surface_GrabBlock(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
  return readBlock(id, x, y, w, h, true);
}

std::vector<uint32_t> Surface_GrabPixels(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
  return readBlock(id, x, y, w, h, true).pixels;
}
