// A headless device with a small frame target, started and stopped around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"

class GfxTest : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 32, kH = 32;
  void SetUp() override;
  void TearDown() override;
  // The frame target's pixels, RGBA rows top first.
  std::vector<uint32_t> ReadFrame();
  uint32_t Pixel(int32_t x, int32_t y);
};

// Compares pixels with a golden PNG in tests/fixtures; tolerance per channel. With
// VX_UPDATE_GOLDENS set in the environment the golden is written instead.
::testing::AssertionResult MatchesGolden(const std::vector<uint32_t>& pixels, int32_t w, int32_t h,
                                         const std::string& name, int tolerance);

// A 16-byte untextured vertex.
struct V16 {
  float x, y, z;
  uint32_t colour;
};
// Reserves and writes a screen-space rectangle of two triangles in the 16-byte layout.
void DrawRect(float x0, float y0, float x1, float y1, uint32_t colour);
