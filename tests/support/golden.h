// Golden pictures of the headless device: the frame read back and compared with a PNG under
// tests/fixtures/<folder>/. With VX_UPDATE_GOLDENS in the environment the PNG is written instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The frame target's pixels, RGBA rows top first.
std::vector<uint32_t> Golden_ReadFrame(int32_t w, int32_t h);

// pixels against tests/fixtures/<folder>/<name>.png, every channel within tolerance.
::testing::AssertionResult Golden_Match(const std::vector<uint32_t>& pixels, int32_t w, int32_t h,
                                        const std::string& folder, const std::string& name, int tolerance);
