#include "runner/stdlib_runner_hooks.h"

#include <string>
#include <vector>

#include "chunk_path.h"
#include "core/value_ops.h"
#include "data/ds_core.h"
#include "data/ds_grid.h"
#include "data/ds_interface.h"
#include "runner/runner_fixture.h"
#include "script/builtins_misc.h"
#include "script/builtins_resource.h"
#include "script/code_entry.h"
#include "world/collision.h"
#include "world/events.h"
#include "world/grid_path.h"
#include "world/instance.h"
#include "world/motion_planning.h"
#include "world/motion_planning_hooks.h"
#include "world/object_type.h"
#include "world/path.h"
#include "world/room.h"

namespace {

using namespace wadbuild;

// What ran: "<event owner>:<kind>/<sub-kind>".
std::vector<std::string> g_ran;

void Record() {
  g_ran.push_back(std::to_string(CurrentEvent.object) + ":" + std::to_string(CurrentEvent.kind) + "/" +
                  std::to_string(CurrentEvent.subKind));
}
RValue* midStep(VXObjectBase* self, VXObjectBase* other, RValue* r, int32_t, RValue**) {
  Record();
  event_inherited_Direct(self, other);
  return r;
}
RValue* recordEvent(VXObjectBase*, VXObjectBase*, RValue* r, int32_t, RValue**) {
  Record();
  return r;
}
RValue* baseStep(VXObjectBase* self, VXObjectBase* other, RValue* r, int32_t, RValue**) {
  Record();
  // base has no parent: nothing more runs.
  event_inherited_Direct(self, other);
  return r;
}

FunctionRef g_ids[3];
CompiledEntry g_entries[] = {{"ars_Object_base_Step_0", baseStep, &g_ids[0]},
                             {"ars_Object_mid_Step_0", midStep, &g_ids[1]},
                             {"ars_Object_leaf_Other_12", recordEvent, &g_ids[2]}};
VariableRef* g_vars[] = {nullptr};
FunctionRef* g_fns[] = {nullptr};
CompiledTables g_tables{0, 0, 3, g_vars, g_fns, g_entries};

class StdlibRunnerHooks : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    g_ran.clear();
    savedMotion_ = MotionPlanning_Hooks;
    savedEvents_ = Misc_EventHooks;
    CompiledCode_SetTables(&g_tables);
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    std::vector<ObjectDesc> o(3);
    o[0].name = "base";
    o[0].events = {{3, 0, 0}};
    o[0].solid = true;
    o[1].name = "mid";
    o[1].parent = 0;
    o[1].events = {{3, 0, 1}};
    o[2].name = "leaf";
    o[2].parent = 1;
    o[2].events = {{7, 12, 2}};
    writeObjt(b, 17, o);
    std::vector<PathDesc> paths(1);
    paths[0].name = "pth";
    writePath(b, paths);
    ASSERT_TRUE(load(b.build()));
    EventObjectLists_Build();
    room = new CGameRoom;
    SetCurrentRoom(room);
    Stdlib_InstallRunnerHooks();
  }
  void TearDown() override {
    SetCurrentRoom(nullptr);
    delete room;
    MotionPlanning_Hooks = savedMotion_;
    Misc_EventHooks = savedEvents_;
    Sprite_MarkInstancesBBoxDirtyHook = nullptr;
    Asset_ClearTables();
    GridTable_Free();
    DS_FreeAll();
    PathTable_Clear();
    RunnerTest::TearDown();
  }
  CGameRoom* room = nullptr;
  MotionPlanningHooks savedMotion_;
  MiscEventHooks savedEvents_;
};

TEST_F(StdlibRunnerHooks, EventInheritedRunsTheParentsHandlerOfTheRunningEvent) {
  CInstance* leaf = room->AddInstance(0, 0, 0, 2);
  PerformInstanceEvent(leaf, leaf, EV_STEP, 0);
  // leaf inherits mid's handler; mid's code reaches base's, whose call finds no parent.
  EXPECT_EQ(g_ran, (std::vector<std::string>{"1:3/0", "0:3/0"}));
  // Outside any event, and for a self that is no instance, nothing runs.
  g_ran.clear();
  event_inherited_Direct(leaf, leaf);
  EXPECT_TRUE(g_ran.empty());
}

TEST_F(StdlibRunnerHooks, EventUserRunsOtherEventTenPlusN) {
  CInstance* leaf = room->AddInstance(0, 0, 0, 2);
  event_user_Direct(leaf, leaf, 2);
  EXPECT_EQ(g_ran, (std::vector<std::string>{"2:7/12"}));
  g_ran.clear();
  event_user_Direct(leaf, leaf, 3);          // no handler
  event_user_Direct(nullptr, leaf, 2);       // no instance
  event_user_Direct(leaf, leaf, INT32_MAX);  // no such sub-kind
  EXPECT_TRUE(g_ran.empty());
}

TEST_F(StdlibRunnerHooks, SpriteChangeMarksActiveAndDeactivatedInstancesOfThatSprite) {
  CInstance* a = room->AddInstance(0, 0, 0, 0);
  CInstance* b = room->AddInstance(0, 0, 0, 0);
  CInstance* c = room->AddInstance(0, 0, 0, 0);
  a->spriteIndex = 4;
  b->spriteIndex = 4;
  c->spriteIndex = 5;
  // b sits in the deactivated list.
  room->activeInstances.Unlink(b);
  room->deactivatedInstances.Append(b);
  b->flags |= INST_DEACTIVATED | INST_IN_DEACTIVATED_LIST;
  RTree_RefreshMoved();
  for (CInstance* i : {a, b, c}) i->flags &= ~uint32_t(INST_BOX_DIRTY);

  Sprite_MarkInstancesBBoxDirty(4);
  EXPECT_TRUE(a->flags & INST_BOX_DIRTY);
  EXPECT_TRUE(b->flags & INST_BOX_DIRTY);
  EXPECT_FALSE(c->flags & INST_BOX_DIRTY);
  EXPECT_TRUE(TreeRefresh_IsQueued(a));  // solid: kept in the tree
  EXPECT_FALSE(TreeRefresh_IsQueued(c));

  // Without a room nothing is touched.
  a->flags &= ~uint32_t(INST_BOX_DIRTY);
  SetCurrentRoom(nullptr);
  Sprite_MarkInstancesBBoxDirty(4);
  EXPECT_FALSE(a->flags & INST_BOX_DIRTY);
  SetCurrentRoom(room);
  room->deactivatedInstances.Unlink(b);
  b->flags &= ~uint32_t(INST_DEACTIVATED | INST_IN_DEACTIVATED_LIST);
  room->activeInstances.Append(b);
}

TEST_F(StdlibRunnerHooks, AssetNamesOfObjectsRoomsAndPaths) {
  int32_t kind = -2;
  EXPECT_EQ(Asset_FindByName("mid", &kind), 1);
  EXPECT_EQ(kind, ASSET_OBJECT);
  EXPECT_EQ(Asset_FindByName("pth", &kind), 0);
  EXPECT_EQ(kind, ASSET_PATH);
  EXPECT_STREQ(Asset_GetName(2, ASSET_OBJECT), "leaf");
  EXPECT_STREQ(Asset_GetName(0, ASSET_PATH), "pth");
  EXPECT_EQ(Asset_GetName(7, ASSET_OBJECT), nullptr);
  EXPECT_EQ(Asset_GetName(7, ASSET_PATH), nullptr);
  EXPECT_EQ(Asset_GetName(0, ASSET_ROOM), nullptr);  // no rooms in this file
}

TEST_F(StdlibRunnerHooks, PlannersReachPathsPlacementAndDataStructureGrids) {
  const MotionPlanningHooks& h = MotionPlanning_Hooks;
  EXPECT_TRUE(h.placeMeeting && h.placeEmpty && h.placeFree && h.collidesRectangle && h.updateBoundingBox &&
              h.isRotatedRectangle && h.pathExists && h.pathAssign);

  // A grid route written into the path asset.
  const int32_t grid = Grid_Create(0, 0, 3, 1, 10, 10);
  RValue args[7];
  const double v[7] = {double(grid), 0, 5, 5, 25, 5, 0};
  for (int i = 0; i < 7; ++i) args[i] = RValue_Real(v[i]);
  RValue result = RValue_Undefined();
  F_MpGridPath(result, nullptr, nullptr, 7, args);
  EXPECT_EQ(result.real, 1);
  CMotionPath* p = PathTable_Get(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->PointCount(), 3);

  // The grid's cells copied into a data-structure grid of the same size.
  Grid_Get(grid)->SetCell(1, 0, -1);
  const int32_t ds = DSGrid_New(3, 1);
  args[1] = RValue_Real(ds);
  F_MpGridToDsGrid(result, nullptr, nullptr, 2, args);
  CDS_Grid2D* g = DS_Grids.At(ds);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->At(0, 0)->real, 0);
  EXPECT_EQ(g->At(1, 0)->real, -1);
  RValue_Release(&result);
}

}  // namespace
