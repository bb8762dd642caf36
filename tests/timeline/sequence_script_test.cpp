// The sequence built-ins, the script view of sequences and playing instances, and the track
// evaluation tree driven by hand.
#include <cstring>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "core/value_property.h"
#include "data/ds_interface.h"
#include "data/ds_map.h"
#include "runner/runner_fixture.h"
#include "script/builtins_matrix.h"
#include "script/builtins_rows.h"
#include "script/runtime_hooks.h"
#include "script/variable_names.h"
#include "timeline/sequence.h"
#include "timeline/timeline_install.h"
#include "wadbuild/timeline_chunks.h"

namespace {

using namespace wadbuild;

// Drives the built-ins, the property accessors and the evaluation tree straight from C++, with no
// script running. RValues handed to Call, ErrorOf, Num, Reals, Objects, Set and SetError are
// released by those helpers, so a caller must not release the same string or array again.
class SequenceScript : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    ScriptRuntime_InstallHooks();
    Timeline_Install();
    Sequence_ProvideBuiltins();
  }
  // Loose objects are freed first, while the runner is still up. The sequences, prototypes and
  // variable names are reached through free functions and not through the fixture, so they are
  // cleared here to keep one test's state out of the next.
  void TearDown() override {
    for (CSequenceBaseClass* o : loose_) o->Free(false);
    RunnerTest::TearDown();
    Sequence_FreeAll();
    SeqScript_ForgetPrototypes();
    VarName_Reset();
  }
  // Looks the built-in up by its script name and runs it with null for both object arguments, so
  // only built-ins that need neither can be tested this way. The arguments are consumed; the
  // result belongs to the caller.
  static RValue Call(const char* name, std::vector<RValue> args) {
    RValue r = RValue_Undefined();
    BuiltinFunction f = Builtin_Provided(name);
    EXPECT_NE(f, nullptr) << name;
    // A built-in reports a script error by throwing, so the arguments are released from a
    // destructor, which runs on a normal return and on a throw alike.
    struct Release {
      std::vector<RValue>* args;
      ~Release() {
        for (RValue& a : *args) RValue_Release(&a);
      }
    } release{&args};
    f(r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return r;
  }
  // Returns the message of the script error, or an empty string if the built-in succeeded. An
  // expectation of some message therefore also fails when nothing is thrown. Call has already
  // released the arguments by the time the exception arrives here.
  static std::string ErrorOf(const char* name, std::vector<RValue> args) {
    try {
      RValue r = Call(name, std::move(args));
      RValue_Release(&r);
    } catch (const VXARSException& e) {
      return e.message;
    }
    return "";
  }
  // Converts before releasing, so a result can be consumed inside an expectation, as in
  // Num(Get(t1, "visible")).
  static double Num(RValue v) {
    const double d = RValue_ToReal(&v);
    RValue_Release(&v);
    return d;
  }
  // Finds the property on the object's prototype and runs its getter against the object itself.
  // The default index asks for the whole property; a real index asks for one element, as with
  // element 12 of "matrix". An unknown member records a failure and yields undefined.
  static RValue Get(VXObjectBase* o, const char* member, int32_t index = ARRAY_INDEX_NONE) {
    RValue* cell = o->prototype->FindMember(member);
    EXPECT_NE(cell, nullptr) << member;
    RValue out = RValue_Undefined();
    if (cell) NativeProperty_Get(cell->obj, &out, o, index);
    return out;
  }
  // The value is released after the write.
  static void Set(VXObjectBase* o, const char* member, RValue v, int32_t index = ARRAY_INDEX_NONE) {
    // Setters refuse bad values by throwing, which SetError relies on, so the value is released on
    // that path too.
    struct Release {
      RValue* v;
      ~Release() { RValue_Release(v); }
    } release{&v};
    NativeProperty_Set(o->prototype->FindMember(member)->obj, &v, o, index);
  }
  // Same convention as ErrorOf: an empty string means the write was accepted.
  static std::string SetError(VXObjectBase* o, const char* member, RValue v, int32_t index = ARRAY_INDEX_NONE) {
    try {
      Set(o, member, v, index);
    } catch (const VXARSException& e) {
      return e.message;
    }
    return "";
  }
  // A value that is not an array gives an empty vector, so a comparison with a non-empty list
  // fails cleanly. The numbers are copied out before the array is released.
  static std::vector<double> Reals(RValue v) {
    std::vector<double> out;
    if (v.Kind() == VALUE_ARRAY)
      for (int32_t i = 0; i < v.arr->length; ++i) out.push_back(RValue_ToReal(&v.arr->elements[i]));
    RValue_Release(&v);
    return out;
  }
  // The pointers are taken out before the array is released and do not keep the objects alive. The
  // tests compare them by identity with objects that a list still holds.
  static std::vector<VXObjectBase*> Objects(RValue v) {
    std::vector<VXObjectBase*> out;
    if (v.Kind() == VALUE_ARRAY)
      for (int32_t i = 0; i < v.arr->length; ++i) out.push_back(v.arr->elements[i].obj);
    RValue_Release(&v);
    return out;
  }
  static RValue Text(const char* s) {
    RValue v = RValue_Undefined();
    RValue_InitCString(&v, s);
    return v;
  }
  // The items are stored as they are, so the array takes over whatever they hold: a Text() put in
  // here goes when the array is released and must not be released separately.
  static RValue Array(std::vector<RValue> items) {
    RValue v = RValue_Undefined();
    RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
    RValue_ArraySetLength(a, static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) a->elements[i] = items[i];
    RValue_InitArray(&v, a);
    return v;
  }
  // Registers an object that no sequence, track or keyframe will own, and returns it so that a new
  // expression can be wrapped in place. An object later handed to an owning list must not be
  // registered, or both TearDown and the list would free it.
  template <typename T>
  T* Loose(T* o) {
    loose_.push_back(o);
    return o;
  }
  std::vector<CSequenceBaseClass*> loose_;
};

TEST_F(SequenceScript, SequenceBuiltinsReadAndWriteProperties) {
  SequenceDesc s;
  s.name = "walk";
  s.length = 20;
  SeqTrackDesc text;
  text.type = 6;
  text.name = "words";
  SeqKeyframeDesc k;
  k.frame = 4;
  k.length = 2;
  SeqKeyDesc key;
  key.text = "hi";
  k.channels = {key};
  text.keyframes = {k};
  SeqTrackDesc group;
  group.type = 11;
  SeqTrackDesc a, b;
  a.type = b.type = 11;
  a.name = "A";
  b.name = "B";
  group.subTracks = {a, b};
  CurveDesc c{"", {{"x", 0, 16, {{0, 0}, {1, 1}}}}};
  // One description used three times still has to give three curves, each with an index of its
  // own.
  group.ownedCurves = {{"ADAnimCurve", c}, {"ADAnimCurve", c}, {"ADAnimCurve", c}};
  s.tracks = {text, group};
  WadBuilder wb;
  writeGen8(wb, DefaultHeader());
  writeAcrv(wb, {{"c0", {}}, {"c1", {}}, {"c2", {}}, {"c3", {}}});
  writeSeqn(wb, {s});
  ASSERT_TRUE(load(wb.build()));

  RValue byName = Call("sequence_get", {Text("walk")});
  ASSERT_EQ(byName.Kind(), VALUE_OBJECT);
  CSequence* seq = static_cast<CSequence*>(byName.obj);
  EXPECT_EQ(seq->index, 0);
  RValue seqValue = RValue_Object(seq);
  // The pointer to member lets one loop check the stored field itself and not what a getter makes
  // of it. A length loses its fraction and is not rounded (12.9 gives 12, not 13), and a negative
  // speed becomes 0.
  struct Case {
    const char* setter;
    double value;
    float CSequence::*field;
    float want;
  } cases[] = {{"sequence_length", 0.5, &CSequence::length, 0},
               {"sequence_length", 12.9, &CSequence::length, 12},
               {"sequence_fps", -3, &CSequence::playbackSpeed, 0},
               {"sequence_fps", 24, &CSequence::playbackSpeed, 24}};
  for (const Case& cs : cases) {
    Call(cs.setter, {seqValue, RValue_Real(cs.value)});
    EXPECT_EQ(seq->*cs.field, cs.want) << cs.setter << " " << cs.value;
  }
  // The refusal must also leave the sequence in place, hence the existence check after it. Index 0
  // came from the loaded data, unlike the one made by sequence_create further down.
  EXPECT_EQ(ErrorOf("sequence_destroy", {seqValue}), "sequence_destroy() - can't delete a sequence created in the IDE");
  EXPECT_TRUE(Sequence_Exists(0));
  // The tracks of the record read back in reverse; so do a track's sub-tracks.
  CSequenceBaseTrack* g = seq->tracks;
  ASSERT_EQ(g->type, TRACK_GROUP);
  // The list holds track ids, not objects. The group was second in the record, so its id comes
  // first.
  EXPECT_EQ(Reals(Call("sequence_get_tracks", {seqValue})), (std::vector<double>{double(g->id), double(g->next->id)}));
  // The track built-ins accept a track by its id, as here, or as an object, as in the calls below.
  EXPECT_EQ(Reals(Call("sequence_track_get_tracks", {RValue_Real(g->id)})),
            (std::vector<double>{double(g->tracks->id), double(g->tracks->next->id)}));
  EXPECT_EQ(g->tracks->name, "B");
  // Owned curves went after the four of ACRV.
  EXPECT_EQ(Reals(Call("sequence_track_get_animcurves", {RValue_Object(g)})), (std::vector<double>{4, 5, 6}));
  // A keyframe comes back as the index of a map, which the test must destroy itself once it has
  // read it. The result is -1 when there is no such keyframe: the text track has only keyframe 0,
  // so asking for keyframe 1 below gives -1.
  RValue map = Call("sequence_track_get_keyframe", {RValue_Object(g->next), RValue_Real(0)});
  const int32_t m = RValue_ToInt32(&map);
  ASSERT_GE(m, 0);
  RValue valueKey = Text("value");
  DSMapElement* e = DSMap_FromIndex(m)->FindElement(&valueKey);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(RValue_StringText(&e->value), "hi");
  RValue_Release(&valueKey);
  DSMap_Destroy(m);
  EXPECT_EQ(Num(Call("sequence_track_get_keyframe", {RValue_Object(g->next), RValue_Real(1)})), -1);
  // A track is no sequence.
  EXPECT_EQ(ErrorOf("sequence_get", {RValue_Object(g)}), "sequence_get() - specified sequence not valid");
  EXPECT_EQ(ErrorOf("sequence_get_name", {}), "sequence_get_name() - wrong number of arguments");
  EXPECT_EQ(ErrorOf("sequence_track_new", {RValue_Real(12)}), "Unsupported track type");
  EXPECT_EQ(ErrorOf("sequence_keyframe_new", {RValue_Real(0)}), "Unsupported keyframe type");
  // Script-made sequences can be destroyed; their slot is taken again.
  RValue made = Call("sequence_create", {});
  auto* mine = static_cast<CSequence*>(made.obj);
  EXPECT_EQ(mine->index, 1);
  Call("sequence_destroy", {made});
  EXPECT_FALSE(Sequence_Exists(1));
  // If the destroyed slot were not reused, this sequence would get index 2.
  RValue again = Call("sequence_create", {});
  EXPECT_EQ(static_cast<CSequence*>(again.obj)->index, 1);
}

TEST_F(SequenceScript, CollectedObjectsIncludeNestedSequences) {
  SequenceDesc inner, outer;
  // Builds an instance track with one key per object, on frames 0, 1, 2 and so on, so a repeated
  // object number becomes a separate key.
  auto instances = [](std::vector<int32_t> objects) {
    SeqTrackDesc t;
    t.type = 14;
    float f = 0;
    for (int32_t o : objects) {
      SeqKeyframeDesc k;
      k.frame = f++;
      SeqKeyDesc d;
      d.index = o;
      k.channels = {d};
      t.keyframes.push_back(k);
    }
    return t;
  };
  inner.tracks = {instances({7, 3})};
  SeqTrackDesc nested;
  nested.type = 7;
  SeqKeyframeDesc k;
  SeqKeyDesc d;
  d.index = 1;  // the inner sequence
  k.channels = {d};
  nested.keyframes = {k};
  // Read back in reverse: instances (3, 5, 3) first, then the nested sequence.
  outer.tracks = {nested, instances({3, 5, 3})};
  WadBuilder wb;
  writeGen8(wb, DefaultHeader());
  // The order here sets the indices: outer is 0 and inner is 1, which is the number the nested key
  // holds.
  writeSeqn(wb, {outer, inner});
  ASSERT_TRUE(load(wb.build()));
  // Each object is listed once, where it is first met. The outer track 3, 5, 3 gives 3 and 5; the
  // inner track 7, 3 then adds only 7.
  EXPECT_EQ(Sequence_CollectObjects(SequenceManager::GetSequence(0)), (std::vector<int32_t>{3, 5, 7}));
}

TEST_F(SequenceScript, SequenceAndTrackMembers) {
  auto* s = SequenceManager::NewSequence();
  log.clear();
  // A loop mode outside the supported values is ignored without an error, so the field keeps its
  // initial 0. A negative length, by contrast, is accepted and stored as 0.
  Set(s, "loopmode", RValue_Real(3));
  EXPECT_EQ(s->loopmode, 0);
  Set(s, "loopmode", RValue_Real(2));
  EXPECT_EQ(s->loopmode, 2);
  Set(s, "length", RValue_Real(-4));
  EXPECT_EQ(s->length, 0);
  auto* t1 = new CSequenceBaseTrack(TRACK_GROUP);
  auto* t2 = new CSequenceBaseTrack(TRACK_GRAPHIC);
  Set(s, "tracks", Array({RValue_Object(t1), RValue_Object(t2)}));
  // Writes the property's own value back. The old list and the new one name the same tracks, so
  // the setter must not drop or delete the old ones before it has linked the new ones.
  Set(s, "tracks", Get(s, "tracks"));
  EXPECT_EQ(Objects(Get(s, "tracks")), (std::vector<VXObjectBase*>{t1, t2}));
  EXPECT_EQ(SetError(s, "tracks", Array({RValue_Real(1)})), "Entry 0 in array passed to tracks property is not a track");
  // The list can only be written whole; passing any index is an error, even one that exists. A
  // plain property such as "name" refuses an index with a different message.
  EXPECT_EQ(SetError(s, "tracks", RValue_Real(1), 0), "Can't currently set an individual element of the tracks property");
  EXPECT_EQ(SetError(s, "name", Text("x"), 2), "trying to index a property which is not an array");
  // visible / enabled tags.
  Set(t1, "visible", RValue_Real(0));
  Set(t1, "visible", RValue_Real(0));
  EXPECT_EQ(t1->tags.size(), 1u);
  EXPECT_EQ(Num(Get(t1, "visible")), 0);
  Set(t1, "visible", RValue_Real(1));
  EXPECT_EQ(Num(Get(t1, "visible")), 1);
  EXPECT_TRUE(t1->tags.empty());
  // The name decides the parameter.
  Set(t2, "name", Text("Scale"));
  EXPECT_EQ(Num(Get(t2, "subType")), 15);
  // Clip masks take a mask and a subject of their own kinds.
  auto* clip = Loose(new CSequenceBaseTrack(TRACK_CLIPMASK));
  auto* mask = Loose(new CSequenceBaseTrack(TRACK_CLIPMASK_MASK));
  auto* subject = Loose(new CSequenceBaseTrack(TRACK_CLIPMASK_SUBJECT));
  // Cleared so that the read of "mask" below covers a clip mask without a mask, which reads as -1.
  clip->mask = nullptr;
  EXPECT_EQ(SetError(clip, "subject", RValue_Object(mask)), "Attempting to set subject track to an invalid value");
  Set(clip, "subject", RValue_Object(subject));
  RValue got = Get(clip, "subject");
  EXPECT_EQ(got.obj, subject);
  EXPECT_EQ(Num(Get(clip, "mask")), -1);
  // The subject is registered with Loose as well. Detaching it keeps the clip track from still
  // referring to it when TearDown frees the two separately.
  clip->subject = nullptr;
}

TEST_F(SequenceScript, KeyframeAndKeyMembers) {
  auto* kf = Loose(new CKeyframe(TRACK_COLOUR));
  auto* k3 = new CTrackKey(TRACK_COLOUR);
  k3->channel = 3;
  auto* k1 = new CTrackKey(TRACK_COLOUR);
  k1->channel = 1;
  // The keys go in as channels 3, 1 and are read back as 1, 3: the keyframe orders them by
  // channel, not by their place in the array.
  Set(kf, "channels", Array({RValue_Object(k3), RValue_Object(k1)}));
  EXPECT_EQ(Objects(Get(kf, "channels")), (std::vector<VXObjectBase*>{k1, k3}));
  // A colour written as an array packs alpha first and reads back the same; its curve goes.
  k1->curveIndex = 0;
  // The first 1 fills the top byte and the second the lowest, with the two zeros between them,
  // which gives 0xFF0000FF. Both spellings of the property reach this one field: it is written as
  // "colour" and read as "color".
  Set(k1, "colour", Array({RValue_Real(1), RValue_Real(1), RValue_Real(0), RValue_Real(0)}));
  EXPECT_EQ(k1->colour, 0xFF0000FFu);
  EXPECT_EQ(Reals(Get(k1, "color")), (std::vector<double>{1, 1, 0, 0}));
  EXPECT_EQ(Num(Get(k1, "curve")), -1);
  EXPECT_EQ(SetError(k1, "colour", Array({RValue_Real(1)})), "Invalid array passed to color property");
  // Message keys hold strings only.
  auto* msg = Loose(new CTrackKey(KEY_MESSAGE));
  Set(msg, "events", Array({Text("a"), Text("b")}));
  EXPECT_EQ(msg->events, (std::vector<std::string>{"a", "b"}));
  // The bad entry follows a good one, so the message has to name index 1. The key still holds two
  // events afterwards.
  EXPECT_EQ(SetError(msg, "events", Array({Text("a"), RValue_Real(2)})),
            "Entry 1 in array passed to events property is not a string");
  EXPECT_EQ(msg->events.size(), 2u);
  // A moment key starts with "event" at -1.
  auto* moment = Loose(new CTrackKey(KEY_MOMENT));
  // Looked up on the key and read directly as a stored value, without the property getter that Get
  // would run.
  RValue* ev = moment->FindMember("event");
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(RValue_ToReal(ev), -1);
}

TEST_F(SequenceScript, PlayingInstanceAndNodeMembers) {
  CSequence* s = SequenceManager::NewSequence();
  s->length = 10;
  CSequenceInstance* inst = SequenceManager::NewInstance();
  inst->sequence = s->index;
  // The head is kept within 0 and the sequence's length of 10: -5 reads back as 0 and 50 as 10.
  // The last head position moves with it, so no stretch of frames lies between the two after a
  // jump.
  Set(inst, "headPosition", RValue_Real(-5));
  EXPECT_EQ(Num(Get(inst, "headPosition")), 0);
  Set(inst, "headPosition", RValue_Real(50));
  EXPECT_EQ(Num(Get(inst, "headPosition")), 10);
  EXPECT_EQ(inst->lastHeadPosition, 10);
  // The direction ends as -1 after the -2, and the 0 that follows is ignored, so a playing
  // instance is not left without a direction.
  Set(inst, "headDirection", RValue_Real(-2));
  Set(inst, "headDirection", RValue_Real(0));
  EXPECT_EQ(Num(Get(inst, "headDirection")), -1);
  EXPECT_EQ(Num(Get(inst, "elementID")), -1);

  auto* node = Loose(new TrackEvalNode);
  // The four values are stored in the order given, but reading the whole property puts the last
  // one first, so c[0] is 0.4 and c[1] is 0.1. Reading by index uses the stored order, so index 0
  // is 0.1.
  Set(node, "colormultiply", Array({RValue_Real(0.1), RValue_Real(0.2), RValue_Real(0.3), RValue_Real(0.4)}));
  std::vector<double> c = Reals(Get(node, "colormultiply"));
  ASSERT_EQ(c.size(), 4u);
  EXPECT_FLOAT_EQ(c[0], 0.4f);
  EXPECT_FLOAT_EQ(c[1], 0.1f);
  EXPECT_FLOAT_EQ(Num(Get(node, "colormultiply", 0)), 0.1f);
  // The write must mark both of these bits in the block's set mask. Other bits may be set too, so
  // only these two are compared.
  EXPECT_EQ(node->block.set & 0x100400u, 0x100400u);
  Set(node, "posx", RValue_Real(10));
  // The matrix reflects the position: element 12 of the 16 holds the x translation.
  EXPECT_EQ(Num(Get(node, "matrix", 12)), 10);
  EXPECT_EQ(SetError(node, "matrix", Array({RValue_Real(1)})), "Invalid array passed to matrix property");
  Set(node, "imageindex", RValue_Real(2));
  EXPECT_EQ(node->block.fixedFlags & 8, 8);
}

// ---- the evaluation tree ----

CSequenceBaseTrack* RealTrack(const char* name, std::vector<std::pair<float, std::vector<float>>> keys,
                              bool claims = false) {
  // Makes a parameter track whose name picks the parameter it drives. Each pair is a frame and its
  // values, one channel per value: {0, {1, 2}} puts 1 on channel 0 and 2 on channel 1 at frame 0.
  // The caller must put the track into a list, which then owns it.
  auto* t = new CSequenceBaseTrack(TRACK_REAL);
  t->SetName(name);
  t->claimsParameter = claims;
  for (auto& [frame, values] : keys) {
    std::vector<std::pair<int32_t, CTrackKey*>> channels;
    for (size_t c = 0; c < values.size(); ++c) {
      auto* k = new CTrackKey(TRACK_REAL);
      k->channel = static_cast<int32_t>(c);
      k->value = values[c];
      channels.emplace_back(k->channel, k);
    }
    // The keyframe is one frame long with the third argument true, unlike the other keyframes in
    // these tests. A value set at frame 0 this way is still read with the head at 13.
    t->store->AddKeyframe(frame, 1, true, false, channels);
  }
  return t;
}

// Adds a sequence of length 100 and an instance playing it. Tests build tracks on the sequence,
// call Evaluate with chosen head positions and inspect the nodes under the instance's
// activeTracks.
class Evaluation : public SequenceScript {
 protected:
  void SetUp() override {
    SequenceScript::SetUp();
    seq = SequenceManager::NewSequence();
    seq->length = 100;
    inst = SequenceManager::NewInstance();
    inst->sequence = seq->index;
  }
  // Starts at the root, with no parent node and an identity matrix. The nodes stay on the instance
  // between calls, so a node pointer taken after one evaluation can be checked again after the
  // next. The push and pop must stay paired, since the path they maintain is what stops a sequence
  // from entering itself.
  void Evaluate(float head, float lastHead) {
    float m[16];
    Matrix_Identity(m);
    SequenceContext_Push(seq);  // as the sequence update does
    TrackEvalNode_Evaluate(nullptr, seq, inst, &inst->activeTracks, nullptr, m, nullptr, seq->tracks, head, lastHead,
                           1, false);
    SequenceContext_Pop();
  }
  CSequence* seq = nullptr;
  CSequenceInstance* inst = nullptr;
};

TEST_F(Evaluation, GainsMultiplyDownTheTreeAndDisabledTracksGetNoNode) {
  auto* outer = new CSequenceBaseTrack(TRACK_GROUP);
  auto* inner = new CSequenceBaseTrack(TRACK_GROUP);
  auto* plain = new CSequenceBaseTrack(TRACK_GROUP);
  auto* off = new CSequenceBaseTrack(TRACK_GROUP);
  off->SetEnabled(false);
  inner->PushFront(RealTrack("gain", {{0, {0.5f}}}));
  outer->PushFront(plain);
  outer->PushFront(inner);
  // Pushed last, so it heads the list: gain, inner, plain. It drives the outer node's gain and
  // gets no node of its own, which is why the first child node is inner. The gains are 0.5 for
  // outer, 0.5 * 0.5 = 0.25 for inner, and the inherited 0.5 for plain.
  outer->PushFront(RealTrack("gain", {{0, {0.5f}}}));
  seq->PushFrontTrack(off);
  seq->PushFrontTrack(outer);
  Evaluate(1, 0);
  TrackEvalNode* top = inst->activeTracks;
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->track, outer);
  EXPECT_EQ(top->next, nullptr);  // the disabled track has none
  EXPECT_FLOAT_EQ(top->block.gain, 0.5f);
  TrackEvalNode* in = top->activeTracks;
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->track, inner);
  EXPECT_FLOAT_EQ(in->block.gain, 0.25f);
  ASSERT_NE(in->next, nullptr);
  EXPECT_FLOAT_EQ(in->next->block.gain, 0.5f);
}

TEST_F(Evaluation, AClaimingPositionTrackWritesOnce) {
  auto* g = new CSequenceBaseTrack(TRACK_GROUP);
  g->PushFront(RealTrack("position", {{0, {1, 2}}, {10, {30, 40}}}, true));
  seq->PushFrontTrack(g);
  Evaluate(1, 0);
  TrackEvalNode* n = inst->activeTracks;
  EXPECT_EQ(n->block.posx, 1);
  EXPECT_EQ(n->block.posy, 2);
  // The head has now passed the second key at frame 10, which holds 30 and 40, yet the position
  // stays at 1 because the claiming track has already written it.
  Evaluate(12, 1);
  EXPECT_EQ(n->block.posx, 1);
  // A track without the claim writing the same parameter drops it.
  g->PushFront(RealTrack("position", {{0, {7, 8}}}));
  Evaluate(13, 12);
  EXPECT_EQ(n->block.posx, 7);
}

TEST_F(Evaluation, ANestedSequencePlaysAtItsLocalHead) {
  CSequence* inner = SequenceManager::NewSequence();
  inner->length = 40;
  auto* innerGroup = new CSequenceBaseTrack(TRACK_GROUP);
  inner->PushFrontTrack(innerGroup);
  auto* nested = new CSequenceBaseTrack(TRACK_SEQUENCE);
  auto* key = new CTrackKey(TRACK_SEQUENCE);
  key->channel = 0;
  key->sequence = inner->index;
  // The key covers frames 20 to 50. At head 30 the inner sequence is at 30 - 20 = 10; at head 60
  // the key is over, so the node's sequenceID goes back to -1.
  nested->store->AddKeyframe(20, 30, false, false, {{0, key}});
  seq->PushFrontTrack(nested);
  // Equal speeds make one outer frame equal one inner frame, so the local head is a plain
  // difference.
  seq->playbackSpeed = inner->playbackSpeed = 30;
  Evaluate(30, 29);
  TrackEvalNode* n = inst->activeTracks;
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->block.sequenceID, inner->index);
  ASSERT_NE(n->activeTracks, nullptr);
  EXPECT_EQ(n->activeTracks->block.lastHead, 10);
  Evaluate(60, 59);
  EXPECT_EQ(n->block.sequenceID, -1);
}

// A nested key whose sequence is already on the path is passed over: a sequence that nests itself
// twice would otherwise double the work at every level.
TEST_F(Evaluation, ASequenceThatNestsItselfIsNotEnteredAgain) {
  auto* nested = new CSequenceBaseTrack(TRACK_SEQUENCE);
  for (float frame : {0.0f, 50.0f}) {
    auto* key = new CTrackKey(TRACK_SEQUENCE);
    key->channel = 0;
    key->sequence = seq->index;
    // The keys span frames 0 to 100 and 50 to 150, so both are active at head 60 and each would
    // lead back into the same sequence.
    nested->store->AddKeyframe(frame, 100, false, false, {{0, key}});
  }
  auto* objects = new CSequenceBaseTrack(TRACK_INSTANCE);
  auto* object = new CTrackKey(TRACK_INSTANCE);
  object->channel = 0;
  object->objectIndex = 4;
  objects->store->AddKeyframe(0, 100, false, false, {{0, object}});
  seq->PushFrontTrack(objects);
  seq->PushFrontTrack(nested);
  Evaluate(60, 59);
  EXPECT_EQ(SequenceContext_Pop(), 0);
  TrackEvalNode* n = inst->activeTracks;
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->activeTracks, nullptr) << "the nested key is the sequence itself";
  EXPECT_EQ(Sequence_CollectObjects(seq), (std::vector<int32_t>{4}));
  // Creating voices walks the nested keys as well. The sequence is pushed by hand, as Evaluate
  // does, so that it is already on the path when the walk meets the key that names it.
  SequenceContext_Push(seq);
  inst->CreateVoices(seq->tracks);
  EXPECT_EQ(SequenceContext_Pop(), 0);
}

// Without the collector, replacing a sequence's tracks deletes the old ones and destroying a
// sequence deletes it: the nodes of a playing instance that named them read as naming nothing.
TEST_F(Evaluation, NodesOfDeletedTracksAndSequencesNameNothing) {
  // The setting outlives the test, so the previous value is kept and put back at the end.
  const bool was = GC_IsEnabled();
  GC_SetEnabled(false);
  CSequence* inner = SequenceManager::NewSequence();
  inner->length = 40;
  auto* nested = new CSequenceBaseTrack(TRACK_SEQUENCE);
  auto* key = new CTrackKey(TRACK_SEQUENCE);
  key->channel = 0;
  key->sequence = inner->index;
  nested->store->AddKeyframe(0, 100, false, false, {{0, key}});
  auto* graphic = new CSequenceBaseTrack(TRACK_GRAPHIC);
  seq->PushFrontTrack(graphic);
  // Pushed last, so the first node belongs to the nested track and the second to the graphic
  // track.
  seq->PushFrontTrack(nested);
  Evaluate(5, 4);
  TrackEvalNode* first = inst->activeTracks;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->next, nullptr);
  TrackEvalNode* second = first->next;
  ASSERT_EQ(Num(Get(first, "sequenceID")), inner->index);
  SequenceManager::RemoveSequence(inner);
  EXPECT_EQ(Num(Get(first, "sequence")), -1);
  // An empty array removes both tracks while the instance still has nodes made for them. The loop
  // then reads every reference on both nodes: each must give its value for nothing, which is -1
  // except for instanceID, where it is -4.
  Set(seq, "tracks", Array({}));
  for (TrackEvalNode* n : {first, second}) {
    EXPECT_EQ(Num(Get(n, "track")), -1);
    EXPECT_EQ(Num(Get(n, "spriteIndex")), -1);
    EXPECT_EQ(Num(Get(n, "instanceID")), -4);
    EXPECT_EQ(Num(Get(n, "sequenceID")), -1);
    EXPECT_EQ(Num(Get(n, "sequence")), -1);
    EXPECT_EQ(Num(Get(n, "soundIndex")), -1);
  }
  Evaluate(6, 5);  // the instance plays on with no tracks
  GC_SetEnabled(was);
}

// A track is in one list at a time: put into another sequence's or track's tracks, it leaves the
// list it was in, which keeps the rest of its own tracks (with the collector off the list it left
// no longer frees it, so it is freed once).
TEST_F(Evaluation, ATrackPutIntoAnotherListLeavesTheOneItWasIn) {
  // Both passes share seq, so the first must leave it empty: its list is cleared and the other
  // sequence is removed before the second pass starts.
  for (bool collector : {true, false}) {
    SCOPED_TRACE(collector ? "collector on" : "collector off");
    const bool was = GC_IsEnabled();
    GC_SetEnabled(collector);
    CSequence* other = SequenceManager::NewSequence();
    {
      auto* u = new CSequenceBaseTrack(TRACK_GROUP);
      auto* t = new CSequenceBaseTrack(TRACK_GROUP);
      auto* w = new CSequenceBaseTrack(TRACK_GROUP);
      auto* parent = new CSequenceBaseTrack(TRACK_GROUP);
      auto* sub = new CSequenceBaseTrack(TRACK_GROUP);
      Set(seq, "tracks", Array({RValue_Object(u), RValue_Object(t), RValue_Object(parent)}));
      // Takes t from the middle of seq's list, so u has to be linked on to parent. If t's own link
      // were followed instead, seq would lose parent or run on into the other list.
      Set(other, "tracks", Array({RValue_Object(t), RValue_Object(w)}));
      EXPECT_EQ(seq->Tracks(), (std::vector<CSequenceBaseTrack*>{u, parent}));
      EXPECT_EQ(other->Tracks(), (std::vector<CSequenceBaseTrack*>{t, w}));
      // Between a track's tracks and a sequence's, both ways.
      Set(parent, "tracks", Array({RValue_Object(sub), RValue_Object(w)}));
      EXPECT_EQ(other->Tracks(), (std::vector<CSequenceBaseTrack*>{t}));
      Set(seq, "tracks", Array({RValue_Object(u), RValue_Object(parent), RValue_Object(sub)}));
      EXPECT_EQ(parent->SubTracks(), (std::vector<CSequenceBaseTrack*>{w}));
      EXPECT_EQ(seq->Tracks(), (std::vector<CSequenceBaseTrack*>{u, parent, sub}));
      // The list they left lets go of them without freeing them.
      Set(other, "tracks", Array({RValue_Object(t), RValue_Object(u), RValue_Object(parent), RValue_Object(sub)}));
      EXPECT_EQ(seq->Tracks(), (std::vector<CSequenceBaseTrack*>{}));
      Set(seq, "tracks", Array({}));
      EXPECT_EQ(other->Tracks(), (std::vector<CSequenceBaseTrack*>{t, u, parent, sub}));
      EXPECT_EQ(parent->SubTracks(), (std::vector<CSequenceBaseTrack*>{w}));
      Evaluate(1, 0);
    }
    SequenceManager::RemoveSequence(other);  // with the collector off, frees each track once
    GC_SetEnabled(was);
  }
}

// Keyframes and keys are arrays of references: one keyframe may be in two tracks' keyframes and
// one key in two keyframes' channels. With the collector off each is freed once, when the last
// container holding it lets go.
TEST_F(Evaluation, AKeyframeOrKeyInTwoContainersIsFreedOnceWithTheCollectorOff) {
  const bool was = GC_IsEnabled();
  GC_SetEnabled(false);
  auto* a = new CSequenceBaseTrack(TRACK_GRAPHIC);
  auto* b = new CSequenceBaseTrack(TRACK_GRAPHIC);
  seq->PushFrontTrack(a);
  seq->PushFrontTrack(b);
  a->store->AddKeyframe(0, 10, false, false, {{0, new CTrackKey(TRACK_GRAPHIC)}});
  b->store->AddKeyframe(20, 10, false, false, {{0, new CTrackKey(TRACK_GRAPHIC)}});
  CKeyframe* shared = a->store->keyframes[0];
  CKeyframe* own = b->store->keyframes[0];
  // The shared keyframe now has two holders, tracks a and b. The next line does the same for its
  // key, which is then held by both keyframes.
  Set(b, "keyframes", Array({RValue_Object(shared), RValue_Object(own)}));
  Set(own, "channels", Array({RValue_Object(shared->FirstKey())}));  // its own key goes
  Set(seq, "tracks", Array({RValue_Object(b)}));                     // frees track a
  ASSERT_EQ(b->store->keyframes.size(), 2u);
  // Track a is gone by now. Had it freed the shared keyframe or its key along with itself, this
  // and the next reads would touch deleted memory.
  EXPECT_EQ(b->store->keyframes[0]->frame, 0) << "the keyframe track a let go";
  ASSERT_NE(own->FirstKey(), nullptr);
  EXPECT_EQ(own->FirstKey(), shared->FirstKey());
  EXPECT_EQ(own->FirstKey()->keyType, TRACK_GRAPHIC) << "the key the other keyframe still holds";
  Evaluate(5, 4);
  Set(seq, "tracks", Array({}));  // frees track b, both keyframes and the key, each once
  GC_SetEnabled(was);
}

// An array that names one object twice, or a track that would hold itself or an ancestor, is
// refused whole: nothing changes.
TEST_F(Evaluation, CollectionsNamingAnObjectTwiceOrAnAncestorAreRefused) {
  auto* parent = new CSequenceBaseTrack(TRACK_GROUP);
  auto* child = new CSequenceBaseTrack(TRACK_GROUP);
  auto* grandchild = new CSequenceBaseTrack(TRACK_GROUP);
  child->PushFront(grandchild);
  parent->PushFront(child);
  seq->PushFrontTrack(parent);
  auto* graphic = new CSequenceBaseTrack(TRACK_GRAPHIC);
  seq->PushFrontTrack(graphic);
  graphic->store->AddKeyframe(0, 1, false, false, {{0, new CTrackKey(TRACK_GRAPHIC)}});
  CKeyframe* kf = graphic->store->keyframes[0];
  seq->messageEventKeyframes->AddKeyframe(0, 0, false, false, {{0, new CTrackKey(KEY_MESSAGE)}});
  CKeyframe* message = seq->messageEventKeyframes->keyframes[0];
  // Values for the chain parent, child, grandchild, reused by several cases below.
  RValue p = RValue_Object(parent), c = RValue_Object(child), g = RValue_Object(grandchild);
  // One row per refused write. For a repeated track the message names the second mention, index 1.
  // Putting parent under its own grandchild would close a loop that a walk down the tree could
  // never leave.
  struct Case {
    const char* what;
    VXObjectBase* object;
    const char* member;
    std::vector<RValue> items;
    const char* error;
  } cases[] = {
      {"a sequence's track twice", seq, "tracks", {p, p}, "Entry 1 in array passed to tracks property is already in the array"},
      {"a track's sub-track twice", child, "tracks", {g, g}, "Entry 1 in array passed to tracks property is already in the array"},
      {"a track in itself", child, "tracks", {c}, "Entry 0 in array passed to tracks property would contain this track"},
      {"a track in its grandchild", grandchild, "tracks", {p}, "Entry 0 in array passed to tracks property would contain this track"},
      {"a message keyframe twice", seq, "messageEventKeyframes", {RValue_Object(message), RValue_Object(message)},
       "Invalid value found in keyframe array passed to keyframes property"},
      {"a track keyframe twice", graphic, "keyframes", {RValue_Object(kf), RValue_Object(kf)},
       "Invalid value found in keyframe array passed to keyframes property"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(SetError(k.object, k.member, Array(k.items)), k.error);
  }
  // Checked after all the cases have run, so a partial change made by any one of them would show
  // up here. The graphic track comes first because it was pushed last.
  EXPECT_EQ(seq->Tracks(), (std::vector<CSequenceBaseTrack*>{graphic, parent}));
  EXPECT_EQ(parent->SubTracks(), (std::vector<CSequenceBaseTrack*>{child}));
  EXPECT_EQ(child->SubTracks(), (std::vector<CSequenceBaseTrack*>{grandchild}));
  EXPECT_EQ(grandchild->SubTracks(), (std::vector<CSequenceBaseTrack*>{}));
  EXPECT_EQ(seq->messageEventKeyframes->Count(), 1);
  EXPECT_EQ(graphic->store->Count(), 1);
  // Writing the same list back keeps it.
  Set(child, "tracks", Array({g}));
  EXPECT_EQ(child->SubTracks(), (std::vector<CSequenceBaseTrack*>{grandchild}));
  Evaluate(1, 0);
}

}  // namespace
