// Loading the achievement cache at start-up: 20 and 2,000 queued records read back from the save
// area. The cost should grow with the records, not with their square.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "ext/social.h"
#include "platform/sandbox.h"
#include "platform/save_area.h"

namespace {

const char* kCache = "playerachievementcache.dat";

std::string cacheOf(int64_t records) {
  std::string out;
  for (int64_t i = 0; i < records; ++i) {
    const std::string name = "achievement_" + std::to_string(i);
    const uint32_t kind = 1, value = uint32_t(i);
    for (int b = 0; b < 4; ++b) out.push_back(char(kind >> (8 * b)));
    out += name;
    out.push_back('\0');
    for (int b = 0; b < 4; ++b) out.push_back(char(value >> (8 * b)));
  }
  return out;
}

void BM_LoadAchievementCache(benchmark::State& state) {
  SaveArea_SetGameName("bench_achievement_cache");
  Sandbox_Reset();
  Social_SetBackEnd({});
  const std::string bytes = cacheOf(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Social_Reset();
    LoadSave_WriteSaveFile(kCache, bytes.data(), bytes.size());
    state.ResumeTiming();
    Social_LoadAchievementCache();
    benchmark::DoNotOptimize(SocialQueue.count);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  Social_Reset();
  LoadSave_DeleteSaveFile(kCache);
}
BENCHMARK(BM_LoadAchievementCache)->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
