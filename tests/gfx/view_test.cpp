/*
 * Checks the view maths by setting an area or matrices through the Gfx_ calls and reading back the
 * derived rectangles and matrices. Matrix slots are 0 view, 1 projection, 2 world, 3 world-view
 * and 4 world-view-projection. This state outlives a call, so tests that change the mode or world
 * matrix put it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gfx/render_state.h"
#include "gfx/view.h"
#include "gfx_fixture.h"

namespace {

TEST(VisibleArea, UnturnedGrowsByJustUnderAPixelAndTurnedSwapsItsSides) {
  Gfx_SetVisibleArea(10, 20, 100, 50, 0);
  const GfxIntRect& a = Gfx_VisibleArea();
  EXPECT_EQ(a.left, 9);   // 9.001 truncated
  EXPECT_EQ(a.top, 19);
  EXPECT_EQ(a.right, 110);  // 110.999 truncated
  EXPECT_EQ(a.bottom, 70);
  Gfx_SetVisibleArea(0, 0, 640, 480, 90);
  const GfxIntRect& b = Gfx_VisibleArea();
  // A quarter turn about the centre (320, 240) spans about x 80 to 560 and y -80 to 560.
  EXPECT_NEAR(b.right - b.left, 480, 1);
  EXPECT_NEAR(b.bottom - b.top, 640, 1);
  EXPECT_NEAR((b.left + b.right) / 2.0, 320, 1);
}

TEST(MatrixInvert, SingularMatricesAreLeftAlone) {
  float m[16] = {};
  EXPECT_FALSE(Matrix_Invert(m));
  float t[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
  ASSERT_TRUE(Matrix_Invert(t));
  // The inverse divides the negated move by the scale: -6 / 2 = -3 for y.
  EXPECT_FLOAT_EQ(t[5], 0.5f);
  EXPECT_FLOAT_EQ(t[12], -5.0f);
  EXPECT_FLOAT_EQ(t[13], -3.0f);
}

TEST_F(GfxTest, TheTwoDViewPutsYDownwardsAndSetsOnlyTheProductsItMust) {
  Gfx_SetViewArea(0, 0, 32, 32, 0);
  float p[16];
  Gfx_GetMatrix(1, p);
  EXPECT_FLOAT_EQ(p[5], -2.0f / 32);  // -h: y grows downwards
  EXPECT_TRUE(Gfx_Projection().orthographic);
  // Only a projection: world-view stays, world-view-projection follows.
  float wv[16], wvp[16];
  Gfx_GetMatrix(3, wv);
  // Doubles x and y, so the product's first element doubles too.
  float q[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Gfx_SetMatrices(nullptr, nullptr, q);
  float wv2[16];
  Gfx_GetMatrix(3, wv2);
  Gfx_GetMatrix(4, wvp);
  EXPECT_EQ(std::memcmp(wv, wv2, sizeof wv), 0);
  EXPECT_FLOAT_EQ(wvp[0], wv[0] * 2);
}

TEST_F(GfxTest, ThePerspectiveViewPutsTheEyeOneWidthInFront) {
  // Set before the view area, whose call builds the matrices for the current mode.
  Gfx_Set3DMode(true);
  Gfx_SetViewArea(0, 0, 32, 16, 0);
  float v[16];
  Gfx_GetMatrix(0, v);
  EXPECT_FALSE(Gfx_Projection().orthographic);
  EXPECT_FLOAT_EQ(v[14], 32.0f);  // -eye . z with the eye at z = -w
  Gfx_Set3DMode(false);
}

TEST_F(GfxTest, CullBoundsFollowTheInverseWorldMatrix) {
  Gfx_SetViewArea(0, 0, 32, 32, 0);
  const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 50, 0, 1};
  // The inverse moves by (-100, -50), taking x 0..32 to -100..-68.
  Gfx_SetMatrix(2, world);
  Gfx_MarkViewDirty();
  Gfx_UpdateCullBounds();
  EXPECT_EQ(Gfx_CullRect().left, -100);  // the visible area is (0, 0, 32, 32) after truncation
  EXPECT_EQ(Gfx_CullRect().top, -50);
  EXPECT_EQ(Gfx_CullRect().right, -68);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Gfx_SetMatrix(2, identity);
}

}  // namespace
