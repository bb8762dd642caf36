// What the device counts of a frame: the target switches, draws, clears, copies, flushes and
// read-backs that end a software rasteriser's scenes, and the pixels filled.
#include <gtest/gtest.h>

#include <functional>

#include "gfx/device_state.h"
#include "gfx/gpu.h"
#include "gfx/texture_table.h"
#include "gfx_fixture.h"

namespace {

class PassCountTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
    // Start after a draw into the frame target, so a switch is a switch away from it.
    DrawRect(0, 0, 1, 1, 0xFF000000u);
    VertexBatch_Flush();
    Gpu_TakePassCounts();
  }
  void TearDown() override {
    Gpu_CountFragments(false);
    GfxTest::TearDown();
  }

 public:
  using GfxTest::Pixel;
  DeviceTexture* Surface() {
    return TextureTable_GetDeviceTexture(TextureTable_AddRenderTarget(8, 8, true, false, kTexFormatRGBA));
  }
  // An 8 x 8 surface with a depth buffer, drawn into and cleared black and far (null if it
  // cannot be made the target); EndDepthSurface turns depth testing off and goes back.
  DeviceTexture* BeginDepthSurface() {
    DeviceTexture* s = Surface();
    if (!RenderTarget_Push()) return nullptr;
    RenderTarget_Set(0, s);
    Gfx_SetViewport(0, 0, 8, 8);
    Gfx_Clear(0xFF000000u, 1.0f, 0, 3);
    return s;
  }
  void EndDepthSurface() {
    RenderState_Set(g_RenderStates, RS_ZENABLE, 0);
    RenderTarget_Pop();
    Gfx_SetViewport(0, 0, kW, kH);
  }
};

TEST_F(PassCountTest, WhatEndsAScene) {
  struct Case {
    const char* what;
    std::function<void(PassCountTest*)> run;
    uint32_t switches, draws, clears, readBacks, finishes = 0;
  } cases[] = {
      {"a clear of the bound frame target and a draw stay on it",
       [](PassCountTest*) {
         Gfx_Clear(0xFF102030u, 1.0f, 0, 1);
         DrawRect(0, 0, 4, 4, 0xFF0000FFu);
         VertexBatch_Flush();
       },
       0, 1, 1, 0},
      {"a surface cleared and drawn, then the frame again: there and back",
       [](PassCountTest* t) {
         DeviceTexture* s = t->Surface();
         ASSERT_TRUE(RenderTarget_Push());
         RenderTarget_Set(0, s);
         Gfx_SetViewport(0, 0, 8, 8);
         Gfx_Clear(0xFFFF0000u, 1.0f, 0, 1);
         DrawRect(0, 0, 4, 4, 0xFF0000FFu);
         VertexBatch_Flush();
         RenderTarget_Pop();
         Gfx_SetViewport(0, 0, kW, kH);
         DrawRect(0, 0, 4, 4, 0xFF0000FFu);
         VertexBatch_Flush();
       },
       2, 2, 1, 0},
      {"a target cleared where it is not bound is a switch there and back",
       [](PassCountTest* t) {
         DeviceTexture* s = t->Surface();
         const float c[4] = {1, 0, 0, 1};
         DeviceTexture_EnsureUploaded(s, false, -1);
         ASSERT_TRUE(s->gpu && s->gpu->rtv);
         GR_D3D_Context->ClearRenderTargetView(s->gpu->rtv, c);
         DrawRect(0, 0, 4, 4, 0xFF0000FFu);
         VertexBatch_Flush();
       },
       2, 1, 1, 0},
      // A read waits for the rasteriser only when its own target was drawn into since the last
      // wait, once, however many reads follow.
      {"a read-back of a target just drawn into waits once",
       [](PassCountTest* t) {
         DrawRect(0, 0, 4, 4, 0xFF0000FFu);
         VertexBatch_Flush();
         t->Pixel(0, 0);
         t->Pixel(1, 1);
       },
       0, 1, 0, 2, 1},
      // Runs after the case above.
      {"a read-back with nothing drawn since the last one waits for nothing",
       [](PassCountTest* t) { t->Pixel(0, 0); }, 0, 0, 0, 1},
      {"a read-back of a target untouched since the last wait does not wait for the others",
       [](PassCountTest* t) {
         DeviceTexture* s = t->Surface();
         ASSERT_TRUE(RenderTarget_Push());
         RenderTarget_Set(0, s);
         Gfx_SetViewport(0, 0, 8, 8);
         Gfx_Clear(0xFFFF0000u, 1.0f, 0, 1);
         RenderTarget_Pop();
         Gfx_SetViewport(0, 0, kW, kH);
         uint32_t px = 0;
         ASSERT_TRUE(DeviceTexture_ReadPixels(s, 0, 0, 1, 1, &px));
         EXPECT_EQ(px, 0xFFFF0000u);
         DrawRect(0, 0, 4, 4, 0xFF00FF00u);
         VertexBatch_Flush();
         ASSERT_TRUE(DeviceTexture_ReadPixels(s, 0, 0, 1, 1, &px));
       },
       2, 1, 1, 2, 1},
  };
  for (const Case& k : cases) {
    Gpu_TakePassCounts();
    k.run(this);
    const GpuPassCounts c = Gpu_TakePassCounts();
    EXPECT_EQ(c.targetSwitches, k.switches) << k.what;
    EXPECT_EQ(c.draws, k.draws) << k.what;
    EXPECT_EQ(c.clears, k.clears) << k.what;
    EXPECT_EQ(c.readBacks, k.readBacks) << k.what;
    EXPECT_EQ(c.finishes, k.finishes) << k.what;
  }
}

// A rectangle at depth z in the 16-byte layout (the frame's view is kept on the 8 x 8 surface: kW x kH covers
// it).
void DepthRect(float x0, float y0, float x1, float y1, float z, uint32_t colour) {
  auto* v = static_cast<V16*>(VertexBatch_Alloc(4, nullptr, 16, 6));
  const float xs[6] = {x0, x1, x1, x1, x0, x0}, ys[6] = {y0, y0, y1, y1, y1, y0};
  for (int i = 0; i < 6; ++i) v[i] = {xs[i], ys[i], z, colour};
}

TEST_F(PassCountTest, ADepthClearIsMadeOnlyOnceADrawTestsDepth) {
  DeviceTexture* s = BeginDepthSurface();
  ASSERT_NE(s, nullptr);
  RenderState_Set(g_RenderStates, RS_ZENABLE, 1);
  RenderState_Set(g_RenderStates, RS_ZWRITEENABLE, 1);
  DepthRect(0, 0, kW, kH, 10, 0xFF0000FFu);  // red, near
  VertexBatch_Flush();
  Gpu_TakePassCounts();

  // A frame that clears depth and draws without testing it never fills the depth buffer...
  Gfx_Clear(0, 1.0f, 0, 2);
  RenderState_Set(g_RenderStates, RS_ZENABLE, 0);
  DepthRect(0, 0, kW, kH, 0, 0xFF00FF00u);  // green
  VertexBatch_Flush();
  GpuPassCounts c = Gpu_TakePassCounts();
  EXPECT_EQ(c.clears, 0u);
  EXPECT_EQ(c.draws, 1u);

  // ...but the first draw that tests it sees it cleared: a far rectangle passes where the red
  // one had written a nearer depth.
  RenderState_Set(g_RenderStates, RS_ZENABLE, 1);
  DepthRect(0, 0, kW, kH, 20, 0xFFFF0000u);  // blue, far
  VertexBatch_Flush();
  c = Gpu_TakePassCounts();
  EXPECT_EQ(c.clears, 1u);
  uint32_t px = 0;
  ASSERT_TRUE(DeviceTexture_ReadPixels(s, 4, 4, 1, 1, &px));
  EXPECT_EQ(px, 0xFFFF0000u);

  // Without the clear the same far rectangle fails against the depth the blue one wrote.
  DepthRect(0, 0, kW, kH, 30, 0xFF00FFFFu);
  VertexBatch_Flush();
  ASSERT_TRUE(DeviceTexture_ReadPixels(s, 4, 4, 1, 1, &px));
  EXPECT_EQ(px, 0xFFFF0000u);
  EndDepthSurface();
}

// A surface's depth buffer is given storage only when a draw first tests depth: one bound for
// draws that never did must still be attached and tested from then on.
TEST_F(PassCountTest, ADepthBufferFirstNeededAfterUntestedDrawsIsAttachedAndTested) {
  DeviceTexture* s = BeginDepthSurface();
  ASSERT_NE(s, nullptr);
  RenderState_Set(g_RenderStates, RS_ZENABLE, 0);
  DepthRect(0, 0, kW, kH, 0, 0xFF00FF00u);  // green, untested
  VertexBatch_Flush();
  RenderState_Set(g_RenderStates, RS_ZENABLE, 1);
  RenderState_Set(g_RenderStates, RS_ZWRITEENABLE, 1);
  DepthRect(0, 0, kW, kH, 10, 0xFF0000FFu);  // red, near
  DepthRect(0, 0, kW, kH, 20, 0xFFFF0000u);  // blue, far: fails
  VertexBatch_Flush();
  uint32_t px = 0;
  ASSERT_TRUE(DeviceTexture_ReadPixels(s, 4, 4, 1, 1, &px));
  EXPECT_EQ(px, 0xFF0000FFu);
  EndDepthSurface();
}

TEST_F(PassCountTest, PixelsFilledAreTheClearedAreaAndTheFragmentsShaded) {
  Gpu_CountFragments(true);
  Gpu_TakePassCounts();
  Gfx_Clear(0xFF102030u, 1.0f, 0, 1);
  DrawRect(0, 0, 10, 6, 0xFF0000FFu);
  DrawRect(20, 20, 25, 22, 0xFF0000FFu);
  VertexBatch_Flush();
  EXPECT_EQ(Gpu_TakePassCounts().pixelsFilled, uint64_t(kW * kH + 10 * 6 + 5 * 2));
  // Without fragment counting only the cleared area is known.
  Gpu_CountFragments(false);
  Gfx_Clear(0xFF102030u, 1.0f, 0, 1);
  DrawRect(0, 0, 10, 6, 0xFF0000FFu);
  VertexBatch_Flush();
  EXPECT_EQ(Gpu_TakePassCounts().pixelsFilled, uint64_t(kW * kH));
}

TEST_F(PassCountTest, TheFrameTargetIsShownWithoutACopyAndTheNextFrameStartsAsAfterOne) {
  ASSERT_TRUE(Display_FrameTargetShown());
  DrawRect(0, 0, 32, 4, 0xFF0000FFu);
  // A script turned blending off; presenting turns it back on, as the copy to a back buffer did.
  DeviceState_SetRenderState(RS_ALPHABLENDENABLE, 0);
  Display_EndFrame_Impl(true);
  const GpuPassCounts& c = Display_LastFrameCounts();
  EXPECT_EQ(c.draws, 1u);
  EXPECT_EQ(c.copies, 0u);
  EXPECT_EQ(c.readBacks, 0u);
  EXPECT_EQ(c.finishes, 0u);
  EXPECT_EQ(c.targetSwitches, 0u);
  EXPECT_TRUE(g_DeviceState.v.blendEnable);
  EXPECT_EQ(Display_BackBuffer(), FrameTarget->gpu->texture);
  Display_BeginFrame_Impl();
}

}  // namespace

namespace {
uint32_t SurfacePixel(DeviceTexture* s, int32_t x, int32_t y) {
  uint32_t px = 0;
  EXPECT_TRUE(DeviceTexture_ReadPixels(s, x, y, 1, 1, &px));
  return px;
}
}  // namespace

// A clear to the colour a target already holds from a whole clear is skipped; anything written
// to it in between (a draw, an upload, another colour) makes the next clear a real one.
TEST_F(PassCountTest, AClearRepeatedOverAnUnchangedTargetIsSkipped) {
  const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
  struct Case {
    const char* what;
    std::function<void(DeviceTexture*)> between;
    uint32_t clears;
    uint32_t corner;  // the pixel at (1, 1) after the second clear, ABGR
  } cases[] = {
      {"nothing between", [](DeviceTexture*) {}, 0, 0xFF0000FFu},
      {"a draw between",
       [](DeviceTexture* s) {
         ASSERT_TRUE(RenderTarget_Push());
         RenderTarget_Set(0, s);
         Gfx_SetViewport(0, 0, 8, 8);
         DrawRect(0, 0, 4, 4, 0xFF00FF00u);
         VertexBatch_Flush();
         RenderTarget_Pop();
         Gfx_SetViewport(0, 0, kW, kH);
       },
       1, 0xFF0000FFu},
      {"an upload between",
       [](DeviceTexture* s) {
         const std::vector<uint32_t> green(64, 0xFF00FF00u);
         GR_D3D_Context->UpdateSubresource(s->gpu->texture, 0, nullptr, green.data(), 8 * 4);
       },
       1, 0xFF0000FFu},
      {"another colour between",
       [&](DeviceTexture* s) { GR_D3D_Context->ClearRenderTargetView(s->gpu->rtv, blue); }, 1, 0xFF0000FFu},
  };
  for (const Case& k : cases) {
    DeviceTexture* s = Surface();
    DeviceTexture_EnsureUploaded(s, false, -1);
    ASSERT_TRUE(s->gpu && s->gpu->rtv) << k.what;
    GR_D3D_Context->ClearRenderTargetView(s->gpu->rtv, red);
    k.between(s);
    Gpu_TakePassCounts();
    GR_D3D_Context->ClearRenderTargetView(s->gpu->rtv, red);
    EXPECT_EQ(Gpu_TakePassCounts().clears, k.clears) << k.what;
    EXPECT_EQ(SurfacePixel(s, 1, 1), k.corner) << k.what;
  }
}

// A surface of one colour copied opaquely over the whole frame as a clear gives the pixels the
// drawn copy gives, a colour between two 8-bit steps included; a surface with anything drawn in
// it, or a viewport short of the target, is left to the drawn copy.
TEST_F(PassCountTest, AOneColourSurfaceIsCopiedAsAClear) {
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  const float colour[4] = {0.2f, 0.5f, 0.7f, 0.5f};
  DeviceTexture* s = Surface();
  DeviceTexture_EnsureUploaded(s, false, -1);
  ASSERT_TRUE(s->gpu && s->gpu->rtv);
  GR_D3D_Context->ClearRenderTargetView(s->gpu->rtv, colour);

  DrawTextured(s, 0, 0, kW, kH);
  VertexBatch_Flush();
  const std::vector<uint32_t> drawn = ReadFrame();
  Gfx_Clear(0xFF000000u, 1.0f, 0, 1);
  Gpu_TakePassCounts();
  ASSERT_TRUE(Gfx_CopyAsClear(s));
  const GpuPassCounts c = Gpu_TakePassCounts();
  EXPECT_EQ(c.draws, 0u);
  EXPECT_EQ(c.clears, 1u);
  EXPECT_EQ(ReadFrame(), drawn);
  EXPECT_EQ(Pixel(5, 5), SurfacePixel(s, 0, 0));

  Gfx_SetViewport(0, 0, kW / 2, kH);
  EXPECT_FALSE(Gfx_CopyAsClear(s)) << "a viewport short of the target";
  Gfx_SetViewport(0, 0, kW, kH);
  ASSERT_TRUE(RenderTarget_Push());
  RenderTarget_Set(0, s);
  Gfx_SetViewport(0, 0, 8, 8);
  EXPECT_FALSE(Gfx_CopyAsClear(s)) << "a copy onto itself";
  DrawRect(0, 0, 1, 1, 0xFF00FF00u);
  VertexBatch_Flush();
  RenderTarget_Pop();
  Gfx_SetViewport(0, 0, kW, kH);
  EXPECT_FALSE(Gfx_CopyAsClear(s)) << "a surface drawn into";
}
