// The menus: the four text buttons (hover, press and release over their masks), the title
// animation and the credits text.
#include "game/online/online.h"
#include "game/refs.h"
#include "script/method_values.h"

using namespace game;

namespace {
// Arguments for the transition script: what to do when the screen is covered, and the fade used on
// both sides of it.
constexpr int64_t kGotoRoom = 2, kFadeBlack = 1;
// Object numbers of the sign-in manager and the splash effect.
constexpr double kOAuthManager = 0, kSplash = 12;

// Sets up a button's shared variables: color1 at rest, color2 under the pointer, color3 while
// pressed. color_ is the one drawn, and the mouse events only switch it.
void buttonCreate(const Ctx& c, const char* text) {
  set(c.self, VR_color1, call(c, FN_make_colour_rgb, {192, 203, 220}));
  set(c.self, VR_color2, call(c, FN_make_colour_rgb, {255, 255, 255}));
  set(c.self, VR_color3, call(c, FN_make_colour_rgb, {139, 155, 180}));
  set(c.self, VR_text_, text);
  set(c.self, VR_color_, get(c.self, VR_color1));
}

void buttonEnter(const Ctx& c) {
  call(c, FN_audio_play_sound, {10, 100, 0});
  set(c.self, VR_color_, get(c.self, VR_color2));
}

// Also undoes the pressed colour when the pointer is dragged off the button.
void buttonLeave(const Ctx& c) {
  set(c.self, VR_color_, get(c.self, VR_color1));
}

// The left-button event repeats in each step while the button is down over the mask, so this must
// stay harmless when repeated.
void buttonDown(const Ctx& c) {
  set(c.self, VR_color_, get(c.self, VR_color3));
}

void buttonDraw(const Ctx& c) {
  callScript(c, ars_Script_draw_set_font_ext, {gget(VR_FONT), 1, 0, 16777215, 1});
  // The same colour goes to all four corners, which gives flat text without a gradient.
  const Val colour = get(c.self, VR_color_);
  call(c, FN_draw_text_transformed_color,
       {get(c.self, VR_x), get(c.self, VR_y), get(c.self, VR_text_), 1.25, 1.25, 0, colour, colour, colour,
        colour, 1});
}

// Starts the change to the given room: 2 from START, 3 from CREDITS and 0 from BACK.
void fadeTo(const Ctx& c, double room) {
  callScript(c, ars_Script_fancy_transition,
             {Val::Int64(kGotoRoom), Val::Int64(kFadeBlack), Val::Int64(kFadeBlack), room, 2});
}
}  // namespace

// The fresh save struct's literal: { current_score: 0 }.
GAME_ENTRY(ars_Script____struct___2_ars_Object_obj_start_Mouse_7) {
  GAME_BEGIN(ars_Script____struct___2_ars_Object_obj_start_Mouse_7);
  set(self, VR_current_score, 0);
  return result;
}

// Defines the four events that the buttons share: pointer enters (10), pointer leaves (11), left
// button down (0) and draw. The release event, Mouse_7, is what differs, so each button defines
// its own.
#define BUTTON_EVENTS(object)                   \
  GAME_ENTRY(ars_Object_##object##_Mouse_10) {  \
    GAME_BEGIN(ars_Object_##object##_Mouse_10); \
    buttonEnter(c);                             \
    return result;                              \
  }                                             \
  GAME_ENTRY(ars_Object_##object##_Mouse_11) {  \
    GAME_BEGIN(ars_Object_##object##_Mouse_11); \
    buttonLeave(c);                             \
    return result;                              \
  }                                             \
  GAME_ENTRY(ars_Object_##object##_Mouse_0) {   \
    GAME_BEGIN(ars_Object_##object##_Mouse_0);  \
    buttonDown(c);                              \
    return result;                              \
  }                                             \
  GAME_ENTRY(ars_Object_##object##_Draw_0) {    \
    GAME_BEGIN(ars_Object_##object##_Draw_0);   \
    buttonDraw(c);                              \
    return result;                              \
  }

BUTTON_EVENTS(obj_start)
BUTTON_EVENTS(obj_credits)
BUTTON_EVENTS(obj_back)
BUTTON_EVENTS(obj_authorize_leaderboards)
#undef BUTTON_EVENTS

GAME_ENTRY(ars_Object_obj_start_Create_0) {
  GAME_BEGIN(ars_Object_obj_start_Create_0);
  buttonCreate(c, "START");
  // The title song keeps playing through the credits room, so coming back must not start it over.
  // The last argument, 0, means no fade-in.
  if (!call(c, FN_audio_is_playing, {11}).truthy()) callScript(c, ars_Script_queue_new_song, {11, 1, 1, 0});
  return result;
}

GAME_ENTRY(ars_Object_obj_start_Step_0) {
  (void)self, (void)other, (void)argc, (void)args;
  return result;
}

GAME_ENTRY(ars_Object_obj_start_Mouse_7) {
  GAME_BEGIN(ars_Object_obj_start_Mouse_7);
  call(c, FN_audio_play_sound, {8, 100, 0});
  // The fade length is multiplied by the game speed: at 60 steps per second, 30 becomes 1800
  // milliseconds.
  callScript(c, ars_Script_queue_silence, {30});
  fadeTo(c, 2);
  // new ___struct___2(): the constructor's statics as prototype, the struct named after it.
  Val save;
  Struct_NewValue(&save.r);
  // If no struct could be made, the value is still stored below; the player's Step event checks
  // for an object before adding to the score.
  if (save.r.kind == VALUE_OBJECT && save.r.obj) {
    if (VXObjectBase* statics =
            Script_GetStatics(ID_ars_Script____struct___2_ars_Object_obj_start_Mouse_7.id))
      Struct_SetPrototype(save.r.obj, statics);
    Struct_SetClassNameOnce(save.r.obj, "ars_Script____struct___2_ars_Object_obj_start_Mouse_7");
    Val ignored;
    // The constructor runs with the new struct as self and this button as other. It writes its
    // field into self, so its return value is not needed.
    ars_Script____struct___2_ars_Object_obj_start_Mouse_7(save.r.obj, self, &ignored.r, 0, nullptr);
  }
  // Replaces the save data on each start, so a new game counts from a score of 0.
  gset(VR_CURRENT_SAVE_DATA, save);
  return result;
}

GAME_ENTRY(ars_Object_obj_credits_Create_0) {
  GAME_BEGIN(ars_Object_obj_credits_Create_0);
  buttonCreate(c, "CREDITS");
  return result;
}

GAME_ENTRY(ars_Object_obj_credits_Mouse_7) {
  GAME_BEGIN(ars_Object_obj_credits_Mouse_7);
  call(c, FN_audio_play_sound, {8, 100, 0});
  // No silence is queued here, unlike for START, so the music plays on into the credits.
  fadeTo(c, 3);
  return result;
}

GAME_ENTRY(ars_Object_obj_back_Create_0) {
  GAME_BEGIN(ars_Object_obj_back_Create_0);
  buttonCreate(c, "BACK");
  return result;
}

GAME_ENTRY(ars_Object_obj_back_Mouse_7) {
  GAME_BEGIN(ars_Object_obj_back_Mouse_7);
  call(c, FN_audio_play_sound, {3, 100, 0});
  fadeTo(c, 0);
  return result;
}

GAME_ENTRY(ars_Object_obj_authorize_leaderboards_Create_0) {
  GAME_BEGIN(ars_Object_obj_authorize_leaderboards_Create_0);
  // Without the sign-in manager there is nothing to authorize, so the button removes itself.
  // instance_destroy does not end the running event, hence the return before the button is set up.
  if (!call(c, FN_instance_exists, {kOAuthManager}).truthy()) {
    call(c, FN_instance_destroy);
    return result;
  }
  buttonCreate(c, "ENABLE LEADERBOARD");
  return result;
}

GAME_ENTRY(ars_Object_obj_authorize_leaderboards_Mouse_7) {
  GAME_BEGIN(ars_Object_obj_authorize_leaderboards_Mouse_7);
  call(c, FN_audio_play_sound, {8, 100, 0});
  online::signInFromButton(c);
  return result;
}

GAME_ENTRY(ars_Object_obj_main_menu_Create_0) {
  GAME_BEGIN(ars_Object_obj_main_menu_Create_0);
  set(self, VR_timer_, 0);
  set(self, VR_scale_, 0.5);
  return result;
}

GAME_ENTRY(ars_Object_obj_main_menu_Step_0) {
  GAME_BEGIN(ars_Object_obj_main_menu_Step_0);
  // Read before the counter goes up at the end, so the tests below use the number of steps already
  // finished.
  const Val timer = get(self, VR_timer_);
  // The counter grows by 1 per step and is never set back, so this happens once, after 120 steps
  // or two seconds at 60 per second.
  if (eq(timer, 120)) {
    call(c, FN_audio_play_sound, {7, 100, 0});
    // Five splashes in a row, 16 pixels apart.
    for (double x : {48.0, 64.0, 80.0, 96.0, 112.0})
      call(c, FN_instance_create_depth, {x, 120, -100, kSplash});
  }
  // Both limits are strict, so the title moves for 29 steps, 121 to 149. It rises 29 * 3.5 = 101.5
  // pixels and grows from 0.5 to about 0.98.
  if (gt(timer, 120) && lt(timer, 150)) {
    set(self, VR_y, get(self, VR_y) - Val(3.5));
    set(self, VR_scale_, get(self, VR_scale_) + Val(1.0 / 60.0));
  }
  set(self, VR_timer_, get(self, VR_timer_) + Val(1));
  return result;
}

GAME_ENTRY(ars_Object_obj_main_menu_Draw_0) {
  GAME_BEGIN(ars_Object_obj_main_menu_Draw_0);
  // One scale for both axes keeps the title's proportions while it grows.
  const Val scale = get(self, VR_scale_);
  call(c, FN_draw_sprite_ext,
       {27, 0, get(self, VR_room_width) / Val(2), get(self, VR_y), scale, scale, 0, 16777215, 1});
  return result;
}

GAME_ENTRY(ars_Object_obj_credits_menu_Create_0) {
  GAME_BEGIN(ars_Object_obj_credits_menu_Create_0);
  set(self, VR_text_,
      "CREDITS\n\nGAME PROGRAMMING\nADA MARSH\n\nMENU PROGRAMMING\nOLLIE REED\n\nSOUND AND MUSIC\nJUNO "
      "FIELD");
  set(self, VR_color_, 16777215);
  return result;
}

GAME_ENTRY(ars_Object_obj_credits_menu_Draw_0) {
  GAME_BEGIN(ars_Object_obj_credits_menu_Draw_0);
  callScript(c, ars_Script_draw_set_font_ext, {gget(VR_FONT), 1, 1, 16777215, 1});
  const Val colour = get(self, VR_color_);
  // Placed at the middle of the room, whatever its size, and enlarged like the button text.
  call(c, FN_draw_text_transformed_color,
       {get(self, VR_room_width) / Val(2), get(self, VR_room_height) / Val(2), get(self, VR_text_), 1.25,
        1.25, 0, colour, colour, colour, colour, 1});
  return result;
}
