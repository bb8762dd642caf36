/*
 * Draws one frame of the current room: early draw events, the views or the whole room, later
 * events, the copy of the application surface to the window, the GUI events and the cursor.
 * DrawRoom drives the sequence, and eventPass is the loop behind its draw events. The steps share
 * RoomRender, GuiLayout, ApplicationSurface and the device's viewport and matrices, so their order
 * matters. Events and layer scripts run in the middle of it and may change layers or surfaces, so
 * layers are looked up again by id after a script has run.
 */
#include "room/room_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/profile_regions.h"
#include "core/runtime_error.h"
#include "draw/draw2d.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/sprite_draw.h"
#include "draw/sprite_table.h"
#include "draw/surface.h"
#include "gfx/device_state.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "platform/display_state.h"
#include "room/background_table.h"
#include "room/camera.h"
#include "script/builtins_matrix.h"
#include "world/events.h"
#include "world/game_header.h"
#include "world/game_state.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/object_type.h"
#include "world/room.h"
#include "draw/background.h"

RoomRenderState RoomRender;
RoomRenderHooks RoomRender_Hooks;

namespace {

bool layered() {
  return GameHeader().layered();
}

// The hook is optional; without it the colour from the game options is used.
uint32_t windowColour() {
  return RoomRender_Hooks.windowColour ? RoomRender_Hooks.windowColour() : GameOptions().windowColour;
}

void clearWithWindowColour() {
  // The top byte is replaced by full alpha: 0x00123456 clears with 0xFF123456.
  Draw2D_Clear(0xFF000000u | (windowColour() & 0xFFFFFF));
}

// At least 1, so that projections and scales built from the back buffer never divide by a zero
// size.
int32_t backW() {
  int32_t w = Display_GetBackbufferWidth();
  return w > 0 ? w : 1;
}
int32_t backH() {
  int32_t h = Display_GetBackbufferHeight();
  return h > 0 ? h : 1;
}

void setRegion(const VisibleRegion& r) {
  RoomRender.region = r;
  Gfx_MarkViewDirty();
}


// The visible area the device derived (a camera's or a view area's).
VisibleRegion deviceRegion() {
  const GfxIntRect& v = Gfx_VisibleArea();
  return VisibleRegion{v.left, v.top, v.right, v.bottom};
}

bool drawable(const CInstance* inst, int32_t kind, int32_t sub) {
  // One masked comparison tests three flags: visible must be set, destroyed and deactivated must
  // both be clear. An instance that is visible and deactivated leaves two bits and fails.
  return (inst->flags & (INST_VISIBLE | INST_DESTROYED | INST_DEACTIVATED)) == INST_VISIBLE && inst->objectType &&
         inst->objectType->HasEvent(kind, sub);
}

// Runs one draw-event pass; clears before the first event when asked. True when it cleared.
bool eventPass(const VisibleRegion& region, int32_t kind, int32_t sub, bool clearFirst) {
  setRegion(region);
  CGameRoom* room = CurrentRoom;
  if (!room) return false;
  bool cleared = false;
  // The clear waits until an event is really about to run. If none does, the pass returns false
  // and DrawRoom can clear later itself.
  auto run = [&](CInstance* inst) {
    if (clearFirst && !cleared) {
      clearWithWindowColour();
      cleared = true;
    }
    PerformInstanceEvent(inst, inst, kind, sub);
  };
  if (room->layers.empty()) {
    for (CInstance* inst = room->activeInstances.first; inst;) {
      // The next link is read before the event, which may take this instance out of the list.
      CInstance* next = inst->nextInRoom;
      if (drawable(inst, kind, sub)) run(inst);
      inst = next;
    }
    return cleared;
  }
  // With a layer script instance present this shortcut is skipped, since begin and end scripts
  // have to run for visible layers even when no instance on them has the event.
  if (!LayerScriptInstance) {
    // No layer script can run: look at the first instance of each object type with the event.
    const std::vector<int32_t>& types = EventObjectLists_Get(kind, sub);
    CInstance* candidate = nullptr;
    bool general = false;
    for (int32_t index : types) {
      CObjectType* t = ObjectTable_Get(index);
      CInstance* first = t && t->ownInstances.head ? t->ownInstances.head->item : nullptr;
      if (!first || (first->flags & INST_DESTROYED)) continue;
      // The shortcut holds only if a single object type has the event and it owns exactly one
      // instance. Two listed types go to the full walk as soon as one of them has a live first
      // instance, even if the other has none.
      if (!candidate && types.size() == 1 && t->ownInstances.count == 1) {
        candidate = first;
        continue;
      }
      general = true;
      break;
    }
    if (!general) {
      // One instance in all: only its layer is visited.
      if (!candidate) return false;
      // No candidate, or one on a missing or hidden layer, means no event and no clear.
      CRoomLayer* layer = Layer_Get(room, candidate->layerId);
      if (!layer || !layer->visible) return false;
      // The id and shader are copied before any script runs, because a script may delete the
      // layer. The end script runs only if the id still finds the same layer, and the copied
      // shader value keeps set and reset paired.
      const int32_t id = layer->id, shader = layer->shaderId;
      if (shader != -1 && Layer_SetShaderHook) Layer_SetShaderHook(shader);
      Layer_RunScript(id, layer->beginScript, kind, sub);
      if (drawable(candidate, kind, sub)) {
        Draw_SetDepth(LayerForceDepth ? LayerForcedDepth : float(layer->depth));
        run(candidate);
      }
      if (Layer_Get(room, id) == layer) Layer_RunScript(id, layer->endScript, kind, sub);
      if (shader != -1 && Layer_ResetShaderHook) Layer_ResetShaderHook(shader);
      return cleared;
    }
  }
  // Walks from the last layer to the first. The test comes before the decrement, so the unsigned
  // index does not wrap: three layers give 2, 1, 0 and then the loop ends.
  for (size_t li = room->layers.size(); li-- > 0;) {
    if (li >= room->layers.size()) continue;  // an event removed layers
    CRoomLayer* layer = room->layers[li];
    if (!layer->visible) continue;
    const int32_t id = layer->id, shader = layer->shaderId;
    if (shader != -1 && Layer_SetShaderHook) Layer_SetShaderHook(shader);
    Layer_RunScript(id, layer->beginScript, kind, sub);
    // The begin script may have removed this layer, so it is looked up again before its depth and
    // elements are read.
    if (Layer_Get(room, id) == layer) {
      Draw_SetDepth(LayerForceDepth ? LayerForcedDepth : float(layer->depth));
      // The size is read at each step because events can add or remove elements while the loop
      // runs.
      for (size_t ei = 0; ei < layer->elements.size(); ++ei) {
        auto* e = Layer_As<CRoomLayerInstance>(layer->elements[ei]);
        if (!e) break;
        CInstance* inst = e->instance;
        if (!inst) continue;
        // A deactivated instance ends the walk of this layer, while a hidden or destroyed one is
        // merely passed over by drawable.
        if (inst->flags & INST_DEACTIVATED) break;
        if (drawable(inst, kind, sub)) run(inst);
      }
      if (Layer_Get(room, id) == layer) Layer_RunScript(id, layer->endScript, kind, sub);
    }
    if (shader != -1 && Layer_ResetShaderHook) Layer_ResetShaderHook(shader);
  }
  return cleared;
}

// Called twice per room pass, before the depth-sorted content for backgrounds and after it for
// foregrounds. The region goes in as origin and size: left 100 and right 740 give a width of 640.
// Entries whose image is missing are skipped.
void drawBackdrops(const VisibleRegion& r, bool foreground) {
  for (const CRoomBackdrop& b : CurrentRoom->backdrops) {
    if (!b.visible || b.foreground != foreground) continue;
    BackgroundImage* img = BackgroundTable_Get(b.backgroundIndex);
    if (!img) continue;
    img->RenderTiled(b.x, b.y, b.xscale, b.yscale, b.tileH, b.tileV, float(r.left), float(r.top),
                     float(r.right - r.left), float(r.bottom - r.top), b.blend, b.alpha);
  }
}

// Runs before any target is pushed, because it may create, resize or free the surface. It settles
// the size first, then the surface, and last the surfaceInUse flag that decides whether DrawRoom
// pushes it.
void applicationSurface() {
  GuiLayoutData& g = GuiLayout;
  // A missing size is filled from the header's window size, or from the back buffer for an axis
  // the header leaves at zero.
  if (g.surfaceWidth <= 0 || g.surfaceHeight <= 0) {
    g.surfaceWidth = GameHeader().windowWidth > 0 ? GameHeader().windowWidth : backW();
    g.surfaceHeight = GameHeader().windowHeight > 0 ? GameHeader().windowHeight : backH();
  }
  if (g.surfaceEnabled) {
    // A requested size is taken only while the surface was not in use in the previous frame. For a
    // live surface, a size change goes through resizePending below.
    if (!RoomRender.surfaceInUse && g.surfaceRequestedWidth > 0 && g.surfaceRequestedHeight > 0) {
      g.surfaceWidth = g.surfaceRequestedWidth;
      g.surfaceHeight = g.surfaceRequestedHeight;
    }
    // The table is asked as well as the id, so a surface that has been freed elsewhere is created
    // again. If creation fails, the frame is drawn straight to the back buffer.
    if (ApplicationSurface == kApplicationSurfaceNone || !SurfaceTable_Contains(ApplicationSurface)) {
      int32_t id = Surface_Create(g.surfaceWidth, g.surfaceHeight, -1);
      if (id >= 0) {
        ApplicationSurface = id;
        ApplicationSurfaceWidth = g.surfaceWidth;
        ApplicationSurfaceHeight = g.surfaceHeight;
      } else {
        ApplicationSurface = kApplicationSurfaceNone;
      }
    }
    if (RoomRender.resizePending) {
      // Lowered before the attempt, so a failed resize is not tried again every frame. The
      // recorded size changes only when the resize succeeds.
      RoomRender.resizePending = false;
      if (ApplicationSurface != kApplicationSurfaceNone &&
          Surface_Resize(ApplicationSurface, RoomRender.pendingWidth, RoomRender.pendingHeight)) {
        g.surfaceWidth = RoomRender.pendingWidth;
        g.surfaceHeight = RoomRender.pendingHeight;
      }
    }
  } else {
    g.surfaceWidth = backW();
    g.surfaceHeight = backH();
    if (ApplicationSurface != kApplicationSurfaceNone) {
      Surface_Free(ApplicationSurface, true);
      ApplicationSurface = kApplicationSurfaceNone;
    }
  }
  RoomRender.surfaceInUse = g.surfaceEnabled && ApplicationSurface != kApplicationSurfaceNone;
}

void showWhole(float w, float h) {
  if (layered())
    View_SetupPortForCamera(0, 0, w, h, 0);
  else
    Gfx_SetViewArea(0, 0, w, h, 0);
}

void drawViews() {
  CGameRoom* room = CurrentRoom;
  if (room->clearWindow) clearWithWindowColour();
  for (int32_t i = 0; i < 8; ++i) {
    Run_GameValues().viewCurrent = i;
    CRoomView& v = room->views[i];
    if (!v.visible) continue;
    // The scales are kept per view and put back after the room is drawn, so changes made while one
    // view draws do not reach the next.
    float sx = RoomRender.portScaleX, sy = RoomRender.portScaleY;
    bool onSurface = false;
    if (v.surfaceId != -1 && SurfaceTable_Contains(v.surfaceId)) {
      // Waiting quads are drawn before the target changes, or they would land on the view's
      // surface. The camera is made active before the push because a target change saves and
      // restores the active camera's state.
      VertexBatch_Flush();
      if (layered()) CameraPool.SetActive(v.cameraId);
      if (Surface_PushTarget(0, v.surfaceId)) {
        onSurface = true;
        Gfx_SetViewport(0, 0, Surface_GetWidth(v.surfaceId), Surface_GetHeight(v.surfaceId));
      }
    }
    // A view without its own surface, or whose push failed, draws into its scaled port. Fractions
    // are cut off: portX 101 at scale 1.5 starts at 151.
    if (!onSurface)
      Gfx_SetViewport(int32_t(v.portX * sx), int32_t(v.portY * sy), int32_t(v.portW * sx), int32_t(v.portH * sy));
    VisibleRegion region;
    if (layered()) {
      CameraPool.SetActive(v.cameraId);
      if (CViewCamera* cam = CameraPool.GetActive()) {
        // The begin script runs before Apply so that its changes to the camera reach the device.
        // The region is read after that, since it comes from the view the device now has.
        cam->RunBeginScript();
        cam->Apply();
      }
      region = deviceRegion();
    } else {
      Gfx_SetViewArea(v.viewX, v.viewY, v.viewW, v.viewH, v.angle);
      region = deviceRegion();
    }
    DrawTheRoom(region);
    if (onSurface) Surface_PopTarget();
    RoomRender.portScaleX = sx;
    RoomRender.portScaleY = sy;
    if (layered()) {
      // The active camera is fetched again because drawing may have changed it; it is cleared once
      // the end script has run.
      if (CViewCamera* cam = CameraPool.GetActive()) cam->RunEndScript();
      CameraPool.active = nullptr;
    }
  }
  VertexBatch_Flush();
}

// Relies on the projection set by Gui_BeginDraw, so it has to come after the GUI pass.
void drawCursor() {
  int32_t sprite = Run_GameValues().cursorSprite;
  CSprite* s = SpriteTable_At(sprite);
  if (!s) return;
  float v[16];
  Matrix_Identity(v);
  // Moves the origin from the middle of the window to its top left corner: a 1280x720 back buffer
  // gives -640 and -360.
  v[12] = -backW() / 2.0f;
  v[13] = -backH() / 2.0f;
  v[14] = 16000;
  Gfx_SetMatrix(0, v);
  int32_t mx = Display_GetMouseX(), my = Display_GetMouseY();
  if (RoomRender_Hooks.mouse) RoomRender_Hooks.mouse(&mx, &my);
  // The stored region is still the GUI's and need not match this matrix, so culling is off for
  // this one sprite and the old setting is put back.
  bool off = Sprite_Cull.cullingOff;
  Sprite_Cull.cullingOff = true;
  int32_t& frame = Run_GameValues().cursorFrame;
  // The frame number lives on between frames and may be too high after a change of sprite, so it
  // returns to 0 when out of range. It advances once per drawn frame: with 4 frames, 3 is followed
  // by 0.
  if (s->frameCount > 0 && (frame < 0 || frame >= s->frameCount)) frame = 0;
  Sprite_RenderTransformed(*s, frame, float(mx), float(my), 1, 1, 0, 0xFFFFFF, 1);
  Sprite_Cull.cullingOff = off;
  if (s->frameCount > 0) frame = (frame + 1) % s->frameCount;
}

}  // namespace

// Only the render state is reset; RoomRender_Hooks keeps its installed functions for the next
// game.
void RoomRender_Reset() {
  RoomRender = RoomRenderState{};
}

bool DrawPreEvent(const VisibleRegion& region, int32_t kind, int32_t sub, bool clearFirst) {
  return eventPass(region, kind, sub, clearFirst);
}

void DrawEvent(const VisibleRegion& region, int32_t kind, int32_t sub) {
  eventPass(region, kind, sub, false);
}

void DrawTheRoom(const VisibleRegion& region) {
  ProfileRegionScope profiled(PROFILE_ENGINE, PROF_DRAW_THE_ROOM);
  setRegion(region);
  CGameRoom* room = CurrentRoom;
  if (!room) return;
  uint32_t flags = room->clearDisplay ? 2u : 0u;
  uint32_t colour = 0;
  if (room->showColour) {
    flags |= 1;
    colour = 0xFF000000u | (room->colour & 0xFFFFFF);
  }
  // Either setting adds 6 to the flags, and only showColour adds 1. So clearDisplay alone passes 6
  // and showColour, with or without it, passes 7.
  if (flags) Gfx_Clear(colour, 1.0f, 0, flags | 6);
  DrawEvent(region, EV_DRAW, 72);
  if (!room->layers.empty()) {
    Layers_Draw(region);
  } else {
    // Without layers, depth is set by hand around each part: backgrounds at 12000, then tiles and
    // instances by their own depth, then foregrounds at -12000. The last value, -13000, is what
    // event 73 starts with.
    Draw_SetDepth(12000);
    drawBackdrops(region, false);
    Legacy_DrawByDepth(region);
    Draw_SetDepth(-12000);
    drawBackdrops(region, true);
    Draw_SetDepth(-13000);
  }
  DrawEvent(region, EV_DRAW, 73);
}

void Views_Update() {
  CGameRoom* room = CurrentRoom;
  if (!room) return;
  if (!room->viewsEnabled) {
    for (int32_t j = 0; j < 8; ++j) ViewPort_Clear(j);
    return;
  }
  // All views are moved first and published in the second loop, so the ports carry this frame's
  // positions.
  for (int32_t i = 0; i < 8; ++i) {
    CRoomView& v = room->views[i];
    if (!v.visible) continue;
    if (layered()) {
      Run_GameValues().viewCurrent = i;
      if (v.cameraId != -1)
        if (CViewCamera* cam = CameraPool.Find(v.cameraId)) cam->FollowTarget();
      Run_GameValues().viewCurrent = 0;
    } else {
      float tx, ty;
      if (Camera_FollowInstance(v.followObject, &tx, &ty))
        Camera_FollowPosition(tx, ty, v.viewW, v.viewH, float(v.hborder), float(v.vborder), float(v.hspeed),
                              float(v.vspeed), &v.viewX, &v.viewY);
    }
  }
  // The start values are inside out, so with no visible view right stays below left and the scales
  // are not touched. Two ports side by side, each 640x480, span 1280x480; on a 640x480 surface
  // that gives scales of 0.5 and 1.
  float left = 999999, top = 999999, right = -999999, bottom = -999999;
  for (int32_t j = 0; j < 8; ++j) {
    ViewPort_Clear(j);
    const CRoomView& v = room->views[j];
    if (!v.visible) continue;
    float vx = v.viewX, vy = v.viewY, vw = v.viewW, vh = v.viewH, a = v.angle;
    if (layered()) {
      if (CViewCamera* cam = CameraPool.Find(v.cameraId)) {
        vx = cam->viewX, vy = cam->viewY, vw = cam->viewW, vh = cam->viewH, a = cam->angle;
      }
    }
    ViewPort_Set(j, float(v.portX), float(v.portY), float(v.portW), float(v.portH), vx, vy, vw, vh, a, v.surfaceId,
                 v.cameraId);
    left = std::min(left, float(v.portX));
    top = std::min(top, float(v.portY));
    right = std::max(right, float(v.portX + v.portW));
    bottom = std::max(bottom, float(v.portY + v.portH));
  }
  if (right > left && bottom > top) {
    RoomRender.portScaleX = float(GuiLayout.surfaceWidth) / (right - left);
    RoomRender.portScaleY = float(GuiLayout.surfaceHeight) / (bottom - top);
  }
  GuiLayout.portScaleX = RoomRender.portScaleX;
  GuiLayout.portScaleY = RoomRender.portScaleY;
}

void Letterbox_Fit(float sw, float sh, float W, float H, float* ox, float* oy, float* dw, float* dh) {
  *ox = *oy = 0;
  *dw = W;
  *dh = H;
  if (sw <= 0 || sh <= 0) return;
  float a = sw / sh;
  // Compares the target's height with the height the source needs at full width. A 640x480 source
  // in 1280x720 needs 960, so the width drops to 960 with 160 free on each side. A 640x360 source
  // in 1280x960 needs only 720, leaving 120 above and below. A source without a size fills the
  // whole target.
  if (H > W / a) {
    *dh = W * sh / sw;
    *oy = (H - *dh) / 2;
  } else if (W / a > H) {
    *dw = H * a;
    *ox = (W - *dw) / 2;
  }
}

void DrawApplicationSurface(int32_t id, float x, float y, float W, float H, bool keepAspect, bool setStates) {
  // Quads already waiting are drawn under the game's own states before these are overridden below.
  VertexBatch_Flush();
  int32_t tex = Surface_GetTexture(id);
  if (tex < 0 || !TextureTable_GetDeviceTexture(tex)) return;
  float sw = float(Surface_GetWidth(id)), sh = float(Surface_GetHeight(id));
  // The copy goes without culling, depth test, lighting, fog, blending, alpha test and stencil,
  // set on the device only: the values the game wants stay in the cache, and flushing it all
  // afterwards gives them back for the GUI pass and the cursor.
  if (setStates)
    for (int32_t s : {8, 1, 21, 13, 12, 5, 25}) DeviceState_SetRenderState(s, 0);
  float ox = 0, oy = 0, dw = W, dh = H;
  if (keepAspect) Letterbox_Fit(sw, sh, W, H, &ox, &oy, &dw, &dh);
  // A surface of one colour (a room that drew nothing) copied opaquely over the whole window
  // is that colour all over: a clear.
  const bool whole = x + ox == 0 && y + oy == 0 && dw == float(backW()) && dh == float(backH());
  // The shortcut is tried only when a clear would match the copy: no shader, the whole window
  // covered and all colour channels writable. If Gfx_CopyAsClear declines, the normal quad
  // follows.
  if (setStates && whole && !Shader_Current() && g_DeviceState.v.colourWriteMask == 15 &&
      Gfx_CopyAsClear(TextureTable_GetDeviceTexture(tex))) {
    RenderState_FlushAll(g_RenderStates);
    return;
  }
  if (Emit.textureQuad && sw > 0 && sh > 0)
    Emit.textureQuad(tex, 0, 0, x + ox, y + oy, dw / sw, dh / sh, 0, 0xFFFFFF, 1);
  // The quad has to leave the batch before the game's states return, or it would be drawn with
  // those.
  VertexBatch_Flush();
  if (setStates) RenderState_FlushAll(g_RenderStates);
}

void Gui_BuildTransform(float t[16], float inv[16], float* sx, float* sy, float* ox, float* oy) {
  const GuiLayoutData& g = GuiLayout;
  bool surface = ApplicationSurface != kApplicationSurfaceNone;
  // An explicit GUI size wins, then the application surface's size, then the back buffer's. A
  // negative value means unset.
  float gw = float(g.guiWidth >= 0 ? g.guiWidth : surface ? g.surfaceWidth : backW());
  float gh = float(g.guiHeight >= 0 ? g.guiHeight : surface ? g.surfaceHeight : backH());
  int32_t l = 0, tp = 0, r = backW(), b = backH();
  if (Screen_Hooks.letterbox) Screen_Hooks.letterbox(&l, &tp, &r, &b);
  float lw = float(r - l), lh = float(b - tp);
  // Maximised mode takes the given scales and offsets from the window's top left corner. Otherwise
  // the GUI is stretched over the letterbox rectangle and centred: 640 GUI units over a 960 pixel
  // wide rectangle give scale 1.5 and offset -480.
  if (g.maximise) {
    *ox = -std::floor(backW() * 0.5f) + (g.maximiseOffsetX != kGuiNoOffset ? g.maximiseOffsetX : 0);
    *oy = -std::floor(backH() * 0.5f) + (g.maximiseOffsetY != kGuiNoOffset ? g.maximiseOffsetY : 0);
    *sx = g.maximiseScaleX;
    *sy = g.maximiseScaleY;
  } else {
    *sx = gw > 0 ? lw / gw : 1;
    *sy = gh > 0 ? lh / gh : 1;
    *ox = -(lw * 0.5f);
    *oy = -(lh * 0.5f);
  }
  // A zero scale becomes 1 because the inverse below divides by it.
  if (*sx == 0) *sx = 1;
  if (*sy == 0) *sy = 1;
  Matrix_Identity(t);
  t[0] = *sx;
  t[5] = *sy;
  t[12] = *ox;
  t[13] = *oy;
  t[14] = 16000;
  // Maps window pixels back to GUI units. In a 1280 wide window with scale 1.5 and offset -480,
  // inv[12] is -(640 - 480) / 1.5, about -106.67, so pixel 160, the left edge of the picture,
  // becomes 0.
  Matrix_Identity(inv);
  inv[0] = 1 / *sx;
  inv[5] = 1 / *sy;
  inv[12] = -(backW() * 0.5f + *ox) / *sx;
  inv[13] = -(backH() * 0.5f + *oy) / *sy;
}

void Gui_ApplyTransform() {
  float t[16], sx, sy, ox, oy;
  Gui_BuildTransform(t, RoomRender.windowToGui, &sx, &sy, &ox, &oy);
  Gfx_SetMatrix(0, t);
  float bw = float(backW()), bh = float(backH());
  // The window's edges in GUI units, rounded outwards so that partly covered units still count as
  // visible. With the values 1280, 1.5 and -480, left is -107 and right is 747.
  RoomRender.guiRect = VisibleRegion{int32_t(std::floor((-bw / 2 - ox) / sx)), int32_t(std::floor((-bh / 2 - oy) / sy)),
                                     int32_t(std::ceil((bw / 2 - ox) / sx)), int32_t(std::ceil((bh / 2 - oy) / sy))};
  Gfx_MarkViewDirty();
}

void Gui_BeginDraw() {
  Gfx_SetViewport(0, 0, backW(), backH());
  float p[16];
  // The negative height turns the y axis so that it grows downwards. The GUI and cursor matrices
  // sit at 16000, inside the depth range of 1 to 32000.
  Matrix_Ortho(p, float(backW()), -float(backH()), 1, 32000);
  Gfx_SetMatrix(1, p);
  Gui_ApplyTransform();
}

void ResizeWindowToRoomViews() {
  CGameRoom* room = CurrentRoom;
  if (!room) return;
  // Ports come from data files and saves: their far edges are summed in 64 bits.
  int64_t right = 8, bottom = 8;
  // With views on but none visible, the starting value of 8 by 8 remains as the size.
  if (room->viewsEnabled) {
    for (const CRoomView& v : room->views) {
      if (!v.visible) continue;
      right = std::max(right, int64_t(v.portX) + v.portW);
      bottom = std::max(bottom, int64_t(v.portY) + v.portH);
    }
  } else {
    right = room->width;
    bottom = room->height;
  }
  // Capped at the back buffer: ports reaching to 1920 on a 1280 wide buffer give 1280. The resize
  // is skipped when the render size already matches.
  const int32_t w = int32_t(std::min<int64_t>(right, Display_GetBackbufferWidth()));
  const int32_t h = int32_t(std::min<int64_t>(bottom, Display_GetBackbufferHeight()));
  int32_t rw = 0, rh = 0;
  Gfx_GetRenderSize(&rw, &rh);
  if (w != rw || h != rh) Display_ResizeBackbuffer(w, h);
}

void DrawRoom() {
  ProfileRegionScope profiled(PROFILE_ENGINE, PROF_DRAW_ROOM);
  if (!CurrentRoom) return;
  ++CameraCache_Frame;
  applicationSurface();
  bool inUse = RoomRender.surfaceInUse;
  int32_t bw = backW(), bh = backH();
  Gfx_SetViewport(0, 0, bw, bh);
  showWhole(float(bw), float(bh));
  RoomRender.portScaleX = RoomRender.portScaleY = 1;
  VisibleRegion whole{0, 0, bw, bh};
  // Asks eventPass to clear the window before its first event. If no event ran, the clear is made
  // up for further down, once the surface is popped, so that it reaches the window and not the
  // surface.
  bool askClear = CurrentRoom->clearDisplay && inUse;
  bool cleared = DrawPreEvent(whole, EV_DRAW, 76, askClear);
  if (inUse) Surface_PushTarget(0, ApplicationSurface);
  // Needs the surface size settled by applicationSurface, from which the port scales are computed.
  Views_Update();
  if (!CurrentRoom) return;
  if (CurrentRoom->layers.empty()) CurrentRoom->SortTilesByDepth();
  if (CurrentRoom->viewsEnabled) {
    drawViews();
  } else {
    Run_GameValues().viewCurrent = 0;
    VertexBatch_Flush();
    // Without views the whole room is fitted to the surface size, so a 1280x960 room on a 640x480
    // surface is drawn at half size.
    Gfx_SetViewport(0, 0, GuiLayout.surfaceWidth, GuiLayout.surfaceHeight);
    showWhole(float(CurrentRoom->width), float(CurrentRoom->height));
    DrawTheRoom(deviceRegion());
  }
  if (inUse) Surface_PopTarget();
  Gfx_SetViewport(0, 0, bw, bh);
  Gfx_SetViewArea(0, 0, float(bw), float(bh), 0);
  // Event 77 draws straight to the window and sees port scales of 1; the scales of the views are
  // put back after it.
  float sx = RoomRender.portScaleX, sy = RoomRender.portScaleY;
  RoomRender.portScaleX = RoomRender.portScaleY = 1;
  if (askClear && !cleared) clearWithWindowColour();
  DrawEvent(whole, EV_DRAW, 77);
  // This frame's own push is already undone, so anything left comes from a target set without a
  // reset. It is checked before the copy, which would otherwise go to that target.
  if (Surface_StackDepth() != 0) {
    Run_GameValues().viewCurrent = 0;
    Runtime_FatalError("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    return;
  }
  RoomRender.portScaleX = sx;
  RoomRender.portScaleY = sy;
  // Layered games copy the surface at depth 0; the others copy it at the depth left by the last
  // event and reset it afterwards.
  if (layered()) Draw_SetDepth(0);
  if (GuiLayout.surfaceAutoDraw && inUse)
    DrawApplicationSurface(ApplicationSurface, 0, 0, float(bw), float(bh), DisplayState.keepAspect, true);
  if (!layered()) Draw_SetDepth(0);
  // Surfaces read this flag through the guiDrawing hook, so it is up only around the GUI events.
  GuiLayout.guiPass = true;
  Gui_BeginDraw();
  // guiRect is worked out by Gui_BeginDraw, so that call has to come first.
  DrawEvent(RoomRender.guiRect, EV_DRAW, 74);
  DrawEvent(RoomRender.guiRect, EV_DRAW, 64);
  DrawEvent(RoomRender.guiRect, EV_DRAW, 75);
  GuiLayout.guiPass = false;
  drawCursor();
  Run_GameValues().viewCurrent = 0;
}
