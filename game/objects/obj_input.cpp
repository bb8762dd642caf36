// The action input manager: eight actions per player over the keyboard or one pad, polled in
// Begin Step into INPUT_STATES; pads joining and leaving; the system and debug keys.
#include <string>

#include "game/refs.h"
#include "script/method_values.h"

using namespace game;

namespace {
// The number by which the control scripts further down reach the input manager through withObject.
constexpr double kObject = 13;
// One action's state in INPUT_STATES. The values exclude each other: the poll that sees a press
// stores kPressed, and kHeld follows only from the next poll on.
enum : int64_t { kNone = 0, kPressed = 1, kHeld = 2, kReleased = 3 };
// Action numbers, not key codes: they match rows 4 and 5 of the bindings table in the Create
// event.
constexpr int64_t kAffirmative = 4, kCancel = 5;

Val row(const Ctx& c, const Val& p) {
  return call(c, FN_array_get, {gget(VR_INPUT_STATES), p});
}

// The only writer of INPUT_STATES besides the Create event here. Writing past a row's end
// lengthens it, and the poll takes the row's length as the number of actions.
void setState(const Ctx& c, const Val& p, const Val& a, int64_t state) {
  // INPUT_STATES[p][a] = state: a row that is not an array yet becomes one.
  Val states = gget(VR_INPUT_STATES);
  Val r = call(c, FN_array_get, {states, p});
  if ((r.r.kind & KIND_MASK) != VALUE_ARRAY) {
    // The new row goes into states while still empty and is filled afterwards through r, so both
    // must refer to the same array.
    r = call(c, FN_array_create, {0});
    call(c, FN_array_set, {states, p, r});
  }
  call(c, FN_array_set, {r, a, Val::Int64(state)});
}

// Argument 0 is the player, argument 1 the action. The match is exact: an action in kPressed (1)
// does not count as kHeld (2).
Val stateIs(const Ctx& c, int64_t state) {
  const Val r = row(c, c.arg(0));
  return eq(call(c, FN_array_get, {r, c.arg(1)}), Val::Int64(state)) ? Val(1) : Val(0);
}

// Controller elements paired with the pad's raw inputs: b is a button, h a hat direction, a an
// axis. This layout has no triggers and reads righty from a4, where kMappingB has righttrigger and
// takes righty from a3.
const char* const kMappingA[] = {
    "a:b1",     "b:b2",     "x:b0",         "y:b3",      "leftshoulder:b4", "rightshoulder:b5",
    "start:b9", "guide:b8", "dpright:h0.2", "dpup:h0.1", "dpleft:h0.8",     "dpdown:h0.4",
    "leftx:a0", "lefty:a1", "rightx:a2",    "righty:a4"};
const char* const kMappingB[] = {"a:b1",
                                 "b:b2",
                                 "x:b0",
                                 "y:b3",
                                 "leftshoulder:b4",
                                 "lefttrigger:b6",
                                 "rightshoulder:b5",
                                 "righttrigger:a4",
                                 "start:b9",
                                 "guide:b8",
                                 "dpright:h0.2",
                                 "dpup:h0.1",
                                 "dpleft:h0.8",
                                 "dpdown:h0.4",
                                 "leftx:a0",
                                 "lefty:a1",
                                 "rightx:a2",
                                 "righty:a3"};

template <size_t N>
void giveMapping(const Ctx& c, const Val& pad, const char* const (&entries)[N]) {
  // The mapping text starts with the pad's own GUID and name, then adds the entries, each led by
  // its comma: "guid,name", then ",a:b1", ",b:b2" and so on. A GUID or name that is not a string
  // becomes an empty field.
  const Val guid = call(c, FN_gamepad_get_guid, {pad}), name = call(c, FN_gamepad_get_description, {pad});
  std::string mapping =
      std::string(guid.isString() ? guid.text() : "") + "," + (name.isString() ? name.text() : "");
  for (const char* e : entries) mapping += std::string("\r\n\t\t\t,") + e;
  mapping += "\r\n\t\t\t";
  call(c, FN_gamepad_test_mapping, {pad, Val(mapping.c_str())});
}
}  // namespace

GAME_ENTRY(ars_Script_input_create_ars_Object_obj_input_Create_0) {
  GAME_BEGIN(ars_Script_input_create_ars_Object_obj_input_Create_0);
  // Arguments are the action number, its keyboard key and its pad button. The same index is used
  // in both key arrays and in the state rows, so one number finds all three.
  const Val action = c.arg(0);
  call(c, FN_array_set, {gget(VR_INPUT_KEYBOARD_KEYS), action, c.arg(1)});
  call(c, FN_array_set, {gget(VR_INPUT_GAMEPAD_KEYS), action, c.arg(2)});
  // Giving the action a state for each player is what makes the rows long enough for the poll to
  // visit it.
  for (double p = 0; lt(p, gget(VR_MAX_PLAYERS)); p += 1) setState(c, p, action, kNone);
  return result;
}

GAME_ENTRY(ars_Object_obj_input_Create_0) {
  GAME_BEGIN(ars_Object_obj_input_Create_0);
  callScript(c, ars_Script_singleton_check);
  Val method;
  // Bound to this instance, so that other code can register actions through the input_create
  // variable.
  Method_Bind(&method.r, ars_Script_input_create_ars_Object_obj_input_Create_0, self);
  set(self, VR_input_create, method);
  // The player count and the arrays must exist before the bindings loop below, because
  // input_create reads and fills them.
  gset(VR_MAX_PLAYERS, 1);
  Val states = call(c, FN_array_create, {1, call(c, FN_array_create, {0})});
  gset(VR_INPUT_STATES, states);
  gset(VR_INPUT_KEYBOARD_KEYS, call(c, FN_array_create, {0}));
  gset(VR_INPUT_GAMEPAD_KEYS, call(c, FN_array_create, {0}));
  gset(VR_PLAYER_GAMEPAD_IDS, call(c, FN_ds_list_create));
  set(self, VR_state_, Val::Int64(1));
  // A slot of -1 means that this player uses the keyboard. The poll runs once per list entry, so
  // the list must not be empty or no input would be read.
  call(c, FN_ds_list_add, {gget(VR_PLAYER_GAMEPAD_IDS), -1});
  // The row index is the action number, and each row holds the keyboard key and the pad button.
  // Row 4, {88, 32770}, is therefore kAffirmative; reordering the rows changes which action each
  // key triggers.
  const double bindings[8][2] = {{39, 32784}, {38, 32781}, {37, 32783}, {40, 32782},
                                 {88, 32770}, {90, 32769}, {13, 32778}, {161, 32777}};
  for (int a = 0; a < 8; ++a)
    callScript(c, ars_Script_input_create_ars_Object_obj_input_Create_0,
               {Val::Int64(a), bindings[a][0], bindings[a][1]});
  return result;
}

GAME_ENTRY(ars_Object_obj_input_Step_1) {
  GAME_BEGIN(ars_Object_obj_input_Step_1);
  // state_ is the number of the user event to run: 1 runs Other_11, the poll, and 0 runs Other_10,
  // which does nothing. That is how enable_input and disable_input work.
  call(c, FN_event_user, {Val(double(int64_t(get(self, VR_state_).real())))});
  return result;
}

GAME_ENTRY(ars_Object_obj_input_Other_10) {
  (void)self, (void)other, (void)argc, (void)args;
  return result;
}

// The poll.
GAME_ENTRY(ars_Object_obj_input_Other_11) {
  GAME_BEGIN(ars_Object_obj_input_Other_11);
  const Val ids = gget(VR_PLAYER_GAMEPAD_IDS);
  // The position in the pad list is the player number, so slot 0 fills row 0 of INPUT_STATES.
  for (double p = 0; lt(p, call(c, FN_ds_list_size, {ids})); p += 1) {
    const Val pad = call(c, FN_ds_list_find_value, {ids, p});
    const Val n = call(c, FN_array_length, {row(c, p)});
    for (double a = 0; lt(a, n); a += 1) {
      int64_t state = kNone;
      if (!eq(pad, -1)) {
        const Val button = call(c, FN_array_get, {gget(VR_INPUT_GAMEPAD_KEYS), a});
        // The press test comes first because a button that has just gone down also passes the
        // plain down test; in the other order a press would be stored as kHeld. The keyboard
        // branch keeps the same order.
        if (call(c, FN_gamepad_button_check_pressed, {pad, button}).truthy()) {
          state = kPressed;
          if (eq(button, 4)) {
            set(self, VR_alarm, 2, 0);
            call(c, FN_show_debug_message, {"Buffer triggered for affirmative"});
          }
          if (eq(button, 5)) set(self, VR_alarm, 2, 1);
        } else if (call(c, FN_gamepad_button_check, {pad, button}).truthy()) {
          state = kHeld;
        } else if (call(c, FN_gamepad_button_check_released, {pad, button}).truthy()) {
          state = kReleased;
        }
      } else {
        const Val key = call(c, FN_array_get, {gget(VR_INPUT_KEYBOARD_KEYS), a});
        if (call(c, FN_keyboard_check_pressed, {key}).truthy())
          state = kPressed;
        else if (call(c, FN_keyboard_check, {Val(double(int64_t(key.real())))}).truthy())
          state = kHeld;
        else if (call(c, FN_keyboard_check_released, {key}).truthy())
          state = kReleased;
      }
      // Written even when nothing happened, so kNone replaces the last poll's state. For the same
      // reason a state changed by other code lasts only until the next poll.
      setState(c, p, a, state);
    }
    // An alarm at rest is -1. While alarm 0 or 1 is still counting, its action reads as pressed
    // whatever the loop above stored, so these lines must follow the loop.
    if (gt(get(self, VR_alarm, 0), -1)) setState(c, p, Val::Int64(kAffirmative), kPressed);
    if (gt(get(self, VR_alarm, 1), -1)) setState(c, p, Val::Int64(kCancel), kPressed);
  }
  return result;
}

// The press buffers count down because these events exist.
GAME_ENTRY(ars_Object_obj_input_Alarm_0) {
  (void)self, (void)other, (void)argc, (void)args;
  return result;
}
GAME_ENTRY(ars_Object_obj_input_Alarm_1) {
  (void)self, (void)other, (void)argc, (void)args;
  return result;
}

GAME_ENTRY(ars_Object_obj_input_Alarm_2) {
  GAME_BEGIN(ars_Object_obj_input_Alarm_2);
  call(c, FN_gamepad_set_vibration, {call(c, FN_ds_list_find_value, {gget(VR_PLAYER_GAMEPAD_IDS), 0}), 0, 0});
  return result;
}

GAME_ENTRY(ars_Object_obj_input_Other_75) {
  GAME_BEGIN(ars_Object_obj_input_Other_75);
  const Val map = get(self, VR_async_load);
  const Val event = call(c, FN_ds_map_find_value, {map, "event_type"});
  const Val pad = call(c, FN_ds_map_find_value, {map, "pad_index"});
  call(c, FN_show_debug_message, {Val("Event = ") + call(c, FN_string, {event})});
  call(c, FN_show_debug_message, {Val("Pad = ") + call(c, FN_string, {pad})});
  const Val ids = gget(VR_PLAYER_GAMEPAD_IDS);
  // Only two GUIDs get a mapping here; other pads go on with the one they already have.
  if (event.isString() && std::string(event.text()) == "gamepad discovered") {
    if (eq(call(c, FN_gamepad_get_guid, {pad}), "a30622f6000000000000504944564944"))
      giveMapping(c, pad, kMappingA);
    if (eq(call(c, FN_gamepad_get_guid, {pad}), "4c05e60c000000000000504944564944"))
      giveMapping(c, pad, kMappingB);
    call(c, FN_gamepad_set_axis_deadzone, {pad, 0.1});
    call(c, FN_gamepad_set_button_threshold, {pad, 0.1});
    // The first pad takes over the keyboard's slot. Later pads are added only while there are
    // fewer slots than players: with VR_MAX_PLAYERS at 1, a second pad is ignored.
    if (eq(call(c, FN_ds_list_find_value, {ids, 0}), -1))
      call(c, FN_ds_list_set, {ids, 0, pad});
    else if (lt(call(c, FN_ds_list_size, {ids}), gget(VR_MAX_PLAYERS)))
      call(c, FN_ds_list_add, {ids, pad});
  } else if (event.isString() && std::string(event.text()) == "gamepad lost") {
    const Val i = call(c, FN_ds_list_find_index, {ids, pad});
    // The index is -1 for a pad that never got a slot. Deleting an entry moves later pads down by
    // one player.
    if (gt(i, -1)) call(c, FN_ds_list_delete, {ids, i});
    // Losing the last pad puts the -1 entry back, which returns player 0 to the keyboard.
    if (call(c, FN_ds_list_empty, {ids}).truthy()) call(c, FN_ds_list_add, {ids, -1});
  }
  return result;
}

GAME_ENTRY(ars_Object_obj_input_KeyPress_27) {
  GAME_BEGIN(ars_Object_obj_input_KeyPress_27);
  call(c, FN_game_end);
  return result;
}

GAME_ENTRY(ars_Object_obj_input_KeyPress_33) {
  GAME_BEGIN(ars_Object_obj_input_KeyPress_33);
  if (!gget(VR_DEBUG).truthy()) return result;
  // Steps the game speed down: 60 becomes 6, and 6 becomes 1, where it stays. Like the opposite
  // key below, it works only when VR_DEBUG is set.
  call(c, FN_game_set_speed, {eq(call(c, FN_game_get_speed, {0}), 60) ? 6 : 1, 0});
  return result;
}

GAME_ENTRY(ars_Object_obj_input_KeyPress_34) {
  GAME_BEGIN(ars_Object_obj_input_KeyPress_34);
  if (!gget(VR_DEBUG).truthy()) return result;
  // Steps back up: 1 becomes 6, and any other speed becomes 60.
  call(c, FN_game_set_speed, {eq(call(c, FN_game_get_speed, {0}), 1) ? 6 : 60, 0});
  return result;
}

GAME_ENTRY(ars_Object_obj_input_KeyPress_45) {
  GAME_BEGIN(ars_Object_obj_input_KeyPress_45);
  call(c, FN_game_restart);
  return result;
}

GAME_ENTRY(ars_Object_obj_input_KeyPress_46) {
  GAME_BEGIN(ars_Object_obj_input_KeyPress_46);
  call(c, FN_room_restart);
  return result;
}

// The query and control scripts of lib_object_functions.
GAME_ENTRY(ars_Script_input_held) {
  GAME_BEGIN(ars_Script_input_held);
  // False in the step of the press itself, which is kPressed. Callers that want "down at all" must
  // ask for both.
  GAME_RETURN(stateIs(c, kHeld));
}
GAME_ENTRY(ars_Script_input_pressed) {
  // States change once per Begin Step, so every caller in the same step sees the same press unless
  // one of them clears it.
  GAME_BEGIN(ars_Script_input_pressed);
  GAME_RETURN(stateIs(c, kPressed));
}
GAME_ENTRY(ars_Script_input_released) {
  GAME_BEGIN(ars_Script_input_released);
  GAME_RETURN(stateIs(c, kReleased));
}
GAME_ENTRY(ars_Script_input_clear) {
  GAME_BEGIN(ars_Script_input_clear);
  // Hides the action from later callers in this step; the next poll writes its real state again.
  setState(c, c.arg(0), c.arg(1), kNone);
  return result;
}
GAME_ENTRY(ars_Script_reset_input_buffer) {
  GAME_BEGIN(ars_Script_reset_input_buffer);
  const Val action = c.arg(0);
  // Actions 4 and 5 have their buffers in alarms 0 and 1; any other number is used as the alarm
  // index itself. Setting that alarm to -1 stops it.
  const int32_t alarm = eq(action, 4) ? 0 : eq(action, 5) ? 1 : int32_t(action.real());
  withObject(c, kObject, [&](const Ctx& w) { set(w.self, VR_alarm, -1, alarm); });
  return result;
}
GAME_ENTRY(ars_Script_enable_input) {
  GAME_BEGIN(ars_Script_enable_input);
  withObject(c, kObject, [&](const Ctx& w) { set(w.self, VR_state_, Val::Int64(1)); });
  return result;
}
GAME_ENTRY(ars_Script_disable_input) {
  GAME_BEGIN(ars_Script_disable_input);
  // Stops the polling but clears nothing: INPUT_STATES keeps the values of the last poll until
  // input is enabled again.
  withObject(c, kObject, [&](const Ctx& w) { set(w.self, VR_state_, Val::Int64(0)); });
  return result;
}
