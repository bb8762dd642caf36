#include "io/io_install.h"

#include "core/support_csv.h"
#include "core/value_ops.h"
#include "data/buffer_async.h"
#include "data/ds_grid.h"
#include "data/ds_interface.h"
#include "io/async_list.h"
#include "io/file_builtins.h"
#include "io/game_save.h"
#include "io/http.h"
#include "io/ini_builtins.h"
#include "io/interaction_builtins.h"
#include "io/io_families.h"
#include "io/net_socket.h"
#include "io/net_table.h"
#include "platform/dialogs.h"
#include "platform/sandbox.h"
#include "runner/command_line.h"
#include "runner/engine_wiring.h"
#include "runner/neighbours.h"
#include "script/builtin_vars_registry.h"
#include "script/builtin_variables.h"

namespace {

void postBufferEvent(int32_t kind, int32_t map, void*) {
  AsyncEvent_Post(map, kind);
}

// Buffer group saves and loads are carried out inside the pump; their events follow in the
// same pass.
void runBufferQueue() {
  BufferAsync_ProcessAll(postBufferEvent, nullptr);
}

bool getAsyncLoad(VXObjectBase*, int32_t, RValue* out) {
  const int32_t own = Async_LoadIndex();
  BuiltinVar_SetReal(out, own >= 0 ? own : EngineWiring_AsyncLoadMap());
  return true;
}

void provideBuiltins() {
  BuiltinVar_Provide("async_load", getAsyncLoad, nullptr);
  GameSave_ProvideBuiltins();
  g_network_debug = Runner_Options().networkDebug;
}

void endGame() {
  FileTables_CloseAll();
  Ini_CloseOpen();
}

void shutdown() {
  endGame();
  FreeAllSockets();
  // Nothing pending is delivered after a restart; records a worker still holds stay valid.
  DialogAsync_Reset();
  GameLoad_Reset();
  Http_Detach();
  AsyncList_Forget();
}

bool csvRead(const char* name, std::string* out) {
  std::string path;
  if (LoadSave_Lookup(name, &path) == LookupRoot::None) return false;
  return LoadSave_ReadWholeFile(path, out);
}

bool csvSet(int32_t grid, int32_t x, int32_t y, const char* text, size_t length) {
  CDS_Grid2D* g = DS_Grids.At(grid);
  if (!g) return false;
  RValue v;
  RValue_InitStringN(&v, text, length);
  g->Set(x, y, &v);
  RValue_Release(&v);
  return true;
}

}  // namespace

void Io_Install() {
  AsyncLayer async;
  async.processRequests = AsyncRequests_Process;
  async.networkStep = Network_Update;
  async.gameLoadStep = GameLoad_Process;
  Neighbours_SetAsyncLayer(async);
  Async_AddBeforeWalk(Http_ReapThreads);
  Async_AddBeforeWalk(runBufferQueue);
  BufferAsync_SetIdSource(AsyncRequest_TakeId);

  Neighbours_AddFamily(FamilyStep::File, InitFileFunctions);
  Neighbours_AddFamily(FamilyStep::Interaction, InitInteractionFunctions);
  Neighbours_AddFamily(FamilyStep::Networking, InitNetworkingFunctions);
  Neighbours_AddStageHook(RunnerStage::InitSubsystems, [] { Dialogs_SetHeadless(HeadlessMode()); });

  Neighbours_AddStageHook(RunnerStage::ProvideBuiltins, provideBuiltins);
  Neighbours_AddStageHook(RunnerStage::EndGame, endGame);
  Neighbours_AddStageHook(RunnerStage::Shutdown, shutdown);

  CsvBackends csv;
  csv.readFile = csvRead;
  csv.gridNew = DSGrid_New;
  csv.gridSetString = csvSet;
  csv.gridDestroy = [](int32_t g) {
    if (CDS_Grid2D* grid = DS_Grids.At(g)) {
      delete grid;
      DS_Grids.slots[g] = nullptr;
    }
  };
  Csv_SetBackends(csv);
}
