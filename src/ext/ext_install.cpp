#include "ext/ext_install.h"

#include <vector>

#include "ext/dll_call.h"
#include "ext/ext_builtins.h"
#include "ext/extension.h"
#include "ext/social.h"
#include "ext/steam.h"
#include "io/async_list.h"
#include "runner/game_setup.h"
#include "runner/neighbours.h"
#include "script/function_table.h"
#include "script/method_values.h"
#include "window/platform_builtins.h"
#include "world/room_transition.h"

namespace {

void (*g_previousIniHook)(const IniFile& ini) = nullptr;
void keepOptions(const IniFile& ini) {
  ExtBuiltins_SetOptions(&ini);
  if (g_previousIniHook) g_previousIniHook(ini);
}

void callExtension(VXObjectBase*, VXObjectBase*, RValue* result, int32_t argc, int32_t index, RValue** args) {
  // Borrowed values: the call reads them only.
  std::vector<RValue> values(static_cast<size_t>(argc > 0 ? argc : 0));
  for (int32_t i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = *args[i];
  Extension_CallFunction(index, argc, values.data(), result);
}

void prepareExtensions() { Extension_Prepare(); }

// Steam callbacks run right after the networking events.
void (*g_previousNetworkStep)() = nullptr;
void networkStepThenSteam() {
  if (g_previousNetworkStep) g_previousNetworkStep();
  Steam_Tick();
}

void provideBuiltins() {
  ExtBuiltins_Provide();
  Social_ProvideBuiltins();
}

void shutdownPass() {
  Social_SaveAchievementCacheHook();
  Social_Reset();
  Extension_Reset();
  ExtBuiltins_SetOptions(nullptr);
}

}  // namespace

void Ext_Install() {
  Neighbours_AddChunkReader("EXTN", Extension_Load);
  Neighbours_AddStageHook(RunnerStage::ProvideBuiltins, provideBuiltins);
  Neighbours_AddFamily(FamilyStep::Vexa, Social_Init);
  PlatformServices_SocialHook = Social_ProcessRequests;
  Async_AddBeforeWalk(Social_RunScriptCallbacks);
  Neighbours_AddStageHook(RunnerStage::BeforeChunks, Extension_Reset);
  Neighbours_AddStageHook(RunnerStage::PrepareExtensions, prepareExtensions);
  Neighbours_AddStageHook(RunnerStage::Shutdown, shutdownPass);
  Neighbours_AddStageHook(RunnerStage::ProcessExit, DLL_Reset);
  FunctionTable_ExtensionLookup = Extension_FindFunctionId;
  Code_ExtensionCall = callExtension;
  RoomTransition_RunInitFunctions = Extension_RunInitFunctions;
  RoomTransition_RunFinalFunctions = Extension_RunFinalFunctions;
  Neighbours_AddFamily(FamilyStep::Steam, InitSteamFunctions);
  Neighbours_AddStageHook(RunnerStage::Shutdown, Steam_Shutdown);
  if (Neighbours.async.networkStep != networkStepThenSteam) {
    g_previousNetworkStep = Neighbours.async.networkStep;
    AsyncLayer async = Neighbours.async;
    async.networkStep = networkStepThenSteam;
    Neighbours_SetAsyncLayer(async);
  }
  if (Options_IniLoadedHook != keepOptions) {
    g_previousIniHook = Options_IniLoadedHook;
    Options_IniLoadedHook = keepOptions;
  }
}
