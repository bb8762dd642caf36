// The game's round room played back from the recorded round (tests/fixtures/game): CPU time of
// the main thread per frame of the round room (the whole frame step with the draw submission,
// headless, no audio), with p50, p99 and max in microseconds. The goal is under 2 ms a frame at
// 60 steps a second. The pass benchmarks give what the device does in a frame of the title and
// of the round, averaged over the room's frames: target switches, draw calls, clears, copies,
// flushes, read-backs, finishes and pixels filled (cleared and copied area plus the fragments
// shaded, counted by an occlusion query). Headless, so the copy onto a window is not among them.
#include <benchmark/benchmark.h>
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
#include "gfx/display.h"
#include "gfx/gpu.h"
#include "platform/window_system.h"
#include "round_recording.h"
#include "runner/neighbours.h"
#include "runner/runner_state.h"
#include "runner/startup.h"
#include "script/compiled_link.h"
#include "world/clock_now.h"
#include "world/room.h"
#include "world/room_transition.h"
#include "support/cpu_clock.h"

namespace {

std::vector<double> g_micros;
double g_last = -1;
bool g_wasRound = false;

// The real-time title: frames shown and when the run ends (steady clock seconds, 0 off).
int32_t g_titleFrames = 0;
double g_titleEnd = 0;

// The pass counts: the room whose frames are summed, and for how many frames (-1 all of them).
int32_t g_countRoom = 2;
int32_t g_countFrames = -1;
GpuPassCounts g_sum;
int32_t g_counted = 0;

// Between two frame hooks lies exactly one frame (its step, draw and present).
void onFrame() {
  const double now = Bench_ThreadCpuSeconds() * 1e6;
  if (g_titleEnd > 0) {
    if (CurrentRoomIndex == 0) ++g_titleFrames;
    if (Bench_SteadySeconds() >= g_titleEnd) RequestGameEnd();
    return;
  }
  if (CurrentRoomIndex == g_countRoom) {
    const GpuPassCounts& c = Display_LastFrameCounts();
    g_sum.targetSwitches += c.targetSwitches;
    g_sum.draws += c.draws;
    g_sum.clears += c.clears;
    g_sum.copies += c.copies;
    g_sum.flushes += c.flushes;
    g_sum.readBacks += c.readBacks;
    g_sum.finishes += c.finishes;
    g_sum.pixelsFilled += c.pixelsFilled;
    g_sum.framesReused += c.framesReused;
    g_sum.framesPartlyRun += c.framesPartlyRun;
    g_sum.framesRunWhereChanged += c.framesRunWhereChanged;
    g_sum.copiesKept += c.copiesKept;
    g_sum.keptRestored += c.keptRestored;
    if (++g_counted == g_countFrames) RequestGameEnd();
  }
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

std::filesystem::path GameDir() {
  return std::filesystem::temp_directory_path() / ("vx_bench_round_" + std::to_string(getpid()));
}

bool SetUpGame(benchmark::State& state) {
  const std::filesystem::path dir = GameDir();
  std::filesystem::create_directories(dir);
  for (const char* f : {"data.win", "audiogroup1.dat", "audiogroup2.dat"})
    std::filesystem::copy_file(std::filesystem::path(VX_GAME_DIR) / f, dir / f,
                               std::filesystem::copy_options::overwrite_existing);
  if (!Round_Unpack(std::string(VX_FIXTURES_DIR) + "/" + kRoundRecording, dir / "round.rec")) {
    state.SkipWithError("no recording");
    return false;
  }
  static bool installed = false;
  if (!installed) {
    App_InstallAreas();
    AudioDevice_ForceNull(true);
    Game_Register();
    Clock_UseManual(true, 1000000);
    Neighbours_AddStageHook(RunnerStage::Frame, onFrame);
    installed = true;
  }
  game::fixRandomSeed(true, kRoundSeed);
  return true;
}

void RunGame(bool playback) {
  const std::filesystem::path dir = GameDir();
  g_micros.clear();
  g_last = -1;
  g_wasRound = false;
  Runner_ExecutablePath = (dir / "runner").string();
  Runner_CommandLine =
      "\"" + Runner_ExecutablePath + "\" -game \"" + (dir / "data.win").string() + "\" -noaudio";
  if (playback) Runner_CommandLine += " -playback \"" + (dir / "round.rec").string() + "\"";
  Runner_Main();
}

void BM_RoundFrame(benchmark::State& state) {
  if (!SetUpGame(state)) return;
  g_countRoom = -1;
  for (auto _ : state) RunGame(true);
  const std::filesystem::path dir = GameDir();
  state.counters["frames"] = double(g_micros.size());
  state.counters["p50_us"] = percentile(g_micros, 0.5);
  state.counters["p99_us"] = percentile(g_micros, 0.99);
  state.counters["max_us"] = g_micros.empty() ? 0 : *std::max_element(g_micros.begin(), g_micros.end());
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RoundFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// The title at its own pace on the real clock for 10 seconds: frames a second and process CPU
// per wall second (the main thread and every rasteriser thread).
void BM_TitleRealTime(benchmark::State& state) {
  if (!SetUpGame(state)) return;
  g_countRoom = -1;
  Clock_UseManual(false);
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    g_titleFrames = 0;
    const double cpu0 = Bench_ProcessCpuSeconds(), wall0 = Bench_SteadySeconds();
    g_titleEnd = wall0 + 10;
    RunGame(false);
    cpu = Bench_ProcessCpuSeconds() - cpu0, wall = Bench_SteadySeconds() - wall0;
  }
  g_titleEnd = 0;
  Clock_UseManual(true, 1000000);
  state.counters["fps"] = double(g_titleFrames) / wall;
  state.counters["cpu_per_wall"] = cpu / wall;
  std::filesystem::remove_all(GameDir());
}
BENCHMARK(BM_TitleRealTime)->Iterations(1)->Unit(benchmark::kMillisecond);

// Room 0 is the title (300 frames of it), room 2 the round.
void BM_Passes(benchmark::State& state) {
  if (!SetUpGame(state)) return;
  const bool title = state.range(0) == 0;
  g_countRoom = title ? 0 : 2;
  g_countFrames = title ? 300 : -1;
  g_sum = GpuPassCounts{};
  g_counted = 0;
  Gpu_CountFragments(true);
  for (auto _ : state) RunGame(!title);
  Gpu_CountFragments(false);
  const double n = g_counted > 0 ? double(g_counted) : 1;
  state.counters["frames"] = double(g_counted);
  state.counters["switches"] = g_sum.targetSwitches / n;
  state.counters["draws"] = g_sum.draws / n;
  state.counters["clears"] = g_sum.clears / n;
  state.counters["copies"] = g_sum.copies / n;
  state.counters["flushes"] = g_sum.flushes / n;
  state.counters["readbacks"] = g_sum.readBacks / n;
  state.counters["finishes"] = g_sum.finishes / n;
  state.counters["kpixels"] = double(g_sum.pixelsFilled) / n / 1000;
  // The share of frames shown again unrun, run from where they part, run where they changed.
  state.counters["reused"] = g_sum.framesReused / n;
  state.counters["partly"] = g_sum.framesPartlyRun / n;
  state.counters["where_changed"] = g_sum.framesRunWhereChanged / n;
  // Targets copied where frames part, and taken back from such a copy, per frame.
  state.counters["kept"] = g_sum.copiesKept / n;
  state.counters["restored"] = g_sum.keptRestored / n;
  g_countRoom = -1;
  g_countFrames = -1;
  std::filesystem::remove_all(GameDir());
}
BENCHMARK(BM_Passes)->ArgName("room")->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
