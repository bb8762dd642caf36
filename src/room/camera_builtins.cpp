/*
 * Script-callable camera_* and view_* functions, mostly thin wrappers that check arguments, find a
 * camera in CameraPool by id and read or write its fields. Most camera functions start in
 * camera(), which stores -1 in the result before anything can fail, so a wrong count or an unknown
 * id answers -1. Setters of the rectangle and the angle only mark the camera dirty; the matrix
 * functions rebuild a dirty camera before they read or replace a matrix. The view_* functions
 * touch no camera themselves and go by name through the built-in variables. The kRows table ties
 * script names to these functions for registration.
 */
#include "room/camera_builtins.h"

#include <cmath>
#include <cstring>

#include "core/array.h"
#include "core/array_record.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "room/camera.h"
#include "script/builtin_variables.h"
#include "script/function_table.h"

namespace {

// One fixed signature for the script functions, so that kRows can hold them all as BuiltinFunction
// pointers.
#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

// Releases the old value before overwriting it, so a result may be set twice in one call, first to
// -1 and then to the real answer.
void setReal(RValue& r, double v) {
  RValue_Release(&r);
  r = RValue_Real(v);
}

// Reports the wrong count and answers false; finds the camera of argument 0 otherwise.
CViewCamera* camera(RValue& result, int argc, int want, const char* name, RValue* args) {
  // Set ahead of both exits. A setter that succeeds therefore still answers -1, and a getter has
  // to overwrite it.
  setReal(result, -1);
  // The count must match exactly; functions with optional arguments, such as camera_create_view,
  // do their own check instead.
  if (argc != want) {
    Runtime_FatalError("%s() - wrong number of arguments", name);
    return nullptr;
  }
  return CameraPool.Find(RValue_ArgInt32(args, 0));
}

// Fills result with a new array of 16 reals. The length is set before the loop because the loop
// writes straight into elements.
void arrayOf16(RValue& result, const float m[16]) {
  RValue_Release(&result);
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_ArraySetLength(a, 16);
  RValue_InitArray(&result, a);
  for (int i = 0; i < 16; ++i) a->elements[i] = RValue_Real(m[i]);
}

// False (with the message) when args[1] is no 16-entry array.
bool readMatrix(const RValue* args, const char* name, float out[16]) {
  // args[1] is read without a count check, so callers must first have passed camera() with a
  // wanted count of 2.
  const RValue& v = args[1];
  if ((v.kind & KIND_MASK) != VALUE_ARRAY || !v.arr) {
    Runtime_FatalError("%s() - array invalid (has it been created properly?)", name);
    return false;
  }
  if (v.arr->length != 16) {
    Runtime_FatalError("%s() - must be 16 entries in array", name);
    return false;
  }
  for (int i = 0; i < 16; ++i) {
    // An element with no storage reads as 0 instead of failing the whole matrix.
    const RValue* e = RValue_ArrayElementPtr(&v, i);
    out[i] = e ? static_cast<float>(RValue_ToReal(e)) : 0.0f;
  }
  return true;
}

BUILTIN(F_CameraCreate) {
  setReal(result, -1);
  if (argc != 0) {
    Runtime_FatalError("camera_create() - doesn't take any arguments");
    return;
  }
  setReal(result, CameraPool.Create()->id);
}

BUILTIN(F_CameraCreateView) {
  setReal(result, -1);
  // Only the rectangle is required; the six arguments after it each fall back to a default when
  // the call is shorter.
  if (argc < 4) {
    Runtime_FatalError("camera_create_view() - must have at least 4 arguments");
    return;
  }
  CViewCamera* c = CameraPool.Create();
  c->viewX = RValue_ArgFloat(args, 0);
  c->viewY = RValue_ArgFloat(args, 1);
  c->viewW = RValue_ArgFloat(args, 2);
  c->viewH = RValue_ArgFloat(args, 3);
  c->angle = argc > 4 ? RValue_ArgFloat(args, 4) : 0;
  c->target = argc > 5 ? RValue_ArgInt32(args, 5) : -1;
  // A negative speed means no limit in the follow step, so a camera created without speeds is not
  // held back when it follows a target.
  c->speedX = argc > 6 ? RValue_ArgFloat(args, 6) : -1;
  c->speedY = argc > 7 ? RValue_ArgFloat(args, 7) : -1;
  c->borderX = argc > 8 ? RValue_ArgFloat(args, 8) : 0;
  c->borderY = argc > 9 ? RValue_ArgFloat(args, 9) : 0;
  // BuildMatrices takes the centre, while the fields hold the corner: x 100 with width 640 gives
  // 420. Building at once means the new camera need not be marked dirty.
  c->BuildMatrices(c->viewX + c->viewW / 2, c->viewY + c->viewH / 2);
  setReal(result, c->id);
}

BUILTIN(F_CameraDestroy) {
  if (CViewCamera* c = camera(result, argc, 1, "camera_destroy", args)) CameraPool.Remove(c->id);
}

BUILTIN(F_CameraApply) {
  if (CViewCamera* c = camera(result, argc, 1, "camera_apply", args)) c->Apply();
}

BUILTIN(F_CameraGetActive) {
  setReal(result, CameraPool.GetActive() ? CameraPool.GetActive()->id : -1);
}

// The default id is answered only while a camera with that id is still in the pool; otherwise the
// answer is -1.
BUILTIN(F_CameraGetDefault) {
  setReal(result, CameraPool.Find(DefaultCameraId) ? DefaultCameraId : -1);
}

BUILTIN(F_CameraSetDefault) {
  if (argc < 1) return;
  // An id that names no camera leaves the current default in place, and the result is not written
  // in either case.
  int32_t id = RValue_ArgInt32(args, 0);
  if (CameraPool.Find(id)) DefaultCameraId = id;
}

// Shared body of the view and projection setters; kView picks the reported name and the setter at
// compile time.
template <bool kView>
void setMatrix(RValue& result, int argc, RValue* args) {
  const char* name = kView ? "camera_set_view_mat" : "camera_set_proj_mat";
  CViewCamera* c = camera(result, argc, 2, name, args);
  if (!c) return;
  // Pending changes to rectangle or angle are settled first, so the given matrix goes on top of a
  // built camera. This happens even when the array then turns out to be invalid.
  if (c->dirty) c->Rebuild();
  float m[16];
  if (!readMatrix(args, name, m)) return;
  if (kView)
    c->SetViewMatrix(m);
  else
    c->SetProjMatrix(m);
}
BUILTIN(F_CameraSetViewMat) {
  setMatrix<true>(result, argc, args);
}
BUILTIN(F_CameraSetProjMat) {
  setMatrix<false>(result, argc, args);
}

BUILTIN(F_CameraSetUpdateScript) {
  if (CViewCamera* c = camera(result, argc, 2, "camera_set_update_script", args)) c->SetUpdateScript(args[1]);
}
BUILTIN(F_CameraSetBeginScript) {
  if (CViewCamera* c = camera(result, argc, 2, "camera_set_begin_script", args)) c->SetBeginScript(args[1]);
}
BUILTIN(F_CameraSetEndScript) {
  if (CViewCamera* c = camera(result, argc, 2, "camera_set_end_script", args)) c->SetEndScript(args[1]);
}

// Setters of two floats (pos, size, speed, border) and of one (angle) or one int (target).
template <float CViewCamera::*A, float CViewCamera::*B, bool kDirty>
void setPair(RValue& result, int argc, RValue* args, const char* name) {
  if (CViewCamera* c = camera(result, argc, 3, name, args)) {
    c->*A = RValue_ArgFloat(args, 1);
    c->*B = RValue_ArgFloat(args, 2);
    // Position and size feed the matrices and pass kDirty as true. Speed and border are inputs of
    // the follow step alone, so changing them calls for no rebuild.
    if (kDirty) c->dirty = true;
  }
}
BUILTIN(F_CameraSetViewPos) {
  setPair<&CViewCamera::viewX, &CViewCamera::viewY, true>(result, argc, args, "camera_set_view_pos");
}
BUILTIN(F_CameraSetViewSize) {
  setPair<&CViewCamera::viewW, &CViewCamera::viewH, true>(result, argc, args, "camera_set_view_size");
}
BUILTIN(F_CameraSetViewSpeed) {
  setPair<&CViewCamera::speedX, &CViewCamera::speedY, false>(result, argc, args, "camera_set_view_speed");
}
BUILTIN(F_CameraSetViewBorder) {
  setPair<&CViewCamera::borderX, &CViewCamera::borderY, false>(result, argc, args, "camera_set_view_border");
}
BUILTIN(F_CameraSetViewAngle) {
  if (CViewCamera* c = camera(result, argc, 2, "camera_set_view_angle", args)) {
    c->angle = RValue_ArgFloat(args, 1);
    c->dirty = true;
  }
}
// A new target changes neither the rectangle nor the angle, so the camera is not marked dirty.
BUILTIN(F_CameraSetViewTarget) {
  if (CViewCamera* c = camera(result, argc, 2, "camera_set_view_target", args)) c->target = RValue_ArgInt32(args, 1);
}

BUILTIN(F_CameraGetViewMat) {
  if (CViewCamera* c = camera(result, argc, 1, "camera_get_view_mat", args)) {
    // Without this a script that moves the camera and then asks for its matrix would get the one
    // from before the move.
    if (c->dirty) c->Rebuild();
    arrayOf16(result, c->view);
  }
}
BUILTIN(F_CameraGetProjMat) {
  if (CViewCamera* c = camera(result, argc, 1, "camera_get_proj_mat", args)) {
    if (c->dirty) c->Rebuild();
    float p[16];
    std::memcpy(p, c->proj, sizeof p);
    // Negates the second row, the four entries that the input y multiplies, so an entry 5 of 0.01
    // is returned as -0.01. It works on a copy because the camera keeps its own sign.
    for (int k = 4; k < 8; ++k) p[k] = -p[k];
    arrayOf16(result, p);
  }
}

// Shared body of the three hook getters; H selects the RValue member. The -1 left by camera() is
// released first because the copy initialises result as a fresh value.
template <RValue CViewCamera::*H>
void getHook(RValue& result, int argc, RValue* args, const char* name) {
  if (CViewCamera* c = camera(result, argc, 1, name, args)) {
    RValue_Release(&result);
    RValueOp_CopyInit(&result, &(c->*H));
  }
}
BUILTIN(F_CameraGetUpdateScript) {
  getHook<&CViewCamera::updateScript>(result, argc, args, "camera_get_update_script");
}
BUILTIN(F_CameraGetBeginScript) {
  getHook<&CViewCamera::beginScript>(result, argc, args, "camera_get_begin_script");
}
BUILTIN(F_CameraGetEndScript) {
  getHook<&CViewCamera::endScript>(result, argc, args, "camera_get_end_script");
}

// Reads the stored field without rebuilding a dirty camera, so a value set a moment ago is
// returned at once. The target, an integer, comes back as a real like the rest.
#define GETTER(fn, field, text)                                      \
  BUILTIN(fn) {                                                      \
    if (CViewCamera* c = camera(result, argc, 1, text, args)) setReal(result, c->field); \
  }
GETTER(F_CameraGetViewX, viewX, "camera_get_view_x")
GETTER(F_CameraGetViewY, viewY, "camera_get_view_y")
GETTER(F_CameraGetViewWidth, viewW, "camera_get_view_width")
GETTER(F_CameraGetViewHeight, viewH, "camera_get_view_height")
GETTER(F_CameraGetViewSpeedX, speedX, "camera_get_view_speed_x")
GETTER(F_CameraGetViewSpeedY, speedY, "camera_get_view_speed_y")
GETTER(F_CameraGetViewBorderX, borderX, "camera_get_view_border_x")
GETTER(F_CameraGetViewBorderY, borderY, "camera_get_view_border_y")
GETTER(F_CameraGetViewAngle, angle, "camera_get_view_angle")
GETTER(F_CameraGetViewTarget, target, "camera_get_view_target")
#undef GETTER

// The view functions go through the built-in variables (index outside 0-7 is view 0).
template <const char* kName>
void viewGet(RValue& result, int, RValue* args, VXObjectBase* self) {
  // The variable is looked up by name on each call; an unknown name leaves the result untouched.
  int32_t var = BuiltinVar_Find(kName);
  if (var < 0) return;
  // Reading into a local keeps the result as it was when the read fails; it is released only once
  // there is a value to replace it.
  RValue out = RValue_Unset();
  if (BuiltinVar_Get(self, var, RValue_ArgInt32(args, 0), &out)) {
    RValue_Release(&result);
    result = out;
  }
}
template <const char* kName>
void viewSet(RValue&, int, RValue* args, VXObjectBase* self) {
  int32_t var = BuiltinVar_Find(kName);
  if (var < 0) return;
  // Whatever the script passes is turned into a real before it is stored, and the setter writes no
  // result.
  RValue v = RValue_Real(RValue_ToReal(&args[1]));
  BuiltinVar_Set(self, var, RValue_ArgInt32(args, 0), &v);
}

// Named arrays, because a string literal cannot be a template argument.
constexpr char kCamera[] = "view_camera", kVisible[] = "view_visible", kXport[] = "view_xport",
               kYport[] = "view_yport", kWport[] = "view_wport", kHport[] = "view_hport",
               kSurface[] = "view_surface_id";
// The counts are checked here because viewGet reads args[0] and viewSet also reads args[1]. Too
// few arguments do nothing and report nothing, unlike the camera functions.
#define VIEW_PAIR(get, set, name)                      \
  BUILTIN(get) {                                       \
    (void)other;                                       \
    if (argc >= 1) viewGet<name>(result, argc, args, self); \
  }                                                    \
  BUILTIN(set) {                                       \
    (void)other;                                       \
    if (argc >= 2) viewSet<name>(result, argc, args, self); \
  }
VIEW_PAIR(F_ViewGetCamera, F_ViewSetCamera, kCamera)
VIEW_PAIR(F_ViewGetVisible, F_ViewSetVisible, kVisible)
VIEW_PAIR(F_ViewGetXport, F_ViewSetXport, kXport)
VIEW_PAIR(F_ViewGetYport, F_ViewSetYport, kYport)
VIEW_PAIR(F_ViewGetWport, F_ViewSetWport, kWport)
VIEW_PAIR(F_ViewGetHport, F_ViewSetHport, kHport)
VIEW_PAIR(F_ViewGetSurfaceId, F_ViewSetSurfaceId, kSurface)
#undef VIEW_PAIR

struct Row {
  const char* name;
  BuiltinFunction fn;
  // Handed to FunctionTable_Add. For camera_create_view it is the minimum, 4, while the function
  // reads up to ten arguments.
  int32_t argc;
};
// A function becomes known to scripts through its row here; defining it with BUILTIN alone does
// not register it.
const Row kRows[] = {
    {"camera_create", F_CameraCreate, 0},
    {"camera_create_view", F_CameraCreateView, 4},
    {"camera_destroy", F_CameraDestroy, 1},
    {"camera_apply", F_CameraApply, 1},
    {"camera_get_active", F_CameraGetActive, 0},
    {"camera_get_default", F_CameraGetDefault, 0},
    {"camera_set_default", F_CameraSetDefault, 1},
    {"camera_set_view_mat", F_CameraSetViewMat, 2},
    {"camera_set_proj_mat", F_CameraSetProjMat, 2},
    {"camera_set_update_script", F_CameraSetUpdateScript, 2},
    {"camera_set_begin_script", F_CameraSetBeginScript, 2},
    {"camera_set_end_script", F_CameraSetEndScript, 2},
    {"camera_set_view_pos", F_CameraSetViewPos, 3},
    {"camera_set_view_size", F_CameraSetViewSize, 3},
    {"camera_set_view_speed", F_CameraSetViewSpeed, 3},
    {"camera_set_view_border", F_CameraSetViewBorder, 3},
    {"camera_set_view_angle", F_CameraSetViewAngle, 2},
    {"camera_set_view_target", F_CameraSetViewTarget, 2},
    {"camera_get_view_mat", F_CameraGetViewMat, 1},
    {"camera_get_proj_mat", F_CameraGetProjMat, 1},
    {"camera_get_update_script", F_CameraGetUpdateScript, 1},
    {"camera_get_begin_script", F_CameraGetBeginScript, 1},
    {"camera_get_end_script", F_CameraGetEndScript, 1},
    {"camera_get_view_x", F_CameraGetViewX, 1},
    {"camera_get_view_y", F_CameraGetViewY, 1},
    {"camera_get_view_width", F_CameraGetViewWidth, 1},
    {"camera_get_view_height", F_CameraGetViewHeight, 1},
    {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1},
    {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1},
    {"camera_get_view_border_x", F_CameraGetViewBorderX, 1},
    {"camera_get_view_border_y", F_CameraGetViewBorderY, 1},
    {"camera_get_view_angle", F_CameraGetViewAngle, 1},
    {"camera_get_view_target", F_CameraGetViewTarget, 1},
    {"view_get_camera", F_ViewGetCamera, 1},
    {"view_get_visible", F_ViewGetVisible, 1},
    {"view_get_xport", F_ViewGetXport, 1},
    {"view_get_yport", F_ViewGetYport, 1},
    {"view_get_wport", F_ViewGetWport, 1},
    {"view_get_hport", F_ViewGetHport, 1},
    {"view_get_surface_id", F_ViewGetSurfaceId, 1},
    {"view_set_camera", F_ViewSetCamera, 2},
    {"view_set_visible", F_ViewSetVisible, 2},
    {"view_set_xport", F_ViewSetXport, 2},
    {"view_set_yport", F_ViewSetYport, 2},
    {"view_set_wport", F_ViewSetWport, 2},
    {"view_set_hport", F_ViewSetHport, 2},
    {"view_set_surface_id", F_ViewSetSurfaceId, 2},
};

}  // namespace

void Camera_RegisterBuiltins() {
  for (const Row& r : kRows) FunctionTable_Add(r.name, r.fn, r.argc);
}

// Derived from the table's size, so it stays equal to the number of rows registered.
int32_t Camera_BuiltinCount() {
  return static_cast<int32_t>(sizeof kRows / sizeof kRows[0]);
}
