#include "runner/engine_wiring.h"

#include <cstdlib>
#include <string>

#include "core/array.h"
#include "core/checksum.h"
#include "core/clock.h"
#include "core/error_display.h"
#include "core/gc.h"
#include "core/gc_builtins.h"
#include "core/gc_worker.h"
#include "core/memory_manager.h"
#include "core/named_mutex.h"
#include "core/object.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/buffer_async.h"
#include "data/buffer_table.h"
#include "data/ds_interface.h"
#include "data/json_convert.h"
#include "platform/crash_report.h"
#include "platform/sandbox.h"
#include "platform/save_area.h"
#include "jslib/jslib.h"
#include "runner/command_line.h"
#include "runner/game_builtins_vars.h"
#include "world/game_header.h"
#include "runner/neighbours.h"
#include "runner/runner_state.h"
#include "runner/stdlib_runner_hooks.h"
#include "runner/wad_link.h"
#include "script/builtin_vars_registry.h"
#include "script/builtins_digest.h"
#include "script/builtins_highscore.h"
#include "script/builtins_rows.h"
#include "script/builtins_string.h"
#include "script/builtins_tags.h"
#include "script/function_table.h"
#include "script/gc_builtins.h"
#include "script/global_vars.h"
#include "script/runtime_hooks.h"
#include "script/variable_names.h"
#include "world/events.h"
#include "world/grid_path.h"
#include "world/instance.h"
#include "world/motion_planning.h"
#include "world/object_builtins.h"
#include "world/path.h"
#include "world/room_transition.h"

namespace {

int32_t g_asyncMap = -1;

void reportOutOfMemory(const char* text, int) {
  Runtime_FatalError(text);
}

bool getAsyncLoad(VXObjectBase*, int32_t, RValue* out) {
  BuiltinVar_SetReal(out, g_asyncMap);
  return true;
}

void postAsyncEvent(int32_t kind, int32_t map, void*) {
  EngineWiring_PostAsyncEvent(kind, map);
}

// The collector's shutdown lets the final collection free the shared prototypes: the saved
// pointers must not outlive them, or the next pass would hand out freed objects.
void forgetSharedPrototypes() {
  Method_ResetSharedPrototype();
  InstancePrototype_Reset();
}

}  // namespace

void EngineWiring_AfterErrorForm() {
  MemMgr_EnableBuckets();
  RefMutex_Init();
}

void EngineWiring_InitSubsystems(const CommandLineOptions& options) {
  // The clock counts from the first pass: a restart must not move it back under the worker.
  if (Clock_Base() == 0) Clock_Init();
  Crc32_InitTable();
  ScriptRuntime_InstallHooks();
  JSLib_Install();
  MemMgr_SetOutOfMemoryCallback(reportOutOfMemory);
  ErrorDisplaySettings& errors = RuntimeError_Settings();
  errors.headless = options.headless;
  errors.dialogsOn = options.showErrors;
  ErrorDisplayHooks display = RuntimeError_DisplayHooks();
  display.clearInput = IO_Clear;
  RoomTransition_ClearInput = IO_Clear;
  // An aborting error quits at once through the room change.
  display.setRoomChange = [](int32_t code) { Run_RoomChange = code; };
  display.postQuit = Window_PostQuit;
  display.pumpMessages = PumpWindowMessages;
  RuntimeError_SetDisplayHooks(display);
  GC_SetShutdownHook(forgetSharedPrototypes);
  Clock_SetSleepMargin(options.sleepMargin);
  DS_ResetAsyncLoad = [] { g_asyncMap = -1; };
  // With the runtime's hooks member names are kept in the variable-name tables, whose lists are
  // static objects: their texts must go before those objects are destroyed at exit, also when a
  // program runs the life cycle without EngineWiring_ProcessExit (tests).
  static const bool namesFreedAtExit = std::atexit([] { VarName_Reset(); }) == 0;
  (void)namesFreedAtExit;
}

void EngineWiring_ProvideBuiltins() {
  Runner_ProvideBuiltinVars();
  // Provided after the runner's rows, so this one is taken.
  BuiltinVar_Provide("async_load", getAsyncLoad, nullptr);
  Path_ProvideBuiltins();
  Object_ProvideBuiltins();
  HighScore_ProvideBuiltins();
  Digest_ProvideBuiltins();
  MotionPlanning_ProvideBuiltins();
  Array_ProvideBuiltins(Builtin_Provide);
  Neighbours_RunStage(RunnerStage::ProvideBuiltins);

  static const BuiltinRow collector[] = {
      {"vxAsm", F_VxAsm, 1},
      {"method", F_Method, 2},
      {"method_get_index", F_MethodGetIndex, 1},
      {"method_get_self", F_MethodGetSelf, 1},
      {"typeof", F_Typeof, 1},
      {"weak_ref_create", F_WeakRefCreate, 1},
      {"weak_ref_alive", F_WeakRefAlive, 1},
      {"weak_ref_any_alive", F_WeakRefAnyAlive, -1},
      {"gc_collect", F_GcCollect, 0},
      {"gc_enable", F_GcEnable, 1},
      {"gc_is_enabled", F_GcIsEnabled, 0},
      {"gc_get_stats", F_GcGetStats, 0},
      {"gc_target_frame_time", F_GcTargetFrameTime, 1},
      {"gc_get_target_frame_time", F_GcGetTargetFrameTime, 1},
  };
  for (const BuiltinRow& r : collector) Builtin_Provide(r.name, r.implementation);

  BuiltinVar_RegisterAll();
}

void EngineWiring_RegisterAfterBuffers() {
  // The JSON rows belong to the file family; when no family brought them they register here.
  int32_t id = -1;
  if (!FunctionId_Resolve("json_encode", &id)) Json_RegisterBuiltins();
}

void EngineWiring_AfterHeader(const char* gameName, bool objectLibrary, const char* gameFile) {
  // Crash dumps asked for before the game was named follow its save area; none was made yet.
  const std::string unnamedArea = SaveArea_Root();
  SaveArea_SetGameName(gameName ? gameName : "");
  CrashReport_MoveFolder(unnamedArea, SaveArea_Root());
  GC_SetObjectLibraryEnabled(objectLibrary);
  WorkingDirectory_Init(gameFile);
  // The bundle is the data file's folder; the game-file folder is that folder as the path gave it.
  if (gameFile) {
    const std::string path(gameFile);
    const size_t cut = path.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    Sandbox_SetRoots(folder.empty() ? SysCurrentFolder() : folder, folder);
  }
  // The families register next and some rows exist only in a version-2 game: the switches must
  // come from this header, not the previous one (the chunk pass sets them again).
  WadLink_SetRuntimeFlags();
  // The save area is named now; the table the last run saved replaces the empty one.
  HighScore_Load();
  Neighbours_RunStage(RunnerStage::AfterHeader);
}

void EngineWiring_AfterChunks(int32_t sleepMarginMs, bool allErrorsFatal) {
  // Only what the data file made belongs to the oldest generation.
  GC_SetBirthGeneration(0);
  GlobalVars_ResetFlags();
  Stdlib_InstallRunnerHooks();
  RuntimeError_Settings().allErrorsFatal = allErrorsFatal;
  Clock_SetSleepMargin(sleepMarginMs);
  Sandbox_SetDisabled(GameOptions().sandboxOff);
  if (GC_WorkerSetting()) GC_StartThread();
  Neighbours_RunStage(RunnerStage::AfterChunks);
}

void EngineWiring_Frame() {
  RValue_ScratchReset();
  RValue_StringMergeQueued();
  Neighbours_RunStage(RunnerStage::Frame);
}

void EngineWiring_PostAsyncEvent(int32_t subKind, int32_t map) {
  // The map is the event's: it goes when the handlers are done, also when one of them throws.
  struct Done {
    int32_t previous, map;
    ~Done() {
      g_asyncMap = previous;
      if (DSMap_FromIndex(map)) DSMap_Free(map);
    }
  } done{g_asyncMap, map};
  g_asyncMap = map;
  DispatchAsyncEvent(subKind);
}

int32_t EngineWiring_AsyncPump() {
  return BufferAsync_ProcessAll(postAsyncEvent, nullptr);
}

int32_t EngineWiring_AsyncLoadMap() {
  return g_asyncMap;
}

void EngineWiring_Shutdown() {
  JSLib_Shutdown();
  HighScore_SaveOnExit();
  GridTable_Free();
  TagManager_Free();
  // Queued loads hold their buffers: drop them before the buffers go.
  BufferAsync_Reset();
  Buffer_FreeAll();
  DS_FreeAll();
  String_ForgetPosExtWalk();
}

void EngineWiring_ProcessExit() {
  Neighbours_RunStage(RunnerStage::ProcessExit);
  GC_Shutdown();
  Method_ResetSharedPrototype();
  GC_FreeProcessState();
  VXObjectBase::FreeAllPools();
  MemberCell_FreeAll();
  // Objects still registered (the global object lives for the process) keep the registry.
  if (ObjectRegistry.count == 0) ObjectRegistry_Free();
  // Member names live in the variable-name tables once the runtime's hooks are in.
  VarName_Reset();
  RValue_Shutdown();
}
