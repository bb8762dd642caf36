// Whole runs of the life cycle with the areas installed: an extension package of the data file
// is bound, its init function runs before the first room and its final function at the end, its
// functions answer compiled calls; Steam without a library takes the missing-library path.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "ext/ext_test_support.h"
#include "ext/steam.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "script/function_table.h"
#include "script/method_values.h"
#include "wadbuild/ext_chunks.h"
#include "world/clock_now.h"
#include "world/room_transition.h"

namespace {

using namespace wadbuild;

// The frame hook captures nothing, so it hands its result out through this global. The test sets
// it to -1 before the run, so a hook that never ran can't pass for the expected 42.
double g_calledInRun = 0;

class ExtRun : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    Steam_Reset();
    Neighbours_ResetAll();
    App_InstallAreas();
    // Process id and test name together make the folder, so tests running side by side don't
    // overwrite each other's game file or library.
    dir = std::filesystem::temp_directory_path() /
          ("vx_ext_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    // The copy takes the name that the package's file entry gives and lies beside game.win.
    std::filesystem::copy_file(VX_EXT_FIXTURE, dir / "libreel.so");
    // No file called runner is created; the path serves as the first word of the command line and
    // points into the test's folder.
    Runner_ExecutablePath = (dir / "runner").string();
    Clock_UseManual(true, 1000000);
  }
  void TearDown() override {
    Clock_UseManual(false);
    std::filesystem::remove_all(dir);
    Neighbours_ResetAll();
    Steam_Reset();
    RunnerTest::TearDown();
  }
  // Builds a data file with one room, no code entries and one package. The Steam id is the one
  // thing the tests vary.
  std::vector<uint8_t> game(int32_t steamId) {
    WadBuilder b;
    Gen8Fields h;
    h.roomOrder = {0};
    h.steamId = steamId;
    writeGen8(b, h);
    writeOptn(b, OptnDesc{});
    ExtPackageDesc p;
    p.name = "Reel";
    ExtFileDesc f;
    f.fileName = "libreel.so";
    f.initFunction = "reel_init";
    f.finalFunction = "reel_final";
    auto fn = [](const char* name, const char* external, int32_t id, std::vector<int32_t> types) {
      ExtFunctionDesc d;
      d.name = name, d.externalName = external, d.id = id, d.argumentTypes = std::move(types);
      return d;
    };
    // The first name is the one scripts and the package's init and final entries use, the second
    // is the symbol in the library: reel_init leads to fx_init.
    f.functions = {fn("reel_init", "fx_init", 0, {}), fn("reel_final", "fx_final", 1, {}),
                   fn("reel_add", "fx_add", 2, {2, 2})};
    p.files = {f};
    writeExtn(b, {p});
    std::vector<RoomDesc> rooms(1);
    rooms[0].name = "rm_only";
    writeRoom(b, rooms);
    CodeSection(h.version).writeCode(b, {});
    return b.build();
  }
  int run(const std::vector<uint8_t>& bytes) {
    const std::string path = (dir / "game.win").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Runner_Main reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Runner_CommandLine = "\"" + Runner_ExecutablePath + "\" -game \"" + path + "\"";
    return Runner_Main();
  }
  std::filesystem::path dir;
};

TEST_F(ExtRun, AnExtensionPackageIsBoundAndItsInitAndFinalFunctionsRunOnce) {
  // Our own handle keeps the library (and its counters) alive across the run's load and free.
  void* lib = dlopen((dir / "libreel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr);
  auto get = [&](const char* name) {
    double (*f)();
    void* p = dlsym(lib, name);
    // Copying the bytes avoids a direct cast from an object pointer to a function pointer. The
    // result is valid while lib stays open.
    std::memcpy(&f, &p, sizeof f);
    return f;
  };
  get("fx_reset")();
  g_calledInRun = -1;
  Neighbours_AddStageHook(RunnerStage::Frame, [] {
    int32_t id = -1;
    FunctionId_Resolve("reel_add", &id);
    RValue a = RValue_Real(20), b = RValue_Real(22), r = RValue_Undefined();
    RValue* args[] = {&a, &b};
    Code_CallFunction(nullptr, nullptr, &r, 2, id, args);
    g_calledInRun = r.real;
    // Asks the run to end from within the frame stage; nothing else in the test would stop it.
    Run_RoomChange = kRoomChangeEndGame;
  });
  EXPECT_EQ(run(game(0)), 0) << log;
  EXPECT_EQ(g_calledInRun, 42);
  EXPECT_EQ(get("fx_runs")(), 101);  // one init, one final
  EXPECT_NE(log.find("Not shutting down steam as it is not initialised"), std::string::npos);
  dlclose(lib);
}

TEST_F(ExtRun, SteamWithoutItsLibraryLeavesTheGameRunning) {
  Neighbours_AddStageHook(RunnerStage::Frame, [] { Run_RoomChange = kRoomChangeEndGame; });
  EXPECT_EQ(run(game(480)), 0) << log;
  // The search text stops after "error ", leaving open the reason that follows it in the log.
  EXPECT_NE(log.find("D:ERROR: Failed to load steam_api.dll error "), std::string::npos) << log;
  EXPECT_NE(log.find("D:Failed LoadSteamLib() call: Error loading steam_api.dll\n"), std::string::npos);
  EXPECT_NE(log.find("D:SteamInit failed: Error loading steam_api.dll\n"), std::string::npos);
}

}  // namespace
