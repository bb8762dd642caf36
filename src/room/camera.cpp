/*
 * Computes view and projection matrices for 2D cameras and owns the pool that holds them. The
 * build methods derive a camera's matrices from its rectangle and angle; Apply then works out the
 * visible area and hands both to the graphics layer. The pool uses the slot index as a camera's
 * id, caches pointers to the cameras of the room's views, and saves and loads its contents through
 * a buffer. OnRoomStart provides the instance that hooks run on, so it has to come before the
 * room's camera updates. A small cache of finished matrices serves View_SetupPort.
 */
#include "room/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/gc.h"
#include "core/ibuffer.h"
#include "core/object.h"
#include "core/object_library_hooks.h"
#include "core/runtime_error.h"
#include "core/value_compare.h"
#include "core/value_ops.h"
#include "draw/draw_state.h"
#include "draw/sprite_draw.h"
#include "gfx/view.h"
#include "script/builtins_matrix.h"
#include "script/global_vars.h"
#include "script/script_table.h"
#include "world/bbox.h"
#include "world/events.h"
#include "world/game_header.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/room.h"

CViewCameraPool CameraPool;
int32_t DefaultCameraId = -1;
int64_t CameraCache_Frame = 0;

// Keeps method-valued hooks alive for the collector while a camera holds them.
class Camera_GCProxy final : public VXObjectBase {
 public:
  explicit Camera_GCProxy(CViewCamera* c) : VXObjectBase(0, VALUE_UNSET), camera(c) {
    objectKind = OBJECT_KIND_CONTAINER;
    RegisterNew();
    GC_PinObject(this);
  }
  // ReleaseHooks nulls the camera pointer, so a proxy that outlives its camera marks nothing.
  bool Mark(uint32_t* bitmap, int bitCount) override {
    if (!VXObjectBase::Mark(bitmap, bitCount)) return false;
    if (camera) {
      GC_MarkValue(&camera->beginScript);
      GC_MarkValue(&camera->endScript);
      GC_MarkValue(&camera->updateScript);
    }
    return true;
  }
  void Free(bool keepSmallMap) override {
    DetachBeforeFree();
    ReleaseContents(this, keepSmallMap, nullptr);
    delete this;
  }
  void FreeOnWorker(bool keepSmallMap, DeferredList* deferred) override {
    ReleaseContents(this, keepSmallMap, deferred);
    delete this;
  }
  CViewCamera* camera;
};

namespace {

constexpr float kDegToNegRad = -0.017453292f;

void identity(float m[16]) {
  Matrix_Identity(m);
}

// Turns the up vector by the negated angle: 0 degrees gives (0, 1, 0), 90 degrees about (-1, 0,
// 0).
void upVector(float angle, float up[3]) {
  float a = angle * kDegToNegRad;
  up[0] = std::sin(a);
  up[1] = std::cos(a);
  up[2] = 0;
}

void invert(float out[16], const float in[16]) {
  std::memcpy(out, in, sizeof(float) * 16);
  Matrix_Invert(out);
}

// A point of clip space through a matrix (row vector, with the w divide).
void transform(const float m[16], float x, float y, float out[3]) {
  float w = x * m[3] + y * m[7] + m[15];
  for (int c = 0; c < 3; ++c) out[c] = x * m[c] + y * m[4 + c] + m[12 + c];
  if (w != 0 && w != 1) {
    for (int c = 0; c < 3; ++c) out[c] /= w;
  }
}

bool isNumberKind(uint32_t k) {
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

bool isMethod(const RValue& v) {
  return (v.kind & KIND_MASK) == VALUE_OBJECT && v.obj && JS_IsMethodObject(v.obj);
}

struct CacheEntry {
  // Order: proj, view, viewProj, invProj, invView, invViewProj. CameraCache_Insert and
  // CameraCache_Find both rely on it.
  float state[6][16];
  float x = 0, y = 0, w = 0, h = 0, angle = 0;
  // The CameraCache_Frame of the last use, or -1 for an unused entry.
  int64_t stamp = -1;
};
CacheEntry g_cache[16];

}  // namespace

bool ScriptRef_Validate(const RValue& v, const char* name) {
  uint32_t k = v.kind & KIND_MASK;
  if (isNumberKind(k) || isMethod(v)) return true;
  Runtime_FatalError("%s :: invalid script reference", name);
  return false;
}

CViewCamera::CViewCamera() {
  std::memset(viewProj, 0, sizeof viewProj);
  std::memset(invViewProj, 0, sizeof invViewProj);
  beginScript = endScript = updateScript = RValue_Real(-1);
  Init();
}

CViewCamera::~CViewCamera() {
  ReleaseHooks();
}

// Leaves viewProj and invViewProj alone. With both set flags false, the next setter derives them
// even if it is given the identity already stored here, which the comparison alone would take for
// no change.
void CViewCamera::Init() {
  identity(proj);
  identity(view);
  identity(invProj);
  identity(invView);
  viewX = viewY = viewW = viewH = 0;
  speedX = speedY = borderX = borderY = angle = 0;
  target = -1;
  id = -1;
  cullable = true;
  dirty = roomOwned = kept = false;
  // The view-projection pair is not derived from these until a setter makes it so.
  viewSet = projSet = false;
}

// Cuts the proxy's link before unpinning it, since the collector may free the proxy later than the
// camera goes. The hooks end as undefined, which RunScript treats as no script.
void CViewCamera::ReleaseHooks() {
  if (proxy) {
    proxy->camera = nullptr;
    GC_UnpinObject(proxy);
    proxy = nullptr;
  }
  for (RValue* h : {&beginScript, &endScript, &updateScript}) {
    RValue_Release(h);
    *h = RValue_Undefined();
  }
}

// With row vectors, proj[11] feeds z into w, so zero there means depth does not scale the picture;
// zeros in view[2] and view[6] mean the camera looks straight along z.
void CViewCamera::UpdateIsCullable() {
  cullable = proj[1] == 0 && proj[2] == 0 && proj[4] == 0 && proj[6] == 0 && proj[8] == 0 && proj[9] == 0 &&
             proj[11] == 0 && view[2] == 0 && view[6] == 0;
}

// A camera rebuilt every frame is mostly set to the matrices it has: what was derived from them
// still holds then.
void CViewCamera::SetProjMatrix(const float m[16]) {
  if (projSet && std::memcmp(proj, m, sizeof proj) == 0) return;
  std::memcpy(proj, m, sizeof proj);
  invert(invProj, proj);
  // The product depends on both matrices, so each setter multiplies with the other's present
  // value. Whichever is set last leaves it right.
  Matrix_Multiply(viewProj, view, proj);
  invert(invViewProj, viewProj);
  UpdateIsCullable();
  projSet = true;
}

void CViewCamera::SetViewMatrix(const float m[16]) {
  if (viewSet && std::memcmp(view, m, sizeof view) == 0) return;
  std::memcpy(view, m, sizeof view);
  invert(invView, view);
  Matrix_Multiply(viewProj, view, proj);
  invert(invViewProj, viewProj);
  UpdateIsCullable();
  viewSet = true;
}

// The eye sits 16000 before the z = 0 plane and the far plane is at 32000, so z from -16000 to
// 16000 is in range. viewW, viewH and angle are read from the camera and must be set first.
void CViewCamera::BuildMatrices(float cx, float cy) {
  float eye[3] = {cx, cy, -16000}, at[3] = {cx, cy, 0}, up[3];
  upVector(angle, up);
  float v[16], p[16];
  Matrix_LookAt(v, eye, at, up);
  Matrix_Ortho(p, viewW, viewH, 0, 32000);
  SetViewMatrix(v);
  SetProjMatrix(p);
  dirty = false;
}

void CViewCamera::BuildPerspectiveMatrices(float cx, float cy) {
  float eye[3] = {cx, cy, -viewW}, at[3] = {cx, cy, 0}, up[3];
  upVector(angle, up);
  float v[16], p[16];
  Matrix_LookAt(v, eye, at, up);
  // The height argument is the negated aspect: 640 by 480 gives -0.75. A zero width passes 0 and
  // avoids the division.
  Matrix_Perspective(p, 1, viewW != 0 ? -(viewH / viewW) : 0, 1, 32000);
  SetViewMatrix(v);
  SetProjMatrix(p);
  dirty = false;
}

void CViewCamera::Rebuild() {
  float cx = viewX + viewW * 0.5f, cy = viewY + viewH * 0.5f;
  if (IsPerspective())
    BuildPerspectiveMatrices(cx, cy);
  else
    BuildMatrices(cx, cy);
}

// The orthographic area is worked out from the matrices, not from the stored rectangle, so it also
// fits matrices given straight to the setters.
void CViewCamera::Apply() {
  if (dirty) Rebuild();
  float left, top, w, h, a;
  if (!IsPerspective()) {
    float l[3], r[3], t[3], b[3];
    // Takes the midpoints of the clip-space edges back to world space. The distances between
    // opposite midpoints are the width and height, whatever the rotation.
    transform(invViewProj, -1, 0, l);
    transform(invViewProj, 1, 0, r);
    transform(invViewProj, 0, 1, t);
    transform(invViewProj, 0, -1, b);
    w = std::sqrt((r[0] - l[0]) * (r[0] - l[0]) + (r[1] - l[1]) * (r[1] - l[1]) + (r[2] - l[2]) * (r[2] - l[2]));
    h = std::sqrt((t[0] - b[0]) * (t[0] - b[0]) + (t[1] - b[1]) * (t[1] - b[1]) + (t[2] - b[2]) * (t[2] - b[2]));
    left = invView[12] - w / 2;
    top = invView[13] - h / 2;
    float ux = h != 0 ? (t[0] - b[0]) / h : 0, uy = h != 0 ? (t[1] - b[1]) / h : 1;
    // acos covers only 0 to 180 degrees, so the sign of ux picks the other half: ux = -1 with uy =
    // 0 gives 90, then 270. The clamp keeps a value rounded just above 1 from giving NaN.
    a = std::acos(std::clamp(uy, -1.0f, 1.0f)) * 57.29578f;
    if (ux < 0) a = 360 - a;
  } else {
    // The perspective case takes the whole room as visible, or a 1 by 1 area without a room.
    left = top = 0;
    w = CurrentRoom ? static_cast<float>(CurrentRoom->width) : 1;
    h = CurrentRoom ? static_cast<float>(CurrentRoom->height) : 1;
    a = 0;
  }
  GfxViewArea& va = Gfx_ViewArea();
  va = GfxViewArea{left, top, w, h, a};
  Gfx_SetVisibleArea(left, top, w, h, a);
  // Flips y on a copy, so proj and the matrices derived from it keep their sign.
  float p[16];
  std::memcpy(p, proj, sizeof p);
  for (int c = 0; c < 4; ++c) p[4 + c] = -p[4 + c];
  Gfx_SetMatrices(nullptr, view, p);
}

namespace {

// Targets from 100000 up are instance ids; lower ones are object types, of which the first
// instance neither destroyed nor deactivated is taken. A negative target means none.
CInstance* followInstance(int32_t target) {
  if (target < 0) return nullptr;
  if (target >= 100000) {
    CInstance* inst = InstanceIdMap::Find(target);
    return inst && (inst->flags & (INST_DESTROYED | INST_DEACTIVATED)) == 0 ? inst : nullptr;
  }
  CObjectType* type = ObjectTable_Get(target);
  if (!type) return nullptr;
  for (auto* n = type->ownInstances.head; n; n = n->next) {
    if (n->item && (n->item->flags & (INST_DESTROYED | INST_DEACTIVATED)) == 0) return n->item;
  }
  return nullptr;
}

}  // namespace

// Applies the border rule, then the room limits, then the speed limit, reading the old position
// from *vx and *vy until the end. With the view at 0, width 640, border 100 and target 600, the
// border rule gives 600 + 100 - 640 = 60; a speed of 4 cuts that to 4.
void Camera_FollowPosition(float tx, float ty, float vw, float vh, float bx, float by, float sx, float sy,
                           float* vx, float* vy) {
  float nx, ny;
  // Borders that meet or overlap leave no slack between them, so the target is centred.
  if (2 * bx >= vw)
    nx = tx - vw / 2;
  else if (*vx > tx - bx)
    nx = tx - bx;
  else if (tx + bx > *vx + vw)
    nx = tx + bx - vw;
  else
    nx = *vx;
  if (2 * by >= vh)
    ny = ty - vh / 2;
  else if (*vy > ty - by)
    ny = ty - by;
  else if (ty + by > *vy + vh)
    ny = ty + by - vh;
  else
    ny = *vy;
  nx = std::max(0.0f, nx);
  ny = std::max(0.0f, ny);
  // Runs after the limit at 0, so a room narrower than the view gives a negative position: width
  // 320 with a 640 view gives -320.
  if (CurrentRoom) {
    if (nx + vw > CurrentRoom->width) nx = CurrentRoom->width - vw;
    if (ny + vh > CurrentRoom->height) ny = CurrentRoom->height - vh;
  }
  // Comes last, so a return into the room also goes in steps. A negative speed means no limit; 0
  // holds the axis still.
  if (sx >= 0) {
    if (*vx > nx && *vx - nx > sx) nx = *vx - sx;
    if (nx > *vx && nx - *vx > sx) nx = *vx + sx;
  }
  if (sy >= 0) {
    if (*vy > ny && *vy - ny > sy) ny = *vy - sy;
    if (ny > *vy && ny - *vy > sy) ny = *vy + sy;
  }
  *vx = nx;
  *vy = ny;
}

bool Camera_FollowInstance(int32_t target, float* tx, float* ty) {
  CInstance* inst = followInstance(target);
  if (!inst) return false;
  if (inst->flags & INST_BOX_DIRTY) Compute_BoundingBox(inst, true);
  *tx = std::floor(inst->x);
  *ty = std::floor(inst->y);
  return true;
}

// A hook that counts as run replaces the built-in following. The closing check covers a camera
// left dirty by the hook, or one with no target to follow.
void CViewCamera::FollowTarget() {
  if (!RunScript(updateScript)) {
    float tx, ty;
    if (Camera_FollowInstance(target, &tx, &ty)) {
      Camera_FollowPosition(tx, ty, viewW, viewH, borderX, borderY, speedX, speedY, &viewX, &viewY);
      float cx = viewX + viewW / 2, cy = viewY + viewH / 2;
      if (IsPerspective())
        BuildPerspectiveMatrices(cx, cy);
      else
        BuildMatrices(cx, cy);
    }
  }
  if (dirty) Rebuild();
}

// Returns whether the hook counts as run: with no self to run a script on, the result is still
// true and FollowTarget skips its own following. Undefined, unset, -1 and objects that are not
// methods count as no hook.
bool CViewCamera::RunScript(const RValue& hook) {
  uint32_t k = hook.kind & KIND_MASK;
  if (k == VALUE_UNDEFINED || k == VALUE_UNSET) return false;
  ScriptEventScope scope;
  CurrentEvent.object = id;
  if (isMethod(hook)) {
    RValue result = RValue_Undefined();
    JS_CallMethodValue(CameraPool.scriptHost, &result, &hook, 0, nullptr);
    RValue_Release(&result);
    return true;
  }
  if (k == VALUE_OBJECT) return false;
  RValue copy = hook;
  int32_t index = RValue_ArgInt32(&copy, 0);
  if (index == -1) return false;
  VXObjectBase* self = GameHeader().scriptObjectLibrary() ? GlobalObject : CameraPool.scriptHost;
  if (!self) return true;
  RValue result = RValue_Undefined();
  Script_Run(index, self, self, 0, &result, nullptr);
  RValue_Release(&result);
  return true;
}

// The first object-valued hook creates the proxy, which then stays until ReleaseHooks. It is
// rooted while the slot changes, and the write barrier reports the new reference to the collector.
void CViewCamera::setHook(RValue* slot, const RValue& v, const char* name) {
  ScriptRef_Validate(v, name);
  if ((v.kind & KIND_MASK) == VALUE_OBJECT && !proxy) proxy = new Camera_GCProxy(this);
  if (proxy) GC_PushRoot(proxy);
  RValue_Release(slot);
  RValueOp_CopyInit(slot, &v);
  if (proxy) {
    if ((v.kind & KIND_MASK) == VALUE_OBJECT) GC_WriteBarrier(proxy, v.obj);
    GC_PopRoot();
  }
}

// Copies finished matrices and so avoids the setters' inversions. dirty is not copied: if it is
// set here, Apply rebuilds from the copied rectangle.
void CViewCamera::CopyViewState(const CViewCamera& s) {
  std::memcpy(proj, s.proj, sizeof proj);
  std::memcpy(view, s.view, sizeof view);
  std::memcpy(viewProj, s.viewProj, sizeof viewProj);
  std::memcpy(invProj, s.invProj, sizeof invProj);
  std::memcpy(invView, s.invView, sizeof invView);
  std::memcpy(invViewProj, s.invViewProj, sizeof invViewProj);
  viewSet = s.viewSet;
  projSet = s.projSet;
  viewX = s.viewX;
  viewY = s.viewY;
  viewW = s.viewW;
  viewH = s.viewH;
  angle = s.angle;
}

// ---- pool ----------------------------------------------------------------------------------------

CViewCamera* CViewCameraPool::Create() {
  auto* c = new CViewCamera;
  Insert(c, -1);
  return c;
}

// Stores cam, which the pool then owns, and makes the slot index its id. Index -1 takes a free
// slot from searchStart on; a given index deletes the camera already there. Other negative indices
// return without storing cam, so it stays the caller's.
void CViewCameraPool::Insert(CViewCamera* cam, int32_t index) {
  int32_t cap = Capacity();
  if (index == -1) {
    int32_t slot = -1;
    const int32_t start = std::max(0, searchStart);
    // freeFrom is a lower bound: slots from start up to it are known to be taken. It holds only
    // for the start it was found with, so a changed searchStart scans afresh.
    const int32_t from = freeFromStart == start ? std::max(start, freeFrom) : start;
    for (int32_t i = from; i < cap; ++i) {
      if (!slots[i]) {
        slot = i;
        break;
      }
    }
    if (slot < 0) {
      // A full pool doubles: 4 slots become 8 and the camera goes to slot 4.
      slots.resize(static_cast<size_t>(std::max(1, cap) * 2), nullptr);
      slot = cap;
    }
    slots[slot] = cam;
    cam->id = slot;
    hint = slot;
    freeFromStart = start;
    freeFrom = slot + 1;
    return;
  }
  if (index < 0) return;
  if (index >= cap) {
    // With 4 slots, index 5 grows the pool to 8, while index 20 is past the doubled size and grows
    // it to 36.
    int64_t grown = int64_t(cap) * 2;
    if (grown <= index) grown = int64_t(index) + 16;
    slots.resize(static_cast<size_t>(grown), nullptr);
  }
  if (slots[index]) Remove(slots[index]->id);
  cam->id = index;
  slots[index] = cam;
}

int32_t CViewCameraPool::IndexOf(int32_t id) {
  if (id == -1) return -1;
  int32_t cap = Capacity();
  // The hint is checked before use, so a stale one only costs a slower lookup.
  if (hint >= 0 && hint < cap && slots[hint] && slots[hint]->id == id) return hint;
  // A camera's id is the slot it was put in: look there before searching.
  if (id >= 0 && id < cap && slots[id] && slots[id]->id == id) return hint = id;
  for (int32_t i = 0; i < cap; ++i) {
    if (slots[i] && slots[i]->id == id) {
      hint = i;
      return i;
    }
  }
  return -1;
}

// Reads through the viewCameras pointers, so whatever deletes a camera must clear them first.
CViewCamera* CViewCameraPool::Find(int32_t id) {
  int32_t cap = Capacity();
  if (hint >= 0 && hint < cap && slots[hint] && slots[hint]->id == id) return slots[hint];
  for (CViewCamera* c : viewCameras) {
    if (c && c->id == id) return c;
  }
  if (id == -1) return nullptr;
  if (id >= 0 && id < cap && slots[id] && slots[id]->id == id) return slots[hint = id];
  for (int32_t i = 0; i < cap; ++i) {
    if (slots[i] && slots[i]->id == id) {
      hint = i;
      return slots[i];
    }
  }
  return nullptr;
}

void CViewCameraPool::Remove(int32_t id) {
  int32_t i = IndexOf(id);
  if (i < 0) return;
  CViewCamera* c = slots[i];
  if (c == active) active = nullptr;
  // Cleared here because RefreshViewCameras returns early without a current room and would leave
  // the deleted pointer in place.
  for (CViewCamera*& v : viewCameras) {
    if (v == c) v = nullptr;
  }
  delete c;
  slots[i] = nullptr;
  hint = -1;
  freeFrom = std::min(freeFrom, i);
  RefreshViewCameras();
}

// Empties the slots but keeps their number. A freeFromStart of -1 matches no start, as Insert
// raises that to at least 0, so the old freeFrom is ignored.
void CViewCameraPool::FreeAll() {
  for (CViewCamera*& c : slots) {
    delete c;
    c = nullptr;
  }
  for (CViewCamera*& v : viewCameras) v = nullptr;
  active = nullptr;
  scriptHost = nullptr;
  hint = -1;
  searchStart = 0;
  freeFromStart = -1;
}

int32_t CViewCameraPool::CreateFromView(float x, float y, float w, float h, float sx, float sy, float bx, float by,
                                        int32_t target) {
  CViewCamera* c = Create();
  c->viewX = x;
  c->viewY = y;
  c->viewW = w;
  c->viewH = h;
  c->speedX = sx;
  c->speedY = sy;
  c->borderX = bx;
  c->borderY = by;
  c->target = target;
  c->angle = 0;
  // Needs the size and angle stored above. A view at 0, 0 of 640 by 480 is centred on 320, 240.
  c->BuildMatrices(x + w / 2, y + h / 2);
  return c->id;
}

// The matrices go through the setters, so the inverses and cullable are derived for the clone. It
// is room-owned, so OnRoomEnd removes it unless the source was marked kept.
CViewCamera* CViewCameraPool::Clone(int32_t id) {
  CViewCamera* s = Find(id);
  if (!s) return nullptr;
  CViewCamera* c = Create();
  c->viewX = s->viewX;
  c->viewY = s->viewY;
  c->viewW = s->viewW;
  c->viewH = s->viewH;
  c->speedX = s->speedX;
  c->speedY = s->speedY;
  c->borderX = s->borderX;
  c->borderY = s->borderY;
  c->angle = s->angle;
  c->target = s->target;
  c->SetBeginScript(s->beginScript);
  c->SetEndScript(s->endScript);
  c->SetUpdateScript(s->updateScript);
  c->SetViewMatrix(s->view);
  c->SetProjMatrix(s->proj);
  c->roomOwned = true;
  c->kept = s->kept;
  return c;
}

// Searches the slots directly, since Find would read the viewCameras entries being replaced here.
// Entry 0 is the default camera and entries 1 to 8 belong to the room's views 0 to 7.
void CViewCameraPool::RefreshViewCameras() {
  if (!CurrentRoom) return;
  auto lookup = [&](int32_t id) -> CViewCamera* {
    if (id == -1) return nullptr;
    for (CViewCamera* c : slots) {
      if (c && c->id == id) return c;
    }
    return nullptr;
  };
  viewCameras[0] = lookup(DefaultCameraId);
  for (int i = 0; i < 8; ++i) viewCameras[i + 1] = lookup(CurrentRoom->views[i].cameraId);
}

namespace {

// The host names its object's type; a game that ended without this pool seeing its last room end
// (a restart whose pool was not reset) freed that type with the object table.
bool hostIsCurrent(const CInstance* host) {
  return host && host->objectType && ObjectTable_Get(host->objectIndex) == host->objectType;
}

}  // namespace

void CViewCameraPool::OnRoomStart() {
  if (scriptHost && !hostIsCurrent(scriptHost)) scriptHost = nullptr;  // left as it was before
  if (!scriptHost) scriptHost = new CInstance(0, 0, 0, InternalObjectIndex, false);
  RefreshViewCameras();
}

void CViewCameraPool::OnRoomEnd() {
  // The host goes with its room, as the layers' script instance does: every instance is pinned
  // when made (left alone it outlived every room), and the collector may not free one on its
  // worker once the object tables it names are gone.
  if (hostIsCurrent(scriptHost)) Instance_Delete(scriptHost);
  scriptHost = nullptr;
  // Slots below searchStart are spared whatever their flags. Remove empties a slot without
  // shifting others, so the walk stays valid; it also refills viewCameras, which is why they are
  // cleared after the loop.
  for (int32_t i = std::max(0, searchStart); i < Capacity(); ++i) {
    CViewCamera* c = slots[i];
    if (c && c->roomOwned && !c->kept) Remove(c->id);
  }
  for (CViewCamera*& v : viewCameras) v = nullptr;
}

namespace {

void putS32(IBuffer* b, int32_t v) {
  b->m_Scratch = RValue_Real(v);
  b->Write(eBuffer_S32, &b->m_Scratch);
}
void putF32(IBuffer* b, float v) {
  b->m_Scratch = RValue_Real(v);
  b->Write(eBuffer_F32, &b->m_Scratch);
}
// A method is written as -1, so that hook is absent after a load.
int32_t hookIndex(const RValue& v) {
  if ((v.kind & KIND_MASK) == VALUE_OBJECT) return -1;
  if ((v.kind & KIND_MASK) == VALUE_UNDEFINED) return -1;
  return RValue_ToInt32(&v);
}

// Ids past this are refused on load: a save names a slot, never a pool that large.
constexpr int32_t kMaxSavedCameraId = 1 << 20;

}  // namespace

// Writes the slot count, then per slot a 0, or a 1 followed by 7 integers and 105 floats: six
// matrices of 16 and nine single values. ReadFromBuffer must take them in the same order.
// roomOwned and kept are not written and are false after a load.
void CViewCameraPool::WriteToBuffer(IBuffer* b) {
  putS32(b, Capacity());
  for (CViewCamera* c : slots) {
    if (!c) {
      putS32(b, 0);
      continue;
    }
    putS32(b, 1);
    putS32(b, c->id);
    for (const float* m : {c->proj, c->view, c->viewProj, c->invProj, c->invView, c->invViewProj})
      for (int k = 0; k < 16; ++k) putF32(b, m[k]);
    for (float f : {c->viewX, c->viewY, c->viewW, c->viewH, c->speedX, c->speedY, c->borderX, c->borderY, c->angle})
      putF32(b, f);
    putS32(b, c->target);
    putS32(b, hookIndex(c->beginScript));
    putS32(b, hookIndex(c->endScript));
    putS32(b, hookIndex(c->updateScript));
    putS32(b, c->cullable ? 1 : 0);
    putS32(b, c->dirty ? 1 : 0);
  }
}

bool CViewCameraPool::ReadFromBuffer(IBuffer* b) {
  bool ok = true;
  // A failed read clears ok and carries on, so the rest of that record may hold meaningless
  // values; the whole list is then discarded.
  auto s32 = [&]() {
    if (b->Read(eBuffer_S32, &b->m_Scratch) != 0) ok = false;
    return RValue_ToInt32(&b->m_Scratch);
  };
  auto f32 = [&]() {
    if (b->Read(eBuffer_F32, &b->m_Scratch) != 0) ok = false;
    return static_cast<float>(RValue_ToReal(&b->m_Scratch));
  };
  const int32_t n = s32();
  if (!ok || n < 0 || n > kMaxSavedCameraId) return false;
  // The section is read aside: the pool changes only when all of it is sound. The writer puts
  // each camera in the slot of its id; any other id is damage, and would grow the pool to it.
  std::vector<CViewCamera*> loaded;
  for (int32_t i = 0; i < n && ok; ++i) {
    const int32_t present = s32();
    if (!ok) break;
    loaded.push_back(nullptr);
    if (present == 0) continue;
    auto* c = new CViewCamera;
    loaded.back() = c;
    c->id = s32();
    for (float* m : {c->proj, c->view, c->viewProj, c->invProj, c->invView, c->invViewProj})
      for (int k = 0; k < 16; ++k) m[k] = f32();
    for (float* f : {&c->viewX, &c->viewY, &c->viewW, &c->viewH, &c->speedX, &c->speedY, &c->borderX, &c->borderY,
                     &c->angle})
      *f = f32();
    c->target = s32();
    c->beginScript = RValue_Real(s32());
    c->endScript = RValue_Real(s32());
    c->updateScript = RValue_Real(s32());
    c->cullable = s32() != 0;
    c->dirty = s32() != 0;
    if (c->id != i) ok = false;
  }
  if (!ok) {
    for (CViewCamera* c : loaded) delete c;
    return false;
  }
  // Nothing below can reject the load. After the swap, loaded holds the deleted pointers and goes
  // out of scope unread.
  for (CViewCamera* c : slots) delete c;
  if (loaded.empty()) loaded.push_back(nullptr);
  slots.swap(loaded);
  for (CViewCamera*& v : viewCameras) v = nullptr;
  active = nullptr;
  hint = -1;
  freeFromStart = -1;
  RefreshViewCameras();
  return true;
}

void Camera_CreateDefault() {
  DefaultCameraId = CameraPool.Create()->id;
}

// ---- cache, view set-up, depth, transforms ---------------------------------------------------------

CViewCamera* CameraCache_Find(float x, float y, float w, float h, float angle) {
  // One shared result: the next hit overwrites it, so callers must copy it at once, as
  // View_SetupPort does.
  static CViewCamera scratch;
  double eps = Math_Epsilon;
  for (CacheEntry& e : g_cache) {
    if (e.stamp == -1) continue;
    if (std::fabs(e.h - h) <= eps && std::fabs(e.w - w) <= eps && std::fabs(e.x - x) <= eps &&
        std::fabs(e.y - y) <= eps && std::fabs(e.angle - angle) <= eps) {
      e.stamp = CameraCache_Frame;
      std::memcpy(scratch.proj, e.state[0], sizeof scratch.proj);
      std::memcpy(scratch.view, e.state[1], sizeof scratch.view);
      std::memcpy(scratch.viewProj, e.state[2], sizeof scratch.viewProj);
      std::memcpy(scratch.invProj, e.state[3], sizeof scratch.invProj);
      std::memcpy(scratch.invView, e.state[4], sizeof scratch.invView);
      std::memcpy(scratch.invViewProj, e.state[5], sizeof scratch.invViewProj);
      // CopyViewState passes these flags on, so the next setter on the receiving camera derives
      // its matrices anew.
      scratch.viewSet = scratch.projSet = false;
      scratch.viewX = e.x;
      scratch.viewY = e.y;
      scratch.viewW = e.w;
      scratch.viewH = e.h;
      scratch.angle = e.angle;
      return &scratch;
    }
  }
  return nullptr;
}

void CameraCache_Insert(const CViewCamera& c) {
  CacheEntry* slot = nullptr;
  for (CacheEntry& e : g_cache) {
    if (e.stamp == -1) {
      slot = &e;
      break;
    }
  }
  if (!slot) {
    // With no unused entry, the lowest stamp is replaced, and among equal stamps the lowest index.
    // A hit renews the stamp, so recently used views stay.
    slot = &g_cache[0];
    for (CacheEntry& e : g_cache) {
      if (e.stamp < slot->stamp) slot = &e;
    }
  }
  slot->stamp = CameraCache_Frame;
  const float* ms[6] = {c.proj, c.view, c.viewProj, c.invProj, c.invView, c.invViewProj};
  for (int i = 0; i < 6; ++i) std::memcpy(slot->state[i], ms[i], sizeof(float) * 16);
  slot->x = c.viewX;
  slot->y = c.viewY;
  slot->w = c.viewW;
  slot->h = c.viewH;
  slot->angle = c.angle;
}

void CameraCache_Reset() {
  for (CacheEntry& e : g_cache) e.stamp = -1;
}

int64_t CameraCache_Stamp(int32_t i) {
  return i >= 0 && i < 16 ? g_cache[i].stamp : -1;
}

// A cullable camera gets orthographic matrices, from the cache when an entry matches within
// Math_Epsilon. Other cameras get a perspective built here, and their stored rectangle stays
// unchanged.
void View_SetupPort(float x, float y, float w, float h, float angle, CViewCamera* cam) {
  if (!cam) return;
  if (cam->cullable) {
    if (CViewCamera* hit = CameraCache_Find(x, y, w, h, angle)) {
      cam->CopyViewState(*hit);
      cam->Apply();
      return;
    }
    cam->viewX = x;
    cam->viewY = y;
    cam->viewW = w;
    cam->viewH = h;
    cam->angle = angle;
    cam->BuildMatrices(x + w / 2, y + h / 2);
    cam->Apply();
    CameraCache_Insert(*cam);
    return;
  }
  float eye[3] = {x + w / 2, y + h / 2, -w}, at[3] = {x + w / 2, y + h / 2, 0}, up[3];
  upVector(angle, up);
  float v[16], p[16];
  Matrix_LookAt(v, eye, at, up);
  Matrix_Perspective(p, w != 0 ? w / w : 0, w != 0 ? -(h / w) : 0, 1, 32000);
  cam->SetViewMatrix(v);
  cam->SetProjMatrix(p);
  cam->Apply();
  // Apply has just set a visible area of its own, so the port must be written after it to take
  // effect.
  Gfx_ViewArea() = GfxViewArea{x, y, w, h, angle};
  Gfx_SetVisibleArea(x, y, w, h, angle);
}

void View_SetupPortForCamera(float x, float y, float w, float h, float angle) {
  View_SetupPort(x, y, w, h, angle, CameraPool.Find(DefaultCameraId));
  CameraPool.SetActive(DefaultCameraId);
}

// Sets the matrices without a camera. The negative height takes the place of the row Apply
// negates. No visible area is set here, and sprite culling is turned off.
void Surface_SetCameraMatrices(float x, float y, float w, float h, float angle) {
  float a = angle * -3.14159265f / 180.0f;
  float eye[3] = {x + w / 2, y + h / 2, -16000}, at[3] = {x + w / 2, y + h / 2, 0};
  float up[3] = {std::sin(a), std::cos(a), 0};
  float v[16], p[16];
  Matrix_LookAt(v, eye, at, up);
  Gfx_SetMatrix(0, v);
  Gfx_MarkViewDirty();
  GfxProjection& pr = Gfx_Projection();
  pr.orthographic = true;
  pr.znear = 1;
  pr.zfar = 32000;
  Matrix_Ortho(p, w, -h, 1, 32000);
  Gfx_SetMatrix(1, p);
  Gfx_MarkViewDirty();
  Sprite_Cull.cullingOff = true;
}

// The limits match the depth range of BuildMatrices, whose eye is at -16000 and far plane 32000
// away.
void Draw_SetDepth(float d) {
  DrawState.depth = GameHeader().layered() ? std::clamp(d, -16000.0f, 16000.0f) : 0.0f;
}

// Angles are in radians. For row vectors the order is rotation about y, x, then z, then scale,
// then translation. Scale therefore acts on the turned axes: with az a quarter turn and sx = 2,
// the point (0, 1, 0) goes to about (-2, 0, 0) before x, y and z are added.
void Matrix_BuildTransform(float m[16], float x, float y, float z, float ax, float ay, float az, float sx,
                           float sy, float sz) {
  float sa = std::sin(ax), ca = std::cos(ax), sb = std::sin(ay), cb = std::cos(ay), sc = std::sin(az),
        cc = std::cos(az);
  m[0] = (cc * cb - sc * sa * sb) * sx;
  m[1] = (sc * cb + cc * sa * sb) * sy;
  m[2] = -(sb * ca) * sz;
  m[3] = 0;
  m[4] = -(sc * ca) * sx;
  m[5] = cc * ca * sy;
  m[6] = sa * sz;
  m[7] = 0;
  m[8] = (sc * sa * cb + cc * sb) * sx;
  m[9] = (sc * sb - cc * sa * cb) * sy;
  m[10] = cb * ca * sz;
  m[11] = 0;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  m[15] = 1;
}
