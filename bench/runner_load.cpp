// Loading a 100 MB data file (read whole, both chunk passes) against reading its bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "runner/game_load.h"
#include "runner/runner_state.h"
#include "runner/startup.h"
#include "runner/wad_link.h"
#include "world/game_wad.h"
#include "script/compiled_link.h"
#include "wadbuild/chunks.h"

namespace {

std::string makeFile() {
  std::string path = "/tmp/vx_bench_load_" + std::to_string(getpid()) + ".win";
  wadbuild::WadBuilder b;
  wadbuild::Gen8Fields h;
  h.roomOrder = {0};
  wadbuild::writeGen8(b, h);
  std::vector<wadbuild::ObjectDesc> objects(200);
  for (size_t i = 0; i < objects.size(); ++i) objects[i].name = "obj_" + std::to_string(i);
  wadbuild::writeObjt(b, 17, objects);
  std::vector<wadbuild::RoomDesc> rooms(1);
  rooms[0].name = "rm";
  for (int k = 0; k < 2000; ++k) rooms[0].instances.push_back({k, k, k % 200, 100001 + k});
  wadbuild::writeRoom(b, rooms);
  // Bulk data that the loader passes over, as texture and audio data would be.
  b.add("DAFL").zeros(100u << 20);
  auto bytes = b.build();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

void BM_LoadDataFile(benchmark::State& state) {
  std::string path = makeFile();
  for (auto _ : state) {
    Runner_SetGameFile(path);
    RunnerLoadGame();
    GameWad_ReadHeader();
    benchmark::DoNotOptimize(LoadGameData());
    state.PauseTiming();
    Runner_Shutdown();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(100u << 20));
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadDataFile)->Unit(benchmark::kMillisecond);

void BM_ReadBytesOnly(benchmark::State& state) {
  std::string path = makeFile();
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    std::vector<uint8_t> data(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    benchmark::DoNotOptimize(std::fread(data.data(), 1, data.size(), f));
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(100u << 20));
  std::remove(path.c_str());
}
BENCHMARK(BM_ReadBytesOnly)->Unit(benchmark::kMillisecond);

// Linking a chain of N objects whose parents come later in the file. Shared: the root alone
// defines Step, which every object inherits (work linear in N). Distinct: every object defines
// an event of its own, so object i inherits N - i handlers (work linear in what the maps hold).
void linkChain(benchmark::State& state, bool distinct) {
  const int32_t n = int32_t(state.range(0));
  wadbuild::WadBuilder b;
  wadbuild::Gen8Fields h;
  h.roomOrder = {};
  wadbuild::writeGen8(b, h);
  std::vector<wadbuild::ObjectDesc> objects(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    objects[i].name = "obj_" + std::to_string(i);
    objects[i].parent = i + 1 < n ? i + 1 : -1;
    // A collision with itself: object i's own handler, extended over its i descendants.
    if (distinct) objects[i].events = {{4, i, 0}};
  }
  objects[n - 1].events.push_back({3, 0, 0});
  wadbuild::writeObjt(b, 17, objects);
  const auto bytes = b.build();
  for (auto _ : state) {
    GameWad_SetData(std::vector<uint8_t>(bytes));
    WadLink_CompiledCodeLink();
    GameWad_ReadHeader();
    benchmark::DoNotOptimize(LoadGameData());
    state.PauseTiming();
    Runner_Shutdown();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
void BM_LinkChainShared(benchmark::State& state) { linkChain(state, false); }
void BM_LinkChainDistinct(benchmark::State& state) { linkChain(state, true); }
BENCHMARK(BM_LinkChainShared)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkChainDistinct)->Arg(250)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
