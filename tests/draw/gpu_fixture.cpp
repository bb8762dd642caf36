/*
 * Brings up a 64 x 64 device before a drawing test, takes it down afterwards, and turns what was
 * drawn into pixels that can be compared. A test draws between SetUp and TearDown. Frame pushes
 * out the quads still batched before it reads the target, and Golden compares what Frame returns.
 */
#include "gpu_fixture.h"

#include "support/golden.h"

#include <cstdio>
#include <cstdlib>

#include "draw/draw_state.h"
#include "draw/gfx_bridge.h"
#include "draw/sprite_table.h"
#include "draw/surface.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/image_codec.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"

void DrawGpuTest::SetUp() {
  Display_SetWindowSize(kW, kH);
  ASSERT_TRUE(GR_D3D_Init_Impl(nullptr, kW, kH, 0));
  Display_BeginFrame_Impl();
  Gfx_Clear(0xFF000000u, 1.0f, 0, 3);
  Draw_InstallDevice();
  DrawState_Init();
  DrawState_SetColour(0xFFFFFF);
  DrawState_SetAlpha(1);
  Surface_ResetAll();
}

void DrawGpuTest::TearDown() {
  VertexBatch_Flush();
  SpriteTable_Clear();
  SurfaceTable_FreeAll();
  Display_EndScene();
  Gfx_Shutdown();
  TextureTable_FreeAll();
}

std::vector<uint32_t> DrawGpuTest::Frame() {
  VertexBatch_Flush();
  return Golden_ReadFrame(kW, kH);
}

::testing::AssertionResult DrawGpuTest::Golden(const std::string& name, int tolerance) {
  return Golden_Match(Frame(), kW, kH, "draw", name, tolerance);
}

uint32_t Test_Palette(char c) {
  switch (c) {
    case '#': case 'w': return 0xFFFFFFFF;
    // Red is the lowest byte and alpha the highest, so blue is 0xFFFF0000.
    case 'r': return 0xFF0000FF;
    case 'g': return 0xFF00FF00;
    case 'b': return 0xFFFF0000;
    case 'y': return 0xFF00FFFF;
    case 'k': return 0xFF000000;
    default: return 0;
  }
}

int32_t Test_Texture(const std::vector<std::string>& rows) {
  // The width is that of rows[0]: there must be a first row, and the others must match its length,
  // or w * h * 4 would not be the size of px.
  int32_t h = static_cast<int32_t>(rows.size()), w = static_cast<int32_t>(rows[0].size());
  std::vector<uint32_t> px;
  for (const auto& r : rows)
    for (char c : r) px.push_back(Test_Palette(c));
  return TextureTable_AddFromPixels(w, h, px.data(), w * h * 4);
}
