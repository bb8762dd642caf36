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

// States of one description are one object the device keeps: made again whenever one changes,
// they cost no allocation, and each draw still gets the state it was given.
TEST_F(GfxTest, StatesOfOneDescriptionAreOneObjectAndDrawAsDescribed) {
  GpuBlendDesc blended;
  blended.blendEnable = true, blended.src = 5, blended.dest = 6;
  GpuBlendState *b1 = nullptr, *b2 = nullptr, *b3 = nullptr;
  ASSERT_EQ(GR_D3D_Device->CreateBlendState(blended, &b1), GFX_OK);
  ASSERT_EQ(GR_D3D_Device->CreateBlendState(blended, &b2), GFX_OK);
  ASSERT_EQ(GR_D3D_Device->CreateBlendState(GpuBlendDesc{}, &b3), GFX_OK);
  EXPECT_EQ(b1, b2);
  EXPECT_NE(b1, b3);
  GpuDepthStencilDesc noDepth;
  noDepth.depthEnable = false;
  GpuDepthStencilState *d1 = nullptr, *d2 = nullptr, *d3 = nullptr;
  ASSERT_EQ(GR_D3D_Device->CreateDepthStencilState(noDepth, &d1), GFX_OK);
  ASSERT_EQ(GR_D3D_Device->CreateDepthStencilState(noDepth, &d2), GFX_OK);
  noDepth.back.passOp = 3;  // one face apart
  ASSERT_EQ(GR_D3D_Device->CreateDepthStencilState(noDepth, &d3), GFX_OK);
  EXPECT_EQ(d1, d2);
  EXPECT_NE(d1, d3);
  GpuRasterizerDesc wire;
  wire.fill = 2;
  GpuRasterizerState *r1 = nullptr, *r2 = nullptr;
  ASSERT_EQ(GR_D3D_Device->CreateRasterizerState(wire, &r1), GFX_OK);
  ASSERT_EQ(GR_D3D_Device->CreateRasterizerState(GpuRasterizerDesc{}, &r2), GFX_OK);
  EXPECT_NE(r1, r2);
  for (GpuBlendState* b : {b1, b2, b3}) Gpu_Release(b);
  for (GpuDepthStencilState* d : {d1, d2, d3}) Gpu_Release(d);
  for (GpuRasterizerState* r : {r1, r2}) Gpu_Release(r);

  // Blending turned off, on and off between the draws of a frame, twice over.
  for (int round = 0; round < 2; ++round) {
    RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
    DrawRect(0, 0, 32, 32, 0xFF0000FFu);
    VertexBatch_Flush();
    RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 1);
    DrawRect(0, 0, 16, 32, 0x8000FF00u);
    VertexBatch_Flush();
    RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
    DrawRect(16, 0, 32, 32, 0x8000FF00u);
    VertexBatch_Flush();
  }
  const uint32_t left = Pixel(4, 4);
  EXPECT_NEAR(int(left & 0xFF), 0x7F, 2);
  EXPECT_NEAR(int((left >> 8) & 0xFF), 0x80, 2);
  EXPECT_EQ((left >> 16) & 0xFF, 0u);
  EXPECT_EQ(Pixel(20, 4), 0x8000FF00u);
}

// A state held past the device that kept it: the device's release drops only its own reference,
// the holder's release frees the object (a sampler's without touching a driver that is gone),
// and the next device keeps objects of its own.
TEST_F(GfxTest, AStateHeldPastItsDeviceIsFreedByItsLastHolder) {
  GpuBlendDesc blended;
  blended.blendEnable = true, blended.src = 5, blended.dest = 6;
  GpuBlendState* held = nullptr;
  GpuSamplerState* heldSampler = nullptr;
  ASSERT_EQ(GR_D3D_Device->CreateBlendState(blended, &held), GFX_OK);
  ASSERT_EQ(GR_D3D_Device->CreateSamplerState(GpuSamplerDesc{}, &heldSampler), GFX_OK);
  TearDown();
  Gpu_Release(held);
  Gpu_Release(heldSampler);  // its context is gone with the device: nothing of the driver's to free
  SetUp();
  GpuBlendState *again = nullptr, *same = nullptr;
  ASSERT_EQ(GR_D3D_Device->CreateBlendState(blended, &again), GFX_OK);
  ASSERT_EQ(GR_D3D_Device->CreateBlendState(blended, &same), GFX_OK);
  EXPECT_EQ(again, same);
  Gpu_Release(again);
  Gpu_Release(same);
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 1);
  DrawRect(0, 0, 32, 32, 0x8000FF00u);
  VertexBatch_Flush();
  EXPECT_EQ((Pixel(4, 4) >> 8) & 0xFF, 0x80u);
}
