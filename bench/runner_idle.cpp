// A waiting game: the real frame loop of one empty room at 60 frames a second for a few seconds.
// Reports the process's CPU time per wall second (the main thread and the rest apart) and how
// late each frame's wait ended against its deadline (p50, p99, max in microseconds).
//   idle_runner: the game loop with no area above it (the wait and the collector's worker only)
//   idle_all_areas: every area installed (dummy window, headless GL, null audio device)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/app.h"
#include "audio/al_device.h"
#include "platform/window_system.h"
#include "runner/command_line.h"
#include "runner/frame_loop.h"
#include "runner/game_load.h"
#include "runner/neighbours.h"
#include "runner/runner_state.h"
#include "runner/startup.h"
#include "script/compiled_link.h"
#include "wadbuild/chunks.h"
#include "world/room_transition.h"
#include "world/runner_log.h"
#include "support/cpu_clock.h"

namespace {

constexpr int kFrames = 240;  // 4 s at 60 frames a second

std::vector<int64_t> g_late;
int g_frame = 0;

void onFrame() {
  const FrameLoopState& loop = FrameLoop();
  // The wait began at the frame's start (nothing runs between) and ended at lastFrameEnd.
  if (g_frame > 2) g_late.push_back(loop.lastFrameEnd - loop.frameStart - loop.wait);
  if (++g_frame >= kFrames) RequestGameEnd();
}

std::vector<uint8_t> emptyGame() {
  using namespace wadbuild;
  WadBuilder b;
  Gen8Fields h;
  h.roomOrder = {0};
  writeGen8(b, h);
  writeOptn(b, OptnDesc{});
  std::vector<RoomDesc> rooms(1);
  rooms[0].name = "rm_empty";
  writeRoom(b, rooms);
  CodeSection(h.version).writeCode(b, {});
  return b.build();
}

void runIdle(benchmark::State& state, bool allAreas) {
  const auto dir = std::filesystem::temp_directory_path() / ("vx_bench_idle_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string game = (dir / "game.win").string();
  const std::vector<uint8_t> bytes = emptyGame();
  std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  std::string log;
  RunnerLog_Capture(&log);
  for (auto _ : state) {
    Neighbours_ResetAll();
    if (allAreas) {
      App_InstallAreas();
      AudioDevice_ForceNull(true);
    }
    Neighbours_AddStageHook(RunnerStage::Frame, onFrame);
    Runner_Options() = CommandLineOptions{};
    Runner_ClearGameFile();
    Runner_ExecutablePath = (dir / "runner").string();
    Runner_CommandLine = "\"" + Runner_ExecutablePath + "\" -game \"" + game + "\"";
    g_late.clear();
    g_frame = 0;
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = Bench_ProcessCpuSeconds(), main0 = Bench_ThreadCpuSeconds();
    const int code = Runner_Main();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = Bench_ProcessCpuSeconds() - cpu0, mainCpu = Bench_ThreadCpuSeconds() - main0;
    Runner_Shutdown();
    if (code != 0 || g_late.empty()) {
      state.SkipWithError("the run failed");
      break;
    }
    std::sort(g_late.begin(), g_late.end());
    const auto at = [](double q) { return static_cast<double>(g_late[static_cast<size_t>(q * double(g_late.size() - 1))]); };
    state.counters["cpu_per_wall"] = cpu / wall;
    state.counters["main_cpu_per_wall"] = mainCpu / wall;
    state.counters["other_cpu_per_wall"] = (cpu - mainCpu) / wall;
    state.counters["late_p50_us"] = at(0.5);
    state.counters["late_p99_us"] = at(0.99);
    state.counters["late_max_us"] = static_cast<double>(g_late.back());
    state.counters["fps"] = static_cast<double>(g_frame) / wall;
    state.SetIterationTime(wall);
  }
  RunnerLog_Capture(nullptr);
  Neighbours_ResetAll();
  if (allAreas) {
    WinSys_Shutdown();
    AudioDevice_ForceNull(false);
  }
  std::filesystem::remove_all(dir);
}

void BM_IdleRunner(benchmark::State& state) { runIdle(state, false); }
void BM_IdleAllAreas(benchmark::State& state) { runIdle(state, true); }
BENCHMARK(BM_IdleRunner)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleAllAreas)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
