// The window's requests reach the graphics device's own display state.
#include "window/display_bridge.h"

#include "gfx/display.h"
#include "gfx/texture_table.h"
#include "window/window_fixture.h"

namespace {

// Runs the window's size and full-screen requests against a graphics device opened on the
// fixture's window. SetUp installs the bridge before it creates the device. TearDown shuts the
// device down first and then empties both hook tables, so later tests do not call into it.
class DisplayBridgeTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    DisplayBridge_Install();
    ASSERT_TRUE(GR_D3D_Init_Impl(Platform_MainSdlWindow(), 320, 240, 0));
  }
  void TearDown() override {
    Gfx_Shutdown();
    TextureTable_FreeAll();
    Display_Hooks = DisplayHooks{};
    Display_SetWindowHooks(DisplayWindowHooks{});
    WindowTest::TearDown();
  }
};

TEST_F(DisplayBridgeTest, ASizeRequestResizesTheBackBufferWhenTheCountdownEnds) {
  Window_SetSize(400, 300);
  DisplayBridge_Frame();
  EXPECT_TRUE(DisplayState.deviceAppliesResets);
  EXPECT_EQ(Display_ResetCountdown(), 9) << "the device sees the countdown";
  // The first bridge frame left 9, so nine more bring the count to 0, and the new size is in force
  // by then.
  for (int i = 0; i < 9; ++i) DisplayBridge_Frame();
  EXPECT_EQ(DisplayResetCountdown, 0);
  EXPECT_EQ(Display_SwapChainWidth(), 400);
  EXPECT_EQ(DisplayState.backBufferWidth, Display_GetBackbufferWidth());
  EXPECT_EQ(Window_GetClientWidth(), 400) << "the device placed the window";
}

TEST_F(DisplayBridgeTest, FullScreenGoesToTheDevice) {
  Window_SetFullscreenWanted(true);
  for (int i = 0; i < 10; ++i) DisplayBridge_Frame();
  EXPECT_TRUE(Display_FullscreenWanted());
  // Compared with the device's own answer and not with true, so the case also holds where full
  // screen is not granted.
  EXPECT_EQ(DisplayState.inFullscreen, Display_FullscreenActive());
}

}  // namespace
