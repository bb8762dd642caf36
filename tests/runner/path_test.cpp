#include "world/path.h"

#include <cmath>
#include <vector>

#include "chunk_path.h"
#include "collision_fixture.h"
#include "core/runtime_error.h"
#include "runner/frame_step.h"
#include "runner/game_load.h"
#include "world/motion_planning_hooks.h"
#include "world/path_follow.h"

namespace {

using namespace wadbuild;

class Paths : public RunnerTest {
 protected:
  void TearDown() override {
    PathTable_Clear();
    RunnerTest::TearDown();
  }
  // Loads a PATH chunk the way the chunk dispatch hands it over.
  void LoadPaths(const std::vector<PathDesc>& descs) {
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    writePath(b, descs);
    GameWad_SetData(b.build());
    for (const WadChunk& c : GameWad_Chunks(TheGameWad())) {
      if (c.tag == "PATH") {
        ASSERT_TRUE(PATH_Load(c.body, c.length));
      }
    }
  }
  static CMotionPath* Square(bool closed) {
    CMotionPath* p = PathTable_Get(PathTable_Add());
    for (auto [x, y] : {std::pair{0, 0}, {100, 0}, {100, 100}, {0, 100}}) p->AddPoint(x, y, 100);
    p->SetClosed(closed);
    return p;
  }
};

TEST_F(Paths, ChunkRoundTrip) {
  LoadPaths({{"pa", 1, false, 3, {{1, 2, 100}, {30, 2, 50}, {30, 40, 75}}}, {}, {"pc", 0, true, 4, {}}});
  ASSERT_EQ(PathTable_Count(), 3);
  EXPECT_EQ(PathTable_CountUsed(), 2);
  CMotionPath* a = PathTable_Get(0);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(PathTable_Name(0), "pa");
  EXPECT_EQ(a->Kind(), 1);
  EXPECT_FALSE(a->Closed());
  EXPECT_EQ(a->Precision(), 3);
  ASSERT_EQ(a->PointCount(), 3);
  EXPECT_EQ(a->GetPoint(1).x, 30.0f);
  EXPECT_EQ(a->GetPoint(2).speed, 75.0f);
  EXPECT_FALSE(PathTable_Has(1));
  EXPECT_STREQ(PathTable_Name(1), "<undefined>");
  EXPECT_EQ(PathTable_Find("pc"), 2);
  EXPECT_EQ(PathTable_Get(2)->PointCount(), 0);
}

// A stored precision past the setter's range is clamped as the setter does (2^40 points otherwise),
// and the table goes with the rest at shutdown.
TEST_F(Paths, StoredPrecisionIsClampedAndTheTableIsFreedAtShutdown) {
  LoadPaths({{"far", 1, false, 40, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}},
             {"low", 1, false, -3, {{0, 0, 100}, {10, 0, 100}}}});
  EXPECT_EQ(PathTable_Get(0)->Precision(), 8);
  EXPECT_EQ(PathTable_Get(1)->Precision(), 0);
  Runner_Shutdown();
  EXPECT_EQ(PathTable_Count(), 0);
}

TEST_F(Paths, StraightSquaresAndDefaults) {
  CMotionPath* fresh = PathTable_Get(PathTable_Add());
  EXPECT_EQ(fresh->Kind(), 0);
  EXPECT_TRUE(fresh->Closed());
  EXPECT_EQ(fresh->Precision(), 4);
  EXPECT_EQ(fresh->Length(), 0.0f);
  EXPECT_EQ(fresh->GetX(0.5f), 0.0f);
  CMotionPath* closed = Square(true);
  EXPECT_EQ(closed->Computed().size(), 5u);
  EXPECT_EQ(closed->Length(), 400.0f);
  CMotionPath* open = Square(false);
  EXPECT_EQ(open->Computed().size(), 4u);
  EXPECT_EQ(open->Length(), 300.0f);
  EXPECT_EQ(open->GetX(1.5f), 0.0f);  // the last computed point (0, 100)
  EXPECT_EQ(open->GetY(1.5f), 100.0f);
  EXPECT_EQ(open->GetX(-1), 0.0f);
  EXPECT_EQ(open->GetY(-1), 0.0f);
  EXPECT_EQ(open->GetX(0.5f), 100.0f);
  EXPECT_EQ(open->GetY(0.5f), 50.0f);
  EXPECT_EQ(open->GetPoint(9).speed, 1.0f);
  open->SetKind(2);
  EXPECT_EQ(open->Kind(), 0);
  open->SetPrecision(12);
  EXPECT_EQ(open->Precision(), 8);
  open->SetPrecision(-3);
  EXPECT_EQ(open->Precision(), 0);
}

TEST_F(Paths, SmoothPathsAndTransforms) {
  CMotionPath* p = PathTable_Get(PathTable_Add());
  p->SetClosed(false);
  p->AddPoint(0, 0, 100);
  p->AddPoint(50, 50, 100);
  p->AddPoint(100, 0, 100);
  p->SetPrecision(0);
  p->SetKind(1);
  EXPECT_EQ(p->Computed().size(), 2u);  // the two end points only
  EXPECT_FLOAT_EQ(p->Length(), 100.0f);
  p->SetPrecision(4);
  EXPECT_GT(p->Computed().size(), 3u);
  p->SetKind(0);
  p->Mirror();  // about the centre x = 50
  EXPECT_EQ(p->GetPoint(0).x, 100.0f);
  p->Flip();  // about the centre y = 25
  EXPECT_EQ(p->GetPoint(1).y, 0.0f);
  p->Reverse();
  EXPECT_EQ(p->GetPoint(0).x, 0.0f);
  p->Shift(10, 5);
  EXPECT_EQ(p->GetPoint(0).y, 55.0f);
}

TEST_F(Paths, PositionsFollowTheComputedSegments) {
  CMotionPath* p = PathTable_Get(PathTable_Add());
  for (auto [x, y] : {std::pair{0, 0}, {40, 0}, {40, 0}, {40, 30}, {90, 80}, {0, 60}})
    p->AddPoint(x, y, 50 + x);
  p->SetKind(1);
  const auto& c = p->Computed();
  ASSERT_GT(c.size(), 3u);
  for (int k = 1; k < 100; ++k) {
    const float f = static_cast<float>(k) / 100.0f;
    const float d = p->Length() * f;
    size_t j = 0;
    while (j + 2 < c.size() && d >= c[j + 1].distance) ++j;  // the walk the lookup must match
    const PathComputedPoint got = p->GetPosition(f);
    const float t =
        c[j].distance == c[j + 1].distance ? 0 : (d - c[j].distance) / (c[j + 1].distance - c[j].distance);
    EXPECT_FLOAT_EQ(got.x, c[j].x + (c[j + 1].x - c[j].x) * t) << k;
    EXPECT_FLOAT_EQ(got.speed, c[j].speed + (c[j + 1].speed - c[j].speed) * t) << k;
  }
}

TEST_F(Paths, TableAddsDuplicatesAssignsAndDeletes) {
  EXPECT_EQ(PathTable_Add(), 0);
  EXPECT_EQ(PathTable_Add(), 1);
  EXPECT_TRUE(PathTable_Delete(0));
  EXPECT_FALSE(PathTable_Delete(0));
  EXPECT_EQ(PathTable_Add(), 2);  // slots are never reused
  EXPECT_STREQ(PathTable_Name(2), "__newpath2");
  PathTable_Get(1)->AddPoint(3, 4, 100);
  const int32_t d = PathTable_Duplicate(1);
  EXPECT_EQ(d, 3);
  EXPECT_EQ(PathTable_Get(d)->PointCount(), 1);
  EXPECT_EQ(PathTable_Duplicate(0), -1);
  EXPECT_TRUE(PathTable_Assign(0, 1));  // an empty slot gets a new path
  EXPECT_EQ(PathTable_Get(0)->PointCount(), 1);
  try {
    PathTable_Assign(1, 1);
    ADD_FAILURE() << "no error";
  } catch (const VXARSException& e) {
    EXPECT_EQ(e.message, "ERROR: Can not assign a path to itself!");
  }
}

// A planner's route replaces whatever the path held: straight, open, every point kept, the
// precision left alone, and the same computed points as adding them one by one.
TEST_F(Paths, PlannerRoutesReplaceThePathAsAStraightOpenRoute) {
  CMotionPath* p = Square(true);
  p->SetKind(1);
  p->SetPrecision(6);
  const int32_t index = PathTable_Count() - 1;
  const MotionPoint route[] = {{0, 0, 100}, {30, 40, 100}, {30, 40, 50}, {90, 40, 100}};
  const MotionPlanningHooks saved = MotionPlanning_Hooks;
  Path_InstallMotionHooks();
  MotionPlanning_Hooks.pathAssign(index, route, 4);
  MotionPlanning_Hooks.pathAssign(index + 1, route, 4);  // no such path: nothing happens
  MotionPlanning_Hooks = saved;
  EXPECT_EQ(p->Kind(), 0);
  EXPECT_FALSE(p->Closed());
  EXPECT_EQ(p->Precision(), 6);
  CMotionPath byHand;
  byHand.SetClosed(false);
  for (const MotionPoint& m : route) byHand.AddPoint(m.x, m.y, m.speed);
  ASSERT_EQ(p->Computed().size(), byHand.Computed().size());
  for (size_t i = 0; i < byHand.Computed().size(); ++i) {
    EXPECT_EQ(p->Computed()[i].x, byHand.Computed()[i].x) << i;
    EXPECT_EQ(p->Computed()[i].distance, byHand.Computed()[i].distance) << i;
    EXPECT_EQ(p->Computed()[i].speed, byHand.Computed()[i].speed) << i;
  }
  EXPECT_FLOAT_EQ(p->Length(), 110);
}

class Following : public CollisionRoomTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    std::vector<wadbuild::ObjectDesc> o(1);
    o[0].name = "walker";
    Build(o);
    line = PathTable_Add();
    CMotionPath* p = PathTable_Get(line);
    p->SetClosed(false);
    p->AddPoint(0, 0, 100);
    p->AddPoint(10, 0, 100);
  }
  void TearDown() override {
    PathTable_Clear();
    CollisionRoomTest::TearDown();
  }
  int32_t line = -1;
};

TEST_F(Following, EndActions) {
  struct Case {
    int32_t action;
    int steps, ends;
    float x;
    int32_t index;
  } cases[] = {
      {0, 8, 1, 10, -1},  // stops on the end point and clears the index
      {1, 6, 1, 2, 0},    // restart: back at the start, then on
      {2, 6, 1, 12, 0},   // continue: an open path laid end to end
      {3, 8, 1, 4, 0},    // reverse: back towards the start
      {7, 8, 1, 10, -1},  // an unknown action: at either end, on the end point and stopped
  };
  for (const Case& c : cases) {
    CInstance* i = Add(0, 0, 0);
    Instance_StartPath(i, line, 2, 1, 0, false, c.action);
    int ends = 0;
    for (int s = 0; s < c.steps; ++s) ends += Instance_AdvancePath(i);
    EXPECT_EQ(ends, c.ends) << c.action;
    EXPECT_FLOAT_EQ(i->x, c.x) << c.action;
    EXPECT_EQ(i->pathTimeline->pathIndex, c.index < 0 ? -1 : line) << c.action;
    EXPECT_EQ(i->speed, 0.0f);
    EXPECT_EQ(i->hspeed, 0.0f);
  }
}

TEST_F(Following, StartRulesAndRelativePlacement) {
  CInstance* i = Add(0, 50, 60);
  Instance_StartPath(i, line, -1, 1, 0, false, 0);
  EXPECT_EQ(i->pathTimeline->pathPosition, 1.0f);
  EXPECT_EQ(i->x, 10.0f);  // absolute: on the last point
  Instance_StartPath(i, line, 1, -2, 0, true, 0);
  EXPECT_EQ(i->pathTimeline->pathIndex, -1);  // negative scale
  EXPECT_EQ(i->pathTimeline->pathScale, -2.0f);
  const int32_t dot = PathTable_Add();
  PathTable_Get(dot)->AddPoint(5, 5, 100);
  Instance_StartPath(i, dot, 1, 1, 0, true, 0);
  EXPECT_EQ(i->pathTimeline->pathIndex, -1);  // length 0
  i->SetPosition(50, 60);
  Instance_StartPath(i, line, 1, 1, 90, true, 0);
  Instance_AdvancePath(i);
  EXPECT_FLOAT_EQ(i->x, 50);
  EXPECT_FLOAT_EQ(i->y, 59);  // rotated a quarter turn: up the screen
  EXPECT_FLOAT_EQ(i->direction, 90);
  // Speed 0 never reports an end.
  Instance_StartPath(i, line, 0, 1, 0, true, 0);
  EXPECT_FALSE(Instance_AdvancePath(i));
}

TEST_F(Following, FrictionAndGravity) {
  CInstance* i = Add(0, 0, 0);
  i->SetHSpeed(1);
  i->friction = 0.4f;
  Instance_ApplyFrictionGravity(i);
  EXPECT_FLOAT_EQ(i->speed, 0.6f);
  Instance_ApplyFrictionGravity(i);
  Instance_ApplyFrictionGravity(i);
  EXPECT_EQ(i->speed, 0.0f);  // never past 0
  i->friction = 0;
  i->gravity = 0.5f;
  Instance_ApplyFrictionGravity(i);
  EXPECT_FLOAT_EQ(i->vspeed, 0.5f);  // gravity direction 270: down the screen
}

// The movement stage over a room: each kind of motion moves its instance, an instance with
// nothing to move stays as it is, and a NaN position is still handed to the position setter.
TEST_F(Following, MovementStageMovesWhatHasMotionAndLeavesTheRest) {
  struct Case {
    const char* what;
    float hspeed, vspeed, friction, gravity;
    bool onPath;
    float x, y;  // after one pass, from (20, 30)
  } cases[] = {
      {"at rest", 0, 0, 0, 0, false, 20, 30},
      {"friction at rest", 0, 0, 0.5f, 0, false, 20, 30},
      {"gravity from rest", 0, 0, 0, 0.5f, false, 20, 30.5f},
      {"horizontal speed", 2, 0, 0, 0, false, 22, 30},
      {"vertical speed", 0, -1, 0, 0, false, 20, 29},
      {"speed with friction", 2, 0, 0.5f, 0, false, 21.5f, 30},
      {"on a path", 0, 0, 0, 0, true, 21, 30},
  };
  std::vector<CInstance*> made;
  for (const Case& c : cases) {
    CInstance* i = Add(0, 20, 30);
    if (c.onPath) Instance_StartPath(i, line, 1, 1, 0, true, 0);
    i->SetHSpeed(c.hspeed);
    i->SetVSpeed(c.vspeed);
    i->friction = c.friction;
    i->gravity = c.gravity;
    made.push_back(i);
  }
  // Lost in x, and lost in y with the sign bit set.
  CInstance* lost[2] = {Add(0, 20, 30), Add(0, 20, 30)};
  lost[0]->x = std::nanf("");
  lost[1]->y = -std::nanf("");
  for (CInstance* i : lost) i->flags &= ~INST_BOX_DIRTY;
  HandleInstanceMovement(false);
  for (size_t k = 0; k < made.size(); ++k) {
    SCOPED_TRACE(cases[k].what);
    EXPECT_FLOAT_EQ(made[k]->x, cases[k].x);
    EXPECT_FLOAT_EQ(made[k]->y, cases[k].y);
  }
  EXPECT_NE(lost[0]->flags & INST_BOX_DIRTY, 0u);
  EXPECT_NE(lost[1]->flags & INST_BOX_DIRTY, 0u);
}

}  // namespace
