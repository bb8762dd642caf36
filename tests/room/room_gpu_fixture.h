// A headless device at 128 x 96 drawing into its frame target, with the drawing area's device
// hooks filled, for golden frames of the room render. Goldens live in tests/fixtures/room;
// VX_UPDATE_GOLDENS in the environment writes them instead of comparing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class RoomGpuTest : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 128, kH = 96;
  void SetUp() override;
  void TearDown() override;
  std::vector<uint32_t> Frame();
  ::testing::AssertionResult Golden(const std::string& name, int tolerance = 2);
};

// RGBA words of palette letters: r g b y w k, '.' clear, 'd' dark grey, 'm' magenta, 'c' cyan.
uint32_t Room_Palette(char c);
int32_t Room_Texture(const std::vector<std::string>& rows);
// A run-time sprite of one frame.
int32_t Room_Sprite(const std::vector<std::string>& rows);
