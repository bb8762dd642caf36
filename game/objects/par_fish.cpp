// The fish: rest, swim off and slow down, now and then chase a bobber that drifts close, bite
// and hang on it, and fly under gravity once the angler reels them out.
#include "game/refs.h"

using namespace game;

namespace {
// The numbers are also the row indexes of the sprite_ table built in Create, so a new state needs
// a row there.
enum : int64_t { kRest = 0, kSwim = 1, kChase = 2, kHooked = 3, kAirborne = 4 };
constexpr double kBobber = 20, kSolid = 1;

Val approach(const Ctx& c, const Val& value, const Val& target, const Val& amount) {
  return callScript(c, ars_Script_approach, {value, target, amount});
}

Val fps(const Ctx& c) {
  return call(c, FN_game_get_speed, {0});
}

void setState(const Ctx& c, int64_t state) {
  set(c.self, VR_state_, Val::Int64(state));
}

// sprite_index from the table for the state now held.
void showSprite(const Ctx& c) {
  // Looks up sprite_[state][facing_direction_], so setState has to come before showSprite. The
  // rows hold one entry, which leaves 0 as the valid facing.
  const Val row =
      call(c, FN_array_get, {get(c.self, VR_sprite_), Val(double(stateNumber(get(c.self, VR_state_))))});
  set(c.self, VR_sprite_index,
      call(c, FN_array_get, {row, Val(double(stateNumber(get(c.self, VR_facing_direction_))))}));
}

// Two to eleven whole seconds, counted in steps: 120 to 660 at 60 steps a second.
void newRestTimer(const Ctx& c) {
  set(c.self, VR_timer_, call(c, FN_irandom_range, {2, 11}) * fps(c));
}

// The art faces left.
void faceBySpeed(const Ctx& c) {
  set(c.self, VR_image_xscale, lt(get(c.self, VR_xspd_), 0) ? 1 : -1);
}

// distance_to_object measures the gap between bounding boxes, not between origins, so it is 0 as
// soon as they touch.
Val distanceToBobber(const Ctx& c) {
  return call(c, FN_distance_to_object, {kBobber});
}

void moveBySpeed(const Ctx& c) {
  set(c.self, VR_x, get(c.self, VR_x) + get(c.self, VR_xspd_));
  set(c.self, VR_y, get(c.self, VR_y) + get(c.self, VR_yspd_));
}

// A lost or taken bobber: back to rest; true when the rest of the step is to be skipped.
bool restWithoutBobber(const Ctx& c) {
  setState(c, kRest);
  newRestTimer(c);
  return true;
}

// The state's work; true when the solid, bounds and timer steps are skipped.
bool runState(const Ctx& c) {
  // Read once: a state set by a branch below does its own work from the next step on.
  const Val state = get(c.self, VR_state_);
  if (eq(state, Val::Int64(kRest))) {
    set(c.self, VR_image_speed, 1);
    // The swim starts with a random speed of up to half a pixel a step on either axis. The bobber
    // test below still runs and can turn the fish to chasing in the same step.
    if (le(get(c.self, VR_timer_), 0)) {
      setState(c, kSwim);
      set(c.self, VR_xspd_, call(c, FN_random_range, {-0.5, 0.5}));
      set(c.self, VR_yspd_, call(c, FN_random_range, {-0.5, 0.5}));
      faceBySpeed(c);
      showSprite(c);
    }
    // The existence test has to come first, as the distance needs a bobber. Within 4 pixels the
    // chance is one in a hundred per step, roughly 45 percent over 60 steps.
    if (call(c, FN_instance_exists, {kBobber}).truthy() && lt(distanceToBobber(c), 4) &&
        lt(call(c, FN_random, {1}), 0.01)) {
      call(c, FN_show_debug_message, {"chasing bobber"});
      setState(c, kChase);
      showSprite(c);
      set(c.self, VR_image_speed, 2);
    }
  } else if (eq(state, Val::Int64(kSwim))) {
    set(c.self, VR_image_speed, 1.5);
    const Val friction = get(c.self, VR_friction_);
    set(c.self, VR_xspd_, approach(c, get(c.self, VR_xspd_), 0, friction));
    set(c.self, VR_yspd_, approach(c, get(c.self, VR_yspd_), 0, friction));
    moveBySpeed(c);
    // Rest begins when both speeds are exactly 0, so approach has to land on 0 and not swing past
    // it.
    if (eq(get(c.self, VR_xspd_), 0) && eq(get(c.self, VR_yspd_), 0)) {
      setState(c, kRest);
      showSprite(c);
      newRestTimer(c);
    }
  } else if (eq(state, Val::Int64(kChase))) {
    // Both tests precede the reads from the bobber below. The second makes a chasing fish give up
    // once another fish hangs on the hook.
    if (!call(c, FN_instance_exists, {kBobber}).truthy()) return restWithoutBobber(c);
    if (!eq(getOn(kBobber, VR_hooked_fish_id_), kNoone)) return restWithoutBobber(c);
    // Direction is worked out again in every chasing step, and the fish follows the bobber at one
    // pixel a step.
    const Val dir = call(c, FN_point_direction,
                         {get(c.self, VR_x), get(c.self, VR_y), getOn(kBobber, VR_x), getOn(kBobber, VR_y)});
    set(c.self, VR_xspd_, call(c, FN_lengthdir_x, {1, dir}));
    set(c.self, VR_yspd_, call(c, FN_lengthdir_y, {1, dir}));
    moveBySpeed(c);
    faceBySpeed(c);
    // The chase ends beyond 12 pixels but starts under 4, so a bobber drifting near the edge does
    // not flip the state back and forth.
    if (gt(distanceToBobber(c), 12)) {
      setState(c, kRest);
      showSprite(c);
      newRestTimer(c);
    }
    // The bite stores this fish's id on the bobber, which marks it as taken for the others. timer_
    // now becomes the seven to twelve seconds the fish stays on.
    if (lt(distanceToBobber(c), 1)) {
      call(c, FN_show_debug_message, {"Hooked"});
      setState(c, kHooked);
      setOn(kBobber, VR_hooked_fish_id_, get(c.self, VR_id));
      showSprite(c);
      set(c.self, VR_timer_, call(c, FN_irandom_range, {7, 12}) * fps(c));
      call(c, FN_audio_play_sound, {7, 1, 0});
    }
  } else if (eq(state, Val::Int64(kHooked))) {
    // A new cast can destroy the bobber under a fish that still hangs on it: it lets go as a
    // chasing fish does.
    if (!call(c, FN_instance_exists, {kBobber}).truthy()) return restWithoutBobber(c);
    set(c.self, VR_x, getOn(kBobber, VR_x) + call(c, FN_sign, {get(c.self, VR_image_xscale)}) * Val(6));
    set(c.self, VR_y, getOn(kBobber, VR_y) + Val(4));
    // The fish lets go when its time is up, or when it is still more than 2 pixels away after
    // being placed. Clearing the id frees the bobber for another fish.
    if (gt(distanceToBobber(c), 2) || le(get(c.self, VR_timer_), 0)) {
      setState(c, kRest);
      setOn(kBobber, VR_hooked_fish_id_, kNoone);
      showSprite(c);
      newRestTimer(c);
    }
  } else if (eq(state, Val::Int64(kAirborne))) {
    set(c.self, VR_yspd_, get(c.self, VR_yspd_) + get(c.self, VR_gravity_));
    // Speed grows by gravity_ each step: at 0.125, eight steps add one pixel per step downwards.
    moveBySpeed(c);
  }
  return false;
}
}  // namespace

GAME_ENTRY(ars_Object_par_fish_PreCreate_0) {
  GAME_BEGIN(ars_Object_par_fish_PreCreate_0);
  inherited(c);
  set(self, VR_value_, 0);
  return result;
}

GAME_ENTRY(ars_Object_obj_small_fish_PreCreate_0) {
  GAME_BEGIN(ars_Object_obj_small_fish_PreCreate_0);
  // The parent's event runs first and sets value_ to 0; the 100 has to come after it.
  inherited(c);
  set(self, VR_value_, 100);
  return result;
}

GAME_ENTRY(ars_Object_par_fish_Create_0) {
  GAME_BEGIN(ars_Object_par_fish_Create_0);
  // With a timer of 0, the fish swims off in its first active step instead of waiting.
  setState(c, kRest);
  set(self, VR_timer_, 0);
  set(self, VR_xspd_, 0);
  set(self, VR_yspd_, 0);
  set(self, VR_gravity_, 0.125);
  set(self, VR_friction_, 0.0075);
  set(self, VR_facing_direction_, Val::Int64(0));
  // One row per state, each a one-element array for the single facing.
  const Val table = call(c, FN_array_create, {5});
  const double sprites[5] = {24, 24, 0, 24, 24};
  for (int s = 0; s < 5; ++s) call(c, FN_array_set, {table, s, call(c, FN_array_create, {1, sprites[s]})});
  set(self, VR_sprite_, table);
  set(self, VR_image_speed, 1);
  return result;
}

GAME_ENTRY(ars_Object_par_fish_Step_0) {
  GAME_BEGIN(ars_Object_par_fish_Step_0);
  if (!call(c, FN_window_has_focus).truthy()) return result;
  // A skipped step also leaves timer_ alone, so a freshly drawn rest time starts at its full
  // length.
  if (runState(c)) return result;
  // An airborne fish is left out, so it can cross solids and rise above the line at y 32.
  if (!eq(get(self, VR_state_), Val::Int64(kAirborne))) {
    // Each axis is tested on its own, new x with old y and then old x with new y, so a fish
    // blocked on one axis can still slide along the other. The clamp follows, so it has the last
    // word on the position.
    if (call(c, FN_position_meeting, {get(self, VR_x), get(self, VR_yprevious), kSolid}).truthy())
      set(self, VR_x, get(self, VR_xprevious));
    if (call(c, FN_position_meeting, {get(self, VR_xprevious), get(self, VR_y), kSolid}).truthy())
      set(self, VR_y, get(self, VR_yprevious));
    set(self, VR_x, call(c, FN_clamp, {get(self, VR_x), 4, get(self, VR_room_width)}));
    set(self, VR_y, call(c, FN_clamp, {get(self, VR_y), 32, get(self, VR_room_height)}));
  }
  set(self, VR_timer_, get(self, VR_timer_) - Val(1));
  return result;
}
