// Sequences played in a room built with the builder: the frame step advances them, their message
// and moment keys reach the scripts in order, and the layer built-ins steer them.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "data/ds_map.h"
#include "core/gc.h"
#include "core/method.h"
#include "core/array.h"
#include "core/value_property.h"
#include "jslib/js_function.h"
#include "runner/frame_step.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "script/builtins_rows.h"
#include "script/compiled_link.h"
#include "script/function_table.h"
#include "script/runtime_hooks.h"
#include "script/variable_names.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "timeline/sequence.h"
#include "timeline/sprite_sequence.h"
#include "timeline/timeline_install.h"
#include "wadbuild/draw_chunks.h"
#include "wadbuild/timeline_chunks.h"
#include "world/instance.h"
#include "world/instance_commands.h"
#include "world/layers.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/room_transition.h"

namespace {

using namespace wadbuild;

std::vector<std::string> g_events;
int64_t g_frame = 0;

std::string mapText(int32_t map, const char* key) {
  CDS_HashMap* m = DSMap_FromIndex(map);
  if (!m) return "<no map>";
  RValue k = RValue_Undefined();
  RValue_InitCString(&k, key);
  DSMapElement* e = m->FindElement(&k);
  RValue_Release(&k);
  if (!e) return "<none>";
  if (e->value.Kind() == VALUE_STRING) return RValue_StringText(&e->value);
  return std::to_string(static_cast<int64_t>(RValue_ToReal(&e->value)));
}

std::string describe(const char* who) {
  return std::to_string(g_frame) + " " + who + " " + mapText(Sequence_EventData, "event_type") + " " +
         mapText(Sequence_EventData, "element_id") + " " + mapText(Sequence_EventData, "message");
}

// What a test's scripts do besides noting the event (run by the listener's broadcast event, the
// spawned object's create event and the moment method).
std::function<void()> g_script;
void runScript() {
  if (g_script) g_script();
}

RValue* onBroadcast(VXObjectBase*, VXObjectBase*, RValue* r, int32_t, RValue**) {
  g_events.push_back(describe("object"));
  runScript();
  return r;
}
RValue* onSpawnedCreate(VXObjectBase*, VXObjectBase*, RValue* r, int32_t, RValue**) {
  g_events.push_back(std::to_string(g_frame) + " created");
  runScript();
  return r;
}
FunctionRef g_ids[2];
CompiledEntry g_table[] = {{"ars_listener_Other_76", onBroadcast, &g_ids[0]},
                           {"ars_spawned_Create_0", onSpawnedCreate, &g_ids[1]}};
VariableRef* g_vars[] = {nullptr};
FunctionRef* g_fns[] = {nullptr};
CompiledTables g_tables{0, 0, 2, g_vars, g_fns, g_table};

void sequenceMethod(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  (void)result;
  g_events.push_back(describe(self && self->objectKind == OBJECT_KIND_SEQUENCE_INSTANCE ? "sequence" : "?"));
}
// A sequence event method that notes its instance's element and runs the test's script.
CSequenceInstance* g_self = nullptr;
// Which event method runs (set by the methods that wrap scriptMethod), copied to *g_runningOut.
std::string g_running;
std::string* g_runningOut = nullptr;
void scriptMethod(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  (void)result;
  g_self = static_cast<CSequenceInstance*>(self);
  if (g_runningOut) *g_runningOut = g_running;
  g_events.push_back("event of " + std::to_string(g_self->elementID));
  runScript();
}
void momentMethod(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  (void)result;
  auto* inst = static_cast<CSequenceInstance*>(self);
  g_events.push_back(std::to_string(g_frame) + " moment head " + std::to_string(static_cast<int>(inst->headPosition)));
  runScript();
}

SeqKeyframeDesc Messages(float frame, std::vector<std::string> texts) {
  SeqKeyframeDesc f;
  f.frame = frame;
  SeqKeyDesc k;
  k.events = std::move(texts);
  f.channels = {k};
  return f;
}

class SequenceRoom : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    ScriptRuntime_InstallHooks();
    Timeline_Install();
    Neighbours_AddChunkReader("SPRT", SpriteTable_Load);
    g_events.clear();
    g_frame = 0;
    g_script = nullptr;
    collectorWas_ = GC_IsEnabled();
  }
  void TearDown() override {
    g_script = nullptr;
    RunnerTest::TearDown();
    GC_SetEnabled(collectorWas_);
    SpriteTable_FreeAll();  // the drawing area is not installed to do it
    VarName_Reset();
  }
  // One object listening for broadcast messages, one room with the object's instance and an
  // assets layer showing the given sequence (index 0) at (10, 20).
  // With spriteSequence, the listener shows sprite 0, whose frames come from that sequence.
  void LoadRoom(const SequenceDesc& s, const SequenceDesc* spriteSequence = nullptr,
                std::vector<int32_t> roomSequences = {}, const std::function<void()>& beforeStart = nullptr,
                int elements = 1) {
    CompiledCode_SetTables(&g_tables);
    WadBuilder b;
    Gen8Fields h;
    h.roomOrder = {0};
    h.lastInstanceId = 100001;
    writeGen8(b, h);
    std::vector<std::pair<Label, SequenceDesc>> spriteSequences;
    if (spriteSequence) {
      SpriteDesc sprite;
      sprite.name = "framed";
      sprite.version = 2;
      sprite.sequence = b.newLabel();
      spriteSequences.emplace_back(sprite.sequence, *spriteSequence);
      writeSprt(b, {sprite});
    }
    std::vector<ObjectDesc> o(2);
    o[0].name = "listener";
    o[0].sprite = spriteSequence ? 0 : -1;
    o[0].events = {{7, 76, 0}};
    o[1].name = "spawned";
    o[1].events = {{0, 0, 1}};
    writeObjt(b, 17, o);
    writeSeqn(b, {s}, spriteSequences);
    std::vector<RoomDesc> rooms(1);
    rooms[0].name = "r";
    rooms[0].instances = {{0, 0, 0, 100001}};
    rooms[0].layers = {{"Instances", 1, 2, 0, {100001}}};
    RoomDrawLayerDesc assets;
    assets.name = "Assets";
    assets.id = 2;
    assets.type = 3;
    assets.depth = 10;
    RoomLayerSequenceDesc e;
    e.sequence = 0;
    e.x = 10;
    e.y = 20;
    assets.sequences.assign(size_t(elements), e);
    rooms[0].drawLayers = {assets};
    if (!roomSequences.empty()) {
      rooms[0].entryVersion = 3;
      rooms[0].sequences = roomSequences;
    }
    writeRoom(b, rooms);
    ASSERT_TRUE(load(b.build()));
    SpriteSequence_LoadAll();  // the game preparation's part
    if (beforeStart) beforeStart();
    StartFirstRoom();
  }
  CRoomLayerSequence* Element() {
    if (!CurrentRoom || CurrentRoom->sequenceElements.empty()) return nullptr;
    return Layer_As<CRoomLayerSequence>(Layer_FindElement(CurrentRoom, CurrentRoom->sequenceElements[0]));
  }
  CSequenceInstance* Instance() {
    CRoomLayerSequence* e = Element();
    return e ? SequenceManager::GetInstance(e->sequenceInstanceId) : nullptr;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      ++g_frame;
      DoAStep();
    }
  }
  static RValue Call(const char* name, std::vector<RValue> args) {
    RValue r = RValue_Undefined();
    BuiltinFunction f = Builtin_Provided(name);
    if (!f) f = LayerSequence_Builtin(name);
    EXPECT_NE(f, nullptr) << name;
    f(r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return r;
  }
  // A script's read or write of a native member.
  static RValue Get(VXObjectBase* o, const char* member) {
    RValue out = RValue_Undefined();
    NativeProperty_Get(o->prototype->FindMember(member)->obj, &out, o, ARRAY_INDEX_NONE);
    return out;
  }
  static void Set(VXObjectBase* o, const char* member, RValue v) {
    NativeProperty_Set(o->prototype->FindMember(member)->obj, &v, o, ARRAY_INDEX_NONE);
    RValue_Release(&v);
  }
  bool collectorWas_ = true;
  static void SetMethod(VXObjectBase* o, const char* name, BuiltinFunction fn) {
    RValue* cell = o->GetOrAddMember(name);
    ASSERT_NE(cell, nullptr);
    CScriptRef* m = JS_NewNativeFunction(fn, 0, false);
    *cell = RValue_Object(m);
    GC_WriteBarrier(o, m);
  }
};

SequenceDesc PlayOnce(float length) {
  SequenceDesc s;
  s.name = "seq";
  s.speed = 1;
  s.speedType = 1;  // frames per game frame
  s.length = length;
  return s;
}

TEST_F(SequenceRoom, MessagesAndMomentsReachScriptsInFrameOrder) {
  SequenceDesc s = PlayOnce(10);
  s.messages = {Messages(2, {"hello", "world"}), Messages(5, {"five"})};
  SeqKeyframeDesc moment;
  moment.frame = 3;
  moment.channels = {SeqKeyDesc{}};
  s.moments = {moment};
  LoadRoom(s);
  CSequence* seq = SequenceManager::GetSequence(0);
  ASSERT_NE(seq, nullptr);
  SetMethod(seq, "event_broadcast_message", sequenceMethod);
  SetMethod(seq->momentKeyframes->keyframes[0]->FirstKey(), "event", momentMethod);
  CRoomLayerSequence* e = Element();
  ASSERT_NE(e, nullptr);
  const std::string id = std::to_string(e->id);
  Frames(12);
  // A key is crossed by the frame whose head leaves its position (frame 3 moves the head from 2
  // to 3). Each string is its own event: the playing sequences' method first, then the objects';
  // the moment runs after the frame's messages.
  const std::vector<std::string> want = {
      "3 sequence sequence event " + id + " hello", "3 object sequence event " + id + " hello",
      "3 sequence sequence event " + id + " world", "3 object sequence event " + id + " world",
      "4 moment head 4",
      "6 sequence sequence event " + id + " five",  "6 object sequence event " + id + " five",
  };
  EXPECT_EQ(g_events, want);
  EXPECT_EQ(Sequence_EventData, -1);
  CSequenceInstance* inst = Instance();
  ASSERT_NE(inst, nullptr);
  EXPECT_TRUE(inst->finished);
  EXPECT_EQ(inst->headPosition, 10);
}

TEST_F(SequenceRoom, PausedInstancesQueueNothingAndLoopingOnesWrap) {
  SequenceDesc s = PlayOnce(4);
  s.loopmode = 1;
  s.messages = {Messages(0, {"start"})};
  LoadRoom(s);
  SetMethod(SequenceManager::GetSequence(0), "event_broadcast_message", sequenceMethod);
  CRoomLayerSequence* e = Element();
  ASSERT_NE(e, nullptr);
  const RValue element = RValue_Real(e->id);
  Frames(9);  // the head leaves 0 at frames 1, 5 and 9 (frames 4 and 8 wrap onto it)
  const std::string id = std::to_string(e->id);
  std::vector<std::string> want;
  for (const char* f : {"1", "5", "9"}) {
    want.push_back(std::string(f) + " sequence sequence event " + id + " start");
    want.push_back(std::string(f) + " object sequence event " + id + " start");
  }
  EXPECT_EQ(g_events, want);
  g_events.clear();
  Call("layer_sequence_pause", {element});
  RValue paused = Call("layer_sequence_is_paused", {element});
  EXPECT_EQ(RValue_ToReal(&paused), 1);
  const float head = Instance()->headPosition;
  // A script moving the element forces an update, which still queues nothing.
  Call("layer_sequence_x", {element, RValue_Real(50)});
  Frames(8);
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(Instance()->headPosition, head);
  Call("layer_sequence_play", {element});
  Frames(4);
  EXPECT_EQ(g_events.size(), 2u);
}

TEST_F(SequenceRoom, LayerBuiltinsSteerTheHead) {
  LoadRoom(PlayOnce(10));
  CRoomLayerSequence* e = Element();
  ASSERT_NE(e, nullptr);
  const RValue element = RValue_Real(e->id);
  auto num = [](RValue v) { return RValue_ToReal(&v); };
  EXPECT_EQ(num(Call("layer_sequence_get_length", {element})), 10);
  Call("layer_sequence_headpos", {element, RValue_Real(25)});
  EXPECT_EQ(num(Call("layer_sequence_get_headpos", {element})), 10);
  Call("layer_sequence_headpos", {element, RValue_Real(-3)});
  EXPECT_EQ(num(Call("layer_sequence_get_headpos", {element})), 0);
  Call("layer_sequence_headdir", {element, RValue_Real(0)});
  EXPECT_EQ(num(Call("layer_sequence_get_headdir", {element})), 1);
  Call("layer_sequence_speedscale", {element, RValue_Real(2)});
  Frames(2);
  EXPECT_EQ(num(Call("layer_sequence_get_headpos", {element})), 4);
  // Backwards to the start finishes; playing again from the end minus one.
  Call("layer_sequence_headdir", {element, RValue_Real(-1)});
  Frames(3);
  EXPECT_EQ(num(Call("layer_sequence_is_finished", {element})), 1);
  Call("layer_sequence_play", {element});
  EXPECT_EQ(num(Call("layer_sequence_get_headpos", {element})), 9);
  EXPECT_EQ(num(Call("layer_sequence_is_finished", {element})), 0);
  // A sprite element is no sequence element: the transform setter says so.
  log.clear();
  Call("layer_sequence_x", {RValue_Real(123456), RValue_Real(1)});
  EXPECT_TRUE(logHas("layer_sequence_x() - invalid sequence element specified")) << log;
}

TEST_F(SequenceRoom, CreatedAndDestroyedByScript) {
  LoadRoom(PlayOnce(10));
  CSequence* seq = SequenceManager::GetSequence(0);
  SetMethod(seq, "event_create", sequenceMethod);
  SetMethod(seq, "event_destroy", sequenceMethod);
  SetMethod(seq, "event_clean_up", sequenceMethod);
  RValue layer = RValue_Undefined();
  RValue_InitCString(&layer, "Assets");
  RValue name = RValue_Undefined();
  RValue_InitCString(&name, "seq");
  RValue made = Call("layer_sequence_create", {layer, RValue_Real(1), RValue_Real(2), name});
  const int32_t id = RValue_ToInt32(&made);
  ASSERT_GE(id, 0);
  EXPECT_EQ(CurrentRoom->sequenceElements.size(), 2u);
  RValue_Release(&name);
  RValue_InitCString(&name, "nothing");
  std::string error;
  try {
    Call("layer_sequence_create", {layer, RValue_Real(1), RValue_Real(2), name});
  } catch (const VXARSException& ex) {
    error = ex.message;
  }
  EXPECT_EQ(error, "layer_sequence_create() - couldn't find specified sequence\n");
  Call("layer_sequence_destroy", {RValue_Real(id)});
  EXPECT_EQ(CurrentRoom->sequenceElements.size(), 1u);
  EXPECT_EQ(g_events.size(), 3u);  // create, destroy, clean up
  RValue_Release(&layer);
  RValue_Release(&name);
}

TEST_F(SequenceRoom, InstanceTracksCreateAndDriveTheirInstances) {
  SequenceDesc s = PlayOnce(20);
  SeqTrackDesc track;
  track.type = 14;
  SeqKeyframeDesc k;
  k.frame = 0;
  k.length = 5;
  SeqKeyDesc object;
  object.index = 0;
  k.channels = {object};
  track.keyframes = {k};
  SeqTrackDesc position;
  position.type = 3;
  position.name = "position";
  position.subType = 14;
  SeqKeyframeDesc p;
  p.frame = 0;
  p.stretch = true;
  SeqKeyDesc px, py;
  px.channel = 0;
  px.value = 5;
  py.channel = 1;
  py.value = 6;
  p.channels = {px, py};
  position.keyframes = {p};
  track.subTracks = {position};
  s.tracks = {track};
  LoadRoom(s);
  Frames(1);
  CSequenceInstance* inst = Instance();
  ASSERT_NE(inst, nullptr);
  ASSERT_EQ(inst->trackInstanceMap.size(), 1u);
  CInstance* ci = InstanceIdMap::Find(inst->trackInstanceMap.begin()->second.instanceId);
  ASSERT_NE(ci, nullptr);
  EXPECT_EQ(ci->objectIndex, 0);
  EXPECT_TRUE(ci->flags & INST_IN_SEQUENCE);
  EXPECT_TRUE(ci->flags & INST_CREATED_BY_SEQUENCE);
  EXPECT_EQ(ci->creatorSequence, inst);
  EXPECT_TRUE(ci->flags & INST_VISIBLE);
  // The element sits at (10, 20); the track moves the instance by (5, 6) in it.
  EXPECT_EQ(ci->x, 15);
  EXPECT_EQ(ci->y, 26);
  Frames(6);
  EXPECT_FALSE(ci->flags & INST_VISIBLE);
  Frames(20);
  EXPECT_TRUE(inst->finished);
  EXPECT_FALSE(ci->flags & INST_IN_SEQUENCE);
  EXPECT_EQ(ci->creatorSequence, nullptr);
}

TEST_F(SequenceRoom, ASpriteFramedByItsSequenceAnimatesAndReportsItsMessages) {
  SequenceDesc frames = PlayOnce(4);
  frames.name = "frames";
  frames.loopmode = 1;
  SeqTrackDesc track;
  track.type = 13;
  for (int32_t i = 0; i < 4; ++i) {
    SeqKeyframeDesc k;
    k.frame = static_cast<float>(i);
    k.length = 1;
    SeqKeyDesc d;
    d.index = 3 - i;  // frames shown backwards
    k.channels = {d};
    track.keyframes.push_back(k);
  }
  frames.tracks = {track};
  frames.messages = {Messages(1, {"flap"})};
  LoadRoom(PlayOnce(10), &frames);
  CInstance* listener = InstanceIdMap::Find(100001);
  ASSERT_NE(listener, nullptr);
  ASSERT_NE(SpriteTable_At(0), nullptr);
  EXPECT_NE(SpriteTable_At(0)->sequenceOffset, 0u);
  ASSERT_NE(SpriteSequence_Get(0), nullptr);
  EXPECT_EQ(listener->spriteIndex, 0);
  Frames(1);
  EXPECT_EQ(listener->seqHeadPosition, 1);
  EXPECT_EQ(listener->GetImageIndex(), 2);
  Frames(1);
  EXPECT_EQ(listener->GetImageIndex(), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"2 object sprite event 100001 flap"}));
  // Writing image_index wraps through the frames and moves the head to that frame's key.
  listener->SetImageIndex(6.5f);
  EXPECT_FLOAT_EQ(listener->GetImageIndex(), 2.5f);
  EXPECT_FLOAT_EQ(listener->seqHeadPosition, 2.5f);
}

TEST_F(SequenceRoom, TheRoomsSequenceListGetsALayerOfItsOwn) {
  LoadRoom(PlayOnce(10), nullptr, {0, 7});
  CRoomLayer* layer = Layer_FindByName(CurrentRoom, "Sequence");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->depth, 0);
  ASSERT_EQ(layer->elements.size(), 1u);  // 7 names no sequence
  EXPECT_EQ(CurrentRoom->sequenceElements.size(), 2u);
}

// Calls a registered row by name, as a script does, with copies of the arguments.
RValue Row(const char* name, std::vector<RValue> args) {
  int32_t id = -1;
  EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
  std::vector<RValue*> ptrs;
  for (RValue& a : args) ptrs.push_back(&a);
  struct Release {
    std::vector<RValue>& args;
    ~Release() {
      for (RValue& a : args) RValue_Release(&a);
    }
  } release{args};
  RValue out = RValue_Undefined();
  if (id >= 0) FunctionTable_Call(nullptr, nullptr, &out, int32_t(ptrs.size()), id, ptrs.data());
  return out;
}

RValue Text(const char* s) {
  RValue v = RValue_Undefined();
  RValue_InitCString(&v, s);
  return v;
}

void Discard(RValue v) {
  RValue_Release(&v);
}

std::string ErrorOf(const char* name, std::vector<RValue> args) {
  try {
    RValue r = Row(name, std::move(args));
    RValue_Release(&r);
  } catch (const VXARSException& ex) {
    return ex.message;
  }
  return "";
}

// The layer is looked for before the sequence; elements that are not sequences, unknown ids and
// wrong counts each get their answer; the transforms mark what they changed.
TEST_F(SequenceRoom, LayerBuiltinsAnswerForWrongLayersElementsAndCounts) {
  LoadRoom(PlayOnce(10));
  CRoomLayerSequence* e = Element();
  ASSERT_NE(e, nullptr);
  const double id = e->id;
  auto num = [](RValue v) {
    const double d = RValue_ToReal(&v);
    RValue_Release(&v);
    return d;
  };
  EXPECT_EQ(ErrorOf("layer_sequence_create", {Text("nowhere"), RValue_Real(0), RValue_Real(0), Text("nothing")}),
            "layer_sequence_create() - could not find specified layer in current room");
  EXPECT_EQ(ErrorOf("layer_sequence_create", {Text("Assets"), RValue_Real(0), RValue_Real(0), Text("nothing")}),
            "layer_sequence_create() - couldn't find specified sequence\n");
  EXPECT_EQ(ErrorOf("layer_sequence_angle", {RValue_Real(id)}), "layer_sequence_angle() - wrong number of arguments");
  struct Case {
    const char* setter;
    const char* getter;
    uint32_t bit;
  };
  for (const Case& c : {Case{"layer_sequence_x", "layer_sequence_get_x", 0x4000},
                        Case{"layer_sequence_y", "layer_sequence_get_y", 0x4000},
                        Case{"layer_sequence_xscale", "layer_sequence_get_xscale", 0x8000},
                        Case{"layer_sequence_yscale", "layer_sequence_get_yscale", 0x8000},
                        Case{"layer_sequence_angle", "layer_sequence_get_angle", 0x80000}}) {
    SCOPED_TRACE(c.setter);
    e->changedFlags = 0;
    EXPECT_EQ(num(Row(c.setter, {RValue_Real(id), RValue_Real(7.5)})), -1);
    EXPECT_EQ(e->changedFlags, c.bit);
    EXPECT_EQ(num(Row(c.getter, {RValue_Real(id)})), 7.5);
    EXPECT_EQ(num(Row(c.getter, {RValue_Real(98765)})), -1);
  }
  EXPECT_EQ(num(Row("layer_sequence_exists", {Text("Assets"), RValue_Real(id)})), 1);
  EXPECT_EQ(num(Row("layer_sequence_exists", {Text("Assets"), RValue_Real(98765)})), 0);
  EXPECT_EQ(num(Row("layer_sequence_get_headdir", {RValue_Real(98765)})), 1);
  EXPECT_EQ(num(Row("layer_sequence_get_length", {RValue_Real(98765)})), -1);
  // Going forwards, a finished instance plays again from 0.
  Frames(12);
  EXPECT_EQ(num(Row("layer_sequence_is_finished", {RValue_Real(id)})), 1);
  num(Row("layer_sequence_play", {RValue_Real(id)}));
  EXPECT_EQ(num(Row("layer_sequence_get_headpos", {RValue_Real(id)})), 0);
  EXPECT_EQ(num(Row("layer_sequence_is_finished", {RValue_Real(id)})), 0);
  // A second destroy of the same element finds nothing.
  EXPECT_EQ(num(Row("layer_sequence_destroy", {RValue_Real(id)})), -1);
  EXPECT_EQ(CurrentRoom->sequenceElements.size(), 0u);
  EXPECT_EQ(num(Row("layer_sequence_destroy", {RValue_Real(id)})), -1);
  EXPECT_EQ(num(Row("layer_sequence_exists", {Text("Assets"), RValue_Real(id)})), 0);
}

// An element added to a room that has not started has no playing instance yet: the instance
// built-ins give their defaults, the element's own fields still answer.
TEST_F(SequenceRoom, AnotherRoomsElementsHaveNoInstanceUntilItStarts) {
  LoadRoom(PlayOnce(10));
  auto num = [](RValue v) {
    const double d = RValue_ToReal(&v);
    RValue_Release(&v);
    return d;
  };
  Discard(Row("layer_set_target_room", {RValue_Real(RoomTable_Add())}));
  const double layer = num(Row("layer_create", {RValue_Real(0), Text("Later")}));
  const double e = num(Row("layer_sequence_create", {RValue_Real(layer), RValue_Real(3), RValue_Real(0), RValue_Real(0)}));
  ASSERT_GE(e, 0);
  num(Row("layer_sequence_play", {RValue_Real(e)}));
  EXPECT_EQ(num(Row("layer_sequence_get_headpos", {RValue_Real(e)})), -1);
  EXPECT_EQ(num(Row("layer_sequence_is_finished", {RValue_Real(e)})), -1);
  EXPECT_EQ(num(Row("layer_sequence_get_x", {RValue_Real(e)})), 3) << "the element itself answers";
  Discard(Row("layer_reset_target_room", {}));
}

TEST_F(SequenceRoom, PreparationBindsMomentAndEventFunctionsByName) {
  SequenceDesc s = PlayOnce(10);
  auto momentAt = [](float frame, const char* function) {
    SeqKeyframeDesc k;
    k.frame = frame;
    SeqKeyDesc d;
    d.text = function;
    k.channels = {d};
    return k;
  };
  s.moments = {momentAt(1, "sequence_create"), momentAt(2, "no_such_function")};
  s.eventFunctions = {{3, "sequence_create"}};  // event_step
  LoadRoom(s);
  Sequence_Prepare();
  CSequence* q = SequenceManager::GetSequence(0);
  RValue* step = q->FindMember("event_step");
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->Kind(), VALUE_OBJECT);
  RValue* unbound = q->momentKeyframes->keyframes[1]->FirstKey()->FindMember("event");
  ASSERT_NE(unbound, nullptr);
  EXPECT_EQ(RValue_ToReal(unbound), -1);
  CTrackKey* bound = q->momentKeyframes->keyframes[0]->FirstKey();
  RValue* event = bound->FindMember("event");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->Kind(), VALUE_OBJECT);
  EXPECT_FALSE(bound->hasText);  // the name is let go once bound
}

// Scripts run by the sequence update (create events of track instances, message handlers,
// moment methods) may remove the element or the sequence being played, with the collector off
// (freed at once) or on with a collection inside the script. What was queued or walked before
// the script is looked up again, and what is gone is passed over.
TEST_F(SequenceRoom, ScriptsThatRemoveWhatPlaysLeaveNothingFreedInUse) {
  enum Where { kCreate, kMessage, kMoment };
  enum What { kElement, kSequence };
  struct Case {
    const char* what;
    Where where;
    What removes;
    bool collector;
    std::vector<std::string> want;  // "ID" stands for the element id
  } cases[] = {
      {"create event removes the element", kCreate, kElement, false, {"1 created"}},
      {"create event removes the sequence", kCreate, kSequence, false, {"1 created"}},
      {"create event removes the sequence, collected", kCreate, kSequence, true, {"1 created"}},
      {"message removes the sequence", kMessage, kSequence, false, {"1 object sequence event ID one"}},
      {"message removes the sequence, collected", kMessage, kSequence, true, {"1 object sequence event ID one"}},
      {"message removes the element", kMessage, kElement, false,
       {"1 object sequence event ID one", "1 object sequence event ID two"}},
      {"moment removes the sequence", kMoment, kSequence, false, {"1 moment head 3"}},
      {"moment removes the sequence, collected", kMoment, kSequence, true, {"1 moment head 3"}},
      {"moment removes the element", kMoment, kElement, false, {"1 moment head 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_events.clear();
    g_frame = 0;
    GC_SetEnabled(c.collector);
    SequenceDesc s = PlayOnce(10);
    s.speed = 3;  // keys at 1 and 2 are crossed by the first frame
    if (c.where == kCreate) {
      SeqTrackDesc track;
      track.type = 14;
      for (float f : {0.0f, 1.0f}) {
        SeqKeyframeDesc k;
        k.frame = f;
        k.length = 5;
        SeqKeyDesc object;
        object.index = 1;
        k.channels = {object};
        track.keyframes.push_back(k);
      }
      s.tracks = {track};
    } else if (c.where == kMessage) {
      s.messages = {Messages(1, {"one"}), Messages(2, {"two"})};
    } else {
      for (float f : {1.0f, 2.0f}) {
        SeqKeyframeDesc moment;
        moment.frame = f;
        moment.channels = {SeqKeyDesc{}};
        s.moments.push_back(moment);
      }
    }
    LoadRoom(s);
    CSequence* seq = SequenceManager::GetSequence(0);
    ASSERT_NE(seq, nullptr);
    for (CKeyframe* k : seq->momentKeyframes->keyframes) SetMethod(k->FirstKey(), "event", momentMethod);
    CRoomLayerSequence* e = Element();
    ASSERT_NE(e, nullptr);
    const int32_t id = e->id;
    int runs = 0;
    g_script = [&] {
      if (runs) return;
      ++runs;
      if (c.removes == kElement)
        Discard(Row("layer_sequence_destroy", {RValue_Real(id)}));
      else
        SequenceManager::RemoveSequence(SequenceManager::GetSequence(0));  // what sequence_destroy does
      if (c.collector) GC_CollectAll();
    };
    Frames(3);
    EXPECT_EQ(runs, 1);
    std::vector<std::string> want;
    for (std::string w : c.want) {
      if (size_t at = w.find("ID"); at != std::string::npos) w.replace(at, 2, std::to_string(id));
      want.push_back(w);
    }
    EXPECT_EQ(g_events, want);
    if (c.removes == kElement)
      EXPECT_TRUE(CurrentRoom->sequenceElements.empty());
    else
      EXPECT_EQ(SequenceManager::GetSequence(0), nullptr);
    TearDown();
    SetUp();
  }
}

// A script's colour multiply reaches the instance's blend through a saturating conversion: NaN
// gives 0, values past the range give their end, and the low 8 bits are kept.
TEST_F(SequenceRoom, HugeOrNaNColourMultipliesGiveDefinedBlends) {
  SequenceDesc s = PlayOnce(20);
  SeqTrackDesc track;
  track.type = 14;
  SeqKeyframeDesc k;
  k.frame = 0;
  k.length = 20;
  SeqKeyDesc object;
  object.index = 0;
  k.channels = {object};
  track.keyframes = {k};
  s.tracks = {track};
  LoadRoom(s);
  Frames(1);
  CSequenceInstance* inst = Instance();
  ASSERT_NE(inst, nullptr);
  ASSERT_NE(inst->activeTracks, nullptr);
  ASSERT_EQ(inst->trackInstanceMap.size(), 1u);
  CInstance* ci = InstanceIdMap::Find(inst->trackInstanceMap.begin()->second.instanceId);
  ASSERT_NE(ci, nullptr);
  Element()->alpha = 0.5f;  // the element's alpha makes the blend be written every frame
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_ArraySetLength(a, 4);
  a->elements[0] = RValue_Real(std::nan(""));
  a->elements[1] = RValue_Real(1e30);
  a->elements[2] = RValue_Real(-1e30);
  a->elements[3] = RValue_Real(1);
  RValue v = RValue_Undefined();
  RValue_InitArray(&v, a);
  Set(inst->activeTracks, "colormultiply", v);
  Frames(1);
  EXPECT_EQ(ci->imageBlend, 0x00FF00u);
}

// An element whose sequence's create event destroys it, made by script or at room start: the
// destroy and clean-up events run once, and nothing reads the element afterwards.
TEST_F(SequenceRoom, ACreateEventThatDestroysItsElement) {
  GC_SetEnabled(false);
  for (bool atRoomStart : {true, false}) {
    SCOPED_TRACE(atRoomStart ? "at room start" : "by layer_sequence_create");
    int32_t doomed = -1;
    g_script = [&] {
      if (g_events.size() != 1) return;  // only the create event
      doomed = g_self->elementID;
      Discard(Row("layer_sequence_destroy", {RValue_Real(doomed)}));
    };
    auto methods = [] {
      CSequence* seq = SequenceManager::GetSequence(0);
      for (const char* name : {"event_create", "event_destroy", "event_clean_up"}) SetMethod(seq, name, scriptMethod);
    };
    if (atRoomStart) {
      LoadRoom(PlayOnce(10), nullptr, {}, methods);
    } else {
      LoadRoom(PlayOnce(10));
      g_script = nullptr;
      Discard(Row("layer_sequence_destroy", {RValue_Real(Element()->id)}));
      g_events.clear();
      methods();
      g_script = [&] {
        if (g_events.size() != 1) return;
        doomed = g_self->elementID;
        Discard(Row("layer_sequence_destroy", {RValue_Real(doomed)}));
      };
      RValue made = Row("layer_sequence_create", {Text("Assets"), RValue_Real(0), RValue_Real(0), RValue_Real(0)});
      EXPECT_EQ(RValue_ToReal(&made), doomed);
      Discard(made);
    }
    ASSERT_NE(doomed, -1);
    const std::string of = "event of " + std::to_string(doomed);
    EXPECT_EQ(g_events, (std::vector<std::string>{of, of, of}));  // create, destroy, clean up
    EXPECT_TRUE(CurrentRoom->sequenceElements.empty());
    EXPECT_EQ(Layer_FindElement(CurrentRoom, doomed), nullptr);
    Frames(2);
    TearDown();
    SetUp();
    GC_SetEnabled(false);
  }
}

// Room start and room end walk the room's elements running each sequence's create or clean-up
// event; an event that destroys another element, or the layer, leaves nothing freed in the walk.
TEST_F(SequenceRoom, EventsAtRoomStartAndEndThatDestroyOtherElementsOrTheLayer) {
  struct Case {
    const char* what;
    const char* event;  // whose first run destroys
    bool layer;         // the layer, else the other element
    bool removal;       // the clean-up of a layer_sequence_destroy, else of the room's end
  } cases[] = {
      {"create event destroys the next element", "event_create", false, false},
      {"clean-up event destroys the other element", "event_clean_up", false, false},
      {"clean-up event destroys the layer", "event_clean_up", true, false},
      {"clean-up of a removal destroys the layer", "event_clean_up", true, true},
      {"clean-up of a removal destroys the other element", "event_clean_up", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GC_SetEnabled(false);
    std::string running;
    bool done = false;
    g_script = [&] {
      if (done || running != c.event) return;
      done = true;
      const int32_t self = g_self->elementID;  // the other's events run inside the destroys
      if (c.layer) {
        Discard(Row("layer_destroy", {Text("Assets")}));
        return;
      }
      for (int32_t id : std::vector<int32_t>(CurrentRoom->sequenceElements))
        if (id != self) Discard(Row("layer_sequence_destroy", {RValue_Real(id)}));
      // Not yet started: the other element is still only on its layer.
      for (CRoomLayer* layer : CurrentRoom->layers)
        for (CRoomLayerElement* e : std::vector<CRoomLayerElement*>(layer->elements))
          if (e->id != self && Layer_As<CRoomLayerSequence>(e))
            Discard(Row("layer_sequence_destroy", {RValue_Real(e->id)}));
    };
    auto methods = [&] {
      CSequence* seq = SequenceManager::GetSequence(0);
      SetMethod(seq, "event_create", [](RValue& r, VXObjectBase* self, VXObjectBase* other, int n, RValue* a) {
        g_running = "event_create";
        scriptMethod(r, self, other, n, a);
      });
      SetMethod(seq, "event_clean_up", [](RValue& r, VXObjectBase* self, VXObjectBase* other, int n, RValue* a) {
        g_running = "event_clean_up";
        scriptMethod(r, self, other, n, a);
      });
    };
    g_runningOut = &running;
    LoadRoom(PlayOnce(10), nullptr, {}, methods, 2);
    Frames(1);
    if (c.removal) Discard(Row("layer_sequence_destroy", {RValue_Real(CurrentRoom->sequenceElements[0])}));
    EndCurrentRoom(true);
    EXPECT_TRUE(done);
    g_runningOut = nullptr;
    TearDown();
    SetUp();
  }
}

// An instance an override gives way to no longer names the sequence instance, which may be freed
// before the instance itself is.
TEST_F(SequenceRoom, AnOverriddenTrackInstanceLetsGoOfItsSequence) {
  SequenceDesc s = PlayOnce(20);
  SeqTrackDesc track;
  track.type = 14;
  SeqKeyframeDesc k;
  k.length = 20;
  SeqKeyDesc object;
  object.index = 1;
  k.channels = {object};
  track.keyframes = {k};
  s.tracks = {track};
  LoadRoom(s);
  Frames(1);
  CSequenceInstance* inst = Instance();
  ASSERT_NE(inst, nullptr);
  ASSERT_EQ(inst->trackInstanceMap.size(), 1u);
  CInstance* made = InstanceIdMap::Find(inst->trackInstanceMap.begin()->second.instanceId);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->creatorSequence, inst);
  Sequence_ProvideBuiltins();
  Call("sequence_instance_override_object", {RValue_Object(inst), RValue_Real(1), RValue_Real(100001)});
  EXPECT_EQ(inst->trackInstanceMap.begin()->second.instanceId, 100001);
  EXPECT_EQ(made->creatorSequence, nullptr);
  EXPECT_FALSE(made->flags & INST_IN_SEQUENCE);
  EXPECT_TRUE(made->flags & INST_DESTROYED);
}

}  // namespace
