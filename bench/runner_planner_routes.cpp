// Planner routes written into a path: a straight linear route of N one-pixel steps and a grid
// route across N cells, each handed to a path asset. The cost of the hand-over grows with N.
#include <benchmark/benchmark.h>

#include "core/value_ops.h"
#include "runner/game_load.h"
#include "runner/startup.h"
#include "runner/wad_link.h"
#include "wadbuild/chunks.h"
#include "world/collision.h"
#include "world/grid_path.h"
#include "world/instance.h"
#include "world/motion_planning.h"
#include "world/motion_planning_install.h"
#include "world/path.h"
#include "world/room.h"

namespace {

struct PlannerRoom {
  PlannerRoom() {
    wadbuild::WadBuilder b;
    wadbuild::writeGen8(b, wadbuild::Gen8Fields{});
    std::vector<wadbuild::ObjectDesc> o(1);
    o[0].name = "obj_planner";
    wadbuild::writeObjt(b, 17, o);
    GameWad_SetData(b.build());
    WadLink_CompiledCodeLink();
    GameWad_ReadHeader();
    LoadGameData();
    room = new CGameRoom;
    SetCurrentRoom(room);
    MotionPlanning_InstallHooks();
    path = PathTable_Add();
  }
  ~PlannerRoom() {
    SetCurrentRoom(nullptr);
    delete room;
    PathTable_Clear();
    GridTable_Free();
    RTree_Reset();
    Runner_Shutdown();
  }
  CGameRoom* room;
  int32_t path;
};

void BM_LinearPathRoute(benchmark::State& state) {
  PlannerRoom r;
  CInstance* inst = r.room->AddInstance(0, 0, 0, 0);
  const auto n = static_cast<float>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(MotionPlan_LinearPath(inst, r.path, n, 0, 1, -3, false));
  state.counters["points"] = static_cast<double>(PathTable_Get(r.path)->PointCount());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LinearPathRoute)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_GridPathRoute(benchmark::State& state) {
  PlannerRoom r;
  const auto cells = static_cast<int32_t>(state.range(0));
  const int32_t grid = Grid_Create(0, 0, cells, 1, 4, 4);
  RValue args[7] = {RValue_Real(grid),          RValue_Real(r.path), RValue_Real(2), RValue_Real(2),
                    RValue_Real(cells * 4 - 2), RValue_Real(2),      RValue_Real(0)};
  RValue result = RValue_Undefined();
  for (auto _ : state) {
    F_MpGridPath(result, nullptr, nullptr, 7, args);
    benchmark::DoNotOptimize(result.real);
  }
  state.counters["points"] = static_cast<double>(PathTable_Get(r.path)->PointCount());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GridPathRoute)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// n one-cell grids made and then destroyed: each create takes the lowest free entry, which must
// not mean a search from entry 0 every time. The time per create of the 8n row should match the
// n row's (flat, not 8x).
void BM_GridCreate(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  GridTable_Free();
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) benchmark::DoNotOptimize(Grid_Create(0, 0, 1, 1, 1, 1));
    state.PauseTiming();
    for (int32_t i = 0; i < n; ++i) Grid_Destroy(i);
    state.ResumeTiming();
  }
  GridTable_Free();
  state.counters["per_create"] =
      benchmark::Counter(double(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GridCreate)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
