#include <cstring>

#include "gfx_fixture.h"

TEST_F(GfxTest, ClearFillsTheFrameTargetWithTheColourBytesLowFirst) {
  Gfx_Clear(0x80FF4020u, 1.0f, 0, 1);
  uint32_t c = Pixel(5, 7);
  EXPECT_EQ(c, 0x80FF4020u);
}

TEST_F(GfxTest, UntexturedRectanglesLandWhereTheViewPutsThem) {
  // Orthographic view of the 32 x 32 frame: y grows downwards, (0, 0) is the top-left pixel.
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  DrawRect(0, 0, 16, 8, 0xFF0000FFu);
  DrawRect(16, 24, 32, 32, 0xFF00FF00u);
  VertexBatch_Flush();
  EXPECT_EQ(Pixel(1, 1), 0xFF0000FFu);
  EXPECT_EQ(Pixel(15, 7), 0xFF0000FFu);
  EXPECT_EQ(Pixel(16, 7), 0u);
  EXPECT_EQ(Pixel(31, 31), 0xFF00FF00u);
  EXPECT_EQ(Pixel(31, 23), 0u);
}

TEST_F(GfxTest, PresentCopiesTheFrameToTheBackBufferTheSameWayUp) {
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  DrawRect(0, 0, 32, 4, 0xFF0000FFu);
  Display_EndFrame_Impl(true);
  uint32_t top = 0, bottom = 0;
  ASSERT_TRUE(GR_D3D_Context->ReadPixels(Display_BackBuffer(), 3, 1, 1, 1, &top));
  ASSERT_TRUE(GR_D3D_Context->ReadPixels(Display_BackBuffer(), 3, 30, 1, 1, &bottom));
  EXPECT_EQ(top, 0xFF0000FFu);
  EXPECT_EQ(bottom, 0u);
}
