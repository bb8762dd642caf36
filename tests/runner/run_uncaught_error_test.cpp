// Whole runs whose game code raises a script error that nothing catches: the report, the exit
// code, the game's own unhandled-exception handler, and a clean end of the pass.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/console.h"
#include "core/error_display.h"
#include "core/runtime_error.h"
#include "runner/runner_fixture.h"
#include "script/function_table.h"
#include "script/language_helpers.h"
#include "script/variable_names.h"
#include "support/whole_run.h"
#include "world/clock_now.h"
#include "world/instance.h"
#include "support/recording_console.h"

namespace {

using namespace wadbuild;

bool g_setHandler = false;
bool g_failInStep = false;
int g_handlerRuns = 0;
int g_steps = 0;
int g_endEvents = 0;  // Room End, Game End and Clean Up: none may run after the report
std::string g_handlerMessage;

FunctionRef g_setHandlerRef{"exception_unhandled_handler", 0};

RValue* create(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  if (g_setHandler) {
    RValue script{};
    script.kind = VALUE_REAL;
    script.real = 100000;  // the first script of the data file
    RValue* args[] = {&script};
    RValue out{};
    out.kind = VALUE_UNDEFINED;
    FunctionTable_Call(self, self, &out, 1, g_setHandlerRef.id, args);
  }
  if (!g_failInStep) Runtime_FatalError("the line snapped");
  return result;
}

RValue* step(VXObjectBase*, VXObjectBase*, RValue* result, int32_t, RValue**) {
  if (++g_steps == 2) Runtime_FatalError("the reel jammed");
  return result;
}

RValue* onUnhandled(VXObjectBase*, VXObjectBase*, RValue* result, int32_t argc, RValue** args) {
  ++g_handlerRuns;
  if (argc > 0 && args[0]->Kind() == VALUE_OBJECT) {
    RValue* message = args[0]->obj->FindMemberById(VarName_Find("message"));
    if (message != nullptr && message->Kind() == VALUE_STRING) g_handlerMessage = message->str->text;
  }
  result->kind = VALUE_REAL;
  result->flags = 0;
  result->real = 7;
  return result;
}

RValue* ending(VXObjectBase*, VXObjectBase*, RValue* result, int32_t, RValue**) {
  ++g_endEvents;
  return result;
}

FunctionRef g_ids[6];
CompiledEntry g_table[] = {
    {"ars_Object_obj_fish_Create_0", create, &g_ids[0]},
    {"ars_Object_obj_fish_Step_0", step, &g_ids[1]},
    {"ars_Script_on_unhandled", onUnhandled, &g_ids[2]},
    {"ars_Object_obj_fish_Other_5", ending, &g_ids[3]},
    {"ars_Object_obj_fish_Other_3", ending, &g_ids[4]},
    {"ars_Object_obj_fish_CleanUp_0", ending, &g_ids[5]},
};
FunctionRef* g_functions[] = {&g_setHandlerRef, nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables{0, 0, 6, g_variables, g_functions, g_table};

std::vector<uint8_t> gameFile() {
  WadBuilder b;
  const Gen8Fields h = WholeRun_WriteHeader(b);
  writeScpt(b, {{"on_unhandled", 2}});
  WholeRun_WriteObjectRoom(b, h.version, "obj_fish", {{0, 0, 0}, {3, 0, 1}, {7, 5, 3}, {7, 3, 4}, {12, 0, 5}},
                           10, 10);
  WholeRun_WriteCode(b, h.version, g_tables);
  return b.build();
}

class RunUncaughtError : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    g_setHandler = false;
    g_failInStep = false;
    g_handlerRuns = 0;
    g_steps = 0;
    g_endEvents = 0;
    g_handlerMessage.clear();
    RuntimeError_ResetState();
    ErrorsSuppressed = false;
    savedConsole_ = ReleaseConsole;
    ReleaseConsole = &console_;
    dir_ = std::filesystem::temp_directory_path() /
           ("vx_uncaught_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    Runner_ExecutablePath = (dir_ / "runner").string();
    CompiledCode_SetTables(&g_tables);
    Clock_UseManual(true, 1000000);
  }
  void TearDown() override {
    Clock_UseManual(false);
    ReleaseConsole = savedConsole_;
    RuntimeError_ResetState();
    ErrorsSuppressed = false;
    std::filesystem::remove_all(dir_);
    RunnerTest::TearDown();
  }
  int run(const std::string& options) {
    std::string path = (dir_ / "game.win").string();
    const std::vector<uint8_t> bytes = gameFile();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Runner_CommandLine = "\"" + Runner_ExecutablePath + "\" " + options + " -game \"" + path + "\"";
    return Runner_Main();
  }
  bool consoleHas(const std::string& s) const { return console_.text_.find(s) != std::string::npos; }

  RecordingConsole console_;
  tagIConsole* savedConsole_ = nullptr;
  std::filesystem::path dir_;
};

TEST_F(RunUncaughtError, AnErrorInACreateEventEndsWithExitCodeOneAndTheReport) {
  EXPECT_EQ(run("-noerrors"), 1);
  EXPECT_TRUE(consoleHas("ERROR!!! :: " + std::string(92, '#') + "\n")) << console_.text_;
  EXPECT_TRUE(consoleHas("the line snapped")) << console_.text_;
  EXPECT_EQ(g_handlerRuns, 0);
  EXPECT_EQ(g_steps, 0);
  EXPECT_TRUE(RuntimeError_State().aborting);
  EXPECT_TRUE(RuntimeError_State().errorShown);
  EXPECT_EQ(g_endEvents, 0);
  // The pass still ends through the shutdown: no instance of the game is left.
  EXPECT_EQ(InstanceIdMap::Find(100001), nullptr);
}

TEST_F(RunUncaughtError, AnErrorInTheMainLoopStopsItWithExitCodeOne) {
  g_failInStep = true;
  EXPECT_EQ(run("-noerrors"), 1);
  EXPECT_EQ(g_steps, 2);
  EXPECT_TRUE(consoleHas("the reel jammed")) << console_.text_;
  EXPECT_EQ(g_endEvents, 0);
  EXPECT_EQ(InstanceIdMap::Find(100001), nullptr);
}

TEST_F(RunUncaughtError, TheGamesHandlerDecidesTheExitCodeAndNothingIsReported) {
  g_setHandler = true;
  EXPECT_EQ(run("-noerrors"), 7);
  EXPECT_EQ(g_handlerRuns, 1);
  EXPECT_NE(g_handlerMessage.find("the line snapped"), std::string::npos) << g_handlerMessage;
  EXPECT_FALSE(consoleHas("ERROR!!!")) << console_.text_;
  EXPECT_FALSE(RuntimeError_State().errorShown);
  // The handler belonged to that game: the next one starts without it.
  EXPECT_EQ(Exception_UnhandledHandler.Kind(), uint32_t(VALUE_UNSET));
}

TEST_F(RunUncaughtError, AnErrorEndsTheProcessSoTheExitGameDoesNotRun) {
  std::string other = (dir_ / "other.win").string();
  EXPECT_EQ(run("-noerrors -exit \"" + other + "\""), 1);
  EXPECT_FALSE(logHas("RunnerLoadGame: " + other));
  EXPECT_FALSE(Runner_RestartPending);
}

TEST_F(RunUncaughtError, HeadlessReportsOnTheConsoleWithoutTheDialog) {
  EXPECT_EQ(run("-headless"), 1);
  EXPECT_TRUE(consoleHas("the line snapped")) << console_.text_;
}

}  // namespace
