// Particle tables, their update, bursts and the preset effects, on a fixed random seed.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "draw/colour.h"
#include "draw/particles.h"
#include "script/builtins_rng.h"
#include "script/function_table.h"
#include "world/game_header.h"
#include "world/room.h"

namespace {

// Runs the particle tables without a device. The tables are global, so they are set up and freed
// around each case, which lets the tests rely on ids starting at 0.
class Particles : public ::testing::Test {
 protected:
  void SetUp() override {
    GameHeader_Mutable().majorVersion = 0;
    Particles_Init();
    // A fixed seed makes the counts and ranges checked below repeat from run to run.
    Rng_Seed(1234);
  }
  void TearDown() override { Particles_FreeAll(); }

  // The index is not checked here, so a test asserts the particle count before it looks at a
  // particle.
  static PartParticle& At(int32_t system, int32_t i) { return PartSystem_Get(system)->particles[size_t(i)]; }
};

TEST_F(Particles, ADefaultParticleStaysAndDiesInItsHundredthUpdate) {
  int32_t t = PartType_Create();
  const PartType& d = *PartType_Get(t);
  EXPECT_EQ(d.sprite, -1);
  EXPECT_EQ(d.shape, 0);
  EXPECT_EQ(d.colour[0], 0xFFFFFF);
  EXPECT_EQ(d.gravityDirection, 270);
  int32_t s = PartSystem_Create(-1, true);
  PartParticles_Create(s, 10, 20, t, 1);
  ASSERT_EQ(PartSystem_ParticleCount(s), 1);
  EXPECT_EQ(At(s, 0).lifetime, 100);
  // The lifetime is 100 and an update adds one to the age: after 99 updates the particle is still
  // there, and the next one brings it to 100 and removes it.
  for (int i = 0; i < 99; ++i) PartSystem_Update(s);
  ASSERT_EQ(PartSystem_ParticleCount(s), 1);
  EXPECT_EQ(At(s, 0).x, 10);
  EXPECT_EQ(At(s, 0).y, 20);
  EXPECT_EQ(At(s, 0).alpha, 1);
  PartSystem_Update(s);
  EXPECT_EQ(PartSystem_ParticleCount(s), 0);
}

TEST_F(Particles, AnEmptyRangeGivesItsMinimumAndDrawsNoRandomNumber) {
  for (int32_t dist : {0, 1, 2}) {
    // The generator's state is saved before the calls. The number drawn after them must equal the
    // one drawn from the restored state, which holds only if the calls took nothing from the
    // generator.
    RngState before = Rng_SaveState();
    // A minimum above the maximum counts as an empty range: 5 to 3 gives 5, not a value between
    // the two.
    EXPECT_EQ(Particles_RandomInRange(5, 3, dist), 5);
    EXPECT_EQ(Particles_RandomInRange(2, 2, dist), 2);
    uint32_t next = Rng_Next();
    Rng_RestoreState(before);
    EXPECT_EQ(next, Rng_Next());
  }
  // Ranges that draw stay inside them.
  for (int i = 0; i < 500; ++i)
    for (int32_t dist : {0, 1, 2}) {
      float v = Particles_RandomInRange(2, 4, dist);
      EXPECT_GE(v, 2) << dist;
      EXPECT_LE(v, 4) << dist;
    }
}

TEST_F(Particles, GravityAddsItsAmountEachStep) {
  int32_t t = PartType_Create();
  PartType_Get(t)->gravityAmount = 0.5f;
  int32_t s = PartSystem_Create(-1, true);
  PartParticles_Create(s, 0, 0, t, 1);
  for (int i = 0; i < 3; ++i) PartSystem_Update(s);
  // The speed starts at 0 and gains 0.5 in each of three updates. Direction 270 points down the
  // screen, where y grows.
  EXPECT_NEAR(At(s, 0).speed, 1.5f, 1e-5);
  EXPECT_NEAR(At(s, 0).direction, 270, 1e-3);
  // It moved down by 0.5 + 1 + 1.5.
  EXPECT_NEAR(At(s, 0).y, 3.0f, 1e-4);
}

TEST_F(Particles, VectorToDirectionCases) {
  struct Case {
    // Angles run anticlockwise on a screen whose y grows downwards, so (0, -2) points up and is
    // 90, and (1, 1) points right and down and is 315.
    float vx, vy, direction, speed;
  } cases[] = {{1, 0, 0, 1}, {0, -2, 90, 2}, {-3, 0, 180, 3}, {0, 4, 270, 4}, {1, -1, 45, std::sqrt(2.0f)},
               {1, 1, 315, std::sqrt(2.0f)}};
  for (const Case& c : cases) {
    // 123 is none of the expected directions, so a result that was never written would show up.
    float d = 123, sp = 0;
    Particle_VectorToDirection(c.vx, c.vy, &d, &sp);
    EXPECT_NEAR(d, c.direction, 1e-3) << c.vx << "," << c.vy;
    EXPECT_NEAR(sp, c.speed, 1e-5);
  }
  float d = 77, sp = 5;
  Particle_VectorToDirection(0, 0, &d, &sp);
  EXPECT_EQ(d, 77);  // a zero vector keeps its direction
  EXPECT_EQ(sp, 0);
}

TEST_F(Particles, ShortLivesDieInTheFirstUpdate) {
  int32_t s = PartSystem_Create(-1, true);
  for (int32_t life : {1, 0, -5}) {
    int32_t t = PartType_Create();
    // Creation does not reject a lifetime of 0 or below: all nine particles exist until the
    // update, which removes them in the same way as a lifetime of 1.
    PartType_Get(t)->lifeMin = PartType_Get(t)->lifeMax = life;
    PartParticles_Create(s, 0, 0, t, 3);
  }
  EXPECT_EQ(PartSystem_ParticleCount(s), 9);
  PartSystem_Update(s);
  EXPECT_EQ(PartSystem_ParticleCount(s), 0);
}

TEST_F(Particles, DeathAndStepParticles) {
  int32_t child = PartType_Create();
  // The children live far longer than the test runs and the parents die in the first update, so
  // the count afterwards is that of the children alone.
  PartType_Get(child)->lifeMin = PartType_Get(child)->lifeMax = 1000;
  int32_t parent = PartType_Create();
  PartType& p = *PartType_Get(parent);
  p.lifeMin = p.lifeMax = 1;
  p.deathType = child;
  // A negative number -n means one particle with a chance of one in n, instead of a fixed count.
  p.deathNumber = -4;
  int32_t s = PartSystem_Create(-1, true);
  PartParticles_Create(s, 0, 0, parent, 4000);
  PartSystem_Update(s);
  // About one in four dying particles leaves one behind.
  EXPECT_GT(PartSystem_ParticleCount(s), 850);
  // 4000 parents at one in four give 1000 on average with a spread of about 27, so limits 150 away
  // leave ample room for chance.
  EXPECT_LT(PartSystem_ParticleCount(s), 1150);
  PartSystem_ClearParticles(s);
  // Counts of 0 and INT32_MIN (a script number out of range: one chance in 2^31) leave nothing.
  for (int32_t n : {0, INT32_MIN}) {
    p.deathNumber = n;
    PartParticles_Create(s, 0, 0, parent, 10);
    PartSystem_Update(s);
    EXPECT_EQ(PartSystem_ParticleCount(s), 0) << n;
  }
  // With no death particles, anything left after the update could only come from stepping.
  p.deathNumber = 0;
  p.stepType = child;
  p.stepNumber = INT32_MIN;
  PartParticles_Create(s, 0, 0, parent, 10);
  PartSystem_Update(s);
  EXPECT_EQ(PartSystem_ParticleCount(s), 0);

  // A living particle makes step particles where it is, visited in the same pass.
  p.lifeMin = p.lifeMax = 50;
  p.stepType = child;
  p.stepNumber = 2;
  PartParticles_Create(s, 7, 8, parent, 1);
  PartSystem_Update(s);
  // The parent and its two step particles. The children have no step type of their own, so the
  // pass adds no more.
  ASSERT_EQ(PartSystem_ParticleCount(s), 3);
  EXPECT_EQ(At(s, 1).type, child);
  // The new particle was aged in the pass that made it; one that waited for the next update would
  // still be 0.
  EXPECT_EQ(At(s, 1).age, 1);
  EXPECT_EQ(At(s, 1).xPrevious, 7);
}

TEST_F(Particles, AStepTypeOfItselfIsAnError) {
  int32_t t = PartType_Create();
  PartType_Get(t)->stepType = t;
  PartType_Get(t)->stepNumber = 1;
  int32_t s = PartSystem_Create(-1, true);
  PartParticles_Create(s, 0, 0, t, 2);
  std::string message;
  // The update reports the error by throwing. If nothing were thrown, message would stay empty and
  // the search below would fail.
  try {
    PartSystem_Update(s);
  } catch (const VXARSException& e) {
    message = e.message;
  }
  EXPECT_NE(message.find("Error: a particle cannot spawn another of the same type"), std::string::npos);
  // The pass left early still removed nothing alive and kept the particles' ages.
  EXPECT_EQ(PartSystem_ParticleCount(s), 2);
}

// Types that step each other in a cycle would make a life pass that never ends; the pass stops
// spawning after as many generations as there are type slots: 1 + 2 + 4 + 8 for two types.
// A chain without a cycle is never cut short.
TEST_F(Particles, StepTypesInACycleStopAfterAsManyGenerationsAsTypes) {
  int32_t a = PartType_Create(), b = PartType_Create();
  PartType_Get(a)->stepType = b;
  // Stepping two at a time makes each generation twice the one before, so the total shows exactly
  // where the spawning stopped.
  PartType_Get(a)->stepNumber = 2;
  PartType_Get(b)->stepType = a;
  PartType_Get(b)->stepNumber = 2;
  int32_t s = PartSystem_Create(-1, true);
  PartParticles_Create(s, 0, 0, a, 1);
  PartSystem_Update(s);
  // One a makes 2 b, those make 4 a, and those make 8 b. The last eight are alive but step nothing
  // in this pass.
  EXPECT_EQ(PartSystem_ParticleCount(s), 1 + 2 + 4 + 8);

  // Four types in a chain a -> b -> c -> d, each stepping 3: every generation is made.
  Particles_FreeAll();
  // Starting again leaves only the four types made next in the table, whose number of slots sets
  // the limit on generations.
  Particles_Init();
  int32_t t[4];
  for (int32_t& id : t) id = PartType_Create();
  for (int k = 0; k < 3; ++k) {
    PartType_Get(t[k])->stepType = t[k + 1];
    PartType_Get(t[k])->stepNumber = 3;
  }
  s = PartSystem_Create(-1, true);
  PartParticles_Create(s, 0, 0, t[0], 1);
  PartSystem_Update(s);
  // The last type steps nothing, so the chain ends by itself at 27.
  EXPECT_EQ(PartSystem_ParticleCount(s), 1 + 3 + 9 + 27);

  // A type that dies at once into itself: each new one dies in the same pass; the pass ends.
  PartType_Get(t[3])->lifeMin = PartType_Get(t[3])->lifeMax = 1;
  PartType_Get(t[3])->deathType = t[3];
  PartType_Get(t[3])->deathNumber = 2;
  PartSystem_ClearParticles(s);
  PartParticles_Create(s, 0, 0, t[3], 1);
  PartSystem_Update(s);
  // Each death asks for two more particles, yet the pass comes to an end with none of them alive.
  EXPECT_EQ(PartSystem_ParticleCount(s), 0);
}

// A system takes the particles a script asks for, well past the old 200,000; a request no memory
// bound allows is refused whole, with a line, and leaves the system as it was.
TEST_F(Particles, CreationAndBurstsTakeTheCountAskedForOrRefuseIt) {
  int32_t t = PartType_Create();
  // A lifetime of 3 lets two updates run over the full two million and makes the third remove them
  // all.
  PartType_Get(t)->lifeMin = PartType_Get(t)->lifeMax = 3;
  int32_t s = PartSystem_Create(-1, true);
  int32_t e = PartEmitter_Create(s);
  PartEmitter_SetRegion(s, e, 0, 10, 0, 10, 0, 0);
  PartParticles_Create(s, 0, 0, t, 1000000);
  EXPECT_EQ(PartSystem_ParticleCount(s), 1000000);
  PartEmitter_Burst(s, e, t, 1000000);
  EXPECT_EQ(PartSystem_ParticleCount(s), 2000000);
  EXPECT_GE(PartSystem_Get(s)->capacity, 2000000);
  // The step stays linear at that size: every one ages and dies on time.
  PartSystem_Update(s);
  PartSystem_Update(s);
  EXPECT_EQ(PartSystem_ParticleCount(s), 2000000);
  PartSystem_Update(s);
  EXPECT_EQ(PartSystem_ParticleCount(s), 0);

  // Five particles are put in first, so that the two refusals can be seen to leave existing ones
  // alone.
  PartParticles_Create(s, 0, 0, t, 5);
  TErrStreamConsole capture;
  tagIConsole* keep = DebugConsole;
  // Console output is diverted to capture for the two refused calls, and the old console is put
  // back before anything is checked.
  DebugConsole = &capture;
  PartParticles_Create(s, 0, 0, t, INT32_MAX);
  PartEmitter_Burst(s, e, t, INT32_MAX);
  DebugConsole = keep;
  // A burst creates its particles by the same path as a direct call, so its refusal carries the
  // same name.
  EXPECT_EQ(std::string(capture.Text()),
            "part_particles_create :: not enough memory for 2147483647 more particles\n"
            "part_particles_create :: not enough memory for 2147483647 more particles\n");
  EXPECT_EQ(PartSystem_ParticleCount(s), 5);
}

TEST_F(Particles, BurstRegions) {
  int32_t t = PartType_Create();
  int32_t s = PartSystem_Create(-1, true);
  int32_t e = PartEmitter_Create(s);
  for (int32_t dist : {0, 1, 2}) {
    PartSystem_ClearParticles(s);
    // Shape 1 is the ellipse that fits the region 0 to 100 by 0 to 50.
    PartEmitter_SetRegion(s, e, 0, 100, 0, 50, 1, dist);
    PartEmitter_Burst(s, e, t, 400);
    ASSERT_EQ(PartSystem_ParticleCount(s), 400);
    for (int32_t i = 0; i < 400; ++i) {
      // The position is scaled to a unit box centred on 0, where the ellipse is a circle of radius
      // 0.5. The point (100, 25) becomes (0.5, 0) and lies exactly on the limit 0.25.
      float u = At(s, i).x / 100 - 0.5f, v = At(s, i).y / 50 - 0.5f;
      ASSERT_LE(u * u + v * v, 0.25f + 1e-5f) << "ellipse, distribution " << dist;
    }
    PartSystem_ClearParticles(s);
    // Shape 2 is the diamond: in the same unit box the absolute values of the two coordinates add
    // up to at most 0.5.
    PartEmitter_SetRegion(s, e, 0, 100, 0, 50, 2, dist);
    PartEmitter_Burst(s, e, t, 400);
    for (int32_t i = 0; i < 400; ++i)
      ASSERT_LE(std::fabs(At(s, i).x / 100 - 0.5f) + std::fabs(At(s, i).y / 50 - 0.5f), 0.5f + 1e-5f) << "diamond";
    PartSystem_ClearParticles(s);
    // Shape 3 is the line from (10, 20) to (110, 70). A point on it is equally far along both
    // axes: (60, 45) gives 0.5 for each.
    PartEmitter_SetRegion(s, e, 10, 110, 20, 70, 3, dist);
    PartEmitter_Burst(s, e, t, 100);
    for (int32_t i = 0; i < 100; ++i)
      ASSERT_NEAR((At(s, i).x - 10) / 100, (At(s, i).y - 20) / 50, 1e-4) << "line";
  }
  // A negative count makes at most one.
  PartSystem_ClearParticles(s);
  int32_t made = 0;
  for (int i = 0; i < 300; ++i) {
    int32_t before = PartSystem_ParticleCount(s);
    // -3 is one chance in three of a single particle. Over 300 bursts that is 100 on average with
    // a spread of about 8, hence the wide limits of 60 and 140.
    PartEmitter_Burst(s, e, t, -3);
    int32_t n = PartSystem_ParticleCount(s) - before;
    ASSERT_LE(n, 1);
    made += n;
  }
  EXPECT_GT(made, 60);
  EXPECT_LT(made, 140);
  // A script number out of range arrives as INT32_MIN: one chance in 2^31, never a negation that
  // overflows.
  PartSystem_ClearParticles(s);
  for (int i = 0; i < 50; ++i) PartEmitter_Burst(s, e, t, INT32_MIN);
  EXPECT_EQ(PartSystem_ParticleCount(s), 0);
}

TEST_F(Particles, EmitterIdsCountsAndStreams) {
  int32_t t = PartType_Create();
  int32_t s = PartSystem_Create(-1, true);
  EXPECT_EQ(PartEmitter_Create(s), 0);
  EXPECT_EQ(PartEmitter_Create(s), 1);
  // A system that does not exist yields -1, and the count of emitters checked next is unaffected.
  EXPECT_EQ(PartEmitter_Create(99), -1);
  EXPECT_EQ(PartEmitters_Count(), 2);
  PartEmitter_Destroy(s, 0);
  EXPECT_FALSE(PartEmitter_Exists(s, 0));
  EXPECT_EQ(PartEmitter_Create(s), 0);
  // Destroying an emitter that was never made must not lower the count.
  PartEmitter_Destroy(s, 5);
  EXPECT_EQ(PartEmitters_Count(), 2);

  // Minimum and maximum are equal on both axes, so the region is the single point (5, 6).
  PartEmitter_SetRegion(s, 1, 5, 5, 6, 6, 0, 0);
  PartEmitter_SetStream(s, 1, t, 3);
  PartSystem_Update(s);
  EXPECT_EQ(PartSystem_ParticleCount(s), 3);
  // Stream particles move first in the next update.
  EXPECT_EQ(At(s, 0).age, 0);

  // The emitters go with a reset system, and so does their count.
  PartSystem_SetPosition(s, 3, 4);
  // Position and depth are moved away from their defaults so that the zeros checked after the
  // reset mean something.
  PartSystem_SetDepth(s, 12);
  PartSystem_Reset(s);
  EXPECT_EQ(PartEmitters_Count(), 0);
  EXPECT_EQ(PartSystem_ParticleCount(s), 0);
  EXPECT_FALSE(PartEmitter_Exists(s, 0));
  const PartSystem& r = *PartSystem_Get(s);
  EXPECT_EQ(r.depth, 0);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  // A new emitter is added because destroying a system, like resetting it, has to take its
  // emitters out of the total count.
  PartEmitter_Create(s);
  PartSystem_Destroy(s);
  EXPECT_EQ(PartEmitters_Count(), 0);
  EXPECT_EQ(PartSystem_ParticleCount(s), 0);
}

TEST_F(Particles, MessagesForBadSystemsTypesAndEmitters) {
  TErrStreamConsole capture;
  tagIConsole* keep = DebugConsole;
  DebugConsole = &capture;
  int32_t s = PartSystem_Create(-1, true);
  int32_t e = PartEmitter_Create(s);
  // Type 0 does not exist either, but only the missing system is reported: it is checked first and
  // the call stops there.
  PartParticles_Create(7, 0, 0, 0, 1);
  PartParticles_CreateColour(s, 0, 0, 9, 0, 1);
  PartEmitter_SetStream(8, 0, 0, 1);
  PartEmitter_SetStream(s, 4, 0, 1);
  // The burst of 2 reports its missing type twice, which is why five calls give six lines.
  PartEmitter_Burst(s, e, 9, 2);
  DebugConsole = keep;
  EXPECT_EQ(std::string(capture.Text()),
            "part_particles_create :: particle system does not exist!\n"
            "part_particles_create :: particle type does not exist!\n"
            "part_emitter_stream :: particle system does not exist!\n"
            "part_emitter_stream :: specified emitter does not exist\n"
            "part_particles_create :: particle type does not exist!\n"
            "part_particles_create :: particle type does not exist!\n");
  EXPECT_EQ(PartSystem_ParticleCount(s), 0);
}

// Emitters freed out of order are taken again lowest first; after all of a system's emitters go
// (a destroy-all or a reset) its numbering starts again at 0.
TEST_F(Particles, EmitterIdsAreReusedLowestFirst) {
  const int32_t s = PartSystem_Create(-1, true);
  for (int32_t i = 0; i < 5; ++i) ASSERT_EQ(PartEmitter_Create(s), i);
  PartEmitter_Destroy(s, 3);
  PartEmitter_Destroy(s, 1);
  PartEmitter_Destroy(s, 4);
  // The three free ids come back in rising order, whatever order they were freed in; only then is
  // the new id 5 handed out.
  for (int32_t expected : {1, 3, 4, 5}) EXPECT_EQ(PartEmitter_Create(s), expected);
  PartEmitter_DestroyAll(s);
  EXPECT_EQ(PartEmitter_Create(s), 0);
  PartEmitter_Create(s);
  PartSystem_Reset(s);
  EXPECT_EQ(PartEmitter_Create(s), 0);
}

TEST_F(Particles, IdsAreReusedLowestFirst) {
  EXPECT_EQ(PartType_Create(), 0);
  EXPECT_EQ(PartType_Create(), 1);
  EXPECT_EQ(PartType_Create(), 2);
  PartType_Destroy(1);
  EXPECT_FALSE(PartType_Exists(1));
  // The count is that of types in use, not of slots: three were made and one is free.
  EXPECT_EQ(PartTypes_Count(), 2);
  EXPECT_EQ(PartType_Create(), 1);
  int32_t a = PartSystem_Create(-1, true), b = PartSystem_Create(-1, true);
  PartSystem_Destroy(a);
  EXPECT_EQ(PartSystems_Count(), 1);
  EXPECT_EQ(PartSystem_Create(-1, true), a);
  EXPECT_NE(a, b);
}

TEST_F(Particles, AClearKeepsTheLastThreeColourParameters) {
  int32_t t = PartType_Create();
  PartType& p = *PartType_Get(t);
  p.colourMode = 3;
  // The six parameters become 10 to 15. After the clear, 13 to 15 are still in the last three, so
  // code that later picks a colour mode using them sees the old values.
  for (int i = 0; i < 6; ++i) p.colour[i] = 10 + i;
  p.lifeMin = 3;
  PartType_Clear(t);
  EXPECT_EQ(p.colourMode, 0);
  EXPECT_EQ(p.lifeMin, 100);
  EXPECT_EQ(p.colour[0], 0xFFFFFF);
  EXPECT_EQ(p.colour[3], 13);
  EXPECT_EQ(p.colour[5], 15);
}

TEST_F(Particles, ColoursByMode) {
  int32_t s = PartSystem_Create(-1, true);
  int32_t fade = PartType_Create(), one = PartType_Create();
  PartType& f = *PartType_Get(fade);
  f.colourMode = 1;
  f.colour[0] = 0x0000FF;
  f.colour[1] = 0xFF0000;
  f.lifeMin = f.lifeMax = 10;
  // A given colour lasts until the first update with a fading mode, for life with the others.
  PartParticles_CreateColour(s, 0, 0, fade, 0x00FF00, 1);
  PartParticles_CreateColour(s, 0, 0, one, 0x00FF00, 1);
  EXPECT_EQ(At(s, 0).colour, 0x00FF00);
  PartSystem_Update(s);
  // Age 1 of a lifetime of 10 is a tenth of the way from the first colour to the second. Four more
  // updates bring it to 0.5.
  EXPECT_EQ(At(s, 0).colour, Colour_Merge(0x0000FF, 0xFF0000, 0.1f));
  EXPECT_EQ(At(s, 1).colour, 0x00FF00);
  for (int i = 0; i < 4; ++i) PartSystem_Update(s);
  EXPECT_EQ(At(s, 0).colour, Colour_Merge(0x0000FF, 0xFF0000, 0.5f));

  // RGB ranges draw red, green and blue in that order.
  int32_t rgb = PartType_Create();
  PartType& c = *PartType_Get(rgb);
  c.colourMode = 3;
  // Pairs of minimum and maximum: red 10 to 10, green 20 to 30, blue 40 to 40. With red and blue
  // fixed, a mix-up of the channels would be seen.
  int32_t ranges[6] = {10, 10, 20, 30, 40, 40};
  for (int i = 0; i < 6; ++i) c.colour[i] = ranges[i];
  PartParticles_Create(s, 0, 0, rgb, 1);
  // Red is in the lowest byte and blue in the third. Index 2 follows the two particles made
  // earlier, which are both still alive.
  int32_t colour = At(s, 2).colour;
  EXPECT_EQ(colour & 0xFF, 10);
  EXPECT_GE((colour >> 8) & 0xFF, 20);
  EXPECT_LT((colour >> 8) & 0xFF, 30);
  EXPECT_EQ((colour >> 16) & 0xFF, 40);
}

TEST_F(Particles, AlphaFollowsStartMiddleAndEnd) {
  int32_t t = PartType_Create();
  PartType& p = *PartType_Get(t);
  p.alphaStart = 1;
  p.alphaMiddle = 0.5f;
  p.alphaEnd = 0;
  p.lifeMin = p.lifeMax = 8;
  int32_t s = PartSystem_Create(-1, true);
  PartParticles_Create(s, 0, 0, t, 1);
  // The middle value is reached at half the lifetime, age 4. Before that alpha falls from 1
  // towards 0.5, after it towards 0: age 1 gives 1 - 0.5 / 4 = 0.875 and age 6 gives 0.5 - 0.5 * 2
  // / 4 = 0.25. There is no eighth value because the eighth update removes the particle.
  float expected[] = {0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f};
  for (float a : expected) {
    PartSystem_Update(s);
    EXPECT_NEAR(At(s, 0).alpha, a, 1e-6);
  }
}

TEST_F(Particles, UpdateAllSkipsSystemsWithoutAutomaticUpdate) {
  int32_t t = PartType_Create();
  PartType_Get(t)->lifeMin = PartType_Get(t)->lifeMax = 1;
  int32_t a = PartSystem_Create(-1, true), b = PartSystem_Create(-1, true);
  PartParticles_Create(a, 0, 0, t, 1);
  PartParticles_Create(b, 0, 0, t, 1);
  PartSystem_SetAutoUpdate(b, false);
  ParticleSystem_UpdateAll();
  EXPECT_EQ(PartSystem_ParticleCount(a), 0);
  // Its lifetime of 1 would have ended in any update, so its survival proves that the system was
  // passed over.
  EXPECT_EQ(PartSystem_ParticleCount(b), 1);
}

TEST_F(Particles, ADestroyedTypeAgesButNeitherMovesNorChanges) {
  int32_t t = PartType_Create();
  PartType_Get(t)->speedMin = PartType_Get(t)->speedMax = 2;
  PartType_Get(t)->lifeMin = PartType_Get(t)->lifeMax = 3;
  int32_t s = PartSystem_Create(-1, true);
  PartParticles_Create(s, 0, 0, t, 1);
  // The lifetime was fixed in the particle when it was made, so it still dies in its third update.
  // Movement looks up the type, which is gone, and the speed of 2 has no effect.
  PartType_Destroy(t);
  PartSystem_Update(s);
  EXPECT_EQ(At(s, 0).x, 0);
  EXPECT_EQ(At(s, 0).age, 1);
  PartSystem_Update(s);
  PartSystem_Update(s);
  EXPECT_EQ(PartSystem_ParticleCount(s), 0);
}

// ---- preset effects ----

TEST(ParticleEffects, SpeedFactor) {
  struct Case {
    double target, measured;
    float f;
  } cases[] = {{30, 30, 1}, {25, 20, 1}, {60, 30, 1}, {60, 58, 0.5f}, {60, 45, 30.0f / 45}, {120, 119, 0.25f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(Effects_SpeedFactorFor(c.target, c.measured), c.f) << c.target << "/" << c.measured;
}

TEST_F(Particles, TheFirstEffectTakesTypesZeroToThirtyFour) {
  // Kinds 12 and -1 add no particles, but the call still makes the preset types and both systems.
  // The second call must find them there and not make another 35.
  Effects_Create(false, 12, 0, 0, 1, 0);
  Effects_Create(false, -1, 0, 0, 1, 0);
  EXPECT_EQ(PartTypes_Count(), 35);
  for (int32_t i = 0; i < 35; ++i) EXPECT_TRUE(PartType_Exists(i));
  EXPECT_TRUE(PartSystem_Exists(Effects_BelowSystem()));
  EXPECT_TRUE(PartSystem_Exists(Effects_AboveSystem()));
  // A larger depth lies further back, so 100000 puts this system behind and -100000 puts the other
  // one in front.
  EXPECT_EQ(PartSystem_Get(Effects_BelowSystem())->depth, 100000);
  EXPECT_EQ(PartSystem_Get(Effects_AboveSystem())->depth, -100000);
  EXPECT_EQ(PartSystem_ParticleCount(Effects_AboveSystem()), 0);
  // Every type freed: the next effect makes the presets again.
  Particles_FreeAll();
  Effects_Create(true, 0, 0, 0, 0, 0);
  EXPECT_EQ(PartTypes_Count(), 35);
}

TEST_F(Particles, ASmallExplosionAtThirtyFramesPerSecond) {
  Effects_Create(true, 0, 50, 60, 0, 0x123456);
  int32_t s = Effects_BelowSystem();
  // Twenty particles in the given colour, then a single one of another type as the last.
  ASSERT_EQ(PartSystem_ParticleCount(s), 21);
  for (int32_t i = 0; i < 20; ++i) {
    EXPECT_GE(At(s, i).lifetime, 10);
    EXPECT_LE(At(s, i).lifetime, 15);
    EXPECT_EQ(At(s, i).colour, 0x123456);
    EXPECT_FLOAT_EQ(At(s, i).speed, 2);
  }
  EXPECT_EQ(At(s, 20).lifetime, 15);
  // The last particle keeps colour 0 although the call passed 0x123456.
  EXPECT_EQ(At(s, 20).colour, 0);
  EXPECT_EQ(PartType_Get(At(s, 20).type)->shape, 10);
}

TEST_F(Particles, AMediumSmokeStaysWithinFifteenPixels) {
  Effects_Create(false, 4, 100, 100, 1, 0);
  int32_t s = Effects_AboveSystem();
  ASSERT_EQ(PartSystem_ParticleCount(s), 11);
  for (int32_t i = 0; i < 11; ++i) {
    EXPECT_GE(At(s, i).x, 85);
    // The offsets from 100 run from -15 to 14, so the range is not symmetric.
    EXPECT_LE(At(s, i).x, 114);
    EXPECT_GE(At(s, i).y, 85);
    EXPECT_LE(At(s, i).y, 114);
  }
}

TEST_F(Particles, RainFallsFromAboveTheRoom) {
  Effects_Create(false, 10, 0, 0, 2, 0);
  EXPECT_EQ(PartSystem_ParticleCount(Effects_AboveSystem()), 0);  // no room: nothing
  CGameRoom room;
  room.width = 200;
  room.height = 100;
  // Rain takes its area from the current room, which is why the call before this one made nothing.
  SetCurrentRoom(&room);
  Effects_Create(false, 10, 0, 0, 2, 0);
  Effects_Create(true, 11, 0, 0, 0, 0);
  // The room is a local object, so the global pointer to it is dropped before it goes out of
  // scope.
  SetCurrentRoom(nullptr);
  int32_t s = Effects_AboveSystem();
  ASSERT_EQ(PartSystem_ParticleCount(s), 9);
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_GE(At(s, i).y, -30);
    // The drops start 10 to 30 pixels above the room's top edge, and across 240 pixels, a fifth
    // more than the room's width of 200.
    EXPECT_LT(At(s, i).y, -10);
    EXPECT_GE(At(s, i).x, 0);
    EXPECT_LT(At(s, i).x, 240);
    EXPECT_EQ(At(s, i).lifetime, 20);
    EXPECT_EQ(PartType_Get(At(s, i).type)->shape, 3);
  }
  ASSERT_EQ(PartSystem_ParticleCount(Effects_BelowSystem()), 1);
  EXPECT_EQ(At(Effects_BelowSystem(), 0).lifetime, 50);
  Effects_Clear();
  EXPECT_EQ(PartSystem_ParticleCount(s), 0);
}

TEST_F(Particles, AScriptSystemInTheFreedSlotIsUsedByTheEffects) {
  Effects_Create(false, 6, 0, 0, 1, 0);
  int32_t above = Effects_AboveSystem();
  PartSystem_Destroy(above);
  int32_t mine = PartSystem_Create(-1, true);
  // The effects remember their system by id only. The script's new system takes the lowest free
  // id, the same one, so the next effect puts its particle there and makes no system of its own.
  EXPECT_EQ(mine, above);
  Effects_Create(false, 6, 0, 0, 1, 0);
  EXPECT_EQ(Effects_AboveSystem(), mine);
  EXPECT_EQ(PartSystem_ParticleCount(mine), 1);
}

// ---- built-ins ----

RValue Call(const char* name, std::vector<RValue> args) {
  // Registering adds its rows to the function table again each time, so it is done once for all
  // calls made through here.
  static bool registered = false;
  if (!registered) {
    Particle_RegisterBuiltins();
    registered = true;
  }
  int32_t id = -1;
  EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
  BuiltinFunction fn = nullptr;
  FunctionTable_Get(id, nullptr, &fn, nullptr);
  RValue r = RValue_Real(0);
  if (fn) fn(r, nullptr, nullptr, int(args.size()), args.data());
  return r;
}

RValue N(double v) {
  return RValue_Real(v);
}

TEST_F(Particles, BuiltinsStoreTheirArguments) {
  double t = Call("part_type_create", {}).real;
  // Two values are given for three stages; the middle one becomes their average, (1 + 0) / 2 =
  // 0.5.
  Call("part_type_alpha2", {N(t), N(1), N(0)});
  // A reference into the type table: the setters called below change what p shows, so it is not
  // fetched again.
  const PartType& p = *PartType_Get(int32_t(t));
  EXPECT_EQ(p.alphaStart, 1);
  EXPECT_EQ(p.alphaMiddle, 0.5f);
  EXPECT_EQ(p.alphaEnd, 0);
  Call("part_type_sprite", {N(t), N(3), N(0), N(1), N(1)});
  EXPECT_EQ(p.sprite, 3);
  EXPECT_FALSE(p.animate);
  // Choosing a shape takes the sprite away again, back to -1.
  Call("part_type_shape", {N(t), N(7)});
  EXPECT_EQ(p.sprite, -1);
  EXPECT_EQ(p.shape, 7);
  Call("part_type_colour3", {N(t), N(1), N(2), N(3)});
  EXPECT_EQ(p.colourMode, 2);
  Call("part_type_color_hsv", {N(t), N(1), N(2), N(3), N(4), N(5), N(6)});
  EXPECT_EQ(p.colourMode, 4);
  EXPECT_EQ(p.colour[5], 6);
  // The number comes before the type. Type 9 does not exist and is stored all the same, since the
  // setter does not check it.
  Call("part_type_step", {N(t), N(-2), N(9)});
  EXPECT_EQ(p.stepNumber, -2);
  EXPECT_EQ(p.stepType, 9);
  Call("part_type_orientation", {N(t), N(1), N(2), N(3), N(4), N(1)});
  EXPECT_TRUE(p.orientationRelative);
  EXPECT_EQ(p.orientationWiggle, 4);
  // Setters on a bad id do nothing.
  Call("part_type_life", {N(99), N(1), N(2)});
  EXPECT_EQ(Call("part_type_exists", {N(99)}).real, 0);

  double s = Call("part_system_create", {}).real;
  EXPECT_EQ(Call("part_system_exists", {N(s)}).real, 1);
  Call("part_particles_create_color", {N(s), N(1), N(2), N(t), N(0xFF), N(4)});
  EXPECT_EQ(Call("part_particles_count", {N(s)}).real, 4);
  double e = Call("part_emitter_create", {N(s)}).real;
  EXPECT_EQ(Call("part_emitter_exists", {N(s), N(e)}).real, 1);
  // After the two ids come x minimum and maximum, y minimum and maximum, shape and distribution,
  // so the 4 is yMax.
  Call("part_emitter_region", {N(s), N(e), N(1), N(2), N(3), N(4), N(1), N(2)});
  const PartEmitter& em = PartSystem_Get(int32_t(s))->emitters[size_t(e)];
  EXPECT_EQ(em.yMax, 4);
  EXPECT_EQ(em.shape, 1);
  EXPECT_EQ(em.distribution, 2);
  Call("part_system_destroy", {N(s)});
  EXPECT_EQ(Call("part_particles_count", {N(s)}).real, 0);
  EXPECT_EQ(Call("part_emitter_create", {N(s)}).real, -1);
}

TEST_F(Particles, LayerRowsOnlyInLayeredDataFiles) {
  // Rows are counted from where the table ends now, since other cases may have registered the same
  // functions before.
  int32_t count = FunctionTable_Count;
  Particle_RegisterBuiltins();
  EXPECT_EQ(FunctionTable_Count - count, 58);
  int32_t id = -1;
  const BuiltinFunctionEntry* row = nullptr;
  FunctionTable_Get(count + 42, &row, nullptr, nullptr);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->name, "part_particles_create");
  // The version has to be set before registering, because it decides whether the three extra layer
  // rows go in: 61 rows instead of 58.
  GameHeader_Mutable().majorVersion = 2;
  count = FunctionTable_Count;
  Particle_RegisterBuiltins();
  EXPECT_EQ(FunctionTable_Count - count, 61);
  // The same position held part_particles_create before, so the layer rows are inserted in the
  // middle and move the later rows along.
  FunctionTable_Get(count + 42, &row, nullptr, nullptr);
  EXPECT_STREQ(row->name, "part_system_create_layer");
  // The last of the 61 rows is at offset 60. id still holds -1 here, so the 0 checked below was
  // written by this call.
  FunctionTable_Get(count + 60, &row, nullptr, &id);
  EXPECT_STREQ(row->name, "effect_clear");
  EXPECT_EQ(id, 0);
  // The header is global and outlives this case, so the version goes back to 0 for the tests that
  // follow.
  GameHeader_Mutable().majorVersion = 0;
}

}  // namespace
