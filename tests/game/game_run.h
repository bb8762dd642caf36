// Runs the game's own data file (built by game_data) headless, with the null audio device and a
// manual clock, and calls a probe once per frame; the probe ends the run by returning true.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "audio/al_device.h"
#include "core/value_ops.h"
#include "game/refs.h"
#include "gfx/device_texture.h"
#include "platform/window_system.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "script/function_table.h"
#include "script/global_vars.h"
#include "script/variable_access.h"
#include "world/clock_now.h"

class GameRun : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    App_InstallAreas();
    AudioDevice_ForceNull(true);
    Game_Register();
    Clock_UseManual(true, 1000000);
    dir = std::filesystem::temp_directory_path() / ("vx_game_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // A save area of this process's own, emptied with the run's folder: ctest runs cases side by
    // side, and a whole-program run takes them one after another in one process.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    keptXdg_ = true;
    hadXdg_ = xdg != nullptr;
    xdg_ = xdg ? xdg : "";
    setenv("XDG_DATA_HOME", (dir / "save-area").c_str(), 1);
    for (const char* f : {"data.win", "audiogroup1.dat", "audiogroup2.dat"})
      std::filesystem::copy_file(std::filesystem::path(VX_GAME_DIR) / f, dir / f,
                                 std::filesystem::copy_options::overwrite_existing);
    Runner_ExecutablePath = (dir / "runner").string();
    probe_ = nullptr;
    frame_ = 0;
    Neighbours_AddStageHook(RunnerStage::Frame, onFrame);
  }
  void TearDown() override {
    if (keptXdg_) hadXdg_ ? setenv("XDG_DATA_HOME", xdg_.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    keptXdg_ = false;
    if (dir.empty()) return;  // skipped
    Clock_UseManual(false);
    std::filesystem::remove_all(dir);
    RunnerTest::TearDown();
    Neighbours_ResetAll();
    WinSys_Shutdown();
    AudioDevice_ForceNull(false);
  }
  // Runs until the probe says done (or limit frames, a failure).
  void run(std::function<bool(int frame)> probe, const std::string& args = "", int limit = 2000) {
    probe_ = std::move(probe);
    limit_ = limit;
    Runner_CommandLine =
        "\"" + Runner_ExecutablePath + "\" -game \"" + (dir / "data.win").string() + "\" " + args;
    EXPECT_EQ(Runner_Main(), 0);
    EXPECT_LT(frame_, limit_) << "the probe never finished";
  }

 public:
  static RValue callBuiltin(const char* name, std::initializer_list<double> args) {
    int32_t id = -1;
    FunctionId_Resolve(name, &id);
    RValue values[8];
    RValue* ptrs[8];
    int32_t n = 0;
    for (double d : args) {
      values[n] = RValue_Real(d);
      ptrs[n] = &values[n];
      ++n;
    }
    RValue out = RValue_Undefined();
    if (id >= 0) FunctionTable_Call(GlobalObject, GlobalObject, &out, n, id, ptrs);
    return out;
  }
  static double real(const char* name, std::initializer_list<double> args) {
    RValue r = callBuiltin(name, args);
    const double d = RValue_ToReal(&r);
    RValue_Release(&r);
    return d;
  }
  static int instances(int object) { return int(real("instance_number", {double(object)})); }
  // The picture last shown, as a hash of its pixels (0 before there is one).
  static uint64_t shownHash() {
    if (!FrameTarget) return 0;
    std::vector<uint32_t> px(size_t(FrameTarget->width) * size_t(FrameTarget->height));
    if (!DeviceTexture_ReadPixels(FrameTarget, 0, 0, FrameTarget->width, FrameTarget->height, px.data())) return 0;
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : px) h = (h ^ p) * 1099511628211ull;
    return h;
  }
  static double global(const VariableRef& v) {
    RValue r = RValue_Unset();
    GlobalVar_Get(v.id, ARRAY_INDEX_NONE, &r, false, false);
    const double d = RValue_ToReal(&r);
    RValue_Release(&r);
    return d;
  }
  // A variable of the first instance of an object.
  static double instanceVar(int object, const VariableRef& v) {
    RValue r = RValue_Unset();
    if (VXObjectBase* inst = Instance_FirstOfTarget(object))
      Var_Get(inst, v.id, ARRAY_INDEX_NONE, &r, false, false);
    const double d = RValue_ToReal(&r);
    RValue_Release(&r);
    return d;
  }

 protected:
  std::filesystem::path dir;

 private:
  bool keptXdg_ = false, hadXdg_ = false;
  std::string xdg_;
  static void onFrame() {
    ++frame_;
    if (!probe_ || frame_ >= limit_ || probe_(frame_)) {
      probe_ = nullptr;
      RValue r = callBuiltin("game_end", {});
      RValue_Release(&r);
    }
  }
  static inline std::function<bool(int)> probe_;
  static inline int frame_ = 0;
  static inline int limit_ = 2000;
};
