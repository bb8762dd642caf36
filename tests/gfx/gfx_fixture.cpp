/*
 * Keeps a frame open around each test: setup starts the device, begins a frame and clears it, and
 * teardown ends the scene before shutting down. The draw helpers write vertices straight into
 * batch memory, and the read helpers fetch pixels for checking.
 */
#include "gfx_fixture.h"

#include "support/golden.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/image_codec.h"
#include "gfx/texture_table.h"

void GfxTest::SetUp() {
  Display_SetWindowSize(kW, kH);
  // A failed ASSERT returns from SetUp at once, so no frame is begun and the test body is skipped,
  // yet TearDown still runs.
  ASSERT_TRUE(GR_D3D_Init_Impl(nullptr, kW, kH, 0));
  ASSERT_NE(GR_D3D_Device, nullptr);
  Display_BeginFrame_Impl();
  Gfx_Clear(0, 1.0f, 0, 3);
}

void GfxTest::TearDown() {
  Display_EndScene();
  Gfx_Shutdown();
  TextureTable_FreeAll();
}

std::vector<uint32_t> GfxTest::ReadFrame() {
  return Golden_ReadFrame(kW, kH);
}

uint32_t GfxTest::Pixel(int32_t x, int32_t y) {
  uint32_t c = 0;
  // EXPECT does not stop the test, so a failed read is recorded and c is still returned.
  EXPECT_TRUE(DeviceTexture_ReadPixels(FrameTarget, x, y, 1, 1, &c));
  return c;
}

void DrawRect(float x0, float y0, float x1, float y1, uint32_t colour) {
  auto* v = static_cast<V16*>(VertexBatch_Alloc(4, nullptr, 16, 6));
  // Corners run (x0,y0), (x1,y0), (x1,y1), then (x1,y1), (x0,y1), (x0,y0); both triangles share
  // that diagonal.
  const float xs[6] = {x0, x1, x1, x1, x0, x0}, ys[6] = {y0, y0, y1, y1, y1, y0};
  for (int i = 0; i < 6; ++i) v[i] = {xs[i], ys[i], 0, colour};
}

int32_t MakeTexture(int32_t w, int32_t h, const std::vector<uint32_t>& rgba) {
  // The size is in bytes, so 2 x 2 passes 16 and rgba must hold at least 4 words.
  return TextureTable_AddFromPixels(w, h, rgba.data(), w * h * 4);
}

void DrawTextured(DeviceTexture* t, float x0, float y0, float x1, float y1, uint32_t colour, float u1, float v1) {
  struct V24 {
    float u, v;
    uint32_t c;
    float x, y, z;
  };
  auto* v = static_cast<V24*>(VertexBatch_Alloc(4, t, 24, 6));
  const float xs[6] = {x0, x1, x1, x1, x0, x0}, ys[6] = {y0, y0, y1, y1, y1, y0};
  const float us[6] = {0, u1, u1, u1, 0, 0}, vs[6] = {0, 0, v1, v1, v1, 0};
  for (int i = 0; i < 6; ++i) v[i] = {us[i], vs[i], colour, xs[i], ys[i], 0};
}

::testing::AssertionResult MatchesGolden(const std::vector<uint32_t>& pixels, int32_t w, int32_t h,
                                         const std::string& name, int tolerance) {
  return Golden_Match(pixels, w, h, "gfx", name, tolerance);
}
