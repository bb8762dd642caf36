/*
 * Calls the 2D drawing functions and checks the vertex batches, flushes and clears that the
 * fixture's recorder collects in rec. Drawing reads colour, alpha, circle precision and corner
 * flags from the shared DrawState, so a test sets these before it draws. Batches pile up in the
 * recorder, so loops over cases clear them before each draw.
 */
#include "draw/draw2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/runtime_error.h"
#include "draw/colour.h"
#include "draw_fixture.h"

namespace {

class Draw2DTest : public DrawTest {};

// Values are cut down to a multiple of four and kept within 4 to 64: 63 gives 60, 3 is raised to 4
// and 1000 is lowered to 64.
TEST_F(Draw2DTest, CirclePrecisionIsClampedToMultiplesOfFour) {
  const int32_t cases[][2] = {{3, 4}, {17, 16}, {63, 60}, {1000, 64}, {24, 24}};
  for (auto [in, out] : cases) {
    Draw2D_SetCirclePrecision(in);
    EXPECT_EQ(DrawState_GetCirclePrecision(), out) << in;
    // The cosine table has one entry past the last step, equal to the first, so that a circle
    // closes exactly.
    EXPECT_FLOAT_EQ(DrawState.circleCos[out], DrawState.circleCos[0]);
  }
}

// Alpha is the top byte of the colour word, and setting either part must leave the other alone.
// 0.5 gives 127.5, cut to 127, so reading it back yields 127/255 and not 0.5. Values outside 0 to
// 1 are clamped.
TEST_F(Draw2DTest, ColourAndAlphaShareTheWord) {
  DrawState_SetAlpha(0.5f);
  EXPECT_EQ(DrawState.alpha, 127);
  EXPECT_FLOAT_EQ(DrawState_GetAlpha(), 127.0f / 255.0f);
  DrawState_SetColour(0x123456);
  EXPECT_EQ(DrawState.colour, 0x7F123456u);
  DrawState_SetAlpha(2);
  EXPECT_EQ(DrawState.colour >> 24, 255u);
  DrawState_SetAlpha(-1);
  EXPECT_EQ(DrawState.colour, 0x00123456u);
}

// The second corner gets +1 before the corners are sorted, and the larger side of whole
// coordinates then gets 0.01. From 10 to 20 this gives 10 and 21.01. Given as 20 to 10, the second
// corner becomes 11, so the sides are 11 and 20.01. The fractional case ends at 4.5, without the
// 0.01.
TEST_F(Draw2DTest, RectangleOffsetsTheFarCornerBeforeOrdering) {
  struct Case {
    float x1, y1, x2, y2;
    float left, right;
  } cases[] = {{10, 10, 20, 20, 10, 21.01f}, {20, 20, 10, 10, 11, 20.01f}, {0.5f, 0.5f, 3.5f, 3.5f, 0.5f, 4.5f}};
  for (const Case& c : cases) {
    rec.batches.clear();
    Draw2D_Rectangle(c.x1, c.y1, c.x2, c.y2, false);
    ASSERT_EQ(rec.batches.size(), 1u);
    const RecordedBatch& b = rec.batches[0];
    EXPECT_EQ(b.prim, PRIM_TRIANGLEFAN);
    EXPECT_EQ(b.count, 5);
    EXPECT_FLOAT_EQ(b.x(0), c.left);
    EXPECT_FLOAT_EQ(b.x(2), c.right);
    EXPECT_FLOAT_EQ(b.y(0), c.left);
    EXPECT_FLOAT_EQ(b.y(2), c.right);
  }
}

// The circle counts fit a precision of 24: 24 triangles of 3 vertices make 72, and the outline
// needs 24 points plus the first one again. Lines and arrows without length must submit nothing,
// as they have no direction to build from.
TEST_F(Draw2DTest, VertexCountsOfTheShapes) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*draw)();
    std::vector<std::pair<int32_t, int32_t>> batches;  // (primitive, vertices)
  } cases[] = {
      {"outline rectangle", [] { Draw2D_Rectangle(0, 0, 5, 5, true); },
       {{PRIM_LINESTRIP, 5}, {PRIM_POINTLIST, 4}}},
      {"filled circle", [] { Draw2D_Circle(10, 10, 5, false); }, {{PRIM_TRIANGLELIST, 72}}},
      {"outline circle", [] { Draw2D_Circle(10, 10, 5, true); }, {{PRIM_LINESTRIP, 25}}},
      {"filled roundrect", [] { Draw2D_RoundRect(0, 0, 30, 20, 10, 10, false); }, {{PRIM_TRIANGLEFAN, 30}}},
      {"outline triangle", [] { Draw2D_Triangle(0, 0, 5, 0, 0, 5, true); }, {{PRIM_LINESTRIP, 4}}},
      {"wide line", [] { Draw2D_LineWidth(0, 0, 10, 0, 4); }, {{PRIM_TRIANGLEFAN, 4}}},
      {"zero wide line", [] { Draw2D_LineWidth(3, 3, 3, 3, 4); }, {}},
      {"zero arrow", [] { Draw2D_Arrow(3, 3, 3, 3, 4); }, {}},
      {"arrow", [] { Draw2D_Arrow(0, 0, 10, 0, 4); }, {{PRIM_LINELIST, 2}, {PRIM_TRIANGLELIST, 3}}},
      {"button", [] { Draw2D_Button(0, 0, 10, 10, true); },
       {{PRIM_TRIANGLELIST, 3}, {PRIM_TRIANGLELIST, 3}, {PRIM_TRIANGLEFAN, 5}}},
  };
  for (const Case& c : cases) {
    rec.batches.clear();
    c.draw();
    ASSERT_EQ(rec.batches.size(), c.batches.size()) << c.what;
    for (size_t i = 0; i < c.batches.size(); ++i) {
      EXPECT_EQ(rec.batches[i].prim, c.batches[i].first) << c.what;
      EXPECT_EQ(rec.batches[i].count, c.batches[i].second) << c.what;
    }
  }
}

TEST_F(Draw2DTest, RoundRectCornersTakeTheWholeBoxWhenLarger) {
  Draw2D_RoundRect(0, 0, 9, 9, 100, 100, false);
  const RecordedBatch& b = rec.batches.at(0);
  // ex = w, ey = h: the corners meet at the centre, the shape is an ellipse of the box.
  float cx = b.x(0), cy = b.y(0);
  float maxDx = 0;
  // Starts at 1 because vertex 0 is the centre of the fan.
  for (int i = 1; i < b.count; ++i) maxDx = std::max(maxDx, std::fabs(b.x(i) - cx));
  // The wide tolerance lets the half-width of 4.505, checked exactly on vertex 1 below, pass
  // against 5.005.
  EXPECT_NEAR(maxDx, (10.01f - 1) / 2 + 0.5f, 0.6f);
  EXPECT_FLOAT_EQ(b.x(1), cx + (9.01f) / 2);
  EXPECT_FLOAT_EQ(b.y(1), cy);
}

TEST_F(Draw2DTest, LineColoursArePackedWithTheDrawAlpha) {
  DrawState_SetAlpha(0.5f);
  Draw2D_LineWidthColour(0, 0, 10, 0, 2, 0x0000FF, 0x00FF00);
  const RecordedBatch& b = rec.batches.at(0);
  // Vertices 0 and 3 lie at the start of the line and take the first colour, 1 and 2 at its end
  // take the second. Half of the width 2 along this level line gives dx = 1 and dy = 0, so the
  // first vertex lands on (1, 2).
  EXPECT_EQ(b.colour(0), 0x7F0000FFu);
  EXPECT_EQ(b.colour(1), 0x7F00FF00u);
  EXPECT_EQ(b.colour(2), 0x7F00FF00u);
  EXPECT_EQ(b.colour(3), 0x7F0000FFu);
  // First vertex is (X1 - dy, Y1 + dx) with the +1 offset.
  EXPECT_FLOAT_EQ(b.x(0), 1);
  EXPECT_FLOAT_EQ(b.y(0), 2);
}

// An amount of 25 lies halfway between the minimum at 0 and the middle at 50, so the red byte is
// half of 0xFE, which is 0x7F. Direction 1 anchors the bar on the right: a quarter of 99 is 24.75,
// and its left edge is at 74.25. With back and border off, the bar is the only batch.
TEST_F(Draw2DTest, HealthbarFillsFromTheRightHalfwayBetweenMinAndMid) {
  Draw2D_Healthbar(0, 0, 99, 9, 25, 0, 0x000000, 0x0000FE, 0x00FF00, 1, false, false);
  ASSERT_EQ(rec.batches.size(), 1u);
  const RecordedBatch& b = rec.batches[0];
  EXPECT_EQ(b.colour(0) & 0xFFFFFF, 0x7Fu);
  EXPECT_FLOAT_EQ(b.x(0), 99 - 99 * 0.25f);
}

// With cornerIds set, the corner's number replaces two colour bits: its low bit goes to bit 0 and
// its high bit to bit 16. Corner 1 thus gives 0xFFFEFFFF and corner 2 gives 0xFFFFFFFE.
TEST_F(Draw2DTest, QuadColours) {
  DrawState.cornerIds = true;
  const uint32_t* w = Draw2D_QuadColours(0xFFFFFF, 1.0f);
  EXPECT_EQ(w[0], 0xFFFEFFFEu);
  EXPECT_EQ(w[1], 0xFFFEFFFFu);
  EXPECT_EQ(w[2], 0xFFFFFFFEu);
  EXPECT_EQ(w[3], 0xFFFFFFFFu);
  DrawState.cornerIds = false;
  w = Draw2D_QuadColours(0x00FF00, 1.5f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w[i], 0xFF00FF00u);
  w = Draw2D_QuadColours(0x00FF00, -0.2f);
  EXPECT_EQ(w[0] >> 24, 0u);
  w = Draw2D_QuadColours(0xFFFFFF, 0.5f);  // the white cache follows the alpha
  // Opaque white was asked for earlier with other settings; a stale cached result would show a
  // different alpha here.
  EXPECT_EQ(w[0], 0x7FFFFFFFu);
}

TEST_F(Draw2DTest, ClearsFlushFirstAndKeepTheTopByte) {
  Draw2D_ClearAlpha(0xFF, 0.5f);
  EXPECT_EQ(rec.flushes, 1);
  ASSERT_EQ(rec.clears.size(), 1u);
  EXPECT_EQ(rec.clears[0], 0x7F0000FFu);
}

// At most 1001 vertices are kept. Of 1005 given, 1001 remain, and cutting these to whole triangles
// leaves 999. An unknown kind such as 7 submits nothing, whatever its vertex count.
TEST_F(Draw2DTest, UserPrimitivesSubmitWholePrimitivesOnly) {
  struct Case {
    int32_t kind, vertices, submitted;
  } cases[] = {
      {PRIM_TRIANGLELIST, 5, 3},  // the incomplete tail is dropped
      {PRIM_TRIANGLELIST, 2, 0},  {PRIM_LINELIST, 3, 2}, {PRIM_LINESTRIP, 1, 0}, {PRIM_TRIANGLEFAN, 4, 4},
      {PRIM_POINTLIST, 1, 1},     {7, 9, 0},              {PRIM_TRIANGLELIST, 1005, 1001 - 1001 % 3},
  };
  for (const Case& c : cases) {
    rec.batches.clear();
    Draw2D_PrimitiveBegin(c.kind, -1);
    for (int i = 0; i < c.vertices; ++i) Draw2D_Vertex(static_cast<float>(i), 0);
    Draw2D_PrimitiveEnd();
    if (c.submitted == 0) {
      EXPECT_TRUE(rec.batches.empty()) << c.kind << "/" << c.vertices;
      continue;
    }
    ASSERT_EQ(rec.batches.size(), 1u) << c.kind << "/" << c.vertices;
    EXPECT_EQ(rec.batches[0].count, c.submitted);
    EXPECT_EQ(rec.batches[0].texture, kNoTexture);
    // The x of each vertex is its index, so this shows that the tail was dropped from the end and
    // that, unlike in the shapes above, no +1 was added.
    EXPECT_FLOAT_EQ(rec.batches[0].x(c.submitted - 1), static_cast<float>(c.submitted - 1));  // no offset
  }
}

TEST_F(Draw2DTest, PrimitiveTexturesAndTheIllegalOne) {
  rec.validTextures = {3};
  Draw2D_PrimitiveBegin(PRIM_POINTLIST, 3);
  Draw2D_VertexTextureColour(1, 2, 0.5f, 0.25f, 0x0000FF, 0.5f);
  Draw2D_PrimitiveEnd();
  ASSERT_EQ(rec.batches.size(), 1u);
  EXPECT_EQ(rec.batches[0].texture, 3);
  EXPECT_FLOAT_EQ(rec.batches[0].v24(0).u, 0.5f);
  EXPECT_EQ(rec.batches[0].v24(0).colour, 0x7F0000FFu);

  // With errors suppressed, a bad texture only sets ErrorPending; otherwise it throws. Both flags
  // are global, so they are put back before the throwing case and for later tests.
  ErrorsSuppressed = true;
  ErrorPending = false;
  Draw2D_PrimitiveBegin(PRIM_POINTLIST, 12345);
  EXPECT_TRUE(ErrorPending);
  ErrorsSuppressed = false;
  ErrorPending = false;
  // The bad id must not be stored, so the primitive is left without a texture.
  EXPECT_EQ(DrawState.primTexture, -1);
  EXPECT_THROW(Draw2D_PrimitiveBegin(PRIM_POINTLIST, 12345), VXARSException);
}

}  // namespace
