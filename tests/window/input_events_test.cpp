// Keyboard and mouse events of the frame step, over a room with one clickable instance.
#include <algorithm>
#include <cstring>

#include "runner/collision_fixture.h"
#include "window/input_events.h"
#include "window/platform_builtins.h"
#include "world/game_header.h"
#include "window/input_state.h"

namespace {

using collision_fixture::Seen;

// Raises keyboard, mouse and joystick events from input tables the tests fill by hand, then checks
// which ones reached one instance and in what order. No window or message is involved: a test
// writes to Input or installs a joystick hook, calls the dispatch function and reads the log in
// Seen(). The tables keep their values between calls, so a second call sees the same presses until
// the test changes them. The log also grows until it is cleared, which is why it is emptied
// between the stages of a test.
class InputEventsTest : public CollisionRoomTest {
 protected:
  void SetUp() override {
    CollisionRoomTest::SetUp();
    InputState_Reset();
    wadbuild::ObjectDesc clicky;
    clicky.name = "obj_clicky";
    clicky.sprite = 0;
    // An event can only show up in the log if it is listed here. That includes those expected not
    // to fire, such as 5/5, 6/19 and 6/36: without a handler their absence would prove nothing.
    for (auto [kind, sub] : std::vector<std::pair<int32_t, int32_t>>{
             {6, 4}, {6, 0}, {6, 12}, {6, 53}, {6, 50}, {6, 7}, {6, 13}, {6, 10}, {6, 11}, {6, 60}, {6, 3},
             {5, 0}, {9, 0}, {10, 0}, {5, 65}, {9, 1}, {5, 5}, {6, 16}, {6, 19}, {6, 22}, {6, 36},
             {5, 8}, {9, 127}, {10, 24}, {5, 72}})
      clicky.events.push_back({kind, sub, 0});
    Build({clicky});
    Sprite(0, 16, 16);
    inst = Add(0, 100, 100);
    Seen().clear();
  }
  void TearDown() override {
    InputState_Reset();
    CollisionRoomTest::TearDown();
  }
  void mouseAt(int32_t x, int32_t y) {
    Input.mouseX[0] = x;
    Input.mouseY[0] = y;
  }
  // Gives the place of the first match in the log. A missing event yields SIZE_MAX and so compares
  // greater than any logged one, which makes a less-than check fail when its left side never
  // fired.
  static size_t at(const std::string& e) {
    auto it = std::find(Seen().begin(), Seen().end(), e);
    return it == Seen().end() ? SIZE_MAX : size_t(it - Seen().begin());
  }
  std::string ev(int kind, int sub) const {
    return std::to_string(kind) + "/" + std::to_string(sub) + "@" + std::to_string(inst->id);
  }
  CInstance* inst = nullptr;
};

TEST_F(InputEventsTest, NoKeyEventsFireEveryFrameAndLowCodesNever) {
  IO_DispatchKeyEventsNow();
  EXPECT_NE(at(ev(5, 0)), SIZE_MAX);
  EXPECT_NE(at(ev(9, 0)), SIZE_MAX);
  EXPECT_NE(at(ev(10, 0)), SIZE_MAX);
  Seen().clear();
  Input.keyHeld[65] = Input.keyPressed[65] = 1;
  // Key 5 has a handler and is held, so its silence comes from the code being below 8. Key 65
  // gives the any-key events something to report.
  Input.keyHeld[5] = 1;
  IO_DispatchKeyEventsNow();
  EXPECT_NE(at(ev(5, 65)), SIZE_MAX);
  EXPECT_NE(at(ev(9, 1)), SIZE_MAX);
  EXPECT_EQ(at(ev(5, 5)), SIZE_MAX) << "codes below 8 fire nothing of their own";
  EXPECT_EQ(at(ev(5, 0)), SIZE_MAX);
  EXPECT_LT(at(ev(5, 65)), at(ev(9, 1)));
}

// The tables are passed over eight keys at a time where nothing happened: keys at the ends of
// such runs, and a key that was only released, still reach their events.
TEST_F(InputEventsTest, KeysAtTheEndsOfTheTablesRunsReachTheirEvents) {
  Input.keyHeld[8] = 1;
  // Counted in eights from 8, 24 and 72 each begin a run and 127 closes the run 120-127. Key 24 is
  // neither held nor pressed, so a skip that looked only at those two tables would lose its
  // release.
  Input.keyReleased[24] = 1;  // after a run of eight with nothing
  Input.keyHeld[72] = 1;
  Input.keyHeld[127] = Input.keyPressed[127] = 1;
  IO_DispatchKeyEventsNow();
  for (const auto& [kind, key] : std::vector<std::pair<int, int>>{{5, 8}, {10, 24}, {5, 72}, {9, 127}})
    EXPECT_NE(at(ev(kind, key)), SIZE_MAX) << kind << "/" << key;
}

TEST_F(InputEventsTest, AClickOrdersPressAndButtonEventsByTheFileKind) {
  mouseAt(105, 105);
  Input.mouseHeld[0][0] = Input.mousePressed[0][0] = 1;
  HandleMouse();  // layered data file (the default header)
  EXPECT_LT(at(ev(6, 4)), at(ev(6, 12)));
  EXPECT_LT(at(ev(6, 12)), at(ev(6, 53)));
  EXPECT_LT(at(ev(6, 53)), at(ev(6, 0)));
  EXPECT_LT(at(ev(6, 0)), at(ev(6, 50)));
  EXPECT_EQ(at(ev(6, 3)), SIZE_MAX) << "a button is held";
  Seen().clear();
  // The input is left as it was, so the same click is dispatched again and only the version
  // changes the order.
  GameHeader_Mutable().majorVersion = 1;
  HandleMouse();
  EXPECT_LT(at(ev(6, 0)), at(ev(6, 4))) << "not layered: the button event first";
  // The header outlives this call, so the layered default is put back.
  GameHeader_Mutable().majorVersion = 2;
}

TEST_F(InputEventsTest, PressEventsNeedTheMouseOverTheInstanceGlobalOnesDoNot) {
  // Well outside the instance, which covers 100-115 both ways: 6/4 needs the mouse over it, while
  // 6/12 does not.
  mouseAt(300, 300);
  Input.mousePressed[0][0] = Input.mouseHeld[0][0] = 1;
  Input.wheelUp[0] = 1;
  HandleMouse();
  EXPECT_EQ(at(ev(6, 4)), SIZE_MAX);
  EXPECT_NE(at(ev(6, 12)), SIZE_MAX);
  EXPECT_NE(at(ev(6, 60)), SIZE_MAX) << "the wheel is global";
  Seen().clear();
  // The held flag must go as well as the press, since 6/3 is raised only when no button is down.
  Input.mousePressed[0][0] = Input.mouseHeld[0][0] = 0;
  Input.mouseReleased[0][0] = 1;
  mouseAt(101, 101);
  HandleMouse();
  EXPECT_NE(at(ev(6, 7)), SIZE_MAX);
  EXPECT_NE(at(ev(6, 13)), SIZE_MAX);
  EXPECT_NE(at(ev(6, 3)), SIZE_MAX) << "no button held: the no-button event at the mouse";
}

TEST_F(InputEventsTest, EnterAndLeaveFireOnChangesOnly) {
  mouseAt(105, 105);
  HandleMouse();
  EXPECT_EQ(std::count(Seen().begin(), Seen().end(), ev(6, 10)), 1) << "created under the mouse: enters";
  Seen().clear();
  HandleMouse();
  EXPECT_EQ(at(ev(6, 10)), SIZE_MAX);
  mouseAt(400, 400);
  HandleMouse();
  EXPECT_EQ(std::count(Seen().begin(), Seen().end(), ev(6, 11)), 1);
  // Added after the leave above. The mouse then goes from 400 to 0 without ever touching it, so
  // there is no change to report for this instance.
  CInstance* elsewhere = Add(0, 500, 500);
  Seen().clear();
  mouseAt(0, 0);
  HandleMouse();
  EXPECT_EQ(at("6/11@" + std::to_string(elsewhere->id)), SIZE_MAX) << "created elsewhere: no leave";
}

int g_reads = 0;
// Counts every read, failed ones too, and returns false for any index but 0 to act as an absent
// joystick. The second axis rests at its middle, 32767, and mask 0x2 is bit 1, which is button 2.
bool fakeJoystick(int32_t index, LegacyJoystickState* out) {
  ++g_reads;
  if (index != 0) return false;
  *out = LegacyJoystickState{1000, 32767, 0x2};  // pushed left, button 2 held
  return true;
}

TEST_F(InputEventsTest, TheFirstJoystickRaisesItsDirectionAndButtonEvents) {
  Joystick_Reset();
  Joystick_ReadHook = fakeJoystick;
  g_reads = 0;
  Joystick_Update();
  // The hook is global, so it is removed as soon as the update has used it; the checks need only
  // the log.
  Joystick_ReadHook = nullptr;
  EXPECT_NE(at(ev(6, 16)), SIZE_MAX) << "left";
  EXPECT_EQ(at(ev(6, 19)), SIZE_MAX) << "not down";
  EXPECT_NE(at(ev(6, 22)), SIZE_MAX) << "button 2";
  EXPECT_EQ(at(ev(6, 36)), SIZE_MAX) << "joystick 2 is absent";
  EXPECT_GT(g_reads, 0);
}

TEST(JoystickGate, WithoutJoystickEventsNoJoystickIsRead) {
  Joystick_Reset();
  Joystick_ReadHook = fakeJoystick;
  g_reads = 0;
  // With the event lists gone no object is known to handle a joystick event, so the update has no
  // reason to read one. The second update shows that this holds in later frames too.
  EventObjectLists_Free();
  Joystick_Update();
  Joystick_Update();
  Joystick_ReadHook = nullptr;
  EXPECT_EQ(g_reads, 0);
  Joystick_Reset();
}

}  // namespace
