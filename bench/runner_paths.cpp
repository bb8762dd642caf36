// Path following: 1,000 instances stepped along a smooth closed path.
#include <benchmark/benchmark.h>

#include <vector>

#include "runner/game_load.h"
#include "runner/startup.h"
#include "runner/wad_link.h"
#include "script/compiled_link.h"
#include "wadbuild/chunks.h"
#include "world/collision.h"
#include "world/instance.h"
#include "world/path.h"
#include "world/path_follow.h"
#include "world/room.h"

namespace {

// Builds a one-object game in memory, loads it and makes a fresh room current, then times
// Instance_AdvancePath over every walker in that room. The data must be set before the link,
// header and load steps that read it. Walkers are started once, outside the timed loop, and are
// not restarted between iterations.
void BM_PathFollowing(benchmark::State& state) {
  wadbuild::WadBuilder b;
  wadbuild::writeGen8(b, wadbuild::Gen8Fields{});
  std::vector<wadbuild::ObjectDesc> o(1);
  o[0].name = "obj_walker";
  wadbuild::writeObjt(b, 17, o);
  GameWad_SetData(b.build());
  WadLink_CompiledCodeLink();
  GameWad_ReadHeader();
  LoadGameData();
  auto* room = new CGameRoom;
  SetCurrentRoom(room);
  const int32_t path = PathTable_Add();
  CMotionPath* p = PathTable_Get(path);
  // Scatters twelve points with fixed arithmetic, so every run has the same path: k = 6 gives (22,
  // 18).
  for (int k = 0; k < 12; ++k)
    p->AddPoint(static_cast<float>((k * 37) % 200), static_cast<float>((k * 53) % 150), 100);
  p->SetKind(1);
  std::vector<CInstance*> walkers;
  for (int k = 0; k < state.range(0); ++k) {
    CInstance* i = room->AddInstance(0, 0, 0, 0);
    // Speeds cycle through 1 to 7, so walker 8 gets 2.
    Instance_StartPath(i, path, 1.0f + static_cast<float>(k % 7), 1, static_cast<float>(k % 360), true, 1);
    walkers.push_back(i);
  }
  for (auto _ : state)
    for (CInstance* i : walkers) benchmark::DoNotOptimize(Instance_AdvancePath(i));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // Cleared before the delete so the current room never points at freed memory.
  SetCurrentRoom(nullptr);
  delete room;
  PathTable_Clear();
  RTree_Reset();
  Runner_Shutdown();
}
BENCHMARK(BM_PathFollowing)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
