// A headless device drawing into its frame target, with the drawing area's device hooks filled:
// golden-image tests of the drawing code. Goldens live in tests/fixtures/draw; VX_UPDATE_GOLDENS
// in the environment writes them instead of comparing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class DrawGpuTest : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 64, kH = 64;
  void SetUp() override;
  void TearDown() override;
  // Flushes the batch and reads the frame target, RGBA rows top first.
  std::vector<uint32_t> Frame();
  // The frame against its golden; llvmpipe rounds blends and edges, so one or two levels of
  // difference per channel are allowed.
  ::testing::AssertionResult Golden(const std::string& name, int tolerance = 2);
};

// A texture id made from RGBA pixels ('#' opaque white, '.' clear, letters from a palette).
int32_t Test_Texture(const std::vector<std::string>& rows);
// The RGBA word of a palette letter: r red, g green, b blue, y yellow, w white, k black.
uint32_t Test_Palette(char c);
