// The physics step: settling boxes through PhysicsWorld::Step (write-back of every instance,
// contact records and collision events included) against a plain library world stepping the
// same scene; water particles in a box at 60 steps a second; and particle groups made in turn.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "physics/physics.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/room.h"

namespace {

// Columns of boxes over a floor, in library units (0.1 m per room unit, 16-unit boxes).
template <typename AddBox>
void boxScene(int32_t count, AddBox&& add) {
  const int32_t columns = 50;
  for (int32_t i = 0; i < count; ++i) add(40.0f + float(i % columns) * 18.0f, 600.0f - float(i / columns) * 18.0f);
}

struct PhysicsScene {
  CGameRoom room;
  std::vector<CInstance*> instances;
  PhysicsWorld* world = nullptr;
  explicit PhysicsScene(int32_t count) {
    auto* t = new CObjectType(0);
    t->name = "obj_box";
    auto* e = new CObjectEvent;
    t->ownEvents.push_back(e);
    t->events.Insert(CObjectEventMap::Key(EV_COLLISION, 0), e);
    ObjectTable_Insert(t);
    Physics_ForgetCollisionPairs();
    SetCurrentRoom(&room);
    room.speed = 60;
    world = room.physics = PhysicsWorld::Create(0.1f, 60);
    auto bind = [&](float x, float y, float hw, float hh, float density) {
      auto* inst = new CInstance(x, y, 100001 + int32_t(instances.size()), 0, true);
      instances.push_back(inst);
      PhysicsFixture* f = PhysicsFixture_Create();
      f->SetBoxShape(hw * 0.1f, hh * 0.1f);
      f->def.density = density;
      world->AddFixture(f, inst, 0, 0);
      PhysicsFixture_Delete(f->id);
    };
    bind(500, 640, 520, 10, 0);
    boxScene(count, [&](float x, float y) { bind(x, y, 8, 8, 1); });
  }
  ~PhysicsScene() {
    for (CInstance* i : instances) {
      Physics_DestroyInstanceBody(i);
      Instance_Delete(i);
    }
    world->Destroy(&room);
    delete world;
    room.physics = nullptr;
    SetCurrentRoom(nullptr);
    ObjectTable_FreeAll();
    Physics_ForgetCollisionPairs();
  }
};

void BM_PhysicsWorldStep(benchmark::State& state) {
  PhysicsScene scene(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) scene.world->Step(60, false);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["bodies"] = double(state.range(0));
}
// Both box benchmarks step the same number of frames, so they time the same stretch of settling
// (boxes falling, piling, going to sleep); a count left to the timer would compare different ones.
constexpr int kSettlingFrames = 240;
BENCHMARK(BM_PhysicsWorldStep)->Arg(500)->Arg(1000)->Arg(5000)->Iterations(kSettlingFrames)->Unit(benchmark::kMillisecond);

// The library alone, the same boxes and floor, one step of 1/60 s with 10 iterations.
void BM_PlainLibraryStep(benchmark::State& state) {
  b2World world(b2Vec2(0, 10));
  auto add = [&](float x, float y, float hw, float hh, bool dynamic) {
    b2BodyDef bd;
    bd.type = dynamic ? b2_dynamicBody : b2_staticBody;
    bd.position.Set(x * 0.1f, y * 0.1f);
    b2Body* b = world.CreateBody(&bd);
    b2PolygonShape box;
    box.SetAsBox(hw * 0.1f, hh * 0.1f);
    b->CreateFixture(&box, dynamic ? 1.0f : 0.0f);
  };
  add(500, 640, 520, 10, false);
  boxScene(static_cast<int32_t>(state.range(0)), [&](float x, float y) { add(x, y, 8, 8, true); });
  for (auto _ : state) world.Step(1 / 60.0f, 10, 10);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainLibraryStep)->Arg(500)->Arg(1000)->Arg(5000)->Iterations(kSettlingFrames)->Unit(benchmark::kMillisecond);

// Water in a box of fixtures: a block of particles settling, one frame at 60 steps a second.
void BM_ParticleWater(benchmark::State& state) {
  PhysicsScene scene(0);
  PhysicsWorld* w = scene.world;
  auto wall = [&](float x, float y, float hw, float hh) {
    auto* inst = new CInstance(x, y, 200001 + int32_t(scene.instances.size()), 0, true);
    scene.instances.push_back(inst);
    PhysicsFixture* f = PhysicsFixture_Create();
    f->SetBoxShape(hw * 0.1f, hh * 0.1f);
    w->AddFixture(f, inst, 0, 0);
    PhysicsFixture_Delete(f->id);
  };
  wall(0, 300, 10, 340);
  wall(1000, 300, 10, 340);
  w->particles.SetRadius(0.15f);
  ParticleGroupDef g;
  g.shape = ParticleGroupDef::kPolygon;
  // A block sized for the wanted count at the lattice's spacing of 0.225 m.
  const float side = std::sqrt(float(state.range(0))) * 0.225f * 0.5f;
  g.vertices = {b2Vec2(-side, -side), b2Vec2(side, -side), b2Vec2(side, side), b2Vec2(-side, side)};
  g.position.Set(50, 60 - side);
  w->particles.CreateGroup(g);
  for (int k = 0; k < 30; ++k) w->Step(60, false);  // past the first splash
  for (auto _ : state) w->Step(60, false);
  state.SetItemsProcessed(state.iterations() * w->particles.Count());
  state.counters["particles"] = double(w->particles.Count());
}
BENCHMARK(BM_ParticleWater)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// n empty particle groups ended in one world: each takes the lowest free group slot, which must
// not mean a search from slot 0 every time. The time per create of the 8n row should match the n
// row's (flat, not 8x).
void BM_ParticleGroupCreate(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  PhysicsWorld* w = nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    delete w;
    w = PhysicsWorld::Create(0.1f, 60);
    state.ResumeTiming();
    for (int32_t i = 0; i < n; ++i) benchmark::DoNotOptimize(w->EndParticleGroup());
  }
  delete w;
  state.counters["per_create"] =
      benchmark::Counter(double(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticleGroupCreate)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
