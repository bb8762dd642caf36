#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/value_ops.h"
#include "world/instance.h"
#include "world/motion_planning.h"
#include "world/motion_planning_hooks.h"

namespace {

// Obstacles are axis-aligned boxes; the instance is a point. Every free test is counted.
struct World {
  // The edges belong to the box, so a point exactly on one is blocked.
  struct Box {
    float l, t, r, b;
  };
  std::vector<Box> boxes;
  // Counts both kinds of free test, so a test can tell how many candidate points a step looked at.
  int tests = 0;
  std::vector<MotionPoint> path;
  bool pathExists = true;
  // A NaN coordinate fails all these comparisons and so counts as free. The planners cannot rely
  // on an obstacle to stop them at NaN.
  bool Blocked(float x, float y) const {
    for (const Box& b : boxes)
      if (x >= b.l && x <= b.r && y >= b.t && y <= b.b) return true;
    return false;
  }
};
// The hook lambdas capture nothing, so they reach the current test's world through this pointer.
// It is valid from SetUp to TearDown.
World* g_world = nullptr;

class MotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_world = &world_;
    saved_ = MotionPlanning_Hooks;
    settings_ = Potential_Settings;
    // Starts from default hooks, so that nothing set elsewhere takes part in these tests.
    MotionPlanning_Hooks = MotionPlanningHooks{};
    MotionPlanning_Hooks.placeFree = [](CInstance*, float x, float y) {
      ++g_world->tests;
      return !g_world->Blocked(x, y);
    };
    MotionPlanning_Hooks.placeEmpty = [](CInstance*, float x, float y, int32_t) {
      ++g_world->tests;
      return !g_world->Blocked(x, y);
    };
    // Path 0 is the one path that exists here, which is why the planner tests pass 0 as the path.
    MotionPlanning_Hooks.pathExists = [](int32_t p) { return p == 0 && g_world->pathExists; };
    MotionPlanning_Hooks.pathAssign = [](int32_t, const MotionPoint* pts, int32_t n) {
      g_world->path.assign(pts, pts + n);
    };
  }
  void TearDown() override {
    MotionPlanning_Hooks = saved_;
    // The settings test changes these values, and the turning tests count on the defaults, so they
    // have to be put back.
    Potential_Settings = settings_;
    g_world = nullptr;
  }
  World world_;
  MotionPlanningHooks saved_;
  PotentialSettings settings_;
};

TEST_F(MotionTest, AngleHelpers) {
  // 10 - 350 is -340, and one full turn more gives 20. The next line shows that a half turn comes
  // out as 180, not -180.
  EXPECT_FLOAT_EQ(Motion_AngleDifference(10, 350), 20);
  EXPECT_FLOAT_EQ(Motion_AngleDifference(-90, 90), 180);
  EXPECT_FLOAT_EQ(Motion_AngleDifference(720, 0), 0);
  EXPECT_FLOAT_EQ(Motion_AngleDifference(1e30f, 0), Motion_AngleDifference(std::fmod(1e30f, 360.0f), 0));
  EXPECT_TRUE(std::isnan(Motion_AngleDifference(INFINITY, 0)));  // returns instead of looping
  // y grows downwards while angles grow anticlockwise: a point above is at 90, and one to the
  // lower right is at 315.
  EXPECT_EQ(Motion_PointDirection(0, 0, 0, -5), 90);
  EXPECT_EQ(Motion_PointDirection(0, 0, 3, 3), 315);
}

TEST_F(MotionTest, LinearStep) {
  CInstance inst(0, 0, 100001, -1, false);
  // The goal is 10 away and the step is 4, so the instance moves to 4 and the goal is not yet
  // reached.
  EXPECT_FALSE(MotionPlan_LinearStep(&inst, 10, 0, 4, -3, false));
  EXPECT_FLOAT_EQ(inst.x, 4);
  // The 2 that remain are less than a step, so the instance lands on the goal instead of passing
  // it.
  EXPECT_TRUE(MotionPlan_LinearStep(&inst, 6, 0, 4, -3, false));
  EXPECT_FLOAT_EQ(inst.x, 6);
  EXPECT_TRUE(MotionPlan_LinearStep(&inst, 6, 0, 4, -3, false));  // at the goal: nothing moves

  world_.boxes.push_back({7, -1, 100, 1});
  // A full step from 6 would end at 10, inside the box, so the instance stays where it is and the
  // result is false.
  EXPECT_FALSE(MotionPlan_LinearStep(&inst, 50, 0, 4, -3, false));
  EXPECT_FLOAT_EQ(inst.x, 6);
  // The goal at 8 is blocked as well but only 2 away. The result is true even though nothing
  // moved, so true does not prove that the instance stands on the goal.
  EXPECT_TRUE(MotionPlan_LinearStep(&inst, 8, 0, 4, -3, false));  // blocked but within reach
  EXPECT_FLOAT_EQ(inst.x, 6);
}

// A step that has no number to go by refuses and leaves the instance, its direction included.
TEST_F(MotionTest, StepsWithoutANumberToGoByStayPut) {
  // The last case has two finite ends, but their distance of 6e38 is beyond the largest float,
  // about 3.4e38, and becomes infinite.
  const struct {
    const char* name;
    float x0, gx, gy, step;
    bool linearOnly;  // the potential step heads a finite step along a finite direction
  } cases[] = {
      {"NaN step", 0, 10, 0, NAN, false},
      {"NaN goal x", 0, NAN, 0, 4, false},
      {"NaN goal y", 0, 10, NAN, 4, false},
      {"standing at NaN", NAN, 10, 0, 4, false},
      {"NaN step within reach", 0, 2, 0, NAN, false},
      {"infinite goal", 0, INFINITY, 0, 4, true},
      {"goal past the float range", -3e38f, 3e38f, 0, 4, true},
  };
  for (const auto& c : cases) {
    for (bool potential : {false, true}) {
      if (potential && c.linearOnly) continue;
      CInstance inst(0, 0, 100001, -1, false);
      inst.SetPosition(c.x0, 0);
      // 45 is not the direction to any of these goals, so a turn made before the refusal would
      // show.
      inst.SetDirection(45);
      const bool done = potential ? MotionPlan_PotentialStep(&inst, c.gx, c.gy, c.step, -3, false)
                                  : MotionPlan_LinearStep(&inst, c.gx, c.gy, c.step, -3, false);
      SCOPED_TRACE(std::string(c.name) + (potential ? " (potential)" : " (linear)"));
      EXPECT_FALSE(done);
      // NaN is not equal to itself, so the case that starts at NaN has to be compared through
      // isnan.
      EXPECT_TRUE(inst.x == c.x0 || (std::isnan(c.x0) && std::isnan(inst.x))) << inst.x;
      EXPECT_EQ(inst.y, 0.0f);
      EXPECT_EQ(inst.direction, 45.0f);
    }
  }
}

TEST_F(MotionTest, PotentialStepTriesOnlyTurnsWithinMaxrot) {
  CInstance inst(0, 0, 100001, -1, false);
  inst.SetDirection(0);
  world_.boxes.push_back({-1000, -1000, 1000, 1000});  // nothing is free
  // The turn limit is 30 degrees and the angle step 10. Four angles tried on both sides, with one
  // failed look-ahead each, make the 8 tests.
  EXPECT_FALSE(MotionPlan_PotentialStep(&inst, 100, 0, 5, -3, false));
  // k = 0, 10, 20, 30 each way pass the turn test; each fails at its look-ahead point.
  EXPECT_EQ(world_.tests, 8);
  EXPECT_FLOAT_EQ(inst.direction, 30);  // turned on the spot
  EXPECT_FLOAT_EQ(inst.x, 0);

  world_.boxes.clear();
  world_.tests = 0;
  // The blocked step above left the instance turned by 30, so the direction is reset before the
  // straight step is counted.
  inst.SetDirection(0);
  EXPECT_FALSE(MotionPlan_PotentialStep(&inst, 100, 0, 5, -3, false));
  EXPECT_FLOAT_EQ(inst.x, 5);
  EXPECT_EQ(world_.tests, 2);  // look-ahead and step point
}

TEST_F(MotionTest, PotentialStepGoesAroundAWall) {
  CInstance inst(0, 0, 100001, -1, false);
  inst.SetDirection(0);
  world_.boxes.push_back({20, -5, 22, 5});
  // The condition does the stepping and ends at the first true. 200 steps of 2 cover 400 pixels,
  // ample for a detour on a distance of 60, and a planner that gets stuck fails the checks below
  // instead of hanging.
  for (int i = 0; i < 200 && !MotionPlan_PotentialStep(&inst, 60, 0, 2, -3, false); ++i) {
  }
  EXPECT_FLOAT_EQ(inst.x, 60);
  EXPECT_FLOAT_EQ(inst.y, 0);
}

TEST_F(MotionTest, Settings) {
  Potential_Settings = PotentialSettings{};
  // Zeros would give a step that never turns or looks ahead, so the three numbers are raised to 1.
  // The fourth argument is a switch, and 0 simply turns it off.
  RValue args[4] = {RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0)};
  RValue result = RValue_Undefined();
  F_MpPotentialSettings(result, nullptr, nullptr, 4, args);
  EXPECT_EQ(Potential_Settings.maxrot, 1);
  EXPECT_EQ(Potential_Settings.rotstep, 1);
  EXPECT_EQ(Potential_Settings.ahead, 1);
  EXPECT_FALSE(Potential_Settings.onspot);
}

// Routes that could grow for ever end as a goal not reached, with the instance put back.
TEST_F(MotionTest, PotentialPathsEndOnNaNAndOnHugeFactors) {
  const struct {
    const char* name;
    float x0, gx, gy, factor;
    bool wall;  // a box round the goal, so it cannot be reached
  } cases[] = {
      {"standing at NaN", NAN, 20, 0, 2, false},
      {"NaN goal", 0, NAN, 0, 2, false},
      {"huge factor, walled goal", 0, 50, 0, 1e30f, true},
      {"infinite factor, walled goal", 0, 50, 0, INFINITY, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world_.boxes.clear();
    // The box surrounds the goal at (50, 0). With such a factor the limit on the route's length
    // never ends the search, so the bound on steps has to.
    if (c.wall) world_.boxes.push_back({40, -10, 60, 10});
    world_.path.clear();
    CInstance inst(0, 0, 100001, -1, false);
    inst.SetPosition(c.x0, 0);
    inst.SetDirection(45);
    EXPECT_FALSE(MotionPlan_PotentialPath(&inst, 0, c.gx, c.gy, 1, c.factor, -3, false));
    // A failed plan still hands over the part of the route it found.
    EXPECT_FALSE(world_.path.empty());
    EXPECT_LE(world_.path.size(), size_t{kMotionPlanMaxSteps} + 2);
    EXPECT_TRUE(inst.x == c.x0 || (std::isnan(c.x0) && std::isnan(inst.x))) << inst.x;
    EXPECT_EQ(inst.direction, 45.0f);
  }
}

// Boxed in where no step can leave: the route's length stops changing, and the planner gives up
// after 100 such steps, long before the step bound.
TEST_F(MotionTest, APotentialRouteThatStopsChangingGivesUpAfterAHundredSteps) {
  // The four boxes overlap into a closed ring, and the open space is the square between -3 and 3
  // on both axes.
  world_.boxes = {{-20, -20, 20, -3}, {-20, 3, 20, 20}, {-20, -20, -3, 20}, {3, -20, 20, 20}};
  CInstance inst(0, 0, 100001, -1, false);
  EXPECT_FALSE(MotionPlan_PotentialPath(&inst, 0, 50, 0, 4, 1e30f, -3, false));
  // About one point is added for each of the 100 steps without progress. The small range leaves
  // room for the points around them.
  EXPECT_GE(world_.path.size(), 100u);
  EXPECT_LE(world_.path.size(), 104u);
  EXPECT_EQ(inst.x, 0);
}

TEST_F(MotionTest, PathPlannersRestoreTheInstance) {
  CInstance inst(0, 0, 100001, -1, false);
  inst.SetDirection(45);
  ASSERT_TRUE(MotionPlan_LinearPath(&inst, 0, 10, 0, 4, -3, false));
  std::vector<float> xs;
  for (const MotionPoint& p : world_.path) xs.push_back(p.x);
  // Points lie a full step of 4 apart, and the last leg is shortened to 2 to end on the goal.
  EXPECT_EQ(xs, (std::vector<float>{0, 4, 8, 10}));
  EXPECT_EQ(inst.x, 0);
  EXPECT_EQ(inst.direction, 45);

  world_.boxes.push_back({7, -1, 9, 1});
  EXPECT_FALSE(MotionPlan_LinearPath(&inst, 0, 10, 0, 4, -3, false));
  // The step to 4 is free and the one to 8 lies in the box, so the route holds 0 and 4.
  EXPECT_EQ(world_.path.size(), 2u);  // the partial route stays
  EXPECT_EQ(inst.x, 0);

  // Cleared so that the check below can tell a route that was never assigned from the partial one
  // left above. A factor of 0.5 allows less than the straight distance and is refused at once.
  world_.path.clear();
  EXPECT_FALSE(MotionPlan_PotentialPath(&inst, 0, 10, 0, 4, 0.5f, -3, false));
  EXPECT_TRUE(world_.path.empty());

  world_.boxes.clear();
  // The factor allows 2 * 20 = 40 pixels, while the way round an end of this wall is over 200.
  world_.boxes.push_back({9, -100, 11, 100});  // a wall the route cannot pass within factor 2
  EXPECT_FALSE(MotionPlan_PotentialPath(&inst, 0, 20, 0, 1, 2.0f, -3, false));
  EXPECT_GT(world_.path.size(), 1u);
  EXPECT_EQ(inst.x, 0);
  EXPECT_EQ(inst.y, 0);
  EXPECT_EQ(inst.direction, 45);

  world_.boxes.clear();
  // 20 is no multiple of 3, so the last step has to be cut short to end exactly on the goal.
  ASSERT_TRUE(MotionPlan_PotentialPath(&inst, 0, 20, 0, 3, 2.0f, -3, false));
  EXPECT_EQ(world_.path.back().x, 20);
  EXPECT_EQ(world_.path.front().x, 0);
}

}  // namespace
