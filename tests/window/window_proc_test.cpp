/*
 * Feeds the main window hand-made messages through send(), or SDL events that take effect only
 * once they are pumped, and checks what they leave in the window, input and display state. A new
 * size or a switch to full screen is not carried out at once: it is noted as wanted and starts a
 * countdown of 10, and the change is made when that runs out. Other cases call the window
 * operations directly, for the cursor, colour, size limits and centring. All this state is global,
 * so the tests depend on the fixture resetting it before each one.
 */
#include <thread>

#include "core/error_dialog.h"
#include "gfx/display.h"
#include "platform/error_presenter.h"
#include "window/window_fixture.h"

namespace {

// A right Ctrl sets two codes, the shared 17 and the right-hand 163, but not the left-hand 162,
// and its release must clear both. Alt follows the same pattern with 18 and 164.
TEST_F(WindowTest, RightCtrlRecordsTheSharedAndTheRightHandCode) {
  key(SDL_SCANCODE_RCTRL, SDLK_RCTRL, true);
  pump();
  EXPECT_TRUE(WindowInput.keyHeld[17]);
  EXPECT_TRUE(WindowInput.keyHeld[163]);
  EXPECT_FALSE(WindowInput.keyHeld[162]);
  key(SDL_SCANCODE_RCTRL, SDLK_RCTRL, false);
  pump();
  EXPECT_FALSE(WindowInput.keyHeld[17]);
  EXPECT_FALSE(WindowInput.keyHeld[163]);
  key(SDL_SCANCODE_LALT, SDLK_LALT, true);
  pump();
  EXPECT_TRUE(WindowInput.keyHeld[18]);
  EXPECT_TRUE(WindowInput.keyHeld[164]);
}

TEST_F(WindowTest, WheelMessagesSetTheirFlagAndAZeroDeltaIsNotHandled) {
  struct Case {
    int16_t delta;
    int64_t result;
    bool up, down;
  };
  for (const Case& c : {Case{0, 1, false, false}, Case{120, 0, true, false}, Case{-240, 0, false, true}}) {
    // Cleared for each case, so a flag set by the case before cannot pass for this one.
    WindowInput.wheelUp = WindowInput.wheelDown = 0;
    // The delta travels as a signed 16-bit value in the high word. The cast to uint16_t keeps a
    // negative one, such as -240, from filling the bits above it. A result of 1 means the message
    // was not handled.
    EXPECT_EQ(send(WM_MOUSEWHEEL, uint64_t(uint16_t(c.delta)) << 16), c.result) << c.delta;
    EXPECT_EQ(WindowInput.wheelUp != 0, c.up) << c.delta;
    EXPECT_EQ(WindowInput.wheelDown != 0, c.down) << c.delta;
  }
}

// The count goes up with each press and down with each release: 1, 2, 1, 0. Capture is given back
// only at 0, so a drag with two buttons survives the first release.
TEST_F(WindowTest, CaptureIsKeptUntilTheLastButtonIsUp) {
  send(WM_LBUTTONDOWN, 0, point(10, 10));
  EXPECT_TRUE(WinSys_HasCapture());
  send(WM_RBUTTONDOWN, 0, point(10, 10));
  send(WM_LBUTTONUP, 0, point(10, 10));
  EXPECT_TRUE(WinSys_HasCapture());
  send(WM_RBUTTONUP, 0, point(10, 10));
  EXPECT_FALSE(WinSys_HasCapture());
  EXPECT_EQ(MainWindow.captureCount, 0);
  // A stray release (the press was outside) never drives the count below zero.
  send(WM_MBUTTONUP, 0, point(10, 10));
  EXPECT_EQ(MainWindow.captureCount, 0);
}

TEST_F(WindowTest, AReleaseOutsideTheWindowRecordsANegativePosition) {
  send(WM_LBUTTONDOWN, 0, point(5, 5));
  // point() packs -12 into 16 bits as 0xFFF4. The window procedure must read that back as signed,
  // or the position would become 65524.
  send(WM_LBUTTONUP, 0, point(-12, -3));
  EXPECT_EQ(RawTouchPoints[0].x, -12);
  EXPECT_EQ(RawTouchPoints[0].y, -3);
  send(WM_MOUSEMOVE, 0, point(-40, 70));
  EXPECT_EQ(WindowInput.mouseX, -40);
}

TEST_F(WindowTest, TheFirstRestoreIsSkippedAndLaterSizesAskForAReset) {
  // The first restored size is taken for the window's own start, so it asks for nothing even
  // though 400 x 300 differs from the 320 x 240 it was made with.
  send(WM_SIZE, SIZE_RESTORED, point(400, 300));
  EXPECT_EQ(DisplayResetCountdown, 0);
  EXPECT_FALSE(DisplayState.sizeChangePending);
  send(WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_EQ(DisplayResetCountdown, 0);
  send(WM_SIZE, SIZE_MAXIMIZED, point(800, 600));
  EXPECT_EQ(DisplayResetCountdown, 10);
  EXPECT_EQ(DisplayState.wantedWidth, 800);
  EXPECT_EQ(DisplayState.wantedHeight, 600);
  // A size with a zero side is no size to reset to: both wanted values become -1, the height too,
  // although 600 was given.
  send(WM_SIZE, SIZE_RESTORED, point(0, 600));
  EXPECT_EQ(DisplayState.wantedWidth, -1);
  EXPECT_EQ(DisplayState.wantedHeight, -1);
}

TEST_F(WindowTest, ADragAsksForOneResetWhenItEnds) {
  // This uses up the first restore, which is skipped, so that the sizes of the drag below all
  // count.
  send(WM_SIZE, SIZE_RESTORED, point(320, 240));  // the start-up size
  // SDL reports a user resize as RESIZED then SIZE_CHANGED; the drag ends when the queue is dry.
  for (int w : {330, 340, 350}) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_RESIZED;
    e.window.data1 = w;
    e.window.data2 = 250;
    SDL_PushEvent(&e);
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    SDL_PushEvent(&e);
  }
  WinMsg m;
  int sizes = 0;
  bool ended = false;
  // Messages are taken one at a time instead of through pump(), so the countdown can be checked
  // between them. Six SDL events must come out as three WM_SIZE messages and a closing
  // WM_EXITSIZEMOVE, and only that last one may start the reset.
  while (WinSys_PeekMessage(&m)) {
    if (m.message == WM_SIZE) {
      ++sizes;
      EXPECT_EQ(DisplayResetCountdown, 0) << "a reset before the drag ended";
    }
    ended |= m.message == WM_EXITSIZEMOVE;
    MainWindowProc(m.message, m.wParam, m.lParam);
  }
  EXPECT_EQ(sizes, 3);
  EXPECT_TRUE(ended);
  EXPECT_EQ(DisplayResetCountdown, 10);
  EXPECT_FALSE(MainWindow.sizing);
}

TEST_F(WindowTest, AltEnterTogglesFullScreenOnlyWithTheOption) {
  Window_GameInfo().altEnterOption = false;
  // Alt+Enter arrives as the SC_KEYMENU command with the key code of Enter, 13. The second half
  // sends the real keys, so the translation into this command is covered as well.
  send(WM_SYSCOMMAND, SC_KEYMENU, 13);
  EXPECT_FALSE(DisplayState.fullscreenWanted);
  EXPECT_EQ(DisplayResetCountdown, 0);
  Window_GameInfo().altEnterOption = true;
  key(SDL_SCANCODE_LALT, SDLK_LALT, true);
  key(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
  pump();
  EXPECT_TRUE(DisplayState.fullscreenWanted);
  EXPECT_EQ(DisplayResetCountdown, 10);
}

TEST_F(WindowTest, AltF4AsksToCloseAndEndsTheLoop) {
  // Static, because a lambda that captures nothing cannot change an ordinary local variable. It
  // keeps its value between runs of the test, hence the assignment that follows.
  static bool quit;
  quit = false;
  Window_DeviceHooks.quit = [] { quit = true; };
  key(SDL_SCANCODE_LALT, SDLK_LALT, true);
  key(SDL_SCANCODE_F4, SDLK_F4, true);
  pump();
  EXPECT_TRUE(quit);
  EXPECT_TRUE(WinSys_HasWindow()) << "closing only ends the loop; shutdown destroys the window";
  Window_DeviceHooks.quit = nullptr;
}

TEST_F(WindowTest, ThePumpDoesNothingOnAnotherThread) {
  Window_SetMainThread();
  key(SDL_SCANCODE_A, SDLK_a, true);
  // The join makes sure the other thread's pump is over before the key is checked. The event must
  // still be in the queue, since the pump on this thread finds it afterwards.
  std::thread([] { Window_PumpMessages(); }).join();
  EXPECT_FALSE(WindowInput.keyHeld['A']);
  pump();
  EXPECT_TRUE(WindowInput.keyHeld['A']);
}

TEST_F(WindowTest, LosingTheApplicationClearsKeysAndPausesForOneFrame) {
  keyMsg('A', true);
  send(WM_LBUTTONDOWN, 0, point(1, 1));
  // A wParam of 0 tells the window it is being deactivated, and the same value in the next message
  // says so of the whole application.
  send(WM_ACTIVATE, 0, 0);
  send(WM_ACTIVATEAPP, 0, 0);
  EXPECT_FALSE(WindowInput.keyHeld['A']);
  EXPECT_FALSE(WindowInput.mouseHeld[0]);
  EXPECT_FALSE(MainWindow.focus);
  // The pause is only requested by the message, through the hook the fixture sets. The first tick
  // puts it into effect and the second ends it.
  PlatformServices_Tick();
  EXPECT_TRUE(Platform_IsPaused());
  PlatformServices_Tick();
  EXPECT_FALSE(Platform_IsPaused());
}

TEST_F(WindowTest, AFirstRoomLargerThanTheScreenIsClamped) {
  int32_t sw, sh;
  // The cases are built from the real screen size, so they hold whatever size the driver reports.
  WinSys_ScreenSize(&sw, &sh);
  struct Case {
    uint32_t flags;
    int32_t w, h, wantW, wantH;
  };
  // Without the aspect flag only the side that is too long is cut. With it the other side shrinks
  // by the same factor: a width of 2 x sw is halved to sw, so a height of 100 becomes 50.
  const Case cases[] = {
      {0, sw * 2, 100, sw, 100},
      {kInfoKeepAspect, sw * 2, 100, sw, 50},
      {kInfoKeepAspect, 100, sh * 2, 50, sh},
      {0, 160, 128, 160, 128},
  };
  for (const Case& c : cases) {
    // The limit is for the first window, so each case drops the state of the one before and
    // creates its window anew.
    MainWindow_Reset();
    Window_GameInfo().infoFlags = c.flags;
    Window_CreateMainWindow(c.w, c.h);
    EXPECT_EQ(MainWindow.clientWidth, c.wantW) << c.flags << " " << c.w;
    EXPECT_EQ(MainWindow.clientHeight, c.wantH) << c.flags << " " << c.w;
    // The frame each step draws into is made at the display's window size: a size left at the
    // display's start-up default would draw the room into a frame of another shape and squash it
    // onto the window.
    EXPECT_EQ(Display_GetBackbufferWidth(), c.wantW) << c.flags << " " << c.w;
    EXPECT_EQ(Display_GetBackbufferHeight(), c.wantH) << c.flags << " " << c.w;
  }
}

TEST_F(WindowTest, CursorConstantsSelectTableEntries) {
  Window_SetCursorConstant(-21);
  EXPECT_EQ(MainWindow.cursorShape, 10);
  EXPECT_EQ(Window_GetCursor(), -21);
  Window_SetCursorConstant(-99);  // selects nothing: only the constant is kept
  EXPECT_EQ(MainWindow.cursorShape, 10);
  EXPECT_EQ(Window_GetCursor(), -99);
  // Unlike -99, the constant -1 does select something: it sets the shape itself to -1.
  Window_SetCursorConstant(-1);
  EXPECT_EQ(MainWindow.cursorShape, -1);
}

TEST_F(WindowTest, WindowOperationsFollowTheFullScreenAndSizeRules) {
  EXPECT_EQ(Window_GetClientWidth(), 320);
  Window_SetSize(320, 240);
  EXPECT_EQ(DisplayResetCountdown, 0) << "the current size starts no reset";
  Window_SetSize(400, 300);
  EXPECT_EQ(DisplayResetCountdown, 10);
  // With 1 left the reset falls due on the next frame. Starting again at 10 would let a stream of
  // size changes put it off without end.
  DisplayResetCountdown = 1;
  Window_SetSize(500, 300);
  EXPECT_EQ(DisplayResetCountdown, 1) << "a reset due next frame stays due";
  Window_SetFullscreenWanted(true);
  WinRect before, after;
  WinSys_GetWindowRect(&before);
  // While full screen is wanted a move is ignored, so the left edge must stay where it was.
  Window_SetPosition(5, 5);
  WinSys_GetWindowRect(&after);
  EXPECT_EQ(before.left, after.left);
  Window_SetColourValue(0x00123456);
  EXPECT_EQ(Window_GetColour(), 0x123456u);
  // The window keeps its colour with the top byte set to 0xFF, while the getter gives back only
  // the lower 24 bits.
  EXPECT_EQ(MainWindow.colour, 0xFF123456u);
}

TEST_F(WindowTest, WithoutADeviceTheWindowCarriesOutItsOwnRequests) {
  Window_SetSize(400, 300);
  // Nine calls take the countdown from 10 to 1 and change nothing; the tenth carries the request
  // out.
  for (int i = 0; i < 9; ++i) Window_ApplyDisplayRequests();
  EXPECT_EQ(MainWindow.clientWidth, 320) << "not before the countdown ends";
  Window_ApplyDisplayRequests();
  EXPECT_EQ(DisplayResetCountdown, 0);
  EXPECT_EQ(Window_GetClientWidth(), 400);
  EXPECT_EQ(MainWindow.clientHeight, 300);
  EXPECT_EQ(DisplayState.backBufferWidth, 400);
  Window_SetFullscreenWanted(true);
  for (int i = 0; i < 10; ++i) Window_ApplyDisplayRequests();
  EXPECT_TRUE(DisplayState.inFullscreen);
  // Going to full screen keeps the windowed width, so there is a size to return to.
  EXPECT_EQ(MainWindow.restoreWidth, 400);
  DisplayState.deviceAppliesResets = true;
  Window_SetFullscreenWanted(false);
  for (int i = 0; i < 10; ++i) Window_ApplyDisplayRequests();
  EXPECT_EQ(DisplayResetCountdown, 10) << "a device that resets itself counts down alone";
}

}  // namespace

namespace {

TEST_F(WindowTest, SizeLimitsReachTheMinMaxQueryWithTheFrameAdded) {
  Window_SetMinWidth(200);
  Window_SetMaxHeight(500);
  Window_SetMaxWidth(-1);
  WinMinMaxInfo mm;
  // lParam carries the address of mm, and the handler writes its answer there.
  send(WM_GETMINMAXINFO, 0, reinterpret_cast<int64_t>(&mm));
  WinRect outer;
  ASSERT_TRUE(WinSys_GetWindowRect(&outer));
  // The limits are set for the client area, but the query is about the whole window. The frame,
  // the outer size less the client size, is therefore added: a frame 16 wide would turn 200 into
  // 216.
  EXPECT_EQ(mm.minTrackWidth, 200 + outer.width() - MainWindow.clientWidth);
  EXPECT_EQ(mm.maxTrackHeight, 500 + outer.height() - MainWindow.clientHeight);
  EXPECT_EQ(mm.maxTrackWidth, 0) << "a limit of -1 is no limit";
  EXPECT_EQ(mm.minTrackHeight, 0);
}

TEST_F(WindowTest, TheCodeErrorDialogWithNoDisplayAnswersAbort) {
  ErrorDialogPresenter& p = Platform_ErrorPresenter();
  ASSERT_TRUE(p.Open(true));
  p.SetEditText("boom");
  // No one presses a button here, so the presenter has to give an answer by itself.
  EXPECT_EQ(p.NextCommand(), kErrorDlgAbort);
  p.SetClipboardText("copied");
  EXPECT_EQ(WinSys_ClipboardText(), "copied");
}

}  // namespace

namespace {

int32_t smallDisplayWidth() {
  return 640;
}
int32_t smallDisplayHeight() {
  return 360;
}

// Centring in the first step, before any frame has read the display back: the display's own size
// counts, not the start-up 640 x 480 (a window of the native 160 x 128 starts no reset that
// would place it again).
TEST_F(WindowTest, CentringUsesTheDisplaysOwnSizeBeforeTheFirstFrameReadsItBack) {
  const DisplayHooks saved = Display_Hooks;
  Display_Hooks.displayWidth = smallDisplayWidth;
  Display_Hooks.displayHeight = smallDisplayHeight;
  // The stored size is made wrong on purpose: it says 480 high where the hook says 360. The widths
  // agree, so only the top edge shows which of the two was used.
  DisplayState.displayWidth = 640, DisplayState.displayHeight = 480;
  WinRect outer;
  ASSERT_TRUE(WinSys_GetWindowRect(&outer));
  const int32_t w = outer.width(), h = outer.height();
  Window_Center();
  ASSERT_TRUE(WinSys_GetWindowRect(&outer));
  Display_Hooks = saved;
  EXPECT_EQ(outer.left, (640 - w) / 2);
  EXPECT_EQ(outer.top, (360 - h) / 2);
  EXPECT_EQ(outer.width(), w) << "the size stays";
}

}  // namespace
