#include "world/instance_query.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>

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

// Two instances either side of the origin: a (object 1) covers -10..-1 both ways, b (object 3)
// 0..9. Every answer is given through the tree (a target of all or of an object) and through the
// walk (each instance's id), and must be the same.
class Corners : public Queries {
 protected:
  void SetUp() override {
    Queries::SetUp();
    a = Add(1, -10, -10);
    b = Add(3, 0, 0);
  }
  // The hits among a and b as "a", "b", "ab" or "".
  std::string Names(const InstanceHits& hits) const {
    std::string n;
    for (const CInstance* i : hits) n += i == a ? 'a' : 'b';
    std::sort(n.begin(), n.end());
    return n;
  }
  std::string Walked(bool (*test)(CInstance*, float, float, float, float), float x1, float y1, float x2,
                     float y2) {
    std::string n;
    if (test(a, x1, y1, x2, y2)) n += 'a';
    if (test(b, x1, y1, x2, y2)) n += 'b';
    return n;
  }
  CInstance* a = nullptr;
  CInstance* b = nullptr;
};

constexpr float kNaN = NAN, kInf = INFINITY;

TEST_F(Corners, RectangleCornersPastTheIntegerRangeOrNaN) {
  const struct {
    float x1, y1, x2, y2;
    const char* want;
  } cases[] = {
      {-0.5f, -0.5f, -0.25f, -0.25f, "a"},  // negative fractions: the pixel column -1
      {-1e-9f, -1e-9f, -1e-9f, -1e-9f, "a"},
      {9.5f, 9.5f, 20, 20, "b"},
      {-0.5f, -0.5f, 0, 0, "ab"},
      {-3e9f, -3e9f, 3e9f, 3e9f, "ab"},
      {3e9f, 3e9f, -3e9f, -3e9f, "ab"},
      {-3e9f, -3e9f, -5, -5, "a"},
      {5, 5, 3e9f, 3e9f, "b"},
      {-kInf, -kInf, kInf, kInf, "ab"},
      {3e9f, 0, 4e9f, 5, ""},
      {kNaN, 0, 5, 5, ""},
      {0, 0, kNaN, 5, ""},
      {0, kNaN, 5, 5, ""},
      {kNaN, kNaN, kNaN, kNaN, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2);
    InstanceHits tree, walk;
    RectangleQuery(nullptr, c.x1, c.y1, c.x2, c.y2, -3, false, false, &tree);
    RectangleQuery(nullptr, c.x1, c.y1, c.x2, c.y2, a->id, false, false, &walk);
    RectangleQuery(nullptr, c.x1, c.y1, c.x2, c.y2, b->id, false, false, &walk);
    EXPECT_EQ(Names(tree), c.want);
    EXPECT_EQ(Names(walk), c.want);
    EXPECT_EQ(Walked([](CInstance* i, float x1, float y1, float x2,
                        float y2) { return Instance_CollidesRectangle(i, x1, y1, x2, y2, false); },
                     c.x1, c.y1, c.x2, c.y2),
              c.want);
    EXPECT_EQ(RectangleQuery(nullptr, c.x1, c.y1, c.x2, c.y2, 1, false, false, nullptr) == a,
              std::string(c.want).find('a') != std::string::npos);
  }
}

TEST_F(Corners, PositionMeetingAgreesWithTheWalkAndWithPositionEmpty) {
  const struct {
    float x, y;
    const char* want;
  } cases[] = {
      {-0.5f, -0.5f, "a"}, {-1e-9f, -1e-9f, "a"}, {-10, -10, "a"}, {-10.5f, -5, ""}, {0, 0, "b"},
      {9.99f, 9.99f, "b"}, {-0.5f, 5, ""},        {3e9f, 5, ""},   {-3e9f, -5, ""},  {kNaN, 5, ""},
      {5, kNaN, ""},       {kInf, 5, ""},         {-kInf, -5, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    const std::string want = c.want;
    const bool wantA = want.find('a') != std::string::npos, wantB = want.find('b') != std::string::npos;
    EXPECT_EQ(position_meeting_Direct(nullptr, nullptr, c.x, c.y, 1), wantA);  // the tree
    EXPECT_EQ(position_meeting_Direct(nullptr, nullptr, c.x, c.y, 3), wantB);
    EXPECT_EQ(position_meeting_Direct(nullptr, nullptr, c.x, c.y, -3), !want.empty());
    EXPECT_EQ(position_meeting_Direct(nullptr, nullptr, c.x, c.y, a->id), wantA);  // the walk
    EXPECT_EQ(position_meeting_Direct(nullptr, nullptr, c.x, c.y, b->id), wantB);
    EXPECT_EQ(AnyInstanceAtPoint(c.x, c.y, -3), !want.empty());  // position_empty's answer
    EXPECT_EQ(Instance_CollidesPoint(a, c.x, c.y, true), wantA);
  }
}

// Lines that graze b's last column or a's first one: the tree and the walk clip them alike.
TEST_F(Corners, LinesClipAlikeThroughTheTreeAndTheWalk) {
  const struct {
    float x1, y1, x2, y2;
    const char* want;
  } cases[] = {
      {-13, -8, 22, 5, "ab"},        // the old tree rule clipped b one column short and missed it
      {14, 2, -3, -5, "ab"},         // the same, ends given right to left
      {19, -2, 6, 16, "b"},          // enters b only through its last column's slope
      {20, 10, 1, -9, "b"},          // the same, falling
      {-20.5f, -5, -0.5f, -5, "a"},  // ends at a negative fraction: a's last column, not b's first
      {-0.5f, 20, -0.5f, -20, "a"},  // upright in column -1
      {11, 0, 20, 5, ""},            // starts past b
      {10, 5, 20, 5, ""},            // starts one past b's last column
      {9.99f, 5, 20, 5, "b"},        // starts in it
      {kNaN, 0, 5, 5, ""},           // a NaN end meets nothing
      {-3e9f, -5, 3e9f, -5, "a"},    // ends past the integer range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2);
    InstanceHits tree, walk;
    LineQuery(nullptr, c.x1, c.y1, c.x2, c.y2, -3, false, false, &tree);
    LineQuery(nullptr, c.x1, c.y1, c.x2, c.y2, a->id, false, false, &walk);
    LineQuery(nullptr, c.x1, c.y1, c.x2, c.y2, b->id, false, false, &walk);
    EXPECT_EQ(Names(tree), c.want);
    EXPECT_EQ(Names(walk), c.want);
  }
}

// Random rooms (fixed seeds): every query built-in answers through the collision tree exactly
// what a plain walk over the instances with the shape tests answers.
class TreeAgainstWalk : public Queries, public testing::WithParamInterface<uint32_t> {
 protected:
  // Object targets and all; each object has enough instances for the tree to be asked.
  static constexpr int32_t kTargets[] = {-3, 0, 1, 3};
  std::set<CInstance*> Walk(int32_t target, const CInstance* skip,
                            const std::function<bool(CInstance*)>& hit) {
    std::set<CInstance*> out;
    for (CInstance* i : all)
      if (i != skip && i->IsLive() && Query_TargetMatches(i, target) && hit(i)) out.insert(i);
    return out;
  }
  std::vector<CInstance*> all;
};

TEST_P(TreeAgainstWalk, EveryQueryFindsTheSameInstances) {
  std::mt19937 rng(GetParam());
  auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  Sprite(1, 12, 7, 6, 3);
  sprite_fixture::Sprites()[1].rotatedRect = true;
  const float scales[] = {1, -1, 0.5f, 2.5f};
  const float angles[] = {0, 0, 30, 45, 200};
  for (int i = 0; i < 160; ++i) {
    CInstance* inst = Add(static_cast<int32_t>(rng() % 4), real(-200, 300), real(-200, 300));
    if (rng() % 3 == 0) inst->SetSpriteIndex(1);
    inst->SetImageXScale(scales[rng() % 4]);
    inst->SetImageYScale(scales[rng() % 4]);
    inst->SetImageAngle(angles[rng() % 5]);
    all.push_back(inst);
  }
  CInstance* me = all[0];
  auto setOf = [](const InstanceHits& h) { return std::set<CInstance*>(h.begin(), h.end()); };
  for (int q = 0; q < 80; ++q) {
    SCOPED_TRACE(q);
    const int32_t target = kTargets[rng() % 4];
    const float x1 = real(-250, 350), y1 = real(-250, 350);
    const float x2 = x1 + real(-80, 80), y2 = y1 + real(-80, 80);
    const bool notme = rng() % 2;
    const CInstance* skip = notme ? me : nullptr;
    const std::pair<const char*, std::function<CInstance*(InstanceHits*)>> shapes[] = {
        {"rectangle",
         [&](InstanceHits* h) { return RectangleQuery(me, x1, y1, x2, y2, target, false, notme, h); }},
        {"line", [&](InstanceHits* h) { return LineQuery(me, x1, y1, x2, y2, target, false, notme, h); }},
        {"ellipse",
         [&](InstanceHits* h) { return EllipseQuery(me, x1, y1, x2, y2, target, false, notme, h); }},
        {"point", [&](InstanceHits* h) { return PointQuery(me, x1, y1, target, false, notme, h); }},
    };
    const std::function<bool(CInstance*)> tests[] = {
        [&](CInstance* i) { return Instance_CollidesRectangle(i, x1, y1, x2, y2, false); },
        [&](CInstance* i) { return Instance_CollidesLine(i, x1, y1, x2, y2, false); },
        [&](CInstance* i) { return Instance_CollidesEllipse(i, x1, y1, x2, y2, false); },
        [&](CInstance* i) { return Instance_CollidesPoint(i, x1, y1, false); },
    };
    for (size_t k = 0; k < std::size(shapes); ++k) {
      SCOPED_TRACE(shapes[k].first);
      const std::set<CInstance*> want = Walk(target, skip, tests[k]);
      InstanceHits hits;
      shapes[k].second(&hits);
      EXPECT_EQ(setOf(hits), want);
      EXPECT_EQ(hits.size(), want.size());  // each instance found once
      CInstance* first = shapes[k].second(nullptr);
      EXPECT_EQ(first != nullptr, !want.empty());
      if (first) {
        EXPECT_TRUE(want.count(first));
      }
    }
    const std::set<CInstance*> atPoint =
        Walk(target, nullptr, [&](CInstance* i) { return Instance_CollidesPoint(i, x1, y1, true); });
    EXPECT_EQ(position_meeting_Direct(nullptr, nullptr, x1, y1, target), !atPoint.empty());
    EXPECT_EQ(AnyInstanceAtPoint(x1, y1, -3), !Walk(-3, nullptr, [&](CInstance* i) {
                                                 return Instance_CollidesPoint(i, x1, y1, true);
                                               }).empty());
    // Placement: the caller put at (x1, y1) against every other instance, boxes recomputed.
    const float ox = me->x, oy = me->y;
    me->SetPosition(x1, y1);
    const std::set<CInstance*> meets =
        Walk(target, me, [&](CInstance* i) { return Collision_Instance(i, me, true, true); });
    const bool solidMeets = !Walk(-3, me, [&](CInstance* i) {
                               return (i->flags & INST_SOLID) && Collision_Instance(i, me, true, true);
                             }).empty();
    me->SetPosition(ox, oy);
    InstanceHits placed;
    InstancePlaceCore(me, x1, y1, target, &placed);
    EXPECT_EQ(setOf(placed), meets);
    EXPECT_EQ(PlaceMeetingCore(me, target, x1, y1), !meets.empty());
    EXPECT_EQ(PlaceEmptyCore(me, x1, y1, target), meets.empty());
    EXPECT_EQ(PlaceFreeCore(me, x1, y1), !solidMeets);
    EXPECT_EQ(me->x, ox);
  }
  EXPECT_TRUE(all[1]->flags & INST_IN_COLLISION_TREE);  // asked for: the tree was searched
}

INSTANTIATE_TEST_SUITE_P(Seeds, TreeAgainstWalk, testing::Values(3u, 11u, 29u));

}  // namespace
