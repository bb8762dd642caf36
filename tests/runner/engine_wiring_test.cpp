#include "runner/engine_wiring.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error_display.h"
#include "core/gc.h"
#include "core/gc_worker.h"
#include "core/memory_manager.h"
#include "core/object_hooks.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/buffer_async.h"
#include "data/buffer_table.h"
#include "data/data_files.h"
#include "data/ds_interface.h"
#include "platform/crash_report.h"
#include "platform/save_area.h"
#include "runner/game_setup.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "script/builtin_variables.h"
#include "script/builtin_vars_registry.h"
#include "script/builtins_highscore.h"
#include "script/builtins_rows.h"
#include "script/code_entry.h"
#include "script/function_table.h"
#include "script/gc_builtins.h"
#include "script/variable_names.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/room.h"

namespace {

namespace fs = std::filesystem;
using namespace wadbuild;

std::vector<uint8_t> tinyGame() {
  WadBuilder b;
  Gen8Fields h = DefaultHeader();
  h.gameName = "wiring_game";
  writeGen8(b, h);
  writeOptn(b, OptnDesc{});
  return b.build();
}

class EngineWiring : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    const char* old = std::getenv("XDG_DATA_HOME");
    savedXdg_ = old ? std::optional<std::string>(old) : std::nullopt;
    home_ = fs::temp_directory_path() / ("engine_wiring_" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    setenv("XDG_DATA_HOME", home_.c_str(), 1);
    savedSettings_ = RuntimeError_Settings();
    savedOom_ = MemMgr_GetOutOfMemoryCallback();
    savedNameHooks_ = Object_NameHooks;
    HighScore_Reset();
  }
  void TearDown() override {
    // The worker would change how later tests in this program free their objects.
    GC_StopThread();
    GC_SetBirthGeneration(0);
    Builtin_ClearProvided();
    BuiltinVar_ClearProvided();
    HighScore_Reset();
    RuntimeError_Settings() = savedSettings_;
    MemMgr_SetOutOfMemoryCallback(savedOom_);
    // With the runtime's hooks the names went to the variable-name tables.
    Object_NameHooks = savedNameHooks_;
    VarName_Reset();
    if (savedXdg_)
      setenv("XDG_DATA_HOME", savedXdg_->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    fs::remove_all(home_);
    RunnerTest::TearDown();
  }

  // Start-up as the runner does it around the header pass and the chunks.
  void startUp(const CommandLineOptions& options = CommandLineOptions{}) {
    EngineWiring_InitSubsystems(options);
    EngineWiring_ProvideBuiltins();
    ASSERT_TRUE(load(tinyGame()));
    EngineWiring_AfterHeader(GameHeader().gameName.c_str(), GameHeader().scriptObjectLibrary(),
                             (home_ / "data.win").c_str());
    // The header pass registers the families right after the header hand-over.
    FunctionTable_Free();
    InitARSFunctions();
    EngineWiring_RegisterAfterBuffers();
    EngineWiring_AfterChunks(Runner_SleepMargin(), GameOptions().allErrorsFatal);
  }

  static BuiltinFunction implementationOf(const char* name) {
    int32_t id = -1;
    if (!FunctionId_Resolve(name, &id) || id < 0) return nullptr;
    BuiltinFunction fn = nullptr;
    FunctionTable_Get(id, nullptr, &fn, nullptr);
    return fn;
  }

  static RValue call(const char* name, std::vector<RValue> args) {
    int32_t id = -1;
    EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
    std::vector<RValue*> ptrs;
    for (RValue& a : args) ptrs.push_back(&a);
    RValue result = RValue_Undefined();
    FunctionTable_Call(GlobalObject, GlobalObject, &result, static_cast<int32_t>(args.size()), id,
                       ptrs.data());
    return result;
  }

  fs::path home_;
  std::optional<std::string> savedXdg_;
  ErrorDisplaySettings savedSettings_;
  MemMgr_OutOfMemoryFn savedOom_ = nullptr;
  ObjectNameHooks savedNameHooks_{};
};

TEST_F(EngineWiring, HandedOverBuiltinsReachTheirImplementations) {
  startUp();
  // One name per hand-over, and every collector row of the math and misc families.
  const char* names[] = {
      "gc_collect",
      "gc_enable",
      "gc_is_enabled",
      "gc_get_stats",
      "gc_target_frame_time",
      "gc_get_target_frame_time",
      "weak_ref_create",
      "weak_ref_alive",
      "weak_ref_any_alive",
      "typeof",
      "vxAsm",
      "method",
      "method_get_index",
      "method_get_self",
      "path_add",
      "object_exists",
      "mp_grid_create",
      "array_length",
      "json_encode",
      "json_parse",
  };
  for (const char* name : names) {
    BuiltinFunction fn = implementationOf(name);
    EXPECT_NE(fn, nullptr) << name << " is not registered";
    EXPECT_NE(fn, F_BuiltinNotAvailable) << name << " kept the stand-in";
  }
  // No family lists these rows yet; they wait, handed over, for the one that will.
  for (const char* name : {"sha1_string_utf8", "md5_string_utf8", "highscore_add", "highscore_value"})
    EXPECT_NE(Builtin_Provided(name), nullptr) << name;
  // And they do their work.
  RValue abc;
  RValue_InitCString(&abc, "abc");
  RValue digest = RValue_Undefined();
  Builtin_Provided("sha1_string_utf8")(digest, GlobalObject, GlobalObject, 1, &abc);
  ASSERT_EQ(digest.Kind(), VALUE_STRING);
  EXPECT_STREQ(digest.str->text, "a9993e364706816aba3e25717850c26c9cd0d89d");
  RValue score[2] = {abc, RValue_Real(77)};
  RValue added = RValue_Undefined();
  Builtin_Provided("highscore_add")(added, GlobalObject, GlobalObject, 2, score);
  EXPECT_EQ(HighScore_Value(1), 77);
  EXPECT_STREQ(HighScore_Name(1), "abc");
  for (RValue* v : {&abc, &digest, &added}) RValue_Release(v);
  EngineWiring_Shutdown();
}

TEST_F(EngineWiring, WeakReferencesWorkThroughTheTable) {
  startUp();
  RValue ref = call("weak_ref_create", {RValue_Object(GlobalObject)});
  ASSERT_EQ(ref.Kind(), VALUE_OBJECT);
  EXPECT_EQ(ref.obj->objectKind, OBJECT_KIND_WEAKREF);
  RValue alive = call("weak_ref_alive", {ref});
  EXPECT_TRUE(RValue_ArgBool(&alive, 0));
  RValue kind = call("typeof", {ref});
  ASSERT_EQ(kind.Kind(), VALUE_STRING);
  EXPECT_STREQ(kind.str->text, "struct");
  RValue_Release(&kind);
  EngineWiring_Shutdown();
}

TEST_F(EngineWiring, HeaderAndOptionsReachTheirModules) {
  CommandLineOptions options;
  options.headless = true;
  options.showErrors = false;
  startUp(options);
  EXPECT_EQ(SaveArea_GameName(), "wiring_game");
  EXPECT_TRUE(RuntimeError_Settings().headless);
  EXPECT_FALSE(RuntimeError_Settings().dialogsOn);
  EXPECT_EQ(GC_WorkerRunning(), GC_WorkerSetting());
  EngineWiring_Shutdown();
}

// Crash dumps asked for at start (as -headless does) go to the save area of the game's own
// name once the header names it: no folder of the unnamed one is made, before or at the crash.
TEST_F(EngineWiring, CrashDumpsFollowTheSaveAreaOnceTheGameIsNamed) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stdout)) _exit(6);
    SaveArea_SetGameName("");
    if (!CrashReport_Install(SaveArea_Root(), false, CrashReportHooks{})) _exit(3);
    EngineWiring_AfterHeader("wiring_game", false, (home_ / "data.win").c_str());
    if (fs::exists(home_ / "game")) _exit(4);
    raise(SIGSEGV);
    _exit(5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "3: no install, 4: a folder before the crash, 5: no crash";
  EXPECT_FALSE(fs::exists(home_ / "game"));
  size_t dumps = 0;
  if (fs::is_directory(home_ / "wiring_game"))
    for (const auto& e : fs::directory_iterator(home_ / "wiring_game"))
      dumps += e.path().extension() == ".dmp";
  EXPECT_EQ(dumps, 1u);
}

TEST_F(EngineWiring, ObjectsMadeAfterTheLoadAreYoung) {
  EngineWiring_InitSubsystems(CommandLineOptions{});
  EngineWiring_ProvideBuiltins();
  ASSERT_TRUE(load(tinyGame()));
  // The chunk pass itself hands new objects back to the youngest generation.
  EXPECT_EQ(GC_BirthGeneration(), 0);
  EngineWiring_AfterChunks(10, false);
  EXPECT_EQ(GC_BirthGeneration(), 0);
  EngineWiring_Shutdown();
}

TEST_F(EngineWiring, OutOfMemoryRaisesAScriptError) {
  startUp();
  MemMgr_OutOfMemoryFn fn = MemMgr_GetOutOfMemoryCallback();
  ASSERT_NE(fn, nullptr);
  try {
    fn("Memory allocation failed", 1);
    FAIL() << "no script error";
  } catch (const VXARSException& e) {
    EXPECT_NE(e.message.find("Memory allocation failed"), std::string::npos) << e.message;
  }
  EngineWiring_Shutdown();
}

TEST_F(EngineWiring, HighScoresSurviveAPass) {
  startUp();
  ASSERT_TRUE(HighScore_Add("ada", 700));
  EngineWiring_Shutdown();
  Runner_Shutdown();

  HighScore_Reset();
  startUp();
  EXPECT_STREQ(HighScore_Name(1), "ada");
  EXPECT_EQ(HighScore_Value(1), 700);
  EngineWiring_Shutdown();
}

TEST_F(EngineWiring, AsyncPumpCarriesOutSavesAndFreesTheirMaps) {
  startUp();
  int32_t buffer = Buffer_Create(16, 1, 1);
  ASSERT_GE(buffer, 0);
  ASSERT_GE(Buffer_AppendBytes(buffer, "fish", 4), 0);
  ASSERT_GE(BufferAsync_Save(buffer, "catch.bin", 0, 4), 0);
  EXPECT_EQ(EngineWiring_AsyncPump(), 1);
  EXPECT_EQ(BufferAsync_PendingRequests(), 0);
  EXPECT_EQ(EngineWiring_AsyncLoadMap(), -1);
  std::string bytes;
  ASSERT_TRUE(DataFile_ReadSave("default/catch.bin", &bytes));
  EXPECT_EQ(bytes, "fish");
  EXPECT_EQ(EngineWiring_AsyncPump(), 0);
  EngineWiring_Shutdown();
  EXPECT_EQ(Buffer_CountLive(), 0);
}

TEST_F(EngineWiring, APassEndsWithNothingLeftBehind) {
  // The leak checker runs when the child exits: whatever the pass left unreachable fails it.
  // The child starts afresh: a fork would inherit what earlier cases left (their threads gone).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        startUp();
        RValue ref = call("weak_ref_create", {RValue_Object(GlobalObject)});
        (void)ref;
        EngineWiring_Shutdown();
        Runner_Shutdown();
        EngineWiring_ProcessExit();
        std::exit(GC_WorkerRunning() ? 2 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Each life-cycle pass provides the same rows again: a restart neither grows the provided lists nor
// the variable table, and the rows still reach their implementations.
TEST_F(EngineWiring, RestartsProvideEachRowOnce) {
  size_t provided = 0;
  int32_t variables = 0;
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    startUp();
    if (pass == 0) {
      provided = BuiltinVar_ProvidedCount();
      variables = BuiltinVar_Count();
      ASSERT_GT(provided, 0u);
    }
    EXPECT_EQ(BuiltinVar_ProvidedCount(), provided);
    EXPECT_EQ(BuiltinVar_Count(), variables);
    EXPECT_EQ(implementationOf("gc_collect"), Builtin_Provided("gc_collect"));
    EXPECT_NE(Builtin_Provided("gc_collect"), nullptr);
    EngineWiring_Shutdown();
    Runner_Shutdown();
  }
}

int g_inputClears = 0, g_quitPosts = 0;

// An aborting error reaches the input layer, the room change and the window through the wiring:
// fake layers stand in for a display, everything between is the engine's own.
TEST_F(EngineWiring, ErrorDisplayReachesInputRoomChangeAndWindow) {
  InputLayer input;
  input.clear = [] { ++g_inputClears; };
  Neighbours_SetInputLayer(input);
  WindowLayer window;
  window.postQuit = [] { ++g_quitPosts; };
  Neighbours_SetWindowLayer(window);
  startUp();
  g_inputClears = g_quitPosts = 0;
  RuntimeError_ResetState();
  RuntimeError_Settings().headless = true;
  RuntimeError_Display("the hook broke", false);  // an error the game goes on after
  EXPECT_EQ(g_inputClears, 1);
  EXPECT_EQ(g_quitPosts, 0);
  EXPECT_EQ(Run_RoomChange, kRoomChangeNone);
  RuntimeError_Display("the hook broke", true);
  EXPECT_EQ(g_inputClears, 2);
  EXPECT_EQ(g_quitPosts, 1);
  EXPECT_EQ(Run_RoomChange, kRoomChangeQuitNow);
  Run_RoomChange = kRoomChangeNone;
  RuntimeError_ResetState();
  EngineWiring_Shutdown();
  Neighbours_ResetAll();
}

TEST_F(EngineWiring, APassAfterTheCollectorsShutdownMakesNewSharedPrototypes) {
  // The shutdown frees both prototypes; the second pass reads and writes the ones it gets, which
  // fails the child under the address checker when they are the freed ones. The child starts
  // afresh, as a process does.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        startUp();
        InstancePrototype();
        Method_SharedPrototype();
        EngineWiring_Shutdown();
        Runner_Shutdown();
        // The collector's shutdown, the global object gone and the final collection: nothing
        // keeps the prototypes any more.
        GC_Shutdown();
        GlobalObject_Destroy();
        GC_CollectAll();
        VXObjectBase::FreeAllPools();

        startUp();
        VXObjectBase* instance = InstancePrototype();
        VXObjectBase* method = Method_SharedPrototype();
        const bool named = std::string(instance->className) == "[[Instance]]" &&
                           std::string(method->className) == "[[Method]]";
        instance->flags |= 0;
        method->flags |= 0;
        EngineWiring_Shutdown();
        Runner_Shutdown();
        EngineWiring_ProcessExit();
        std::exit(named ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

// What the asynchronous handler saw of async_load: the map index and whether the map was live.
std::vector<std::pair<int32_t, bool>> g_asyncSeen;

RValue* readAsyncLoad(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  RValue v = RValue_Undefined();
  EXPECT_TRUE(BuiltinVar_Get(self, BuiltinVar_Find("async_load"), ARRAY_INDEX_NONE, &v));
  const auto map = static_cast<int32_t>(v.real);
  g_asyncSeen.emplace_back(map, DSMap_FromIndex(map) != nullptr);
  return result;
}

FunctionRef g_asyncIds[1];
CompiledEntry g_asyncEntries[] = {{"ars_Object_fish_Other_72", readAsyncLoad, &g_asyncIds[0]}};
VariableRef* g_asyncVars[] = {nullptr};
FunctionRef* g_asyncFns[] = {nullptr};
CompiledTables g_asyncTables{0, 0, 1, g_asyncVars, g_asyncFns, g_asyncEntries};

TEST_F(EngineWiring, AsyncEventsSeeTheirMapInAsyncLoad) {
  g_asyncSeen.clear();
  CompiledCode_SetTables(&g_asyncTables);
  EngineWiring_InitSubsystems(CommandLineOptions{});
  EngineWiring_ProvideBuiltins();
  WadBuilder b;
  Gen8Fields h = DefaultHeader();
  writeGen8(b, h);
  std::vector<ObjectDesc> objects(1);
  objects[0].name = "fish";
  objects[0].events = {{EV_OTHER, kAsyncEventSaveLoad, 0}};
  writeObjt(b, h.version, objects);
  CodeSection(h.version).writeCode(b, {{g_asyncEntries[0].name, {}, {}, {}}});
  ASSERT_TRUE(load(b.build()));
  EventObjectLists_Build();
  auto* room = new CGameRoom;
  SetCurrentRoom(room);
  room->AddInstance(0, 0, 0, 0);
  room->AddInstance(8, 8, 0, 0);

  int32_t buffer = Buffer_Create(4, 1, 1);
  ASSERT_GE(BufferAsync_Save(buffer, "bait.bin", 0, 4), 0);
  EXPECT_EQ(EngineWiring_AsyncPump(), 1);

  ASSERT_EQ(g_asyncSeen.size(), 2u);
  for (const auto& [map, live] : g_asyncSeen) {
    EXPECT_EQ(map, g_asyncSeen[0].first);
    EXPECT_GE(map, 0);
    EXPECT_TRUE(live);
  }
  EXPECT_EQ(DSMap_FromIndex(g_asyncSeen[0].first), nullptr) << "the event's map outlived it";
  EXPECT_EQ(EngineWiring_AsyncLoadMap(), -1);

  SetCurrentRoom(nullptr);
  delete room;
  EngineWiring_Shutdown();
}

}  // namespace
