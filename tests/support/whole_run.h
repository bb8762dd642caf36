// Whole runs of the real runner over a data file a test builds: every area installed as start-up
// installs them, the test's compiled tables, the manual clock, and a folder of the run's own for
// the data file and whatever the run writes. Teardown resets every area for the next test.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/value_ops.h"
#include "draw/surface.h"
#include "platform/display_state.h"
#include "platform/window_system.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "window/input_state.h"
#include "window/main_window.h"
#include "script/compiled_link.h"
#include "script/function_table.h"
#include "wadbuild/chunks.h"
#include "world/clock_now.h"

class WholeRunTest : public RunnerTest {
 protected:
  explicit WholeRunTest(CompiledTables* tables) : tables_(tables) {}

  void SetUp() override {
    RunnerTest::SetUp();
    App_InstallAreas();
    // One folder a suite and process: test programs may run side by side.
    dir = std::filesystem::temp_directory_path() /
          ("vx_" + std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "_" +
           std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Runner_ExecutablePath = (dir / "runner").string();
    CompiledCode_SetTables(tables_);
    Clock_UseManual(true, 1000000);
  }
  void TearDown() override {
    Clock_UseManual(false);
    std::filesystem::remove_all(dir);
    RunnerTest::TearDown();
    Neighbours_ResetAll();
    WinSys_Shutdown();
    // The installed areas' hooks into the window layer (gamepads, virtual buttons, the room's
    // views for the mouse) stay for the process once installed; cases after this one run the
    // window layer without them.
    Input_Hooks = InputHooks{};
    Window_DeviceHooks = WindowDeviceHooks{};
    RoomView_Hooks = RoomViewHooks{};
    Screen_Hooks.letterbox = nullptr;
    Screen_Hooks.roomToWindow = nullptr;
  }

  // The bytes as the run's data file, which later runs name with -game.
  void writeGame(const std::vector<uint8_t>& bytes) {
    game = (dir / "game.win").string();
    std::ofstream(game, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  // One run of the life cycle over the data file, with options after -game; its exit code.
  int run(const std::string& options = "") {
    Runner_CommandLine =
        "\"" + Runner_ExecutablePath + "\" -game \"" + game + "\"" + (options.empty() ? "" : " " + options);
    return Runner_Main();
  }

  std::filesystem::path dir;
  std::string game;

 private:
  CompiledTables* tables_;
};

// One code entry a compiled entry, under its name and in the table's order, so that the data
// file's events run the test's handlers.
inline void WholeRun_WriteCode(wadbuild::WadBuilder& b, uint8_t version, const CompiledTables& tables) {
  std::vector<wadbuild::CodeEntryDesc> code;
  for (int32_t i = 0; i < tables.entryCount; ++i) code.push_back({tables.table[i].name, {}, {}, {}});
  wadbuild::CodeSection(version).writeCode(b, code);
}

// The header (first room 0, ids up to 100010) and default options; the header as written.
inline wadbuild::Gen8Fields WholeRun_WriteHeader(wadbuild::WadBuilder& b, wadbuild::Gen8Fields header = {}) {
  header.roomOrder = {0};
  header.lastInstanceId = 100010;
  wadbuild::writeGen8(b, header);
  wadbuild::writeOptn(b, wadbuild::OptnDesc{});
  return header;
}

// One object with the given events and its one instance (id 100001) at (x, y) on the
// "Instances" layer of one room, rm_pond; room gives the room's other fields.
inline void WholeRun_WriteObjectRoom(wadbuild::WadBuilder& b, uint8_t version, const std::string& object,
                                     std::vector<wadbuild::ObjectEventDesc> events, int32_t x, int32_t y,
                                     wadbuild::RoomDesc room = {}) {
  std::vector<wadbuild::ObjectDesc> objects(1);
  objects[0].name = object;
  objects[0].events = std::move(events);
  wadbuild::writeObjt(b, version, objects);
  room.name = "rm_pond";
  room.instances = {{x, y, 0, 100001}};
  room.layers = {{"Instances", 1, 2, 0, {100001}}};
  wadbuild::writeRoom(b, {room});
}

// The whole data file of a one-object game: header and options, the object and its room, and
// the tables' code entries.
inline std::vector<uint8_t> WholeRun_OneObjectGame(const std::string& object,
                                                   std::vector<wadbuild::ObjectEventDesc> events, int32_t x,
                                                   int32_t y, const CompiledTables& tables,
                                                   wadbuild::Gen8Fields header = {},
                                                   wadbuild::RoomDesc room = {}) {
  wadbuild::WadBuilder b;
  header = WholeRun_WriteHeader(b, header);
  WholeRun_WriteObjectRoom(b, header.version, object, std::move(events), x, y, std::move(room));
  WholeRun_WriteCode(b, header.version, tables);
  return b.build();
}

// A built-in called from a test's event handler, as compiled code calls it; the arguments are
// released, the result is the caller's.
inline RValue Builtin_Call(const FunctionRef& ref, VXObjectBase* self, std::vector<RValue> args = {}) {
  std::vector<RValue*> ptrs;
  for (RValue& v : args) ptrs.push_back(&v);
  RValue result = RValue_Undefined();
  FunctionTable_Call(self, self, &result, int32_t(args.size()), ref.id, ptrs.data());
  for (RValue& v : args) RValue_Release(&v);
  return result;
}
inline void Builtin_Do(const FunctionRef& ref, VXObjectBase* self, std::vector<RValue> args = {}) {
  RValue r = Builtin_Call(ref, self, std::move(args));
  RValue_Release(&r);
}
// A numeric result as a double; any other result reads as -1, so that a failing call shows in
// the test's checks instead of raising an error inside the run.
inline double Builtin_Real(const FunctionRef& ref, VXObjectBase* self, std::vector<RValue> args = {}) {
  RValue r = Builtin_Call(ref, self, std::move(args));
  const uint32_t kind = r.kind & KIND_MASK;
  const bool number = kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64;
  const double d = number ? RValue_ToReal(&r) : -1;
  RValue_Release(&r);
  return d;
}
