#include "runner/startup.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "core/error_display.h"
#include "core/gc.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/buffer_table.h"
#include "data/ds_builtins.h"
#include "runner/command_line.h"
#include "runner/engine_wiring.h"
#include "runner/frame_loop.h"
#include "runner/frame_step.h"
#include "runner/game_builtins.h"
#include "runner/game_load.h"
#include "runner/game_setup.h"
#include "runner/neighbours.h"
#include "runner/runner_state.h"
#include "runner/uncaught_exception.h"
#include "script/builtins_highscore.h"
#include "script/builtins_math.h"
#include "script/builtins_misc.h"
#include "script/builtins_resource.h"
#include "script/constants.h"
#include "script/function_table.h"
#include "script/language_helpers.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/object_type.h"
#include "world/path.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/room_transition.h"
#include "world/runner_log.h"

namespace {

void defaultGameFile() {
  const std::string& exe = Runner_ExecutablePath;
  auto slash = exe.find_last_of('/');
  std::string path = (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + "data.win";
  if (GameFile_IsReadable(path)) Runner_SetGameFile(path);
}

// Set by an uncaught script error: the process ends once the pass is shut down, with the exit
// code the report gave; no further pass follows.
bool g_endingOnError = false;

// Runs a stage; a fatal path or an uncaught script error ends the pass.
template <typename F>
bool guarded(F&& f) {
  try {
    f();
    return true;
  } catch (const RunnerExit& e) {
    Runner_ExitCode = e.code;
  } catch (const WadError& e) {
    RUN_RELEASE("%s\n", e.what());
    Runner_ExitCode = 1;
  } catch (const VXARSException& e) {
    // Only the first is reported: the process is already ending when a later stage fails.
    if (!g_endingOnError) {
      g_endingOnError = true;
      try {
        ReportUncaughtException(e.value);
      } catch (const UncaughtExceptionExit& end) {
        Runner_ExitCode = end.code;
      }
    }
  }
  Run_Running = false;
  return false;
}

int32_t assetByName(const char* name) {
  return Asset_FindByName(name, nullptr);
}

}  // namespace

bool Runner_GuardedStage(const std::function<void()>& stage) {
  return guarded(stage);
}

bool Runner_EndingOnError() {
  return g_endingOnError;
}

void Runner_ClearEndingOnError() {
  g_endingOnError = false;
}

void Runner_InitCaptions() {
  GameRunValues& v = Run_GameValues();
  v = GameRunValues{};
  Run_Running = false;
  Run_Paused = false;
}

void Runner_InitSubsystems() {
  EngineWiring_InitSubsystems(Runner_Options());
  Constant_AssetLookup = assetByName;
  Constant_RegisterBuiltins();
  Runner_InitCaptions();
  EngineWiring_ProvideBuiltins();
  HighScore_Reset();
  PendingLists_Reset();
  Neighbours_RunStage(RunnerStage::InitSubsystems);
  PumpWindowMessages();
}

void InitARSFunctions() {
  RUN_TRACE("HighScore..\n");
  RUN_TRACE("Game..\n");
  Game_RegisterBuiltins();
  RUN_TRACE("Math..\n");
  Math_RegisterBuiltins();
  RUN_TRACE("Graphic..\n");
  Neighbours_RunFamilies(FamilyStep::Graphic);
  RUN_TRACE("Action..\n");
  RUN_TRACE("File..\n");
  Neighbours_RunFamilies(FamilyStep::File);
  RUN_TRACE("Resource..\n");
  Resource_RegisterBuiltins();
  RUN_TRACE("Interaction..\n");
  Neighbours_RunFamilies(FamilyStep::Interaction);
  RUN_TRACE("3D..\n");
  Neighbours_RunFamilies(FamilyStep::Gpu);
  RUN_TRACE("Particle..\n");
  Neighbours_RunFamilies(FamilyStep::Particle);
  RUN_TRACE("Misc..\n");
  Misc_RegisterBuiltins();
  // The misc family's rows for events, alarms and the game speed are implemented here.
  FunctionTable_Replace("event_inherited", F_EventInherited);
  FunctionTable_Replace("event_perform", F_EventPerform);
  FunctionTable_Replace("event_perform_object", F_EventPerformObject);
  FunctionTable_Replace("event_user", F_EventUser);
  FunctionTable_Replace("alarm_get", F_AlarmGet);
  FunctionTable_Replace("alarm_set", F_AlarmSet);
  FunctionTable_Replace("game_get_speed", F_GameGetSpeed);
  FunctionTable_Replace("game_set_speed", F_GameSetSpeed);
  RUN_TRACE("DS..\n");
  DS_RegisterBuiltins();
  RUN_TRACE("Sound..\n");
  Neighbours_RunFamilies(FamilyStep::Sound);
  RUN_TRACE("Physics..\n");
  Neighbours_RunFamilies(FamilyStep::Physics);
  RUN_TRACE("Gamepad..\n");
  Neighbours_RunFamilies(FamilyStep::Gamepad);
  RUN_TRACE("Buffers..\n");
  Buffer_RegisterBuiltins();
  Neighbours_RunFamilies(FamilyStep::Buffers);
  EngineWiring_RegisterAfterBuffers();
  RUN_TRACE("Networking..\n");
  Neighbours_RunFamilies(FamilyStep::Networking);
  RUN_TRACE("Shaders..\n");
  Neighbours_RunFamilies(FamilyStep::Shaders);
  Neighbours_RunFamilies(FamilyStep::Steam);
  Neighbours_RunFamilies(FamilyStep::Push);
  RUN_TRACE("Vexa..\n");
  RegisterLanguageHelpers();
  Neighbours_RunFamilies(FamilyStep::Vexa);
  // The room rows of the game and resource families.
  Room_RegisterBuiltins();
  Layer_RegisterBuiltins();
  RUN_TRACE("Fini\n");
}

bool DoTheWork() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  if (!LoadGameData()) {
    RUN_DEBUG("Failed to load the game\n");
    // A data file that does not load is a failed run, not a clean exit.
    Runner_ExitCode = 1;
    return false;
  }
  EngineWiring_AfterChunks(Runner_SleepMargin(), GameOptions().allErrorsFatal);
  RUN_TRACE("PrepareGame()\n");
  if (!PrepareGame()) {
    Runner_ExitCode = 1;
    return false;
  }
  RUN_TRACE("Run_Start\n");
  Run_Start();
  return true;
}

void Runner_StartUp() {
  RUN_TRACE("Create Error Form\n");
  EngineWiring_AfterErrorForm();
  RUN_TRACE(
      "\n***************************************\n*     Vexa Games Runner v%d.%d(%d)[r%d]    *\n"
      "***************************************\t \n",
      1, 0, 999, 32908);
  RunnerLoadGame();
  RUN_TRACE("Get Resolution\n");
  GameWad_ReadHeader();
  RUN_TRACE("Create Window\n");
  // The quit the last pass's window posted as it went (read by the start-up's first messages)
  // is not one for this pass.
  Run_QuitAsked = false;
  Window_CreateMain(GameHeader().windowWidth, GameHeader().windowHeight);
  RUN_TRACE("Init Graphics\n");
  if (!Runner_InitGraphics()) return;
  RUN_TRACE("IO Init\n");
  IO_Init();
  RUN_TRACE("Process Messages\n");
  PumpWindowMessages();
  RUN_TRACE("Splash!\n");
  Neighbours_RunStage(RunnerStage::Splash);
  RUN_TRACE("Start Frame\n");
  Neighbours_BeginFrame();
  RUN_TRACE("Part Create Textures\n");
  RUN_TRACE("Debug Init Remote Interface\n");
  RUN_TRACE("VM Init\n");
  RUN_TRACE("Create Load Form\n");
  RUN_TRACE("Do The Work\n");
  Runner_SkeletonLoadErrors() = SkeletonLoadErrors{};
  DoTheWork();
  if (const SkeletonLoadErrors& e = Runner_SkeletonLoadErrors(); e.count > 0) {
    char text[1536];
    std::snprintf(text, sizeof text,
                  "Spine Errors Detected: %d errors found - last error:\n%s\n see console output for further errors",
                  int(e.count), e.last.c_str());
    Runtime_FatalError(text);
  }
}

void Runner_EndGame() {
  Neighbours_RunStage(RunnerStage::EndGame);
}

void Runner_Shutdown() {
  RoomTransition_ReleaseAll();
  RoomTable_FreeAll();
  InstanceIdMap::DeleteAll();
  PersistentInstanceList_Free();
  EventObjectLists_Free();
  ObjectTable_FreeAll();
  PathTable_Clear();
  Neighbours_RunStage(RunnerStage::Shutdown);
  GameWad_Free();
  FunctionTable_Free();
  Constant_FreeAll();
  PendingLists_Reset();
  PendingActivationList.clear();
  EngineWiring_Shutdown();
}

void Runner_PrepareRestart() {
  PendingGameChange& change = Runner_PendingGameChange();
  CommandLineOptions& o = Runner_Options();
  if (change.pending) {
    // Quoted so that a name with spaces stays one token; quotes inside a name cannot be passed.
    std::string line = "-game \"" + change.newGame + "\"";
    if (!change.exitGame.empty()) line += " -exit \"" + change.exitGame + "\"";
    Runner_CommandLine = line;
    Runner_RestartPending = true;
    change = PendingGameChange{};
  } else if (!o.exitGame.empty()) {
    Runner_CommandLine = "-game \"" + o.exitGame + "\"";
    // The next game starts with no error shown (error_occurred).
    RuntimeError_State().errorShown = false;
    Runner_RestartPending = true;
    o.exitGame.clear();
  }
}

void Runner_FreeStartupData() {
  Run_GameValues() = GameRunValues{};
  Runner_ClearGameFile();
  // The next game sets its own handler; this one's method must not keep its objects alive.
  if (Exception_UnhandledHandler.Kind() == VALUE_OBJECT && Exception_UnhandledHandler.obj != nullptr)
    GC_UnpinObject(Exception_UnhandledHandler.obj);
  RValue_Release(&Exception_UnhandledHandler);
  Exception_UnhandledHandler = RValue{{0}, 0, VALUE_UNSET};
  // Every room and instance is gone by now: what the game made is reclaimed before another pass.
  GC_CollectAll();
}

int Runner_Main() {
  Runner_ExitCode = 0;
  g_endingOnError = false;
  do {
    Runner_RestartPending = false;
    Run_Running = false;
    Run_RoomChange = kRoomChangeNone;
    defaultGameFile();
    Runner_ParseCommandLine(&Runner_CommandLine);
    GC_SetHeadless(HeadlessMode());
    if (const char* g = Runner_GameFile()) {
      std::error_code ec;
      auto full = std::filesystem::absolute(g, ec);
      if (!ec) Runner_SetGameFile(full.lexically_normal().string());
    }
    guarded(Runner_InitSubsystems);
    if (guarded(Runner_StartUp) && !HeadlessMode()) {
      guarded([] {
        while (Run_Running) {
          RunLoop_Frame();
          EngineWiring_Frame();
          PumpWindowMessages();
        }
      });
    }
    // After an uncaught error no game event runs: the shutdown frees the rooms quietly.
    if (!Run_Running && !g_endingOnError) guarded(EndGameRun);
    guarded(Runner_EndGame);
    guarded(Runner_Shutdown);
    if (g_endingOnError)
      Runner_RestartPending = false;
    else
      Runner_PrepareRestart();
    Runner_FreeStartupData();
  } while (Runner_RestartPending);
  return Runner_ExitCode;
}
