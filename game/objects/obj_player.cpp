// The angler: a five-state machine (idle, charging, line out, reeling, catch), one user event per
// state, that casts the bobber, reels it in and catches the fish that reach it.
#include <cmath>

#include "game/refs.h"
#include "script/method_values.h"

using namespace game;

namespace {
// Each value is both the number of the user event that runs the state (kIdle runs Other_10, kCatch
// Other_14) and its row in the sprite table. A new state needs all three.
enum : int64_t { kIdle = 0, kCharging = 1, kLineOut = 2, kReeling = 3, kCatch = 4 };
// Must agree with the action numbers and the kHeld value of obj_input.
constexpr int64_t kAffirmative = 4, kCancel = 5, kInputHeld = 2;
constexpr int64_t kFishHooked = 3, kFishAirborne = 4;
constexpr double kPause = 14, kFish = 8, kBobber = 20, kSplash = 12;
// The point that a reeled-in bobber is pulled toward, in room coordinates.
constexpr double kReelX = 107, kReelY = 32;
constexpr double kRightAlt = 165;

// Switches the state but does not run it. The state events follow it with runState and return, so
// the new state acts in the same step and the old one does no more.
Val changeState(const Ctx& c, int64_t state) {
  return callScript(c, ars_Script_change_state_ars_Object_obj_player_Create_0, {Val::Int64(state)});
}

// Runs the state now in state_ and leaves the caller's event.
void runState(const Ctx& c) {
  call(c, FN_event_user, {Val(double(stateNumber(get(c.self, VR_state_))))});
}

// The angler is always player 0.
bool pressed(const Ctx& c, int64_t action) {
  return callScript(c, ars_Script_input_pressed, {0, Val::Int64(action)}).truthy();
}
bool held(const Ctx& c, int64_t action) {
  return callScript(c, ars_Script_input_held, {0, Val::Int64(action)}).truthy();
}
bool released(const Ctx& c, int64_t action) {
  return callScript(c, ars_Script_input_released, {0, Val::Int64(action)}).truthy();
}

// Looks up sprite_[state][facing]. The table built in Create has one sprite per state, so
// facing_direction_ must stay 0 unless the rows grow.
Val spriteFor(const Ctx& c, const Val& state) {
  const Val row = call(c, FN_array_get, {get(c.self, VR_sprite_), Val(double(stateNumber(state)))});
  return call(c, FN_array_get, {row, Val(double(stateNumber(get(c.self, VR_facing_direction_))))});
}

void countStep(const Ctx& c) {
  set(c.self, VR_frames_in_state_, get(c.self, VR_frames_in_state_) + Val(1));
}

// The reel animation while the affirmative action is held; frame 0 at rest.
void reelPose(const Ctx& c) {
  if (held(c, kAffirmative)) {
    set(c.self, VR_image_speed, 1);
  } else {
    set(c.self, VR_image_speed, 0);
    set(c.self, VR_image_index, 0);
  }
}

// frames_in_state_ % 4 == 0, with the runtime's epsilon.
bool pullStep(const Ctx& c) {
  // True at counts 0, 4, 8 and so on: a held button pulls on the first step of a state and then on
  // every fourth.
  const double frames = get(c.self, VR_frames_in_state_).real();
  return eq(Val(std::fmod(frames, 4.0)), 0);
}

// Every bobber's speeds replaced by a pull toward the reel-in point; arrive() runs, as the
// bobber, when it is within a pixel, and the bobber goes.
template <typename Arrive>
void pull(const Ctx& c, Arrive arrive) {
  withObject(c, kBobber, [&](const Ctx& b) {
    const Val x = get(b.self, VR_x), y = get(b.self, VR_y);
    // The two lengths differ, so the pull is up to six times stronger vertically than
    // horizontally. A bobber level with the point and left of it gets an xspd_ of 0.25 and no
    // vertical speed.
    const Val dir = call(b, FN_point_direction, {x, y, kReelX, kReelY});
    set(b.self, VR_xspd_, call(b, FN_lengthdir_x, {0.25, dir}));
    set(b.self, VR_yspd_, call(b, FN_lengthdir_y, {1.5, dir}));
    if (le(call(b, FN_point_distance, {x, y, kReelX, kReelY}), 1)) {
      // Must come before the destroy, because arrive() reads the hooked fish from the bobber.
      arrive(b);
      call(b, FN_instance_destroy);
    }
  });
}
}  // namespace

GAME_ENTRY(ars_Script_change_state_ars_Object_obj_player_Create_0) {
  GAME_BEGIN(ars_Script_change_state_ars_Object_obj_player_Create_0);
  const Val state = c.arg(0);
  set(self, VR_frames_in_state_, 0);
  set(self, VR_state_, state);
  set(self, VR_sprite_index, spriteFor(c, state));
  set(self, VR_image_speed, 0);
  set(self, VR_image_index, 0);
  return result;
}

GAME_ENTRY(ars_Object_obj_player_Create_0) {
  GAME_BEGIN(ars_Object_obj_player_Create_0);
  callScript(c, ars_Script_singleton_check);
  Val method;
  // Bound to this instance, so a call through the change_state variable acts on the angler whoever
  // makes it.
  Method_Bind(&method.r, ars_Script_change_state_ars_Object_obj_player_Create_0, self);
  set(self, VR_change_state, method);
  set(self, VR_image_speed, 0);
  set(self, VR_facing_direction_, Val::Int64(0));
  set(self, VR_state_, Val::Int64(kIdle));
  set(self, VR_frames_in_state_, 0);
  set(self, VR_released_, 0);
  set(self, VR_reel_charge_audio_, kNoone);
  set(self, VR_cast_charge_, 0);
  set(self, VR_charge_speed_, 0.008);
  const Val table = call(c, FN_array_create, {5});
  const double sprites[5] = {16, 2, 13, 20, 26};
  // Each row is an array with a single sprite, for facing direction 0.
  for (int s = 0; s < 5; ++s) call(c, FN_array_set, {table, s, call(c, FN_array_create, {1, sprites[s]})});
  set(self, VR_sprite_, table);
  return result;
}

GAME_ENTRY(ars_Object_obj_player_Step_0) {
  GAME_BEGIN(ars_Object_obj_player_Step_0);
  // While the pause object exists, no state runs and no frame is counted, so the angler resumes
  // where it stopped.
  if (call(c, FN_instance_exists, {kPause}).truthy()) {
    set(self, VR_image_speed, 0);
    return result;
  }
  if (!call(c, FN_window_has_focus).truthy()) return result;
  const Val fish = call(c, FN_instance_place, {get(self, VR_x), get(self, VR_y), kFish});
  // A fish on the hook may touch the angler without being caught. Reeling in changes its state to
  // kFishAirborne, and from then on the touch counts.
  if (!eq(fish, kNoone) && !eq(getOn(fish, VR_state_), Val::Int64(kFishHooked))) {
    const Val save = gget(VR_CURRENT_SAVE_DATA);
    // Without a save struct the catch still happens, only without points. The fish's value must be
    // read here, before the fish is destroyed.
    if (save.r.kind == VALUE_OBJECT && save.r.obj)
      set(save.r.obj, VR_current_score, get(save.r.obj, VR_current_score) + getOn(fish, VR_value_));
    call(c, FN_audio_play_sound, {13, 1, 0});
    changeState(c, kCatch);
    call(c, FN_instance_destroy, {fish});
  }
  // Runs after the catch test, so a catch made in this step already runs as kCatch.
  runState(c);
  set(self, VR_sprite_index, spriteFor(c, get(self, VR_state_)));
  // Alt+Enter (the full-screen toggle) presses right Alt too: the clear is a debugging aid only,
  // or a player could end a round early for the leftover-second bonus.
  if (call(c, FN_keyboard_check_pressed, {kRightAlt}).truthy() && get(self, VR_debug_mode).truthy())
    withObject(c, kFish, [](const Ctx& f) { call(f, FN_instance_destroy); });
  return result;
}

GAME_ENTRY(ars_Object_obj_player_Other_10) {
  GAME_BEGIN(ars_Object_obj_player_Other_10);
  if (pressed(c, kAffirmative)) {
    changeState(c, kCharging);
    // The charge runs later in this step and must see the fresh press as held, not let go.
    const Val row = call(c, FN_array_get, {gget(VR_INPUT_STATES), 0});
    // input_held matches only 2, and a fresh press is 1. This change lasts until the next poll,
    // which by then reports the button as held by itself.
    call(c, FN_array_set, {row, Val::Int64(kAffirmative), Val::Int64(kInputHeld)});
    set(self, VR_reel_charge_audio_, call(c, FN_audio_play_sound, {5, 1, 0}));
    runState(c);
    return result;
  }
  set(self, VR_image_speed, 0);
  countStep(c);
  return result;
}

GAME_ENTRY(ars_Object_obj_player_Other_11) {
  GAME_BEGIN(ars_Object_obj_player_Other_11);
  // The cast waits until the swing is back at frame 0. Released at frame 2, the swing loses 0.25
  // per step, reaches 0 in the eighth step, and the bobber is cast in the ninth.
  if (eq(get(self, VR_released_), 1) && eq(get(self, VR_image_index), 0)) {
    changeState(c, kLineOut);
    const Val bobber = call(c, FN_instance_create_layer,
                            {get(self, VR_x) - Val(16), get(self, VR_y) - Val(8), "Instances", kBobber});
    // The charge, 0 to 1, sets the speed to the left: 0.5 gives -2.5 and a full charge -5. It must
    // be used before it is reset below.
    setOn(bobber, VR_xspd_, get(self, VR_cast_charge_) * Val(-5));
    call(c, FN_show_debug_message, {get(self, VR_cast_charge_)});
    set(self, VR_cast_charge_, 0);
    set(self, VR_released_, 0);
    call(c, FN_audio_stop_sound, {get(self, VR_reel_charge_audio_)});
    runState(c);
    return result;
  }
  // Letting go is final: released_ goes back to 0 only with the cast, so pressing again does not
  // resume the charge. The playing check keeps the sound from overlapping itself.
  if (!held(c, kAffirmative)) {
    set(self, VR_released_, 1);
    if (!call(c, FN_audio_is_playing, {6}).truthy()) call(c, FN_audio_play_sound, {6, 1, 0});
  }
  // At 0.008 per step the charge is full after 125 steps and stays at 1.
  if (eq(get(self, VR_released_), 0))
    set(self, VR_cast_charge_,
        call(c, FN_min, {get(self, VR_cast_charge_) + get(self, VR_charge_speed_), 1}));
  // The cast above returns before this line, so a bobber just cast is not removed.
  if (call(c, FN_instance_exists, {kBobber}).truthy()) call(c, FN_instance_destroy, {kBobber});
  set(self, VR_image_speed, 0);
  if (eq(get(self, VR_released_), 1)) {
    set(self, VR_image_index, call(c, FN_max, {get(self, VR_image_index) - Val(0.25), 0}));
  } else {
    // The frame shows the charge: frame 1 from 0.35, after 44 steps, and frame 2 from 0.7, after
    // 88.
    const Val charge = get(self, VR_cast_charge_);
    set(self, VR_image_index, ge(charge, 0.7) ? 2 : ge(charge, 0.35) ? 1 : 0);
  }
  countStep(c);
  return result;
}

GAME_ENTRY(ars_Object_obj_player_Other_12) {
  GAME_BEGIN(ars_Object_obj_player_Other_12);
  // Comes first because the hook test below reads a variable of the bobber, which must exist.
  if (!call(c, FN_instance_exists, {kBobber}).truthy()) {
    changeState(c, kIdle);
    runState(c);
    return result;
  }
  // A bite moves on to reeling in the same step.
  if (!eq(getOn(kBobber, VR_hooked_fish_id_), kNoone)) {
    changeState(c, kReeling);
    runState(c);
    return result;
  }
  // Nothing is on the hook, so arrive does nothing and the bobber simply disappears at the reel
  // point.
  if (pullStep(c) && held(c, kAffirmative)) pull(c, [](const Ctx&) {});
  // The state does not change here; the next step finds no bobber and goes back to idle.
  if (released(c, kCancel)) call(c, FN_instance_destroy, {kBobber});
  reelPose(c);
  countStep(c);
  return result;
}

GAME_ENTRY(ars_Object_obj_player_Other_13) {
  GAME_BEGIN(ars_Object_obj_player_Other_13);
  if (!call(c, FN_instance_exists, {kBobber}).truthy()) {
    changeState(c, kIdle);
    runState(c);
    return result;
  }
  // The same pull as with an empty line, but there is no cancel in this state.
  if (pullStep(c) && held(c, kAffirmative)) {
    pull(c, [](const Ctx& b) {
      const Val fish = get(b.self, VR_hooked_fish_id_);
      // With no fish on the hook, only the bobber goes.
      if (eq(fish, kNoone)) return;
      call(b, FN_instance_create_layer, {kReelX, kReelY, "Effects", kSplash});
      // Leaving the hooked state is what lets the Step event catch the fish when it touches the
      // angler. The speeds below throw it upward, since y grows downward, and slightly to the
      // right.
      setOn(fish, VR_state_, Val::Int64(kFishAirborne));
      setOn(fish, VR_xspd_, 0.25);
      setOn(fish, VR_yspd_, -2.5);
    });
  }
  reelPose(c);
  countStep(c);
  return result;
}

GAME_ENTRY(ars_Object_obj_player_Other_14) {
  GAME_BEGIN(ars_Object_obj_player_Other_14);
  // The catch pose lasts 30 steps, half a second at 60 per second. Another catch meanwhile resets
  // the count through the state change.
  if (ge(get(self, VR_frames_in_state_), 30)) {
    changeState(c, kIdle);
    runState(c);
    return result;
  }
  set(self, VR_image_speed, 0);
  countStep(c);
  return result;
}

GAME_ENTRY(ars_Object_obj_player_Draw_0) {
  GAME_BEGIN(ars_Object_obj_player_Draw_0);
  call(c, FN_draw_self);
  return result;
}
