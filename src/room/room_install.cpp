/*
 * Connects the room, camera and background code to the rest of the runner by filling hook
 * structures and registering callbacks. Room_Install stores the small adapter functions here, and
 * other areas call them later through those pointers. The adapters keep no state of their own:
 * they look cameras up in CameraPool and read or change CurrentRoom, RoomRender and GuiLayout. The
 * stage hooks reset that shared state before a game's chunks are read and release it at shutdown,
 * so several games can run one after another in a process.
 */
#include "room/room_install.h"

#include <cstring>

#include "core/runtime_error.h"
#include "data/buffer.h"
#include "draw/background.h"
#include "draw/sprite_draw.h"
#include "io/game_save.h"
#include "draw/surface.h"
#include "gfx/shader.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "platform/display_state.h"
#include "room/background_table.h"
#include "room/camera.h"
#include "room/camera_builtins.h"
#include "room/layer_draw.h"
#include "room/room_render.h"
#include "room/tilemap_builtins.h"
#include "world/layers.h"
#include "runner/neighbours.h"
#include "script/builtins_resource.h"
#include "world/game_header.h"
#include "world/room.h"

extern void (*Draw_ApplicationSurfaceResize)(int32_t width, int32_t height);

namespace {

bool layered() {
  return GameHeader().layered();
}

int32_t createFromView(const CRoomView& v) {
  return CameraPool.CreateFromView(v.viewX, v.viewY, v.viewW, v.viewH, float(v.hspeed), float(v.vspeed),
                                   float(v.hborder), float(v.vborder), v.followObject);
}
// A failed clone gives -1, the id that Views_Update also takes as a view without a camera.
int32_t cloneForView(int32_t id) {
  CViewCamera* c = CameraPool.Clone(id);
  return c ? c->id : -1;
}
// An id the pool does not know is ignored without an error.
void setKept(int32_t id, bool kept) {
  if (CViewCamera* c = CameraPool.Find(id)) c->kept = kept;
}
void setRoomOwned(int32_t id, bool owned) {
  if (CViewCamera* c = CameraPool.Find(id)) c->roomOwned = owned;
}
void roomsLoaded() {
  CameraPool.searchStart = CameraPool.hint;
}
// CurrentRoom must already be the new room here, because the window size is worked out from its
// ports or its width and height; with no room set the resize does nothing.
void roomStart() {
  CameraPool.OnRoomStart();
  ResizeWindowToRoomViews();
}
void roomEnd() {
  CameraPool.OnRoomEnd();
}

// The window's mapping reads these.
bool roomRunning() {
  return CurrentRoom != nullptr;
}
void roomSize(int32_t* w, int32_t* h) {
  *w = CurrentRoom ? CurrentRoom->width : 0;
  *h = CurrentRoom ? CurrentRoom->height : 0;
}
// The index is checked before it reaches the eight views. Both switches must be on: view 0 marked
// visible still answers false while the room's viewsEnabled is off.
bool viewVisible(int32_t i) {
  return CurrentRoom && i >= 0 && i < 8 && CurrentRoom->viewsEnabled && CurrentRoom->views[i].visible;
}
bool cameraViewProjection(int32_t id, float out[16]) {
  CViewCamera* c = CameraPool.Find(id);
  if (!c) return false;
  std::memcpy(out, c->viewProj, sizeof(float) * 16);
  return true;
}
// The inverse is read from the camera's stored matrices, so a camera marked dirty is rebuilt
// before the copy. For an unknown id the result is false and the output array is left as it was.
bool cameraInverseViewProjection(int32_t id, float out[16]) {
  CViewCamera* c = CameraPool.Find(id);
  if (!c) return false;
  if (c->dirty) c->Rebuild();
  std::memcpy(out, c->invViewProj, sizeof(float) * 16);
  return true;
}

// Surfaces save and restore the active camera's state around a target change.
bool cameraActive() {
  return CameraPool.GetActive() != nullptr;
}
// The five floats are x, y, width, height and angle, in the order cameraSet reads them back. With
// no active camera the arrays are not written, so their contents count only when cameraActive is
// true.
void cameraGet(float view[5], float vm[16], float pm[16]) {
  CViewCamera* c = CameraPool.GetActive();
  if (!c) return;
  view[0] = c->viewX, view[1] = c->viewY, view[2] = c->viewW, view[3] = c->viewH, view[4] = c->angle;
  std::memcpy(vm, c->view, sizeof(float) * 16);
  std::memcpy(pm, c->proj, sizeof(float) * 16);
}
void cameraSet(const float view[5], const float vm[16], const float pm[16]) {
  CViewCamera* c = CameraPool.GetActive();
  if (!c) return;
  c->viewX = view[0], c->viewY = view[1], c->viewW = view[2], c->viewH = view[3], c->angle = view[4];
  // Both matrices are put back explicitly as well as the rectangle, since a camera may hold
  // matrices that do not follow from its rectangle. Apply comes last so that it works on the
  // restored values.
  c->SetViewMatrix(vm);
  c->SetProjMatrix(pm);
  c->Apply();
}
void setupPortActive(float x, float y, float w, float h, float angle) {
  View_SetupPort(x, y, w, h, angle, CameraPool.GetActive());
}
bool guiDrawing() {
  return GuiLayout.guiPass;
}
bool cameraNotCullable() {
  CViewCamera* c = CameraPool.GetActive();
  return layered() && c && !c->cullable;
}
// Only notes the request. applicationSurface carries it out at the start of the next DrawRoom,
// before the surface becomes a target. The last request wins: 640x480 followed by 800x600 in one
// frame leads to a single resize to 800x600.
void appSurfaceResize(int32_t w, int32_t h) {
  RoomRender.pendingWidth = w;
  RoomRender.pendingHeight = h;
  RoomRender.resizePending = true;
}

void saveCameras(BufferObject* b) {
  CameraPool.WriteToBuffer(b);
}
bool loadCameras(BufferObject* b) {
  return CameraPool.ReadFromBuffer(b);
}

// Returns false for an index without an image and then leaves both sizes untouched.
bool backgroundSize(int32_t index, int32_t* w, int32_t* h) {
  BackgroundImage* img = BackgroundTable_Get(index);
  if (!img) return false;
  *w = img->GetWidth();
  *h = img->GetHeight();
  return true;
}

void beforeChunks() {
  BackgroundTable_Reset();
  CameraCache_Reset();
  RoomRender_Reset();
  // The pool is emptied before the default camera is made; the other way round the new camera
  // would be freed at once. Clearing DefaultCameraId in between keeps it from naming a freed
  // camera.
  CameraPool.FreeAll();
  DefaultCameraId = -1;
  if (layered()) Camera_CreateDefault();
}
void prepareGraphics() {
  Background_InitTextures();
}
void shutdown() {
  BackgroundTable_FreeAll();
  CameraPool.FreeAll();
  DefaultCameraId = -1;
  // The application surface and GUI sizes came from this game's header and scripts; a game
  // started next in the process takes its own.
  GuiLayout = GuiLayoutData{};
}

// A layer's shader, set and reset as shader_set and shader_reset do.
void layerShaderSet(int32_t id) {
  // A bad id raises the runtime error and leaves the pending shader as it was.
  if (!Shader_Exists(id)) {
    Runtime_FatalError("Illegal shader handle");
    return;
  }
  Shader_SetPending(id);
}

void layerShaderReset(int32_t) {
  // Quads still in the batch belong to the layer, so they are drawn while its shader is current.
  VertexBatch_Flush();
  // Read before the shader is cleared, because afterwards the answer would be lost. The device is
  // updated only when there was a shader to drop. The id argument is ignored: a reset goes back to
  // no shader, not to an earlier one.
  const bool wasCurrent = Shader_Current() != nullptr;
  Shader_SetCurrentForDraw(nullptr);
  if (wasCurrent) Shader_Apply();
}

}  // namespace

// Stores pointers and registers callbacks without drawing or loading anything itself. The
// functions in the unnamed namespace can be reached from other areas only through the assignments
// made here.
void Room_Install() {
  RoomDrawLayer l;
  l.drawRoom = DrawRoom;
  Neighbours_SetRoomDrawLayer(l);
  Neighbours_AddChunkReader("BGND", BGND_Load);
  Asset_SetTable(ASSET_BACKGROUND, BackgroundTable_Find, BackgroundTable_Name);
  Asset_SetCount(ASSET_BACKGROUND, BackgroundTable_Count);
  Neighbours_AddFamily(FamilyStep::Graphic, Camera_RegisterBuiltins);
  Neighbours_AddFamily(FamilyStep::Vexa, Tilemap_RegisterBuiltins);
  Neighbours_AddStageHook(RunnerStage::BeforeChunks, beforeChunks);
  Neighbours_AddStageHook(RunnerStage::PrepareGraphics, prepareGraphics);
  Neighbours_AddStageHook(RunnerStage::Shutdown, shutdown);

  RoomCamera_Hooks.createFromView = createFromView;
  RoomCamera_Hooks.cloneForView = cloneForView;
  RoomCamera_Hooks.setKept = setKept;
  RoomCamera_Hooks.setRoomOwned = setRoomOwned;
  RoomCamera_Hooks.roomsLoaded = roomsLoaded;
  RoomCamera_Hooks.roomStart = roomStart;
  RoomCamera_Hooks.roomEnd = roomEnd;
  Room_BackgroundSize = backgroundSize;

  RoomView_Hooks.roomRunning = roomRunning;
  RoomView_Hooks.roomSize = roomSize;
  RoomView_Hooks.viewVisible = viewVisible;
  // The header test itself serves as the answer, so window mapping and room drawing agree on
  // whether cameras are in use.
  RoomView_Hooks.usesCameras = layered;
  RoomView_Hooks.cameraViewProjection = cameraViewProjection;
  RoomView_Hooks.cameraInverseViewProjection = cameraInverseViewProjection;

  Surface_Camera.active = cameraActive;
  Surface_Camera.get = cameraGet;
  Surface_Camera.set = cameraSet;
  Surface_Camera.setupPort = View_SetupPortForCamera;
  Surface_Camera.setupPortActive = setupPortActive;
  Surface_Camera.copyMatrices = Surface_SetCameraMatrices;
  Surface_Camera.guiDrawing = guiDrawing;
  Surface_Camera.guiBeginDraw = Gui_BeginDraw;
  Sprite_Cull.cameraNotCullable = cameraNotCullable;
  Display_Hooks.applyGuiTransform = Gui_ApplyTransform;
  Draw_ApplicationSurfaceResize = appSurfaceResize;
  Layer_TilemapStep = Tilemap_Step;
  // The window's colour as window_set_colour leaves it.
  RoomRender_Hooks.windowColour = Window_CurrentColour;
  Layer_SetShaderHook = layerShaderSet;
  Layer_ResetShaderHook = layerShaderReset;
  // The script host is read from the pool at each call, so a host set after installation is still
  // found. The lambda captures nothing, which lets it convert to a plain function pointer.
  Layer_MethodSelf = [] { return static_cast<VXObjectBase*>(CameraPool.scriptHost); };
  GameSave_Cameras.write = saveCameras;
  GameSave_Cameras.read = loadCameras;
  // Rooms read from a save can carry other ports, so the window is fitted again just as at room
  // start.
  GameSave_RoomsRead = ResizeWindowToRoomViews;
}
