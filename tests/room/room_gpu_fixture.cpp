/*
 * Brings up a device for each test, reads back what was drawn and compares it with a stored PNG.
 * SetUp and TearDown bracket every test, so the device, draw state and tables start fresh. The
 * texture and sprite helpers share one palette, so the same rows of letters give both the same
 * pixels.
 */
#include "room_gpu_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "draw/draw_state.h"
#include "draw/gfx_bridge.h"
#include "draw/sprite.h"
#include "draw/sprite_runtime.h"
#include "draw/sprite_table.h"
#include "draw/surface.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/image_codec.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"

void RoomGpuTest::SetUp() {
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

void RoomGpuTest::TearDown() {
  // Queued vertices are drawn first, while the sprites, surfaces and textures they may use still
  // exist.
  VertexBatch_Flush();
  SpriteTable_Clear();
  SurfaceTable_FreeAll();
  Display_EndScene();
  Gfx_Shutdown();
  TextureTable_FreeAll();
}

std::vector<uint32_t> RoomGpuTest::Frame() {
  // Draws may still be waiting in the batch, and without the flush they would be missing from the
  // pixels.
  VertexBatch_Flush();
  std::vector<uint32_t> px(size_t(kW) * kH);
  EXPECT_TRUE(DeviceTexture_ReadPixels(FrameTarget, 0, 0, kW, kH, px.data()));
  return px;
}

::testing::AssertionResult RoomGpuTest::Golden(const std::string& name, int tolerance) {
  std::vector<uint32_t> pixels = Frame();
  std::string path = std::string(VX_FIXTURES_DIR) + "/room/" + name + ".png";
  const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
  if (std::getenv("VX_UPDATE_GOLDENS")) {
    std::vector<uint8_t> png;
    if (!PNG_Encode(bytes, kW, kH, &png)) return ::testing::AssertionFailure() << "cannot encode " << name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return ::testing::AssertionFailure() << "cannot write " << path;
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
    return ::testing::AssertionSuccess();
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return ::testing::AssertionFailure() << "no golden " << path;
  std::vector<uint8_t> file;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) file.insert(file.end(), buf, buf + n);
  std::fclose(f);
  int32_t gw = 0, gh = 0;
  const uint8_t* g = PNG_Decode(file.data(), int32_t(file.size()), &gw, &gh, false);
  // The size must match before the loop, which reads kW * kH * 4 bytes from g; a file that fails
  // to decode ends here too.
  if (!g || gw != kW || gh != kH) {
    PNG_FreeDecoder();
    return ::testing::AssertionFailure() << "golden " << name << " has another size";
  }
  for (int32_t i = 0; i < kW * kH * 4; ++i) {
    if (std::abs(int(g[i]) - int(bytes[i])) > tolerance) {
      // Byte 1030, for example, is channel 2 of pixel 257, which lies at x 1, y 2.
      int32_t p = i / 4;
      auto r = ::testing::AssertionFailure() << name << ": pixel (" << p % kW << ", " << p / kW << ") channel "
                                             << i % 4 << " is " << int(bytes[i]) << ", golden " << int(g[i]);
      // The message above reads g, so it is built before the decoder is freed.
      PNG_FreeDecoder();
      return r;
    }
  }
  PNG_FreeDecoder();
  return ::testing::AssertionSuccess();
}

// Red is the low byte and alpha the top one: 'r' is 0xFF0000FF, and 'y' is 0xFF00FFFF, red plus
// green.
uint32_t Room_Palette(char c) {
  switch (c) {
    case '#': case 'w': return 0xFFFFFFFF;
    case 'r': return 0xFF0000FF;
    case 'g': return 0xFF00FF00;
    case 'b': return 0xFFFF0000;
    case 'y': return 0xFF00FFFF;
    case 'k': return 0xFF000000;
    case 'd': return 0xFF404040;
    case 'm': return 0xFFFF00FF;
    case 'c': return 0xFFFFFF00;
    default: return 0;
  }
}

int32_t Room_Texture(const std::vector<std::string>& rows) {
  // The first row sets the width, so there must be at least one row and all must be equally long:
  // "rg" over "b." gives 2 x 2 pixels, 16 bytes.
  int32_t h = static_cast<int32_t>(rows.size()), w = static_cast<int32_t>(rows[0].size());
  std::vector<uint32_t> px;
  for (const auto& r : rows)
    for (char c : r) px.push_back(Room_Palette(c));
  return TextureTable_AddFromPixels(w, h, px.data(), w * h * 4);
}

int32_t Room_Sprite(const std::vector<std::string>& rows) {
  SpriteBitmap bmp;
  bmp.height = static_cast<int32_t>(rows.size());
  bmp.width = static_cast<int32_t>(rows[0].size());
  for (const auto& r : rows)
    for (char c : r) bmp.pixels.push_back(Room_Palette(c));
  // The slot stays taken until TearDown clears the sprite table, so a test need not free it.
  int32_t index = SpriteTable_NewSlot();
  Sprite_LoadFromPixels(*SpriteTable_At(index), bmp, 1, true, true, false, 0, 0, true);
  return index;
}
