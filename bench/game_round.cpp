// The game's round room played back from the recorded round (tests/fixtures/game): CPU time of
// the main thread per frame of the round room (the whole frame step with the draw submission,
// headless, no audio), with p50, p99 and max in microseconds. The goal is under 2 ms a frame at
// 60 steps a second.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "audio/al_device.h"
#include "game/refs.h"
#include "platform/window_system.h"
#include "round_recording.h"
#include "runner/neighbours.h"
#include "runner/runner_state.h"
#include "runner/startup.h"
#include "script/compiled_link.h"
#include "world/clock_now.h"
#include "world/room.h"
#include "world/room_transition.h"

namespace {

std::vector<double> g_micros;
double g_last = -1;
bool g_wasRound = false;

double threadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Between two frame hooks lies exactly one frame (its step, draw and present).
void onFrame() {
  const double now = threadCpuMicros();
  const bool round = CurrentRoomIndex == 2;
  if (round && g_wasRound && g_last >= 0) g_micros.push_back(now - g_last);
  if (g_wasRound && !round) RequestGameEnd();  // the round has faded back to the title
  g_wasRound = round;
  g_last = now;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void BM_RoundFrame(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vx_bench_round_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const char* f : {"data.win", "audiogroup1.dat", "audiogroup2.dat"})
    std::filesystem::copy_file(std::filesystem::path(VX_GAME_DIR) / f, dir / f,
                               std::filesystem::copy_options::overwrite_existing);
  if (!Round_Unpack(std::string(VX_FIXTURES_DIR) + "/" + kRoundRecording, dir / "round.rec")) {
    state.SkipWithError("no recording");
    return;
  }
  App_InstallAreas();
  AudioDevice_ForceNull(true);
  Game_Register();
  Clock_UseManual(true, 1000000);
  game::fixRandomSeed(true, kRoundSeed);
  Neighbours_AddStageHook(RunnerStage::Frame, onFrame);
  for (auto _ : state) {
    g_micros.clear();
    g_last = -1;
    g_wasRound = false;
    Runner_ExecutablePath = (dir / "runner").string();
    Runner_CommandLine = "\"" + Runner_ExecutablePath + "\" -game \"" + (dir / "data.win").string() +
                         "\" -noaudio -playback \"" + (dir / "round.rec").string() + "\"";
    Runner_Main();
  }
  state.counters["frames"] = double(g_micros.size());
  state.counters["p50_us"] = percentile(g_micros, 0.5);
  state.counters["p99_us"] = percentile(g_micros, 0.99);
  state.counters["max_us"] = g_micros.empty() ? 0 : *std::max_element(g_micros.begin(), g_micros.end());
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RoundFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
