// The managers inside a running game: the library bindings, the input manager driven by key and
// pad input fed to the window layer and the null pad back end, the debug keys, the sound helpers,
// the camera's zoom, shake and clamps, and the music manager's focus handling.
#include <cmath>
#include <cstring>

#include <SDL.h>

#include "core/console.h"
#include "core/method.h"
#include "core/runtime_error.h"
#include "data/ds_interface.h"
#include "game_run.h"
#include "io/async_list.h"
#include "platform/gamepad_backend.h"
#include "script/function_table.h"
#include "support/child_process.h"
#include "window/gamepad.h"
#include "window/gamepad_builtins.h"
#include "window/input_state.h"
#include "window/main_window.h"
#include "world/bbox.h"
#include "world/game_header.h"
#include "world/instance.h"
#include "world/room.h"

namespace {

using game::Ctx;
using game::Val;

// Object indices of the game's data, used to find the one running instance of each manager.
constexpr int kInput = 13, kMusic = 22, kCamera = 24;

// The tests start acting only after this holds, so the start-up transition cannot disturb what
// they set or read.
bool atTitle() {
  return CurrentRoomIndex == 0 && GameRun::instanceVar(18, VR_mode_) == 0;
}

// Looks the instance up afresh on each call, since a room restart replaces instances and would
// leave a kept pointer stale. The result is null when the object has no instance.
VXObjectBase* first(int object) {
  return Instance_FirstOfTarget(object);
}

// Self and other are both the manager, so a script called with this context reads and writes the
// manager's own variables.
Ctx on(int object) {
  VXObjectBase* self = first(object);
  return Ctx{self, self};
}

// The state table is an array of rows, one row per player and one column per action. A cell reads
// 0 for nothing, 1 for pressed, 2 for held and 3 for released.
double state(int player, int action) {
  const Val states = game::gget(VR_INPUT_STATES);
  const Ctx c{GlobalObject, GlobalObject};
  const Val row = game::call(c, FN_array_get, {states, player});
  return game::call(c, FN_array_get, {row, action}).real();
}

// Copies a script array into a plain vector so that it can be compared after the game has ended.
// Each element is read as a number.
std::vector<double> arrayOf(const Val& a) {
  const Ctx c{GlobalObject, GlobalObject};
  std::vector<double> out;
  const int n = int(game::call(c, FN_array_length, {a}).real());
  for (int i = 0; i < n; ++i) out.push_back(game::call(c, FN_array_get, {a, i}).real());
  return out;
}

// The position in this list is the player and the value is the pad's slot, with -1 for a player on
// the keyboard.
std::vector<double> padIds() {
  const Ctx c{GlobalObject, GlobalObject};
  const Val ids = game::gget(VR_PLAYER_GAMEPAD_IDS);
  std::vector<double> out;
  const int n = int(game::call(c, FN_ds_list_size, {ids}).real());
  for (int i = 0; i < n; ++i) out.push_back(game::call(c, FN_ds_list_find_value, {ids, i}).real());
  return out;
}

// Redirects the console for as long as the object lives. keep is initialised before the
// constructor body swaps the pointer, so the destructor puts back the console that was there. The
// console points into this object, so the text has to be copied out before it is destroyed.
struct Captured {
  TErrStreamConsole capture;
  tagIConsole* keep = ReleaseConsole;
  Captured() { ReleaseConsole = &capture; }
  ~Captured() { ReleaseConsole = keep; }
  std::string text() const { return capture.Text(); }
};

// A run that steps through a list of actions, one a frame, once the title is up.
class Managers : public GameRun {
 protected:
  // Runs one action per frame and ends the game in the same frame as the last one. An effect that
  // needs a step to show must therefore be read by a later action, and empty actions serve to let
  // steps pass. With no argument list given, args stays empty.
  void steps(std::vector<std::function<void()>> actions, const std::string& args = "") {
    size_t next = 0;
    run(
        [&](int) {
          // The title is waited for only before the first action; later ones run even if a test
          // starts a transition or leaves the room.
          if (next == 0 && !atTitle()) return false;
          if (next < actions.size()) actions[next++]();
          return next >= actions.size();
        },
        args);
    // Fails when the game ended, or the frame limit was reached, before each action had its turn.
    EXPECT_EQ(next, actions.size());
  }
};

TEST_F(Managers, EveryLibraryScriptIsAGlobalMethodBoundToTheGlobalStruct) {
  struct Binding {
    const char* name;
    const VariableRef* var;
    CompiledFunction fn;
  };
  // The included list expands each script name into a row of its text, its global variable and its
  // compiled function, so a script added to the list is checked here without further work.
  const Binding bindings[] = {
#define COMMON(n) {#n, &VR_##n, ars_Script_##n},
#define OBJECTS(n) {#n, &VR_##n, ars_Script_##n},
#include "game/script_names.inc"
#undef COMMON
#undef OBJECTS
  };
  std::vector<std::string> wrong;
  double viaGlobal = -1;
  steps({[&] {
    for (const Binding& b : bindings) {
      const Val m = game::gget(*b.var);
      // The object pointer is read only when the value's kind says it holds an object; another
      // kind counts as not bound.
      auto* ref = m.r.kind == VALUE_OBJECT ? dynamic_cast<CScriptRef*>(m.r.obj) : nullptr;
      // A binding is right only if it is a method, points at the matching compiled function and
      // has the global struct as its self.
      if (!ref || ref->compiledFunction != reinterpret_cast<void*>(b.fn) || ref->boundSelf.obj != GlobalObject)
        wrong.push_back(b.name);
    }
    // Calls approach through the global variable instead of its C++ function: from 0 toward 10 by
    // at most 3 gives 3.
    const Val approach = game::gget(VR_approach);
    Val out;
    RValue args[] = {RValue_Real(0), RValue_Real(10), RValue_Real(3)};
    RValue* ptrs[] = {&args[0], &args[1], &args[2]};
    Method_Call(GlobalObject, GlobalObject, &out.r, 3, &approach.r, ptrs);
    viaGlobal = out.real();
  }});
  // A fixed count, so a name dropped from the list is noticed although the loop would simply check
  // fewer rows.
  EXPECT_EQ(std::size(bindings), 37u);
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " not bound, first " << (wrong.empty() ? "" : wrong[0]);
  EXPECT_EQ(viaGlobal, 3);
}

TEST_F(Managers, InputTablesAfterCreate) {
  std::vector<double> keys, buttons, row, ids;
  double players = -1, polling = -1;
  // Everything is read in the first action, before a test has sent any input, so these are the
  // values the input manager set up itself.
  steps({[&] {
    keys = arrayOf(game::gget(VR_INPUT_KEYBOARD_KEYS));
    buttons = arrayOf(game::gget(VR_INPUT_GAMEPAD_KEYS));
    const Ctx c{GlobalObject, GlobalObject};
    EXPECT_EQ(game::call(c, FN_array_length, {game::gget(VR_INPUT_STATES)}).real(), 1);
    row = arrayOf(game::call(c, FN_array_get, {game::gget(VR_INPUT_STATES), 0}));
    ids = padIds();
    players = global(VR_MAX_PLAYERS);
    polling = instanceVar(kInput, VR_state_);
  }});
  // The position is the action number and both tables share it: entry 0 is the key behind state(0,
  // 0), and entry 4, key 88, is the one behind state(0, 4).
  EXPECT_EQ(keys, (std::vector<double>{39, 38, 37, 40, 88, 90, 13, 161}));
  EXPECT_EQ(buttons, (std::vector<double>{32784, 32781, 32783, 32782, 32770, 32769, 32778, 32777}));
  // One cell for each of the eight actions, all at rest.
  EXPECT_EQ(row, std::vector<double>(8, 0));
  EXPECT_EQ(ids, std::vector<double>{-1});
  EXPECT_EQ(players, 1);
  // A state_ of 1 means polling is on; disable_input and enable_input switch it in later tests.
  EXPECT_EQ(polling, 1);
}

// Key input goes in between frames and is polled in the next step's Begin Step.
TEST_F(Managers, AKeyHeldThreeStepsReadsPressedHeldHeldReleasedNone) {
  std::vector<double> seen, held;
  auto look = [&] {
    seen.push_back(state(0, 0));
    // input_held is true only for state 2, so it answers 0 on the step of the press and on the
    // step of the release, as the expected row 0, 1, 1, 0, 0 shows.
    held.push_back(game::callScript(on(kInput), ars_Script_input_held, {0, Val::Int64(0)}).real());
  };
  // The key goes down after the first action's step, so the first look sees 1. The third look
  // reads 2 before the key is let go, which is why the release, 3, appears only in the fourth and
  // 0 in the fifth.
  steps({[] { WinInput_KeyDown(39, false); }, look, look, [&] { look(), WinInput_KeyUp(39); }, look, look});
  EXPECT_EQ(seen, (std::vector<double>{1, 2, 2, 3, 0}));
  EXPECT_EQ(held, (std::vector<double>{0, 1, 1, 0, 0}));
}

TEST_F(Managers, APressAndReleaseInOneStepIsOnlyAPress) {
  std::vector<double> seen;
  auto look = [&] { seen.push_back(state(0, 4)); };
  // Both events arrive between two polls. The press is still reported as 1, and the next poll
  // gives 0 with no released state in between.
  steps({[] { WinInput_KeyDown(88, false), WinInput_KeyUp(88); }, look, look});
  EXPECT_EQ(seen, (std::vector<double>{1, 0}));
}

TEST_F(Managers, DisabledInputFreezesTheTableAndEnablingReadsTheKeysAgain) {
  std::vector<double> seen;
  auto look = [&] { seen.push_back(state(0, 4)); };
  // The readings are 1 and 2 while polling, 2 twice although the key is already up, 0 right after
  // the cell is cleared, and 0 after polling resumes. That last poll finds the key up and the cell
  // already at 0, so it reports no release.
  steps({[] { WinInput_KeyDown(88, false); }, look,
         [&] {
           look();
           game::callScript(on(kInput), ars_Script_disable_input);
           WinInput_KeyUp(88);
         },
         look, look,
         [&] {
           // Another object's write lasts until a poll; none runs while polling is off.
           game::callScript(on(kInput), ars_Script_input_clear, {0, Val::Int64(4)});
           look();
           game::callScript(on(kInput), ars_Script_enable_input);
         },
         look});
  EXPECT_EQ(seen, (std::vector<double>{1, 2, 2, 2, 0, 0}));
}

TEST_F(Managers, APressBufferStartedOnAlarmZeroHoldsThreePollsAndResetEndsIt) {
  std::vector<double> seen, afterReset;
  std::vector<double> alarms;
  auto look = [&] { seen.push_back(state(0, 4)); };
  // Sets alarm[0] to 2; the last argument of game::set is the array index. No key is touched, so
  // the three readings of 1 come from the alarm alone, and the fourth shows the buffer has run
  // out.
  steps({[] { game::set(first(kInput), VR_alarm, 2, 0); }, look, look, look, look,
         [] { game::set(first(kInput), VR_alarm, 2, 0); },
         [&] {
           afterReset.push_back(state(0, 4));
           game::callScript(on(kInput), ars_Script_reset_input_buffer, {Val::Int64(4)});
         },
         [&] {
           afterReset.push_back(state(0, 4));
           // Any other action stops the alarm of its own number; past 11 that is alarm 0.
           VXObjectBase* in = first(kInput);
           // Both alarms are set well above the few steps this test has left, so a reading of -1
           // can only come from the reset calls.
           for (int a : {1, 2}) game::set(in, VR_alarm, 5, a);
           game::callScript(on(kInput), ars_Script_reset_input_buffer, {2});
           game::callScript(on(kInput), ars_Script_reset_input_buffer, {Val::Int64(5)});
           // Alarm 0 is set only after the first two resets, so its -1 is the work of the call
           // with 12 alone.
           game::set(in, VR_alarm, 5, 0);
           game::callScript(on(kInput), ars_Script_reset_input_buffer, {12});
           for (int a : {0, 1, 2}) alarms.push_back(game::get(in, VR_alarm, a).real());
         }});
  // The second buffer is cut short: it reads 1 before the reset and 0 one step later, where the
  // first one went on for three readings.
  EXPECT_EQ(seen, (std::vector<double>{1, 1, 1, 0}));
  EXPECT_EQ(afterReset, (std::vector<double>{1, 0}));
  EXPECT_EQ(alarms, (std::vector<double>{-1, -1, -1}));
}

TEST_F(Managers, AQueryWithoutItsActionIsTheConversionError) {
  std::string error;
  // The action is left out, so the script gets undefined where it needs a number. The error is
  // caught inside the action and the run goes on to its normal end.
  steps({[&] {
    try {
      game::callScript(on(kInput), ars_Script_input_held, {0});
    } catch (const VXARSException& e) {
      error = e.message;
    }
  }});
  EXPECT_NE(error.find("undefined"), std::string::npos) << error;
}

// Pads come from the null back end, plugged and pressed by the test.
class Pads : public Managers {
 protected:
  // The factory is set before the base SetUp, so the null back end is already the chosen one when
  // the runner first asks for pads.
  void SetUp() override {
    GamepadBuiltins_SetBackEndFactory([]() -> GamepadBackEnd* { return new GamepadBackEnd; });
    Managers::SetUp();
  }
  // The base class shuts down first, while the null back end is still the chosen one; only then is
  // the SDL factory put back for the tests that follow.
  void TearDown() override {
    Managers::TearDown();
    GamepadBuiltins_SetBackEndFactory(SdlGamepad_Create);
  }
  // Fetched on each call and not kept, because tests that call TearDown and SetUp between cases
  // get a new back end.
  static GamepadBackEnd& pads() { return *GamepadBuiltins_BackEnd(); }
  // What the window's device-change notice does after a pad comes or goes.
  static void devicesChanged() {
    // Plugging only changes the back end's own list. These rescans are what make the engine notice
    // it and raise the events the input manager listens to.
    Gamepad_RescanStandard();
    Gamepad_RescanRaw();
  }
  // A pad at rest. A reading describes the whole pad and not a change, so tests copy this one,
  // alter a button and later send the resting one to let go.
  static PadReading standardReading() {
    PadReading r;
    r.buttons.assign(16, 0);
    r.axes.assign(4, 0);
    return r;
  }
  static double padValue(const char* fn, double pad) { return real(fn, {pad}); }
};

TEST_F(Pads, APadTakesPlayerZeroFromTheKeyboardAndLosingItGivesThePlayerBack) {
  std::vector<std::vector<double>> lists;
  std::vector<double> affirmative;
  double deadZone = -1, threshold = -1, secondDeadZone = -1;
  // This local hides the function first(), which is why the lambda below calls it as ::first. The
  // ids come from the back end and are not the slot numbers the gamepad built-ins take.
  int32_t first = -1, second = -1;
  Captured log;
  PadReading pressed = standardReading();
  pressed.buttons[13] = 1;  // B: the second face button
  steps({[&] {
           PadDeviceInfo info;
           info.standard = true;
           info.name = "Test pad";
           first = pads().plug(info, standardReading());
           devicesChanged();
         },
         [] {}, [] {},
         [&] {
           lists.push_back(padIds());
           deadZone = padValue("gamepad_get_axis_deadzone", 0);
           threshold = padValue("gamepad_get_button_threshold", 0);
           // The keyboard no longer drives player 0; the pad does, and starts no buffer.
           WinInput_KeyDown(88, false);
           pads().set(first, pressed);
         },
         [&] {
           // Key and pad are both pressed, so the 1 alone does not tell which was read; the alarm,
           // still at -1, shows that no press buffer was started.
           affirmative.push_back(state(0, 4));
           affirmative.push_back(game::get(::first(kInput), VR_alarm, 0).real());
           // Both inputs are let go here so that the rest of the test starts from rest.
           WinInput_KeyUp(88);
           pads().set(first, standardReading());
           PadDeviceInfo info;
           info.standard = true;
           second = pads().plug(info, standardReading());
           devicesChanged();
         },
         [] {}, [] {},
         [&] {
           lists.push_back(padIds());
           secondDeadZone = padValue("gamepad_get_axis_deadzone", 1);
           // The second pad stays plugged in, so the last list shows whether it would take over
           // from the lost one.
           pads().unplug(first);
           devicesChanged();
         },
         [] {}, [] {}, [&] { lists.push_back(padIds()); }});
  // The three lists are taken after the first pad arrives, after the second arrives and after the
  // first is gone; the checks below index them in that order.
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0], std::vector<double>{0});
  EXPECT_NEAR(deadZone, 0.1, 1e-6);
  EXPECT_NEAR(threshold, 0.1, 1e-6);
  EXPECT_EQ(affirmative, (std::vector<double>{1, -1}));
  EXPECT_EQ(lists[1], std::vector<double>{0}) << "a second pad is set up but not assigned";
  EXPECT_NEAR(secondDeadZone, 0.1, 1e-6);
  EXPECT_EQ(lists[2], std::vector<double>{-1}) << "the other pad is not taken on";
  // Copied once and searched three times; the capture was set up before the run, so it covers the
  // whole of it.
  const std::string text = log.text();
  EXPECT_NE(text.find("Event = gamepad discovered\n"), std::string::npos);
  EXPECT_NE(text.find("Pad = 0\n"), std::string::npos);
  EXPECT_NE(text.find("Event = gamepad lost\n"), std::string::npos);
}

TEST_F(Pads, PadsOfTheTwoKnownGuidsGetTheGamesMappings) {
  struct Case {
    uint16_t vendor, product;
    const char* guid;
    const char* entries;
  };
  // The GUID begins with the vendor and the product, each low byte first: 0x06a3 and 0xf622 give
  // a306 and 22f6.
  const Case cases[] = {
      {0x06a3, 0xf622, "a30622f6000000000000504944564944",
       "a:b1,b:b2,x:b0,y:b3,leftshoulder:b4,rightshoulder:b5,start:b9,guide:b8,dpright:h0.2,dpup:h0.1,"
       "dpleft:h0.8,dpdown:h0.4,leftx:a0,lefty:a1,rightx:a2,righty:a4"},
      {0x054c, 0x0ce6, "4c05e60c000000000000504944564944",
       "a:b1,b:b2,x:b0,y:b3,leftshoulder:b4,lefttrigger:b6,rightshoulder:b5,righttrigger:a4,start:b9,guide:b8,"
       "dpright:h0.2,dpup:h0.1,dpleft:h0.8,dpdown:h0.4,leftx:a0,lefty:a1,rightx:a2,righty:a3"},
  };
  // Each case runs in a game of its own, so the raw pad lands in slot 4 both times.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.guid);
    std::string guid, mapping, description;
    steps({[&] {
             PadDeviceInfo info;
             // Not a standard pad, so it is listed with the raw devices and depends on a mapping
             // for its buttons.
             info.standard = false;
             info.vendor = k.vendor, info.product = k.product;
             info.name = "Raw test pad";
             PadReading r;
             r.buttons.assign(12, 0), r.axes.assign(6, 0), r.hats.assign(1, 0xFFFF);
             pads().plug(info, r);
             devicesChanged();
           },
           [] {}, [] {},
           [&] {
             // Raw devices take the slots after the four standard ones.
             RValue g = callBuiltin("gamepad_get_guid", {4}), m = callBuiltin("gamepad_get_mapping", {4}),
                    d = callBuiltin("gamepad_get_description", {4});
             // The texts are copied into C++ strings before the values are released, since the
             // characters may go with them.
             guid = RValue_StringText(&g), mapping = RValue_StringText(&m), description = RValue_StringText(&d);
             RValue_Release(&g), RValue_Release(&m), RValue_Release(&d);
           }});
    EXPECT_EQ(guid, k.guid);
    // rfind with position 0 tests for a prefix: the mapping has to begin with the GUID, a comma
    // and the pad's description.
    EXPECT_EQ(mapping.rfind(std::string(k.guid) + "," + description, 0), 0u) << mapping;
    // The engine prints a mapping in its own order: every entry must be there.
    for (size_t at = 0, end; at < std::strlen(k.entries); at = end + 1) {
      // Cuts the expected list at its commas. The last entry has no comma after it, so its end is
      // the end of the text, and the loop then stops because at has moved past it.
      end = std::string(k.entries).find(',', at);
      if (end == std::string::npos) end = std::strlen(k.entries);
      const std::string entry = std::string(k.entries).substr(at, end - at);
      // The commas on both sides make the match exact, so a:b1 is not found inside a:b10. The
      // mapping must therefore close its last entry with a comma too.
      EXPECT_NE(mapping.find("," + entry + ","), std::string::npos) << entry << " in " << mapping;
    }
    // Restarts the whole game for the next case. It also happens after the last one, so the
    // fixture's own TearDown finds a running set-up.
    TearDown();
    SetUp();
  }
}

TEST_F(Pads, AlarmTwoStopsPlayerZerosPadAndASystemEventWithoutAPadChangesNothing) {
  int32_t id = -1;
  std::vector<uint16_t> motors;
  std::vector<double> before, after;
  std::unique_ptr<Captured> log;
  std::string logText;
  steps({[&] {
           PadDeviceInfo info;
           info.standard = true;
           id = pads().plug(info, standardReading());
           devicesChanged();
         },
         [] {}, [] {},
         [&] {
           // Both motors of slot 0 are started by hand, so that the alarm has something to stop.
           real("gamepad_set_vibration", {0, 1, 1});
           game::set(first(kInput), VR_alarm, 1, 2);
         },
         [&] { motors.push_back(pads().lastRumbleLow(id)); }, [] {},
         [&] {
           motors.push_back(pads().lastRumbleLow(id));
           before = padIds();
           // The audio system's kind of system event: no "pad_index".
           const int32_t map = DSMap_New();
           DSMap_InsertText(map, "event_type", "audio_system_status");
           AsyncEvent_Post(map, 75);
           // Capturing starts after the event is posted, so the text holds what the following
           // steps print and nothing from the plugging in.
           log = std::make_unique<Captured>();
         },
         [] {},
         [&] {
           after = padIds();
           logText = log->text();
           // The text and the list are taken first, because the reset destroys the captured text
           // along with the redirection.
           log.reset();
         }});
  ASSERT_EQ(motors.size(), 2u);
  EXPECT_GT(motors[0], 0) << "the pad was vibrating";
  EXPECT_EQ(motors[1], 0) << "alarm 2 stopped it";
  EXPECT_EQ(before, after);
  EXPECT_NE(logText.find("Event = audio_system_status\nPad = undefined\n"), std::string::npos) << logText;
}

TEST_F(Managers, PageUpAndPageDownStepTheSpeedOnlyInDebug) {
  struct Case {
    const char* what;
    double debug, speed;
    CompiledFunction key;
    double want;
  };
  // Page Up goes 60, 6, 1 and Page Down goes 1, 6, 60, each staying at its end. A speed outside
  // those three, such as 30 or 0, jumps straight to the end of its direction. With debug off the
  // speed stays as it was.
  const Case cases[] = {
      {"up from 60", 1, 60, ars_Object_obj_input_KeyPress_33, 6},
      {"up from 6", 1, 6, ars_Object_obj_input_KeyPress_33, 1},
      {"up from 1", 1, 1, ars_Object_obj_input_KeyPress_33, 1},
      {"up from 30", 1, 30, ars_Object_obj_input_KeyPress_33, 1},
      {"up without a target", 1, 0, ars_Object_obj_input_KeyPress_33, 1},
      {"down from 1", 1, 1, ars_Object_obj_input_KeyPress_34, 6},
      {"down from 6", 1, 6, ars_Object_obj_input_KeyPress_34, 60},
      {"down from 60", 1, 60, ars_Object_obj_input_KeyPress_34, 60},
      {"down from 30", 1, 30, ars_Object_obj_input_KeyPress_34, 60},
      {"down without a target", 1, 0, ars_Object_obj_input_KeyPress_34, 60},
      {"up, debug off", 0, 60, ars_Object_obj_input_KeyPress_33, 60},
      {"down, debug off", 0, 6, ars_Object_obj_input_KeyPress_34, 6},
  };
  std::vector<double> got;
  steps({[&] {
    VXObjectBase* in = first(kInput);
    for (const Case& k : cases) {
      game::gset(VR_DEBUG, k.debug);
      real("game_set_speed", {k.speed, 0});
      Val out;
      // The key event is called directly with the input manager as self and other, so no key press
      // or poll is involved and all cases fit in one frame.
      k.key(in, in, &out.r, 0, nullptr);
      got.push_back(real("game_get_speed", {0}));
    }
    // The speed goes back to 60 within the same action, so the game itself never runs a step at a
    // case's speed.
    real("game_set_speed", {60, 0});
    game::gset(VR_DEBUG, 1);
  }});
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].want) << cases[i].what;
}

TEST_F(Managers, DeleteRestartsTheRoomAndEscapeEndsTheGameWhilePollingIsOff) {
  int roomStarts = 0;
  bool sawRestart = false;
  // The old menu carries a mark a fresh one lacks: the new instance may take the freed one's
  // address, and the room gives it the same id.
  int step = 0;
  // Uses run and not steps, because the game is meant to end by itself here and steps expects each
  // of its actions to be reached.
  run([&](int) {
    if (step == 0) {
      if (!atTitle()) return false;
      // Polling is turned off first, so Delete and Escape are shown to work without the input
      // table.
      game::callScript(on(kInput), ars_Script_disable_input);
      // The mark: a timer this high stays above 100 for the rest of the test unless the instance
      // is replaced by a new one that counts from the start.
      game::set(first(15), VR_timer_, 100000);
      WinInput_KeyDown(46, false);
      step = 1;
      return false;
    }
    if (step == 1) {
      WinInput_KeyUp(46);
      step = 2;
      return false;
    }
    if (step == 2) {
      // The room was left and started again: its instances are new ones.
      sawRestart = first(15) && game::get(first(15), VR_timer_).real() < 100 && CurrentRoomIndex == 0;
      ++roomStarts;
      WinInput_KeyDown(27, false);
      // From here step goes up by one for each frame the game survives. It is 3 when Escape goes
      // down, so the final check for less than 10 allows only a few frames for the game to end.
      step = 3;
      return false;
    }
    ++step;
    return step > 50;  // the Escape press ends the run long before this
  });
  EXPECT_TRUE(sawRestart);
  EXPECT_EQ(roomStarts, 1);
  EXPECT_LT(step, 10) << "Escape ended the game";
}

TEST_F(Managers, SoundHelpersSetGainAndPitchOrLeaveThem) {
  struct Result {
    double gain, pitch;
    bool playing, undefined;
  };
  std::vector<Result> got;
  Captured log;
  steps({[&] {
    const Ctx c = on(kMusic);
    // The round's song, not a short tick: a loaded machine must not see the voices end first.
    auto look = [&](const Val& voice) {
      // An undefined voice is recorded as -1 and not passed on, since asking for its number would
      // be a conversion error. The readings are taken in the frame the sound starts.
      got.push_back({voice.isUndefined() ? -1 : real("audio_sound_get_gain", {voice.real()}),
                     voice.isUndefined() ? -1 : real("audio_sound_get_pitch", {voice.real()}),
                     !voice.isUndefined() && real("audio_is_playing", {voice.real()}) != 0, voice.isUndefined()});
    };
    // A gain or pitch of -4 means leave it alone, so the first call is expected to show the
    // defaults of 1 and 1 and the second the values it was given.
    look(game::callScript(c, ars_Script_audio_play_sound_ext, {1, 1, 0, -4, -4}));
    look(game::callScript(c, ars_Script_audio_play_sound_ext, {1, 1, 0, 0.3, 1.5}));
    // The variant takes a lowest and highest gain and then a lowest and highest pitch. Equal ends
    // make the random draw predictable: 0.7 to 0.7 can only give 0.7.
    look(game::callScript(c, ars_Script_audio_play_sound_variant, {1, 1, 0, 0.7, 0.7, 2, 2}));
    look(game::callScript(c, ars_Script_audio_play_sound_variant, {1, 1, 0, -4, -4, 0.5, 0.5}));
    // The gain range runs from 0.8 down to 0.5, so the script logs its message and returns
    // undefined in place of a voice.
    look(game::callScript(c, ars_Script_audio_play_sound_variant, {1, 1, 0, 0.8, 0.5, 1, 1}));
    // The reversed range played its sound all the same.
    got.back().playing = real("audio_is_playing", {1}) != 0;
  }});
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].gain, 1);
  EXPECT_EQ(got[0].pitch, 1);
  EXPECT_NEAR(got[1].gain, 0.3, 1e-6);
  EXPECT_NEAR(got[1].pitch, 1.5, 1e-6);
  EXPECT_NEAR(got[2].gain, 0.7, 1e-6);
  EXPECT_NEAR(got[2].pitch, 2, 1e-6);
  EXPECT_EQ(got[3].gain, 1) << "gain_min -4 leaves the gain";
  EXPECT_NEAR(got[3].pitch, 0.5, 1e-6) << "and the pitch is still drawn";
  EXPECT_TRUE(got[4].undefined);
  EXPECT_TRUE(got[4].playing);
  EXPECT_NE(log.text().find("Maximum value is less than minimum value, audio_play_sound_variant"), std::string::npos);
}

// The display height the camera reads, per case.
double g_displayHeight = 1080;
// Has the form of an engine built-in so that it can take one's place in the function table. A
// plain function cannot capture anything, so the height comes from a global. The old result is
// released before it is overwritten.
void fakeDisplayHeight(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  RValue_Release(&result);
  result = RValue_Real(g_displayHeight);
}

TEST_F(Managers, TheZoomComesFromTheDisplayHeightAlone) {
  struct Case {
    double height;
    double maxZoom, zoom;
  };
  // The largest zoom is the whole number of times 128 fits into the height, at most 4: 511 / 128
  // gives 3 and 1080 / 128 gives 8, cut to 4. The starting zoom is one less but at least 1, so a
  // height of 100 gives 0 and 1.
  const Case cases[] = {{1080, 4, 3}, {512, 4, 3}, {511, 3, 2}, {384, 3, 2}, {383, 2, 1},
                        {256, 2, 1},  {255, 1, 1}, {128, 1, 1}, {100, 0, 1}, {600, 4, 3}};
  struct Got {
    double maxZoom, zoom, width, height, guiW, guiH;
  };
  std::vector<Got> got;
  steps({[&] {
    int32_t id = -1;
    FunctionId_Resolve("display_get_height", &id);
    BuiltinFunction realHeight = nullptr;
    // The real function has to be fetched before the replacement goes in, or there would be
    // nothing to put back at the end of the action.
    FunctionTable_Get(id, nullptr, &realHeight, nullptr);
    FunctionTable_Replace("display_get_height", fakeDisplayHeight);
    VXObjectBase* cam = first(kCamera);
    for (const Case& k : cases) {
      g_displayHeight = k.height;
      Val out;
      // The Create event is run again on the existing camera for each height, so its variables are
      // worked out anew without making a second camera.
      ars_Object_obj_camera_Create_0(cam, cam, &out.r, 0, nullptr);
      got.push_back({instanceVar(kCamera, VR_max_zoom_), instanceVar(kCamera, VR_zoom_),
                     instanceVar(kCamera, VR_window_width_), instanceVar(kCamera, VR_window_height_),
                     GameRun::real("display_get_gui_width", {}), GameRun::real("display_get_gui_height", {})});
    }
    // Put back within the same action, since the function table is shared by the rest of the run
    // and by later tests in the process.
    FunctionTable_Replace("display_get_height", realHeight);
  }});
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(cases[i].height);
    EXPECT_EQ(got[i].maxZoom, cases[i].maxZoom);
    EXPECT_EQ(got[i].zoom, cases[i].zoom);
    // The window grows with the zoom, 160 x 128 times 3 being 480 x 384, while the GUI layer keeps
    // the unscaled size.
    EXPECT_EQ(got[i].width, 160 * cases[i].zoom);
    EXPECT_EQ(got[i].height, 128 * cases[i].zoom);
    EXPECT_EQ(got[i].guiW, 160);
    EXPECT_EQ(got[i].guiH, 128);
  }
}

TEST_F(Managers, ScreenShakeStrengthsAndTheShakeAndReturnPhases) {
  std::vector<double> intensities;
  std::vector<std::pair<double, double>> sizes;
  std::vector<std::pair<double, double>> positions;
  std::vector<double> returning;
  double alarm = 0;
  // Records one frame of the shake: size, corner and whether the return phase is on. The four
  // checks on index 0 and 1 below depend on it being queued from the very next frame.
  auto view = [&] {
    const Ctx c = on(kCamera);
    const Val cam = game::get(first(kCamera), VR_view_camera, 0);
    sizes.emplace_back(game::call(c, FN_camera_get_view_width, {cam}).real(),
                       game::call(c, FN_camera_get_view_height, {cam}).real());
    positions.emplace_back(real("camera_get_view_x", {cam.real()}), real("camera_get_view_y", {cam.real()}));
    returning.push_back(instanceVar(kCamera, VR_shake_return_));
  };
  std::vector<std::function<void()>> actions{[&] {
    const Ctx c = on(kCamera);
    // LARGE; a real 1 is MEDIUM; 3 and a missing strength match no case; SMALL.
    const std::vector<std::vector<Val>> strengths = {
        {30, Val::Int64(2)}, {30, 1.0}, {30, 3}, {30}, {30, Val::Int64(0)}};
    for (const auto& args : strengths) {
      // A missing strength is tested by leaving the argument out of the call, hence the two forms.
      if (args.size() == 2)
        game::callScript(c, ars_Script_screen_shake, {args[0], args[1]});
      else
        game::callScript(c, ars_Script_screen_shake, {args[0]});
      intensities.push_back(instanceVar(kCamera, VR_shake_intensity_));
    }
    // Read after five calls in a row: the alarm holds the 30 of the last call and the lengths do
    // not add up.
    alarm = game::get(first(kCamera), VR_alarm, 1).real();
    // A two-step shake from rest.
    game::callScript(c, ars_Script_screen_shake, {2, Val::Int64(0)});
  }};
  // From a gap of 4 the width halves its distance to 160 each step. After 17 halvings a gap of
  // about 0.00003 would remain, so the exact 160 checked at the end also shows that the return
  // phase finishes by setting the full size.
  for (int i = 0; i < 18; ++i) actions.push_back(view);
  steps(actions);
  // In order: 2 gives 12, a real 1 gives 8, 3 and no strength both stay at 8, and 0 gives 5.
  EXPECT_EQ(intensities, (std::vector<double>{12, 8, 8, 8, 5}));
  EXPECT_EQ(alarm, 30);
  ASSERT_EQ(sizes.size(), 18u);
  // One shaking End Step (the alarm of 2 fires in the next step's alarm stage): halfway toward
  // 95 %, 156 x 124.8; the room is the view's size, so the clamp keeps the corner at 0.
  EXPECT_NEAR(sizes[0].first, 156, 1e-4);
  EXPECT_NEAR(sizes[0].second, 124.8, 1e-4);
  EXPECT_EQ(positions[0], std::make_pair(0.0, 0.0));
  EXPECT_EQ(returning[0], 1);
  // Returning: halfway back each step and no clamp, the corner at (x + dx, y + dy).
  EXPECT_NEAR(sizes[1].first, 158, 1e-4);
  EXPECT_NEAR(sizes[1].second, 126.4, 1e-4);
  EXPECT_NEAR(positions[1].first, 2, 1e-4);
  EXPECT_NEAR(positions[1].second, 1.6, 1e-4);
  EXPECT_EQ(sizes.back(), std::make_pair(160.0, 128.0));
  EXPECT_EQ(positions.back(), std::make_pair(0.0, 0.0));
  EXPECT_EQ(returning.back(), 0) << "the return phase ended";
}

TEST_F(Managers, HoldAndFollowKeepTheViewInsideTheRoomOrTheBoundary) {
  struct Case {
    const char* what;
    int roomW, roomH;
    double camX, camY;  // the corner before the step (hold: the wanted corner)
    bool follow;
    double targetX, targetY;
    bool boundary;
    double wantX, wantY;
  };
  // The view is 160 x 128. Following 100, 100 puts the corner at 100 - 80 = 20 and 100 - 64 = 36.
  // In a 320 x 256 room the corner is kept within 0 to 160 and 0 to 128. In a 100 x 100 room the
  // upper limit wins over 0, giving 100 - 160 = -60 and 100 - 128 = -28. The boundary ends the
  // height one earlier, at 127.
  const Case cases[] = {
      {"hold inside a big room", 320, 256, 200, -10, false, 0, 0, false, 160, 0},
      {"hold in a small room", 100, 100, 30, 40, false, 0, 0, false, -60, -28},
      {"follow to the middle", 320, 256, 0, 0, true, 100, 100, false, 20, 36},
      {"follow to the corner", 320, 256, 0, 0, true, 10, 10, false, 0, 0},
      {"follow to the far corner", 320, 256, 0, 0, true, 310, 250, false, 160, 128},
      {"follow inside a boundary", 320, 256, 100, 100, true, 310, 250, true, 160, 127},
  };
  std::vector<std::pair<double, double>> got, views;
  steps({[&] {
    VXObjectBase* cam = first(kCamera);
    // The size of the live room is changed for each case, so it is kept here and put back before
    // the action ends and the game steps on.
    const int keepW = CurrentRoom->width, keepH = CurrentRoom->height;
    // One target serves all the follow cases and is moved for each; the check after the loop
    // destroys it.
    const double target = GameRun::real("instance_create_depth", {0, 0, 0, 10});
    for (const Case& k : cases) {
      CurrentRoom->width = k.roomW, CurrentRoom->height = k.roomH;
      game::set(cam, VR_x, k.camX), game::set(cam, VR_y, k.camY);
      CInstance* boundary = nullptr;
      if (k.boundary) {
        const double id = GameRun::real("instance_create_depth", {0, 0, 0, 1});
        boundary = dynamic_cast<CInstance*>(Instance_FirstOfTarget(int32_t(id)));
        boundary->imageXScale = 320, boundary->imageYScale = 256;
        // The scales are written straight into the instance, so its bounding box has to be worked
        // out again before the camera can read the new extent.
        Compute_BoundingBox(boundary, true);
        game::set(cam, VR_obj_room_boundary, id);
      }
      if (k.follow) {
        auto* t = dynamic_cast<CInstance*>(Instance_FirstOfTarget(int32_t(target)));
        t->SetPosition(float(k.targetX), float(k.targetY));
        game::set(cam, VR_target_, target);
        Val out;
        // Other_10 is the follow step and Other_11 in the branch below is the hold step; both are
        // called directly, so no other camera code runs in between.
        ars_Object_obj_camera_Other_10(cam, cam, &out.r, 0, nullptr);
      } else {
        Val out;
        ars_Object_obj_camera_Other_11(cam, cam, &out.r, 0, nullptr);
      }
      got.emplace_back(game::get(cam, VR_x).real(), game::get(cam, VR_y).real());
      const double v = game::get(cam, VR_view_camera, 0).real();
      views.emplace_back(GameRun::real("camera_get_view_x", {v}), GameRun::real("camera_get_view_y", {v}));
      // Destroying the boundary is not enough: the camera's variable is set back to undefined too,
      // so the check after the loop runs without one.
      if (boundary) {
        const Ctx c{boundary, boundary};
        game::call(c, FN_instance_destroy);
        game::set(cam, VR_obj_room_boundary, Val());
      }
    }
    // Follow with a target that is gone leaves the view where it was.
    auto* t = dynamic_cast<CInstance*>(Instance_FirstOfTarget(int32_t(target)));
    const Ctx tc{t, t};
    game::call(tc, FN_instance_destroy);
    // A corner that no earlier case produced, so finding it unchanged shows that the follow step
    // did nothing.
    game::set(cam, VR_x, 7), game::set(cam, VR_y, 9);
    Val out;
    ars_Object_obj_camera_Other_10(cam, cam, &out.r, 0, nullptr);
    got.emplace_back(game::get(cam, VR_x).real(), game::get(cam, VR_y).real());
    // Room, camera corner and target are put back before the next frame. The -4 is the engine's
    // value for no instance.
    CurrentRoom->width = keepW, CurrentRoom->height = keepH;
    game::set(cam, VR_x, 0), game::set(cam, VR_y, 0);
    game::set(cam, VR_target_, -4);
  }});
  // One more than the cases, for the follow with the destroyed target, which is checked apart as
  // the last entry.
  ASSERT_EQ(got.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(got[i], std::make_pair(cases[i].wantX, cases[i].wantY)) << cases[i].what;
    EXPECT_EQ(views[i], got[i]) << cases[i].what << ": view 0 stands there";
  }
  EXPECT_EQ(got.back(), std::make_pair(7.0, 9.0));
}

bool g_focus = true;
// Reports the focus from g_focus in place of the window's real state, so the test can take it away
// and give it back.
void fakeFocus(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  RValue_Release(&result);
  result = RValue_Real(g_focus ? 1 : 0);
}

TEST_F(Managers, LosingFocusPausesEveryStepAndRegainingResumesOnce) {
  std::vector<double> focus;
  std::vector<bool> playing;
  BuiltinFunction realFocus = nullptr;
  auto look = [&] {
    focus.push_back(instanceVar(kMusic, VR_focus_));
    // The vector holds whether the song is paused, so true in it means silence and false means the
    // song is sounding.
    playing.push_back(real("audio_is_paused", {instanceVar(kMusic, VR_now_playing_)}) != 0);
  };
  steps({[&] {
           int32_t id = -1;
           FunctionId_Resolve("window_has_focus", &id);
           FunctionTable_Get(id, nullptr, &realFocus, nullptr);
           // Unlike in the zoom test, the replacement has to stay for several frames, since the
           // music manager asks on each step; the last action puts the real function back.
           FunctionTable_Replace("window_has_focus", fakeFocus);
           g_focus = false;
         },
         look, look, [&] { g_focus = true; }, look,
         [&] {
           look();
           FunctionTable_Replace("window_has_focus", realFocus);
         }});
  EXPECT_EQ(focus, (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(playing, (std::vector<bool>{true, true, false, false})) << "paused, then resumed";
}

TEST_F(Managers, SilenceFadesOverFadeTimesTheSpeedAndTheLoopPointsStayOff) {
  double nowAfter = 0, idAfter = 0, from = 0, to = 0, gainSoon = -1;
  double song = -1;
  bool stoppedAtEnd = false;
  steps({[&] {
           const Ctx c = on(kMusic);
           // The voice is remembered first, because queue_silence clears now_playing_ and the gain
           // could not be asked for afterwards.
           song = instanceVar(kMusic, VR_now_playing_);
           // Given a value of its own so that the -4 read below is known to come from the call.
           game::set(first(kMusic), VR_loopback_from_, 5);
           game::callScript(c, ars_Script_queue_silence, {30});
           nowAfter = instanceVar(kMusic, VR_now_playing_), idAfter = instanceVar(kMusic, VR_audio_id_);
           from = instanceVar(kMusic, VR_loopback_from_), to = instanceVar(kMusic, VR_loopback_to_);
         },
         [&] { gainSoon = real("audio_sound_get_gain", {song}); }});
  EXPECT_EQ(nowAfter, -4);
  EXPECT_EQ(idAfter, -4);
  EXPECT_EQ(from, -4);
  EXPECT_EQ(to, -4);
  // 1800 ms of fade: one frame in, the song is still nearly at the music volume.
  EXPECT_GT(gainSoon, 0.5);
  EXPECT_LT(gainSoon, 0.75);
  (void)stoppedAtEnd;
}

}  // namespace

namespace {

// The bytes of a file of the save area, through the engine's buffer built-ins.
std::string fileBytes(const char* name) {
  const Ctx c{GlobalObject, GlobalObject};
  const Val buffer = game::call(c, FN_buffer_load, {name});
  // A negative buffer means the file could not be loaded. The text returned cannot be mistaken for
  // a save, which begins with a brace.
  if (buffer.real() < 0) return "<none>";
  const int size = int(game::call(c, FN_buffer_get_size, {buffer}).real());
  std::string out;
  int32_t peek = -1;
  FunctionId_Resolve("buffer_peek", &peek);
  FunctionRef peekRef{"buffer_peek", peek};
  // The bytes are appended one by one up to the buffer's size, so a zero byte is kept and does not
  // end the text.
  for (int i = 0; i < size; ++i) out += char(int(game::call(c, peekRef, {buffer, i, 1}).real()));
  game::call(c, FN_buffer_delete, {buffer});
  return out;
}

void writeSave(const std::filesystem::path& dir, const char* name, const std::string& bytes) {
  // The save area the tests run with.
  (void)dir;
  const Ctx c{GlobalObject, GlobalObject};
  // The buffer has exactly the size of the text, so the file gets no padding and its length can be
  // checked to the byte.
  const Val buffer = game::call(c, FN_buffer_create, {double(bytes.size()), 0, 1});
  int32_t poke = -1;
  FunctionId_Resolve("buffer_poke", &poke);
  FunctionRef pokeRef{"buffer_poke", poke};
  // The cast to uint8_t keeps bytes above 127 from turning negative on their way to a double.
  for (size_t i = 0; i < bytes.size(); ++i) game::call(c, pokeRef, {buffer, double(i), 1, double(uint8_t(bytes[i]))});
  game::call(c, FN_buffer_save, {buffer, name});
  // Buffers are not freed by themselves, so each one made here is deleted once the file is
  // written.
  game::call(c, FN_buffer_delete, {buffer});
}

}  // namespace

TEST_F(Managers, TheSaveFileIsTheJsonTextAndOneZeroByte) {
  std::string zero, hundredTwenty, noTemp;
  double loadedPlain = -1;
  std::string arrayKind;
  steps({[&] {
    const Ctx c = on(kInput);
    // The save data is a struct held by a global; changing its score here is what the next
    // save_game writes out.
    VXObjectBase* save = game::gget(VR_CURRENT_SAVE_DATA).r.obj;
    game::set(save, VR_current_score, 0);
    game::callScript(c, ars_Script_save_game);
    zero = fileBytes("savedata.json");
    game::set(save, VR_current_score, 120);
    game::callScript(c, ars_Script_save_game);  // over the first one
    hundredTwenty = fileBytes("savedata.json");
    // Read after the second save, when a save was already there to be replaced.
    noTemp = fileBytes("savedata.json.tmp");
    game::set(save, VR_current_score, 0);
    // A file without the zero byte reads the same; a JSON array comes back as an array.
    writeSave(dir, "plain.json", "{ \"current_score\": 7.0 }");
    const Val plain = game::callScript(c, ars_Script_load_game, {"plain.json"});
    // The kind is checked before the score is read, so a load that fails gives -1 and not a read
    // through a bad pointer.
    loadedPlain = plain.r.kind == VALUE_OBJECT ? game::get(plain.r.obj, VR_current_score).real() : -1;
    writeSave(dir, "list.json", std::string("[ 1.0, 2.0 ]") + '\0');
    const Val list = game::callScript(c, ars_Script_load_game, {"list.json"});
    // The kind is masked first, so that flag bits stored beside it do not spoil the comparison.
    arrayKind = (list.r.kind & KIND_MASK) == VALUE_ARRAY ? "array" : "other";
  }});
  // The zero byte is added as a character because a C string literal would end at it. The text has
  // 24 characters, which makes 25 bytes with it.
  EXPECT_EQ(zero, std::string("{ \"current_score\": 0.0 }") + '\0');
  EXPECT_EQ(zero.size(), 25u);
  EXPECT_EQ(hundredTwenty, std::string("{ \"current_score\": 120.0 }") + '\0');
  EXPECT_EQ(noTemp, "<none>") << "the temporary file was renamed over the old one";
  EXPECT_EQ(loadedPlain, 7);
  EXPECT_EQ(arrayKind, "array");
}

// A save that fails (the disk full) leaves the last good save, even beside a file of the
// temporary's old name that a killed run left with older bytes.
TEST_F(Managers, AFailedSaveKeepsTheLastGoodOneOverAStaleTemporary) {
  std::string good, stale, after;
  // Starts at a value the child does not return, so a child that never ran is told apart from its
  // 0 and 1.
  int child = -2;
  steps({[&] {
    const Ctx c = on(kInput);
    VXObjectBase* save = game::gget(VR_CURRENT_SAVE_DATA).r.obj;
    game::set(save, VR_current_score, 5);
    game::callScript(c, ars_Script_save_game);
    good = fileBytes("savedata.json");
    writeSave(dir, "savedata.json.tmp", std::string("{ \"current_score\": 1.0 }") + '\0');
    stale = fileBytes("savedata.json.tmp");
    // A score different from the saved 5, so a save that did go through would change the file and
    // be noticed.
    game::set(save, VR_current_score, 120);
    // Files may not grow past 8 bytes in the child: the save's write fails part-way.
    child = childproc::RunWithFileSizeLimit(8, [&] {
      game::callScript(c, ars_Script_save_game);
      return fileBytes("savedata.json") == good ? 0 : 1;
    });
    // Read once more by the parent, after the child is gone, to see what really stayed on the
    // disk.
    after = fileBytes("savedata.json");
  }});
  EXPECT_EQ(good, std::string("{ \"current_score\": 5.0 }") + '\0');
  EXPECT_EQ(child, 0) << "1: the save file changed in the failed save";
  EXPECT_EQ(after, good);
  // Shows that the leftover temporary was really in place with its 25 bytes when the failing save
  // began.
  EXPECT_EQ(stale.size(), 25u);
}

TEST_F(Managers, TransitionCallsThatStartNothingOrEndAtOnce) {
  double finishedBefore = -1, modeAfterOff = -1, spdAfterOff = -1, targetAfterOff = -1, outroAfterOff = -1;
  double finishedDuring = -1, modeAfterIntro = -1, spdAfterIntro = -1, alphaAfterIntro = -1, targetThree = -1;
  int steps188 = 0;
  bool counting = false;
  int phase = 0;
  run([&](int) {
    if (phase == 0) {
      if (!atTitle()) return false;
      const Ctx c = on(18);
      // Asked at the title with nothing running, so this is the answer for an idle manager;
      // finishedDuring is the same question right after a start.
      finishedBefore = game::callScript(c, ars_Script_transition_finished).real();
      // Mode off starts nothing but keeps the types, the target and the multiplied speed.
      game::callScript(c, ars_Script_fancy_transition, {Val::Int64(0), Val::Int64(1), Val::Int64(0), 3, 2});
      modeAfterOff = instanceVar(18, VR_mode_), spdAfterOff = instanceVar(18, VR_spd_);
      targetAfterOff = instanceVar(18, VR_target_), outroAfterOff = instanceVar(18, VR_outro_type_);
      // An intro with nothing faded ends on the next step; three arguments target this room.
      game::callScript(c, ars_Script_fancy_transition, {Val::Int64(5), Val::Int64(1), Val::Int64(1)});
      targetThree = instanceVar(18, VR_target_);
      finishedDuring = game::callScript(c, ars_Script_transition_finished).real();
      phase = 1;
      return false;
    }
    if (phase == 1) {
      // One frame after the intro was started it is already over: mode_ is 0 and alpha_ is 0.
      modeAfterIntro = instanceVar(18, VR_mode_), spdAfterIntro = instanceVar(18, VR_spd_);
      alphaAfterIntro = instanceVar(18, VR_alpha_);
      // Four arguments: the speed factor 0.1, 188 steps to full black, into the same room.
      game::callScript(on(18), ars_Script_fancy_transition, {Val::Int64(2), Val::Int64(0), Val::Int64(1), 0});
      counting = true;
      phase = 2;
      return false;
    }
    // Counting starts in the frame after the call. Mode 5 is the intro phase that follows the fade
    // to black, so its first appearance ends the count.
    if (counting) {
      ++steps188;
      if (instanceVar(18, VR_mode_) == 5) return true;
    }
    // Ends the run when mode 5 never comes; the count is then far from 188 and the check below
    // reports it.
    return steps188 > 400;
  });
  EXPECT_EQ(finishedBefore, 1);
  EXPECT_EQ(modeAfterOff, 0);
  EXPECT_NEAR(spdAfterOff, 0.2, 1e-12);
  EXPECT_EQ(targetAfterOff, 3);
  EXPECT_EQ(outroAfterOff, 1);
  EXPECT_EQ(targetThree, 0);
  EXPECT_EQ(finishedDuring, 0);
  EXPECT_EQ(modeAfterIntro, 0);
  EXPECT_NEAR(spdAfterIntro, 0.1, 1e-12);
  EXPECT_EQ(alphaAfterIntro, 0);
  EXPECT_EQ(steps188, 188);
}

TEST_F(Managers, ASaveLoadEventOfAnotherTypeIsLoggedAndStartsNothing) {
  std::string text;
  double mode = -1;
  std::unique_ptr<Captured> log;
  steps({[&] {
           // An event with only a type in its map. It has no audio group entry, which is why the
           // log shows undefined for it.
           const int32_t map = DSMap_New();
           DSMap_InsertText(map, "type", "buffer_load");
           AsyncEvent_Post(map, 72);
           log = std::make_unique<Captured>();
         },
         [] {},
         [&] {
           text = log->text();
           log.reset();
           mode = instanceVar(18, VR_mode_);
         }});
  EXPECT_NE(text.find("Async load event: buffer_load"), std::string::npos) << text;
  EXPECT_NE(text.find("Audio group #: undefined"), std::string::npos) << text;
  // A mode_ of 0 shows that no transition was begun on the strength of this event.
  EXPECT_EQ(mode, 0);
}

TEST_F(Managers, ANewSongAlwaysStartsAnewAndThreeArgumentsCut) {
  double first = -1, second = -1, third = -1, firstGain = -1, secondGain = -1, tracked = -1;
  bool firstStopped = false, secondPlaying = false;
  steps({[&] {
           const Ctx c = on(kMusic);
           // This local hides the function first() inside the test; it holds a voice and not an
           // instance.
           first = instanceVar(kMusic, VR_now_playing_);
           // The same song again, with a fade: a second voice from the start, the first fading.
           second = game::callScript(c, ars_Script_queue_new_song, {11, 1, 1, 30}).real();
           firstGain = real("audio_sound_get_gain", {first});
           // Three arguments: no fade, the second voice is silent at once; the first is no longer
           // tracked.
           third = game::callScript(c, ars_Script_queue_new_song, {11, 1, 1}).real();
           secondGain = real("audio_sound_get_gain", {second});
           tracked = instanceVar(kMusic, VR_previous_track_);
         },
         [&] {
           // Asked one frame later, because stopping a voice is left to the music manager's End
           // Step and does not happen inside the call.
           firstStopped = real("audio_is_playing", {first}) == 0;
           secondPlaying = real("audio_is_playing", {second}) != 0;
         }});
  EXPECT_NE(second, first);
  EXPECT_NE(third, second);
  EXPECT_GT(firstGain, 0.5) << "a 30-step fade has only begun";
  EXPECT_EQ(secondGain, 0);
  EXPECT_EQ(tracked, second);
  EXPECT_FALSE(firstStopped) << "the untracked voice still fades, unstopped";
  EXPECT_FALSE(secondPlaying) << "the silenced tracked voice is stopped by the End Step";
}

TEST_F(Managers, EnterReleasedWithRightAltHeldTogglesFullScreenOnce) {
  struct Case {
    const char* what;
    int alt;  // 0: none
    double toggles;
  };
  const Case cases[] = {{"right Alt and Enter", 165, 1}, {"Enter alone", 0, 0}, {"left Alt and Enter", 164, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    double before = -1, held = -1, after = -1, alarm = -5;
    steps({[&] {
             before = real("window_get_fullscreen", {});
             // Alt goes down before Enter and is let go only after the toggle has been read, so it
             // is held when Enter is released.
             if (k.alt) WinInput_KeyDown(k.alt, false);
             WinInput_KeyDown(13, false);
           },
           [&] {
             // Enter held changes nothing until it is released.
             held = real("window_get_fullscreen", {});
             WinInput_KeyUp(13);
           },
           [&] {
             // The alarm is read in the frame after the release, before it has run down; the
             // full-screen state is read one frame later still.
             alarm = game::get(first(kCamera), VR_alarm, 0).real();
             if (k.alt) WinInput_KeyUp(k.alt);
           },
           [&] { after = real("window_get_fullscreen", {}); }});
    EXPECT_EQ(held, before);
    // For the two cases without right Alt this demands that nothing changed, and for the first
    // that something did.
    EXPECT_EQ(after != before, k.toggles == 1);
    if (k.toggles == 1) {
      EXPECT_EQ(alarm, 1) << "alarm 0 centres the window on the next step";
    }
    // Starts the next case with a fresh window and no alarm left from this one.
    TearDown();
    SetUp();
  }
}

// A real press through SDL's queue, held until the key repeats: the engine's own Alt+Enter (the
// data file's option) and the camera's right Alt+Enter give one toggle together.
TEST_F(Managers, AltEnterPressedThroughTheWindowTogglesFullScreenOncePerPress) {
  struct Case {
    const char* what;
    SDL_Scancode alt;
    SDL_Keycode sym;
    bool engineOption;
    int toggles;
  };
  const Case cases[] = {
      {"right Alt, the engine's option on", SDL_SCANCODE_RALT, SDLK_RALT, true, 1},
      {"left Alt, the engine's option on", SDL_SCANCODE_LALT, SDLK_LALT, true, 1},
      {"right Alt, the option off: the camera's", SDL_SCANCODE_RALT, SDLK_RALT, false, 1},
      {"left Alt, the option off", SDL_SCANCODE_LALT, SDLK_LALT, false, 0},
  };
  // Puts the event into SDL's own queue, so it passes through the window's event handling, which
  // WinInput_KeyDown goes round. The event starts zeroed, so fields that are not set here are 0.
  auto key = [](SDL_Scancode sc, SDL_Keycode sym, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    int changes = 0;
    double last = -1;
    std::vector<std::function<void()>> actions;
    // Counts changes from one frame to the next; the first call only stores the state. Two toggles
    // in different frames count as 2 and two in the same frame cancel out to 0, so both fail where
    // 1 is expected.
    auto watch = [&] {
      const double now = real("window_get_fullscreen", {});
      if (last >= 0 && now != last) ++changes;
      last = now;
    };
    actions.push_back([&] {
      // Set in the first action of each case, because the restart between cases loads the game
      // anew.
      Window_GameInfo().altEnterOption = k.engineOption;
      watch();
      key(k.alt, k.sym, true);
    });
    actions.push_back([&] {
      // Each action looks before it sends its key, so a change it counts belongs to input from
      // earlier frames.
      watch();
      key(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
    });
    for (int i = 0; i < 6; ++i) actions.push_back(watch);  // about a tenth of a second held
    for (int i = 0; i < 3; ++i) {
      // These events carry the repeat flag, as a held key sends them; none of them may toggle the
      // window again.
      actions.push_back([&] {
        watch();
        key(SDL_SCANCODE_RETURN, SDLK_RETURN, true, true);  // held on: the key repeats
      });
    }
    actions.push_back([&] {
      watch();
      key(SDL_SCANCODE_RETURN, SDLK_RETURN, false);
    });
    actions.push_back(watch);
    actions.push_back([&] {
      watch();
      key(k.alt, k.sym, false);
    });
    // A few more frames after the last key, so a late second toggle would still be counted.
    for (int i = 0; i < 4; ++i) actions.push_back(watch);
    steps(actions);
    EXPECT_EQ(changes, k.toggles);
    TearDown();
    SetUp();
  }
}

TEST_F(Pads, ASecondInputManagerDestroysItselfButResetsTheTablesToTheKeyboard) {
  std::vector<double> before, after;
  int managers = -1;
  double row = -1;
  // A pad is plugged in first so that player 0 is on the pad; without it the list would read -1
  // both before and after.
  steps({[&] {
           PadDeviceInfo info;
           info.standard = true;
           pads().plug(info, standardReading());
           devicesChanged();
         },
         [] {}, [] {},
         [&] {
           before = padIds();
           // The table is emptied so that the reading of state(0, 7) works only if the second
           // manager builds a new one.
           game::gset(VR_INPUT_STATES, Val());
           // Creating the instance runs its Create event at once, so the list can be read on the
           // next line.
           real("instance_create_depth", {0, 0, 0, double(kInput)});
           after = padIds();
           row = state(0, 7);
         },
         [&] { managers = instances(kInput); }});
  EXPECT_EQ(before, std::vector<double>{0});
  EXPECT_EQ(after, std::vector<double>{-1}) << "the pad list starts over on the keyboard";
  EXPECT_EQ(row, 0) << "the state table is rebuilt";
  EXPECT_EQ(managers, 1);
}


// An HTTP result posted as the engine posts one, for a request filed under id in a library's map.
void postHttp(double id, double status, double httpStatus, const char* result) {
  // The map is not destroyed here, as it is handed over with the event. The id is what ties the
  // reply to a record made by fileRecord, and a null result leaves that key out of the map.
  const int32_t map = DSMap_New();
  DSMap_InsertReal(map, "id", id);
  DSMap_InsertReal(map, "status", status);
  DSMap_InsertReal(map, "http_status", httpStatus);
  if (result) DSMap_InsertText(map, "result", result);
  AsyncEvent_Post(map, 62);
}

// Files a request as if the library had sent it, so its handler accepts a reply with the same id.
// Without a callback the key is left out of the record and not stored as undefined.
Val fileRecord(const VariableRef& requests, double id, const Val& callback) {
  const Ctx c{GlobalObject, GlobalObject};
  const Val record = game::call(c, FN_ds_map_create);
  game::call(c, FN_ds_map_set, {record, "method", "POST"});
  if (!callback.isUndefined()) game::call(c, FN_ds_map_set, {record, "callback", callback});
  game::call(c, FN_ds_map_add, {game::gget(requests), id, record});
  return record;
}

TEST_F(Managers, TheLeaderboardHandlerSortsRepliesByStatusAndCode) {
  struct Case {
    const char* what;
    double status, httpStatus;
    const char* line;
    bool callback;
    const char* body = "{ \"ok\": 1 }";
  };
  // The request status is looked at first: below 0 is a failure even with code 200, and 1 is
  // progress. Only a status of 0 goes on to the code, where 200 to 299 is a success. The body null
  // parses without giving a reply, so the callback is not called either.
  const Case cases[] = {
      {"199", 0, 199, "Non-successful response.", false},
      {"200", 0, 200, "Successful response received.", true},
      {"299", 0, 299, "Successful response received.", true},
      {"300", 0, 300, "Non-successful response.", false},
      {"a failed request with 200", -1, 200, "Something went wrong with request.", false},
      {"progress", 1, 0, "Content is being downloaded.", false},
      {"a reply of null", 0, 201, "Reply is not valid JSON.", false, "null"},
  };
  struct Got {
    std::string text;
    bool stays;
  };
  std::vector<Got> got;
  std::string foreign;
  std::vector<std::function<void()>> actions;
  std::unique_ptr<Captured> log;
  const Ctx g{GlobalObject, GlobalObject};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    // A different id for each case, because the records stay in the map and must not be found by a
    // later reply.
    const double id = 900000 + double(i);
    // The id is copied since it is gone by the time the action runs; the cases and the other
    // locals outlive the run and are captured by reference.
    actions.push_back([&, id] {
      // The expected lines are debug messages, so debug output is switched on here and off again
      // by the last action.
      GameHeader_Mutable().debugOff = 0;
      fileRecord(VR_kp36_leaderboards_requests, id, game::call(g, FN_asset_get_index, {"scr_callback_example"}));
      postHttp(id, k.status, k.httpStatus, k.body);
      log = std::make_unique<Captured>();
    });
    // One step for the event to be delivered and handled before the log is read.
    actions.push_back([] {});
    actions.push_back([&, id] {
      // Takes the text and checks that the record is still in the map before the capture is
      // dropped.
      got.push_back({log->text(), !game::call(g, FN_ds_map_find_value, {game::gget(VR_kp36_leaderboards_requests), id})
                                       .isUndefined()});
      log.reset();
    });
  }
  // A reply the leaderboard never asked for: both handlers pass it over.
  actions.push_back([&] {
    // No record was filed under this id, so both libraries have to let the reply pass.
    postHttp(123456, 0, 200, "{}");
    log = std::make_unique<Captured>();
  });
  actions.push_back([] {});
  actions.push_back([&] {
    foreign = log->text();
    log.reset();
    GameHeader_Mutable().debugOff = 1;
  });
  steps(actions);
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_NE(got[i].text.find(cases[i].line), std::string::npos) << got[i].text;
    EXPECT_EQ(got[i].text.find("Callback example called.") != std::string::npos, cases[i].callback) << got[i].text;
    EXPECT_TRUE(got[i].stays) << "a record lives until the game ends";
    EXPECT_NE(got[i].text.find("HTTP request is not of OAuth2 variant."), std::string::npos)
        << "the sign-in manager sees every reply too";
  }
  EXPECT_NE(foreign.find("HTTP request is not of Leaderboards variant."), std::string::npos) << foreign;
}

TEST_F(Managers, TheSignInHandlerMovesTheStateByWhatItWasWaitingFor) {
  struct Case {
    const char* what;
    int64_t state;
    double httpStatus;
    const char* body;
    int64_t wantState;
    const char* line;
  };
  // A pending operation, state 5, goes to 3 whether it fails or succeeds, while a failure in state
  // 0 changes nothing. The code exchange, 2, and the refresh, 4, both end in 3. The refresh must
  // come after the exchange, since its check relies on the refresh token stored there.
  const Case cases[] = {
      {"a failure while an operation is pending", 5, 500, "{}", 3, "Non-successful response."},
      {"a failure while idle", 0, 500, "{}", 0, "Non-successful response."},
      {"a success nobody waited for", 3, 200, "{}", 3, "Warning: Unexpected Async HTTP event received"},
      {"a pending operation's success", 5, 204, "{}", 3, "Operation complete"},
      {"the code exchange", 2, 200,
       R"({"access_token":"tok-a","token_type":"bearer","expires_in":3600,"refresh_token":"ref-a"})", 3,
       "Ready to make requests!"},
      {"a refresh", 4, 200,
       R"({"access_token":"tok-b","token_type":"bearer","expires_in":60,"refresh_token":"ref-new"})", 3,
       "Ready to make requests!"},
  };
  struct Got {
    std::string text;
    int64_t state;
    double expiresIn;  // expiry minus the clock at the reply
    std::string refresh, code;
  };
  std::vector<Got> got;
  std::vector<std::function<void()>> actions;
  std::unique_ptr<Captured> log;
  double postedAt = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    const double id = 910000 + double(i);
    actions.push_back([&, id] {
      GameHeader_Mutable().debugOff = 0;
      // The state is forced for each case, so what the case before left in it does not matter.
      game::gset(VR_kp36_oauth2_state, Val::Int64(k.state));
      game::gset(VR_kp36_oauth2_callback, Val());
      // Given a value in each case so that the code exchange can be seen to clear it.
      game::gset(VR_kp36_oauth2_auth_code, "code-1");
      fileRecord(VR_kp36_oauth2_requests, id, Val());
      postHttp(id, 0, k.httpStatus, k.body);
      log = std::make_unique<Captured>();
    });
    // The clock is read one frame after the post, close to the moment the handler reads it, so the
    // two differ by little.
    actions.push_back([&] { postedAt = game::get(first(kInput), VR_current_time).real(); });
    actions.push_back([&] {
      // The values are read as Val first because they may be undefined; each is converted below
      // only after its kind is known.
      const Val refresh = game::gget(VR_kp36_oauth2_refresh_token), code = game::gget(VR_kp36_oauth2_auth_code);
      const Val expires = game::gget(VR_kp36_oauth2_expires);
      got.push_back({log->text(), int64_t(game::gget(VR_kp36_oauth2_state).real()),
                     expires.isUndefined() ? -1 : expires.real() - postedAt, refresh.isString() ? refresh.text() : "",
                     code.isString() ? code.text() : "?"});
      log.reset();
    });
  }
  // Leaves debug off, the state idle and no expiry, so the steps until the game ends do not act on
  // the invented tokens.
  actions.push_back([&] {
    GameHeader_Mutable().debugOff = 1;
    game::gset(VR_kp36_oauth2_state, Val::Int64(0));
    game::gset(VR_kp36_oauth2_expires, Val());
  });
  steps(actions);
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(got[i].state, cases[i].wantState);
    EXPECT_NE(got[i].text.find(cases[i].line), std::string::npos) << got[i].text;
    // Both access tokens in the cases begin with this text, so one search covers them.
    EXPECT_EQ(got[i].text.find("tok-"), std::string::npos) << "no token reaches the log";
  }
  // Nine tenths of an hour, on the clock of the step that handled the reply (a step or so after).
  EXPECT_NEAR(got[4].expiresIn, 3240000, 100);
  EXPECT_EQ(got[4].refresh, "ref-a");
  EXPECT_EQ(got[4].code, "");
  // The same rule on 60 s: 60,000 ms times 0.9 is 54,000.
  EXPECT_NEAR(got[5].expiresIn, 54000, 100);
  EXPECT_EQ(got[5].refresh, "ref-a") << "a refresh keeps the stored refresh token";
}
