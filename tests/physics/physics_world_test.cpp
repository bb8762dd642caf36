// The world: the sub-step rule, write-back with the turned offset, collision categories,
// fixture shapes and their checks, bodies and the phy_ variables.
#include <cmath>
#include <functional>

#include "core/profile_regions.h"
#include "world/frame_timer.h"
#include "world/game_header.h"

#include "physics_fixture.h"

namespace {

// Each row gives the frame rate and the expected sub-steps and simulated time. A frame is worth 1
// / fps seconds, cut into pieces of at most 1/60 s: at 45 fps that is 1/60 + 1/180 = 1/45 s in two
// steps, at 120 fps one step of 1/120 s. A paused world, a frame rate of 0 and an update speed of
// 0 each give no step.
TEST_F(PhysicsTest, StepsFollowTheUpdateSpeedOverTheFrameRate) {
  Object(0, "obj_box");
  CInstance* box = Instance(0, 0, 0);
  Box(box, 8, 8, 1);
  struct Case {
    int32_t fps;
    bool paused;
    int32_t steps;
    float seconds;  // simulated time of the frame
    // Left out in all rows but the last, which sets it to 0 to show that the update speed alone
    // can stop the world.
    int32_t updateSpeed = 60;
  };
  const Case cases[] = {
      {30, false, 2, 2 / 60.0f}, {45, false, 2, 1 / 60.0f + 1 / 180.0f}, {60, false, 1, 1 / 60.0f},
      {120, false, 1, 1 / 120.0f}, {60, true, 0, 0},  {0, false, 0, 0}, {60, false, 0, 0, 0},
  };
  // The cases share one body, so its place and speed are cleared before each. It is also woken,
  // because the library gives a sleeping body no gravity and the velocity check would then read 0.
  for (const Case& c : cases) {
    b2Body* b = BodyOf(box);
    b->SetTransform(b2Vec2(0, 0), 0);
    b->SetLinearVelocity(b2Vec2(0, 0));
    b->SetAwake(true);
    world->paused = c.paused;
    world->updateSpeed = c.updateSpeed;
    world->Step(c.fps, false);
    EXPECT_EQ(world->lastSubSteps, c.steps) << c.fps;
    // Gravity 10 m/s² down: the velocity gained is 10 × the frame's simulated time.
    EXPECT_NEAR(b->GetLinearVelocity().y, 10 * c.seconds, 1e-5) << c.fps;
  }
}

// The step is one region of the frame profiler.
TEST_F(PhysicsTest, TheStepIsAProfilerRegion) {
  // The hooks below are lambdas that capture nothing, so what they record has to live in static
  // storage. Statics outlast the test, hence the clearing before use in case it runs more than
  // once in a process.
  static std::vector<std::pair<int, int32_t>> entered;
  static int left = 0;
  entered.clear();
  left = 0;
  // The hooks and the active flag are global. They are put back before the first ASSERT, since a
  // failing ASSERT returns from the test at once and would leave the recording hooks in place for
  // the tests that follow.
  const ProfilerHooks keep = Profiler_Hooks;
  Profiler_Hooks.enter = [](int kind, int32_t id) { entered.emplace_back(kind, id); };
  Profiler_Hooks.leave = [] { ++left; };
  ProfilerActive = true;
  world->Step(60, false);
  ProfilerActive = false;
  Profiler_Hooks = keep;
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0], std::make_pair(int(PROFILE_ENGINE), int32_t(PROF_PHYSICS_WORLD_UPDATE)));
  EXPECT_EQ(left, 1);
}

// With the world paused, neither side is copied to the other. The instance is moved to 70 by hand
// and follows no path, so it keeps 70 while its body stays at 50 × 0.1 = 5 m.
TEST_F(PhysicsTest, PausedWorldStillMovesPathBodiesButNothingElse) {
  Object(0, "obj_box");
  CInstance* box = Instance(50, 50, 0);
  Box(box, 8, 8, 1);
  room->activeInstances.InsertByDepth(box);
  world->paused = true;
  box->x = 70;  // as if a path moved it
  world->Step(60, false);
  EXPECT_EQ(box->x, 70);  // no write-back
  EXPECT_FLOAT_EQ(BodyOf(box)->GetPosition().x, 5.0f);
  room->activeInstances.Unlink(box);
}

// The last two arguments of Box are the offset from the body to the instance's origin, in room
// units. The body is therefore made at 100 - 16 = 84, and the write-back adds the offset again: 84
// + 16 = 100.
TEST_F(PhysicsTest, OffsetPlacesTheBodyAndTheWriteBackTurnsIt) {
  Object(0, "obj_box");
  CInstance* box = Instance(100, 100, 0);
  // Without gravity the step leaves the body where it is, so what the instance shows afterwards
  // comes from the write-back alone.
  world->SetGravity(0, 0);
  Box(box, 8, 8, 1, 16, 0);
  b2Body* b = BodyOf(box);
  EXPECT_NEAR(b->GetPosition().x / world->scale, 84, 1e-3);
  EXPECT_NEAR(b->GetPosition().y / world->scale, 100, 1e-3);
  world->Step(60, false);
  EXPECT_NEAR(box->x, 100, 1e-3);
  EXPECT_NEAR(box->y, 100, 1e-3);
  // Turned by 90 degrees on screen (library angle -pi/2): the offset (16, 0) becomes (0, -16).
  b->SetTransform(b->GetPosition(), -kPhysicsPi / 2);
  // The body is still at (84, 100), so adding the turned offset (0, -16) puts the instance at (84,
  // 84). The library's angle runs the other way from image_angle and in radians: -pi/2 reads back
  // as 90 degrees.
  world->Step(60, false);
  EXPECT_NEAR(box->x, 84, 1e-3);
  EXPECT_NEAR(box->y, 100 - 16, 1e-3);
  EXPECT_NEAR(box->imageAngle, 90, 1e-3);
}

TEST_F(PhysicsTest, FurtherFixtureOffsetIsScaledAndTurnedIntoTheBodysFrame) {
  Object(0, "obj_box");
  CInstance* box = Instance(100, 100, 0);
  Box(box, 8, 8, 1);
  // Only the body is turned here, and no step runs to write the angle back. The instance's
  // image_angle is set by hand to match, because the offset of a further fixture is turned by it.
  BodyOf(box)->SetTransform(BodyOf(box)->GetPosition(), -kPhysicsPi / 2);
  box->imageAngle = 90;
  PhysicsFixture* f = PhysicsFixture_Create();
  // Shapes are set in metres, while the offset given to AddFixture below is in room units and is
  // scaled there.
  f->SetCircleShape(1 * world->scale);
  // AddFixture returns the index of the new binding. The box took 0, so the circle gets 1, the
  // same number that Binding takes below.
  EXPECT_EQ(world->AddFixture(f, box, 20, 0), 1);
  // The stored fixture keeps its own centre.
  EXPECT_EQ(static_cast<b2CircleShape*>(f->Shape())->m_p, b2Vec2(0, 0));
  b2Fixture* circle = Physics_BodyOf(box)->Binding(1);
  // The shape moves by the offset turned through image_angle 90, (0, -20): it sits at (100, 80).
  const b2Vec2 at = BodyOf(box)->GetWorldPoint(static_cast<b2CircleShape*>(circle->GetShape())->m_p);
  EXPECT_NEAR(at.x / world->scale, 100, 1e-3);
  EXPECT_NEAR(at.y / world->scale, 80, 1e-3);
  PhysicsFixture_Delete(f->id);
}

// The first fixture decides: any density above 0 makes the body dynamic even when the fixture is
// marked kinematic, a density of 0 with the mark makes it kinematic, and a density of 0 without it
// makes it static.
TEST_F(PhysicsTest, BodyTypeComesFromTheFirstFixture) {
  Object(0, "obj");
  struct Case {
    float density;
    bool kinematic;
    b2BodyType type;
  };
  for (const Case& c : {Case{0, true, b2_kinematicBody}, Case{1, true, b2_dynamicBody}, Case{0, false, b2_staticBody}}) {
    CInstance* i = Instance(0, 0, 0);
    PhysicsFixture* f = PhysicsFixture_Create();
    f->SetBoxShape(1, 1);
    f->def.density = c.density;
    f->kinematic = c.kinematic;
    world->AddFixture(f, i, 0, 0);
    EXPECT_EQ(BodyOf(i)->GetType(), c.type);
    // A second, dense fixture leaves the type alone.
    f->def.density = 5;
    // The same fixture is bound twice with its density changed in between. Binding 1 then carries
    // density 5 on a body that may be static or kinematic, and the type must not be worked out
    // anew.
    EXPECT_EQ(world->AddFixture(f, i, 0, 0), 1);
    EXPECT_EQ(BodyOf(i)->GetType(), c.type);
    PhysicsFixture_Delete(f->id);
  }
}

// The list names the objects that an object has collision events with, and the last argument is
// its parent. Trout and carp have the same list as their parent fish, so both use the category
// that belongs to object 0 and take up one slot between them.
TEST_F(PhysicsTest, ChildrenThatCollideLikeTheirParentShareItsCategory) {
  Object(0, "obj_fish", {3});
  Object(1, "obj_trout", {3}, 0);
  Object(2, "obj_carp", {3}, 0);
  Object(3, "obj_rock", {0, 1, 2});
  Object(4, "obj_cloud");
  CInstance* a = Instance(0, 0, 1);
  CInstance* b = Instance(100, 0, 2);
  CInstance* rock = Instance(0, 100, 3);
  CInstance* cloud = Instance(0, 200, 4);
  Box(a, 4, 4, 1);
  Box(b, 4, 4, 1);
  // The rock is bound after the two fish on purpose: fixtures that already exist must learn of a
  // category that turns up later, or pairs would collide or not depending on the order of binding.
  Box(rock, 4, 4, 0);
  Box(cloud, 4, 4, 1);
  EXPECT_EQ(Physics_BodyOf(a)->category, Physics_BodyOf(b)->category);
  EXPECT_EQ(world->categories[Physics_BodyOf(a)->category].object, 0);
  // The rock's bits reached the fish bodies bound before it.
  b2Fixture* fa = BodyOf(a)->GetFixtureList();
  b2Fixture* fr = BodyOf(rock)->GetFixtureList();
  EXPECT_TRUE(world->filter.ShouldCollide(fa, fr));
  // Both fish are in one category, and it has no collision event with itself, so they pass through
  // each other.
  EXPECT_FALSE(world->filter.ShouldCollide(fa, BodyOf(b)->GetFixtureList()));
  // Without a collision event: no category, collides with nothing.
  EXPECT_EQ(Physics_BodyOf(cloud)->category, -1);
  EXPECT_FALSE(world->filter.ShouldCollide(BodyOf(cloud)->GetFixtureList(), fr));
}

TEST_F(PhysicsTest, TheThirtyThirdRootHasNoCategory) {
  // No object has a parent, so each is a root of its own. Each also lists itself as a collision
  // partner, because an object without any collision event claims no category and would not use up
  // a slot.
  for (int32_t k = 0; k < 33; ++k) Object(k, "obj_" + std::to_string(k), {k});
  for (int32_t k = 0; k < 32; ++k) Box(Instance(float(k) * 10, 0, k), 1, 1, 1);
  const std::string e = ErrorOf([&] { Box(Instance(0, 50, 32), 1, 1, 1); });
  EXPECT_EQ(e,
            "Unable to assign a collision category for object obj_32.\nConsider using parenting to reduce collision "
            "overheads where possible.");
  // With errors suppressed the binding goes through: the instance still gets a body, but with
  // category -1, the same as an object without collision events.
  ErrorsSuppressed = true;
  CInstance* late = Instance(0, 80, 32);
  Box(late, 1, 1, 1);
  EXPECT_EQ(Physics_BodyOf(late)->category, -1);
}

// In the library, two fixtures with the same group index other than 0 skip the category test: a
// positive group always collides, a negative one never does. The object collides with itself, so
// group -2 has to overrule a pair that the categories would let through.
TEST_F(PhysicsTest, SameGroupKeepsTheLibrarysRule) {
  Object(0, "obj", {0});
  CInstance* a = Instance(0, 0, 0);
  CInstance* b = Instance(0, 0, 0);
  Box(a, 1, 1, 1);
  Box(b, 1, 1, 1);
  b2Fixture* fa = BodyOf(a)->GetFixtureList();
  b2Fixture* fb = BodyOf(b)->GetFixtureList();
  EXPECT_TRUE(world->filter.ShouldCollide(fa, fb));
  for (int16 group : {int16(-2), int16(3)}) {
    // The filter data is read, changed and set back, so that the category and mask bits stay as
    // the binding made them and only the group differs.
    b2Filter f = fa->GetFilterData();
    f.groupIndex = group;
    fa->SetFilterData(f);
    fb->SetFilterData(f);
    EXPECT_EQ(world->filter.ShouldCollide(fa, fb), group > 0);
  }
}

// The turn at each point is the cross product of the edges that meet there. For (0,0), (10,0),
// (10,10) it is 10 × 10 - 0 × 0 = 100, positive with y down, which is accepted. For (0,0),
// (10,10), (10,0) it is 10 × -10 - 10 × 0 = -100, refused. The first two points form no turn, so a
// wrong order shows at the third. The ninth point would still keep the outline convex; it is
// refused for the count, as the library takes eight.
TEST_F(PhysicsTest, PolygonPointsAreCheckedAsTheyCome) {
  struct Case {
    std::vector<b2Vec2> points;
    std::vector<bool> accepted;
  };
  const Case cases[] = {
      {{{0, 0}, {10, 0}, {10, 10}}, {true, true, true}},   // clockwise on screen
      {{{0, 0}, {10, 10}, {10, 0}}, {true, true, false}},  // the other way round
      {{{0, 0}, {1, 0}, {2, 1}, {2, 2}, {1, 3}, {0, 3}, {-1, 2}, {-1, 1}, {-0.5f, 0.2f}},
       {true, true, true, true, true, true, true, true, false}},  // a ninth point
  };
  // With errors suppressed AddPoint reports a refusal through its return value, so a case can run
  // on to its last point.
  ErrorsSuppressed = true;
  for (const Case& c : cases) {
    PhysicsFixture* f = PhysicsFixture_Create();
    f->SetPolygonShape();
    for (size_t k = 0; k < c.points.size(); ++k)
      EXPECT_EQ(f->AddPoint(c.points[k].x, c.points[k].y), c.accepted[k]) << k;
    PhysicsFixture_Delete(f->id);
  }
  ErrorsSuppressed = false;
  PhysicsFixture* f = PhysicsFixture_Create();
  f->SetPolygonShape();
  // The edges are (10, 0) and (-5, -5), so the turn is 10 × -5 - 0 × -5 = -50 and the third point
  // is refused.
  f->AddPoint(0, 0);
  f->AddPoint(10, 0);
  EXPECT_EQ(ErrorOf([&] { f->AddPoint(5, -5); }),
            "ERROR: The polygon shape for fixture " + std::to_string(f->id) + " is concave or ordered anti-clockwise");
  EXPECT_EQ(ErrorOf([] {
              PhysicsFixture g;
              g.AddPoint(1, 1);
            }),
            "physics_fixture_add_point called without shape having been set");
  PhysicsFixture_Delete(f->id);
}

// A chain has no limit of eight points, so its list has to grow. The ninth point finds 8 places
// full and makes them 8 + 4 = 12, the thirteenth makes them 12 + 6 = 18.
TEST_F(PhysicsTest, ChainPointsGrowTheListByHalves) {
  PhysicsFixture* f = PhysicsFixture_Create();
  f->SetChainShape(false);
  std::vector<int32_t> capacities;
  // The height alternates between 0 and 1, so neighbouring points are always more than 1 m apart
  // and none can be taken for a repeat.
  for (int k = 0; k < 13; ++k) {
    EXPECT_TRUE(f->AddPoint(float(k), float(k % 2)));
    capacities.push_back(f->pointCapacity);
  }
  EXPECT_EQ(capacities[7], 8);
  EXPECT_EQ(capacities[8], 12);
  EXPECT_EQ(capacities[12], 18);
  PhysicsFixture_Delete(f->id);
}

TEST_F(PhysicsTest, BindingRefusesWhatTheLibraryWouldAbortOn) {
  Object(0, "obj_weed");
  CInstance* i = Instance(0, 0, 0);
  auto bind = [&](const std::vector<b2Vec2>& pts, bool chain, bool loop) {
    PhysicsFixture* f = PhysicsFixture_Create();
    if (chain)
      f->SetChainShape(loop);
    else
      f->SetPolygonShape();
    // The points are written straight into the fixture, past the checks in AddPoint, so that the
    // checks made at binding are what answers.
    f->points = pts;
    std::string e = ErrorOf([&] { world->AddFixture(f, i, 0, 0); });
    PhysicsFixture_Delete(f->id);
    return e;
  };
  EXPECT_EQ(bind({{0, 0}, {1, 0}}, false, false), "Too few vertices in polygon shape fixture for obj_weed");
  // Three points on one line, and three that the weld distance makes one.
  EXPECT_NE(bind({{0, 0}, {1, 0}, {2, 0}}, false, false), "");
  EXPECT_NE(bind({{0, 0}, {0.0001f, 0}, {0, 0.0001f}}, false, false), "");
  EXPECT_NE(bind({{0, 0}, {0, 0}, {1, 1}}, true, false), "");
  // Two points are enough for an open chain but not for a loop, which needs three.
  EXPECT_NE(bind({{0, 0}, {1, 1}}, true, true), "");
  EXPECT_EQ(bind({{0, 0}, {1, 0}, {1, 1}}, true, true), "");
  // All the attempts used the same instance. Only the accepted loop has left a binding, so a
  // refused fixture leaves nothing behind on the body.
  EXPECT_EQ(Physics_BodyOf(i)->bindings.size(), 1u);
  PhysicsFixture* empty = PhysicsFixture_Create();
  EXPECT_EQ(ErrorOf([&] { world->AddFixture(empty, i, 0, 0); }), "No fixture shape data present for obj_weed\n");
  PhysicsFixture_Delete(empty->id);
}

// What the library asserts of a new body, its mass and its fixtures' densities is a script
// error instead of an abort; what it takes is taken.
TEST_F(PhysicsTest, LibraryChecksOnBodiesAreErrors) {
  Object(0, "obj_weed");
  // The setup may spoil the fixture or the instance, since the library checks values taken from
  // both. An empty error text means that the binding must succeed.
  struct Case {
    const char* what;
    std::function<void(PhysicsFixture*, CInstance*)> setup;
    std::string error;
  };
  const Case cases[] = {
      {"negative linear damping", [](PhysicsFixture* f, CInstance*) { f->SetCircleShape(1); f->linearDamping = -1; },
       "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f "},
      {"angular damping not a number",
       [](PhysicsFixture* f, CInstance*) { f->SetCircleShape(1); f->angularDamping = NAN; },
       "b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f "},
      {"an instance at no place", [](PhysicsFixture* f, CInstance* i) { f->SetCircleShape(1); i->x = NAN; },
       "bd->position.IsValid() "},
      {"an endless angle", [](PhysicsFixture* f, CInstance* i) { f->SetCircleShape(1); i->imageAngle = INFINITY; },
       "b2IsValid(bd->angle) "},
      {"a dynamic box of no width", [](PhysicsFixture* f, CInstance*) { f->SetBoxShape(0, 1); f->def.density = 1; },
       "area > b2_epsilon "},
      {"a dynamic box turned inside out",
       [](PhysicsFixture* f, CInstance*) { f->SetBoxShape(-1, 1); f->def.density = 1; }, "area > b2_epsilon "},
      // Far-flung points whose differences round: the library's hull walk would never close.
      {"a polygon whose hull does not close",
       [](PhysicsFixture* f, CInstance*) {
         // Set directly, as the test is about the check at binding and not the one made point by
         // point.
         f->SetPolygonShape();
         f->points = {b2Vec2(-29000290, 25500256), b2Vec2(-100002, 23250464), b2Vec2(-4.08e32f, 0)};
       },
       "count >= 3 && area > b2_epsilon "},
      // A hull that closes, but whose area as the library sums it overflows to no number.
      {"a polygon whose hull has no area as the library sums it",
       [](PhysicsFixture* f, CInstance*) {
         f->SetPolygonShape();
         f->points = {b2Vec2(112800, 0), b2Vec2(5.64e32f, 728688), b2Vec2(52170, -3948)};
       },
       "count >= 3 && area > b2_epsilon "},
      // Edges a shape could not touch without the library dividing by zero mid-step.
      {"an edge of no length", [](PhysicsFixture* f, CInstance*) { f->SetEdgeShape(1, 1, 1, 1); }, "den > 0.0f "},
      {"an edge to no place", [](PhysicsFixture* f, CInstance*) { f->SetEdgeShape(0, 0, NAN, 0); }, "den > 0.0f "},
      {"a chain through no place",
       [](PhysicsFixture* f, CInstance*) {
         f->SetChainShape(false);
         f->points = {b2Vec2(0, 0), b2Vec2(INFINITY, 0)};
       },
       "count >= 2 && b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop "},
      {"a polygon given no points", [](PhysicsFixture* f, CInstance*) { f->SetPolygonShape(); },
       "Too few vertices in polygon shape fixture for obj_weed"},
      {"a chain given no points", [](PhysicsFixture* f, CInstance*) { f->SetChainShape(false); },
       "count >= 2 && b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop "},
      {"a static box of no width", [](PhysicsFixture* f, CInstance*) { f->SetBoxShape(0, 1); }, ""},
  };
  for (const Case& k : cases) {
    // Each case gets a fresh instance, so that the body check below speaks for this case alone: a
    // refused first fixture must not leave an empty body on the instance.
    CInstance* i = Instance(10, 10, 0);
    PhysicsFixture* f = PhysicsFixture_Create();
    k.setup(f, i);
    EXPECT_EQ(ErrorOf([&] { world->AddFixture(f, i, 0, 0); }), k.error) << k.what;
    EXPECT_EQ(i->physicsBody != nullptr, k.error.empty()) << k.what;
    PhysicsFixture_Delete(f->id);
  }

  // A dynamic body: its mass is summed again over every fixture with a density.
  CInstance* i = Instance(50, 50, 0);
  Box(i, 4, 4, 1);
  // A box of no width is taken as long as its density is 0, because the library leaves such
  // fixtures out when it sums the mass. The same box with a density is refused on the next line,
  // and so is giving binding 1 a density later.
  EXPECT_EQ(Box(i, 0, 4, 0), 1);
  EXPECT_EQ(ErrorOf([&] { Box(i, 0, 4, 1); }), "area > b2_epsilon ");
  EXPECT_EQ(ErrorOf([&] { Call("physics_set_density", {1, 2}, i); }), "area > b2_epsilon ");
  // The arguments are the binding's index and the new density. The refused -1 leaves binding 0
  // usable, and the 3 set next is what reads back.
  EXPECT_EQ(ErrorOf([&] { Call("physics_set_density", {0, -1}, i); }), "b2IsValid(density) && density >= 0.0f ");
  EXPECT_EQ(ErrorOf([&] { Call("physics_set_density", {0, 3}, i); }), "");
  EXPECT_FLOAT_EQ(float(Call("physics_get_density", {0}, i)), 3);
  // Placed where it will be: so far from the body that its corners meet.
  EXPECT_EQ(ErrorOf([&] { Box(i, 4, 4, 1, 1e9f, 0); }), "area > b2_epsilon ");
  // A chain's links, 0.1 m apart, round together that far out: the library's copy would abort.
  for (bool loop : {false, true}) {
    PhysicsFixture* chain = PhysicsFixture_Create();
    chain->SetChainShape(loop);
    chain->points = {b2Vec2(0, 0), b2Vec2(0.1f, 0), b2Vec2(0.1f, 0.1f)};
    // The same chain is bound at no offset first, which shows that its own points are fine and
    // that the check looks at them where they will lie on the body.
    EXPECT_EQ(ErrorOf([&] { world->AddFixture(chain, i, 0, 0); }), "") << loop;
    EXPECT_EQ(ErrorOf([&] { world->AddFixture(chain, i, 1e9f, 0); }),
              "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop ")
        << loop;
    PhysicsFixture_Delete(chain->id);
  }
  PhysicsFixture* edge = PhysicsFixture_Create();
  edge->SetEdgeShape(0, 0, 0.1f, 0);
  EXPECT_EQ(ErrorOf([&] { world->AddFixture(edge, i, 1e9f, 0); }), "den > 0.0f ");
  EXPECT_EQ(ErrorOf([&] { world->AddFixture(edge, i, 0, 0); }), "");
  PhysicsFixture_Delete(edge->id);

  // Densities that leave a body no inertia about its centre (a ring of negative density round
  // a lighter disc, far from the origin): the library refuses that mass.
  CInstance* h = Instance(200, 200, 0);
  // Radius and offset are in room units. The fixture is deleted as soon as it is bound, because
  // the binding has to live on without it, and its index is returned for later calls.
  auto circleOn = [&](CInstance* on, float radius, float density, float ox) {
    PhysicsFixture* f = PhysicsFixture_Create();
    f->SetCircleShape(radius * world->scale);
    f->def.density = density;
    const int32_t binding = world->AddFixture(f, on, ox, 0);
    PhysicsFixture_Delete(f->id);
    return binding;
  };
  auto circle = [&](float radius, float density, float ox) { return circleOn(h, radius, density, ox); };
  circle(10, 1, 0);
  EXPECT_EQ(circle(20, -0.2f, 100), 1);
  EXPECT_EQ(circle(10, 0, 100), 2);
  EXPECT_EQ(ErrorOf([&] { Call("physics_set_density", {0, 0}, h); }), "");
  // In metres, binding 1 has radius 2 and density -0.2, so mass -0.8 pi, and binding 2 would have
  // radius 1 and mass pi; both sit 10 m out. The sum is 0.2 pi with its centre at 10 m. Inertia
  // about that centre is pi × 1/2 - 0.8 pi × 4/2 = -1.1 pi, which is refused.
  EXPECT_EQ(ErrorOf([&] { Call("physics_set_density", {2, 1}, h); }), "m_I > 0.0f ");
  // A body that may not turn needs no inertia, so the density refused above is now accepted.
  // Allowing it to turn again sums the mass anew and fails, and the variable must then still read
  // 1.
  SetVar(h, "phy_fixed_rotation", 1);
  EXPECT_EQ(ErrorOf([&] { Call("physics_set_density", {2, 1}, h); }), "");
  EXPECT_EQ(ErrorOf([&] { SetVar(h, "phy_fixed_rotation", 0); }), "m_I > 0.0f ");
  EXPECT_EQ(Var(h, "phy_fixed_rotation"), 1);
  // A removal sums what stays again: a disc at the origin holds up a lighter ring and a disc far
  // out, which alone have no inertia about their centre.
  CInstance* g = Instance(300, 300, 0);
  const int32_t hub = circleOn(g, 10, 1, 0);
  EXPECT_EQ(circleOn(g, 20, -0.2f, 100), 1);
  EXPECT_EQ(circleOn(g, 10, 1, 100), 2);
  // With the hub in place the inertia about the common centre is positive. Without it, the ring
  // and the far disc are left with the -1.1 pi worked out above, so the removal is refused and the
  // hub stays. Once the ring has gone, the far disc alone is fine and the hub can go too.
  EXPECT_EQ(ErrorOf([&] { Call("physics_remove_fixture", {double(g->id), double(hub)}, g); }), "m_I > 0.0f ");
  EXPECT_EQ(ErrorOf([&] { Call("physics_remove_fixture", {double(g->id), 1.0}, g); }), "");
  EXPECT_EQ(ErrorOf([&] { Call("physics_remove_fixture", {double(g->id), double(hub)}, g); }), "");
  // One step after all the refusals shows that none of them left a half-made fixture or a bad mass
  // on the first body.
  world->Step(60, false);
  EXPECT_TRUE(BodyOf(i)->GetPosition().IsValid());
}

// A chain stops a falling box or ball whichever way its points run.
TEST_F(PhysicsTest, ChainsStopBodiesFromEitherSide) {
  Object(0, "obj_ground", {1});
  Object(1, "obj_faller", {0});
  using Points = std::vector<b2Vec2>;
  struct Case {
    const char* what;
    Points points;
    bool loop;
  };
  const Case cases[] = {
      {"left to right", {{-100, 100}, {100, 100}}, false},
      {"right to left", {{100, 100}, {-100, 100}}, false},
      {"a loop one way", {{-100, 100}, {100, 100}, {100, 120}, {-100, 120}}, true},
      {"a loop the other way", {{-100, 120}, {100, 120}, {100, 100}, {-100, 100}}, true},
  };
  for (const Case& k : cases) {
    for (bool ball : {false, true}) {
      CInstance* ground = Instance(0, 0, 0);
      PhysicsFixture* chain = PhysicsFixture_Create();
      chain->SetChainShape(k.loop);
      // The table is in room units and AddPoint takes metres.
      for (const b2Vec2& p : k.points) chain->AddPoint(p.x * world->scale, p.y * world->scale);
      ASSERT_EQ(world->AddFixture(chain, ground, 0, 0), 0);
      PhysicsFixture_Delete(chain->id);
      CInstance* faller = Instance(0, 50, 1);
      if (ball) {
        PhysicsFixture* f = PhysicsFixture_Create();
        f->SetCircleShape(8 * world->scale);
        f->def.density = 1;
        world->AddFixture(f, faller, 0, 0);
        PhysicsFixture_Delete(f->id);
      } else {
        Box(faller, 8, 8, 1);
      }
      // The faller has 42 units, or 4.2 m, to fall, which takes about 0.92 s, some 55 frames. The
      // rest of the 120 frames let it settle.
      for (int f = 0; f < 120; ++f) world->Step(60, false);
      // At rest the centre is 8 units above the chain's upper line: 100 - 8 = 92. The loops have
      // their upper side at 100 too, so one number serves all the cases.
      EXPECT_NEAR(faller->y, 92, 1) << k.what << (ball ? ", ball" : ", box");
      // Every case is built in the same place, so both bodies go before the next one starts;
      // otherwise an old ground could catch the new faller.
      Physics_DestroyInstanceBody(faller);
      Physics_DestroyInstanceBody(ground);
    }
  }
}

// An id is not given out again after its fixture is deleted, so a script that holds an old id gets
// an error and does not reach a newer fixture by mistake.
TEST_F(PhysicsTest, FixtureIdsCountOnAfterDeletes) {
  const int32_t first = PhysicsFixture_NextId();
  const double a = Call("physics_fixture_create", {});
  Call("physics_fixture_delete", {a});
  const double b = Call("physics_fixture_create", {});
  EXPECT_EQ(a, first);
  EXPECT_EQ(b, first + 1);
  EXPECT_EQ(PhysicsFixture_Find(int32_t(a)), nullptr);
  Call("physics_fixture_delete", {b});
  EXPECT_EQ(ErrorOf([&] { Call("physics_fixture_set_density", {a, 1}); }), "The physics fixture does not exist");
}

TEST_F(PhysicsTest, StaticBodyTurnsKinematicOnlyForARealVelocity) {
  Object(0, "obj");
  CInstance* i = Instance(0, 0, 0);
  Box(i, 1, 1, 0);
  Physics_BodyOf(i)->SetLinearVelocity(0, 0);
  EXPECT_EQ(BodyOf(i)->GetType(), b2_staticBody);
  // The library ignores a velocity set on a static body, so the type has to change before the
  // speed is handed on. A velocity of zero needs no such change and leaves the body static.
  Physics_BodyOf(i)->SetLinearVelocity(1, 0);
  EXPECT_EQ(BodyOf(i)->GetType(), b2_kinematicBody);
  EXPECT_EQ(BodyOf(i)->GetLinearVelocity(), b2Vec2(1, 0));
}

TEST_F(PhysicsTest, GravityWakesSleepersUnlessItIsZero) {
  Object(0, "obj");
  CInstance* i = Instance(0, 0, 0);
  Box(i, 1, 1, 1);
  BodyOf(i)->SetAwake(false);
  world->SetGravity(0, 0);
  EXPECT_FALSE(BodyOf(i)->IsAwake());
  world->SetGravity(1, 0);
  EXPECT_TRUE(BodyOf(i)->IsAwake());
}

TEST_F(PhysicsTest, DestroyedInstancesLoseTheirBodiesAtTheNextStep) {
  Object(0, "obj");
  CInstance* i = Instance(0, 0, 0);
  Box(i, 1, 1, 1);
  // Setting the flag does not touch the body. The next step finds the flagged instance, destroys
  // its library body and clears the pointer.
  i->flags |= INST_DESTROYED;
  world->Step(60, false);
  EXPECT_EQ(i->physicsBody, nullptr);
  EXPECT_EQ(world->world->GetBodyCount(), 0);
}

TEST_F(PhysicsTest, DestroyingTheWorldUnlinksEveryBody) {
  Object(0, "obj");
  CInstance* i = Instance(0, 0, 0);
  Box(i, 1, 1, 1);
  // Destroy unlinks the bodies while the world still exists, and only then is it deleted. The
  // room's pointer is cleared as well, as it would otherwise point at freed memory.
  world->Destroy(room);
  delete world;
  room->physics = nullptr;
  EXPECT_EQ(i->physicsBody, nullptr);
}

// ---- Variables ----

TEST_F(PhysicsTest, VariablesReadAndWriteInRoomUnits) {
  Object(0, "obj_box");
  CInstance* i = Instance(0, 0, 0);
  double v = 0;
  EXPECT_FALSE(GetVar(i, "phy_position_x", &v));  // no body: undefined
  Box(i, 1, 1, 1);
  SetVar(i, "phy_position_x", 50);
  EXPECT_FLOAT_EQ(BodyOf(i)->GetPosition().x, 5.0f);
  EXPECT_NEAR(Var(i, "phy_position_x"), 50, 1e-4);
  SetVar(i, "phy_rotation", 30);
  SetVar(i, "phy_angular_velocity", 90);
  EXPECT_NEAR(Var(i, "phy_rotation"), 30, 1e-4);
  EXPECT_NEAR(Var(i, "phy_angular_velocity"), 90, 1e-4);
  // Room speed 60 (not a version-2 game): 2 units a step is 2 × 0.1 × 60 = 12 m/s.
  SetVar(i, "phy_speed_x", 2);
  EXPECT_NEAR(BodyOf(i)->GetLinearVelocity().x, 12, 1e-4);
  // The same speed per second in room units: 12 m/s / 0.1 = 120. Per step it is 120 / 60 = 2,
  // which phy_speed reports below.
  EXPECT_NEAR(Var(i, "phy_linear_velocity_x"), 120, 1e-3);
  EXPECT_NEAR(Var(i, "phy_speed"), 2, 1e-5);
  SetVar(i, "phy_bullet", 1);
  EXPECT_EQ(Var(i, "phy_bullet"), 1);
  // Exactly 0.5 counts as false, so the flag set just before is cleared again.
  SetVar(i, "phy_bullet", 0.5);
  EXPECT_EQ(Var(i, "phy_bullet"), 0);
  EXPECT_EQ(Var(i, "phy_dynamic"), 1);
  EXPECT_EQ(Var(i, "phy_kinematic"), 0);
  EXPECT_NEAR(Var(i, "phy_mass"), BodyOf(i)->GetMass(), 1e-6);
  EXPECT_FALSE(GetVar(i, "phy_collision_x", &v));  // no collision being handled
  EXPECT_EQ(Var(i, "phy_collision_points"), 0);
}

// The step rate is the room's speed, or the game's frames per second in a version-2 game: the
// update speed physics_world_create gives and the per-step speed variables both use it.
TEST_F(PhysicsTest, StepRateIsTheRoomSpeedOrTheGameSpeed) {
  Object(0, "obj_box");
  CInstance* i = Instance(0, 0, 0);
  Box(i, 1, 1, 1);
  struct Case {
    int32_t major, roomSpeed;
    double fps;
  };
  const int32_t keepMajor = GameHeader().majorVersion;
  const double keepFps = FrameTimer().Target();
  // In each row just one of the two rates is 30 and the other is a decoy. Version 1 must take the
  // room's 30 and ignore the 50, version 2 must take the timer's 30 and ignore the 60.
  for (const Case& c : {Case{1, 30, 50}, Case{2, 60, 30}}) {
    GameHeader_Mutable().majorVersion = c.major;
    FrameTimer().SetTargetFps(c.fps);
    room->speed = c.roomSpeed;
    // The room already has a world. It is kept and given new settings, so the pointer and the body
    // made above remain valid.
    Call("physics_world_create", {0.1});
    EXPECT_EQ(world->updateSpeed, 30) << c.major;
    SetVar(i, "phy_speed_x", 2);  // 2 × 0.1 × 30 = 6 m/s
    EXPECT_NEAR(BodyOf(i)->GetLinearVelocity().x, 6, 1e-4) << c.major;
    EXPECT_NEAR(Var(i, "phy_linear_velocity_x"), 60, 1e-3) << c.major;
    EXPECT_NEAR(Var(i, "phy_speed_x"), 2, 1e-5) << c.major;
  }
  // The header and the timer are shared by the whole program, so both get their old values back
  // for later tests.
  GameHeader_Mutable().majorVersion = keepMajor;
  FrameTimer().SetTargetFps(keepFps);
}

TEST_F(PhysicsTest, VariableSettersNameWhatIsMissing) {
  Object(0, "obj_box");
  CInstance* i = Instance(0, 0, 0);
  EXPECT_EQ(ErrorOf([&] { SetVar(i, "phy_rotation", 1); }),
            "Can not set the physics property for object \"obj_box\", as physics have not been enabled for this "
            "object.");
  PhysicsWorld* keep = room->physics;
  room->physics = nullptr;
  EXPECT_EQ(ErrorOf([&] { SetVar(i, "phy_linear_velocity_x", 1); }),
            "Can not set any physics properties as physics has not been in this room.");
  double v = 0;
  // Without a world the variable is undefined, while in a world with no collision going on it
  // reads 0.
  EXPECT_FALSE(GetVar(i, "phy_collision_points", &v));
  // With no current room at all the setter does nothing and raises no error, unlike a room that
  // has no physics.
  SetCurrentRoom(nullptr);
  EXPECT_EQ(ErrorOf([&] { SetVar(i, "phy_linear_velocity_x", 1); }), "");
  SetCurrentRoom(room);
  room->physics = keep;
}

// A NaN, an infinity or a number beyond float range would reach every body the first one touches at
// the next step; such calls are refused whole, and a world scale of 0 or less is refused too.
TEST_F(PhysicsTest, NumbersNoFloatHoldsNeverReachTheWorld) {
  Object(0, "obj_box");
  CInstance* a = Instance(50, 50, 0);
  CInstance* b = Instance(70, 50, 0);
  Box(a, 8, 8, 1);
  Box(b, 8, 8, 1);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = INFINITY;
  struct Case {
    const char* name;
    std::vector<double> args;
  } cases[] = {
      {"physics_apply_force", {50, 50, nan, 0}},
      {"physics_apply_impulse", {inf, 50, 1, 1}},
      {"physics_apply_local_force", {0, 0, 1e39, 0}},
      {"physics_apply_torque", {nan}},
      {"physics_apply_angular_impulse", {-inf}},
      {"physics_mass_properties", {nan, 0, 0, 1}},
      {"physics_world_gravity", {0, nan}},
      {"physics_set_density", {0, inf}},
      {"physics_joint_distance_create", {double(a->id), double(b->id), nan, 50, 70, 50, 0}},
      {"physics_particle_set_radius", {nan}},
  };
  for (const Case& k : cases) {
    const std::string error = ErrorOf([&] { Call(k.name, k.args, a); });
    // The message has to begin with the built-in's name, hence a position of 0 and not merely a
    // match somewhere in the text. The 1e39 in the table is finite as a double but above the float
    // limit of about 3.4e38.
    EXPECT_EQ(error.find(std::string(k.name) + ": argument "), 0u) << k.name << ": " << error;
  }
  for (double scale : {0.0, -1.0, nan, inf}) {
    // A refused call must also leave the existing world alone, which the unchanged scale of 0.1
    // shows.
    EXPECT_NE(ErrorOf([&] { Call("physics_world_create", {scale}); }), "") << scale;
    EXPECT_FLOAT_EQ(world->scale, 0.1f) << scale;
  }
  for (const char* var : {"phy_position_x", "phy_speed_y", "phy_rotation", "phy_angular_velocity"})
    EXPECT_NE(ErrorOf([&] { SetVar(a, var, nan); }), "") << var;
  // With errors suppressed the refused call does nothing at all.
  ErrorsSuppressed = true;
  Call("physics_apply_impulse", {50, 50, 1, inf}, a);
  Call("physics_world_create", {0});
  SetVar(a, "phy_linear_velocity_x", -inf);
  ErrorsSuppressed = false;
  // Cleared by hand so that nothing raised while errors were suppressed carries over into the
  // steps below.
  ErrorPending = false;
  for (int step = 0; step < 5; ++step) world->Step(60, false);
  for (CInstance* i : {a, b}) {
    b2Body* body = BodyOf(i);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(std::isfinite(body->GetPosition().x) && std::isfinite(body->GetPosition().y));
    EXPECT_TRUE(std::isfinite(body->GetLinearVelocity().x) && std::isfinite(body->GetAngle()));
    EXPECT_TRUE(std::isfinite(i->x) && std::isfinite(i->y));
  }
  EXPECT_TRUE(std::isfinite(world->world->GetGravity().y));
}

}  // namespace

namespace {

// Numbers a float holds that overflow once a built-in converts or combines them: each is refused
// with an error, and the world steps on with every body and instance at a finite place.
TEST_F(PhysicsTest, NumbersThatOverflowOnceCombinedNeverReachTheWorld) {
  Object(0, "obj_box", {0});
  CInstance* a = Instance(50, 50, 0);
  CInstance* b = Instance(200, 50, 0);
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  // Each number fits a float on its own, up to about 3.4e38, and fails once it is used. For
  // phy_speed_x, 1e38 × 0.1 m × 60 steps is 6e38; in the next case a scale of 10 turns 1e38 into
  // 1e39.
  const Case cases[] = {
      {"phy_speed_x", [&] { SetVar(a, "phy_speed_x", 1e38); }},
      {"phy_position_y in a world of large scale", [&] {
         world->scale = 10;
         SetVar(a, "phy_position_y", 1e38);
       }},
      {"fixture density", [&] {
         // Drop deletes the fixture however the lambda is left, also when the bind ends in an
         // exception.
         PhysicsFixture* f = PhysicsFixture_Create();
         f->SetBoxShape(0.8f, 0.8f);
         const int32_t id = f->id;
         Call("physics_fixture_set_density", {double(id), 1e38});
         struct Drop {
           int32_t id;
           ~Drop() { PhysicsFixture_Delete(id); }
         } drop{id};
         Call("physics_fixture_bind", {double(id), -1}, b);
       }},
      {"physics_set_density", [&] { Call("physics_set_density", {0, 1e38}, a); }},
      {"two forces", [&] {
         // Forces add up on the body until the next step. One of 3e38 still fits, two make 6e38.
         Call("physics_apply_force", {50, 50, 3e38, 0}, a);
         Call("physics_apply_force", {50, 50, 3e38, 0}, a);
       }},
      {"a force's turn", [&] { Call("physics_apply_force", {50, 500, 3e38, 0}, a); }},
      {"two local forces", [&] {
         Call("physics_apply_local_force", {0, 0, 0, 3e38}, a);
         Call("physics_apply_local_force", {0, 0, 0, 3e38}, a);
       }},
      {"two torques", [&] {
         Call("physics_apply_torque", {3e38}, a);
         Call("physics_apply_torque", {3e38}, a);
       }},
      {"impulses", [&] {
         // The box is 1.6 m wide with density 1, so its mass is 2.56 and each impulse adds 3e38 /
         // 2.56, about 1.17e38, to the speed. The third brings the sum to 3.5e38, past the limit.
         for (int k = 0; k < 4; ++k) Call("physics_apply_impulse", {50, 50, 3e38, 0}, a);
       }},
      {"angular impulses", [&] {
         for (int k = 0; k < 4; ++k) Call("physics_apply_angular_impulse", {3e38}, a);
       }},
      {"gravity", [&] { Call("physics_world_gravity", {0, 3e38}); }},
      {"mass", [&] { Call("physics_mass_properties", {3e38, 0, 0, 1}, a); }},
      {"a force on a tiny mass", [&] {
         // The tiny mass is finite, but its inverse is 1e30, and 1e30 × 1e10 is an acceleration of
         // 1e40.
         Call("physics_mass_properties", {1e-30, 0, 0, 1}, a);
         Call("physics_apply_force", {50, 50, 0, 1e10}, a);
       }},
      {"joint frequency", [&] {
         const double j = Call("physics_joint_distance_create", {double(a->id), double(b->id), 50, 50, 200, 50, 0}, a);
         Call("physics_joint_set_value", {j, 18, 3e38});
       }},
      {"joint damping ratio", [&] {
         const double j = Call("physics_joint_distance_create", {double(a->id), double(b->id), 50, 50, 200, 50, 0}, a);
         // The spring's stiffness grows with the square of the frequency, and 1e18 squared still
         // fits. The overflow comes when the damping ratio set next is multiplied by that
         // frequency.
         Call("physics_joint_set_value", {j, 18, 1e18});
         Call("physics_joint_set_value", {j, 17, 3e38});
       }},
      {"weld frequency", [&] {
         Call("physics_joint_weld_create", {double(a->id), double(b->id), 100, 50, 0, 3e38, 1, 0}, a);
       }},
      {"wheel frequency", [&] {
         Call("physics_joint_wheel_create", {double(a->id), double(b->id), 100, 50, 0, 1, 0, 0, 0, 3e38, 1, 0}, a);
       }},
      {"world scale", [&] { Call("physics_world_create", {1e-38}); }},
      // A huge scale is a place the library cannot reach for nearly every room position.
      {"a place beyond reach", [&] {
         world->scale = 3e38f;
         SetVar(a, "phy_position_y", -1);
       }},
      {"a shape beyond reach", [&] {
         // The old body goes first, so that the bind below has to make body and shape at the new
         // scale, where 8 units are 8e20 m and the square of that no longer fits a float.
         Physics_DestroyInstanceBody(b);
         world->scale = 1e20f;
         PhysicsFixture* f = PhysicsFixture_Create();
         const int32_t id = f->id;
         Call("physics_fixture_set_box_shape", {double(id), 8, 8});
         struct Drop {
           int32_t id;
           ~Drop() { PhysicsFixture_Delete(id); }
         } drop{id};
         Call("physics_fixture_bind", {double(id), -1}, b);
       }},
      {"a further fixture offset beyond reach", [&] {
         PhysicsFixture* f = PhysicsFixture_Create();
         f->SetBoxShape(0.8f, 0.8f);
         const int32_t id = f->id;
         struct Drop {
           int32_t id;
           ~Drop() { PhysicsFixture_Delete(id); }
         } drop{id};
         // The fixture itself is an ordinary one. The offset of 1e8 units × 0.1 = 1e7 m is what
         // puts it out of reach.
         Call("physics_fixture_bind_ext", {double(id), -1, 1e8, 0}, a);
       }},
      {"a joint anchored beyond reach", [&] {
         world->scale = 1e20f;
         Call("physics_joint_distance_create", {double(a->id), double(b->id), 50, 50, 200, 50, 0}, a);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Cases change the scale, the masses and the speeds, so everything is rebuilt for each. The
    // scale is reset before the boxes are made, because their sizes and places are converted with
    // it.
    Physics_DestroyInstanceBody(a);
    Physics_DestroyInstanceBody(b);
    world->scale = 0.1f;
    world->SetGravity(0, 10);
    a->x = 50, a->y = 50, b->x = 200, b->y = 50;
    Box(a, 8, 8, 1);
    Box(b, 8, 8, 1);
    // The wording differs from case to case, so any error at all will do. The steps that follow
    // check that the refused value did not get into the world.
    EXPECT_NE(ErrorOf(k.act), "");
    for (int step = 0; step < 5; ++step) world->Step(60, false);
    for (CInstance* i : {a, b}) {
      // An instance may have no body here, as when the case destroyed it and its new binding was
      // refused. Its own position is still checked below.
      if (b2Body* body = BodyOf(i)) {
        EXPECT_TRUE(std::isfinite(body->GetPosition().x) && std::isfinite(body->GetPosition().y));
        EXPECT_TRUE(std::isfinite(body->GetLinearVelocity().x) && std::isfinite(body->GetLinearVelocity().y));
        EXPECT_TRUE(std::isfinite(body->GetAngle()) && std::isfinite(body->GetAngularVelocity()));
      }
      EXPECT_TRUE(std::isfinite(i->x) && std::isfinite(i->y)) << i->x << ", " << i->y;
    }
    while (b2Joint* j = world->world->GetJointList()) world->DestroyJoint(PhysicsJoint_FindByLibraryJoint(j)->id);
  }
}

}  // namespace
