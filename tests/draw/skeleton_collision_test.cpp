// Skeletal collision: the six tests of a posed skeleton's bounds, and the instance collision code
// reaching them for instances whose sprite is skeletal.
#include <gtest/gtest.h>

#include <cstring>

#include "skeleton_fixture.h"
#include "world/bbox.h"
#include "world/instance.h"
#include "world/skeleton_hooks.h"

namespace {

// The fixture's hitbox at (32, 40) is the square 24..40 x 24..40.
constexpr float kX = 32, kY = 40;

// Gives each test two sprites to collide: the fixture skeleton, which the tests reach as sprite
// index 0, and a hand-made bitmap held in bitmap. SetUp loads the skeleton before asking for the
// bitmap's slot. Make builds instances and TearDown deletes them, so a test must not delete one
// itself.
class SkeletonCollision : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    Skeleton_InstallHooks();
    Sprite_InstallHooks();
    data = Skel_FixtureData();
    ASSERT_NE(data, nullptr);
    // An 8 x 8 bitmap sprite whose mask is solid only in its right half.
    bitmap = SpriteTable_NewSlot();
    CSprite* s = SpriteTable_At(bitmap);
    s->width = s->height = 8;
    s->frameCount = 1;
    // The box edges are inclusive, so 7 is the last column and row of an 8 pixel sprite.
    s->bboxRight = s->bboxBottom = 7;
    // One frame's mask, one byte a pixel in rows of 8: pixel (4, 1) is byte 1 * 8 + 4 = 12.
    s->masks.assign(1, std::vector<uint8_t>(64, 0));
    for (int y = 0; y < 8; ++y)
      for (int x = 4; x < 8; ++x) s->masks[0][static_cast<size_t>(y) * 8 + x] = 1;
    s->masksUnpacked = true;
  }
  void TearDown() override {
    // Instances go first, while the sprites they refer to and the hooks are still in place.
    for (CInstance* i : made) Instance_Delete(i);
    SpriteTable_Clear();
    TextureTable_Shutdown();
    // Both hook tables are global, so they are emptied here to keep this fixture's hooks out of
    // later tests.
    Skeleton_Hooks = SkeletonHooks{};
    CollisionSprite_Hooks = CollisionSpriteHooks{};
  }
  CInstance* Make(float x, float y, int32_t sprite) {
    // Ids count up from 100001 with the number already made, so no two instances of one test share
    // an id.
    auto* i = new CInstance(x, y, 100001 + static_cast<int32_t>(made.size()), 0, false);
    i->SetSpriteIndex(sprite);
    made.push_back(i);
    return i;
  }
  SkeletonSpriteData* data = nullptr;
  int32_t bitmap = -1;
  std::vector<CInstance*> made;
};

TEST_F(SkeletonCollision, PointsLinesAndRectanglesCrossingOrContained) {
  SkeletonInstance s(data);
  struct Point {
    float x, y;
    bool hit;
  };
  // The third point is right of the edge at 40 and the last is one below the edge at y = 40, so
  // each misses on one axis only.
  for (const Point& p : {Point{32, 32, true}, Point{24.5f, 39.5f, true}, Point{50, 32, false}, Point{32, 41, false}})
    EXPECT_EQ(s.CollidesWithPoint(0, kX, kY, 1, 1, 0, p.x, p.y), p.hit) << p.x << "," << p.y;
  struct Segment {
    const char* what;
    float x1, y1, x2, y2;
    bool line, rect;
  };
  const Segment cases[] = {
      {"across the square", 10, 32, 50, 32, true, true},
      {"wholly inside the square", 28, 28, 36, 36, true, true},
      {"over one edge", 36, 28, 50, 36, true, true},
      {"around the square: its diagonal crosses", 20, 20, 44, 44, true, true},
      {"far away", 0, 0, 10, 10, false, false},
      {"around the square, its diagonal passing by", -200, 22, 42, 200, false, true},
      {"around the square, corners given the other way", 42, 200, -200, 22, false, true},
  };
  // The same four numbers serve as a segment's two ends and as a rectangle's opposite corners. In
  // the last two rows they part: the box -200..42 x 22..200 holds the whole square, but at x = 24
  // its diagonal is already near y = 187, far from 24..40.
  for (const Segment& c : cases) {
    EXPECT_EQ(s.CollidesWithLine(0, kX, kY, 1, 1, 0, c.x1, c.y1, c.x2, c.y2), c.line) << c.what;
    EXPECT_EQ(s.CollidesWithRectangle(0, kX, kY, 1, 1, 0, c.x1, c.y1, c.x2, c.y2), c.rect) << c.what;
  }
}

TEST_F(SkeletonCollision, EllipsesScanTheOverlap) {
  SkeletonInstance s(data);
  struct Case {
    const char* what;
    int32_t rect[4];
    float xs, angle;
    bool hit;
  };
  // Each rect is left, top, right, bottom of the ellipse's box. For the missed corner the centre
  // is (46, 18) with radius 8, and the square's nearest corner (40, 24) is about 8.5 away, though
  // the boxes share 38..40 x 24..26. At scale 1.5 the square grows about the origin to 20..44 x
  // 16..40 before it is turned.
  const Case cases[] = {
      {"over the square", {20, 28, 44, 36}, 1, 0, true},
      {"beside it", {44, 20, 60, 30}, 1, 0, false},
      {"a flat ellipse is its centre line", {32, 20, 32, 44}, 1, 0, true},
      {"a flat ellipse beside it", {60, 20, 60, 44}, 1, 0, false},
      {"boxes overlap, the curve misses the corner", {38, 10, 54, 26}, 1, 0, false},
      {"scaled and turned", {38, 28, 44, 36}, 1.5f, 30, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(s.CollidesWithEllipse(0, kX, kY, c.xs, c.xs, c.angle, c.rect), c.hit) << c.what;
}

// Bounds with no polygon, or a polygon a bone scales out to infinity, hit no ellipse.
TEST_F(SkeletonCollision, EllipsesMissBoundsThatAreEmptyOrInfinite) {
  const std::string atlas = Skel_ReadFixture("fixture_skel.atlas");
  const struct {
    const char* what;
    // In the second skeleton, a vertex at 10 times the root scale 3e38 is past the largest float,
    // so the posed polygon has infinite coordinates.
    const char* json;
  } cases[] = {
      {"no bounding box", R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}]})"},
      {"a box scaled to infinity",
       R"({"bones":[{"name":"root","scaleX":3e38}],"slots":[{"name":"s","bone":"root","attachment":"b"}],
          "skins":{"default":{"s":{"b":{"type":"boundingbox","vertexCount":3,"vertices":[-10,0,10,0,10,10]}}}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SkeletonSpriteData d;
    d.atlas = spAtlas_create(atlas.data(), static_cast<int32_t>(atlas.size()), "", nullptr);
    d.json = spSkeletonJson_create(d.atlas);
    d.skeletonData =
        spSkeletonJson_readSkeletonData(d.json, c.json, static_cast<int32_t>(std::strlen(c.json)));
    ASSERT_NE(d.skeletonData, nullptr) << d.json->error;
    // Declared after d, so it is destroyed before the data it was built on.
    SkeletonInstance s(&d);
    // The same ellipse that hits the fixture's square in the test above, so a miss here comes from
    // the bounds and not from the place.
    const int32_t rect[4] = {20, 28, 44, 36};
    EXPECT_FALSE(s.CollidesWithEllipse(0, kX, kY, 1, 1, 0, rect));
  }
}

TEST_F(SkeletonCollision, SkeletonsCrossingOrNested) {
  SkeletonInstance a(data), b(data);
  // b's square is moved to 32..48 x 28..44, so the outlines cross.
  EXPECT_TRUE(a.CollidesWithSkeleton(0, kX, kY, 1, 1, 0, &b, 0, kX + 8, kY + 4, 1, 1, 0));
  // At half scale b covers 28..36 x 28..36, where no edges cross and only a containment check can
  // find the hit.
  EXPECT_TRUE(a.CollidesWithSkeleton(0, kX, kY, 1, 1, 0, &b, 0, kX, kY - 4, 0.5f, 0.5f, 0));  // b inside a
  EXPECT_TRUE(a.CollidesWithSkeleton(0, kX, kY - 4, 0.5f, 0.5f, 0, &b, 0, kX, kY, 1, 1, 0));  // a inside b
  EXPECT_FALSE(a.CollidesWithSkeleton(0, kX, kY, 1, 1, 0, &b, 0, kX + 40, kY, 1, 1, 0));
}

TEST_F(SkeletonCollision, SpriteMasksCountOnlyTheirSolidPixels) {
  SkeletonInstance s(data);
  CSprite* sp = SpriteTable_At(bitmap);
  struct Case {
    const char* what;
    float x, y, angle;
    bool hit;
  };
  // Solid columns are 4 to 7. At x = 30 they cover 34..37, inside the square; at x = 37 they begin
  // at 41, just past its edge at 40. Turned by 180 about (45, 37), the solid half lands on about
  // 37..41 and reaches the square again.
  const Case cases[] = {
      {"solid half over the square", 30, 30, 0, true},
      {"only the empty half over the square", 37, 30, 0, false},
      {"far away", 60, 60, 0, false},
      {"turned half a turn: the solid half comes back over", 45, 37, 180, true},
  };
  for (const Case& c : cases) {
    const int32_t x = static_cast<int32_t>(c.x), y = static_cast<int32_t>(c.y);
    // The mask's box in the world: it runs right and down from the position when unturned, and
    // left and up from it after the half turn.
    const int32_t rect[4] = {c.angle == 0 ? x : x - 8, c.angle == 0 ? y : y - 8, c.angle == 0 ? x + 7 : x,
                             c.angle == 0 ? y + 7 : y};
    EXPECT_EQ(s.CollidesWithSpriteMask(0, kX, kY, 1, 1, 0, sp, rect, 0, c.x, c.y, 1, 1, c.angle), c.hit) << c.what;
  }
  // A null sprite with a null box is a miss, not a crash.
  EXPECT_FALSE(s.CollidesWithSpriteMask(0, kX, kY, 1, 1, 0, nullptr, nullptr, 0, 0, 0, 1, 1, 0));
}

TEST_F(SkeletonCollision, InstanceTestsReachTheSkeleton) {
  CInstance* skel = Make(kX, kY, 0);
  SkeletonInstance* st = Instance_GetSkeletonState(skel);
  ASSERT_NE(st, nullptr);
  int32_t box[4];
  EXPECT_FALSE(st->GetBoundingBox(box, 0, kX, kY, 1, 1, 0));  // never posed
  // The state has no bounds until it is posed, so this must come before the instance box is
  // computed from it.
  st->Pose(0, kX, kY, 1, 1, 0, nullptr, nullptr);
  Compute_BoundingBox(skel, false);
  EXPECT_EQ(skel->bboxLeft, 24);
  EXPECT_EQ(skel->bboxRight, 40);
  EXPECT_TRUE(Instance_CollidesPoint(skel, 32, 32, true));
  // Wholly inside the hitbox: the box test and the precise test both say yes.
  EXPECT_TRUE(Instance_CollidesRectangle(skel, 28, 28, 36, 36, false));
  EXPECT_TRUE(Instance_CollidesRectangle(skel, 28, 28, 36, 36, true));
  // The rectangle begins at 44, past the hitbox's right edge at 40.
  EXPECT_FALSE(Instance_CollidesRectangle(skel, 44, 28, 50, 36, true));
  EXPECT_TRUE(Instance_CollidesLine(skel, 10, 32, 50, 32, true));
  EXPECT_TRUE(Instance_CollidesEllipse(skel, 20, 28, 44, 36, true));
  // Against a bitmap instance: its mask decides, either way round.
  CInstance* solid = Make(30, 30, bitmap);
  // Its box 37..44 overlaps the skeleton's 24..40, so only the precise test on the mask can turn
  // this pair down.
  CInstance* empty = Make(37, 30, bitmap);
  Compute_BoundingBox(solid, false);
  Compute_BoundingBox(empty, false);
  EXPECT_TRUE(Collision_Instance(skel, solid, true, true));
  EXPECT_TRUE(Collision_Instance(solid, skel, true, true));
  EXPECT_FALSE(Collision_Instance(skel, empty, true, true));
  // Two skeletons.
  CInstance* other = Make(kX + 8, kY + 4, 0);
  // Each instance has its own skeleton state, so posing the first one gave this one no bounds.
  Instance_GetSkeletonState(other)->Pose(0, kX + 8, kY + 4, 1, 1, 0, nullptr, nullptr);
  Compute_BoundingBox(other, false);
  EXPECT_TRUE(Collision_Instance(skel, other, true, true));
  EXPECT_EQ(CurrentDrawInstance, nullptr);  // the tests leave no current instance behind
}

}  // namespace
