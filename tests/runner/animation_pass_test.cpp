// The frame step's animation stage keeps what neighbouring instances share (whether the sprite has a
// sequence, its frames and speed, whether the object has an Animation End handler) from one
// instance to the next. A handler
// that changes either must be seen by the very next instance of the same step.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/value_ops.h"
#include "runner/frame_step.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "runner/sprite_table_fixture.h"
#include "script/builtins_rows.h"
#include "world/events.h"
#include "world/frame_timer.h"
#include "world/instance.h"
#include "world/object_builtins.h"
#include "world/room.h"

namespace {

std::vector<std::string> g_ends;
std::map<const VXObjectBase*, std::string> g_names;
const VXObjectBase* g_actor = nullptr;
std::function<void()> g_act;

void ended(const char* handler, VXObjectBase* self) {
  g_ends.push_back(std::string(handler) + ":" + g_names[self]);
  if (self == g_actor && g_act) std::exchange(g_act, nullptr)();
}
RValue* endA(VXObjectBase* self, VXObjectBase*, RValue* r, int32_t, RValue**) {
  ended("a", self);
  return r;
}
RValue* endP(VXObjectBase* self, VXObjectBase*, RValue* r, int32_t, RValue**) {
  ended("p", self);
  return r;
}
FunctionRef g_ids[2];
CompiledEntry g_table[] = {{"ars_Object_a_Other_7", endA, &g_ids[0]}, {"ars_Object_p_Other_7", endP, &g_ids[1]}};
VariableRef* g_vars[] = {nullptr};
FunctionRef* g_fns[] = {nullptr};
CompiledTables g_tables{0, 0, 2, g_vars, g_fns, g_table};

// Sprite 0 carries a sequence once this is set; the sequence puts the frame at 99.
bool g_sequenced = false;
bool animateSequenced(CInstance* inst) {
  if (!g_sequenced || inst->spriteIndex != 0) return false;
  inst->imageIndex = 99;
  return true;
}

void setParent(double object, double parent) {
  RValue args[2] = {RValue_Real(object), RValue_Real(parent)};
  RValue result = RValue_Undefined();
  Builtin_Provided("object_set_parent")(result, nullptr, nullptr, 2, args);
}

TEST_F(RunnerTest, AnimationStageSeesWhatAHandlerChangedForTheNextInstance) {
  CompiledCode_SetTables(&g_tables);
  wadbuild::WadBuilder b;
  wadbuild::writeGen8(b, DefaultHeader());
  std::vector<wadbuild::ObjectDesc> o(3);
  o[0].name = "a";  // its own Animation End
  o[0].events = {{7, 7, 0}};
  o[1].name = "b";  // none, unless it takes p's
  o[2].name = "p";
  o[2].events = {{7, 7, 1}};
  wadbuild::writeObjt(b, 17, o);
  ASSERT_TRUE(load(b.build()));
  EventObjectLists_Build();
  Object_ProvideBuiltins();
  sprite_fixture::ScopedSpriteTable sprites;

  // Two instances of one object, first and second in the room; the first one's handler acts.
  struct Case {
    const char* what;
    int32_t object, sprite;
    std::function<void()> before, act;
    std::vector<std::string> ends;
    float secondIndex;  // from 2.5
  };
  const std::vector<Case> cases = {
      {"nothing changes", 0, 0, [] {}, [] {}, {"a:first"}, 3.5f},
      {"the sprite loses a frame", 0, 0, [] {}, [] { sprite_fixture::Sprites()[0].frameCount = 3; },
       {"a:first", "a:second"}, 0.5f},
      {"the sprite slows down", 0, 0, [] {}, [] { sprite_fixture::Sprites()[0].playbackSpeed = 0.5f; },
       {"a:first"}, 3.0f},
      {"the sprite takes a sequence", 0, 0, [] {}, [] { g_sequenced = true; }, {"a:first"}, 99.0f},
      {"the object loses its inherited handler", 1, -1, [] { setParent(1, 2); }, [] { setParent(1, -1); },
       {"p:first"}, 3.5f},
  };
  const SpriteSequenceHooks savedSequences = SpriteSequence_Hooks;
  SpriteSequence_Hooks = SpriteSequenceHooks{};
  SpriteSequence_Hooks.animate = animateSequenced;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sprite_fixture::Sprite(0, 8, 8, 4);
    g_sequenced = false;
    c.before();
    auto* room = new CGameRoom;
    SetCurrentRoom(room);
    CInstance* first = room->AddInstance(0, 0, 0, c.object);
    CInstance* second = room->AddInstance(0, 0, 1, c.object);
    for (CInstance* i : {first, second}) i->SetSpriteIndex(c.sprite);
    first->imageIndex = 3.5f;  // ends its animation this step
    second->imageIndex = 2.5f;
    g_names = {{first, "first"}, {second, "second"}};
    g_actor = first;
    g_act = c.act;
    g_ends.clear();
    DoAStep();
    EXPECT_EQ(g_ends, c.ends);
    EXPECT_FLOAT_EQ(second->imageIndex, c.secondIndex);
    SetCurrentRoom(nullptr);
    delete room;
    setParent(1, -1);
  }
  SpriteSequence_Hooks = savedSequences;
  Builtin_ClearProvided();
  g_actor = nullptr;
  g_names.clear();
}

// The walk over the room notices what an Animation End did to the instance list, and reads the
// timeline flag as the instance's own handler left it.
TEST_F(RunnerTest, UpdateStageSeesWhatAnAnimationEndDidToTheRoom) {
  CompiledCode_SetTables(&g_tables);
  wadbuild::WadBuilder b;
  wadbuild::writeGen8(b, DefaultHeader());
  std::vector<wadbuild::ObjectDesc> o(2);
  o[0].name = "a";
  o[0].events = {{7, 7, 0}};
  o[1].name = "b";
  wadbuild::writeObjt(b, 17, o);
  ASSERT_TRUE(load(b.build()));
  EventObjectLists_Build();
  static int timelineStages;
  const TimelineLayer savedTimeline = Neighbours.timeline;
  Neighbours.timeline.handleTimelines = [] { ++timelineStages; };

  auto* room = new CGameRoom;
  SetCurrentRoom(room);
  // No sprite: both reach the end every step; only the first one has a handler.
  CInstance* first = room->AddInstance(0, 0, 0, 0);
  room->AddInstance(0, 0, 1, 1);
  g_names = {{first, "first"}};
  g_actor = first;
  DoAStep();  // leaves the room's copy of the order current

  // Made behind every other instance: the walk reaches it in the same step.
  CInstance* made = nullptr;
  g_act = [&] { made = room->AddInstance(7, 8, 9, 1); };
  timelineStages = 0;
  g_ends.clear();
  DoAStep();
  EXPECT_EQ(g_ends, std::vector<std::string>{"a:first"});
  ASSERT_NE(made, nullptr);
  EXPECT_FLOAT_EQ(made->imageIndex, 1.0f);  // one step from 0
  EXPECT_EQ(timelineStages, 0);

  // Started by the handler, the timeline runs in the same step.
  g_act = [&] { first->flags |= INST_TIMELINE_RUNNING; };
  DoAStep();
  EXPECT_EQ(timelineStages, 1);

  Neighbours.timeline = savedTimeline;
  SetCurrentRoom(nullptr);
  delete room;
  g_actor = nullptr;
  g_names.clear();
}

}  // namespace

// How far one step moves a sprite timed in frames a second, by the data file's version and the
// frame timer: older files (whose sprites carry no speed) move by image_speed alone; layered ones
// by the sprite's speed over the timer's rate, which without a target is the measured one (30
// before any frame), never the room speed.
TEST_F(RunnerTest, AnimationRateFollowsTheFilesRulesAndTheTimersRate) {
  struct Case {
    const char* what;
    int32_t major;
    int32_t speedType;
    double target;
    float step;
  } cases[] = {
      {"older file, timed sprite", 1, 0, 60, 1.0f},
      {"older file, per-frame sprite", 1, 1, 60, 1.0f},
      {"layered, timer at 60", 2, 0, 60, 0.25f},
      {"layered, timer at 30", 2, 0, 30, 0.5f},
      {"layered, no target", 2, 0, 0, 0.5f},
      {"layered, per-frame sprite", 2, 1, 0, 15.0f},
  };
  const CFrameTimer saved = FrameTimer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wadbuild::WadBuilder b;
    wadbuild::Gen8Fields h = DefaultHeader();
    h.majorVersion = c.major;
    wadbuild::writeGen8(b, h);
    std::vector<wadbuild::ObjectDesc> o(1);
    o[0].name = "a";
    wadbuild::writeObjt(b, 17, o);
    ASSERT_TRUE(load(b.build()));
    sprite_fixture::ScopedSpriteTable sprites;
    sprite_fixture::Sprite(0, 8, 8, 64).playbackSpeed = 15;
    sprite_fixture::Sprites()[0].playbackSpeedType = c.speedType;
    FrameTimer().SetTargetFps(c.target);
    auto* room = new CGameRoom;
    room->speed = 20;  // a rate no case should take
    SetCurrentRoom(room);
    CInstance* inst = room->AddInstance(0, 0, 0, 0);
    inst->SetSpriteIndex(0);
    inst->imageIndex = 0;
    DoAStep();
    EXPECT_FLOAT_EQ(inst->imageIndex, c.step);
    SetCurrentRoom(nullptr);
    delete room;
    Runner_Shutdown();
  }
  FrameTimer() = saved;
}
