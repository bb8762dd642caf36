/*
 * These tests check how window positions map to room positions. SetUp fakes the running room
 * through hooks and gives the client, the GUI surface and the back buffer one size, so window
 * pixels equal surface pixels unless a test changes that. Tests then set view records, each
 * pairing a port on the surface with a rectangle of the room, and convert points through them.
 * With no view set, the whole room is stretched over the client.
 */
#include "window/viewport.h"

#include "window/window_fixture.h"

namespace {

// The hook lambdas capture nothing, so the room they describe lives at namespace scope.
bool g_room = true;
int32_t g_roomW = 640, g_roomH = 480;

class ViewPortTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ViewPort_ResetAll();
    g_room = true;
    RoomView_Hooks = RoomViewHooks{};
    RoomView_Hooks.roomRunning = [] { return g_room; };
    RoomView_Hooks.roomSize = [](int32_t* w, int32_t* h) { *w = g_roomW, *h = g_roomH; };
    MainWindow.clientWidth = 320;
    MainWindow.clientHeight = 240;
    GuiLayout.surfaceWidth = 320;
    GuiLayout.surfaceHeight = 240;
    DisplayState.backBufferWidth = 320;
    DisplayState.backBufferHeight = 240;
  }
  void TearDown() override {
    RoomView_Hooks = RoomViewHooks{};
    WindowTest::TearDown();
  }
  // Sets an unrotated view; a surface of -1 means it draws to the screen and takes part in the
  // mapping.
  static void view(int32_t i, float px, float py, float pw, float ph, float vx, float vy, float vw, float vh,
                   int32_t surface = -1) {
    ViewPort_Set(i, px, py, pw, ph, vx, vy, vw, vh, 0, surface, -1);
  }
  static void map(int32_t wx, int32_t wy, int32_t* rx, int32_t* ry) { Window_ToRoom(wx, wy, rx, ry); }
};

TEST_F(ViewPortTest, WithoutViewsTheRoomIsStretchedOverTheClient) {
  int32_t rx, ry;
  // A 640x480 room on a 320x240 client doubles each coordinate: (160, 120) becomes (320, 240).
  map(160, 120, &rx, &ry);
  EXPECT_EQ(rx, 320);
  EXPECT_EQ(ry, 240);
  g_room = false;
  Input.mouseX[0] = 17;
  EXPECT_EQ(Device_MouseX(0), 17) << "no room: the window position";
  EXPECT_EQ(Device_MouseX(10), 0);
}

TEST_F(ViewPortTest, ViewsPickTheHighestContainingRecordElseTheLowest) {
  // Two views side by side on the surface and a third over the right one.
  view(0, 0, 0, 160, 240, 0, 0, 160, 240);
  view(1, 160, 0, 160, 240, 1000, 0, 160, 240);
  view(2, 160, 0, 80, 240, 5000, 0, 80, 240);
  view(3, 0, 0, 320, 240, 9000, 0, 320, 240, /*surface*/ 7);  // draws to a surface: never used
  struct Case {
    int32_t wx, wy, rx, ry;
  };
  // x 200 lies 40 into view 2, giving 5000 + 40. x 300 is past that view's right edge at 240, so
  // view 1 gives 1000 + 140.
  const Case cases[] = {
      {10, 10, 10, 10},      // only view 0
      {200, 10, 5040, 10},   // in views 1 and 2: the higher one
      {300, 10, 1140, 10},   // view 1 only
      {-50, 10, -50, 10},    // outside all: the lowest-numbered (0) maps it
  };
  for (const Case& c : cases) {
    int32_t rx = 0, ry = 0;
    map(c.wx, c.wy, &rx, &ry);
    EXPECT_EQ(rx, c.rx) << c.wx;
    EXPECT_EQ(ry, c.ry) << c.wx;
  }
  EXPECT_EQ(ViewPort_FindAt(200, 10), 2);
  // The search itself reports no view here; falling back to the lowest record belongs to the room
  // mapping.
  EXPECT_EQ(ViewPort_FindAt(-50, 10), -1);
}

TEST_F(ViewPortTest, AZeroSizeClientOrPortMapsNothingAndNeverDivides) {
  view(0, 0, 0, 0, 240, 0, 0, 160, 240);
  int32_t rx = 123, ry = 456;
  EXPECT_FALSE(ViewPort_WindowToRoom(0, 10, 10, &rx, &ry));
  // On failure the outputs keep their old values, while the single-coordinate query answers 0.
  EXPECT_EQ(rx, 123);
  EXPECT_EQ(ViewPort_WindowToRoomX(0), 0);
  EXPECT_EQ(ViewPort_WindowToRoomX(40), 0);
  view(0, 0, 0, 320, 240, 0, 0, 320, 240);
  MainWindow.clientWidth = MainWindow.clientHeight = 0;  // minimised
  EXPECT_FALSE(ViewPort_WindowToRoom(0, 10, 10, &rx, &ry));
  ViewPort_Clear(0);
  map(10, 10, &rx, &ry);
  EXPECT_EQ(rx, 10) << "the room scale stays 1";
}

TEST_F(ViewPortTest, LetterboxOffsetsMoveTheRoomOrigin) {
  DisplayState.keepAspect = true;
  // The 640x480 room at height 240 needs a width of 320. The remaining 160 of 480 is split into
  // two bars of 80, so the picture runs from x 80 to 400.
  DisplayState.backBufferWidth = MainWindow.clientWidth = 480;  // wider than 4:3
  int32_t ox, oy;
  Window_LetterboxOffsets(&ox, &oy);
  EXPECT_EQ(ox, 80);
  EXPECT_EQ(oy, 0);
  int32_t l, t, r, b;
  Window_GetLetterbox(&l, &t, &r, &b);
  EXPECT_EQ(l, 80);
  EXPECT_EQ(r, 400);
  EXPECT_EQ(b, 240);
  view(0, 0, 0, 320, 240, 0, 0, 320, 240);
  int32_t rx, ry;
  map(80, 0, &rx, &ry);
  EXPECT_EQ(rx, 0) << "the letterbox edge is room x 0";
}

TEST_F(ViewPortTest, RotatedAndScaledViewsRoundTrip) {
  ViewPort_Set(0, 0, 0, 320, 240, 100, 50, 160, 120, 90, -1, -1);
  int32_t px, py, rx, ry;
  ViewPort_RoomToWindow(0, 180, 110, &px, &py);
  ASSERT_TRUE(ViewPort_WindowToRoom(0, px, py, &rx, &ry));
  // Positions are whole pixels and one room pixel covers two window pixels, so the round trip may
  // be off by one.
  EXPECT_NEAR(rx, 180, 1);
  EXPECT_NEAR(ry, 110, 1);
  ViewPort_Set(0, 0, 0, 320, 240, 100, 50, 160, 120, 0, -1, -1);
  ViewPort_RoomToWindow(0, 180, 110, &px, &py);
  // (180 - 100) * 320 / 160 is 160, and (110 - 50) * 240 / 120 is 120.
  EXPECT_EQ(px, 160);
  EXPECT_EQ(py, 120);
}

}  // namespace
