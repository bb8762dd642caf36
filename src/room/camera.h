// Cameras: a view rectangle with angle, follow target, borders and speeds, and the matrices
// built from them; one global pool addresses cameras by id (their slot). Matrices are row-major
// and used with row vectors; the device gets the projection with clip-space y negated.
//
// Save section: s32 capacity, then per slot s32 presence and, when present: s32 id, six
// matrices (projection, view, view-projection, inverse projection, inverse view, inverse
// view-projection; 16 f32 each), f32 view x, y, w, h, speed x, y, border x, y, angle, s32
// target, s32 begin/end/update script (-1 for a method), s32 cullable, s32 dirty.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rvalue.h"

class IBuffer;
class CInstance;
class CGameRoom;
class Camera_GCProxy;

class CViewCamera {
 public:
  CViewCamera();
  ~CViewCamera();
  CViewCamera(const CViewCamera&) = delete;
  CViewCamera& operator=(const CViewCamera&) = delete;

  void Init();
  void BuildMatrices(float cx, float cy);
  void BuildPerspectiveMatrices(float cx, float cy);
  void Rebuild();
  void SetProjMatrix(const float m[16]);
  void SetViewMatrix(const float m[16]);
  void Apply();
  void FollowTarget();
  bool RunScript(const RValue& hook);
  bool RunBeginScript() { return RunScript(beginScript); }
  bool RunEndScript() { return RunScript(endScript); }
  void SetBeginScript(const RValue& v) { setHook(&beginScript, v, "camera_set_begin_script"); }
  void SetEndScript(const RValue& v) { setHook(&endScript, v, "camera_set_end_script"); }
  void SetUpdateScript(const RValue& v) { setHook(&updateScript, v, "camera_set_update_script"); }
  void UpdateIsCullable();
  bool IsPerspective() const { return proj[11] != 0.0f; }
  void CopyViewState(const CViewCamera& src);
  // Releases the hooks and the proxy (before the record goes).
  void ReleaseHooks();

  Camera_GCProxy* proxy = nullptr;
  float proj[16], view[16], viewProj[16], invProj[16], invView[16], invViewProj[16];
  float viewX = 0, viewY = 0, viewW = 0, viewH = 0;
  float speedX = 0, speedY = 0, borderX = 0, borderY = 0, angle = 0;
  int32_t target = -1;
  int32_t id = -1;
  RValue beginScript, endScript, updateScript;
  bool cullable = true, dirty = false, roomOwned = false, kept = false;
  // Whether view and proj were set through their setters (what is derived from them is theirs).
  bool viewSet = false, projSet = false;

 private:
  void setHook(RValue* slot, const RValue& v, const char* name);
};

// True when v may be stored as a script hook (a number or a method); else reports
// "<name> :: invalid script reference" and answers false.
bool ScriptRef_Validate(const RValue& v, const char* name);

class CViewCameraPool {
 public:
  CViewCamera* Create();
  void Insert(CViewCamera* cam, int32_t index);
  int32_t IndexOf(int32_t id);
  CViewCamera* Find(int32_t id);
  void SetActive(int32_t id) { active = Find(id); }
  CViewCamera* GetActive() const { return active; }
  void Remove(int32_t id);
  void FreeAll();
  int32_t CreateFromView(float x, float y, float w, float h, float speedX, float speedY, float borderX,
                         float borderY, int32_t target);
  CViewCamera* Clone(int32_t id);
  void RefreshViewCameras();
  void OnRoomStart();
  void OnRoomEnd();
  void WriteToBuffer(IBuffer* b);
  // Replaces the pool with the section's; false, leaving the pool as it was, when the section is
  // cut short, names an impossible count or holds a camera outside the slot of its id.
  bool ReadFromBuffer(IBuffer* b);
  int32_t Capacity() const { return static_cast<int32_t>(slots.size()); }

  CViewCamera* active = nullptr;
  CInstance* scriptHost = nullptr;
  std::vector<CViewCamera*> slots = std::vector<CViewCamera*>(1, nullptr);
  CViewCamera* viewCameras[9] = {};
  int32_t searchStart = 0;
  int32_t hint = -1;
  // Every slot from searchStart (as it was when this was set) to freeFrom is taken: a create
  // searches from there, so N creates cost N, not N^2. A removal lowers it.
  int32_t freeFrom = 0;
  int32_t freeFromStart = -1;
};

extern CViewCameraPool CameraPool;
extern int32_t DefaultCameraId;

void Camera_CreateDefault();

// The 16-entry cache of built camera states, keyed by rectangle and angle.
CViewCamera* CameraCache_Find(float x, float y, float w, float h, float angle);
void CameraCache_Insert(const CViewCamera& cam);
void CameraCache_Reset();
// The frame number the cache stamps entries with (the render advances it).
extern int64_t CameraCache_Frame;

void View_SetupPort(float x, float y, float w, float h, float angle, CViewCamera* cam);
void View_SetupPortForCamera(float x, float y, float w, float h, float angle);
void Surface_SetCameraMatrices(float x, float y, float w, float h, float angle);
void Draw_SetDepth(float depth);
void Matrix_BuildTransform(float out[16], float x, float y, float z, float ax, float ay, float az, float sx,
                           float sy, float sz);
// The stamp of cache entry i (-1 empty), for tests and the debug overlay.
int64_t CameraCache_Stamp(int32_t i);

// Follow steps shared by cameras and legacy views: the new view position for a target at
// (tx, ty), with borders, speed limits (negative: none) and the room clamp.
void Camera_FollowPosition(float tx, float ty, float vw, float vh, float bx, float by, float sx, float sy,
                           float* vx, float* vy);
// The follow target's floored position: an instance id (100000 and up) or an object's first
// live instance; false when there is none.
bool Camera_FollowInstance(int32_t target, float* tx, float* ty);
