// The bobber: flies with air friction and gravity, splashes once on reaching the water, then
// floats and sinks; a hooked fish tugs it; solids stop it one axis at a time.
#include "game/refs.h"

using namespace game;

namespace {
constexpr double kWater = 10, kSolid = 1, kSplash = 12;

Val approach(const Ctx& c, const Val& value, const Val& target, const Val& amount) {
  return callScript(c, ars_Script_approach, {value, target, amount});
}
}  // namespace

GAME_ENTRY(ars_Object_obj_bobber_Create_0) {
  GAME_BEGIN(ars_Object_obj_bobber_Create_0);
  callScript(c, ars_Script_singleton_check);
  set(self, VR_image_speed, 0);
  set(self, VR_first_contact_with_water_, 1);
  set(self, VR_xspd_, 0);
  set(self, VR_yspd_, -2);
  set(self, VR_gravity_, 0.25);
  set(self, VR_friction_, 0.02);
  set(self, VR_hooked_fish_id_, kNoone);
  return result;
}

GAME_ENTRY(ars_Object_obj_bobber_Step_0) {
  GAME_BEGIN(ars_Object_obj_bobber_Step_0);
  if (!call(c, FN_window_has_focus).truthy()) return result;
  set(self, VR_image_index, 0);
  const bool inWater = call(c, FN_position_meeting, {get(self, VR_x), get(self, VR_y), kWater}).truthy();
  if (!inWater) {
    set(self, VR_xspd_, approach(c, get(self, VR_xspd_), 0, get(self, VR_friction_)));
    set(self, VR_yspd_, approach(c, get(self, VR_yspd_), 4, get(self, VR_gravity_)));
    set(self, VR_x, get(self, VR_x) + get(self, VR_xspd_));
    set(self, VR_y, get(self, VR_y) + get(self, VR_yspd_));
  }
  if (inWater && get(self, VR_first_contact_with_water_).truthy()) {
    set(self, VR_xspd_, 0);
    set(self, VR_yspd_, 0);
    call(c, FN_instance_create_layer, {get(self, VR_x), get(self, VR_y), "Effects", kSplash});
    call(c, FN_audio_play_sound, {12, 1, 0});
    set(self, VR_first_contact_with_water_, 0);
  }
  if (inWater) {
    const Val gravity = get(self, VR_gravity_);
    set(self, VR_xspd_, approach(c, get(self, VR_xspd_), 0, get(self, VR_friction_)));
    set(self, VR_yspd_, approach(c, get(self, VR_yspd_), gravity, gravity));
    if (!eq(get(self, VR_hooked_fish_id_), kNoone)) {
      set(self, VR_xspd_, get(self, VR_xspd_) - Val(0.015));
      set(self, VR_yspd_, get(self, VR_yspd_) + Val(0.015));
    }
    set(self, VR_x, get(self, VR_x) + get(self, VR_xspd_));
    set(self, VR_y, get(self, VR_y) + get(self, VR_yspd_));
  }
  if (call(c, FN_position_meeting, {get(self, VR_x), get(self, VR_yprevious), kSolid}).truthy())
    set(self, VR_x, get(self, VR_xprevious));
  if (call(c, FN_position_meeting, {get(self, VR_xprevious), get(self, VR_y), kSolid}).truthy())
    set(self, VR_y, get(self, VR_yprevious));
  set(self, VR_x, call(c, FN_clamp, {get(self, VR_x), 4, get(self, VR_room_width)}));
  set(self, VR_y, call(c, FN_clamp, {get(self, VR_y), -50, get(self, VR_room_height)}));
  return result;
}

GAME_ENTRY(ars_Object_obj_splash_effect_Step_0) {
  GAME_BEGIN(ars_Object_obj_splash_effect_Step_0);
  if (callScript(c, ars_Script_animation_end).truthy()) call(c, FN_instance_destroy);
  return result;
}
