// Vector sprites drawn headless: the fringe, a radial ramp, and masks through the stencil.
#include <gtest/gtest.h>

#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/sprite_draw.h"
#include "draw/surface.h"
#include "draw/vector_sprite.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "gpu_fixture.h"
#include "support/golden.h"
#include "wadbuild/draw_chunks.h"

namespace {

using namespace wadbuild;

VectorFillDesc solid(uint32_t c) {
  VectorFillDesc f;
  f.colour = c;
  return f;
}

VectorObjectDesc place(int32_t item, int32_t depth, int32_t clip = 0) {
  VectorObjectDesc o;
  o.item = item, o.depth = depth, o.clipDepth = clip;
  return o;
}

class VectorDraw : public DrawGpuTest {
 protected:
  void SetUp() override {
    DrawGpuTest::SetUp();
    Gfx_Clear(0xFF000000u, 1.0f, 0, 7);
  }
  void TearDown() override {
    sprite_.Clear();
    DrawGpuTest::TearDown();
  }
  void Load(VectorDesc v, int32_t xo, int32_t yo) {
    block_ = vectorBlock(v);
    ASSERT_TRUE(Sprite_LoadVectorData(sprite_, block_.data(), block_.size(), xo, yo));
    sprite_.type = SPRITE_VECTOR;
  }
  CSprite sprite_;
  std::vector<uint8_t> block_;
};

TEST_F(VectorDraw, ASquareWithAndWithoutTheFringe) {
  VectorDesc v;
  v.version = 6;
  v.items = {vectorRect(1, 0, 0, 400, 400, solid(0xFF2020FFu), true)};
  v.bounds[1] = v.bounds[3] = 400;
  VectorFrameDesc f;
  f.objects = {place(0, 1)};
  v.frames = {f};
  Load(v, 10, 10);
  DrawState.vectorAntialias = true;
  Sprite_RenderTransformed(sprite_, 0, 18, 18, 1, 1, 30, 0xFFFFFF, 1);
  // The draw colour tints and the alpha fades.
  Sprite_RenderTransformed(sprite_, 0, 46, 46, 1, 1, 30, 0x00FFFF, 0.5f);
  DrawState.vectorAntialias = false;
  Sprite_RenderTransformed(sprite_, 0, 46, 18, 1, 1, 30, 0xFFFFFF, 1);
  EXPECT_TRUE(Golden("vector_square_fringe"));
}

TEST_F(VectorDraw, ARadialRamp) {
  VectorFillDesc ramp;
  ramp.type = 2, ramp.kind = 1;
  ramp.stops = {{0, 0xFF0000FFu}, {128, 0xFF00FF00u}, {255, 0xFFFF0000u}};
  // Shape x 0 .. 800 twips onto gradient space -16384 .. 16384.
  ramp.matrix[0] = 40.96f, ramp.matrix[2] = -16384;
  ramp.matrix[4] = 40.96f, ramp.matrix[5] = -16384;
  VectorDesc v;
  v.version = 7;
  v.items = {vectorRect(1, 0, 0, 800, 800, ramp, false)};
  v.bounds[1] = v.bounds[3] = 800;
  VectorFrameDesc f;
  f.objects = {place(0, 1)};
  v.frames = {f};
  Load(v, 0, 0);
  Sprite_RenderPlain(sprite_, 0, 12, 12);
  EXPECT_TRUE(Golden("vector_radial"));
}

TEST_F(VectorDraw, MasksClipUpToTheirDepth) {
  VectorDesc v;
  v.version = 8;
  v.items = {vectorRect(1, 200, 200, 800, 800, solid(0xFFFFFFFFu), false),   // the mask
             vectorRect(2, 0, 0, 1000, 1000, solid(0xFF00C000u), false),     // clipped
             vectorRect(3, 600, 600, 1200, 1200, solid(0xFFFF4000u), false),  // above the mask's depth
             vectorRect(4, 0, 0, 1280, 1280, solid(0xFF0000FFu), false)};    // not visible
  v.bounds[1] = v.bounds[3] = 1280;
  VectorFrameDesc f;
  VectorObjectDesc hidden = place(3, 3);
  hidden.visible = 0;
  f.objects = {place(0, 1, 5), place(1, 2), hidden, place(2, 6)};
  v.frames = {f};
  Load(v, 0, 0);
  // Into a surface: surfaces carry the depth and stencil buffer the room draws with.
  int32_t surface = Surface_Create(kW, kH, -1);
  ASSERT_TRUE(Surface_PushTarget(0, surface));
  Gfx_Clear(0xFF000000u, 1.0f, 0, 7);
  Sprite_RenderPlain(sprite_, 0, 0, 0);
  EXPECT_EQ(RenderState_Get(g_RenderStates, RS_STENCILENABLE), 0u);
  EXPECT_EQ(RenderState_Get(g_RenderStates, RS_COLORWRITEENABLE), 15u);
  VertexBatch_Flush();
  std::vector<uint32_t> px = Surface_GrabPixels(surface, 0, 0, kW, kH);
  Surface_PopTarget();
  EXPECT_TRUE(Golden_Match(px, kW, kH, "draw", "vector_mask", 2));
}

}  // namespace
