// Particles through their built-ins (groups and slots, regions, data copies) and the solver:
// water settles in a box of fixtures; a fixed scene hashes the same however often it runs.
#include <cmath>
#include <array>
#include <cstring>
#include <utility>

#include "data/buffer_table.h"
#include "data/ds_interface.h"
#include "physics_fixture.h"

namespace {

class Particles : public PhysicsTest {
 protected:
  // A group at (x, y) in room units of the pending shape; its slot.
  double Group(double x, double y, double flags = 0, double groupFlags = 0) {
    Call("physics_particle_group_begin", {flags, groupFlags, x, y, 0, 0, 0, 0, 0xFF0000, 1, 1, 7});
    return Call("physics_particle_group_end", {});
  }
};

TEST_F(Particles, GroupSlotsAreReusedAndGrow) {
  Call("physics_particle_group_circle", {10});
  EXPECT_EQ(Group(0, 0), 0);
  EXPECT_EQ(Group(100, 0), 1);  // the same definition again
  EXPECT_EQ(world->groupSlots.size(), 3u);  // 0 -> 1 -> 3 slots
  const double n = Call("physics_particle_group_count", {0});
  EXPECT_GT(n, 0);
  EXPECT_EQ(Call("physics_particle_group_count", {1}), n);
  Call("physics_particle_group_delete", {0});
  EXPECT_EQ(Call("physics_particle_group_count", {0}), 0);
  EXPECT_EQ(Group(200, 0), 0);
  EXPECT_EQ(Group(300, 0), 2);
  EXPECT_EQ(Group(400, 0), 3);
  EXPECT_EQ(world->groupSlots.size(), 6u);
  // Outside the slots or empty: nothing, and getters read 0.
  EXPECT_EQ(Call("physics_particle_group_get_mass", {42}), 0);
  Call("physics_particle_group_delete", {42});
}

// Slots emptied out of order (a delete, a join's second group) are taken again lowest first.
TEST_F(Particles, EmptiedGroupSlotsAreTakenAgainLowestFirst) {
  for (double i = 0; i < 5; ++i) ASSERT_EQ(Group(i * 10, 0), i);
  Call("physics_particle_group_delete", {3});
  Call("physics_particle_group_join", {0, 1});
  Call("physics_particle_group_delete", {4});
  for (double expected : {1, 3, 4, 5}) EXPECT_EQ(Group(0, 0), expected);
}

TEST_F(Particles, GroupFiguresAndJoin) {
  Call("physics_particle_group_box", {0, 5});  // a half width of 0 is 1 unit
  const double a = Group(50, 50);
  ParticleGroupDef& d = world->pendingGroup;
  ASSERT_EQ(d.vertices.size(), 4u);
  EXPECT_FLOAT_EQ(d.vertices[1].x, 1 * world->scale);
  EXPECT_FLOAT_EQ(d.vertices[2].y, 5 * world->scale);
  Call("physics_particle_group_circle", {20});
  const double b = Group(200, 50);
  EXPECT_NEAR(Call("physics_particle_group_get_centre_x", {b}), 200, 1);
  EXPECT_NEAR(Call("physics_particle_group_get_centre_y", {b}), 50, 1);
  EXPECT_NEAR(Call("physics_particle_group_get_x", {b}), 200, 1e-3);
  EXPECT_GT(Call("physics_particle_group_get_mass", {b}), 0);
  const double na = Call("physics_particle_group_count", {a}), nb = Call("physics_particle_group_count", {b});
  Call("physics_particle_group_join", {a, b});
  EXPECT_EQ(Call("physics_particle_group_count", {a}), na + nb);
  EXPECT_EQ(Call("physics_particle_group_count", {b}), 0);
  EXPECT_EQ(world->groupSlots[size_t(b)], -1);
}

TEST_F(Particles, SinglesRegionsAndFlags) {
  for (int k = 0; k < 10; ++k) Call("physics_particle_create", {0, double(k) * 10, 0, 0, 0, 0xFFFFFF, 1, k % 2 ? 3.0 : 0.0});
  EXPECT_EQ(Call("physics_particle_count", {}), 10);
  Call("physics_particle_set_flags", {10, 4});  // the count itself: nothing
  Call("physics_particle_set_flags", {2, 4});
  EXPECT_EQ(world->particles.flags[2], 4u);
  Call("physics_particle_set_category_flags", {3, 32});
  EXPECT_EQ(world->particles.flags[1], 32u);
  EXPECT_EQ(world->particles.flags[0], 0u);
  Call("physics_particle_delete", {-1});  // outside: nothing
  Call("physics_particle_delete", {99});
  Call("physics_particle_delete", {0});
  Call("physics_particle_delete_region_circle", {90, 0, 5});
  Call("physics_particle_delete_region_box", {45, 0, 6, 2});
  world->Step(60, false);
  EXPECT_EQ(world->particles.Count(), 6);

  // A list of 20 numbers: only its first 8 points make the polygon.
  const int32_t list = DSList_New();
  const double pts[20] = {0, -10, 100, -10, 100, 10, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 500, 500, 600, 600};
  for (double v : pts) DSList_AppendInt64(list, int64_t(v));
  // Eight points, several the same: the library's polygon keeps the hull of the distinct ones.
  Call("physics_particle_delete_region_poly", {double(list)});
  world->Step(60, false);
  EXPECT_EQ(world->particles.Count(), 0);
  DSList_Destroy(list);
  EXPECT_EQ(ErrorOf([&] { Call("physics_particle_delete_region_poly", {double(list)}); }),
            "Data structure with index does not exist.");
}

TEST_F(Particles, GetDataWritesTheChosenFieldsAndKeepsThePosition) {
  world->SetGravity(0, 0);
  for (int k = 0; k < 3; ++k) Call("physics_particle_create", {0, 10.0 + k, 20, 0, 0, 0x332211, 0.5, 0});
  const int32_t buf = Buffer_Create(64, 1, 1);
  BufferObject* b = Buffer_Get(buf);
  b->Seek(eSeek_Start, 4);
  Call("physics_particle_get_data", {double(buf), 2 | 8});
  EXPECT_EQ(b->position, 4);
  for (int k = 0; k < 3; ++k) {
    float x = 0, y = 0;
    uint32_t c = 0;
    std::memcpy(&x, b->data + 4 + 12 * k, 4);
    std::memcpy(&y, b->data + 8 + 12 * k, 4);
    std::memcpy(&c, b->data + 12 + 12 * k, 4);
    EXPECT_NEAR(x, 10 + k, 1e-4);
    EXPECT_NEAR(y, 20, 1e-4);
    // alpha << 24 | red << 16 | green << 8 | blue, from red 0x11, green 0x22, blue 0x33, alpha 127.
    EXPECT_EQ(c, 0x7F112233u);
  }
  // One particle, three arguments; out of range writes nothing.
  b->Seek(eSeek_Start, 0);
  Call("physics_particle_get_data_particle", {1, double(buf), 1 | 16});
  uint32_t words[2];
  std::memcpy(words, b->data, 8);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  std::memset(b->data, 0xAB, 8);
  for (double index : {3.0, -1.0, 2147483647.0, -2147483648.0}) {
    Call("physics_particle_get_data_particle", {index, double(buf), 1});
    EXPECT_EQ(b->data[0], 0xAB) << index;
  }
  EXPECT_EQ(ErrorOf([&] { Call("physics_particle_get_data", {9999, 2}); }), "Illegal Buffer Index");
  Buffer_Free(buf);
}

TEST_F(Particles, NoWorldErrorsNameTheirBuiltIn) {
  PhysicsWorld* keep = room->physics;
  room->physics = nullptr;
  EXPECT_EQ(ErrorOf([&] { Call("physics_particle_count", {}); }),
            "physics_particle_count() The current room does not have a physics world representation");
  EXPECT_EQ(ErrorOf([&] { Call("physics_particle_get_data", {0, 0}); }),
            "physics_particle_data() The current room does not have a physics world representation");
  EXPECT_EQ(ErrorOf([&] { Call("physics_particle_draw", {0, 0, 0, 0}); }),
            "physics_particles_draw() The current room does not have a physics world representation");
  ErrorsSuppressed = true;
  EXPECT_EQ(Call("physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}), -1);
  room->physics = keep;
}

TEST_F(Particles, SystemSettingsReadBackInRoomUnits) {
  Call("physics_particle_set_radius", {5});
  EXPECT_NEAR(Call("physics_particle_get_radius", {}), 5, 1e-5);
  Call("physics_particle_set_max_count", {3});
  for (int k = 0; k < 5; ++k) Call("physics_particle_create", {0, double(k) * 20, 0, 0, 0, 0, 1, 0});
  EXPECT_EQ(Call("physics_particle_count", {}), 3);
  Call("physics_particle_set_gravity_scale", {0.5});
  Call("physics_particle_set_damping", {2});
  EXPECT_EQ(Call("physics_particle_get_gravity_scale", {}), 0.5);
  EXPECT_EQ(Call("physics_particle_get_damping", {}), 2);
  EXPECT_NE(ErrorOf([&] { Call("physics_particle_set_radius", {0}); }), "");
}

// Water poured into a box of static fixtures stays in it and comes to rest on its floor.
TEST_F(Particles, WaterSettlesInABox) {
  Object(0, "obj_wall");
  for (auto [x, y, hw, hh] : {std::array<float, 4>{100, 200, 100, 5}, {0, 100, 5, 100}, {200, 100, 5, 100}})
    Box(Instance(x, y, 0), hw, hh, 0);
  Call("physics_particle_set_radius", {2});
  Call("physics_particle_group_box", {60, 15});
  Group(100, 175);
  const int32_t n = world->particles.Count();
  ASSERT_GT(n, 100);
  for (int f = 0; f < 240; ++f) world->Step(60, false);
  EXPECT_EQ(world->particles.Count(), n);
  float lowest = 0, fastest = 0;
  for (int32_t i = 0; i < n; ++i) {
    const b2Vec2 p = world->particles.positions[size_t(i)];
    EXPECT_GT(p.x / world->scale, 0) << i;
    EXPECT_LT(p.x / world->scale, 200) << i;
    lowest = std::max(lowest, p.y / world->scale);
    fastest = std::max(fastest, world->particles.velocities[size_t(i)].Length());
  }
  EXPECT_LT(lowest, 200);
  EXPECT_GT(lowest, 180);
  EXPECT_LT(fastest, 2.0f);  // metres a second: calm
}

// ---- Determinism ----

uint64_t mix(uint64_t h, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return (h ^ bits) * 0x100000001B3ull;
}

class Determinism : public Particles {
 protected:
  // A pyramid of boxes on a floor, a chain ramp, a hanging chain of revolute links, a particle
  // group; 300 frames; every transform and particle position hashed.
  uint64_t SceneHash() {
    PhysicsWorld* w = world;
    for (int row = 0; row < 5; ++row)
      for (int k = 0; k <= row; ++k)
        Box(Instance(100 + float(k) * 17 - float(row) * 8.5f, 100 + float(row) * 17, 0), 8, 8, 1);
    Box(Instance(100, 220, 0), 150, 5, 0);
    // A chain ramp the pyramid's left side slides down.
    PhysicsFixture* ramp = PhysicsFixture_Create();
    ramp->SetChainShape(false);
    for (auto [x, y] : {std::pair{-60.0f, 150.0f}, {-10.0f, 200.0f}, {40.0f, 214.0f}})
      ramp->AddPoint(x * w->scale, y * w->scale);
    w->AddFixture(ramp, Instance(0, 0, 0), 0, 0);
    PhysicsFixture_Delete(ramp->id);
    CInstance* prev = nullptr;
    for (int k = 0; k < 6; ++k) {
      CInstance* link = Instance(300 + float(k) * 12, 50, 0);
      Box(link, 6, 2, k == 0 ? 0 : 1);
      if (prev) {
        b2RevoluteJointDef d;
        d.Initialize(BodyOf(prev), BodyOf(link), b2Vec2((294 + float(k) * 12) * w->scale, 50 * w->scale));
        w->CreateJoint(d, kJointRevolute);
      }
      prev = link;
    }
    ParticleGroupDef g;
    g.shape = ParticleGroupDef::kCircle;
    g.circleRadius = 2;
    g.position.Set(10, 5);
    w->particles.SetRadius(0.25f);
    w->particles.CreateGroup(g);
    for (int f = 0; f < 300; ++f) w->Step(60, false);
    uint64_t h = 0xCBF29CE484222325ull;
    for (b2Body* b = w->world->GetBodyList(); b; b = b->GetNext()) {
      h = mix(h, b->GetPosition().x);
      h = mix(h, b->GetPosition().y);
      h = mix(h, b->GetAngle());
    }
    for (const b2Vec2& p : w->particles.positions) {
      h = mix(h, p.x);
      h = mix(h, p.y);
    }
    return h;
  }
};

TEST_F(Determinism, AFixedSceneHashesTheSameEveryRunAndInTwoWorlds) {
  Object(0, "obj_block", {0});
  const uint64_t first = SceneHash();
  // A second world alive beside the first.
  PhysicsWorld* firstWorld = world;
  world = room->physics = PhysicsWorld::Create(0.1f, 60);
  EXPECT_EQ(SceneHash(), first);
  world->Destroy(room);
  delete world;
  // And again in a fresh world once the others are gone.
  firstWorld->Destroy(room);
  delete firstWorld;
  world = room->physics = PhysicsWorld::Create(0.1f, 60);
  EXPECT_EQ(SceneHash(), first);
}

// A warm step reuses the last step's neighbour order; it must find what a cold system given the
// same particles finds, to the bit.
TEST(ParticleOrder, AWarmStepMatchesAColdOne) {
  ParticleSystem warm;
  warm.SetRadius(0.1f);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      ParticleDef d;
      d.position.Set(0.15f * float(x), 0.15f * float(y));
      d.velocity.Set(float((x * 7 + y * 3) % 5) - 2.0f, float((x + y * 5) % 7) - 3.0f);  // a stir
      warm.CreateParticle(d);
    }
  const b2Vec2 gravity(0, 10);
  for (int k = 0; k < 40; ++k) warm.Step(1 / 60.0f, gravity, nullptr);
  ParticleSystem cold;
  cold.SetRadius(0.1f);
  for (int32_t i = 0; i < warm.Count(); ++i) {
    ParticleDef d;
    d.position = warm.positions[size_t(i)];
    d.velocity = warm.velocities[size_t(i)];
    cold.CreateParticle(d);
  }
  warm.Step(1 / 60.0f, gravity, nullptr);
  cold.Step(1 / 60.0f, gravity, nullptr);
  for (int32_t i = 0; i < warm.Count(); ++i) {
    ASSERT_EQ(std::memcmp(&warm.positions[size_t(i)], &cold.positions[size_t(i)], sizeof(b2Vec2)), 0) << i;
    ASSERT_EQ(std::memcmp(&warm.velocities[size_t(i)], &cold.velocities[size_t(i)], sizeof(b2Vec2)), 0) << i;
  }
}

}  // namespace
