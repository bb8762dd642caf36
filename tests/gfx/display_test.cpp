#include <gtest/gtest.h>

#include "gfx_fixture.h"

#include "core/clock.h"
#include "gfx/gl/gl_api.h"
#include "gfx/texture_table.h"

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

TEST_F(GfxTest, TheRefreshRateFollowsTheCompositorAndTheMonitor) {
  static int32_t composition, current, monitor;
  composition = 60, current = 60, monitor = 0;
  DisplayWindowHooks h;
  h.compositionRate = [] { return composition; };
  h.frequency = [] { return current; };
  h.monitor = [] { return monitor; };
  Display_SetWindowHooks(h);
  struct Case {
    int32_t composition, current;
    float want;
  } cases[] = {
      {60, 60, 60},        // the same
      {60, 59, 59},        // more than 1% below the compositor: the monitor's
      {60, 144, 60},       // above the compositor: never
      {75, 0, 75},         // the monitor unknown: the compositor's
      {0, 50, 50},         // the compositor unknown: the rate so far against the monitor
      {0, 0, 50},          // neither: as it was
      {120, 119, 120},     // within 1%: kept
  };
  for (const Case& c : cases) {
    composition = c.composition, current = c.current;
    Display_UpdateRefreshRate();
    EXPECT_FLOAT_EQ(Display_RefreshRate(), c.want) << c.composition << " / " << c.current;
  }
  // Falling back to sleep timing lasts until the window is on another monitor.
  CapturedConsole log;
  Display_SetFrameTiming(100, 1);
  Display_WaitForVsync();  // a frame that ends now, so the next one is not late
  EXPECT_FALSE(Display_WaitForVsync());
  EXPECT_TRUE(Display_SleepTimingFallback());
  Display_UpdateRefreshRate();
  EXPECT_TRUE(Display_SleepTimingFallback());
  monitor = 1;
  Display_UpdateRefreshRate();
  EXPECT_FALSE(Display_SleepTimingFallback());
  Display_SetWindowHooks(DisplayWindowHooks{});
  Display_FollowFrameLoop();
}

// Vertical-blank waits through a scripted output: quick waits keep vsync pacing; ten slow ones in
// the window switch to sleep pacing exactly once.
TEST_F(GfxTest, VblankWaitStatisticsDecideTheFallback) {
  static int32_t display, monitor;
  static int waits;
  static bool slow;
  display = 0, monitor = 0, waits = 0, slow = false;
  DisplayWindowHooks h;
  h.compositionRate = [] { return 250; };  // a 4 ms refresh period keeps the test short
  h.frequency = [] { return 250; };
  h.monitor = [] { return monitor; };
  Display_SetWindowHooks(h);
  Display_UpdateRefreshRate();
  GpuOutputSource source;
  source.containing = [] { return display; };
  source.waitForVBlank = [](int32_t) {
    ++waits;
    if (slow) Clock_Wait(6000);
  };
  Gpu_SetOutputSource(source);
  CapturedConsole log;
  Display_SetFrameTiming(125, 1);
  for (int frame = 0; frame < 20; ++frame) Display_WaitForVsync();
  EXPECT_GT(waits, 0);
  EXPECT_FALSE(Display_SleepTimingFallback());
  // A monitor change starts the statistics afresh, so exactly ten slow waits count.
  monitor = 1;
  Display_UpdateRefreshRate();
  slow = true;
  waits = 0;
  for (int frame = 0; frame < 100 && !Display_SleepTimingFallback(); ++frame) Display_WaitForVsync();
  EXPECT_TRUE(Display_SleepTimingFallback());
  EXPECT_EQ(waits, 10);
  EXPECT_EQ(log.Count("Vsync wait times out of bounds - reverting to sleep based timing\n"), 1);
  EXPECT_EQ(log.Count("Vsync timing not supported"), 0);
  // A window on no display: no output to wait on.
  monitor = 2;
  Display_UpdateRefreshRate();
  EXPECT_FALSE(Display_SleepTimingFallback());
  display = -1;
  waits = 0;
  Display_SetFrameTiming(20, 1);  // the last frame ended just now: this one is not late
  EXPECT_FALSE(Display_WaitForVsync());
  EXPECT_EQ(waits, 0);
  EXPECT_TRUE(Display_SleepTimingFallback());
  EXPECT_EQ(log.Count("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n"),
            1);
  Gpu_SetOutputSource(GpuOutputSource{});
  Display_SetWindowHooks(DisplayWindowHooks{});
  Display_FollowFrameLoop();
}

// A context lost to a reset is reported by the present, and the device is made again: textures
// come back from their pixels and draw as before.
TEST_F(GfxTest, AContextLostToAResetIsMadeAgainAndItsTexturesDrawAgain) {
  const int32_t tex = MakeTexture(2, 2, std::vector<uint32_t>(4, 0xFF0000FFu));
  static int asked;
  asked = 0;
  gl.glGetGraphicsResetStatus = []() -> GLenum {
    ++asked;
    return GL_UNKNOWN_CONTEXT_RESET;
  };
  Display_EndFrame_Impl(true);
  EXPECT_EQ(asked, 1);
  ASSERT_NE(GR_D3D_Device, nullptr);
  ASSERT_NE(gl.glGetGraphicsResetStatus, nullptr);
  EXPECT_EQ(gl.glGetGraphicsResetStatus(), GLenum(GL_NO_ERROR)) << "the new context's own entry point";
  EXPECT_EQ(asked, 1);
  Display_BeginFrame_Impl();
  Gfx_Clear(0, 1.0f, 0, 3);
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  DrawTextured(TextureTable_GetDeviceTexture(tex), 0, 0, 8, 8, 0xFFFFFFFFu, 1, 1);
  VertexBatch_Flush();
  EXPECT_EQ(Pixel(3, 3), 0xFF0000FFu);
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
