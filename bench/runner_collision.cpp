// The collision pass over moving instances through the collision tree against testing every pair,
// and the placement, line-of-sight and nearest-instance queries per call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "runner/game_load.h"
#include "runner/startup.h"
#include "runner/wad_link.h"
#include "script/compiled_link.h"
#include "wadbuild/chunks.h"
#include "world/bbox.h"
#include "world/collision.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/instance_query.h"
#include "world/object_type.h"
#include "world/room.h"

namespace {

volatile int64_t g_hits = 0;

RValue* onCollision(VXObjectBase*, VXObjectBase*, RValue* r, int32_t, RValue**) {
  g_hits = g_hits + 1;
  return r;
}

FunctionRef g_ids[1];
CompiledEntry g_table[] = {{"ars_Object_obj_ball_Collision_obj_ball", onCollision, &g_ids[0]}};
VariableRef* g_vars[] = {nullptr};
FunctionRef* g_fns[] = {nullptr};
CompiledTables g_tables{0, 0, 1, g_vars, g_fns, g_table};

bool sprite(int32_t index, CollisionSpriteInfo* out) {
  if (index != 0) return false;
  *out = CollisionSpriteInfo{};
  out->bboxRight = out->bboxBottom = 7;
  out->frameCount = 1;
  return true;
}

// Balls of 8 x 8 pixels at a fixed density (one per 32 x 32 pixels), each with a small speed.
struct Scene {
  CGameRoom* room = nullptr;
  std::vector<CInstance*> balls;
  float side;
  explicit Scene(int count) {
    CollisionSprite_Hooks.lookup = sprite;
    CompiledCode_SetTables(&g_tables);
    wadbuild::WadBuilder b;
    wadbuild::writeGen8(b, wadbuild::Gen8Fields{});
    std::vector<wadbuild::ObjectDesc> o(2);
    o[0].name = "obj_ball";
    o[0].sprite = 0;
    o[0].events = {{EV_COLLISION, 0, 0}};
    o[1].name = "obj_probe";
    o[1].sprite = 0;
    wadbuild::writeObjt(b, 17, o);
    GameWad_SetData(b.build());
    WadLink_CompiledCodeLink();
    GameWad_ReadHeader();
    LoadGameData();
    EventObjectLists_Build();
    room = new CGameRoom;
    SetCurrentRoom(room);
    RTree_Reset();
    side = 32.0f * std::sqrt(static_cast<float>(count));
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(0, side), vel(-1.5f, 1.5f);
    for (int k = 0; k < count; ++k) {
      CInstance* i = room->AddInstance(pos(rng), pos(rng), 0, 0);
      RTree_Ensure(i);
      i->hspeed = vel(rng);
      i->vspeed = vel(rng);
      balls.push_back(i);
    }
  }
  ~Scene() {
    SetCurrentRoom(nullptr);
    delete room;
    RTree_Reset();
    Runner_Shutdown();
    CompiledCode_SetTables(nullptr);
    CompiledCode_Unload();
    CollisionSprite_Hooks = CollisionSpriteHooks{};
  }
  void Move() {
    for (CInstance* i : balls) {
      float x = i->x + i->hspeed, y = i->y + i->vspeed;
      if (x < 0 || x > side) i->hspeed = -i->hspeed;
      if (y < 0 || y > side) i->vspeed = -i->vspeed;
      i->xprevious = i->x;
      i->yprevious = i->y;
      i->SetPosition(x, y);
    }
  }
};

void BM_CollisionPassTree(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    scene.Move();
    HandleCollision();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollisionPassTree)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CollisionPassEveryPair(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  const size_t n = scene.balls.size();
  for (auto _ : state) {
    scene.Move();
    for (CInstance* i : scene.balls) Instance_EnsureBox(i, false);
    for (size_t a = 0; a < n; ++a)
      for (size_t b = a + 1; b < n; ++b)
        if (Collision_Instance(scene.balls[a], scene.balls[b], true, false)) {
          PerformInstanceEvent(scene.balls[a], scene.balls[b], EV_COLLISION, 0);
          PerformInstanceEvent(scene.balls[b], scene.balls[a], EV_COLLISION, 0);
        }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollisionPassEveryPair)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PlaceMeeting(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  CInstance* probe = scene.room->AddInstance(0, 0, 0, 1);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(0, scene.side);
  int64_t met = 0;
  for (auto _ : state) met += PlaceMeetingCore(probe, 0, pos(rng), pos(rng));
  benchmark::DoNotOptimize(met);
}
BENCHMARK(BM_PlaceMeeting)->Arg(1000)->Arg(10000);

// Lines of sight of a given length from random points in random directions, through the tree.
void BM_CollisionLine(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  const auto length = static_cast<float>(state.range(1));
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(0, scene.side), turn(0, 6.2831853f);
  int64_t met = 0;
  for (auto _ : state) {
    const float x = pos(rng), y = pos(rng), a = turn(rng);
    met += LineQuery(nullptr, x, y, x + length * std::cos(a), y + length * std::sin(a), 0, false, false,
                     nullptr) != nullptr;
  }
  benchmark::DoNotOptimize(met);
}
BENCHMARK(BM_CollisionLine)->ArgsProduct({{1000, 10000}, {64, 512}});

void BM_InstanceNearest(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(0, scene.side);
  for (auto _ : state) benchmark::DoNotOptimize(InstanceNearest(pos(rng), pos(rng), -3));
}
BENCHMARK(BM_InstanceNearest)->Arg(1000)->Arg(10000);

}  // namespace
