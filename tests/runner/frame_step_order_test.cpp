// The frame step's stages in their fixed order, one instance or hook answering each, so that a
// stage moved, left out or run twice shows as one changed line; and what the stages see of each
// other: the outside-room stage sees this step's movement, and an instance destroyed during the
// step has left the room's list before the draw.
#include <string>
#include <vector>

#include "runner/frame_step.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "runner/sprite_table_fixture.h"
#include "world/collision.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/instance_commands.h"
#include "world/object_type.h"
#include "world/particle_hooks.h"
#include "world/room.h"

namespace {

std::vector<std::string> g_order;
CInstance* g_destroyInStep = nullptr;

RValue* record(VXObjectBase* self, VXObjectBase*, RValue* r, int32_t, RValue**) {
  g_order.push_back("event " + std::to_string(CurrentEvent.kind) + "/" + std::to_string(CurrentEvent.subKind) +
                    " " + std::to_string(static_cast<CInstance*>(self)->id));
  if (CurrentEvent.kind == EV_STEP && CurrentEvent.subKind == EV_STEP_NORMAL && g_destroyInStep) {
    DestroyInstance(g_destroyInStep);
    g_destroyInStep = nullptr;
  }
  return r;
}
FunctionRef g_ids[1];
CompiledEntry g_table[] = {{"ars_Object_o_Any", record, &g_ids[0]}};
VariableRef* g_vars[] = {nullptr};
FunctionRef* g_fns[] = {nullptr};
CompiledTables g_tables{0, 0, 1, g_vars, g_fns, g_table};

class FrameStepOrder : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    CompiledCode_SetTables(&g_tables);
    g_order.clear();
    TimelineLayer t;
    t.broadcastStep = [](int32_t sub) { g_order.push_back("sequences step " + std::to_string(sub)); };
    t.stepSequences = [] { g_order.push_back("sequences advance"); };
    t.postSpriteEvents = [] { g_order.push_back("sprite sequence events"); };
    t.handleTimelines = [] { g_order.push_back("timelines"); };
    Neighbours_SetTimelineLayer(t);
    AsyncLayer a;
    a.networkStep = [] { g_order.push_back("network"); };
    a.processRequests = [] { g_order.push_back("async"); };
    a.gameLoadStep = [] {
      g_order.push_back("game load");
      return false;
    };
    Neighbours_SetAsyncLayer(a);
    InputLayer in;
    in.update = [] { g_order.push_back("input update"); };
    in.dispatchKeyEvents = [] { g_order.push_back("keys"); };
    in.dispatchMouseEvents = [] { g_order.push_back("mouse"); };
    Neighbours_SetInputLayer(in);
    RoomDrawLayer d;
    d.drawRoom = [] {
      std::string ids;
      for (CInstance* i = CurrentRoom->activeInstances.first; i; i = i->nextInRoom) ids += " " + std::to_string(i->id);
      g_order.push_back("draw" + ids);
    };
    Neighbours_SetRoomDrawLayer(d);
    CollectorLayer c;
    c.frameStep = [] { g_order.push_back("collector"); };
    Neighbours_SetCollectorLayer(c);
    savedParticles_ = Particle_Hooks;
    Particle_Hooks.updateAll = [] { g_order.push_back("particles"); };
  }
  void TearDown() override {
    RTree_Reset();
    Particle_Hooks = savedParticles_;
    SetCurrentRoom(nullptr);
    delete room_;
    Neighbours_ResetAll();
    RunnerTest::TearDown();
  }
  // Object 0 "o" with the given events, all run by record; a room of 100 x 100.
  void loadObject(std::vector<wadbuild::ObjectEventDesc> events) {
    wadbuild::WadBuilder b;
    wadbuild::writeGen8(b, DefaultHeader());
    std::vector<wadbuild::ObjectDesc> o(1);
    o[0].name = "o";
    o[0].events = std::move(events);
    wadbuild::writeObjt(b, 17, o);
    ASSERT_TRUE(load(b.build()));
    EventObjectLists_Build();
    room_ = new CGameRoom;
    room_->width = room_->height = 100;
    SetCurrentRoom(room_);
    RTree_Reset();
  }
  CGameRoom* room_ = nullptr;
  ParticleHooks savedParticles_;
};

TEST_F(FrameStepOrder, EveryStageInItsPlace) {
  loadObject({{3, 1, 0}, {2, 0, 0}, {3, 0, 0}, {7, 0, 0}, {4, 0, 0}, {3, 2, 0}});
  sprite_fixture::ScopedSpriteTable sprites;
  sprite_fixture::Sprite(0, 8, 8);
  CInstance* a = room_->AddInstance(50, 50, 0, 0);
  CInstance* b = room_->AddInstance(52, 52, 1, 0);  // overlaps a: one collision each
  for (CInstance* i : {a, b}) {
    i->SetSpriteIndex(0);
    RTree_Ensure(i);
  }
  a->SetAlarm(0, 1);                   // fires this step
  a->flags |= INST_TIMELINE_RUNNING;   // the timeline stage runs
  DoAStep();
  const std::string A = std::to_string(a->id), B = std::to_string(b->id);
  const std::vector<std::string> expected = {
      "game load",
      "input update",
      "sequences step 1",
      "event 3/1 " + A,
      "event 3/1 " + B,
      "network",
      "timelines",
      "event 2/0 " + A,
      "keys",
      "mouse",
      "sequences advance",
      "sequences step 0",
      "event 3/0 " + A,
      "event 3/0 " + B,
      "sprite sequence events",
      "async",
      "event 4/0 " + B,  // the pair as the collision tree gives it
      "event 4/0 " + A,
      "sequences step 2",
      "event 3/2 " + A,
      "event 3/2 " + B,
      "particles",
      "draw " + A + " " + B,
      "collector",
  };
  EXPECT_EQ(g_order, expected);
}

// The outside-room stage runs after this step's movement; an instance destroyed in the step
// event is gone from the room's list when the room draws.
TEST_F(FrameStepOrder, OtherEventsSeeThisStepsMovementAndTheDestroyedLeaveTheList) {
  loadObject({{3, 0, 0}, {7, 0, 0}});
  CInstance* mover = room_->AddInstance(95, 50, 0, 0);  // no sprite: placed by its position
  mover->hspeed = 10;
  CInstance* doomed = room_->AddInstance(20, 20, 1, 0);
  const int32_t doomedId = doomed->id;
  g_destroyInStep = doomed;
  DoAStep();
  const std::string M = std::to_string(mover->id);
  std::vector<std::string> events;
  for (const std::string& s : g_order)
    if (s.rfind("event 7/", 0) == 0 || s.rfind("draw", 0) == 0) events.push_back(s);
  EXPECT_EQ(events, (std::vector<std::string>{"event 7/0 " + M, "draw " + M}));
  for (CInstance* i = room_->activeInstances.first; i; i = i->nextInRoom) EXPECT_NE(i->id, doomedId);
}

}  // namespace
