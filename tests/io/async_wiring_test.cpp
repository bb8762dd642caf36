/*
 * Runs an async pass through the real engine wiring: a small built game file gives one object two
 * async handlers, and both point at a native function that reads async_load. A posted event and a
 * queued buffer save then go through a single Async_ProcessRequests call. The handlers log the map
 * index and whether the map was alive, which can only be seen during the event.
 */
#include <gtest/gtest.h>

#include "../runner/runner_fixture.h"
#include "core/value_ops.h"
#include "data/buffer_async.h"
#include "data/buffer_table.h"
#include "data/ds_interface.h"
#include "io/async_list.h"
#include "io/io_install.h"
#include "runner/engine_wiring.h"
#include "runner/neighbours.h"
#include "script/builtin_variables.h"
#include "script/code_entry.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/room.h"

namespace {

using namespace wadbuild;

std::vector<std::pair<int32_t, bool>> g_seen;

// Stands for a compiled event body. It reads async_load as a script would and notes at once
// whether the map is live.
RValue* readAsyncLoad(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  RValue v = RValue_Undefined();
  EXPECT_TRUE(BuiltinVar_Get(self, BuiltinVar_Find("async_load"), ARRAY_INDEX_NONE, &v));
  const auto map = static_cast<int32_t>(v.real);
  g_seen.emplace_back(map, DSMap_FromIndex(map) != nullptr);
  return result;
}

FunctionRef g_ids[2];
CompiledEntry g_entries[] = {{"ars_Object_fish_Other_68", readAsyncLoad, &g_ids[0]},
                             {"ars_Object_fish_Other_72", readAsyncLoad, &g_ids[1]}};
VariableRef* g_vars[] = {nullptr};
FunctionRef* g_fns[] = {nullptr};
CompiledTables g_tables{0, 0, 2, g_vars, g_fns, g_entries};

class AsyncWiring : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    Neighbours_ResetAll();
    Io_Install();
    // Events go to the engine's own dispatcher here, so they reach object handlers in the current
    // room.
    Async_SetDispatch(DispatchAsyncEvent);
    g_seen.clear();
    CompiledCode_SetTables(&g_tables);
    EngineWiring_InitSubsystems(CommandLineOptions{});
    EngineWiring_ProvideBuiltins();
  }
  void TearDown() override {
    AsyncList_DeleteAll();
    Async_ClearBeforeWalk();
    Neighbours_ResetAll();
    EngineWiring_Shutdown();
    RunnerTest::TearDown();
  }
};

TEST_F(AsyncWiring, TheFrameSlotRunsTheListBufferQueueIncludedAndAsyncLoadNamesTheMap) {
  WadBuilder b;
  Gen8Fields h = DefaultHeader();
  writeGen8(b, h);
  std::vector<ObjectDesc> objects(1);
  objects[0].name = "fish";
  // The third number picks the code entry: 0 and 1 match the order of g_entries.
  objects[0].events = {{EV_OTHER, 68, 0}, {EV_OTHER, 72, 1}};
  writeObjt(b, h.version, objects);
  CodeSection(h.version).writeCode(b, {{g_entries[0].name, {}, {}, {}}, {g_entries[1].name, {}, {}, {}}});
  ASSERT_TRUE(load(b.build()));
  EventObjectLists_Build();
  auto* room = new CGameRoom;
  SetCurrentRoom(room);
  // Handlers run on instances, so without this one no event would be seen.
  room->AddInstance(0, 0, 0, 0);

  DSMapEntry e{"k", 1, nullptr};
  const int32_t posted = DSMap_NewFromEntryList(&e, 1);
  AsyncEvent_Post(posted, ev_web_networking);
  const int32_t buffer = Buffer_Create(4, 1, 1);
  // The save is only queued here. Its completion comes in the same pass as the posted event, which
  // makes two entries.
  ASSERT_GE(BufferAsync_Save(buffer, "wiring.bin", 0, 4), 0);
  Async_ProcessRequests();
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].first, posted);
  for (const auto& [map, live] : g_seen) EXPECT_TRUE(live) << map;
  RValue v = RValue_Undefined();
  BuiltinVar_Get(nullptr, BuiltinVar_Find("async_load"), ARRAY_INDEX_NONE, &v);
  EXPECT_EQ(v.real, -1);
  EXPECT_EQ(AsyncList_Count(), 0);

  // The room is unset before it is deleted, so the engine keeps no pointer to it.
  SetCurrentRoom(nullptr);
  room->FreeActiveInstances();
  delete room;
}

}  // namespace
