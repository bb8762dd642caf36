#include "timeline/timeline.h"

#include <cstring>

#include "core/runtime_error.h"
#include "runner/frame_step.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "script/builtins_resource.h"
#include "script/builtins_rows.h"
#include "timeline/timeline_install.h"
#include "wadbuild/timeline_chunks.h"
#include "world/events.h"
#include "world/object_type.h"
#include "world/instance.h"
#include "world/room.h"

namespace {

using namespace wadbuild;

std::vector<std::string> g_ran;
float g_jumpTo = 0;
int32_t g_depthInMoment = -1;

// Records "timeline:time" for each moment run, from the running event.
RValue* record(VXObjectBase*, VXObjectBase*, RValue* result, int32_t, RValue**) {
  g_ran.push_back(std::to_string(CurrentEvent.object) + ":" + std::to_string(CurrentEvent.subKind));
  EXPECT_EQ(CurrentEvent.kind, 100000);
  EXPECT_EQ(CurrentEventContext.kind, 100000);
  g_depthInMoment = EventDepth;
  return result;
}
RValue* jump(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t argc, RValue** args) {
  record(self, other, result, argc, args);
  static_cast<CInstance*>(self)->SetTimelinePosition(g_jumpTo);
  return result;
}
RValue* deleteTimeline(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t argc, RValue** args) {
  record(self, other, result, argc, args);
  TimeLine_Delete(CurrentEvent.object);
  return result;
}

FunctionRef g_ids[3];
CompiledEntry g_table[] = {{"ars_Timeline_record", record, &g_ids[0]},
                           {"ars_Timeline_jump", jump, &g_ids[1]},
                           {"ars_Timeline_delete", deleteTimeline, &g_ids[2]}};
VariableRef* g_vars[] = {nullptr};
FunctionRef* g_fns[] = {nullptr};
CompiledTables g_tables{0, 0, 3, g_vars, g_fns, g_table};

class Timelines : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    Timeline_Install();
    TimeLine_ProvideBuiltins();
    g_ran.clear();
    CompiledCode_SetTables(&g_tables);
  }
  void TearDown() override {
    SetCurrentRoom(nullptr);
    delete room;
    RunnerTest::TearDown();
  }
  void Load(const std::vector<TimelineDesc>& timelines) {
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    std::vector<ObjectDesc> o(1);
    o[0].name = "o";
    writeObjt(b, 17, o);
    writeTmln(b, timelines);
    ASSERT_TRUE(load(b.build()));
    room = new CGameRoom;
    SetCurrentRoom(room);
  }
  CInstance* Runner(int32_t timeline, float position, float speed, bool loop = false) {
    CInstance* i = room->AddInstance(0, 0, 0, 0);
    i->SetTimelineIndex(timeline);
    i->SetTimelinePosition(position);
    i->SetTimelinePreviousPosition(position);
    i->SetTimelineSpeed(speed);
    i->flags |= INST_TIMELINE_RUNNING | (loop ? uint32_t(INST_TIMELINE_LOOP) : 0u);
    return i;
  }
  static RValue Call(const char* name, std::vector<RValue> args) {
    RValue r{};
    r.kind = VALUE_UNDEFINED;
    Builtin_Provided(name)(r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return r;
  }
  static RValue Real(double d) {
    RValue v{};
    v.kind = VALUE_REAL;
    v.real = d;
    return v;
  }
  static std::vector<int32_t> Times(const CTimeLine* t) {
    std::vector<int32_t> v;
    for (int32_t k = 0; k < t->MomentCount(); ++k) v.push_back(t->MomentTime(k));
    return v;
  }
  CGameRoom* room = nullptr;
};

TEST_F(Timelines, ChunkRoundTripWithEmptySlotsAndNames) {
  Load({{"tl_a", {{0, 0}, {10, 1}, {20, -1}}}, {}, {"tl_c", {}}});
  ASSERT_EQ(TimeLine_CountAll(), 3);
  CTimeLine* a = TimeLine_Get(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Times(a), (std::vector<int32_t>{0, 10, 20}));
  EXPECT_FALSE(CTimeLine::IsScript(a->MomentEvent(1)));
  EXPECT_NE(reinterpret_cast<CObjectEvent*>(a->MomentEvent(1))->code, nullptr);
  EXPECT_EQ(reinterpret_cast<CObjectEvent*>(a->MomentEvent(2))->code, nullptr);
  EXPECT_EQ(a->MomentEvent(3), 0u);
  EXPECT_EQ(a->MomentTime(-1), 0);
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
  EXPECT_STREQ(TimeLine_GetName(2), "tl_c");
  EXPECT_EQ(TimeLine_FindByName("tl_c"), 2);
  EXPECT_EQ(TimeLine_FindByName("TL_C"), -1);
  int32_t kind = -1;
  EXPECT_EQ(Asset_FindByName("tl_a", &kind), 0);
  EXPECT_EQ(kind, ASSET_TIMELINE);
  EXPECT_STREQ(RuntimeError_Hooks().timelineName(0), "tl_a");
}

// Every offset and count of the chunk is checked against the file.
TEST_F(Timelines, MalformedChunksEndTheLoadNamingTheChunk) {
  struct Case {
    const char* what;
    size_t patchAt;  // body offset of the word to overwrite
    uint32_t value;
  };
  // Body: count, record offset; record: name, moment count, time, event offset.
  for (const Case& c : {Case{"count past the chunk", 0, 1000}, Case{"record past the file", 4, 0x7FFFFFF0},
                        Case{"moment count past the file", 12, 0x10000000},
                        Case{"event past the file", 20, 0x7FFFFFF0}}) {
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    writeTmln(b, {{"t", {{5, 0}}}});
    std::vector<uint8_t> bytes = b.build();
    // Find the TMLN body in the built file.
    size_t body = 0;
    for (size_t i = 8; i + 8 < bytes.size(); i += 8 + *reinterpret_cast<uint32_t*>(&bytes[i + 4]))
      if (std::memcmp(&bytes[i], "TMLN", 4) == 0) body = i + 8;
    ASSERT_NE(body, 0u);
    uint32_t v = c.value;
    if (c.patchAt >= 8) {
      uint32_t record = *reinterpret_cast<uint32_t*>(&bytes[body + 4]);
      std::memcpy(&bytes[record + (c.patchAt - 8)], &v, 4);
    } else {
      std::memcpy(&bytes[body + c.patchAt], &v, 4);
    }
    try {
      load(bytes);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const WadError& e) {
      EXPECT_NE(std::string(e.what()).find("TMLN"), std::string::npos) << c.what << ": " << e.what();
    }
    TimeLine_Free();
  }
}

TEST_F(Timelines, MomentSearchAtAndBetweenTimes) {
  Load({{"t", {{0, 0}, {10, 0}, {20, 0}}}});
  const CTimeLine* t = TimeLine_Get(0);
  struct Case {
    double x;
    int32_t first, last;
  };
  for (const Case& c : {Case{-1, 0, -1}, Case{0, 0, 0}, Case{9.9, 1, 0}, Case{10, 1, 1}, Case{10.5, 2, 1},
                        Case{20, 2, 2}, Case{25, 3, 2}}) {
    EXPECT_EQ(t->FirstMomentAtOrAfter(c.x), c.first) << c.x;
    EXPECT_EQ(t->LastMomentAtOrBefore(c.x), c.last) << c.x;
  }
  CTimeLine empty;
  EXPECT_EQ(empty.FirstMomentAtOrAfter(3), 0);
  EXPECT_EQ(empty.LastMomentAtOrBefore(3), -1);
}

TEST_F(Timelines, BuiltinsAddReplaceAndClearMoments) {
  Load({{"a", {}}, {"b", {}}, {"c", {{0, 0}, {10, 0}}}});
  EXPECT_EQ(Call("timeline_add", {}).real, 3);
  EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
  CTimeLine* c = TimeLine_Get(2);
  Call("timeline_moment_add_script", {Real(2), Real(5), Real(7)});
  EXPECT_EQ(Times(c), (std::vector<int32_t>{0, 5, 10}));
  EXPECT_EQ(CTimeLine::ScriptOf(c->MomentEvent(1)), 7);
  Call("timeline_moment_add_script", {Real(2), Real(5), Real(9)});
  EXPECT_EQ(c->MomentCount(), 3);
  EXPECT_EQ(CTimeLine::ScriptOf(c->MomentEvent(1)), 9);
  Call("timeline_moment_add_script", {Real(2), Real(0), Real(4)});  // replaces a loaded event
  EXPECT_TRUE(CTimeLine::IsScript(c->MomentEvent(0)));
  Call("timeline_moment_clear", {Real(2), Real(7)});
  EXPECT_EQ(c->MomentCount(), 3);
  Call("timeline_moment_clear", {Real(2), Real(5)});
  EXPECT_EQ(Times(c), (std::vector<int32_t>{0, 10}));
  EXPECT_FALSE(CTimeLine::IsScript(c->MomentEvent(1)));
  Call("timeline_moment_clear", {Real(2), Real(11)});  // past the last: looks at the last only
  EXPECT_EQ(c->MomentCount(), 2);
  EXPECT_EQ(Call("timeline_size", {Real(2)}).real, 2);
  EXPECT_EQ(Call("timeline_max_moment", {Real(2)}).real, 10);
  EXPECT_EQ(Call("timeline_max_moment", {Real(0)}).real, 0);
  EXPECT_EQ(Call("timeline_max_moment", {Real(40)}).real, -1);
  EXPECT_EQ(Call("timeline_size", {Real(-1)}).real, -1);
  Call("timeline_clear", {Real(2)});
  EXPECT_EQ(c->MomentCount(), 0);
  EXPECT_EQ(Call("timeline_exists", {Real(1)}).real, 1);
  EXPECT_EQ(Call("timeline_delete", {Real(1)}).real, 1);
  EXPECT_EQ(Call("timeline_exists", {Real(1)}).real, 0);
  EXPECT_EQ(TimeLine_Get(2), c);  // later indices stay
  RValue name = Call("timeline_name", {Real(1)});
  EXPECT_STREQ(RValue_ArgString(&name, 0), "<undefined>");
  RValue_Release(&name);
  try {
    Call("timeline_delete", {Real(1)});
    ADD_FAILURE() << "no error";
  } catch (const VXARSException& e) {
    EXPECT_NE(e.message.find("Trying to delete non-existing timeline."), std::string::npos);
  }
}

// One step of each direction: which moments run, in what order, and where the position goes.
TEST_F(Timelines, StepRunsTheMomentsThePositionPasses) {
  Load({{"t", {{0, 0}, {1, 0}, {2, 0}, {10, 0}, {20, 0}}}});
  struct Case {
    float position, previous, speed;
    bool loop;
    std::vector<std::string> ran;
    float after;
  };
  const std::vector<Case> cases = {
      {0, 0, 2, false, {"0:0", "0:1"}, 2},
      {2, 2, 0.5f, false, {"0:2"}, 2.5f},
      {2.5f, 2.5f, 0.5f, false, {}, 3},
      {20, 20, -5, false, {"0:20"}, 15},
      {10, 10, -10, false, {"0:10", "0:2", "0:1"}, 0},
      {0, 0, -1, false, {"0:0"}, -1},
      {0, 0, -1, true, {"0:0"}, 20},
      {20, 20, 1, true, {"0:20"}, 0},
      {20, 20, 1, false, {"0:20"}, 21},
      // Speed 0: the moments from the previous position up to the one set by script.
      {10, 0, 0, false, {"0:0", "0:1", "0:2"}, 10},
  };
  for (const Case& c : cases) {
    CInstance* i = Runner(0, c.position, c.speed, c.loop);
    i->SetTimelinePreviousPosition(c.previous);
    g_ran.clear();
    TimeLine_HandleInstances();
    EXPECT_EQ(g_ran, c.ran) << c.position << " " << c.speed;
    EXPECT_FLOAT_EQ(i->pathTimeline->timelinePosition, c.after) << c.position << " " << c.speed;
    EXPECT_FLOAT_EQ(i->pathTimeline->timelinePrevious, c.position);
    i->flags &= ~INST_TIMELINE_RUNNING;
  }
}

// The depth of nested handlers travels with the running event; a moment must not reset it.
TEST_F(Timelines, AMomentKeepsTheNestingDepthOfWhatRunsIt) {
  Load({{"t", {{0, 0}}}});
  Runner(0, 0, 1);
  EventDepth = 3;
  TimeLine_HandleInstances();
  EXPECT_EQ(g_ran, (std::vector<std::string>{"0:0"}));
  EXPECT_EQ(g_depthInMoment, 3);
  EXPECT_EQ(EventDepth, 3);
  EventDepth = 0;
}

TEST_F(Timelines, AMomentThatMovesThePositionKeepsItAndDeletionStopsTheRun) {
  Load({{"t", {{0, 1}, {1, 0}}}, {"gone", {{0, 2}, {1, 0}}}});
  g_jumpTo = 7;
  CInstance* i = Runner(0, 0, 2);
  CInstance* j = Runner(1, 0, 2);
  CInstance* idle = Runner(0, 0, 2);
  idle->flags &= ~INST_TIMELINE_RUNNING;
  TimeLine_HandleInstances();
  EXPECT_EQ(g_ran, (std::vector<std::string>{"0:0", "0:1", "1:0"}));
  EXPECT_EQ(i->pathTimeline->timelinePosition, 7);
  EXPECT_EQ(j->pathTimeline->timelinePosition, 2);
  EXPECT_EQ(idle->pathTimeline->timelinePosition, 0);
  EXPECT_FALSE(TimeLine_Exists(1));
}

// The frame step runs the stage through the seam, and not while a room change is pending.
TEST_F(Timelines, FrameStepRunsTimelinesOnce) {
  Load({{"t", {{0, 0}, {1, 0}}}});
  CInstance* i = Runner(0, 0, 1);
  DoAStep();
  EXPECT_EQ(g_ran, (std::vector<std::string>{"0:0"}));
  DoAStep();
  EXPECT_EQ(g_ran, (std::vector<std::string>{"0:0", "0:1"}));
  EXPECT_EQ(i->pathTimeline->timelinePosition, 2);
  g_ran.clear();
  i->SetTimelinePosition(0);
  Run_RoomChange = 2;
  TimeLine_HandleInstances();
  EXPECT_TRUE(g_ran.empty());
  Run_RoomChange = -1;
}

}  // namespace
