// Fading room transitions: fade to black, act at full black, fade the new room in.
#include "game/refs.h"

using namespace game;

namespace {
// kOff is idle and kIntro is the fade back in. The other modes fade out first and name the action
// taken at full black.
enum : int64_t {
  kOff = 0,
  kNextRoom = 1,
  kGotoRoom = 2,
  kRestartGame = 3,
  kRestartRoom = 4,
  kIntro = 5,
  kEndGame = 6
};
constexpr int64_t kFadeBlack = 1;
constexpr double kObject = 18;

bool modeIs(VXObjectBase* self, int64_t mode) {
  return eq(get(self, VR_mode_), Val::Int64(mode));
}
}  // namespace

// Asks the manager for a fade: mode, outro type, intro type, then optionally a target room and a
// speed factor. Without a target it takes the current room.
GAME_ENTRY(ars_Script_fancy_transition) {
  GAME_BEGIN(ars_Script_fancy_transition);
  const Val mode = c.arg(0), outro = c.arg(1), intro = c.arg(2);
  const Val target = argc < 4 ? get(self, VR_room) : c.arg(3);
  const Val speed = argc < 5 ? Val(0.1) : c.arg(4);
  withObject(c, kObject, [&](const Ctx& w) {
    // A request during a running fade is dropped. This also keeps spd_ from being multiplied
    // twice: the factor applies to the resting 0.1, so 2 gives 0.2 and the default gives 0.01.
    if (!modeIs(w.self, kOff)) return;
    set(w.self, VR_mode_, mode);
    set(w.self, VR_outro_type_, outro);
    set(w.self, VR_intro_type_, intro);
    set(w.self, VR_target_, target);
    set(w.self, VR_spd_, get(w.self, VR_spd_) * speed);
  });
  return result;
}

// Returns 1 when a manager is idle, and 0 during a fade or when no manager exists.
GAME_ENTRY(ars_Script_transition_finished) {
  GAME_BEGIN(ars_Script_transition_finished);
  bool off = false;
  withObject(c, kObject, [&](const Ctx& w) {
    if (!off && modeIs(w.self, kOff)) off = true;
  });
  GAME_RETURN(off ? 1 : 0);
}

GAME_ENTRY(ars_Object_obj_transition_manager_Create_0) {
  GAME_BEGIN(ars_Object_obj_transition_manager_Create_0);
  callScript(c, ars_Script_singleton_check);
  set(self, VR_g_width_, call(c, FN_display_get_gui_width));
  set(self, VR_g_height_, call(c, FN_display_get_gui_height));
  // Mode 0 is kOff, so a new manager waits without drawing.
  for (const VariableRef* v : {&VR_mode_, &VR_type_, &VR_intro_type_, &VR_outro_type_})
    set(self, *v, Val::Int64(0));
  set(self, VR_alpha_target_, 1.2);
  set(self, VR_alpha_, 0);
  set(self, VR_spd_, 0.1);
  set(self, VR_min_spd_, 0.005);
  set(self, VR_target_, get(self, VR_room));
  return result;
}

GAME_ENTRY(ars_Object_obj_transition_manager_Step_0) {
  GAME_BEGIN(ars_Object_obj_transition_manager_Step_0);
  if (modeIs(self, kOff)) return result;
  // The Draw event reads type_, so it is refreshed here for the half of the fade now running.
  const bool intro = modeIs(self, kIntro);
  set(self, VR_type_, get(self, intro ? VR_intro_type_ : VR_outro_type_));
  // The fade eases: a step covers the share spd_ of the remaining distance, but at least min_spd_.
  // From 0 towards 1.2 at 0.1 it goes 0.12, then 0.228. Without the minimum, alpha would creep
  // towards its end and the action below would come far later or not at all.
  const Val alpha = get(self, VR_alpha_), spd = get(self, VR_spd_), minSpd = get(self, VR_min_spd_);
  const Val target = get(self, VR_alpha_target_);
  if (intro)
    set(self, VR_alpha_, call(c, FN_max, {0, alpha - call(c, FN_max, {alpha * spd, minSpd})}));
  else
    set(self, VR_alpha_,
        call(c, FN_min, {target, alpha + call(c, FN_max, {(target - alpha) * spd, minSpd})}));
  const Val now = get(self, VR_alpha_);
  // The switch runs only at an end of the fade: the target on the way out, 0 on the way in.
  if (!ge(now, target) && !le(now, 0)) return result;
  const int64_t mode = int64_t(get(self, VR_mode_).real());
  if (!eq(get(self, VR_mode_), Val::Int64(mode))) return result;  // not a whole mode value
  switch (mode) {
    // Back to idle, with spd_ restored so that the next request scales from 0.1 again.
    case kIntro:
      set(self, VR_mode_, Val::Int64(kOff));
      if (!eq(get(self, VR_spd_), 0.1)) set(self, VR_spd_, 0.1);
      break;
    // The mode changes along with the room request, so the next steps fade down from the alpha
    // reached here.
    case kNextRoom:
      set(self, VR_mode_, Val::Int64(kIntro));
      call(c, FN_room_goto_next);
      break;
    case kGotoRoom:
      set(self, VR_mode_, Val::Int64(kIntro));
      call(c, FN_room_goto, {get(self, VR_target_)});
      break;
    case kRestartGame:
      call(c, FN_game_restart);
      break;
    case kRestartRoom:
      set(self, VR_mode_, Val::Int64(kIntro));
      call(c, FN_room_restart);
      break;
    case kEndGame:
      call(c, FN_game_end);
      break;
    default:
      break;
  }
  return result;
}

GAME_ENTRY(ars_Object_obj_transition_manager_Draw_75) {
  GAME_BEGIN(ars_Object_obj_transition_manager_Draw_75);
  if (modeIs(self, kOff)) return result;
  // alpha_ runs up to 1.2 but is drawn as at most 1, so the screen stays fully black for some
  // steps around the room change.
  const Val alpha = call(c, FN_min, {get(self, VR_alpha_), 1});
  // Any other type draws nothing, though the fade still takes its time and acts at its end.
  if (!eq(get(self, VR_type_), Val::Int64(kFadeBlack))) return result;
  callScript(c, ars_Script_draw_rectangle_pixel,
             {12, 0, 0, get(self, VR_g_width_), get(self, VR_g_height_), 0, alpha, 0});
  return result;
}
