// A headless device with a small frame target, started and stopped around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/console.h"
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

// Collects what is written to a console while it lives.
class CapturedConsole final : public tagIConsole {
 public:
  explicit CapturedConsole(tagIConsole** which = &DebugConsole) : which_(which), saved_(*which) { *which = this; }
  ~CapturedConsole() override { *which_ = saved_; }
  bool IsAvailable() override { return true; }
  void Write(const char* text, size_t length) override { text_.append(text, length); }
  const std::string& text() const { return text_; }
  int Count(const std::string& needle) const {
    int n = 0;
    for (size_t at = text_.find(needle); at != std::string::npos; at = text_.find(needle, at + 1)) ++n;
    return n;
  }

 private:
  tagIConsole** which_;
  tagIConsole* saved_;
  std::string text_;
};

// A 16-byte untextured vertex.
struct V16 {
  float x, y, z;
  uint32_t colour;
};
// Reserves and writes a screen-space rectangle of two triangles in the 16-byte layout.
void DrawRect(float x0, float y0, float x1, float y1, uint32_t colour);
// A texture-table texture of w x h RGBA words.
int32_t MakeTexture(int32_t w, int32_t h, const std::vector<uint32_t>& rgba);
// A textured rectangle (24-byte vertices) over the whole texture.
void DrawTextured(DeviceTexture* t, float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFFu,
                  float u1 = 1, float v1 = 1);
