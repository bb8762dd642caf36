#include "world/bbox.h"

#include <cmath>
#include <limits>

#include "collision_fixture.h"

namespace {

class Boxes : public CollisionRoomTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    std::vector<wadbuild::ObjectDesc> o(1);
    o[0].name = "o";
    o[0].sprite = 0;
    Build(o);
    Sprite(0, 32, 16);
  }
};

TEST_F(Boxes, BoxFollowsSpriteScaleAndPosition) {
  struct Case {
    float x, xscale, angle;
    int32_t left, right;
  } cases[] = {
      {100, 1, 0, 100, 131},    {100, -1, 0, 68, 99},  {100.5f, 1, 0, 100, 131},  // 100.5 rounds to even
      {101.5f, 1, 0, 102, 133}, {100, 2, 0, 100, 163},
  };
  for (const Case& c : cases) {
    CInstance i(c.x, 0, 1, 0, false);
    i.imageXScale = c.xscale;
    Compute_BoundingBox(&i, false);
    EXPECT_EQ(i.bboxLeft, c.left) << c.x << " " << c.xscale;
    EXPECT_EQ(i.bboxRight, c.right) << c.x << " " << c.xscale;
    EXPECT_EQ(i.bboxTop, 0);
    EXPECT_EQ(i.bboxBottom, 15);
    EXPECT_FALSE(i.flags & INST_BOX_DIRTY);
  }
}

TEST_F(Boxes, RotatedBoxesAndNegativeZeroAngle) {
  CInstance i(100, 100, 1, 0, false);
  i.imageAngle = 90;
  Compute_BoundingBox(&i, false);
  // 32 wide by 16 high turned a quarter: 16 wide, 32 high, above the origin.
  EXPECT_EQ(i.bboxRight - i.bboxLeft + 1, 16);
  EXPECT_EQ(i.bboxBottom - i.bboxTop + 1, 32);
  EXPECT_EQ(i.bboxBottom, 99);
  i.imageAngle = -0.0f;
  Compute_BoundingBox(&i, false);
  EXPECT_EQ(i.bboxLeft, 100);
  EXPECT_EQ(i.bboxRight, 131);
  i.imageAngle = std::numeric_limits<float>::quiet_NaN();
  Compute_BoundingBox(&i, false);
  // No angle: the saturated edges give an empty box at the origin (right before left), not one
  // spanning the room, so nothing where the instance stands meets it.
  EXPECT_EQ(i.bboxLeft, 0);
  EXPECT_EQ(i.bboxTop, 0);
  EXPECT_LT(i.bboxRight, i.bboxLeft);
  EXPECT_LT(i.bboxBottom, i.bboxTop);
  EXPECT_FALSE(Instance_CollidesPoint(&i, 100, 100, false));
  EXPECT_FALSE(Instance_CollidesRectangle(&i, 90, 90, 140, 140, false));
}

TEST_F(Boxes, WithoutSpriteTheBoxIsThePositionAndNothingCollides) {
  CInstance i(10.7f, -3.7f, 1, 0, false);
  i.maskIndex = 9;  // no such sprite
  Compute_BoundingBox(&i, false);
  EXPECT_EQ(i.bboxLeft, 10);
  EXPECT_EQ(i.bboxRight, 10);
  EXPECT_EQ(i.bboxTop, -3);
  EXPECT_EQ(i.bboxBottom, -3);
  EXPECT_FALSE(Instance_CollidesPoint(&i, 10.5f, -3.5f, false));
  CInstance j(10.7f, -3.7f, 2, 0, false);
  EXPECT_FALSE(Collision_Instance(&i, &j, false, true));
}

TEST_F(Boxes, InstancesMeetOnlyWhenTheyShareAPixel) {
  CInstance a(0, 0, 1, 0, false), b(32, 0, 2, 0, false), c(31, 0, 3, 0, false);
  EXPECT_FALSE(Collision_Instance(&a, &b, false, true));  // b.left == a.right + 1
  EXPECT_TRUE(Collision_Instance(&a, &c, false, true));   // one shared column
  EXPECT_FALSE(Collision_Instance(&a, &a, false, true));
  c.flags |= INST_DESTROYED;
  EXPECT_FALSE(Collision_Instance(&a, &c, false, true));
}

TEST_F(Boxes, PreciseStageRunsOnlyWhenAsked) {
  static int calls = 0;
  calls = 0;
  CollisionSprite_Hooks.masksOverlap = [](const MaskPlacement&, const MaskPlacement&) {
    ++calls;
    return false;
  };
  CInstance a(0, 0, 1, 0, false), b(10, 0, 2, 0, false);
  EXPECT_TRUE(Collision_Instance(&a, &b, true, true));  // neither sprite precise
  EXPECT_EQ(calls, 0);
  collision_fixture::Sprites()[0].precise = true;
  a.flags |= INST_BOX_DIRTY;
  b.flags |= INST_BOX_DIRTY;
  EXPECT_FALSE(Collision_Instance(&a, &b, true, true));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Collision_Instance(&a, &b, false, true));
  EXPECT_EQ(calls, 1);
}

TEST_F(Boxes, OrientedBoxesCountTouchingAsApart) {
  OrientedBox a{{0, 10, 10, 0}, {0, 0, 10, 10}};
  OrientedBox b{{10, 20, 20, 10}, {0, 0, 10, 10}};
  OrientedBox c{{9, 20, 20, 9}, {0, 0, 10, 10}};
  EXPECT_FALSE(a.Overlaps(b));
  EXPECT_TRUE(a.Overlaps(c));
  EXPECT_TRUE(a.ContainsPoint(5, 5));
  EXPECT_FALSE(a.ContainsPoint(10, 5));  // on the edge
  EXPECT_FALSE(a.ContainsPoint(0, 5));
  EXPECT_TRUE(a.OverlapsEllipse(12, 5, 3, 3));
  EXPECT_FALSE(a.OverlapsEllipse(13, 5, 3, 3));  // touching
  EXPECT_TRUE(a.OverlapsSegment(-5, 5, 5, 5));
  EXPECT_FALSE(a.OverlapsSegment(-5, 12, 15, 12));
}

TEST_F(Boxes, ShapeTests) {
  CInstance i(10, 10, 1, 0, false);  // box 10..41 x 10..25
  EXPECT_TRUE(Instance_CollidesPoint(&i, 10, 10, false));
  EXPECT_TRUE(Instance_CollidesPoint(&i, 41.9f, 25.9f, false));
  EXPECT_FALSE(Instance_CollidesPoint(&i, 42, 20, false));
  EXPECT_TRUE(Instance_CollidesRectangle(&i, 50, 30, 41, 25, false));  // corners in any order
  EXPECT_FALSE(Instance_CollidesRectangle(&i, 42, 0, 50, 30, false));
  // A degenerate ellipse is the rectangle test.
  EXPECT_EQ(Instance_CollidesEllipse(&i, 20, 0, 20.2f, 30, false),
            Instance_CollidesRectangle(&i, 20, 0, 20.2f, 30, false));
  EXPECT_TRUE(Instance_CollidesEllipse(&i, 30, 0, 40, 30, false));  // centre column inside
  // Only the rounded box corner tests decide: a circle off the box's corner misses.
  EXPECT_FALSE(Instance_CollidesEllipse(&i, 0, 0, 9.8f, 9.8f, false));
  EXPECT_TRUE(Instance_CollidesEllipse(&i, 2, 2, 18, 18, false));
  // Lines: either direction, clipped with the (dy + 1) / (dx + 1) slope.
  EXPECT_TRUE(Instance_CollidesLine(&i, 0, 15, 60, 15, false));
  EXPECT_TRUE(Instance_CollidesLine(&i, 60, 15, 0, 15, false));
  EXPECT_FALSE(Instance_CollidesLine(&i, 0, 0, 60, 5, false));
  // The segment's rectangle reaches the box's top row, but clipped to the box's columns it runs
  // above it.
  EXPECT_FALSE(Instance_CollidesLine(&i, 0, 0, 60, 10, false));
}

TEST_F(Boxes, PositionsAtTheEndsOfTheRangeKeepBoxesThatTestsCanUse) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float p31 = 2147483648.0f, p63 = 9223372036854775808.0f;
  // Without a sprite the box is the truncated position, saturated one unit inside the range.
  struct Case {
    float v;
    int32_t edge;
  } cases[] = {{p31, INT32_MAX - 1}, {-p31, INT32_MIN + 1}, {p63, INT32_MAX - 1}, {-p63, INT32_MIN + 1},
               {inf, INT32_MAX - 1}, {-inf, INT32_MIN + 1}, {nan, 0},           {-7.9f, -7}};
  for (const Case& c : cases) {
    CInstance i(c.v, c.v, 1, 0, false);
    i.maskIndex = 9;  // no such sprite
    Compute_BoundingBox(&i, false);
    EXPECT_EQ(i.bboxLeft, c.edge) << c.v;
    EXPECT_EQ(i.bboxBottom, c.edge) << c.v;
    EXPECT_FALSE(Instance_CollidesPoint(&i, c.v, c.v, false));
    // With the sprite (out-of-range edges round to 0): the shape tests form edge + 1 and spans
    // of far-apart edges.
    CInstance j(c.v, c.v, 2, 0, false);
    for (float angle : {0.0f, 30.0f}) {
      j.imageAngle = angle;
      j.imageIndex = c.v;
      Compute_BoundingBox(&j, false);
      Instance_CollidesPoint(&j, c.v, c.v, true);
      Instance_CollidesRectangle(&j, -c.v, -c.v, c.v, c.v, true);
      Instance_CollidesEllipse(&j, -c.v, -c.v, c.v, c.v, true);
      Instance_CollidesLine(&j, -c.v, -c.v, c.v, c.v, true);
    }
  }
  // An ellipse spanning most of the range around a box off its centre lines: the span and centre
  // of its rounded corners need more than 32 bits.
  CInstance k(10, 10, 3, 0, false);
  EXPECT_TRUE(Instance_CollidesEllipse(&k, -2e9f, -2e9f, 2e9f, 2.1e9f, false));
  EXPECT_FALSE(Instance_CollidesEllipse(&k, 2e9f, 2e9f, 2.1e9f, 2.1e9f, false));
}

TEST(Nearest, HalvesToEvenAndZeroOutsideTheRange) {
  EXPECT_EQ(Nearest(2.5), 2);
  EXPECT_EQ(Nearest(3.5), 4);
  EXPECT_EQ(Nearest(-2.5), -2);
  EXPECT_EQ(Nearest(std::nan("")), 0);
  EXPECT_EQ(Nearest(1e12), 0);
  EXPECT_EQ(Nearest(-1e12), 0);
}

}  // namespace
