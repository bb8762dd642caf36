// The camera and window: integer zoom from the display height, the GUI and application-surface
// sizes, view 0 in every room, shake, the full-screen toggle, and the follow and hold states.
#include <cmath>

#include "game/refs.h"

using namespace game;

namespace {
constexpr double kObject = 24;
constexpr int64_t kFollow = 0, kHold = 1;

Val camera0(VXObjectBase* self) {
  return get(self, VR_view_camera, 0);
}
}  // namespace

GAME_ENTRY(ars_Object_obj_camera_Create_0) {
  GAME_BEGIN(ars_Object_obj_camera_Create_0);
  callScript(c, ars_Script_singleton_check);
  set(self, VR_state_, Val::Int64(kHold));
  set(self, VR_view_width_, 160);
  set(self, VR_view_height_, 128);
  set(self, VR_display_width_, call(c, FN_display_get_width));
  set(self, VR_display_height_, call(c, FN_display_get_height));
  set(self, VR_aspect_ratio_, get(self, VR_display_width_) / get(self, VR_display_height_));
  set(self, VR_max_zoom_,
      call(c, FN_min, {call(c, FN_floor, {get(self, VR_display_height_) / get(self, VR_view_height_)}), 4}));
  set(self, VR_zoom_, call(c, FN_max, {get(self, VR_max_zoom_) - Val(1), 1}));
  set(self, VR_window_width_, get(self, VR_view_width_) * get(self, VR_zoom_));
  set(self, VR_window_height_, get(self, VR_view_height_) * get(self, VR_zoom_));
  set(self, VR_gui_width_, get(self, VR_view_width_));
  set(self, VR_gui_height_, get(self, VR_view_height_));
  call(c, FN_window_set_size, {get(self, VR_window_width_), get(self, VR_window_height_)});
  call(c, FN_display_set_gui_size, {get(self, VR_gui_width_) * Val(1), get(self, VR_gui_height_) * Val(1)});
  // An engine without an application surface answers undefined for it: nothing to resize then.
  const Val surface = get(self, VR_application_surface);
  if (!surface.isUndefined())
    call(c, FN_surface_resize,
         {surface, get(self, VR_view_width_) * Val(8), get(self, VR_view_height_) * Val(8)});
  set(self, VR_alarm, 1, 0);
  set(self, VR_x, 0);
  set(self, VR_y, 0);
  set(self, VR_xprevious_, get(self, VR_x));
  set(self, VR_yprevious_, get(self, VR_y));
  set(self, VR_target_, kNoone);
  set(self, VR_shake_, 0);
  set(self, VR_shake_return_, 0);
  set(self, VR_shake_intensity_, 5);
  return result;
}

GAME_ENTRY(ars_Object_obj_camera_Alarm_0) {
  GAME_BEGIN(ars_Object_obj_camera_Alarm_0);
  call(c, FN_window_center);
  return result;
}

GAME_ENTRY(ars_Object_obj_camera_Alarm_1) {
  GAME_BEGIN(ars_Object_obj_camera_Alarm_1);
  set(self, VR_shake_, 0);
  return result;
}

GAME_ENTRY(ars_Object_obj_camera_Other_4) {
  GAME_BEGIN(ars_Object_obj_camera_Other_4);
  set(self, VR_view_enabled, 1);
  set(self, VR_view_visible, 1, 0);
  call(c, FN_camera_set_view_size, {camera0(self), get(self, VR_view_width_), get(self, VR_view_height_)});
  return result;
}

GAME_ENTRY(ars_Object_obj_camera_Step_2) {
  GAME_BEGIN(ars_Object_obj_camera_Step_2);
  call(c, FN_event_user, {Val(std::trunc(get(self, VR_state_).real()))});
  const Val vw = get(self, VR_view_width_), vh = get(self, VR_view_height_);
  if (get(self, VR_shake_).truthy()) {
    const Val w0 = call(c, FN_camera_get_view_width, {camera0(self)});
    const Val h0 = call(c, FN_camera_get_view_height, {camera0(self)});
    const Val w = call(c, FN_lerp, {w0, Val(0.95) * vw, 0.5}),
              h = call(c, FN_lerp, {h0, Val(0.95) * vh, 0.5});
    const Val dx = vw - w, dy = vh - h;
    call(c, FN_camera_set_view_size, {camera0(self), w, h});
    const Val k = get(self, VR_shake_intensity_);
    const Val px = call(c, FN_clamp,
                        {get(self, VR_x) + dx + call(c, FN_random_range, {Val(-k.real()), k}), 0,
                         get(self, VR_room_width) - w0});
    const Val py = call(c, FN_clamp,
                        {get(self, VR_y) + dy + call(c, FN_random_range, {Val(-k.real()), k}), 0,
                         get(self, VR_room_height) - h0});
    call(c, FN_camera_set_view_pos, {camera0(self), px, py});
    set(self, VR_shake_return_, 1);
  } else if (get(self, VR_shake_return_).truthy()) {
    const Val w0 = call(c, FN_camera_get_view_width, {camera0(self)});
    const Val h0 = call(c, FN_camera_get_view_height, {camera0(self)});
    const Val w = callScript(c, ars_Script_lerp_smooth, {w0, vw, 0.5, 0.001});
    const Val h = callScript(c, ars_Script_lerp_smooth, {h0, vh, 0.5, 0.001});
    call(c, FN_camera_set_view_size, {camera0(self), w, h});
    call(c, FN_camera_set_view_pos, {camera0(self), get(self, VR_x) + (vw - w), get(self, VR_y) + (vh - h)});
    if (eq(w0, vw) && eq(h0, vh)) set(self, VR_shake_return_, 0);
  }
  // The engine may toggle full screen itself when Enter goes down with Alt held (a data-file
  // option): a press that already toggled it is not toggled back at its release.
  static bool fullscreenBeforeEnter = false;
  const bool fullscreen = call(c, FN_window_get_fullscreen).truthy();
  if (call(c, FN_keyboard_check, {165}).truthy() && call(c, FN_keyboard_check_released, {13}).truthy()) {
    if (fullscreen == fullscreenBeforeEnter) call(c, FN_window_set_fullscreen, {fullscreen ? 0 : 1});
    set(self, VR_alarm, 1, 0);
  }
  if (!call(c, FN_keyboard_check, {13}).truthy())
    fullscreenBeforeEnter = call(c, FN_window_get_fullscreen).truthy();
  return result;
}

// Follow: the view centred on target_, kept inside a boundary instance or the room.
GAME_ENTRY(ars_Object_obj_camera_Other_10) {
  GAME_BEGIN(ars_Object_obj_camera_Other_10);
  const Val target = get(self, VR_target_);
  if (!call(c, FN_instance_exists, {Val(std::trunc(target.real()))}).truthy()) return result;
  const Val vw = get(self, VR_view_width_), vh = get(self, VR_view_height_);
  Val nx = getOn(target, VR_x) - vw / Val(2), ny = getOn(target, VR_y) - vh / Val(2);
  const Val boundary = get(self, VR_obj_room_boundary);
  Val box;
  if (!boundary.isUndefined() && call(c, FN_instance_exists, {boundary}).truthy())
    box = call(c, FN_collision_point, {get(self, VR_x), get(self, VR_y), boundary, 0, 0});
  // Boundaries that exist but hold no corner: the room clamp, as when there is none.
  if (!box.isUndefined() && !eq(box, kNoone)) {
    nx = call(c, FN_clamp, {nx, getOn(box, VR_bbox_left), getOn(box, VR_bbox_right) - vw + Val(1)});
    ny = call(c, FN_clamp, {ny, getOn(box, VR_bbox_top), getOn(box, VR_bbox_bottom) - vh});
  } else {
    nx = call(c, FN_clamp, {nx, 0, get(self, VR_room_width) - vw});
    ny = call(c, FN_clamp, {ny, 0, get(self, VR_room_height) - vh});
  }
  set(self, VR_x, nx);
  set(self, VR_y, ny);
  call(c, FN_camera_set_view_pos, {camera0(self), nx, ny});
  return result;
}

// Hold: the view at x, y, pushed back inside the room.
GAME_ENTRY(ars_Object_obj_camera_Other_11) {
  GAME_BEGIN(ars_Object_obj_camera_Other_11);
  set(self, VR_x,
      call(c, FN_clamp, {get(self, VR_x), 0, get(self, VR_room_width) - get(self, VR_view_width_)}));
  set(self, VR_y,
      call(c, FN_clamp, {get(self, VR_y), 0, get(self, VR_room_height) - get(self, VR_view_height_)}));
  call(c, FN_camera_set_view_pos, {camera0(self), get(self, VR_x), get(self, VR_y)});
  return result;
}

GAME_ENTRY(ars_Script_position_camera) {
  GAME_BEGIN(ars_Script_position_camera);
  const Val px = c.arg(0), py = c.arg(1);
  withObject(c, kObject, [&](const Ctx& w) {
    set(w.self, VR_xprevious_, get(w.self, VR_x));
    set(w.self, VR_yprevious_, get(w.self, VR_y));
    set(w.self, VR_state_, Val::Int64(kHold));
    set(w.self, VR_x, px);
    set(w.self, VR_y, py);
  });
  (void)kFollow;
  return result;
}

GAME_ENTRY(ars_Script_screen_shake) {
  GAME_BEGIN(ars_Script_screen_shake);
  const Val duration = c.arg(0), strength = c.arg(1);
  withObject(c, kObject, [&](const Ctx& w) {
    set(w.self, VR_shake_, 1);
    set(w.self, VR_alarm, duration, 1);
    if (eq(strength, Val::Int64(0)))
      set(w.self, VR_shake_intensity_, 5);
    else if (eq(strength, Val::Int64(1)))
      set(w.self, VR_shake_intensity_, 8);
    else if (eq(strength, Val::Int64(2)))
      set(w.self, VR_shake_intensity_, 12);
  });
  return result;
}
