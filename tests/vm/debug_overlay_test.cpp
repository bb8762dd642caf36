// The debug overlay: the timing markers a frame collects, the taps that open and work its panel,
// its bitmap text, and its picture drawn on the headless device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/debug_markers.h"
#include "draw/draw_state.h"
#include "draw/gfx_bridge.h"
#include "gfx/display.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "script/builtins_debug.h"
#include "support/golden.h"
#include "vm/debug_overlay.h"
#include "window/input_state.h"
#include "window/virtual_buttons.h"
#include "world/game_header.h"
#include "world/room.h"

namespace {

class Markers : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock_SetBackend(&clock);
    DebugOverlay_ResetMarkers();
  }
  void TearDown() override {
    Clock_SetBackend(nullptr);
    DebugOverlay_ResetMarkers();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < DebugMarkers.count; ++i) out.emplace_back(DebugMarkers.markers[i].name);
    return out;
  }
  ManualClock clock{5000000, 0};
};

TEST_F(Markers, TheFirstMarkerBeginsTheFrameUnderTotalAndTheRateComesFromTotal) {
  DebugOverlay_PushMarker(kMarkerUpdate, "Update");
  clock.Advance(10000);
  DebugOverlay_PushMarker(kMarkerText, "Text");
  clock.Advance(5000);
  DebugOverlay_PopMarker();
  DebugOverlay_PopMarker();
  clock.Advance(18333);
  DebugOverlay_CloseMarkers();
  ASSERT_EQ(names(), (std::vector<std::string>{"Total", "Update", "Text"}));
  const DebugMarker* m = DebugMarkers.markers;
  EXPECT_EQ(m[0].end - m[0].start, 33333);
  EXPECT_EQ(m[1].end - m[1].start, 15000);
  EXPECT_EQ(m[2].start - DebugMarkers.frameStart, 10000);
  EXPECT_FLOAT_EQ(DebugOverlay_RealFrameRate(), 1000000.0f / 33333.0f);
  EXPECT_EQ(static_cast<int32_t>(DebugOverlay_RealFrameRate()), 30);
  EXPECT_EQ(DebugOverlay_FrameCounter(), 1u);

  // The display's frame begin starts over; the previous rate is kept for the frame-rate line.
  DebugOverlay_EndFrame();
  DebugOverlay_BeginFrame();
  clock.Advance(20000);
  DebugOverlay_CloseMarkers();
  EXPECT_EQ(names(), std::vector<std::string>{"Total"});
  EXPECT_FLOAT_EQ(DebugMarkers.previousFps, 1000000.0f / 33333.0f);
  EXPECT_FLOAT_EQ(DebugOverlay_RealFrameRate(), 50.0f);
  EXPECT_EQ(DebugOverlay_FrameCounter(), 2u);
}

TEST_F(Markers, OverflowUnbalancedPopsAndOpenStagesAtTheEnd) {
  DebugOverlay_BeginFrame();
  // Popping more than was pushed does nothing; "Total" stays open.
  DebugOverlay_PopMarker();
  DebugOverlay_PopMarker();
  EXPECT_EQ(DebugMarkers.depth, 0);
  DebugOverlay_BeginFrame();
  for (int32_t i = 1; i < kDebugMarkerMax; ++i) {
    DebugOverlay_PushMarker(kMarkerDraw, "Draw");
    DebugOverlay_PopMarker();
  }
  EXPECT_EQ(DebugMarkers.count, kDebugMarkerMax);
  // The 1025th is ignored, and its pop closes the marker below it ("Total").
  DebugOverlay_PushMarker(kMarkerText, "Text");
  EXPECT_EQ(DebugMarkers.count, kDebugMarkerMax);
  clock.Advance(700);
  DebugOverlay_PopMarker();
  EXPECT_EQ(DebugMarkers.markers[0].end - DebugMarkers.markers[0].start, 700);
  EXPECT_EQ(DebugMarkers.depth, 0);

  // A stage left open (a step that returned early) is closed at the end with "Total" under it.
  DebugOverlay_BeginFrame();
  DebugOverlay_PushMarker(kMarkerUpdate, "Update");
  clock.Advance(4000);
  DebugOverlay_CloseMarkers();
  EXPECT_EQ(DebugMarkers.markers[1].end - DebugMarkers.markers[1].start, 4000);
  EXPECT_EQ(DebugMarkers.markers[0].end - DebugMarkers.markers[0].start, 4000);
  EXPECT_FLOAT_EQ(DebugOverlay_RealFrameRate(), 250.0f);
  // A frame the clock did not see pass reads as one microsecond.
  DebugOverlay_BeginFrame();
  DebugOverlay_CloseMarkers();
  EXPECT_FLOAT_EQ(DebugOverlay_RealFrameRate(), 1000000.0f);
}

TEST(DebugFont, AdvancesTabsWidthsAndTheLineHeight) {
  // Without a device nothing is drawn, but the pen moves the same.
  EXPECT_EQ(DebugFont_DrawText(0, 0, 1, 1, 0xFFFFFFFF, "0", -1), 11);
  EXPECT_EQ(DebugFont_DrawText(0, 0, 2, 1, 0xFFFFFFFF, "A a", -1), 2 * (11 + 7 + 9));
  // "60fps" is 5 glyphs wide (54 pixels); each tab goes on to the next multiple of 64.
  EXPECT_EQ(DebugTextWidth("60fps", 5), 11 + 11 + 9 + 9 + 9);
  EXPECT_EQ(DebugFont_DrawText(0, 0, 1, 1, 0xFFFFFFFF, "60fps\t\t(4)", -1), 128 + DebugTextWidth("(4)", 3));
  EXPECT_EQ(DebugFont_DrawText(70.75f, 0, 1, 1, 0xFFFFFFFF, "\t", -1), 128 - 70);
  // At most n characters; codes past 136 and control characters have no glyph.
  EXPECT_EQ(DebugFont_DrawText(0, 0, 1, 1, 0xFFFFFFFF, "0000", 2), 22);
  EXPECT_EQ(DebugTextWidth("\x01\xC3\xA9", -1), 0);
  EXPECT_EQ(DebugOverlay_DrawTextOutlined(0, 0, 0xFF000000, 0xFFFFFFFF, "%d", 7), 11 + 2);
  DebugOverlay_Init();
  EXPECT_EQ(DebugOverlay_LineHeight(), 13 + 2);
}

// Taps on the window's 10 x 10 grid; the headless display's back buffer is 640 x 480.
class Taps : public ::testing::Test {
 protected:
  void SetUp() override {
    DebugOverlay_Reset();
    DebugOverlayFlags = 0;
    DebugOverlay_WindowSize(&w, &h);
    ASSERT_GT(w, 100);
  }
  void TearDown() override {
    DebugOverlay_Reset();
    DebugOverlayFlags = 0;
  }
  // The centre of a grid cell.
  void cell(int32_t column, int32_t row) {
    DebugOverlay_Tap((float(column) + 0.5f) * float(w) / 10, (float(row) + 0.5f) * float(h) / 10);
  }
  void sequence(int32_t which) {
    int32_t n = 0;
    const DebugOverlayTapTarget* s = DebugOverlay_TapSequence(which, &n);
    for (int32_t i = 0; i < n; ++i) cell(s[i].column, s[i].row);
  }
  int32_t w = 0, h = 0;
};

TEST_F(Taps, TheFirstSequenceOpensThePanelAndTheSecondItsSettings) {
  int32_t n = 0;
  const DebugOverlayTapTarget* first = DebugOverlay_TapSequence(0, &n);
  ASSERT_EQ(n, 7);
  for (int32_t i = 0; i < n - 1; ++i) cell(first[i].column, first[i].row);
  EXPECT_EQ(DebugOverlay_TapCounter(), n - 1);
  EXPECT_EQ(DebugOverlayFlags, 0u);
  cell(first[n - 1].column, first[n - 1].row);
  EXPECT_EQ(DebugOverlayFlags, kOverlayPanel);
  EXPECT_EQ(DebugOverlay_TapCounter(), 0);
  EXPECT_EQ(DebugOverlay_TapSequence(1, &n)[0].column, 5);
  EXPECT_EQ(n, 8);
  sequence(1);
  EXPECT_EQ(DebugOverlayFlags, kOverlayPanel | kOverlaySettings);
}

TEST_F(Taps, AWrongTapStartsOverAndATapOutsideTheWindowIsIgnored) {
  int32_t n = 0;
  const DebugOverlayTapTarget* first = DebugOverlay_TapSequence(0, &n);
  cell(first[0].column, first[0].row);
  cell(first[1].column, first[1].row);
  EXPECT_EQ(DebugOverlay_TapCounter(), 2);
  DebugOverlay_Tap(-5, 10);
  DebugOverlay_Tap(float(w) + 3, 10);
  DebugOverlay_Tap(10, float(h) * 2);
  EXPECT_EQ(DebugOverlay_TapCounter(), 2);
  cell(5, 5);  // nowhere near the third target
  EXPECT_EQ(DebugOverlay_TapCounter(), 0);
  EXPECT_EQ(DebugOverlayFlags, 0u);
}

TEST_F(Taps, TheSettingsLinesToggleTheirFlagsAndCloseShutsThePanel) {
  struct Case {
    float x, y;
    uint32_t before, after;
  } cases[] = {
      {20, 15, kOverlayPanel | kOverlaySettings, kOverlayPanel | kOverlaySettings | kOverlayTiming},
      {20, 15, kOverlayPanel | kOverlaySettings | kOverlayTiming, kOverlayPanel | kOverlaySettings},
      {20, 35, kOverlayPanel | kOverlaySettings, kOverlayPanel | kOverlaySettings | kOverlayAudio},
      {73, 45, kOverlayPanel | kOverlaySettings | kOverlayAudio, kOverlayPanel | kOverlaySettings},
      {74, 15, kOverlayPanel | kOverlaySettings, kOverlayPanel | kOverlaySettings},
      {20, 28, kOverlayPanel | kOverlaySettings, kOverlayPanel | kOverlaySettings},
      // "CLOSE": strictly inside (width - 80, width - 16), y 81 to 95.
      {-50, 88, kOverlayPanel | kOverlaySettings | kOverlayTiming, kOverlayTiming},
      {-80, 88, kOverlayPanel | kOverlaySettings, kOverlayPanel | kOverlaySettings},
      {-50, 96, kOverlayPanel, kOverlayPanel},
  };
  for (const Case& c : cases) {
    DebugOverlayFlags = c.before;
    DebugOverlay_Tap(c.x < 0 ? float(w) + c.x : c.x, c.y);
    EXPECT_EQ(DebugOverlayFlags, c.after) << c.x << ", " << c.y;
  }
}

TEST_F(Taps, TheFramesReleaseIsScaledFromTheWindowToTheRoom) {
  CGameRoom room;
  room.width = w / 2, room.height = h / 2;
  CGameRoom* keep = CurrentRoom;
  CurrentRoom = &room;
  DebugOverlayFlags = kOverlayPanel | kOverlaySettings;
  // A release at window (40, 30) is room (20, 15): the frame-rate line's switch.
  Input.mouseX[0] = 40, Input.mouseY[0] = 30;
  Input.mouseReleased[0][0] = 1;  // the left button
  DebugOverlay_Render();
  EXPECT_EQ(DebugOverlayFlags, kOverlayPanel | kOverlaySettings | kOverlayTiming);
  Input.mouseReleased[0][0] = 0;
  DebugOverlay_Render();
  EXPECT_EQ(DebugOverlayFlags, kOverlayPanel | kOverlaySettings | kOverlayTiming);
  CurrentRoom = keep;
}

// The overlay drawn on the headless device over a dark blue frame.
class OverlayPicture : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 480, kH = 112;
  void SetUp() override {
    Clock_SetBackend(&clock);
    DebugOverlay_ResetMarkers();
    DebugOverlay_Reset();
    DebugOverlay_Install();
    Display_SetWindowSize(kW, kH);
    ASSERT_TRUE(GR_D3D_Init_Impl(nullptr, kW, kH, 0));
    GameHeader_Mutable().present = true;
    GameHeader_Mutable().gameName = "Tidal";
    GameOptions().versionMajor = 2, GameOptions().versionMinor = 7;
  }
  void TearDown() override {
    Display_SetOverlayHooks(DisplayOverlayHooks{});
    DebugOverlay_FrameBeginHook = nullptr;
    Gfx_Shutdown();
    TextureTable_FreeAll();
    Clock_SetBackend(nullptr);
    DebugOverlay_ResetMarkers();
    DebugOverlayFlags = 0;
    GameHeader_Mutable() = GameHeaderInfo{};
    GameOptions().versionMajor = GameOptions().versionMinor = 0;
  }
  // One frame of 20 ms, then one with the stages of a step: 33333 us, half the budget.
  void frames() {
    Display_BeginFrame_Impl();
    clock.Advance(20000);
    Display_EndScene();
    Display_BeginFrame_Impl();
    Gfx_Clear(0xFF402000u, 1.0f, 0, 3);
    auto stage = [&](uint32_t colour, const char* name, int64_t us) {
      DebugOverlay_PushMarker(colour, name);
      clock.Advance(us);
      DebugOverlay_PopMarker();
    };
    stage(kMarkerIoVexa, "IO&Vexa", 2000);
    stage(kMarkerUpdate, "Update", 8000);
    DebugOverlay_PushMarker(kMarkerDraw, "Draw");
    clock.Advance(3000);
    stage(kMarkerText, "Text", 4000);
    clock.Advance(3000);
    DebugOverlay_PopMarker();
    stage(kMarkerScroll, "Scroll", 2000);
    stage(kMarkerCollector, "Garbage Collector", 1000);
    clock.Advance(10333);
    // Read before the scene ends: the overlay draws into the frame just before the flush.
    Display_EndScene();
  }
  ManualClock clock{9000000, 0};
};

TEST_F(OverlayPicture, TimingBarsAndTheFrameRateLine) {
  DebugOverlayFlags = kOverlayTiming;
  frames();
  EXPECT_EQ(static_cast<int32_t>(DebugOverlay_RealFrameRate()), 30);
  std::vector<uint32_t> px = Golden_ReadFrame(kW, kH);
  // "Total" reaches half the window; past it the frame is untouched. The stage bars lie over it.
  auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * kW + size_t(x)]; };
  EXPECT_EQ(at(kW / 2 - 3, 15), kMarkerTotal);
  EXPECT_EQ(at(kW / 2 + 3, 15), 0xFF402000u);
  EXPECT_EQ(at(int32_t(6000 * kW / kOverlayFrameBudget), 15), kMarkerUpdate);
  EXPECT_TRUE(Golden_Match(px, kW, kH, "vm", "overlay_timing", 2));
}

TEST_F(OverlayPicture, InformationPanelWithItsSettingsLines) {
  DebugOverlayFlags = kOverlayPanel | kOverlaySettings | kOverlayTiming;
  frames();
  EXPECT_TRUE(Golden_Match(Golden_ReadFrame(kW, kH), kW, kH, "vm", "overlay_panel", 2));
}

// The virtual buttons draw through the overlay's window-pixel state whatever view the game left.
TEST_F(OverlayPicture, VirtualButtonsDrawInWindowPixelsAndTheGamesViewComesBack) {
  Draw_InstallDevice();
  DrawState_Init();
  IO_InitState();
  VirtualButton& b = Input.virtualButtons[0];
  b.x = 10, b.y = 20, b.right = 30, b.bottom = 40, b.flags = 3;
  Display_BeginFrame_Impl();
  Gfx_Clear(0xFF000000u, 1.0f, 0, 3);
  Gfx_SetViewArea(100, 100, 50, 50, 30);
  float before[16], after[16];
  Gfx_GetMatrix(0, before);
  IO_DrawVirtualButtons();
  Gfx_GetMatrix(0, after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
  const std::vector<uint32_t> px = Golden_ReadFrame(kW, kH);
  auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * kW + size_t(x)]; };
  EXPECT_EQ(at(11, 21), 0xFFFFFFFFu);
  EXPECT_EQ(at(29, 39), 0xFFFFFFFFu);
  EXPECT_EQ(at(31, 30), 0xFF000000u);
  EXPECT_EQ(at(20, 41), 0xFF000000u);
  Display_EndScene();
  IO_ShutdownState();
}

}  // namespace
