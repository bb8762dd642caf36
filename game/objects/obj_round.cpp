// The round: the countdown that opens it, and the round timer that counts it down, ends it when
// the time is up or no fish is left, turns leftover seconds into points and closes it.
#include <cmath>

#include "game/online/online.h"
#include "game/refs.h"

using namespace game;

namespace {
// These object numbers, like the room and mode numbers passed below, are asset indexes and have to
// match the project's asset order.
constexpr double kFish = 8, kMusicManager = 22;
// The values must equal kGotoRoom and kFadeBlack in obj_transition_manager.cpp, which reads them
// as plain numbers.
constexpr int64_t kGotoRoom = 2, kFadeBlack = 1;

// Game speed in steps per second. Timers are set as seconds times this and lose one a step, so
// fps(c) * 6 lasts six seconds.
Val fps(const Ctx& c) {
  return call(c, FN_game_get_speed, {0});
}

// text at double size, its middle string_height + 2 below the room's top.
void drawTop(const Ctx& c, const Val& x, const Val& text) {
  call(c, FN_draw_text_transformed, {x, call(c, FN_string_height, {text}) + Val(2), text, 2, 2, 0});
}

// Gives undefined rather than zero when no save struct is held.
Val score() {
  const Val save = gget(VR_CURRENT_SAVE_DATA);
  return save.r.kind == VALUE_OBJECT && save.r.obj ? get(save.r.obj, VR_current_score) : Val();
}
}  // namespace

GAME_ENTRY(ars_Object_obj_countdown_Create_0) {
  GAME_BEGIN(ars_Object_obj_countdown_Create_0);
  set(self, VR_timer_, fps(c) * Val(6));
  set(self, VR_text_, "");
  return result;
}

GAME_ENTRY(ars_Object_obj_countdown_Step_0) {
  GAME_BEGIN(ars_Object_obj_countdown_Step_0);
  // The comparisons below use the value from before this step's decrement. They test for equality,
  // which works because the timer starts at a whole multiple of the speed and falls by exactly
  // one: at 60 steps a second it starts at 360, shows "3" at 240 and "START" at 60.
  const Val timer = get(self, VR_timer_);
  if (eq(timer, fps(c) * Val(4))) {
    set(self, VR_text_, "3");
    call(c, FN_audio_play_sound, {9, 1, 0});
  }
  if (eq(timer, fps(c) * Val(3))) set(self, VR_text_, "2");
  if (eq(timer, fps(c) * Val(2))) set(self, VR_text_, "1");
  if (eq(timer, fps(c) * Val(1))) set(self, VR_text_, "START");
  if (le(timer, 1)) {
    // instance_destroy does not leave the event, so the timer line below still runs after it.
    call(c, FN_instance_create_layer, {120, 32, "Instances", 16});
    call(c, FN_instance_create_layer, {0, 0, "GUI", 9});
    call(c, FN_instance_destroy);
  }
  set(self, VR_timer_, get(self, VR_timer_) - Val(1));
  return result;
}

GAME_ENTRY(ars_Object_obj_countdown_Draw_0) {
  GAME_BEGIN(ars_Object_obj_countdown_Draw_0);
  callScript(c, ars_Script_draw_set_font_ext, {gget(VR_FONT), 1, 1, 16777215, 1});
  drawTop(c, get(self, VR_room_width) * Val(0.5), get(self, VR_text_));
  return result;
}

GAME_ENTRY(ars_Object_obj_level_timer_Create_0) {
  GAME_BEGIN(ars_Object_obj_level_timer_Create_0);
  set(self, VR_text_, "");
  set(self, VR_timer_, fps(c) * Val(60));
  callScript(c, ars_Script_queue_new_song, {1, 1, 0, 0});
  callScript(c, ars_Script_enable_input);
  set(self, VR_round_finished_, 0);
  set(self, VR_add_points_up_timer_, fps(c) * Val(5));
  set(self, VR_score_posted_, 0);
  return result;
}

GAME_ENTRY(ars_Object_obj_level_timer_Step_0) {
  GAME_BEGIN(ars_Object_obj_level_timer_Step_0);
  // Without window focus nothing counts, neither the round nor the payout after it.
  if (!call(c, FN_window_has_focus).truthy()) return result;
  // While the round runs, timer_ counts steps; after it, timer_ holds whole seconds still to be
  // paid out.
  if (eq(get(self, VR_round_finished_), 0)) {
    if (call(c, FN_instance_exists, {kFish}).truthy()) {
      set(self, VR_text_, call(c, FN_round, {get(self, VR_timer_) / Val(60)}));
      set(self, VR_timer_, get(self, VR_timer_) - Val(1));
    } else {
      // No fish left: the steps become seconds, so 1500 turns into 25, and text_ shows that number
      // until the payout starts.
      callScript(c, ars_Script_disable_input);
      set(self, VR_timer_, call(c, FN_round, {get(self, VR_timer_) / Val(60)}));
      set(self, VR_text_, get(self, VR_timer_));
      set(self, VR_round_finished_, 1);
      call(c, FN_audio_sound_set_track_position, {getOn(kMusicManager, VR_now_playing_), 59.5});
    }
    // Reached one step after the timer stood at 0. Nothing is left to pay, so the closing clock is
    // cut from the five seconds set in Create to one.
    if (lt(get(self, VR_timer_), 0)) {
      callScript(c, ars_Script_disable_input);
      set(self, VR_text_, "TIME!");
      set(self, VR_timer_, 0);
      set(self, VR_add_points_up_timer_, fps(c));
      set(self, VR_round_finished_, 1);
    }
    return result;
  }
  const Val clock = get(self, VR_add_points_up_timer_);
  // After an early finish the clock falls from 5 * fps, so the remaining seconds stay on screen
  // for about one second before they are paid.
  if (lt(clock, fps(c) * Val(4))) {
    // One second is paid every fifth step for 25 points: 25 seconds left give 625 points over 125
    // steps. A long payout can run past clock 0, and fmod still yields a zero there for multiples
    // of five.
    if (gt(get(self, VR_timer_), 0) && eq(Val(std::fmod(clock.real(), 5.0)), 0)) {
      set(self, VR_timer_, get(self, VR_timer_) - Val(1));
      set(self, VR_text_, get(self, VR_timer_));
      const Val save = gget(VR_CURRENT_SAVE_DATA);
      if (save.r.kind == VALUE_OBJECT && save.r.obj)
        set(save.r.obj, VR_current_score, get(save.r.obj, VR_current_score) + Val(25));
      call(c, FN_audio_play_sound, {2, 1, 0});
    }
    // Closing waits for both the payout and the clock. The request repeats on later steps, but
    // fancy_transition ignores it while a fade is running.
    if (le(get(self, VR_timer_), 0) && ge(clock, -500) && le(clock, 0)) {
      callScript(c, ars_Script_fancy_transition,
                 {Val::Int64(kGotoRoom), Val::Int64(kFadeBlack), Val::Int64(kFadeBlack), 0, 2});
      // One post a round: the closing holds until the room changes, and posting on each of
      // those steps would send the same score to the leaderboard twenty-odd times.
      if (eq(get(self, VR_score_posted_), 0)) {
        set(self, VR_score_posted_, 1);
        // The payout has ended by now, so the score read from the save includes the bonus.
        online::postRoundScore(c);
      }
    }
  }
  set(self, VR_add_points_up_timer_, get(self, VR_add_points_up_timer_) - Val(1));
  return result;
}

GAME_ENTRY(ars_Object_obj_level_timer_Draw_0) {
  GAME_BEGIN(ars_Object_obj_level_timer_Draw_0);
  // text_ may hold a number or a string, so it is made a string before it is measured and drawn.
  const Val text = call(c, FN_string, {get(self, VR_text_)});
  callScript(c, ars_Script_draw_set_font_ext, {gget(VR_FONT), 1, 1, 16777215, 1});
  drawTop(c, get(self, VR_room_width) * Val(0.5), text);
  const Val points = score();
  callScript(c, ars_Script_draw_set_font_ext, {gget(VR_FONT), 2, 1, 16777215, 1});
  drawTop(c, get(self, VR_room_width) - Val(2), points);
  return result;
}
