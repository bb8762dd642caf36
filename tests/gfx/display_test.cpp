#include <gtest/gtest.h>

#include "gfx_fixture.h"

namespace {

TEST_F(GfxTest, HeadlessVsyncTimingFallsBackToSleepTimingOnce) {
  Display_SetFrameTiming(60, 0);
  EXPECT_TRUE(Display_WaitForVsync());  // multiple 0: no wait
  EXPECT_FALSE(Display_SleepTimingFallback());
  CapturedConsole log;
  Display_SetFrameTiming(1000, 1);
  EXPECT_FALSE(Display_WaitForVsync());
  EXPECT_TRUE(Display_SleepTimingFallback());
  EXPECT_FALSE(Display_PacesFrames_Impl());
  Display_EndFrame_Impl(true);
  Display_BeginFrame_Impl();
  EXPECT_EQ(log.Count("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n"),
            1);
  // Applying a window size clears the fallback.
  Display_ApplyWindowSize();
  EXPECT_FALSE(Display_SleepTimingFallback());
  Display_FollowFrameLoop();
}

TEST_F(GfxTest, AWindowSizeIsAppliedAtTheResetAndLimitsTheRenderSize) {
  Display_SetPendingSize(24, 20);
  Display_ApplyWindowSize();
  EXPECT_EQ(Display_SwapChainWidth(), 24);
  EXPECT_EQ(Display_GetBackbufferHeight(), 20);
  EXPECT_EQ(FrameTarget->width, 24);
  int32_t w = 0, h = 0;
  Gfx_GetRenderSize(&w, &h);
  EXPECT_EQ(w, 24);
  Display_ResizeBackbuffer(100, 100);  // limited to the window size
  Gfx_GetRenderSize(&w, &h);
  EXPECT_EQ(h, 20);
  Display_LastWindowedSize(&w, &h);
  EXPECT_EQ(w, 24);
  Display_SetPendingSize(kW, kH);
  Display_ApplyWindowSize();
}

TEST_F(GfxTest, APresentWhileTheResetCountdownIsOneNeitherWaitsNorPresents) {
  Display_ResetCountdown() = 1;
  Display_SetFrameTiming(60, 1);
  EXPECT_FALSE(Display_WaitForVsync());
  EXPECT_FALSE(Display_SleepTimingFallback());
  Display_ResetCountdown() = 0;
  Display_FollowFrameLoop();
}

TEST_F(GfxTest, AntialiasLevelsNeedABitTheDeviceSupports) {
  uint32_t mask = Display_MultisampleMask();
  for (int32_t level : {1, 2, 3, 4, 8, 16, 0x104}) {
    Display_SetAntialias(level);
    int32_t want = ((level & 0xFF) && ((uint32_t(level & 0xFF) & mask & 0x1E) != 0)) ? (level & 0xFF) : 0;
    EXPECT_EQ(Display_AntialiasLevel(), want) << level;
  }
  Display_SetAntialias(0);
}

TEST(DisplayQueries, BeforeTheSwapChainTheDisplayIs640Wide) {
  EXPECT_EQ(Display_GetWidth(), 640);
  EXPECT_TRUE(Gfx_ShadersSupported());
}

}  // namespace
