#include "world/room_transition.h"

#include <algorithm>

#include "core/runtime_error.h"
#include "runner/frame_loop.h"
#include "runner/frame_step.h"
#include "runner/runner_fixture.h"
#include "script/builtins_rows.h"
#include "world/object_builtins.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/instance_commands.h"
#include "world/pending_lists.h"
#include "world/layers.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

using namespace wadbuild;

std::vector<std::string> g_seen;
RValue* onCreate(VXObjectBase* self, VXObjectBase*, RValue* r, int32_t, RValue**) {
  g_seen.push_back("create:" + std::to_string(static_cast<CInstance*>(self)->id));
  return r;
}
FunctionRef g_ids[1];
CompiledEntry g_table[] = {{"ars_Object_any_Create_0", onCreate, &g_ids[0]}};
VariableRef* g_vars[] = {nullptr};
FunctionRef* g_fns[] = {nullptr};
CompiledTables g_tables{0, 0, 1, g_vars, g_fns, g_table};

// Rooms A (0) and B (1); object 0 plain, object 1 persistent; A holds one of each.
class RoomTransitions : public RunnerTest {
 protected:
  void loadGame(bool persistentRoomA) {
    CompiledCode_SetTables(&g_tables);
    g_seen.clear();
    WadBuilder b;
    Gen8Fields h;
    h.roomOrder = {0, 1};
    writeGen8(b, h);
    std::vector<ObjectDesc> o(2);
    o[0].name = "plain";
    o[0].events = {{0, 0, 0}};
    o[1].name = "keeper";
    o[1].persistent = true;
    o[1].depth = 5;
    o[1].events = {{0, 0, 0}};
    writeObjt(b, 17, o);
    std::vector<RoomDesc> rooms(2);
    rooms[0].name = "A";
    rooms[0].persistent = persistentRoomA;
    rooms[0].instances = {{0, 0, 0, 100001}, {0, 0, 1, 100002}};
    rooms[0].layers = {{"Instances", 1, 2, 0, {100001, 100002}}};
    rooms[1].name = "B";
    rooms[1].layers = {{"Instances", 2, 2, 10, {}}};
    writeRoom(b, rooms);
    ASSERT_TRUE(load(b.build()));
  }
  static std::vector<int32_t> ids() {
    std::vector<int32_t> out;
    for (CInstance* i = CurrentRoom->activeInstances.first; i; i = i->nextInRoom) out.push_back(i->id);
    return out;
  }
};

TEST_F(RoomTransitions, PersistentInstanceTravelsAndIsNotCreatedAgain) {
  loadGame(false);
  StartFirstRoom();
  EXPECT_EQ(ids(), (std::vector<int32_t>{100001, 100002}));
  SwitchRoom(1);
  EXPECT_EQ(CurrentRoomIndex, 1);
  EXPECT_EQ(ids(), (std::vector<int32_t>{100002}));
  CInstance* keeper = InstanceIdMap::Find(100002);
  ASSERT_NE(keeper, nullptr);
  EXPECT_EQ(InstanceIdMap::Find(100001), nullptr);
  // It sits on a layer of the new room.
  EXPECT_TRUE(keeper->flags & INST_ON_LAYER);
  EXPECT_NE(Layer_Get(CurrentRoom, keeper->layerId), nullptr);
  // Back in A (not persistent): the placed record with the keeper's id is not built again.
  g_seen.clear();
  SwitchRoom(0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"create:100001"}));
  EXPECT_EQ(CurrentRoom->activeInstances.count, 2);
  EXPECT_EQ(InstanceIdMap::Find(100002), keeper);
  EndGameRun();
}

TEST_F(RoomTransitions, PersistentRoomKeepsItsInstancesWithoutCreateEvents) {
  loadGame(true);
  StartFirstRoom();
  CInstance* plain = InstanceIdMap::Find(100001);
  plain->x = 42;
  SwitchRoom(1);
  EXPECT_EQ(InstanceIdMap::Find(100001), nullptr);  // resting in the kept room
  g_seen.clear();
  SwitchRoom(0);
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(InstanceIdMap::Find(100001), plain);
  EXPECT_EQ(plain->x, 42.0f);
  ASSERT_NE(plain->objectType, nullptr);
  EXPECT_EQ(plain->objectType->ownInstances.count, 1);
  EndGameRun();
}

// Deleting an object type while its instance rests in a kept room: going back must not reach the
// freed type (the instance keeps its index and loses the type, as in the current room).
TEST_F(RoomTransitions, ADeletedTypeIsForgottenByInstancesInKeptRooms) {
  loadGame(true);
  StartFirstRoom();
  CInstance* plain = InstanceIdMap::Find(100001);
  ASSERT_NE(plain, nullptr);
  SwitchRoom(1);
  Object_ProvideBuiltins();
  BuiltinFunction objectDelete = Builtin_Provided("object_delete");
  ASSERT_NE(objectDelete, nullptr);
  RValue arg = RValue_Real(0), result = RValue_Undefined();
  objectDelete(result, nullptr, nullptr, 1, &arg);
  Builtin_ClearProvided();
  EXPECT_EQ(result.real, 1.0);
  EXPECT_EQ(ObjectTable_Get(0), nullptr);
  SwitchRoom(0);
  EXPECT_EQ(InstanceIdMap::Find(100001), plain);
  EXPECT_EQ(plain->objectType, nullptr);
  EndGameRun();
}

// A persistent instance that leaves its persistent room and comes back is there once, not once
// from the kept room and once carried.
TEST_F(RoomTransitions, APersistentInstanceBackInItsKeptRoomIsThereOnce) {
  loadGame(true);
  StartFirstRoom();
  CInstance* keeper = InstanceIdMap::Find(100002);
  ASSERT_NE(keeper, nullptr);
  SwitchRoom(1);
  EXPECT_EQ(ids(), (std::vector<int32_t>{100002}));
  g_seen.clear();
  SwitchRoom(0);
  EXPECT_TRUE(g_seen.empty());
  std::vector<int32_t> here = ids();
  std::sort(here.begin(), here.end());
  EXPECT_EQ(here, (std::vector<int32_t>{100001, 100002}));
  EXPECT_EQ(InstanceIdMap::Find(100002), keeper);
  EXPECT_EQ(keeper->objectType->ownInstances.count, 1);
  EndGameRun();
}

// An instance deactivated in a persistent room rests there deactivated and comes back so.
TEST_F(RoomTransitions, ADeactivatedInstanceRestsDeactivatedInAKeptRoom) {
  loadGame(true);
  StartFirstRoom();
  CInstance* plain = InstanceIdMap::Find(100001);
  ASSERT_NE(plain, nullptr);
  RValue which = RValue_Real(0), unused = RValue_Undefined();
  F_InstanceDeactivateObject(unused, nullptr, nullptr, 1, &which);
  UpdateActiveLists();
  EXPECT_EQ(ids(), (std::vector<int32_t>{100002}));
  EXPECT_EQ(CurrentRoom->deactivatedInstances.count, 1);
  SwitchRoom(1);
  EXPECT_EQ(ids(), (std::vector<int32_t>{100002}));
  g_seen.clear();
  SwitchRoom(0);
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(ids(), (std::vector<int32_t>{100002}));
  ASSERT_EQ(CurrentRoom->deactivatedInstances.count, 1);
  EXPECT_EQ(CurrentRoom->deactivatedInstances.first, plain);
  EXPECT_TRUE(plain->flags & INST_DEACTIVATED);
  EndGameRun();
}

TEST_F(RoomTransitions, ARequestForAMissingRoomNeverBecomesThePendingRoom) {
  loadGame(false);
  StartFirstRoom();
  EXPECT_THROW(RequestRoom(7), VXARSException);
  EXPECT_EQ(Run_RoomChange, -1);
  ErrorsSuppressed = true;
  RequestRoom(7);
  ErrorsSuppressed = false;
  EXPECT_EQ(Run_RoomChange, kRoomChangeQuit);
  Run_RoomChange = -1;
  RequestRoom(1);
  EXPECT_EQ(Run_RoomChange, 1);
  Run_RoomChange = -1;
  EXPECT_THROW(RequestPreviousRoom(), VXARSException);  // A is first in the order
  EndGameRun();
}

TEST_F(RoomTransitions, RestartBuildsTheFirstRoomAgain) {
  loadGame(false);
  StartFirstRoom();
  SwitchRoom(1);
  g_seen.clear();
  Run_RoomChange = kRoomChangeRestart;
  EXPECT_FALSE(Run_ApplyRoomChange());
  EXPECT_EQ(CurrentRoomIndex, 0);
  // The persistent instance ended with the game; both placed instances are created again.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"create:100001", "create:100002"}));
  EndGameRun();
}

TEST_F(RoomTransitions, RoomOrderQueries) {
  int32_t order[] = {3, 1, 2};
  RoomOrder_Set(order, 3);
  EXPECT_EQ(RoomOrder_Next(3), 1);
  EXPECT_EQ(RoomOrder_Next(1), 2);
  EXPECT_EQ(RoomOrder_Next(2), -1);
  EXPECT_EQ(RoomOrder_Previous(1), 3);
  EXPECT_EQ(RoomOrder_Previous(3), -1);
  EXPECT_EQ(RoomOrder_Next(9), -1);
  EXPECT_STREQ(RoomTable_Name(-1), "<undefined>");
}

}  // namespace
