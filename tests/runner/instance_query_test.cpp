#include "world/instance_query.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "collision_fixture.h"
#include "core/value_ops.h"
#include "runner/frame_step.h"
#include "world/motion_planning_hooks.h"

namespace {

class Queries : public CollisionRoomTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    std::vector<wadbuild::ObjectDesc> o(4);
    o[0].name = "wall";
    o[0].sprite = 0;
    o[0].solid = true;
    o[1].name = "thing";
    o[1].sprite = 0;
    o[2].name = "child";
    o[2].sprite = 0;
    o[2].parent = 1;
    o[3].name = "mover";
    o[3].sprite = 0;
    Build(o);
    Sprite(0, 10, 10);
  }
  RValue Call(void (*f)(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*), VXObjectBase* self,
              std::vector<RValue> args) {
    RValue r = RValue_Undefined();
    f(r, self, self, static_cast<int>(args.size()), args.data());
    return r;
  }
};

TEST_F(Queries, NearestAndFurthestKeepTheFirstOfEqualDistances) {
  CInstance* a = Add(1, 10, 0);
  Add(1, -10, 0);
  Add(2, 50, 0);
  EXPECT_EQ(InstanceNearest(0, 0, 1), a);
  EXPECT_EQ(InstanceFurthest(0, 0, 1)->x, 50.0f);  // the child counts for its parent
  EXPECT_EQ(InstanceNearest(0, 0, -3), a);
  EXPECT_EQ(Call(F_InstanceNearest, nullptr, {RValue_Real(0), RValue_Real(0), RValue_Real(a->id)}).real,
            -4.0);
}

TEST_F(Queries, CountsFindAndChangedObjects) {
  CInstance* a = Add(1, 0, 0);
  Add(1, 0, 0);
  CInstance* m = Add(3, 0, 0);
  EXPECT_EQ(InstanceCount(1), 2);
  EXPECT_EQ(Call(F_InstanceFind, nullptr, {RValue_Real(1), RValue_Real(1)}).real, Instance_LastId() - 1);
  EXPECT_EQ(Call(F_InstanceFind, nullptr, {RValue_Real(1), RValue_Real(2)}).real, -4.0);
  EXPECT_EQ(Call(F_InstanceFind, nullptr, {RValue_Real(1), RValue_Real(-1)}).real, -4.0);
  m->ChangeObject(1);  // pending until the lists are updated
  EXPECT_EQ(InstanceCount(1), 3);
  EXPECT_EQ(InstanceCount(3), 0);
  UpdateActiveLists();
  EXPECT_EQ(InstanceCount(1), 3);
  // Deactivated and activated again in one step: still one instance.
  a->SetDeactivated(true);
  PendingActivationList.push_back(a);
  a->SetDeactivated(false);
  PendingActivationList.push_back(a);
  EXPECT_EQ(InstanceCount(1), 3);
  UpdateActiveLists();
  a->flags |= INST_DESTROYED;
  EXPECT_EQ(InstanceCount(1), 2);
  EXPECT_EQ(InstanceCount(-3), 2);
}

TEST_F(Queries, PlacementTestsAndTheCallerGoesBack) {
  CInstance* wall = Add(0, 20, 0);
  CInstance* thing = Add(1, 40, 0);
  CInstance* me = Add(3, 0, 0);
  EXPECT_FALSE(PlaceFreeCore(me, 15, 0));
  EXPECT_TRUE(PlaceFreeCore(me, 35, 0));  // the thing is not solid
  EXPECT_FALSE(PlaceEmptyCore(me, 35, 0, -3));
  EXPECT_TRUE(PlaceEmptyCore(me, 35, 0, 0));
  EXPECT_TRUE(PlaceMeetingCore(me, 1, 35, 0));
  EXPECT_EQ(InstancePlaceCore(me, 15, 0, -3, nullptr), wall);
  EXPECT_EQ(me->x, 0.0f);
  EXPECT_TRUE(me->flags & INST_BOX_DIRTY);
  EXPECT_FALSE(PlaceMeetingCore(me, 1, 0, 0));
  // The planners reach the same tests through their hooks.
  Query_InstallMotionHooks();
  EXPECT_FALSE(MotionPlanning_Hooks.placeFree(me, 15, 0));
  EXPECT_TRUE(MotionPlanning_Hooks.placeMeeting(me, 35, 0, 1));
  EXPECT_TRUE(MotionPlanning_Hooks.collidesRectangle(wall, 25, 5, 26, 6, false));
  MotionPlanning_Hooks = MotionPlanningHooks{};
  (void)thing;
}

TEST_F(Queries, TreeAndWalkFindTheSameInstances) {
  std::mt19937 rng(3);
  std::vector<CInstance*> all;
  for (int i = 0; i < 200; ++i)
    all.push_back(Add(1 + static_cast<int>(rng() % 2), static_cast<float>(rng() % 500),
                      static_cast<float>(rng() % 500)));
  for (int q = 0; q < 30; ++q) {
    const float x1 = static_cast<float>(rng() % 500), y1 = static_cast<float>(rng() % 500);
    const float x2 = x1 + 60, y2 = y1 + 40;
    std::set<CInstance*> want;
    for (CInstance* i : all)
      if (Instance_CollidesRectangle(i, x1, y1, x2, y2, false)) want.insert(i);
    InstanceHits rect, line;
    RectangleQuery(nullptr, x1, y1, x2, y2, 1, false, false, &rect);  // object 1 with its child
    EXPECT_EQ(std::set<CInstance*>(rect.begin(), rect.end()), want) << q;
    std::set<CInstance*> wantLine;
    for (CInstance* i : all)
      if (Instance_CollidesLine(i, x2, y1, x1, y2, false)) wantLine.insert(i);
    LineQuery(nullptr, x2, y1, x1, y2, -3, false, false, &line);
    // The tree's branch test clips at the box's last column while the instance test clips one
    // past it, so the tree may pass over an instance that the slope only grazes: never more.
    for (CInstance* i : line) EXPECT_TRUE(wantLine.count(i)) << q;
    EXPECT_GE(line.size() + 2, wantLine.size()) << q;
  }
  EXPECT_TRUE(all[0]->flags & INST_IN_COLLISION_TREE);  // asked for: now kept in the tree
}

TEST_F(Queries, ABoxRecomputedDuringASearchMovesItsEntryAfterwards) {
  Add(1, 300, 300);
  InstanceHits hits;
  RectangleQuery(nullptr, 0, 0, 1, 1, -3, false, false, &hits);  // every instance is kept from now on
  // An object made at run time has no flag of its own: its instances are in the tree through the
  // all-instances flag only, and a move does not queue them.
  const int32_t made = ObjectTable_AddInternal();
  ObjectTable_Get(made)->spriteIndex = 0;
  CInstance* i = Add(made, 0, 0);
  ASSERT_TRUE(i->flags & INST_IN_COLLISION_TREE);
  i->SetPosition(100, 100);
  // The stale entry is found at the old place; the visitor's box computation waits for the end.
  EXPECT_EQ(RectangleQuery(nullptr, 0, 0, 5, 5, -3, false, false, nullptr), nullptr);
  EXPECT_EQ(RectangleQuery(nullptr, 100, 100, 105, 105, -3, false, false, nullptr), i);
  EXPECT_EQ(CollisionTree()->Count(), 2);
}

TEST_F(Queries, PointQueriesAndDistances) {
  CInstance* a = Add(1, 10, 10);
  CInstance* b = Add(1, 20, 10);  // 20..29: b.left == a.right + 1
  EXPECT_TRUE(AnyInstanceAtPoint(15, 15, -3));
  EXPECT_FALSE(AnyInstanceAtPoint(35, 15, -3));
  EXPECT_TRUE(position_meeting_Direct(nullptr, nullptr, 25.7f, 15, 1));
  EXPECT_EQ(InstanceBoxDistance(a, b), 1.0f);
  EXPECT_EQ(InstanceBoxDistance(a, a), 1000000.0f);
  EXPECT_TRUE(PointInTriangle(0, 0, 0, 0, 10, 0, 0, 10));
  EXPECT_FALSE(PointInTriangle(5, 5, 0, 0, 10, 0, 0, 10));  // on the edge opposite the first corner
}

// Box gaps are exact integers however far apart: the sum of their squares needs more than 64 bits.
TEST_F(Queries, BoxDistancesFarApart) {
  const struct {
    float ax, ay, bx, by;
    double want;  // the gap between the 10 x 10 boxes
  } cases[] = {
      {10, 10, 20, 10, 1},
      {10, 10, 15, 15, 0},
      {-2e9f, 0, 2e9f, 0, 4e9 - 9},
      {-2.1e9f, -2.1e9f, 2.1e9f, 2.1e9f, std::sqrt(2.0) * (4.2e9 - 9)},
      {0, -2.1e9f, 0, 2.1e9f, 4.2e9 - 9},
  };
  for (const auto& c : cases) {
    CInstance* a = Add(1, c.ax, c.ay);
    CInstance* b = Add(1, c.bx, c.by);
    Instance_EnsureBox(a, true);
    Instance_EnsureBox(b, true);
    const double dx = std::max({0.0, double(b->bboxLeft) - a->bboxRight, double(a->bboxLeft) - b->bboxRight});
    const double dy = std::max({0.0, double(b->bboxTop) - a->bboxBottom, double(a->bboxTop) - b->bboxBottom});
    const float got = InstanceBoxDistance(a, b);
    EXPECT_NEAR(got, c.want, c.want * 1e-6 + 1e-3) << c.ax << " " << c.bx;
    EXPECT_FLOAT_EQ(got, static_cast<float>(std::sqrt(dx * dx + dy * dy)));
    EXPECT_EQ(InstanceBoxDistance(b, a), got);
    a->flags |= INST_DESTROYED;
    b->flags |= INST_DESTROYED;
  }
}

}  // namespace
