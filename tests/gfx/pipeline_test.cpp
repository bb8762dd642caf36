// Pictures drawn through the whole pipeline (batch, state block, built-in programs) into the
// frame target and read back. llvmpipe rounds blending and interpolation slightly differently
// from other drivers, so goldens allow 2 levels per channel.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/device_state.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx_fixture.h"

namespace {

constexpr int kTolerance = 2;

int channel(uint32_t c, int i) {
  return int((c >> (8 * i)) & 0xFF);
}
::testing::AssertionResult Near(uint32_t got, uint32_t want, int tol = kTolerance) {
  for (int i = 0; i < 4; ++i)
    if (std::abs(channel(got, i) - channel(want, i)) > tol)
      return ::testing::AssertionFailure() << std::hex << "0x" << got << " is not near 0x" << want;
  return ::testing::AssertionSuccess();
}

struct V36 {
  float x, y, z, nx, ny, nz;
  uint32_t colour;
  float u, v;
};

TEST_F(GfxTest, BlendPresetsOverGrey) {
  Gfx_Clear(0xFF808080u, 1.0f, 0, 1);
  // Columns of 8 pixels: normal, add, max, subtract; the source is half-transparent orange.
  const int32_t presets[4] = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i) {
    RenderState_SetBlendPreset(presets[i]);
    DrawRect(float(i * 8), 0, float(i * 8 + 8), 32, 0x802040FFu);
  }
  VertexBatch_Flush();
  std::vector<uint32_t> px = ReadFrame();
  // Normal: 0xFF x 0.502 + 0x80 x 0.498 = 0xC0 in red; alpha blends with the same factors.
  EXPECT_TRUE(Near(px[4], 0xBF5060C0u));
  EXPECT_TRUE(Near(px[12] | 0xFF000000u, 0xFF90A0FFu));  // add: grey + src x alpha, red saturates
  EXPECT_TRUE(MatchesGolden(px, kW, kH, "blend_presets", kTolerance));
}

TEST_F(GfxTest, AlphaTestDiscardsAlphaEqualToTheReference) {
  int32_t id = MakeTexture(2, 1, {0x80FFFFFFu, 0x81FFFFFFu});
  RenderState_SetInterpolation(false);
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  RenderState_Set(g_RenderStates, RS_ALPHATESTENABLE, 1);
  RenderState_Set(g_RenderStates, RS_ALPHAREF, 128);
  DrawTextured(TextureTable_GetDeviceTexture(id), 0, 0, 32, 32, 0xFFFFFFFFu, 2.0f / 2, 1);
  VertexBatch_Flush();
  EXPECT_EQ(Pixel(4, 16), 0u);             // alpha 128 = the reference: discarded
  EXPECT_EQ(Pixel(28, 16), 0x81FFFFFFu);  // alpha 129 passes
}

TEST_F(GfxTest, FogIsZeroAtItsStartAndOneAtItsEnd) {
  // The orthographic eye sits at z = -16000: a vertex at z has view depth z + 16000.
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  RenderState_SetFog(true, 0x00FF00, 16000, 16032);
  auto* v = static_cast<V16*>(VertexBatch_Alloc(4, nullptr, 16, 12));
  const uint32_t red = 0xFF0000FFu;
  // Top half: a ramp from the fog start (x 0) to its end (x 32); bottom half beyond the end.
  const float xs[6] = {0, 32, 32, 32, 0, 0}, ys[6] = {0, 0, 16, 16, 16, 0};
  for (int i = 0; i < 6; ++i) v[i] = {xs[i], ys[i], xs[i], red};
  for (int i = 0; i < 6; ++i) v[6 + i] = {xs[i], ys[i] + 16, 64, red};
  VertexBatch_Flush();
  std::vector<uint32_t> px = ReadFrame();
  EXPECT_TRUE(Near(px[4 * kW + 0], 0xFF0000FFu, 8));   // f = 0.5 / 32 at the first pixel
  EXPECT_TRUE(Near(px[4 * kW + 31], 0xFF00FF00u, 8));  // f = 31.5 / 32
  EXPECT_EQ(px[24 * kW + 3], 0xFF00FF00u);             // past the end: the fog colour
  EXPECT_TRUE(MatchesGolden(px, kW, kH, "fog_ramp", kTolerance));
}

TEST_F(GfxTest, FogAndAlphaTestFollowTheStateFromDrawToDraw) {
  // Each draw takes the pixel program of the state it is drawn with: turning fog or the alpha
  // test on and off between draws of one frame changes exactly the draws made while it is on.
  int32_t id = MakeTexture(2, 1, {0x80FFFFFFu, 0xFFFFFFFFu});
  DeviceTexture* tex = TextureTable_GetDeviceTexture(id);
  RenderState_SetInterpolation(false);
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  RenderState_Set(g_RenderStates, RS_ALPHAREF, 128);
  struct Step {
    bool fog, alphaTest;
  };
  const Step steps[4] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (int i = 0; i < 4; ++i) {
    // Past the fog's end, so a fogged pixel is the fog colour.
    RenderState_SetFog(steps[i].fog, 0x00FF00, 0, 1);
    RenderState_Set(g_RenderStates, RS_ALPHATESTENABLE, steps[i].alphaTest ? 1 : 0);
    DrawTextured(tex, float(i * 8), 0, float(i * 8 + 8), 16, 0xFFFFFFFFu, 1, 1);
  }
  VertexBatch_Flush();
  const uint32_t fogged = 0xFF00FF00u;
  struct Want {
    uint32_t left, right;  // texel alpha 128 (fails the test), alpha 255 (passes)
  };
  const Want want[4] = {{0x80FFFFFFu, 0xFFFFFFFFu}, {0x8000FF00u, fogged}, {0u, 0xFFFFFFFFu}, {0u, fogged}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(Near(Pixel(i * 8 + 1, 8), want[i].left)) << i;
    EXPECT_TRUE(Near(Pixel(i * 8 + 6, 8), want[i].right)) << i;
  }
}

TEST_F(GfxTest, APointLightStopsExactlyAtItsRange) {
  // A quad of corners (13, 12) to (19, 20) facing the eye; a light 12 in front of its centre is
  // 13 from every corner (3, 4, 12).
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  RenderState_SetLighting(true);
  Light_SetAmbient(0);
  Light_Enable(0, true);
  auto draw = [](float range) {
    Light_DefinePoint(0, 16, 16, -12, range, 0xFFFFFF);
    auto* v = static_cast<V36*>(VertexBatch_Alloc(4, nullptr, 36, 6));
    const float xs[6] = {13, 19, 19, 19, 13, 13}, ys[6] = {12, 12, 20, 20, 20, 12};
    for (int i = 0; i < 6; ++i) v[i] = {xs[i], ys[i], 0, 0, 0, -1, 0xFFFFFFFFu, 0, 0};
    VertexBatch_Flush();
  };
  draw(13.0f);
  EXPECT_EQ(Pixel(16, 16), 0xFF000000u);
  draw(13.5f);
  EXPECT_TRUE(Near(Pixel(16, 16), 0xFFEBEBEBu));  // 12 / 13 of white
  Light_Enable(0, false);
  RenderState_SetLighting(false);
}

TEST_F(GfxTest, TexturesSampleTopRowFirstWithPointFiltering) {
  int32_t id = MakeTexture(2, 2, {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu});
  RenderState_SetInterpolation(false);
  DrawTextured(TextureTable_GetDeviceTexture(id), 0, 0, 32, 32, 0xFFFFFFFFu, TextureTable_GetUsedWidth(id),
               TextureTable_GetUsedHeight(id));
  VertexBatch_Flush();
  std::vector<uint32_t> px = ReadFrame();
  EXPECT_EQ(px[0], 0xFF0000FFu);
  EXPECT_EQ(px[31], 0xFF00FF00u);
  EXPECT_EQ(px[31 * kW], 0xFFFF0000u);
  EXPECT_TRUE(MatchesGolden(px, kW, kH, "texture_quadrants", 0));
}

TEST_F(GfxTest, AClearInsideAPartialViewportTouchesOnlyThatViewport) {
  Gfx_Clear(0xFF0000FFu, 1.0f, 0, 1);
  Gfx_SetViewport(8, 8, 16, 16);
  Gfx_Clear(0xFF00FF00u, 1.0f, 0, 1);
  Gfx_SetViewport(0, 0, kW, kH);
  EXPECT_EQ(Pixel(7, 7), 0xFF0000FFu);
  EXPECT_EQ(Pixel(8, 8), 0xFF00FF00u);
  EXPECT_EQ(Pixel(23, 23), 0xFF00FF00u);
  EXPECT_EQ(Pixel(24, 23), 0xFF0000FFu);
  Gfx_Clear(0, 1.0f, 0, 0);  // flags 0: nothing
  EXPECT_EQ(Pixel(1, 1), 0xFF0000FFu);
}

TEST_F(GfxTest, SurfacesDrawIntoTheirOwnTargetAndBackToTheFrame) {
  int32_t id = TextureTable_AddRenderTarget(8, 8, true, false, kTexFormatRGBA);
  DeviceTexture* surface = TextureTable_GetDeviceTexture(id);
  ASSERT_TRUE(RenderTarget_Push());
  RenderTarget_Set(0, surface);
  Gfx_SetViewport(0, 0, 8, 8);
  Gfx_Clear(0xFFFF0000u, 1.0f, 0, 3);
  {
    // The surface is the current target: binding it as a texture is refused.
    CapturedConsole log;
    DeviceTexture_SetStage(0, surface);
    EXPECT_EQ(log.Count("Trying to set texture that is also bound as surface - bailing...\n"), 1);
    EXPECT_NE(DeviceTexture_StageTexture(0), surface);
  }
  RenderTarget_Pop();
  Gfx_SetViewport(0, 0, kW, kH);
  uint32_t c = 0;
  ASSERT_TRUE(DeviceTexture_ReadPixels(surface, 7, 7, 1, 1, &c));
  EXPECT_EQ(c, 0xFFFF0000u);
  EXPECT_EQ(Pixel(7, 7), 0u);
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  DrawTextured(surface, 0, 0, 8, 8);
  VertexBatch_Flush();
  EXPECT_EQ(Pixel(7, 7), 0xFFFF0000u);
}

TEST_F(GfxTest, TheRenderTargetStackHoldsEightPushes) {
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(RenderTarget_Push());
  EXPECT_FALSE(RenderTarget_Push());
  EXPECT_EQ(RenderTarget_Level(), 8);
  for (int i = 0; i < 9; ++i) RenderTarget_Pop();
  EXPECT_EQ(RenderTarget_Level(), 0);
  EXPECT_EQ(RenderTarget_Current().colour[0], FrameTarget);
  EXPECT_FALSE(RenderTarget_Set(4, nullptr));
}

}  // namespace
