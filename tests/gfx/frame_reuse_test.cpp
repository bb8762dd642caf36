// A frame that would change nothing is shown again without running its commands; every other
// frame runs, and what it shows is what running each command when called would show.
#include <gtest/gtest.h>

#include <functional>

#include "gfx/device_state.h"
#include "gfx/gpu.h"
#include "gfx/texture_table.h"
#include "gfx/view.h"
#include "gfx_fixture.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u, kGreen = 0xFF00FF00u;

class FrameReuseTest : public GfxTest {
 protected:
  // Runs one frame and then shown (which reads what it showed: between frames, so the next
  // frame has run nothing yet); the frame's pass counts.
  GpuPassCounts RunFrame(const std::function<void()>& body, const std::function<void()>& shown) {
    body();
    Display_EndFrame_Impl(true);
    const GpuPassCounts counts = Display_LastFrameCounts();
    if (shown) shown();
    Display_BeginFrame_Impl();
    return counts;
  }
  // Frames 0..n-1 of frame(k), run twice: compared with the one before as the engine runs them
  // (pass 0), and each run whole (pass 1). What each frame showed, and its counts.
  struct BothWays {
    std::vector<std::vector<uint32_t>> seen[2];
    std::vector<GpuPassCounts> counts[2];
  };
  BothWays RunBothWays(int n, const std::function<std::function<void()>(int)>& frame) {
    struct Restore {
      ~Restore() { Gpu_CompareFrames(true); }
    } restore;
    BothWays b;
    for (int pass = 0; pass < 2; ++pass) {
      Gpu_CompareFrames(pass == 0);
      for (int k = 0; k < n; ++k) {
        std::vector<uint32_t> shown;
        b.counts[pass].push_back(RunFrame(frame(k), [&] { shown = ReadFrame(); }));
        b.seen[pass].push_back(std::move(shown));
      }
    }
    return b;
  }
  // True when the frame was shown again unrun.
  bool Frame(const std::function<void()>& body, const std::function<void()>& shown = {}) {
    return RunFrame(body, shown).framesReused == 1;
  }
  static void ClearFrame() { Gfx_Clear(kBlack, 1.0f, 0, 3); }
  static int32_t NewSurface() { return TextureTable_AddRenderTarget(8, 8, true, false, kTexFormatRGBA); }
  // Clears an 8 x 8 surface to clear, then fills its columns up to right with colour.
  static void Paint(DeviceTexture* s, uint32_t clear, float right = 0, uint32_t colour = 0) {
    ASSERT_TRUE(RenderTarget_Push());
    RenderTarget_Set(0, s);
    Gfx_Clear(clear, 1.0f, 0, 1);
    if (right > 0) DrawRect(0, 0, right, 8, colour), VertexBatch_Flush();
    RenderTarget_Pop();
  }
};

TEST_F(FrameReuseTest, AFrameThatDrawsWhatTheLastDrewIsShownAgainUnrun) {
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  auto still = [] {
    ClearFrame();
    DrawRect(4, 4, 12, 12, kRed);
  };
  for (int i = 0; i < 3; ++i) Frame(still);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Frame(still)) << "frame " << i;
  EXPECT_TRUE(Frame(still, [this] {
    EXPECT_EQ(Pixel(8, 8), kRed);
    EXPECT_EQ(Pixel(20, 20), kBlack);
  }));
  // Anything that differs runs: here one vertex.
  EXPECT_FALSE(Frame(
      [] {
        ClearFrame();
        DrawRect(4, 4, 13, 12, kRed);
      },
      [this] { EXPECT_EQ(Pixel(12, 8), kRed); }));
  // A read in the middle of a frame runs what came before it, so that frame runs too.
  EXPECT_FALSE(Frame([this] {
    ClearFrame();
    DrawRect(4, 4, 13, 12, kRed);
    VertexBatch_Flush();
    EXPECT_EQ(Pixel(12, 8), kRed);
    DrawRect(0, 0, 2, 2, kBlue);
  }));
  EXPECT_EQ(Pixel(1, 1), kBlue);
}

// A frame begins with the state the last one left, but what it sets before its first draw is
// not read from there: two frames that differ only in that (where the last frame's final draw
// left the vertex buffer) do the same, and the second is shown again unrun.
TEST_F(FrameReuseTest, AFrameThatSetsWhatTheLastLeftBeforeDrawingIsShownAgainUnrun) {
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  auto twoBars = [] {
    ClearFrame();
    DrawRect(0, 0, 8, 8, kRed);
    VertexBatch_Flush();
    DrawRect(8, 0, 16, 8, kBlue);
  };
  auto oneBar = [] {
    ClearFrame();
    DrawRect(0, 0, 8, 8, kRed);
  };
  for (int i = 0; i < 3; ++i) Frame(twoBars);
  EXPECT_FALSE(Frame(oneBar, [this] { EXPECT_EQ(Pixel(12, 4), kBlack); }));
  EXPECT_TRUE(Frame(oneBar, [this] {
    EXPECT_EQ(Pixel(4, 4), kRed);
    EXPECT_EQ(Pixel(12, 4), kBlack);
  }));
  EXPECT_FALSE(Frame(twoBars, [this] { EXPECT_EQ(Pixel(12, 4), kBlue); }));
}

// The frame that changes rooms presents nothing: its scene begins and ends, and the room's first
// frame begins it again. What it recorded runs with that frame, whose bindings set twice are
// recorded once, so the frame after a room change compares like any other; draws it made still
// show.
TEST_F(FrameReuseTest, AFrameAfterOneThatPresentedNothingIsComparedAndShowsItsDraws) {
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  auto still = [] {
    ClearFrame();
    DrawRect(4, 4, 12, 12, kRed);
  };
  auto unpresented = [](const std::function<void()>& body) {
    body();
    Display_EndFrame_Impl(false);
    EXPECT_EQ(Display_LastFrameCounts().draws, 0u) << "ran before the next frame";
    Display_BeginFrame_Impl();
  };
  for (int i = 0; i < 3; ++i) Frame(still);
  unpresented([] {});
  EXPECT_TRUE(Frame(still, [this] { EXPECT_EQ(Pixel(8, 8), kRed); }));

  // A surface painted in the frame that presented nothing is shown by the frame after it.
  DeviceTexture* s = TextureTable_GetDeviceTexture(NewSurface());
  Paint(s, kBlue);
  auto showSurface = [s] {
    ClearFrame();
    DrawTextured(s, 0, 0, 8, 8);
  };
  for (int i = 0; i < 3; ++i) Frame(showSurface);
  unpresented([s] { Paint(s, kGreen, 4, kRed); });
  const GpuPassCounts counts = RunFrame(showSurface, [this] {
    EXPECT_EQ(Pixel(2, 4), kRed);
    EXPECT_EQ(Pixel(6, 4), kGreen);
  });
  EXPECT_EQ(counts.framesReused, 0u);
  EXPECT_GE(counts.draws, 2u) << "the paint runs with this frame";
  // Two such frames in a row run each: the second runs what the first recorded.
  unpresented([] {});
  Display_EndFrame_Impl(false);
  EXPECT_EQ(Display_LastFrameCounts().framesReused, 0u);
  Display_BeginFrame_Impl();
  EXPECT_FALSE(Frame(showSurface, [this] { EXPECT_EQ(Pixel(2, 4), kRed); }));

  // A surface the frame that presented nothing drew with, freed before the next frame while that
  // frame's recording still names it: what names it runs first, and the next frame shows it drew.
  int32_t gone = -1;
  unpresented([&] {
    ClearFrame();
    gone = NewSurface();
    DeviceTexture* g = TextureTable_GetDeviceTexture(gone);
    Paint(g, kGreen, 4, kBlue);
    DrawTextured(g, 0, 0, 8, 8);
    VertexBatch_Flush();
  });
  TextureTable_Free(gone);
  EXPECT_FALSE(Frame([] { DrawRect(8, 0, 16, 8, kRed); }, [this] {
    EXPECT_EQ(Pixel(2, 4), kBlue);
    EXPECT_EQ(Pixel(6, 4), kGreen);
    EXPECT_EQ(Pixel(12, 4), kRed);
  }));
}

// A binding set again before anything draws leaves the recording: what draws next uses the last
// one, and a binding a draw used stays.
TEST_F(FrameReuseTest, TheLastBindingBeforeADrawIsTheOneItUses) {
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  DeviceTexture* a = TextureTable_GetDeviceTexture(NewSurface());
  DeviceTexture* b = TextureTable_GetDeviceTexture(NewSurface());
  DeviceTexture* red = TextureTable_GetDeviceTexture(MakeTexture(2, 2, std::vector<uint32_t>(4, kRed)));
  DeviceTexture* blue = TextureTable_GetDeviceTexture(MakeTexture(2, 2, std::vector<uint32_t>(4, kBlue)));
  Paint(a, kBlack);
  Paint(b, kBlack);
  struct Case {
    const char* what;
    std::function<void()> frame;
    std::vector<std::pair<int32_t, uint32_t>> want;  // x at y 4 of the frame and its colour
  } cases[] = {
      {"a viewport set twice",
       [] {
         ClearFrame();
         Gfx_SetViewport(0, 0, kW / 2, kH);
         Gfx_SetViewport(kW / 2, 0, kW / 2, kH);
         DrawRect(0, 0, kW, kH, kRed);
         VertexBatch_Flush();
         Gfx_SetViewport(0, 0, kW, kH);
       },
       {{4, kBlack}, {kW - 4, kRed}}},
      {"a viewport a draw used, then another",
       [] {
         ClearFrame();
         Gfx_SetViewport(0, 0, kW / 2, kH);
         DrawRect(0, 0, kW, kH, kRed);
         VertexBatch_Flush();
         Gfx_SetViewport(kW / 2, 0, kW / 2, kH);
         DrawRect(0, 0, kW, kH, kBlue);
         VertexBatch_Flush();
         Gfx_SetViewport(0, 0, kW, kH);
       },
       {{4, kRed}, {kW - 4, kBlue}}},
      {"a target set and set away from before it is drawn",
       [a, b] {
         ClearFrame();
         ASSERT_TRUE(RenderTarget_Push());
         RenderTarget_Set(0, a);
         RenderTarget_Set(0, b);
         Gfx_Clear(kGreen, 1.0f, 0, 1);
         RenderTarget_Pop();
         DrawTextured(a, 0, 0, 8, 8);
         DrawTextured(b, 8, 0, 16, 8);
       },
       {{4, kBlack}, {12, kGreen}}},
      {"a texture stage set twice",
       [red, blue] {
         ClearFrame();
         DeviceTexture_SetStage(0, red);
         DeviceTexture_SetStage(0, blue);
         DrawTextured(blue, 0, 0, 8, 8);
         VertexBatch_Flush();
         DrawTextured(red, 8, 0, 16, 8);
       },
       {{4, kBlue}, {12, kRed}}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 2; ++i)
      Frame(c.frame, [&] {
        for (const auto& [x, colour] : c.want) EXPECT_EQ(Pixel(x, 4), colour) << c.what << ", x " << x;
      });
  }
}

// Frames whose commands are the same each time but whose result depends on what a target held
// before: each must run, and shows what it would have shown run call by call.
TEST_F(FrameReuseTest, AFrameThatBuildsOnWhatATargetHeldAlwaysRuns) {
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 1);
  for (int i = 0; i < 3; ++i) Frame(ClearFrame);
  // A half-transparent white square laid over the frame, never cleared: brighter each frame.
  uint32_t last = 0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(Frame([] { DrawRect(0, 0, 8, 8, 0x80FFFFFFu); },
                       [&] {
                         const uint32_t red = Pixel(4, 4) & 0xFF;
                         EXPECT_GT(red, last) << "frame " << i;
                         last = red;
                       }))
        << "frame " << i;
  }

  // A surface shown, then drawn anew: each frame shows what the frame before drew into it.
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  DeviceTexture* s = TextureTable_GetDeviceTexture(NewSurface());
  Paint(s, kBlue);
  for (int i = 0; i < 3; ++i) Frame(ClearFrame);
  auto showThenRedraw = [s] {
    ClearFrame();
    DrawTextured(s, 0, 0, 8, 8);
    VertexBatch_Flush();
    Paint(s, kGreen, 8, kRed);
  };
  const uint32_t shown[] = {kBlue, kRed, kRed};
  for (uint32_t want : shown)
    EXPECT_FALSE(Frame(showThenRedraw, [&] { EXPECT_EQ(Pixel(4, 4), want); }));
}

// What a frame's kept commands name may be freed before the frame ends: they run first.
TEST_F(FrameReuseTest, ASurfaceFreedAfterItWasDrawnIsDrawnBeforeItGoes) {
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  for (int i = 0; i < 3; ++i) Frame(ClearFrame);
  EXPECT_FALSE(Frame(
      [] {
        ClearFrame();
        const int32_t id = NewSurface();
        DeviceTexture* s = TextureTable_GetDeviceTexture(id);
        Paint(s, kGreen, 4, kRed);
        DrawTextured(s, 0, 0, 8, 8);
        VertexBatch_Flush();
        TextureTable_Free(id);
        DrawRect(8, 0, 16, 8, kBlue);
      },
      [this] {
        EXPECT_EQ(Pixel(2, 4), kRed);
        EXPECT_EQ(Pixel(6, 4), kGreen);
        EXPECT_EQ(Pixel(12, 4), kBlue);
      }));
}

// Texels change outside the recorded commands: the frames they reach run though their commands
// are the last frame's.
TEST_F(FrameReuseTest, AFrameRunsWhenATextureItDrawsChangedBetweenOrDuringFrames) {
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  DeviceTexture* t = TextureTable_GetDeviceTexture(MakeTexture(2, 2, std::vector<uint32_t>(4, kBlue)));
  auto upload = [t](uint32_t colour) {
    const std::vector<uint32_t> texels(4, colour);
    ASSERT_TRUE(DeviceTexture_UpdatePixels(t, 2, 2, texels.data()));
  };
  auto left = [t] {
    ClearFrame();
    DrawTextured(t, 0, 0, 8, 8);
    VertexBatch_Flush();
  };
  auto right = [t] { DrawTextured(t, 8, 0, 16, 8); };
  auto both = [&] { left(), right(); };
  for (int i = 0; i < 3; ++i) Frame(both);
  EXPECT_TRUE(Frame(both, [&] {
    EXPECT_EQ(Pixel(4, 4), kBlue);
    upload(kGreen);
  }));
  EXPECT_FALSE(Frame(both, [this] { EXPECT_EQ(Pixel(4, 4), kGreen); })) << "changed between frames";
  for (int i = 0; i < 3; ++i) Frame(both);
  // Changed between the two draws: the left shows the old texels, the right the new; the next
  // frame, the same commands with no change, shows the new on both.
  EXPECT_FALSE(Frame([&] { left(), upload(kRed), right(); },
                     [this] {
                       EXPECT_EQ(Pixel(4, 4), kGreen);
                       EXPECT_EQ(Pixel(12, 4), kRed);
                     }));
  EXPECT_FALSE(Frame(both, [this] {
    EXPECT_EQ(Pixel(4, 4), kRed);
    EXPECT_EQ(Pixel(12, 4), kRed);
  })) << "the frame after one changed in its middle";
  EXPECT_TRUE(Frame(both, [this] { EXPECT_EQ(Pixel(4, 4), kRed); }));
}

}  // namespace

namespace {

// A frame that begins as the last one did runs only from where they part: what the shared part
// drew into a surface is left there, unless the surface is not what that part alone makes.
class FramePartlyRunTest : public FrameReuseTest {
 protected:
  // True when the frame ran only in part: from where it parts from the last, or where it changed.
  bool PartlyRun(const std::function<void()>& body, const std::function<void()>& shown = {}) {
    const GpuPassCounts c = RunFrame(body, shown);
    return c.framesPartlyRun + c.framesRunWhereChanged == 1;
  }
  // Runs body with the 8 x 8 surface s as the target and the viewport on all of it (a clear is a
  // whole clear then); frame coordinates x map to surface column x / 4.
  static void OnSurface(DeviceTexture* s, const std::function<void()>& body) {
    ASSERT_TRUE(RenderTarget_Push());
    RenderTarget_Set(0, s);
    Gfx_SetViewport(0, 0, 8, 8);
    body();
    VertexBatch_Flush();
    RenderTarget_Pop();
    Gfx_SetViewport(0, 0, kW, kH);
  }
  // The surface cleared to clear with its columns below columns in colour.
  static void PaintWhole(DeviceTexture* s, uint32_t clear, int columns = 0, uint32_t colour = 0) {
    OnSurface(s, [&] {
      Gfx_Clear(clear, 1.0f, 0, 1);
      if (columns > 0) DrawRect(0, 0, 4.0f * float(columns), 32, colour);
    });
  }
  // The frame's picture: the surface in the left 8 x 8, then a blue bar as wide as the frame
  // number says, drawn after the surface so that frames part there.
  static void ShowSurfaceThenBar(DeviceTexture* s, int frame) {
    ClearFrame();
    DrawTextured(s, 0, 0, 8, 8);
    VertexBatch_Flush();
    DrawRect(8, 0, 9 + float(frame % 4), 8, kBlue);
  }
};

TEST_F(FramePartlyRunTest, ASurfaceTheSharedPartDrewIsLeftAndTheRestRuns) {
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  DeviceTexture* s = TextureTable_GetDeviceTexture(NewSurface());
  auto frame = [s](int k) {
    return [s, k] {
      PaintWhole(s, kGreen, 4, kRed);
      ShowSurfaceThenBar(s, k);
    };
  };
  for (int k = 0; k < 3; ++k) PartlyRun(frame(k));
  for (int k = 3; k < 7; ++k) {
    EXPECT_TRUE(PartlyRun(frame(k), [&] {
      EXPECT_EQ(Pixel(1, 4), kRed);
      EXPECT_EQ(Pixel(6, 4), kGreen);
      EXPECT_EQ(Pixel(8 + k % 4, 4), kBlue);
      EXPECT_EQ(Pixel(9 + k % 4, 4), kBlack);
    })) << "frame " << k;
  }
}

// The frame before drew into the surface again after the shared part: the surface holds more
// than that part makes, so the part runs.
TEST_F(FramePartlyRunTest, ASurfaceDrawnAgainLaterInTheFrameBeforeIsDrawnAgain) {
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  DeviceTexture* s = TextureTable_GetDeviceTexture(NewSurface());
  // A one-column stripe in a column of its own each frame, onto what the surface holds.
  auto stripe = [s](int k) { OnSurface(s, [k] { DrawRect(4.0f * float(k % 4), 0, 4.0f * float(k % 4 + 1), 32, kRed); }); };
  auto frame = [&, s](int k) {
    return [&, s, k] {
      PaintWhole(s, kGreen);
      ShowSurfaceThenBar(s, k);
      stripe(k);
    };
  };
  for (int k = 0; k < 3; ++k) PartlyRun(frame(k));
  for (int k = 3; k < 7; ++k) {
    PartlyRun(frame(k));
    // The next frame shows this one's surface: its stripe alone.
    PartlyRun([&] { ShowSurfaceThenBar(s, k + 1); }, [&] {
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Pixel(x, 4), x == k % 4 ? kRed : kGreen) << "frame " << k << " column " << x;
    });
  }
}

// A fade drawn over a picture that holds still: the frame target is drawn on both sides of where
// the frames differ (the fade's colour), so the picture under the fade is taken back from a copy
// kept there by the frame before instead of being drawn again; each frame shows what drawing it
// whole shows.
TEST_F(FramePartlyRunTest, AFadeOverAStillPictureTakesThePictureBackFromAKeptCopy) {
  DeviceTexture* s = TextureTable_GetDeviceTexture(NewSurface());
  auto frame = [s](int k) {
    return [s, k] {
      RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
      PaintWhole(s, kGreen, 2, kRed);
      ClearFrame();
      DrawTextured(s, 0, 0, 16, 16);
      DrawRect(20, 4, 28, 12, kBlue);
      VertexBatch_Flush();
      RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 1);
      DrawRect(0, 0, kW, kH, uint32_t(24 * (k + 1)) << 24);  // black, thicker each frame
      VertexBatch_Flush();
    };
  };
  constexpr int kFrames = 8;
  const BothWays b = RunBothWays(kFrames, frame);
  const auto& seen = b.seen;
  const auto& counts = b.counts;
  for (int k = 0; k < kFrames; ++k) {
    EXPECT_EQ(seen[0][k], seen[1][k]) << "frame " << k;
    // The first frames run whole (the new surface and the first read-back settle the device),
    // the next keeps the copy.
    if (k < 4) continue;
    EXPECT_EQ(counts[0][k].keptRestored, 1u) << "frame " << k;
    // Neither the surface nor the picture under the fade is drawn again.
    EXPECT_EQ(counts[0][k].draws + 3, counts[1][k].draws) << "frame " << k;
  }
  EXPECT_EQ(counts[1][kFrames - 1].keptRestored + counts[1][kFrames - 1].copiesKept, 0u);
}

// A surface with a kept copy (drawn on both sides of where the frames differ) freed while the
// copy stands: between frames, and during a frame after it was drawn. The frames after run and
// show what they draw.
TEST_F(FramePartlyRunTest, ASurfaceFreedWhileACopyOfItIsKeptTakesTheCopyWithIt) {
  for (const bool midFrame : {false, true}) {
    const int32_t id = NewSurface();
    DeviceTexture* s = TextureTable_GetDeviceTexture(id);
    auto paint = [s](int k) {
      RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
      PaintWhole(s, kGreen, 2, kRed);
      RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 1);
      OnSurface(s, [k] { DrawRect(0, 0, 32, 32, uint32_t(24 * (k + 1)) << 24); });
      RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
    };
    uint32_t restored = 0;
    for (int k = 0; k < 6; ++k)
      restored += RunFrame(
                      [&] {
                        paint(k);
                        ClearFrame();
                        DrawTextured(s, 0, 0, kW, kH);
                      },
                      {})
                      .keptRestored;
    ASSERT_GT(restored, 0u) << (midFrame ? "mid-frame" : "between frames");
    RunFrame(
        [&] {
          if (midFrame) paint(6);
          TextureTable_Free(id);
          ClearFrame();
          DrawRect(8, 0, 12, 8, kBlue);
        },
        [&] { EXPECT_EQ(Pixel(9, 4), kBlue); });
    for (int k = 0; k < 2; ++k) RunFrame([] { ClearFrame(); }, [&] { EXPECT_EQ(Pixel(9, 4), kBlack); });
  }
}

// A surface's depth buffer gets storage only when a draw tests depth: one freed while it has
// none, bound and cleared in the frame's recording (between frames, and mid-frame after it was
// drawn), leaves nothing that names it, and the frames after show what they draw.
TEST_F(FramePartlyRunTest, ASurfaceFreedBeforeItsDepthBufferWasMadeLeavesNothingHeld) {
  for (const bool midFrame : {false, true}) {
    const int32_t id = NewSurface();
    DeviceTexture* s = TextureTable_GetDeviceTexture(id);
    auto paint = [s] {
      OnSurface(s, [] {
        Gfx_Clear(kGreen, 1.0f, 0, 3);  // colour and depth
        DrawRect(0, 0, 16, 32, kRed);
      });
    };
    for (int k = 0; k < 3; ++k)
      RunFrame(
          [&] {
            paint();
            ClearFrame();
            DrawTextured(s, 0, 0, kW, kH);
          },
          [&] { EXPECT_EQ(Pixel(20, 4), kGreen); });
    RunFrame(
        [&] {
          if (midFrame) paint();
          TextureTable_Free(id);
          ClearFrame();
          DrawRect(8, 0, 12, 8, kBlue);
        },
        [&] { EXPECT_EQ(Pixel(9, 4), kBlue); });
    for (int k = 0; k < 2; ++k) RunFrame([] { ClearFrame(); }, [&] { EXPECT_EQ(Pixel(9, 4), kBlack); });
  }
}

// The shared part draws onto the surface without clearing it first: each run builds on the last,
// so it is never left.
TEST_F(FramePartlyRunTest, ASurfaceNotClearedFirstIsDrawnEveryFrame) {
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  DeviceTexture* s = TextureTable_GetDeviceTexture(NewSurface());
  PaintWhole(s, kBlack);
  auto frame = [s](int k) {
    return [s, k] {
      // A quarter-white square blended onto the surface, which is then shown as it stands.
      RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 1);
      OnSurface(s, [] { DrawRect(0, 0, 32, 32, 0x40FFFFFFu); });
      RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
      ShowSurfaceThenBar(s, k);
    };
  };
  uint32_t last = 0;
  for (int k = 0; k < 6; ++k) {
    EXPECT_FALSE(PartlyRun(frame(k), [&] {
      const uint32_t red = Pixel(4, 4) & 0xFF;
      EXPECT_GT(red, last) << "frame " << k;
      last = red;
    })) << "frame " << k;
  }
}

}  // namespace

namespace {

// A frame that differs from the last only in vertices redraws each target only inside the
// rectangle the changed primitives covered then and cover now; what it shows is what running
// the whole frame would show.
class FrameRunWhereChangedTest : public FrameReuseTest {
 protected:
  static constexpr int32_t kS = 32;
  void SetUp() override {
    FrameReuseTest::SetUp();
    RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
    surface_ = TextureTable_GetDeviceTexture(TextureTable_AddRenderTarget(kS, kS, true, false, kTexFormatRGBA));
  }
  // body drawn into the surface, its viewport and coordinates its own pixels.
  void OnSurface(const std::function<void()>& body, bool clear = true) {
    ASSERT_TRUE(RenderTarget_Push());
    RenderTarget_Set(0, surface_);
    Gfx_SetViewport(0, 0, kS, kS);
    if (clear) Gfx_Clear(kGreen, 1.0f, 0, 1);
    body();
    VertexBatch_Flush();
    RenderTarget_Pop();
    Gfx_SetViewport(0, 0, kW, kH);
  }
  // The surface over the whole frame; zoomed, its top-left quarter twice as large.
  void ShowSurface(bool zoom = false) {
    ClearFrame();
    DrawTextured(surface_, 0, 0, kW, kH, 0xFFFFFFFFu, zoom ? 0.5f : 1, zoom ? 0.5f : 1);
  }
  DeviceTexture* surface_ = nullptr;
};

// A 6 x 6 square with its corner at (x, y), as a quad (indexed) or as a fan of two triangles.
void Square(float x, float y, uint32_t colour, bool fan) {
  if (!fan) return DrawRect(x, y, x + 6, y + 6, colour);
  auto* v = static_cast<V16*>(VertexBatch_Alloc(6, nullptr, 16, 4));
  const float xs[4] = {x, x + 6, x + 6, x}, ys[4] = {y, y, y + 6, y + 6};
  for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 0, colour};
}

TEST_F(FrameRunWhereChangedTest, AMovingSquareIsRedrawnWhereItWasAndIs) {
  RenderState_SetInterpolation(false);
  struct Case {
    bool fan, zoom;
  };
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    const bool fan = c.fan, zoom = c.zoom;
    SCOPED_TRACE(std::string(fan ? "fan" : "quad") + (zoom ? ", zoomed" : ""));
    // A red bar that holds still and a blue square going down and to the right, five pixels a
    // frame (further than the margin round what is redrawn), and back every fourth frame.
    auto at = [](int k) { return 4 + 5 * (k % 4); };
    auto frame = [&](int k) {
      return [&, k] {
        OnSurface([&] {
          DrawRect(0, 0, 3, kS, kRed);
          Square(float(at(k)), float(at(k) - 2), kBlue, fan);
        });
        ShowSurface(zoom);
      };
    };
    for (int k = 0; k < 3; ++k) RunFrame(frame(k), {});
    for (int k = 3; k < 12; ++k) {
      const GpuPassCounts counts = RunFrame(frame(k), [&] {
        const std::vector<uint32_t> shown = ReadFrame();
        for (int32_t y = 0; y < kH; ++y)
          for (int32_t x = 0; x < kW; ++x) {
            const int32_t sx = zoom ? x / 2 : x, sy = zoom ? y / 2 : y;  // the texel shown there
            const bool square = sx >= at(k) && sx < at(k) + 6 && sy >= at(k) - 2 && sy < at(k) + 4;
            const uint32_t want = sx < 3 ? kRed : square ? kBlue : kGreen;
            ASSERT_EQ(shown[size_t(y * kW + x)], want) << "frame " << k << " at " << x << ", " << y;
          }
      });
      EXPECT_EQ(counts.framesRunWhereChanged, 1u) << "frame " << k;
      // The clears cover the square's two places and a margin round them, not both targets.
      EXPECT_LT(counts.pixelsFilled, uint64_t(2 * kW * kH)) << "frame " << k;
    }
  }
}

// The alpha-test reference goes to the pixel shader's constants, not to the vertices: a frame
// that changes it and moves a square redraws the half-transparent bar it lets through or stops.
TEST_F(FrameRunWhereChangedTest, AChangeInWhatTheShadersReadRedrawsWhatTheyDraw) {
  RenderState_Set(g_RenderStates, RS_ALPHATESTENABLE, 1);
  auto frame = [&](int k) {
    return [&, k] {
      RenderState_Set(g_RenderStates, RS_ALPHAREF, k % 2 ? 0x40 : 0xC0);
      OnSurface([&] {
        DrawRect(0, 20, kS, 26, 0x80FF0000u);
        Square(float(4 + 5 * (k % 4)), 2, kRed, false);
      });
      ShowSurface();
    };
  };
  for (int k = 0; k < 3; ++k) RunFrame(frame(k), {});
  for (int k = 3; k < 7; ++k)
    RunFrame(frame(k), [&] {
      const uint32_t bar = Pixel(16, 22);
      if (k % 2) EXPECT_NE(bar & 0xFF0000u, 0u) << "frame " << k << " lets the bar through";
      else EXPECT_EQ(bar & 0xFFFFFFu, 0x00FF00u) << "frame " << k << " stops the bar";
    });
  RenderState_Set(g_RenderStates, RS_ALPHATESTENABLE, 0);
}

// The surface is shown after its first part is drawn and before its second: what is shown is
// the first part alone, which a surface redrawn only where it changed would not hold.
TEST_F(FrameRunWhereChangedTest, ASurfaceShownBeforeItsLastDrawIsRedrawnWhole) {
  auto frame = [&](int k) {
    return [&, k] {
      OnSurface([&] { Square(float(4 + k), 4, kBlue, false); });
      ShowSurface();
      VertexBatch_Flush();
      OnSurface([] { DrawRect(20, 20, 26, 26, kRed); }, false);
    };
  };
  for (int k = 0; k < 3; ++k) RunFrame(frame(k), {});
  for (int k = 3; k < 6; ++k) {
    const GpuPassCounts c = RunFrame(frame(k), [&] {
      EXPECT_EQ(Pixel(22, 22), kGreen) << "frame " << k;
      EXPECT_EQ(Pixel(5 + k, 6), kBlue) << "frame " << k;
      EXPECT_EQ(Pixel(3 + k, 6), kGreen) << "frame " << k;
    });
    EXPECT_EQ(c.framesRunWhereChanged, 0u) << "frame " << k;
  }
}

// A square moves under a half-dark veil over the whole surface, and every other frame the veil's
// blending changes too, which only a whole run can follow. A frame redrawn where it changed leaves
// the surface outside the square's region as the last frame left it, veil and all: no copy kept
// there may stand for what the surface held under the veil, or the next frame veils it twice.
TEST_F(FrameRunWhereChangedTest, ATargetRedrawnOnlyInARegionKeepsNoCopyForTheNextFrame) {
  auto frame = [&](int k) {
    return [&, k] {
      RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
      OnSurface([&] {
        Square(float(4 + k), 4, kRed, false);
        VertexBatch_Flush();
        RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 1);
        RenderState_Set(g_RenderStates, RS_DESTBLEND, (k / 2) % 2 ? 2 : 6);  // one or 1 - source alpha
        DrawRect(0, 0, kS, kS, 0x80000000u);
      });
      RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
      RenderState_Set(g_RenderStates, RS_DESTBLEND, 6);
      ShowSurface();
    };
  };
  constexpr int kFrames = 10;
  const BothWays b = RunBothWays(kFrames, frame);
  uint32_t whereChanged = 0;
  for (int k = 0; k < kFrames; ++k) {
    EXPECT_EQ(b.seen[0][k], b.seen[1][k]) << "frame " << k;
    whereChanged += b.counts[0][k].framesRunWhereChanged;
  }
  EXPECT_GT(whereChanged, 2u);
}

// A square moves over a backdrop that holds still. A frame run whole where it parts from the last
// (one that adds or drops a square) keeps a copy of the surface there; the frames after it, run
// where they changed, take their regions back from that copy instead of drawing the backdrop
// again, and carry it on. A frame that differs before the copy (the backdrop's lamp goes out)
// cannot use it.
TEST_F(FrameRunWhereChangedTest, ARegionIsTakenBackFromACopyKeptWhereTheFramesPart) {
  auto frame = [&](int k) {
    return [&, k] {
      OnSurface([&] {
        DrawRect(0, 0, kS, kS, kRed);
        DrawRect(26, 26, 30, 30, k < 8 ? kGreen : kBlack);
        VertexBatch_Flush();
        Square(float(2 + 2 * k), 4, kBlue, false);
        if (k == 3) Square(20, 20, kBlue, false);
      });
      ShowSurface();
    };
  };
  constexpr int kFrames = 11;
  const BothWays b = RunBothWays(kFrames, frame);
  const auto& counts = b.counts;
  for (int k = 0; k < kFrames; ++k) EXPECT_EQ(b.seen[0][k], b.seen[1][k]) << "frame " << k;
  for (int k = 5; k < 8; ++k) {
    EXPECT_EQ(counts[0][k].framesRunWhereChanged, 1u) << "frame " << k;
    EXPECT_EQ(counts[0][k].keptRestored, 1u) << "frame " << k;
    EXPECT_EQ(counts[0][k].draws + 1, counts[1][k].draws) << "frame " << k << " draws the backdrop";
  }
  EXPECT_EQ(counts[0][8].framesRunWhereChanged, 1u);
  EXPECT_EQ(counts[0][8].keptRestored, 0u);
}
// The surface is drawn from a second one before the place its copy is kept at, and the second is
// painted after that place in some frames: the surface there then holds what the second held at
// the end of the frame before, which changes, and the copy may not be carried on as what the
// surface holds there. Frames 0-3 paint the second red, 4 and 5 black, later ones paint a third
// instead; frame 7 moves the square, and its region must show black round it, not red.
TEST_F(FrameRunWhereChangedTest, ACopyIsNotCarriedPastASurfaceReadBeforeItAndPaintedAfter) {
  DeviceTexture* second = TextureTable_GetDeviceTexture(NewSurface());
  DeviceTexture* third = TextureTable_GetDeviceTexture(NewSurface());
  auto frame = [&](int k) {
    return [&, k] {
      if (k == 0) Paint(second, kRed);  // each pass starts from red
      OnSurface([&] {
        DrawTextured(second, 0, 0, kS, kS);
        VertexBatch_Flush();
        Square(k < 7 ? 4 : float(4 + k), 4, kBlue, false);
        if (k == 3) Square(20, 20, kBlue, false);
      });
      ShowSurface();
      VertexBatch_Flush();
      Paint(k < 6 ? second : third, k < 4 ? kRed : kBlack);
    };
  };
  const BothWays b = RunBothWays(10, frame);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(b.seen[0][k], b.seen[1][k]) << "frame " << k;
  EXPECT_EQ(b.seen[0][9][size_t(kW * kH - 1)], kBlack);
  EXPECT_GT(b.counts[0][8].framesRunWhereChanged + b.counts[0][9].framesRunWhereChanged, 0u);
}

}  // namespace
