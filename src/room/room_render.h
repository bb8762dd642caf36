// The frame's room render: the application surface, pre-draw, the views with their cameras and
// ports, the draw events in layer order, post-draw, the unbalanced surface-stack check, the
// presentation with letterbox, the GUI pass and the cursor sprite.
#pragma once

#include <cstdint>

#include "room/layer_draw.h"

void DrawRoom();
void DrawTheRoom(const VisibleRegion& region);
void DrawEvent(const VisibleRegion& region, int32_t kind, int32_t subKind);
bool DrawPreEvent(const VisibleRegion& region, int32_t kind, int32_t subKind, bool clearFirst);
void Views_Update();
void DrawApplicationSurface(int32_t id, float x, float y, float w, float h, bool keepAspect, bool setStates);
// Where a W x H area letterboxes an sw x sh picture: drawn rectangle (x, y, w, h).
void Letterbox_Fit(float sw, float sh, float W, float H, float* ox, float* oy, float* dw, float* dh);
void ResizeWindowToRoomViews();
void Gui_BeginDraw();
void Gui_ApplyTransform();
void Gui_BuildTransform(float transform[16], float inverse[16], float* scaleX, float* scaleY, float* offsetX,
                        float* offsetY);

struct RoomRenderState {
  bool surfaceInUse = true;
  int32_t pendingWidth = -1, pendingHeight = -1;
  bool resizePending = false;
  float portScaleX = 1, portScaleY = 1;
  float windowToGui[16] = {};
  VisibleRegion region;
  VisibleRegion guiRect;
};
extern RoomRenderState RoomRender;

// What the render needs of the window (null: the header's window colour, the display's mouse).
struct RoomRenderHooks {
  uint32_t (*windowColour)() = nullptr;
  void (*mouse)(int32_t* x, int32_t* y) = nullptr;
};
extern RoomRenderHooks RoomRender_Hooks;

// Back to the process-start state (tests, game restart).
void RoomRender_Reset();
