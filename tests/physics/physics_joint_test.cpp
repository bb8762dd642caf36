// Joints through their built-ins: ids, selectors, the gear's refusal, errors; and the contact
// records the sub-steps leave.
#include <cmath>
#include <functional>

#include "physics_fixture.h"

namespace {

// Runs the joint built-ins against a live world and checks the results both through the selectors
// and in the library's own joint objects. Creators return an id as a double; PhysicsJoint_Find
// turns that id into a table entry holding the library joint, so a test can compare what a script
// reads with what the library holds. ErrorOf captures the text of a script error for exact
// comparison. The contact tests further down step the library's world directly, which leaves the
// collected records on the stack until RaiseCollisionEvents empties it. Table and library must
// agree after every removal, since the library destroys joints along with their bodies.
class Joints : public PhysicsTest {
 protected:
  // The base SetUp runs first because the world and room must exist before instances and bodies
  // do. The boxes have density 1, which makes them dynamic, and stand 100 room units (10 metres)
  // apart, so they do not touch.
  void SetUp() override {
    PhysicsTest::SetUp();
    Object(0, "obj_link");
    a = Instance(0, 0, 0);
    b = Instance(100, 0, 0);
    c = Instance(200, 0, 0);
    for (CInstance* i : {a, b, c}) Box(i, 4, 4, 1);
  }
  double Id(CInstance* i) const { return i->id; }
  CInstance *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(Joints, IdsCountFromTheTableAndAreNotReused) {
  // Read before the creation, so the test does not depend on how many ids earlier tests have used.
  const int32_t next = PhysicsJoint_NextId();
  const double j = Call("physics_joint_distance_create", {Id(a), Id(b), 0, 0, 100, 0, 0}, a);
  EXPECT_EQ(j, next);
  Call("physics_joint_delete", {j}, a);
  EXPECT_EQ(PhysicsJoint_Find(next), nullptr);
  // The freed id is not handed out again: a script still holding the old number must not reach a
  // different joint.
  EXPECT_EQ(Call("physics_joint_distance_create", {Id(a), Id(b), 0, 0, 100, 0, 0}, a), next + 1);
  EXPECT_EQ(world->world->GetJointCount(), 1);
}

TEST_F(Joints, SelectorsReadAndWriteInRoomUnitsAndDegrees) {
  const double rev = Call("physics_joint_revolute_create", {Id(a), Id(b), 50, 0, -45, 45, 1, 10, 2, 1, 0}, a);
  struct Case {
    int32_t selector;
    double value;
  };
  // Selectors 19 and 20 return the limits in degrees as they were given, and 0 and 2 the anchor's
  // x of 50. Selectors 15 and 22 belong to the distance and rope joints below, and on a revolute
  // joint they read 0, as 30 does. The tolerance covers the trip through float radians and metres.
  for (const Case& k : {Case{19, -45}, Case{20, 45}, Case{21, 1}, Case{7, 2}, Case{10, 10}, Case{0, 50}, Case{2, 50},
                        Case{15, 0}, Case{22, 0}, Case{30, 0}})
    EXPECT_NEAR(Call("physics_joint_get_value", {rev, double(k.selector)}), k.value, 1e-4) << k.selector;
  Call("physics_joint_set_value", {rev, 19, -10});
  Call("physics_joint_set_value", {rev, 21, 0});
  EXPECT_NEAR(Call("physics_joint_get_value", {rev, 19}), -10, 1e-4);
  EXPECT_EQ(Call("physics_joint_get_value", {rev, 21}), 0);
  // The current angle in radians.
  BodyOf(b)->SetTransform(BodyOf(b)->GetPosition(), 0.5f);
  // Turning b alone by 0.5 makes the joint angle 0.5, because a is still unrotated. This selector
  // stays in radians although the limits are in degrees.
  EXPECT_NEAR(Call("physics_joint_get_value", {rev, 8}), 0.5, 1e-5);

  const double dist = Call("physics_joint_distance_create", {Id(b), Id(c), 100, 0, 200, 0, 0}, a);
  EXPECT_NEAR(Call("physics_joint_get_value", {dist, 15}), 100, 1e-3);
  Call("physics_joint_set_value", {dist, 15, 100});  // metres, as given
  // Reading converts to room units but writing does not: 100 metres at 0.1 metres a unit reads
  // back as 1000. Before the write, the 100 units between the anchors read as 100.
  EXPECT_NEAR(Call("physics_joint_get_value", {dist, 15}), 1000, 1e-2);
  Call("physics_joint_set_value", {dist, 18, 4});
  Call("physics_joint_set_value", {dist, 17, 0.5});
  EXPECT_EQ(Call("physics_joint_get_value", {dist, 18}), 4);
  EXPECT_EQ(Call("physics_joint_get_value", {dist, 17}), 0.5);
  // The library's joint works with a stiffness, not a frequency, so reading back 4 and 0.5 would
  // not prove that they took effect. A stiffness above zero does.
  EXPECT_GT(static_cast<b2DistanceJoint*>(PhysicsJoint_Find(int32_t(dist))->joint)->GetStiffness(), 0);

  const double rope = Call("physics_joint_rope_create", {Id(a), Id(c), 0, 0, 200, 0, 300, 0}, a);
  EXPECT_EQ(PhysicsJoint_Find(int32_t(rope))->kind, kJointRope);
  // The anchors are 200 units apart, so 300 shows that the selector reads the rope's greatest
  // length and not the present distance.
  EXPECT_NEAR(Call("physics_joint_get_value", {rope, 22}), 300, 1e-3);
}

TEST_F(Joints, RevoluteLimitsOutOfOrderAreAnErrorNotAnAbort) {
  const double rev = Call("physics_joint_revolute_create", {Id(a), Id(b), 50, 0, -45, 45, 1, 0, 0, 0, 0}, a);
  // A lower limit of 90 would pass the upper limit of 45. The library asserts on that order, so
  // the call has to raise a script error before the library sees the value.
  EXPECT_NE(ErrorOf([&] { Call("physics_joint_set_value", {rev, 19, 90}); }), "");
  EXPECT_NE(ErrorOf([&] { Call("physics_joint_revolute_create", {Id(a), Id(c), 50, 0, 45, -45, 1, 0, 0, 0, 0}, a); }),
            "");
  const double fr = Call("physics_joint_friction_create", {Id(a), Id(b), 0, 0, 1, 1, 0}, a);
  EXPECT_NE(ErrorOf([&] { Call("physics_joint_set_value", {fr, 24, -1}); }), "");
  EXPECT_NE(ErrorOf([&] { Call("physics_joint_friction_create", {Id(a), Id(b), 0, 0, NAN, 1, 0}, a); }), "");
}

// What the library asserts of a joint's definition is a script error, and only that: values the
// library takes are taken.
TEST_F(Joints, LibraryChecksOnJointsAreErrorsAndNothingMore) {
  Object(1, "obj_post");
  CInstance* post = Instance(50, 50, 1);
  Box(post, 4, 4, 0);  // static
  // The post is the joint's second body, and a gear drives the second body of each joint it links.
  // That makes this joint unfit for a gear, while toB, whose second body is dynamic, is fit.
  const double toPost = Call("physics_joint_revolute_create", {Id(a), Id(post), 50, 50, 0, 0, 0, 0, 0, 0, 0}, a);
  const double toB = Call("physics_joint_revolute_create", {Id(a), Id(b), 50, 0, 0, 0, 0, 0, 0, 0, 0}, a);
  struct Case {
    const char* what;
    std::function<void()> call;
    // Compared exactly, including the space that ends each of the library's texts.
    const char* error;
  };
  const Case cases[] = {
      {"an instance joined to itself",
       [&] { Call("physics_joint_distance_create", {Id(a), Id(a), 0, 0, 10, 0, 0}, a); },
       "def->bodyA != def->bodyB "},
      {"prismatic limits out of order with the limit off",
       [&] { Call("physics_joint_prismatic_create", {Id(a), Id(b), 0, 0, 1, 0, 10, -10, 0, 0, 0, 0, 0}, a); },
       "m_lowerTranslation <= m_upperTranslation "},
      {"a gear whose first joint moves a static body",
       [&] { Call("physics_joint_gear_create", {Id(a), Id(b), toPost, toB, 1}, a); },
       "m_bodyA->m_type == b2_dynamicBody "},
      {"a pulley of ratio 0",
       [&] { Call("physics_joint_pulley_create", {Id(a), Id(b), 0, -50, 100, -50, 0, 0, 0, 0, 0, 0}, a); },
       "ratio > b2_epsilon "},
      {"a pulley whose anchor sits on its ground anchor",
       [&] { Call("physics_joint_pulley_create", {Id(a), Id(b), 0, 0, 100, -50, 0, 0, 0, 0, 1, 0}, a); }, ""},
      {"a prismatic joint along no axis",
       [&] { Call("physics_joint_prismatic_create", {Id(a), Id(c), 0, 0, 0, 0, -1, 1, 0, 0, 0, 0, 0}, a); }, ""},
      {"a wheel along no axis",
       [&] { Call("physics_joint_wheel_create", {Id(b), Id(c), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, a); }, ""},
  };
  for (const Case& k : cases) EXPECT_EQ(ErrorOf(k.call), k.error) << k.what;
  // The degenerate joints that were accepted are still in the world, so stepping shows whether a
  // zero axis or zero length spreads NaN or infinity into the positions, which IsValid would
  // report.
  for (int f = 0; f < 10; ++f) world->Step(60, false);
  for (CInstance* i : {a, b, c}) EXPECT_TRUE(BodyOf(i)->GetPosition().IsValid());
}

// A rigid distance joint given a new length holds exactly that length, longer or shorter.
TEST_F(Joints, DistanceLengthSetsBothBounds) {
  const double dist = Call("physics_joint_distance_create", {Id(a), Id(b), 0, 0, 100, 0, 0}, a);
  auto* d = static_cast<b2DistanceJoint*>(PhysicsJoint_Find(int32_t(dist))->joint);
  // The library keeps the minimum at or below the maximum and clamps a bound that would cross the
  // other. Starting from 10 metres, the lengths go up to 50, down to 2 and up to 30, so a fixed
  // order of setting the two bounds would fail in one direction.
  for (float metres : {50.0f, 2.0f, 30.0f}) {
    Call("physics_joint_set_value", {dist, 15, metres});
    EXPECT_FLOAT_EQ(d->GetLength(), metres);
    EXPECT_FLOAT_EQ(d->GetMinLength(), metres);
    EXPECT_FLOAT_EQ(d->GetMaxLength(), metres);
  }
}

TEST_F(Joints, GearNeedsTwoRevoluteOrPrismaticJoints) {
  const double rev = Call("physics_joint_revolute_create", {Id(a), Id(b), 50, 0, 0, 0, 0, 0, 0, 0, 0}, a);
  const double dist = Call("physics_joint_distance_create", {Id(b), Id(c), 100, 0, 200, 0, 0}, a);
  // An unsuitable kind of joint is refused quietly with -1, whereas an id that names no joint
  // raises an error.
  EXPECT_EQ(Call("physics_joint_gear_create", {Id(b), Id(c), rev, dist, 1}, a), -1);
  EXPECT_EQ(ErrorOf([&] { Call("physics_joint_gear_create", {Id(b), Id(c), rev, 99999, 1}, a); }),
            "A joint does not exist");
  Call("physics_joint_delete", {rev}, a);
  // Deleting either geared joint, or a body of either, takes the gear with it, so the gear never
  // holds a dead joint.
  struct Case {
    const char* name;
    std::function<void(double rev, double pri)> remove;
  };
  const Case cases[] = {
      {"first joint", [&](double r, double) { Call("physics_joint_delete", {r}, a); }},
      {"second joint", [&](double, double p) { Call("physics_joint_delete", {p}, a); }},
      {"first joint's first body", [&](double, double) { Physics_DestroyInstanceBody(a); }},
      {"second joint's second body", [&](double, double) { Physics_DestroyInstanceBody(c); }},
      {"the body both joints share", [&](double, double) { Physics_DestroyInstanceBody(b); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Three of the cases destroy a body, so the next case needs it rebuilt before its joints can
    // be created.
    for (CInstance* i : {a, b, c})
      if (!Physics_BodyOf(i)) Box(i, 4, 4, 1);
    const double r = Call("physics_joint_revolute_create", {Id(a), Id(b), 50, 0, 0, 0, 0, 0, 0, 0, 0}, a);
    const double pri = Call("physics_joint_prismatic_create", {Id(b), Id(c), 150, 0, 1, 0, -10, 10, 1, 5, 0, 0, 0}, a);
    const double gear = Call("physics_joint_gear_create", {Id(b), Id(c), r, pri, 2}, a);
    // A refused gear returns -1, and the checks that follow would then pass without testing
    // anything.
    ASSERT_GT(gear, 0);
    k.remove(r, pri);
    EXPECT_EQ(PhysicsJoint_Find(int32_t(gear)), nullptr);
    // A gear left behind would read its removed joint during this step.
    world->Step(60, false);
    Call("physics_joint_delete", {r}, a);
    Call("physics_joint_delete", {pri}, a);
    // The distance joint made at the top stays in this list until the fourth case destroys c, so
    // the early cases also check that an unrelated joint keeps its table entry.
    for (b2Joint* j = world->world->GetJointList(); j; j = j->GetNext()) {
      EXPECT_NE(j->GetType(), e_gearJoint);
      EXPECT_NE(PhysicsJoint_FindByLibraryJoint(j), nullptr);
    }
  }
}

TEST_F(Joints, CreatorsNameWhatIsMissing) {
  Object(1, "obj_ghost");
  CInstance* ghost = Instance(0, 0, 1);
  EXPECT_EQ(ErrorOf([&] { Call("physics_joint_distance_create", {Id(a), 123456, 0, 0, 0, 0, 0}, a); }),
            "Unable to find instance: 123456");
  EXPECT_EQ(ErrorOf([&] { Call("physics_joint_revolute_create", {Id(a), Id(ghost), 0, 0, 0, 0, 0, 0, 0, 0, 0}, a); }),
            "physics_joint_revolute_create: An instance does not have an associated physics representation");
  EXPECT_EQ(ErrorOf([&] { Call("physics_joint_rope_create", {Id(a), Id(ghost), 0, 0, 0, 0, 1, 0}, a); }),
            "physics_rope_distance_create: An instance does not have an associated physics representation");
  EXPECT_EQ(ErrorOf([&] { Call("physics_joint_get_value", {99999, 0}); }), "A joint does not exist");
  PhysicsWorld* keep = room->physics;
  room->physics = nullptr;
  // The world is checked before the id, so the error is about the world whatever id 1 stands for.
  EXPECT_EQ(ErrorOf([&] { Call("physics_joint_delete", {1}); }),
            "The current room does not have a physics world representation");
  room->physics = keep;
  // -1 and -2 are self and other; an object index is its first instance.
  EXPECT_GT(Call("physics_joint_weld_create", {-1, 0, 0, 0, 0, 0, 0, 0}, b), 0);
}

TEST_F(Joints, DestroyingABodyDestroysItsJoints) {
  const double j = Call("physics_joint_distance_create", {Id(a), Id(b), 0, 0, 100, 0, 0}, a);
  Physics_DestroyInstanceBody(b);
  // The library destroys the joint with the body, so the table entry has to go too or it would
  // point at freed memory.
  EXPECT_EQ(PhysicsJoint_Find(int32_t(j)), nullptr);
  EXPECT_EQ(world->world->GetJointCount(), 0);
}

// ---- Contacts ----

class Contacts : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    Object(0, "obj_box", {0});
    // Without gravity the starting positions alone decide which boxes touch.
    world->SetGravity(0, 0);
  }
};

TEST_F(Contacts, TwoSubStepsMakeOneRecordOfTwoManifolds) {
  CInstance* a = Instance(0, 0, 0);
  CInstance* b = Instance(15, 0, 0);  // 16 wide each: they overlap by one unit
  Box(a, 8, 8, 1);
  Box(b, 8, 8, 1);
  // Step the library as Step does at 30 frames per second, and look before the events pop.
  world->world->Step(1 / 60.0f, 10, 10);
  // The second sub-step meets the same fixture pair, so it adds a manifold to the existing record
  // instead of pushing another.
  world->world->Step(1 / 60.0f, 10, 10);
  ASSERT_EQ(world->contacts.Count(), 1);
  EXPECT_EQ(world->contacts.At(0).manifoldCount, 2);
  world->RaiseCollisionEvents();
  EXPECT_EQ(world->contacts.Count(), 0);
}

TEST_F(Contacts, ASensorIsRecordedOnlyWhenTheOverlapBegins) {
  CInstance* a = Instance(0, 0, 0);
  CInstance* b = Instance(4, 0, 0);
  PhysicsFixture* f = PhysicsFixture_Create();
  // Half sizes in metres: 0.8 is 8 room units, so the sensor overlaps b, 4 units away.
  f->SetBoxShape(0.8f, 0.8f);
  f->def.isSensor = true;
  f->def.density = 1;
  world->AddFixture(f, a, 0, 0);
  // The definition can go once it has been added, as the body keeps a fixture of its own.
  PhysicsFixture_Delete(f->id);
  Box(b, 8, 8, 0);
  std::vector<int32_t> counts;
  for (int k = 0; k < 3; ++k) {
    world->world->Step(1 / 60.0f, 10, 10);
    counts.push_back(world->contacts.Count());
    world->RaiseCollisionEvents();
  }
  // A solid pair is recorded at every sub-step, but a sensor has nothing to solve and so reports
  // just the start of its overlap.
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 0, 0}));
}

TEST_F(Contacts, EleventhPairGrowsTheStackAndPointsCountAcrossManifolds) {
  std::vector<CInstance*> row;
  for (int k = 0; k < 12; ++k) {
    row.push_back(Instance(float(k) * 15, 0, 0));
    Box(row.back(), 8, 8, 1);
  }
  EXPECT_EQ(world->contacts.Capacity(), 10);
  world->world->Step(1 / 60.0f, 10, 10);
  // Twelve boxes 15 units apart and 16 wide make 11 touching neighbours; boxes two places apart
  // are 30 units away. The eleventh record exceeds the capacity of 10, which doubles to 20.
  EXPECT_EQ(world->contacts.Count(), 11);
  EXPECT_EQ(world->contacts.Capacity(), 20);

  // A record of manifolds of 1 and 2 points, read back through the variables while it is current.
  PhysicsContactRecord r = world->contacts.At(0);
  r.manifoldCount = 2;
  r.manifolds[0].pointCount = 1;
  r.manifolds[1].pointCount = 2;
  r.worldManifolds[0] = {0, 1, 1.0f, 2.0f, 0, 0};
  // Points are numbered across manifolds: 0 is (1, 2) from the first, 1 and 2 are (3, 4) and (5,
  // 6) from this one. At 0.1 metres a unit, y of point 1 reads 40 and x of point 2 reads 50.
  r.worldManifolds[1] = {1, 0, 3.0f, 4.0f, 5.0f, 6.0f};
  CInstance* self = reinterpret_cast<CInstance*>(r.fixtureA->GetBody()->GetUserData().pointer);
  world->currentContact = &r;
  EXPECT_EQ(Var(self, "phy_collision_points"), 3);
  EXPECT_NEAR(Var(self, "phy_collision_x", 0), 10, 1e-4);
  EXPECT_NEAR(Var(self, "phy_collision_y", 1), 40, 1e-4);
  EXPECT_NEAR(Var(self, "phy_collision_x", 2), 50, 1e-4);
  EXPECT_EQ(Var(self, "phy_col_normal_x", 1), 1);
  double v = 0;
  // Three points end at index 2, so 3 is out of range and the read fails.
  EXPECT_FALSE(GetVar(self, "phy_collision_x", &v, 3));
  CInstance* otherOne = reinterpret_cast<CInstance*>(r.fixtureB->GetBody()->GetUserData().pointer);
  for (CInstance* i : row)
    if (i != self && i != otherOne) {
      EXPECT_EQ(Var(i, "phy_collision_points"), 0);  // not one of the pair
      break;
    }
  // The pointer refers to a local copy, so it must be cleared before the events run and before the
  // copy goes out of scope.
  world->currentContact = nullptr;
  world->RaiseCollisionEvents();
}

// One record a fixture pair, at most 8 recordings; a cleared fixture's record no longer names
// the pair; an emptied stack starts afresh.
TEST_F(Contacts, RecordsAreFoundByTheirPairAndHoldEightRecordings) {
  CInstance* a = Instance(0, 0, 0);
  CInstance* b = Instance(15, 0, 0);
  Box(a, 8, 8, 1);
  Box(b, 8, 8, 1);
  world->world->Step(1 / 60.0f, 10, 10);
  // Empties the stack, so the pushes below are counted from zero.
  world->RaiseCollisionEvents();
  b2Contact* contact = world->world->GetContactList();
  ASSERT_NE(contact, nullptr);
  PhysicsContactStack& stack = world->contacts;
  for (int k = 0; k < 9; ++k) stack.Push(contact);
  ASSERT_EQ(stack.Count(), 1);
  EXPECT_EQ(stack.At(0).manifoldCount, 8);  // the ninth is dropped with a warning
  // The old record keeps its place but no longer matches the pair, so the next push opens a second
  // record and the one after adds to it.
  stack.ClearFixture(contact->GetFixtureA());
  stack.Push(contact);
  EXPECT_EQ(stack.Count(), 2);
  EXPECT_EQ(stack.At(1).manifoldCount, 1);
  stack.Push(contact);
  EXPECT_EQ(stack.Count(), 2);
  EXPECT_EQ(stack.At(1).manifoldCount, 2);
  while (stack.Pop()) {
  }
  stack.Push(contact);
  EXPECT_EQ(stack.Count(), 1);
  // This slot last held 8 manifolds and a cleared fixture; a count of 1 shows that none of it
  // carries over.
  EXPECT_EQ(stack.At(0).manifoldCount, 1);
  EXPECT_EQ(stack.At(0).fixtureA, contact->GetFixtureA());
  while (stack.Pop()) {
  }
}

TEST_F(Contacts, ARemovedFixtureLeavesItsRecordsSkipped) {
  CInstance* a = Instance(0, 0, 0);
  CInstance* b = Instance(15, 0, 0);
  Box(a, 8, 8, 1);
  Box(b, 8, 8, 1);
  world->world->Step(1 / 60.0f, 10, 10);
  ASSERT_EQ(world->contacts.Count(), 1);
  EXPECT_EQ(Call("physics_remove_fixture", {double(a->id), 0}, a), 1);
  // Which box is fixtureA is up to the library, so either side may be the cleared one.
  EXPECT_EQ(world->contacts.At(0).fixtureA == nullptr || world->contacts.At(0).fixtureB == nullptr, true);
  // The record is still on the stack with a null fixture, and raising events has to pass over it
  // without using that fixture.
  world->RaiseCollisionEvents();
  EXPECT_EQ(Call("physics_remove_fixture", {double(a->id), 0}, a), 0);
}

}  // namespace
