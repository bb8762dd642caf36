// Touch gestures over a room with one instance, with fingers fed as SDL finger events on the
// dummy driver (or as pointer messages on the null back end) and a clock the test moves.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "data/ds_map.h"
#include "platform/display_state.h"
#include "platform/window_system.h"
#include "runner/collision_fixture.h"
#include "script/builtins_rows.h"
#include "script/function_table.h"
#include "window/gestures.h"
#include "window/input_events.h"
#include "window/input_state.h"
#include "window/main_window.h"
#include "window/platform_builtins.h"
#include "world/game_header.h"

namespace {

using collision_fixture::Seen;

// Drives taps, double taps, drags, flicks, pinches and rotations through the input path and checks
// the events each frame posts. A test queues finger events or window messages, and step() then
// pumps them, updates the input state and runs the gesture step on a time the test moves, so no
// real waiting is involved. Results are checked in two ways: the pending events, copied with the
// numbers from their maps, and the log returned by Seen(), which shows the instances whose
// handlers ran. The window, input, gesture and settings state is global, so the fixture resets
// much of it around each test, and a test that changes a hook or version has to mind what it
// leaves behind.
struct Ev {
  int32_t type;
  std::map<std::string, double> values;
};

// Time in microseconds. step() passes it to the gesture code directly; fakeClock matters only
// where Gesture_Step is reached through HandleMouse and reads Gesture_Clock itself.
int64_t g_now = 0;
int64_t fakeClock() { return g_now; }

class GestureTest : public CollisionRoomTest {
 protected:
  // The order matters: old window and input state goes first, the headless flag is set after
  // WindowGameInfo is replaced and before the window is created, and one pump and update absorb
  // what creation queued. Resetting the gestures and clearing the log last leaves the test with
  // nothing from the setup.
  void SetUp() override {
    CollisionRoomTest::SetUp();
    wadbuild::ObjectDesc obj;
    obj.name = "obj_touchable";
    obj.sprite = 0;
    // Event kind 13 with subs 0 to 12 reaches the touched instance, and the same gesture plus 64
    // is its global form: a tap is 0 and 64. Handlers for both ranges let the log show either one.
    for (int32_t sub = 0; sub <= 12; ++sub) obj.events.push_back({13, sub, 0});
    for (int32_t sub = 64; sub <= 76; ++sub) obj.events.push_back({13, sub, 0});
    Build({obj});
    Sprite(0, 16, 16);
    inst = Add(0, 100, 100);  // covers 100-115 both ways
    WinSys_Shutdown();
    MainWindow_Reset();
    InputState_Reset();
    PlatformServices_Reset();
    DisplayState = DisplayStateData{};
    GuiLayout = GuiLayoutData{};
    Window_GameInfo() = WindowGameInfo{};
    Window_GameInfo().headless = true;
    Window_DeviceHooks = WindowDeviceHooks{};
    Window_CreateMainWindow(320, 240);
    ASSERT_TRUE(MainWindow.handle);
    IO_InitState();
    Window_PumpMessages();
    IO_UpdateState();
    Gesture_Reset();
    g_now = 1000000;
    Seen().clear();
  }
  // Puts the real clock back because a test may have installed fakeClock. The fixture's own layers
  // are taken down before the base class removes the room.
  void TearDown() override {
    Gesture_Reset();
    Gesture_Clock = Clock_Now;
    IO_ShutdownState();
    MainWindow_Reset();
    WinSys_Shutdown();
    InputState_Reset();
    CollisionRoomTest::TearDown();
  }

  // Window pixels: multiples of 5 across and 15 down land exactly on the 320 x 240 client.
  static void finger(Uint32 type, int64_t id, int32_t x, int32_t y) {
    // SDL reports finger positions as fractions of the window. 105 / 320 is 21/64 and 105 / 240 is
    // 7/16, both exact in a float, so the pixel checks can use equality; a coordinate off the grid
    // may round to a neighbouring pixel.
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = float(x) / 320.0f;
    e.tfinger.y = float(y) / 240.0f;
    e.tfinger.pressure = 1;
    SDL_PushEvent(&e);
  }
  static void down(int64_t id, int32_t x, int32_t y) { finger(SDL_FINGERDOWN, id, x, y); }
  static void move(int64_t id, int32_t x, int32_t y) { finger(SDL_FINGERMOTION, id, x, y); }
  static void up(int64_t id, int32_t x, int32_t y) { finger(SDL_FINGERUP, id, x, y); }

  // One frame: messages, the input update, then the gesture step dt later.
  std::vector<Ev> step(int64_t dt = 16667) {
    Window_PumpMessages();
    IO_UpdateState();
    g_now += dt;
    Gesture_StepAt(g_now);
    std::vector<Ev> out;
    for (int32_t i = 0; i < Gesture_PendingCount(); ++i) {
      Ev e{};
      const int32_t map = Gesture_PendingAt(i, &e.type);
      CDS_HashMap* m = DSMap_FromIndex(map);
      // The numbers are copied out because the next gesture step frees these maps. Entries whose
      // key is not a string are passed over, and an index that yields no map gives an event
      // without values.
      for (DSMapNode* n = m ? m->FirstNode() : nullptr; n; n = m->NextNode(n)) {
        const DSMapElement& el = *n->element;
        if (const char* k = RValue_StringText(&el.key)) e.values[k] = el.value.real;
      }
      out.push_back(e);
    }
    return out;
  }
  static std::vector<int32_t> types(const std::vector<Ev>& evs) {
    std::vector<int32_t> t;
    for (const Ev& e : evs) t.push_back(e.type);
    return t;
  }
  // Returns the first event of the type, or null. The pointer refers into the vector passed in, so
  // with a temporary, as in find(step(), 8), it may only be compared within the same expression.
  static const Ev* find(const std::vector<Ev>& evs, int32_t type) {
    for (const Ev& e : evs)
      if (e.type == type) return &e;
    return nullptr;
  }
  // Builds the log's form of an event, kind/sub@instance id, so a tap on instance 5 would be
  // 13/0@5. Without an argument it asks about the fixture's own instance.
  bool seen(int32_t sub, const CInstance* who = nullptr) const {
    const std::string e = "13/" + std::to_string(sub) + "@" + std::to_string((who ? who : inst)->id);
    return std::find(Seen().begin(), Seen().end(), e) != Seen().end();
  }
  CInstance* inst = nullptr;
};

TEST_F(GestureTest, FingersBecomePointerDevicesThroughTheSdlBackEnd) {
  down(7, 105, 105);
  // The SDL ids 7 and 9 are no device numbers: devices are handed out in order of arrival, so 7
  // becomes device 0 and 9 becomes device 1.
  down(9, 200, 150);
  Window_PumpMessages();
  IO_UpdateState();
  EXPECT_TRUE(IO_MouseHeld(1, 0)) << "the first finger is the left button of device 0";
  EXPECT_TRUE(IO_MousePressed(1, 0));
  EXPECT_EQ(Input.mouseX[0], 105);
  EXPECT_TRUE(IO_MouseHeld(1, 1));
  EXPECT_TRUE(IO_MousePressed(1, 1));
  EXPECT_EQ(Input.mouseX[1], 200);
  EXPECT_EQ(Input.mouseY[1], 150);
  EXPECT_LT(int32_t(Input.touchCopy[1].state), 0) << "raw touch point 1 is down";
  // Finger 9 has to stay on device 1 although the finger on device 0 lifts in the same frame;
  // devices do not shift down.
  move(9, 210, 165);
  up(7, 105, 105);
  Window_PumpMessages();
  IO_UpdateState();
  EXPECT_FALSE(IO_MouseHeld(1, 0));
  EXPECT_TRUE(IO_MouseReleased(1, 0));
  EXPECT_FALSE(IO_MousePressed(1, 1)) << "the press lasts one frame";
  EXPECT_EQ(Input.mouseX[1], 210);
  up(9, 210, 165);
  down(11, 50, 45);  // the freed device 0 is taken again
  Window_PumpMessages();
  IO_UpdateState();
  EXPECT_TRUE(IO_MouseReleased(1, 1));
  EXPECT_TRUE(IO_MouseHeld(1, 0));
  EXPECT_EQ(Input.mouseX[0], 50);
}

TEST_F(GestureTest, PointerMessagesOnTheNullBackEnd) {
  // The first parameter is the device, the second packs y into the high 16 bits and x into the low
  // ones, so this is x 40, y 60 on device 3.
  WinSys_PostMessage(WM_POINTERDOWN, 3, (int64_t(60) << 16) | 40);
  Window_PumpMessages();
  IO_UpdateState();
  EXPECT_TRUE(IO_MouseHeld(1, 3));
  EXPECT_EQ(Device_MouseWindowX(3), 40);
  EXPECT_EQ(Device_MouseWindowY(3), 60);
  WinSys_PostMessage(WM_POINTERDOWN, 10, 0);  // no such device: ignored
  WinSys_PostMessage(WM_POINTERUP, 3, (int64_t(60) << 16) | 40);
  Window_PumpMessages();
  IO_UpdateState();
  EXPECT_FALSE(IO_MouseHeld(1, 3));
  EXPECT_TRUE(IO_MouseReleased(1, 3));
  EXPECT_EQ(Device_MouseWindowX(10), 0);
}

TEST_F(GestureTest, TapsCountAndASecondTouchNearbyMakesADoubleTap) {
  down(1, 105, 105);
  EXPECT_TRUE(step().empty()) << "a new touch is not classified yet";
  up(1, 105, 105);
  std::vector<Ev> evs = step();
  ASSERT_EQ(types(evs), std::vector<int32_t>{0}) << "the tap is posted in the frame of the release";
  EXPECT_EQ(evs[0].values["tapcount"], 1);
  EXPECT_EQ(evs[0].values["touch"], 0);
  EXPECT_EQ(evs[0].values["rawposX"], 105);
  EXPECT_EQ(evs[0].values["posY"], 105);
  EXPECT_EQ(evs[0].values["rawstartposX"], 105);
  EXPECT_TRUE(seen(0)) << "the instance under the tap";
  EXPECT_TRUE(seen(64)) << "and the global tap";
  Seen().clear();
  // 5 pixels away is about 0.05 inch at 96 pixels to the inch, and the press comes one frame after
  // the release, well inside the 0.1 s double-tap time. The release then posts both a tap with
  // count 2 and a double tap, in that order.
  down(1, 110, 105);
  EXPECT_TRUE(step().empty());
  up(1, 110, 105);
  evs = step();
  ASSERT_EQ(types(evs), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(evs[0].values["tapcount"], 2);
  EXPECT_EQ(evs[1].values["rawposX"], 110);
  EXPECT_TRUE(seen(1));
  // The maps live until the next step, which frees them.
  int32_t type = 0;
  // The index is fetched before the next step, while the event is still pending, so the same map
  // can be looked up again after the step that frees it.
  const int32_t map = Gesture_PendingAt(0, &type);
  EXPECT_NE(DSMap_FromIndex(map), nullptr);
  step();
  EXPECT_EQ(DSMap_FromIndex(map), nullptr);
}

TEST_F(GestureTest, SecondTouchTooFarOrTooLateStartsAfresh) {
  down(1, 105, 105);
  step();
  up(1, 105, 105);
  step();
  // 95 pixels at 96 to the inch. Time alone would allow a double tap here, so the distance is what
  // makes the count start again at 1.
  down(1, 200, 105);  // 1 inch away
  EXPECT_TRUE(step().empty());
  up(1, 200, 105);
  std::vector<Ev> evs = step();
  ASSERT_EQ(types(evs), std::vector<int32_t>{0});
  EXPECT_EQ(evs[0].values["tapcount"], 1) << "a new tap, not a second one";
  // This time the place is the same and only the gap is too long: 200000 microseconds against a
  // limit of 100000.
  step(200000);  // past the double-tap time
  down(1, 200, 105);
  step();
  up(1, 200, 105);
  evs = step();
  ASSERT_EQ(types(evs), std::vector<int32_t>{0});
  EXPECT_EQ(evs[0].values["tapcount"], 1);
}

TEST_F(GestureTest, WithoutTapCountATapWaitsOutTheDoubleTapTime) {
  // With the count off a single tap may still turn out to be the first half of a double tap, so it
  // can only be posted once the double-tap time has run out.
  Gesture_Settings.tapCount = false;
  down(1, 105, 105);
  step();
  up(1, 105, 105);
  EXPECT_TRUE(step().empty());
  int32_t taps = 0, frames = 0;
  // Five frames are 83335 microseconds and six are 100002, so the sixth is the first past 100000.
  // The limit of 12 ends the loop if no tap ever comes.
  for (; frames < 12 && taps == 0; ++frames) {
    const std::vector<Ev> evs = step();
    taps = int32_t(std::count_if(evs.begin(), evs.end(), [](const Ev& e) { return e.type == 0; }));
  }
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(frames, 6) << "the first frame more than 0.1 s after the release";
  // The waiting tap must be used up once posted, not posted again in later frames.
  for (int32_t i = 0; i < 5; ++i) EXPECT_TRUE(step().empty());
}

TEST_F(GestureTest, DragEndIsAFlickOnlyWhenTheLastStepIsFast) {
  struct Case {
    int64_t lastFrame;
    double isFlick;
  } cases[] = {{16667, 1}, {100000, 0}};
  for (const Case& c : cases) {
    // Starts each case without the other's touch history, so the new press cannot be paired with
    // an earlier one.
    Gesture_Reset();
    Seen().clear();
    down(1, 105, 105);
    step();
    move(1, 135, 105);  // 0.31 inch: no longer still
    std::vector<Ev> evs = step();
    ASSERT_EQ(types(evs), std::vector<int32_t>{2});
    EXPECT_EQ(evs[0].values["rawposX"], 105) << "the drag starts where the finger went down";
    EXPECT_EQ(evs[0].values["rawdiffX"], 0);
    // The difference is measured from the previous frame, 150 - 135 = 15, not from the start at
    // 105.
    move(1, 150, 105);  // a last step of 15 pixels
    evs = step();
    ASSERT_EQ(types(evs), std::vector<int32_t>{3});
    EXPECT_EQ(evs[0].values["rawposX"], 150);
    EXPECT_EQ(evs[0].values["rawdiffX"], 15);
    EXPECT_TRUE(seen(3)) << "dragging reaches the instance under the start, though the finger left it";
    up(1, 150, 105);
    // The finger lifts where it last was, so only the length of this frame separates the cases: 15
    // pixels, 0.156 inch, come to about 9.4 inches a second over 16667 microseconds and about 1.6
    // over 100000.
    evs = step(c.lastFrame);
    const Ev* end = find(evs, 4);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->values.at("isflick"), c.isFlick) << c.lastFrame;
    EXPECT_EQ(find(evs, 5) != nullptr, c.isFlick == 1) << c.lastFrame;
    EXPECT_EQ(seen(5), c.isFlick == 1);
  }
}

TEST_F(GestureTest, AStillTouchBecomesADragOnceTheDragTimeHasPassed) {
  down(1, 105, 105);
  // A step of zero length registers the touch at the current time, so held is exactly the age of
  // the touch in the loop below.
  step(0);
  int64_t held = 0;
  bool started = false;
  while (!started && held < 400000) {
    held += 10000;
    started = find(step(10000), 2) != nullptr;
  }
  EXPECT_TRUE(started);
  // At 160000 the drag has not begun, so the time must be exceeded, not just reached.
  EXPECT_EQ(held, 170000) << "the first frame past 0.16 s";
}

// A tap, then a second touch nearby that moves or stays down: one drag, whichever way it starts,
// and with the tap count on or off.
TEST_F(GestureTest, ASecondTouchAfterATapStartsOneDrag) {
  struct Case {
    const char* what;
    bool tapCount;
    bool moves;  // else held still past the drag time
  };
  const Case cases[] = {{"tap count on, moved", true, true},
                        {"tap count on, held", true, false},
                        {"tap count off, moved", false, true},
                        {"tap count off, held", false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Gesture_Reset();
    // Set after the reset, so nothing the reset does can undo the case's choice.
    Gesture_Settings.tapCount = k.tapCount;
    std::map<int32_t, int> count;
    auto add = [&](const std::vector<Ev>& evs) {
      for (const Ev& e : evs) ++count[e.type];
    };
    down(1, 105, 105);
    add(step());
    up(1, 105, 105);
    add(step());
    down(1, 110, 105);
    add(step());
    // Twenty steps of 10 ms last 200 ms, past the 160 ms drag time, so the held cases start their
    // drag without moving. The moved cases go from 110 to 260 in the first ten steps and then
    // rest, which shows that still frames add no dragging events.
    for (int i = 0; i < 20; ++i) {
      if (k.moves && i < 10) move(1, 110 + 15 * (i + 1), 105);  // 0.16 inch a step
      add(step(10000));
    }
    up(1, k.moves ? 260 : 110, 105);
    add(step());
    // One step more than the release needs, so that a drag end posted late or twice would be
    // counted.
    add(step());
    EXPECT_EQ(count[2], 1) << "drag start";
    EXPECT_EQ(count[4], 1) << "drag end";
    if (k.moves) {
      EXPECT_GE(count[3], 9) << "dragging";
      EXPECT_LE(count[3], 10) << "one dragging event a move";
    }
    EXPECT_EQ(count[1], 0) << "no double tap";
  }
  // The setting is global, so it is turned on again for whatever runs next.
  Gesture_Settings.tapCount = true;
}

TEST_F(GestureTest, FingersMovingApartPinchOutThenInAndEnd) {
  // Covers 142-157 across and 112-127 down, around the midpoint (150, 120) of the two fingers.
  CInstance* mid = Add(0, 142, 112);  // under the midpoint
  down(1, 90, 120);
  down(2, 210, 120);
  step();
  // The distance grows from 120 to 180 pixels, each finger moving 30. The start event is read from
  // the step after this one, and its scale of 1 makes 180 the base for absolutescale.
  move(1, 60, 120);
  move(2, 240, 120);
  step();  // moved 0.31 inch apart: the pinch starts
  std::vector<Ev> evs = step();
  const Ev* start = find(evs, 6);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->values.at("relativescale"), 1);
  EXPECT_EQ(start->values.at("rawmidpointX"), 150);
  EXPECT_EQ(start->values.at("touch1"), 0);
  EXPECT_EQ(start->values.at("touch2"), 1);
  EXPECT_EQ(start->values.at("rawposX2"), 240);
  move(1, 30, 120);
  move(2, 270, 120);
  evs = step();
  const Ev* out = find(evs, 8);
  ASSERT_NE(out, nullptr);
  EXPECT_NEAR(out->values.at("relativescale"), 240.0 / 180.0, 1e-5);
  EXPECT_NEAR(out->values.at("absolutescale"), 240.0 / 180.0, 1e-5);
  // The distance falls from 240 to 210 - 30 = 180, so the relative scale, taken against the
  // previous distance, is 0.75. The midpoint is now at 120, outside mid, yet mid still gets the
  // pinch in: the target does not follow the midpoint.
  move(2, 210, 120);
  evs = step();
  const Ev* in = find(evs, 7);
  ASSERT_NE(in, nullptr);
  EXPECT_NEAR(in->values.at("relativescale"), 180.0 / 240.0, 1e-5);
  EXPECT_TRUE(seen(6, mid) && seen(8, mid) && seen(7, mid)) << "the instance under the midpoint";
  EXPECT_FALSE(seen(6)) << "nor the one under a finger's start";
  up(2, 210, 120);
  evs = step();
  EXPECT_NE(find(evs, 9), nullptr) << "one finger up ends the pinch";
  // The finger that is left widens nothing by itself, so its move must not revive the pinch.
  move(1, 60, 120);
  EXPECT_EQ(find(step(), 8), nullptr);
}

TEST_F(GestureTest, RotationNeedsEnoughAngleWithinTheRotateTime) {
  struct Case {
    double degrees;
    bool starts;
  } cases[] = {{3, false}, {10, true}};
  for (const Case& c : cases) {
    Gesture_Reset();
    const double cx = 160, cy = 120, r = 60;
    // Places two points on opposite sides of a circle of radius 60, rounded to whole pixels. At 10
    // degrees they are (101, 110) and (219, 130), still almost 120 apart, so the movement is a
    // turn and hardly a pinch.
    auto at = [&](double deg, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
      const double a = deg * 3.141592653589793 / 180;
      *x1 = int32_t(std::lround(cx - r * std::cos(a))), *y1 = int32_t(std::lround(cy - r * std::sin(a)));
      *x2 = int32_t(std::lround(cx + r * std::cos(a))), *y2 = int32_t(std::lround(cy + r * std::sin(a)));
    };
    int32_t x1, y1, x2, y2;
    at(0, &x1, &y1, &x2, &y2);
    // Mouse messages drive device 0 and pointer messages device 1, so this pair acts as two
    // fingers without SDL finger events.
    WinSys_PostMessage(WM_MOUSEMOVE, 0, (int64_t(y1) << 16) | x1);
    WinSys_PostMessage(WM_LBUTTONDOWN, 0, (int64_t(y1) << 16) | x1);
    WinSys_PostMessage(WM_POINTERDOWN, 1, (int64_t(y2) << 16) | x2);
    bool started = false;
    double rotating = 0;
    // Twelve still frames, about 0.2 s, come first: resting fingers must not count as a rotation.
    for (int32_t f = 0; f < 12; ++f) started |= find(step(), 10) != nullptr;
    for (int32_t f = 1; f <= 8; ++f) {
      // The angle is reached in eight equal parts, 1.25 degrees a frame for the 10 degree case,
      // over about 0.13 s.
      at(c.degrees * f / 8, &x1, &y1, &x2, &y2);
      WinSys_PostMessage(WM_MOUSEMOVE, 0, (int64_t(y1) << 16) | x1);
      WinSys_PostMessage(WM_POINTERUPDATE, 1, (int64_t(y2) << 16) | x2);
      const std::vector<Ev> evs = step();
      started |= find(evs, 10) != nullptr;
      if (const Ev* e = find(evs, 11)) rotating += e->values.at("relativeangle");
    }
    for (int32_t f = 0; f < 3; ++f) started |= find(step(), 10) != nullptr;
    EXPECT_EQ(started, c.starts) << c.degrees;
    if (c.starts) {
      // The whole turn of 10 degrees is only 0.17 in radians, so a sum above 0.5 also settles the
      // unit. The sign is ignored.
      EXPECT_GT(std::fabs(rotating), 0.5) << "rotating reports the turn in degrees";
    }
    // Both devices are let go, and the steps take in the release, so the next case begins with a
    // fresh press.
    WinSys_PostMessage(WM_LBUTTONUP, 0, (int64_t(y1) << 16) | x1);
    WinSys_PostMessage(WM_POINTERUP, 1, (int64_t(y2) << 16) | x2);
    step();
    step();
  }
}

TEST_F(GestureTest, GesturesRunOnlyForLayeredFilesThroughTheMouseStage) {
  Gesture_Clock = fakeClock;
  // HandleMouse reaches the gesture code through this hook. step() is not used here, since it
  // would call the gesture step directly and skip the version check being tested.
  Gesture_StepHook = Gesture_Step;
  GameHeader_Mutable().majorVersion = 1;
  down(1, 105, 105);
  Window_PumpMessages();
  IO_UpdateState();
  HandleMouse();
  up(1, 105, 105);
  Window_PumpMessages();
  IO_UpdateState();
  g_now += 16667;
  HandleMouse();
  // Not even a touch is recorded for version 1, so the tap made under version 2 below cannot build
  // on this one.
  EXPECT_EQ(Gesture_HistoryCount(), 0);
  EXPECT_FALSE(seen(0));
  GameHeader_Mutable().majorVersion = 2;
  down(1, 105, 105);
  Window_PumpMessages();
  IO_UpdateState();
  HandleMouse();
  up(1, 105, 105);
  Window_PumpMessages();
  IO_UpdateState();
  g_now += 16667;
  HandleMouse();
  EXPECT_TRUE(seen(0));
  // TearDown restores the clock but not this hook, so the test has to clear it.
  Gesture_StepHook = nullptr;
}

TEST_F(GestureTest, SettingsBuiltinsReadBackInTheirUnits) {
  const int32_t major = GameHeader().majorVersion;
  GameHeader_Mutable().majorVersion = 1;
  const int32_t before = FunctionTable_Count;
  InitGestureFunctions();
  EXPECT_EQ(FunctionTable_Count, before) << "an older data file registers no gesture rows";
  GameHeader_Mutable().majorVersion = 2;
  InitGestureFunctions();
  EXPECT_EQ(FunctionTable_Count - before, 22);
  GameHeader_Mutable().majorVersion = major;
  // Looks a builtin up by name and runs it with no instances, as a script call would. An unknown
  // name fails the expectation and leaves id at -1, which skips the call instead of indexing the
  // table with it.
  auto call = [](const char* name, std::vector<RValue> args = {}) {
    int32_t id = -1;
    EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
    RValue out = RValue_Undefined();
    if (id >= 0) FunctionTable[id].implementation(out, nullptr, nullptr, int(args.size()), args.data());
    return out.real;
  };
  EXPECT_DOUBLE_EQ(call("gesture_get_double_tap_time"), 0.1);
  EXPECT_DOUBLE_EQ(call("gesture_get_tap_count"), 1);
  call("gesture_double_tap_time", {RValue_Real(0.25)});
  EXPECT_DOUBLE_EQ(call("gesture_get_double_tap_time"), 0.25);
  EXPECT_EQ(Gesture_Settings.doubleTapTime, 250000);
  // 1.5 microseconds: truncation gives 1 where rounding would give 2.
  call("gesture_drag_time", {RValue_Real(0.0000015)});
  EXPECT_EQ(Gesture_Settings.dragTime, 1) << "truncated to whole microseconds";
  call("gesture_flick_speed", {RValue_Real(4.5)});
  EXPECT_FLOAT_EQ(float(call("gesture_get_flick_speed")), 4.5f);
  call("gesture_tap_count", {RValue_Real(0)});
  EXPECT_DOUBLE_EQ(call("gesture_get_tap_count"), 0);
  call("gesture_rotate_angle", {RValue_Real(-30)});
  EXPECT_FLOAT_EQ(float(call("gesture_get_rotate_angle")), -30) << "any value is accepted";

  // A double tap 0.2 s after the first now counts.
  Gesture_Settings = GestureSettings{};
  Gesture_Settings.doubleTapTime = 250000;
  down(1, 105, 105);
  step();
  up(1, 105, 105);
  step();
  // The second press is seen 200000 + 16667 = 216667 microseconds after the release, beyond the
  // default 100000 but within the 250000 set here.
  step(200000);
  down(1, 105, 105);
  step();
  up(1, 105, 105);
  const std::vector<Ev> evs = step();
  EXPECT_NE(find(evs, 1), nullptr);
}

}  // namespace
