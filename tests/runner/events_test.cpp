#include "world/events.h"

#include <functional>
#include <map>
#include <utility>

#include "core/console.h"
#include "core/runtime_error.h"
#include "runner/game_setup.h"
#include "platform/display_state.h"
#include "runner/runner_fixture.h"
#include "script/builtins_rows.h"
#include "script/code_entry.h"
#include "script/function_table.h"
#include "world/instance.h"
#include "world/instance_commands.h"
#include "world/object_builtins.h"
#include "world/object_type.h"
#include "world/pending_lists.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

using namespace wadbuild;

int g_depthSeen = 0;
int g_recurseLimit = 0;
bool g_throwInside = false;
std::vector<std::string> g_seen;

RValue* recurse(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t, RValue**) {
  ++g_depthSeen;
  if (g_throwInside && g_depthSeen == 3) Runtime_FatalError("boom");
  if (g_depthSeen < g_recurseLimit) PerformInstanceEvent(static_cast<CInstance*>(self), other, EV_OTHER, 10);
  return result;
}
RValue* record(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  g_seen.push_back(std::to_string(CurrentEvent.kind) + "/" + std::to_string(CurrentEvent.subKind) + "@" +
                   std::to_string(static_cast<CInstance*>(self)->id));
  return result;
}

FunctionRef g_ids[2];
CompiledEntry g_table[] = {{"ars_Object_o_Other_10", recurse, &g_ids[0]},
                           {"ars_Object_o_Any", record, &g_ids[1]}};
VariableRef* g_vars[] = {nullptr};
FunctionRef* g_fns[] = {nullptr};
CompiledTables g_tables{0, 0, 2, g_vars, g_fns, g_table};

class Events : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    g_depthSeen = 0;
    g_throwInside = false;
    g_seen.clear();
    CompiledCode_SetTables(&g_tables);
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    std::vector<ObjectDesc> o(1);
    o[0].name = "o";
    o[0].events = {{7, 10, 0}, {7, 13, 1}, {2, 0, 1},  {2, 1, 1},
                   {3, 0, 1},  {12, 0, 1}, {7, 62, 1}, {7, 65, 1}};
    writeObjt(b, 17, o);
    ASSERT_TRUE(load(b.build()));
    EventObjectLists_Build();
    room = new CGameRoom;
    SetCurrentRoom(room);
  }
  void TearDown() override {
    SetCurrentRoom(nullptr);
    delete room;
    RunnerTest::TearDown();
  }
  CInstance* add() { return room->AddInstance(0, 0, 0, 0); }
  CGameRoom* room = nullptr;
};

TEST_F(Events, ThirtyTwoNestedRunsWorkAndTheThirtyThirdIsAnError) {
  CInstance* i = add();
  g_recurseLimit = 32;
  PerformInstanceEvent(i, i, EV_OTHER, 10);
  EXPECT_EQ(g_depthSeen, 32);
  EXPECT_EQ(EventDepth, 0);

  g_depthSeen = 0;
  g_recurseLimit = 33;
  try {
    PerformInstanceEvent(i, i, EV_OTHER, 10);
    ADD_FAILURE() << "no error";
  } catch (const VXARSException& e) {
    EXPECT_NE(e.message.find("PerformEvent recursion depth failure"), std::string::npos);
  }
  EXPECT_EQ(EventDepth, 0);
  EXPECT_EQ(CurrentEvent.kind, -1);
}

TEST_F(Events, DepthAndRunningEventComeBackAfterAScriptError) {
  CInstance* i = add();
  g_recurseLimit = 10;
  g_throwInside = true;
  CurrentEvent = RunningEvent{3, 2, 7};
  EXPECT_THROW(PerformInstanceEvent(i, i, EV_OTHER, 10), VXARSException);
  EXPECT_EQ(EventDepth, 0);
  EXPECT_EQ(CurrentEvent.kind, 3);
  EXPECT_EQ(CurrentEvent.subKind, 2);
  EXPECT_EQ(CurrentEvent.object, 7);
  CurrentEvent = RunningEvent{};
}

TEST_F(Events, PendingRoomChangeGatesAllButTheAllowedKinds) {
  CInstance* i = add();
  Run_RoomChange = 3;
  PerformInstanceEvent(i, i, EV_STEP, 0);
  PerformInstanceEvent(i, i, EV_ALARM, 0);  // not persistent: gated
  PerformInstanceEvent(i, i, EV_CLEANUP, 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"12/0@" + std::to_string(i->id)}));
  g_seen.clear();
  i->flags |= INST_PERSISTENT;
  PerformInstanceEvent(i, i, EV_STEP, 0);
  PerformInstanceEvent(i, i, EV_ALARM, 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"2/0@" + std::to_string(i->id)}));
  // Asynchronous events pass without the gate; 65 is never dispatched.
  g_seen.clear();
  i->flags &= ~INST_PERSISTENT;
  DispatchAsyncEvent(62);
  DispatchAsyncEvent(65);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"7/62@" + std::to_string(i->id)}));
  Run_RoomChange = -1;
}

TEST_F(Events, AlarmsCountDownFireOnceAndSkipNewInstances) {
  CInstance* i = add();
  i->SetAlarm(0, 1);
  i->SetAlarm(1, 0);  // set to 0 by a script: goes to -1 without firing
  HandleAlarm();
  EXPECT_EQ(g_seen, (std::vector<std::string>{"2/0@" + std::to_string(i->id)}));
  EXPECT_EQ(i->GetAlarm(0), 0);
  EXPECT_EQ(i->GetAlarm(1), -1);
  g_seen.clear();
  HandleAlarm();
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(i->GetAlarm(0), -1);
}

TEST_F(Events, EventUserRunsOtherTenPlusN) {
  CInstance* i = add();
  RValue arg{};
  arg.kind = VALUE_REAL;
  arg.real = 3;
  RValue result{};
  F_EventUser(result, i, i, 1, &arg);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"7/13@" + std::to_string(i->id)}));
  // Numbers near the top of the range name no sub-kind: nothing runs, and nothing wraps.
  for (double n : {2147483647.0, 2147483640.0}) {
    arg.real = n;
    F_EventUser(result, i, i, 1, &arg);
  }
  EXPECT_EQ(g_seen.size(), 1u);
}

}  // namespace

namespace {

std::vector<int32_t> g_owners;
RValue* inheritStep(VXObjectBase* self, VXObjectBase* other, RValue* r, int32_t, RValue**) {
  g_owners.push_back(CurrentEvent.object);
  int32_t id = -1;
  FunctionId_Resolve("event_inherited", &id);
  RValue result{};
  FunctionTable_Call(self, other, &result, 0, id, nullptr);
  return r;
}
RValue* baseStep(VXObjectBase*, VXObjectBase*, RValue* r, int32_t, RValue**) {
  g_owners.push_back(CurrentEvent.object);
  return r;
}
FunctionRef g_inheritIds[2];
CompiledEntry g_inheritTable[] = {{"ars_Object_base_Step_0", baseStep, &g_inheritIds[0]},
                                  {"ars_Object_mid_Step_0", inheritStep, &g_inheritIds[1]}};
CompiledTables g_inheritTables{0, 0, 2, g_vars, g_fns, g_inheritTable};

TEST_F(RunnerTest, EventInheritedFromAnInheritedHandlerReachesTheOwnersParent) {
  CompiledCode_SetTables(&g_inheritTables);
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  std::vector<ObjectDesc> o(3);
  o[0].name = "base";
  o[0].events = {{3, 0, 0}};
  o[1].name = "mid";
  o[1].parent = 0;
  o[1].events = {{3, 0, 1}};
  o[2].name = "leaf";
  o[2].parent = 1;
  ASSERT_TRUE(load(b.build().size() ? [&] {
    writeObjt(b, 17, o);
    return b.build();
  }()
                                    : std::vector<uint8_t>{}));
  CGameRoom room;
  SetCurrentRoom(&room);
  CInstance* leaf = room.AddInstance(0, 0, 0, 2);
  g_owners.clear();
  PerformInstanceEvent(leaf, leaf, EV_STEP, 0);
  EXPECT_EQ(g_owners, (std::vector<int32_t>{1, 0}));
  SetCurrentRoom(nullptr);
}

}  // namespace

namespace {

std::vector<std::string> g_other;
RValue* recordOther(VXObjectBase* self, VXObjectBase*, RValue* r, int32_t, RValue**) {
  g_other.push_back(std::to_string(CurrentEvent.subKind));
  return r;
}
FunctionRef g_otherIds[1];
CompiledEntry g_otherTable[] = {{"ars_Object_o_Other", recordOther, &g_otherIds[0]}};
CompiledTables g_otherTables{0, 0, 1, g_vars, g_fns, g_otherTable};

// Object "o" with the given Other events, and the live copy of room "r" (size x size, views on,
// view 0 at (10, 10) 50 x 50) of a data file of the given major version, made current.
CGameRoom* loadViewRoom(int32_t major, std::vector<ObjectEventDesc> events, int32_t size) {
  WadBuilder b;
  Gen8Fields h;
  h.majorVersion = major;
  writeGen8(b, h);
  std::vector<ObjectDesc> o(1);
  o[0].name = "o";
  o[0].events = std::move(events);
  writeObjt(b, 17, o);
  std::vector<RoomDesc> rooms(1);
  rooms[0].name = "r";
  rooms[0].width = size;
  rooms[0].height = size;
  rooms[0].flags = 1;  // views enabled
  RoomViewDesc view;
  view.x = 10;
  view.y = 10;
  view.w = 50;
  view.h = 50;
  rooms[0].views = {view};
  writeRoom(b, rooms);
  GameWad_SetData(b.build());
  WadLink_CompiledCodeLink();
  GameWad_ReadHeader();
  if (!LoadGameData()) return nullptr;
  EventObjectLists_Build();
  auto* room = new CGameRoom;
  SetCurrentRoom(room);
  room->CopyFrom(RoomTable_Get(0), false, false);
  return room;
}

TEST_F(RunnerTest, OutsideRoomOnceAndViewEventsOfLegacyViews) {
  CompiledCode_SetTables(&g_otherTables);
  CGameRoom* room = loadViewRoom(1, {{7, 0, 0}, {7, 40, 0}, {7, 50, 0}}, 100);
  ASSERT_NE(room, nullptr);
  CInstance* i = room->AddInstance(30, 30, 0, 0);
  g_other.clear();
  HandleOther();
  EXPECT_TRUE(g_other.empty());  // inside the room and strictly inside the view
  i->SetPosition(10, 30);        // on the view's edge: intersects its boundary
  HandleOther();
  EXPECT_EQ(g_other, (std::vector<std::string>{"50"}));
  g_other.clear();
  i->SetPosition(-5, 30);  // outside the room and the view
  HandleOther();
  HandleOther();
  EXPECT_EQ(std::count(g_other.begin(), g_other.end(), "0"), 1);  // once per exit
  EXPECT_EQ(std::count(g_other.begin(), g_other.end(), "40"), 2);
  i->SetPosition(30, 30);
  HandleOther();
  i->SetPosition(-5, 30);
  g_other.clear();
  HandleOther();
  EXPECT_EQ(std::count(g_other.begin(), g_other.end(), "0"), 1);  // back in and out again
  SetCurrentRoom(nullptr);
  delete room;
}

// A camera that sees room x 100-200 and y 50-150: clip space (-1..1) scaled by 50 about (150, 100).
bool fakeCamera(int32_t id, float out[16]) {
  if (id != 7) return false;
  const float m[16] = {50, 0, 0, 0, 0, 50, 0, 0, 0, 0, 1, 0, 150, 100, 0, 1};
  std::copy(m, m + 16, out);
  return true;
}

// View events of a turned view of an older file and of a layered file's camera view: a position
// is tested against the view's four edges, not only the bounds of its corners.
TEST_F(RunnerTest, ViewEventsOfTurnedViewsAndCameraViews) {
  CompiledCode_SetTables(&g_otherTables);
  struct Case {
    const char* what;
    int32_t major;
    float x, y;
    std::vector<std::string> events;
  } cases[] = {
      // The view at (10, 10) 50 x 50 turned by 45 degrees: a diamond about (35, 35) whose
      // corners lie 35.36 from it.
      {"turned: centre", 1, 35, 35, {}},
      {"turned: inside the bounds, outside the diamond", 1, 2, 2, {"40", "50"}},
      {"turned: inside the diamond near its top corner", 1, 35, 1, {}},
      {"turned: beyond the bounds", 1, 90, 35, {"40", "50"}},
      {"camera: inside", 2, 160, 110, {}},
      {"camera: outside", 2, 10, 10, {"40", "50"}},
      {"camera: on its left edge", 2, 100, 120, {"50"}},
  };
  const RoomViewHooks savedHooks = RoomView_Hooks;
  RoomView_Hooks.cameraInverseViewProjection = fakeCamera;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGameRoom* room = loadViewRoom(c.major, {{7, 40, 0}, {7, 50, 0}}, 300);
    ASSERT_NE(room, nullptr);
    room->views[0].angle = 45;
    room->views[0].cameraId = 7;
    room->AddInstance(c.x, c.y, 0, 0);
    g_other.clear();
    HandleOther();
    EXPECT_EQ(g_other, c.events);
    SetCurrentRoom(nullptr);
    delete room;
    Runner_Shutdown();
  }
  RoomView_Hooks = savedHooks;
}

}  // namespace

#include "runner/sprite_table_fixture.h"

namespace {

TEST_F(RunnerTest, AnInstanceWithASpriteIsInsideWhileItsBoxTouchesTheRoom) {
  CompiledCode_SetTables(&g_otherTables);
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  std::vector<ObjectDesc> o(1);
  o[0].name = "o";
  o[0].sprite = 0;
  o[0].events = {{7, 0, 0}};
  writeObjt(b, 17, o);
  ASSERT_TRUE(load(b.build()));
  EventObjectLists_Build();
  sprite_fixture::ScopedSpriteTable sprites;
  sprite_fixture::Sprite(0, 10, 10);
  auto* room = new CGameRoom;
  SetCurrentRoom(room);
  CInstance* i = room->AddInstance(-5, 10, 0, 0);
  g_other.clear();
  HandleOther();
  EXPECT_TRUE(g_other.empty());  // the box -5..4 still reaches the room
  i->SetPosition(-15, 10);
  HandleOther();
  EXPECT_EQ(g_other, (std::vector<std::string>{"0"}));
  SetCurrentRoom(nullptr);
  delete room;
}

}  // namespace

namespace {

// A step pass whose handlers change other instances of the pass: each change shows in the same
// pass as it did when every handler was looked up per instance, and in the next pass.
std::vector<std::string> g_steps;
std::map<const CInstance*, std::string> g_names;
CInstance* g_actor = nullptr;
std::function<void()> g_act;
std::string nameOf(const VXObjectBase* self) {
  auto it = g_names.find(static_cast<const CInstance*>(self));
  return it == g_names.end() ? "new" : it->second;
}
RValue* stepA(VXObjectBase* self, VXObjectBase*, RValue* r, int32_t, RValue**) {
  g_steps.push_back("a:" + nameOf(self));
  if (self == g_actor && g_act) std::exchange(g_act, nullptr)();
  return r;
}
RValue* stepB(VXObjectBase* self, VXObjectBase*, RValue* r, int32_t, RValue**) {
  g_steps.push_back("b:" + nameOf(self));
  return r;
}
FunctionRef g_stepIds[2];
CompiledEntry g_stepTable[] = {{"ars_Object_a_Step_0", stepA, &g_stepIds[0]},
                               {"ars_Object_b_Step_0", stepB, &g_stepIds[1]}};
CompiledTables g_stepTables{0, 0, 2, g_vars, g_fns, g_stepTable};

TEST_F(RunnerTest, StepPassFollowsWhatItsHandlersChange) {
  CompiledCode_SetTables(&g_stepTables);
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  std::vector<ObjectDesc> o(3);
  o[0].name = "a";
  o[0].events = {{3, 0, 0}};
  o[1].name = "b";
  o[1].events = {{3, 0, 1}};
  o[2].name = "c";  // no step of its own: a's, inherited
  o[2].parent = 0;
  writeObjt(b, 17, o);
  ASSERT_TRUE(load(b.build()));
  EventObjectLists_Build();
  Object_ProvideBuiltins();
  auto call = [](const char* name, std::vector<RValue> args) {
    RValue result = RValue_Undefined();
    Builtin_Provided(name)(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  };
  auto parentOfC = [&](double parent) { call("object_set_parent", {RValue_Real(2), RValue_Real(parent)}); };

  // Instances a1 and a2 of a, c1 and c2 of c; the action runs in a1's step (c1's when onC).
  struct Case {
    const char* what;
    std::function<void(CInstance**)> act;
    bool onC;
    std::vector<std::string> first, second;
  };
  const std::vector<Case> cases = {
      {"nothing", [](CInstance**) {}, false, {"a:a1", "a:a2", "a:c1", "a:c2"},
       {"a:a1", "a:a2", "a:c1", "a:c2"}},
      {"change to b", [](CInstance** i) { ChangeInstanceObject(i[1], 1, false); }, false,
       {"a:a1", "b:a2", "a:c1", "a:c2"}, {"a:a1", "b:a2", "a:c1", "a:c2"}},
      {"destroy", [](CInstance** i) { DestroyInstance(i[1]); }, false, {"a:a1", "a:c1", "a:c2"},
       {"a:a1", "a:c1", "a:c2"}},
      {"deactivate", [](CInstance** i) { i[1]->SetDeactivated(true); }, false,
       {"a:a1", "a:c1", "a:c2"}, {"a:a1", "a:c1", "a:c2"}},
      {"create", [](CInstance**) { CreateInstanceAtDepth(0, 0, 0, 0, nullptr); }, false,
       {"a:a1", "a:a2", "a:c1", "a:c2"}, {"a:a1", "a:a2", "a:new", "a:c1", "a:c2"}},
      // c loses the step it inherited while its own instances are being walked.
      {"reparent", [&](CInstance**) { parentOfC(-1); }, true, {"a:a1", "a:a2", "a:c1"},
       {"a:a1", "a:a2"}},
      // Last: c is gone for good, and with it the list being walked.
      {"delete c", [&](CInstance**) { call("object_delete", {RValue_Real(2)}); }, true,
       {"a:a1", "a:a2", "a:c1"}, {"a:a1", "a:a2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* room = new CGameRoom;
    SetCurrentRoom(room);
    CInstance* i[4] = {room->AddInstance(0, 0, 0, 0), room->AddInstance(0, 0, 0, 0),
                       room->AddInstance(0, 0, 0, 2), room->AddInstance(0, 0, 0, 2)};
    g_names = {{i[0], "a1"}, {i[1], "a2"}, {i[2], "c1"}, {i[3], "c2"}};
    g_actor = c.onC ? i[2] : i[0];
    g_act = [&] { c.act(i); };
    g_steps.clear();
    HandleStep(EV_STEP_NORMAL);
    UpdateActiveLists();
    EXPECT_EQ(g_steps, c.first);
    g_steps.clear();
    HandleStep(EV_STEP_NORMAL);
    EXPECT_EQ(g_steps, c.second);
    SetCurrentRoom(nullptr);
    delete room;
    if (ObjectTable_Get(2)) {
      parentOfC(0);
      EventObjectLists_Build();  // set_parent builds the lists before c inherits again
    }
  }
  Builtin_ClearProvided();
  g_actor = nullptr;
  g_names.clear();
}

}  // namespace

namespace {

// What each handler of a step pass sees of the dispatcher: the same running event, depth,
// argument_relative and error context whatever the handler before it did, and the caller's
// state back after the pass, after an error too.
std::vector<std::string> g_views;
std::function<void(CInstance*)> g_during;
std::string dispatcherView(const char* who) {
  return std::string(who) + " " + std::to_string(CurrentEvent.kind) + "/" + std::to_string(CurrentEvent.subKind) +
         "/" + std::to_string(CurrentEvent.object) + " d" + std::to_string(EventDepth) +
         (CInstance::ArgumentRelative ? " rel" : "") + " ctx" + std::to_string(RuntimeError_Context().kind) + "/" +
         std::to_string(RuntimeError_Context().subKind) + "/" + std::to_string(RuntimeError_Context().objectIndex) +
         (Code_RunningEntry ? "" : " no-entry");
}
RValue* seeStep(VXObjectBase* self, VXObjectBase*, RValue* r, int32_t, RValue**) {
  g_views.push_back(dispatcherView("step"));
  CInstance::ArgumentRelative = true;
  if (g_during) g_during(static_cast<CInstance*>(self));
  return r;
}
RValue* seeUser(VXObjectBase*, VXObjectBase*, RValue* r, int32_t, RValue**) {
  g_views.push_back(dispatcherView("user"));
  CInstance::ArgumentRelative = true;
  return r;
}
FunctionRef g_seeIds[2];
CompiledEntry g_seeTable[] = {{"ars_Object_p_Step_0", seeStep, &g_seeIds[0]},
                              {"ars_Object_p_Other_10", seeUser, &g_seeIds[1]}};
CompiledTables g_seeTables{0, 0, 2, g_vars, g_fns, g_seeTable};

TEST_F(RunnerTest, EveryHandlerOfAStepPassSeesTheDispatcherAsIfRunAlone) {
  CompiledCode_SetTables(&g_seeTables);
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  std::vector<ObjectDesc> o(2);
  o[0].name = "p";
  o[0].events = {{3, 0, 0}, {7, 10, 1}};
  o[1].name = "q";
  o[1].events = {{3, 0, 0}};
  writeObjt(b, 17, o);
  ASSERT_TRUE(load(b.build()));
  EventObjectLists_Build();
  auto* room = new CGameRoom;
  SetCurrentRoom(room);
  CInstance* p1 = room->AddInstance(0, 0, 0, 0);
  CInstance* p2 = room->AddInstance(0, 0, 0, 0);
  room->AddInstance(0, 0, 0, 1);
  auto outerIsBack = [] {
    EXPECT_EQ(CurrentEvent.kind, 5);
    EXPECT_EQ(CurrentEvent.subKind, 6);
    EXPECT_EQ(CurrentEvent.object, 7);
    EXPECT_EQ(EventDepth, 0);
    EXPECT_TRUE(CInstance::ArgumentRelative);
    EXPECT_EQ(Code_RunningEntry, nullptr);
  };
  CurrentEvent = RunningEvent{5, 6, 7};
  CInstance::ArgumentRelative = true;

  // p1 runs a nested event and moves p2 to q, whose step p2 then gets through the general path.
  g_during = [&](CInstance* self) {
    if (self != p1) return;
    PerformInstanceEvent(self, self, EV_OTHER, 10);
    ChangeInstanceObject(p2, 1, false);
  };
  HandleStep(EV_STEP_NORMAL);
  EXPECT_EQ(g_views, (std::vector<std::string>{"step 3/0/0 d1 ctx3/0/0", "user 7/10/0 d2 ctx7/10/0",
                                               "step 3/0/1 d1 ctx3/0/1", "step 3/0/1 d1 ctx3/0/1"}));
  outerIsBack();

  g_views.clear();
  g_during = [&](CInstance* self) {
    if (self == p1) Runtime_FatalError("boom");
  };
  EXPECT_THROW(HandleStep(EV_STEP_NORMAL), VXARSException);
  EXPECT_EQ(g_views, (std::vector<std::string>{"step 3/0/0 d1 ctx3/0/0"}));
  outerIsBack();

  // At the nesting limit each handler of the pass is refused as a single event would be.
  g_views.clear();
  g_during = nullptr;
  EventDepth = kMaxEventDepth;
  try {
    HandleStep(EV_STEP_NORMAL);
    ADD_FAILURE() << "no error";
  } catch (const VXARSException& e) {
    EXPECT_NE(e.message.find("PerformEvent recursion depth failure"), std::string::npos);
  }
  EXPECT_EQ(EventDepth, kMaxEventDepth);
  EXPECT_TRUE(g_views.empty());
  EventDepth = 0;
  CurrentEvent = RunningEvent{};
  CInstance::ArgumentRelative = false;
  SetCurrentRoom(nullptr);
  delete room;
}

}  // namespace

namespace {

// Handlers that name themselves, for the dispatcher's cached compiled functions and its switches.
std::vector<std::string> g_ran;
std::function<void(CInstance*)> g_onA;
RValue* runA(VXObjectBase* self, VXObjectBase*, RValue* r, int32_t, RValue**) {
  g_ran.push_back("A");
  if (g_onA) g_onA(static_cast<CInstance*>(self));
  return r;
}
RValue* runB(VXObjectBase*, VXObjectBase*, RValue* r, int32_t, RValue**) {
  g_ran.push_back("B");
  return r;
}
FunctionRef g_abIds[2];
CompiledEntry g_abTable[] = {{"ars_Object_c_Step_0", runA, &g_abIds[0]},
                             {"ars_Object_c_Other_10", runB, &g_abIds[1]}};
CompiledTables g_abTables{0, 0, 2, g_vars, g_fns, g_abTable};

class CachedHandlers : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    g_ran.clear();
    g_onA = nullptr;
    CompiledCode_SetTables(&g_abTables);
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    std::vector<ObjectDesc> o(1);
    o[0].name = "c";
    o[0].events = {{3, 0, 0}, {7, 10, 1}};
    writeObjt(b, 17, o);
    ASSERT_TRUE(load(b.build()));
    EventObjectLists_Build();
    room = new CGameRoom;
    SetCurrentRoom(room);
    first = room->AddInstance(0, 0, 0, 0);
    second = room->AddInstance(0, 0, 0, 0);
    step = ObjectTable_FindEvent(0, EV_STEP, 0);
    ASSERT_NE(step, nullptr);
  }
  void TearDown() override {
    g_onA = nullptr;
    SetCurrentRoom(nullptr);
    delete room;
    for (CCode* c : replaced) delete c;
    RunnerTest::TearDown();
  }
  // Both ways a step handler runs: on its own, and in the step pass over both instances.
  std::vector<std::string> runBoth() {
    g_ran.clear();
    PerformInstanceEvent(first, first, EV_STEP, 0);
    HandleStep(EV_STEP_NORMAL);
    return g_ran;
  }
  // Gives the step event the code of the user event; the old entry is freed at the end.
  void replaceStepCode() {
    replaced.push_back(step->code);
    step->code = new CCode(1, false);
  }
  CGameRoom* room = nullptr;
  CInstance* first = nullptr;
  CInstance* second = nullptr;
  CObjectEvent* step = nullptr;
  std::vector<CCode*> replaced;
};

TEST_F(CachedHandlers, ACodeReplacedBehindACachedFunctionRunsTheNewCode) {
  const std::vector<std::string> a3{"A", "A", "A"}, b3{"B", "B", "B"};
  ASSERT_EQ(runBoth(), a3);  // every cache filled
  replaceStepCode();
  EXPECT_EQ(runBoth(), b3);

  // The same entry bound to another compiled function, as the code's owner announces it.
  step->code->compiled = CompiledCode_Entry(0);
  Code_CallTargetsChanged();
  EXPECT_EQ(runBoth(), a3);

  // Replaced by the first handler of a pass: the pass's next handler runs the new code.
  g_onA = [&](CInstance*) {
    g_onA = nullptr;
    replaceStepCode();
  };
  g_ran.clear();
  HandleStep(EV_STEP_NORMAL);
  EXPECT_EQ(g_ran, (std::vector<std::string>{"A", "B"}));
}

// A tagIConsole that keeps what is written.
class KeptConsole : public tagIConsole {
 public:
  bool IsAvailable() override { return true; }
  void Write(const char* text, size_t length) override { written.append(text, length); }
  std::string written;
};
std::vector<int32_t> g_codeRegions;

TEST_F(CachedHandlers, ASwitchTurnedOnSendsCachedHandlersThroughTheFullRun) {
  KeptConsole console;
  tagIConsole* savedConsole = DebugConsole;
  DebugConsole = &console;
  const ProfilerHooks savedHooks = Profiler_Hooks;
  Profiler_Hooks.enter = [](int kind, int32_t id) {
    if (kind == PROFILE_CODE) g_codeRegions.push_back(id);
  };
  Profiler_Hooks.leave = [] {};
  struct Case {
    const char* name;
    bool* on;
    std::vector<std::string> ran;  // by a single run and a pass over two instances
    std::string console;
    std::vector<int32_t> regions;
  };
  const Case cases[] = {
      {"execution off", &Code_ExecutionOff, {}, "", {}},
      {"trace", &Code_TraceEntries, {"A", "A", "A"}, std::string(3, '.'), {}},
      {"profiler", &ProfilerActive, {"A", "A", "A"}, "", {0, 0, 0}},
  };
  auto traced = [&] {
    std::string dots;
    for (size_t at = 0;
         (at = console.written.find("script = ars_Object_c_Step_0\n", at)) != std::string::npos; ++at)
      dots += '.';
    return dots;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.written.clear();
    g_codeRegions.clear();
    ASSERT_EQ(runBoth(), (std::vector<std::string>{"A", "A", "A"}));  // cached, direct
    *c.on = true;
    EXPECT_EQ(runBoth(), c.ran);
    EXPECT_EQ(traced(), c.console);
    EXPECT_EQ(g_codeRegions, c.regions);

    // Turned on by the first handler of a pass: the next one already takes the full run.
    *c.on = false;
    console.written.clear();
    g_codeRegions.clear();
    g_onA = [&](CInstance*) {
      g_onA = nullptr;
      *c.on = true;
    };
    g_ran.clear();
    HandleStep(EV_STEP_NORMAL);
    EXPECT_EQ(g_ran.size(), c.ran.empty() ? 1u : 2u);
    EXPECT_EQ(traced().size(), c.console.empty() ? 0u : 1u);
    EXPECT_EQ(g_codeRegions.size(), c.regions.empty() ? 0u : 1u);
    *c.on = false;
    console.written.clear();
    EXPECT_EQ(runBoth(), (std::vector<std::string>{"A", "A", "A"}));
    EXPECT_EQ(traced(), "");
  }
  Profiler_Hooks = savedHooks;
  DebugConsole = savedConsole;
}

// After a nested event the error context is the running handler's again.
TEST_F(CachedHandlers, AnErrorAfterANestedEventIsReportedForTheHandlerThatRaisedIt) {
  auto reportOf = [&](bool nested) {
    g_onA = [nested](CInstance* self) {
      if (nested) PerformInstanceEvent(self, self, EV_OTHER, 10);
      Runtime_FatalError("late");
    };
    try {
      PerformInstanceEvent(first, first, EV_STEP, 0);
    } catch (const VXARSException& e) {
      return e.longMessage;
    }
    return std::string("no error");
  };
  const std::string alone = reportOf(false);
  EXPECT_NE(alone.find("late"), std::string::npos) << alone;
  EXPECT_EQ(reportOf(true), alone);
  EXPECT_EQ(g_ran, (std::vector<std::string>{"A", "A", "B"}));
}

}  // namespace

namespace {

// A layer's or a camera's script changes what event_type and event_object read, not what an
// error report names; a room's creation code names itself, and handlers it runs name theirs.
TEST(EventScopes, ScriptsOfLayersKeepTheReportedEventAndNamedScopesHoldTheirs) {
  CurrentEvent = RunningEvent{3, 0, 2, 1};  // a step handler runs
  {
    ScriptEventScope scope;
    CurrentEvent.object = 40;
    CurrentEvent.kind = EV_DRAW;
    EXPECT_EQ(RuntimeError_Context().kind, 3);
    EXPECT_EQ(RuntimeError_Context().objectIndex, 2);
  }
  EXPECT_EQ(CurrentEvent.object, 2);
  EXPECT_EQ(CurrentEventContext.namedDepth, 0);
  {
    RunningEventScope scope(EventContext::kRoomCreationCode, -1, -1);
    EXPECT_EQ(RuntimeError_Context().kind, EventContext::kRoomCreationCode);
    EXPECT_EQ(EventDepth, 1);
    CurrentEvent = RunningEvent{7, 10, 5, 2};  // a user event it performs
    EXPECT_EQ(RuntimeError_Context().kind, 7);
    EXPECT_EQ(RuntimeError_Context().objectIndex, 5);
  }
  EXPECT_EQ(CurrentEvent.kind, 3);
  EXPECT_EQ(RuntimeError_Context().kind, 3);
  CurrentEvent = RunningEvent{};
  CurrentEventContext = EventContext{};
}

}  // namespace
