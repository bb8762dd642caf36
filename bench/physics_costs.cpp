// What grows with the work and nothing else: removing bodies that hold joints (one lookup a
// joint, not a search of the joint table), binding bodies one after another (earlier bodies are
// refiltered only when a category's mask changed), and finding the springs of a tall, thin
// particle group (neighbouring cells, not every pair of a column). Each at sizes 8x apart.
#include <benchmark/benchmark.h>

#include <vector>

#include "physics/physics.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/room.h"

namespace {

struct Room {
  CGameRoom room;
  std::vector<CInstance*> instances;
  PhysicsWorld* world = nullptr;
  Room() {
    // Two objects that collide with each other, so bodies get categories.
    for (int32_t index = 0; index < 2; ++index) {
      auto* t = new CObjectType(index);
      t->name = "obj_" + std::to_string(index);
      auto* e = new CObjectEvent;
      t->ownEvents.push_back(e);
      t->events.Insert(CObjectEventMap::Key(EV_COLLISION, 1 - index), e);
      ObjectTable_Insert(t);
    }
    Physics_ForgetCollisionPairs();
    SetCurrentRoom(&room);
    room.speed = 60;
    world = room.physics = PhysicsWorld::Create(0.1f, 60);
    world->SetGravity(0, 0);
  }
  ~Room() {
    for (CInstance* i : instances) {
      Physics_DestroyInstanceBody(i);
      Instance_Delete(i);
    }
    world->Destroy(&room);
    delete world;
    room.physics = nullptr;
    SetCurrentRoom(nullptr);
    ObjectTable_FreeAll();
    PhysicsJoint_FreeAll();
    Physics_ForgetCollisionPairs();
  }
  // Boxes far enough apart that none touches another.
  CInstance* Bind(int32_t k) {
    auto* inst =
        new CInstance(float(k % 100) * 40, float(k / 100) * 40, 100001 + int32_t(instances.size()), k % 2, true);
    instances.push_back(inst);
    PhysicsFixture* f = PhysicsFixture_Create();
    f->SetBoxShape(0.8f, 0.8f);
    f->def.density = 1;
    world->AddFixture(f, inst, 0, 0);
    PhysicsFixture_Delete(f->id);
    return inst;
  }
};

// A chain of bodies, each joined to the next by a distance joint and a revolute joint, removed
// one body after another as a room end removes them.
void BM_RemoveJointedBodies(benchmark::State& state) {
  const auto bodies = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    {
      Room r;
      for (int32_t k = 0; k < bodies; ++k) r.Bind(k);
      for (int32_t k = 0; k + 1 < bodies; ++k) {
        b2Body* a = Physics_BodyOf(r.instances[size_t(k)])->body;
        b2Body* b = Physics_BodyOf(r.instances[size_t(k) + 1])->body;
        b2DistanceJointDef d;
        d.Initialize(a, b, a->GetPosition(), b->GetPosition());
        r.world->CreateJoint(d, kJointDistance);
        b2RevoluteJointDef v;
        v.Initialize(a, b, a->GetPosition());
        r.world->CreateJoint(v, kJointRevolute);
      }
      // A frame first, as in a room: the library keeps the bodies made since its last step in a
      // list it searches once per body removed.
      r.world->Step(60, false);
      state.ResumeTiming();
      for (CInstance* i : r.instances) Physics_DestroyInstanceBody(i);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.counters["joints"] = double(2 * (bodies - 1));
  state.SetComplexityN(bodies);
}
BENCHMARK(BM_RemoveJointedBodies)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

// Binding bodies of two colliding objects into one world, one after another.
void BM_BindBodies(benchmark::State& state) {
  const auto bodies = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    {
      Room r;
      state.ResumeTiming();
      for (int32_t k = 0; k < bodies; ++k) r.Bind(k);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.counters["bodies"] = double(bodies);
}
BENCHMARK(BM_BindBodies)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

// A spring group one lattice column wide and as tall as the count asks.
void BM_TallSpringGroup(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  ParticleSystem ps;
  ps.SetRadius(0.1f);
  const float stride = 2 * 0.1f * 0.75f;
  ParticleGroupDef g;
  g.shape = ParticleGroupDef::kPolygon;
  g.flags = kParticleSpring;
  const float w = stride * 0.5f, h = stride * float(count);
  g.vertices = {b2Vec2(0, 0), b2Vec2(w, 0), b2Vec2(w, h), b2Vec2(0, h)};
  int32_t made = 0;
  for (auto _ : state) {
    ps.Clear();
    ps.CreateGroup(g);
    made = ps.Count();
  }
  state.counters["particles"] = double(made);
}
BENCHMARK(BM_TallSpringGroup)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
