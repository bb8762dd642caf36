// What each particle flag, the solid group flag and the system's damping change in the
// simulation: small scenes run with the behaviour on and off, compared.
#include <algorithm>
#include <cmath>

#include "physics_fixture.h"

namespace {

class ParticleFlags : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    world->SetGravity(0, 0);
    ps().SetRadius(0.1f);  // a diameter of 0.2 m, 2 room units
  }
  ParticleSystem& ps() { return world->particles; }
  // A box group (half sizes in metres) at (x, y) metres; its id.
  int32_t BoxGroup(float x, float y, float hw, float hh, uint32_t flags, uint32_t groupFlags = 0,
                   b2Vec2 velocity = b2Vec2(0, 0)) {
    ParticleGroupDef g;
    g.shape = ParticleGroupDef::kPolygon;
    g.vertices = {b2Vec2(-hw, -hh), b2Vec2(hw, -hh), b2Vec2(hw, hh), b2Vec2(-hw, hh)};
    g.position.Set(x, y);
    g.flags = flags;
    g.groupFlags = groupFlags;
    g.linearVelocity = velocity;
    return ps().CreateGroup(g);
  }
  int32_t Single(float x, float y, uint32_t flags, b2Vec2 velocity = b2Vec2(0, 0)) {
    ParticleDef d;
    d.flags = flags;
    d.position.Set(x, y);
    d.velocity = velocity;
    return ps().CreateParticle(d);
  }
  void Frames(int n) {
    for (int k = 0; k < n; ++k) world->Step(60, false);
  }
  // Root mean square distance of a group's particles from their centre (metres).
  float Spread(int32_t group) {
    ParticleGroup* g = ps().Group(group);
    b2Vec2 c(0, 0);
    for (int32_t i = g->first; i < g->last; ++i) c += ps().positions[size_t(i)];
    c *= 1.0f / float(g->last - g->first);
    float sum = 0;
    for (int32_t i = g->first; i < g->last; ++i) sum += b2DistanceSquared(ps().positions[size_t(i)], c);
    return std::sqrt(sum / float(g->last - g->first));
  }
  b2Vec2 Centre(int32_t group) {
    ParticleGroup* g = ps().Group(group);
    ps().UpdateGroupFigures(*g);
    return g->centre;
  }
};

// A spring group joins every two of its particles closer than a diameter and a half, whatever its
// shape: one column, one row, a block, and a block far from the origin.
TEST_F(ParticleFlags, SpringsJoinEveryPairWithinReach) {
  struct Case {
    const char* name;
    float x, y, hw, hh;
  } cases[] = {
      {"column", 0, 0, 0.05f, 6}, {"row", 0, 0, 6, 0.05f}, {"block", 0, 0, 1, 1}, {"far block", 3e6f, -2e6f, 1, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ps().Clear();
    const int32_t id = BoxGroup(k.x, k.y, k.hw, k.hh, kParticleSpring);
    ParticleGroup* g = ps().Group(id);
    ASSERT_GT(g->last - g->first, 4);
    const float reach = 2 * ps().Radius() * 1.5f;
    int32_t within = 0;
    for (int32_t a = g->first; a < g->last; ++a)
      for (int32_t b = a + 1; b < g->last; ++b)
        within += b2Distance(ps().positions[size_t(a)], ps().positions[size_t(b)]) < reach;
    EXPECT_GT(within, 0);
    EXPECT_EQ(ps().PairCount(), within);
  }
}

// A loose block floating free: surface tension pulls it rounder and closer together.
TEST_F(ParticleFlags, TensionDrawsAFreeBlockRounderAndTighter) {
  float spread[2], lopsided[2];
  for (int on = 0; on < 2; ++on) {
    ps().Clear();
    const int32_t g = BoxGroup(10, 10, 1, 0.4f, on ? uint32_t(kParticleTensile) : 0u);
    Frames(120);
    const b2Vec2 c = Centre(g);
    float sx = 0, sy = 0;
    for (int32_t i = ps().Group(g)->first; i < ps().Group(g)->last; ++i) {
      const b2Vec2 d = ps().positions[size_t(i)] - c;
      sx += d.x * d.x;
      sy += d.y * d.y;
    }
    spread[on] = Spread(g);
    lopsided[on] = std::fabs(std::log(std::sqrt(sx / sy)));  // 0 when as wide as tall
  }
  EXPECT_LT(spread[1], 0.9f * spread[0]);
  EXPECT_LT(lopsided[1], 0.5f * lopsided[0]);
}

TEST_F(ParticleFlags, ColoursMixOnlyBetweenTwoMixingParticles) {
  struct Case {
    uint32_t a, b;
    bool mixes;
  };
  for (Case c : {Case{0, 0, false}, Case{kParticleColourMixing, 0, false},
                 Case{kParticleColourMixing, kParticleColourMixing, true}}) {
    ps().Clear();
    Single(10, 10, c.a);
    Single(10.1f, 10, c.b);
    ps().colours[0] = {255, 0, 0, 255};
    ps().colours[1] = {0, 0, 255, 55};
    Frames(3);
    const ParticleColour x = ps().colours[0], y = ps().colours[1];
    if (c.mixes) {
      EXPECT_LE(std::abs(x.r - y.r), 1);
      EXPECT_LE(std::abs(x.b - y.b), 1);
      EXPECT_LE(std::abs(x.a - y.a), 1);
      EXPECT_EQ(x.r + y.r, 255);  // nothing lost to rounding
    } else {
      EXPECT_EQ(x.r, 255);
      EXPECT_EQ(y.b, 255);
    }
  }
}

// A column of water resting in a narrow well: static pressure spreads the load, so its
// particles crowd each other less than plain water's.
TEST_F(ParticleFlags, StaticPressureSqueezesARestingColumnLess) {
  float crowding[2];
  for (int on = 0; on < 2; ++on) {
    TearDown();
    SetUp();
    world->SetGravity(0, 10);
    Object(0, "obj_wall");
    Box(Instance(100, 205, 0), 100, 5, 0);
    Box(Instance(95, 100, 0), 5, 110, 0);
    Box(Instance(115, 100, 0), 5, 110, 0);
    const int32_t g = BoxGroup(10.5f, 19, 0.5f, 1, on ? uint32_t(kParticleStaticPressure) : 0u);
    Frames(240);
    float sum = 0;
    int samples = 0;
    for (int k = 0; k < 30; ++k, Frames(2)) {
      const ParticleGroup* gr = ps().Group(g);
      for (int32_t i = gr->first; i < gr->last; ++i, ++samples)
        for (int32_t j = gr->first; j < gr->last; ++j) {
          const float d = b2Distance(ps().positions[size_t(i)], ps().positions[size_t(j)]);
          if (j != i && d < 0.2f) sum += 1 - d / 0.2f;
        }
    }
    crowding[on] = sum / float(samples);
    for (const b2Vec2& p : ps().positions) ASSERT_LT(p.y, 20.0f);  // still in the well
  }
  EXPECT_LT(crowding[1], 0.95f * crowding[0]);
}

// Particles shot at a one-particle-thick wall: only a barrier holds them all back, whether its
// segments come from a group or from single reactive particles pairing up.
TEST_F(ParticleFlags, BarriersStopFastParticles) {
  struct Case {
    const char* wall;
    uint32_t flags;
    bool singles;
    int passing;
  };
  for (Case c : {Case{"plain wall", kParticleWall, false, 20}, Case{"barrier group", kParticleWall | kParticleBarrier, false, 0},
                 Case{"reactive singles", kParticleWall | kParticleBarrier | kParticleReactive, true, 0}}) {
    ps().Clear();
    if (c.singles)
      for (int k = 0; k < 14; ++k) Single(10, 9.0f + 0.15f * float(k), c.flags);
    else
      BoxGroup(10, 10, 0.01f, 1, c.flags);
    const int32_t first = ps().Count();
    for (int k = 0; k < 20; ++k) Single(9.6f, 9.3f + 0.07f * float(k), 0, b2Vec2(11.5f, 0.3f));  // near a diameter a step
    Frames(20);
    int passed = 0;
    for (int32_t i = first; i < ps().Count(); ++i) passed += ps().positions[size_t(i)].x > 10;
    EXPECT_EQ(passed, c.passing) << c.wall;
  }
}

// A barrier pair whose ends lie a hundred million metres apart (five hundred million rows of the
// particle grid): a step looks only at the rows that hold particles, and the long segment still
// holds back particles shot at it near either end and far from both.
TEST_F(ParticleFlags, AFarStretchedBarrierStillHoldsParticles) {
  const uint32_t wall = kParticleWall | kParticleBarrier | kParticleReactive;
  Single(10, 10, wall);
  Single(10, 10.15f, wall);
  Frames(1);
  ASSERT_EQ(ps().PairCount(), 1);
  ps().positions[1].Set(10, 1e8f);
  const int32_t first = ps().Count();
  for (float y : {10.05f, 5000.0f, 9.99e7f}) Single(9.6f, y, 0, b2Vec2(11.5f, 0));
  Frames(5);
  for (int32_t i = first; i < ps().Count(); ++i) EXPECT_LT(ps().positions[size_t(i)].x, 10) << i;
}

TEST_F(ParticleFlags, RepulsiveParticlesPushOtherGroupsAway) {
  struct Case {
    uint32_t flags;
    bool apart;
  };
  for (Case c : {Case{0, false}, Case{kParticleRepulsive, true}}) {
    ps().Clear();
    const int32_t a = BoxGroup(10, 10, 0.5f, 0.5f, c.flags);
    const int32_t b = BoxGroup(11.05f, 10, 0.5f, 0.5f, c.flags);
    const float before = b2Distance(Centre(a), Centre(b)), spreadBefore = Spread(a);
    Frames(30);
    const float after = b2Distance(Centre(a), Centre(b));
    if (c.apart)
      EXPECT_GT(after, before + 0.3f);
    else
      EXPECT_NEAR(after, before, 0.01f);
    EXPECT_LT(Spread(a), spreadBefore * 1.2f) << "no push within a group";
  }
}

// A reactive particle pairs once with what it touches, then the flag is spent.
TEST_F(ParticleFlags, ReactiveParticlesPairWithWhatTheyTouch) {
  struct Case {
    uint32_t flags;
    int pairs;
  };
  for (Case c : {Case{kParticleSpring, 0}, Case{kParticleSpring | kParticleReactive, 1}, Case{kParticleReactive, 0}}) {
    ps().Clear();
    Single(10, 10, c.flags);
    Single(10.15f, 10, c.flags);
    Frames(1);
    EXPECT_EQ(ps().PairCount(), c.pairs) << c.flags;
    EXPECT_EQ(ps().flags[0] & kParticleReactive, 0u);
    Frames(1);
    EXPECT_EQ(ps().PairCount(), c.pairs) << "paired once";
    ps().velocities[0].Set(-3, 0);
    ps().velocities[1].Set(3, 0);
    Frames(30);
    const float d = b2Distance(ps().positions[0], ps().positions[1]);
    if (c.pairs && (c.flags & kParticleSpring))
      EXPECT_LT(d, 0.3f);  // the spring holds them
    else
      EXPECT_GT(d, 2.0f);
  }
}

// A particle of no group caught inside a block: a solid block pushes it out, whether solid from
// the start or made solid later; a block that is not solid keeps it.
TEST_F(ParticleFlags, SolidGroupsPushForeignParticlesOut) {
  struct Case {
    uint32_t created, later;
    bool out;
  };
  for (Case c : {Case{kGroupRigid, kGroupRigid, false}, Case{kGroupRigid | kGroupSolid, kGroupRigid | kGroupSolid, true},
                 Case{kGroupRigid, kGroupRigid | kGroupSolid, true}}) {
    ps().Clear();
    const int32_t g = BoxGroup(10, 10, 0.6f, 0.6f, 0, c.created);
    const int32_t stray = Single(10.1f, 10.05f, 0);
    Frames(2);
    ps().SetGroupFlags(*ps().Group(g), c.later);
    Frames(60);
    const b2Vec2 d = ps().positions[size_t(stray)] - Centre(g);
    const bool outside = std::fabs(d.x) > 0.7f || std::fabs(d.y) > 0.7f;
    EXPECT_EQ(outside, c.out) << c.created << " then " << c.later;
    if (c.later & kGroupSolid) {
      const ParticleGroup* gr = ps().Group(g);
      float deepest = 0;
      for (int32_t i = gr->first; i < gr->last; ++i) deepest = std::max(deepest, ps().Depth(i));
      EXPECT_GT(deepest, 0.1f);  // the middle of a block nine particles across
    }
  }
}

// Two particles closing, and one closing on a fixture: the more damping, the faster the
// approach dies away; a dynamic body takes the opposite push.
TEST_F(ParticleFlags, DampingSlowsApproachesBetweenParticlesAndAgainstFixtures) {
  float closing[3], against[3];
  const float dampings[3] = {0, 1, 4};
  for (int k = 0; k < 3; ++k) {
    ps().Clear();
    ps().damping = dampings[k];
    Single(10, 10, 0, b2Vec2(1, 0));
    Single(10.3f, 10, 0, b2Vec2(-1, 0));
    Frames(7);
    closing[k] = ps().velocities[0].x - ps().velocities[1].x;

    TearDown();
    SetUp();
    Object(0, "obj_wall");
    Box(Instance(110, 100, 0), 5, 20, 0);  // its left face at x = 10.5 m
    ps().damping = dampings[k];
    Single(10.15f, 10, 0, b2Vec2(1, 0));
    Frames(14);
    against[k] = ps().velocities[0].x;
  }
  EXPECT_GT(closing[0], 0.5f);
  EXPECT_LT(closing[1], 0.5f * closing[0]);
  EXPECT_NEAR(closing[2], 0, 1e-4f);  // all of the approach, never more
  EXPECT_GT(against[0], 0.5f);
  EXPECT_LT(against[1], 0.7f * against[0]);
  EXPECT_LT(against[2], 0.5f * against[1]);
  EXPECT_GE(against[2], 0);

  Object(1, "obj_block");
  CInstance* box = Instance(110, 100, 1);
  Box(box, 5, 5, 1);
  ps().Clear();
  Single(10.3f, 10, 0, b2Vec2(2, 0));
  Frames(10);
  EXPECT_GT(BodyOf(box)->GetLinearVelocity().x, 0);
}

}  // namespace
