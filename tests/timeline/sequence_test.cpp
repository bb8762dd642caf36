/*
 * Checks how sequences are read from a game file and how their keyframes, loop modes and tracks
 * behave at run time. The loading tests describe sequences as plain structs, build a complete file
 * in memory, load it and inspect the objects that SequenceManager then holds. The others skip the
 * file and build stores, tracks or a sequence by hand, then call the lookup and evaluation
 * functions on them with tables of cases. Loaded objects are released by Sequence_FreeAll, while
 * hand-made ones are registered with the fixture, which frees them at teardown.
 */
#include "timeline/sequence.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

#include "core/array.h"
#include "core/gc.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "core/value_property.h"
#include "data/ds_interface.h"
#include "data/ds_map.h"
#include "jslib/js_function.h"
#include "runner/frame_step.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "script/builtins_rows.h"
#include "script/runtime_hooks.h"
#include "script/variable_names.h"
#include "timeline/timeline_install.h"
#include "wadbuild/timeline_chunks.h"
#include "world/frame_timer.h"
#include "world/game_wad.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/room.h"
#include "world/room_transition.h"

namespace {

using namespace wadbuild;

// The same index field serves several kinds of key. The type of the track that holds it decides
// where the reader puts it: spriteIndex for type 1, soundIndex for 2, sequence for 7, imageIndex
// for 13 and objectIndex for 14.
SeqKeyDesc Key(int32_t index, int32_t channel = 0) {
  SeqKeyDesc k;
  k.channel = channel;
  k.index = index;
  return k;
}
SeqKeyframeDesc Frame(float frame, float length, std::vector<SeqKeyDesc> channels, bool stretch = false) {
  SeqKeyframeDesc f;
  f.frame = frame;
  f.length = length;
  f.stretch = stretch;
  f.channels = std::move(channels);
  return f;
}
SeqKeyDesc RealKey(float v, int32_t channel = 0) {
  SeqKeyDesc k;
  k.channel = channel;
  k.value = v;
  return k;
}
SeqKeyDesc Message(std::vector<std::string> events) {
  SeqKeyDesc k;
  k.events = std::move(events);
  return k;
}

class Sequences : public RunnerTest {
 protected:
  // The base fixture goes first, since the hooks and builtins are installed on top of the runner
  // it prepares.
  void SetUp() override {
    RunnerTest::SetUp();
    ScriptRuntime_InstallHooks();
    Timeline_Install();
    Sequence_ProvideBuiltins();
  }
  // Loose objects are freed while the runner is still up. Prototypes and variable names are
  // dropped last, after the objects that were built on them are gone.
  void TearDown() override {
    SetCurrentRoom(nullptr);
    for (CSequenceBaseClass* o : loose_) o->Free(false);
    RunnerTest::TearDown();
    Sequence_FreeAll();
    SeqScript_ForgetPrototypes();
    VarName_Reset();
  }
  // The curve chunk is written only when curves are given. ASSERT_TRUE needs a void function and
  // returns from this helper alone, so after a failed load the calling test still runs on.
  void Load(const std::vector<SequenceDesc>& sequences, const std::vector<CurveDesc>& curves = {}) {
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    if (!curves.empty()) writeAcrv(b, curves);
    writeSeqn(b, sequences);
    ASSERT_TRUE(load(b.build()));
  }
  // Looks the name up among the provided builtins first and then among the layer ones. The result
  // starts as undefined, so that is what comes back if the builtin leaves it untouched. Self and
  // other are null.
  static RValue Call(const char* name, std::vector<RValue> args) {
    RValue r = RValue_Undefined();
    BuiltinFunction f = Builtin_Provided(name);
    if (!f) f = LayerSequence_Builtin(name);
    EXPECT_NE(f, nullptr) << name;
    f(r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return r;
  }
  // Returns the message of the script error, or an empty string when the call did not throw.
  // Exceptions of other types pass through to the test framework.
  static std::string ErrorOf(const char* name, std::vector<RValue> args) {
    try {
      Call(name, std::move(args));
    } catch (const VXARSException& e) {
      return e.message;
    }
    return "";
  }
  // Reads through the native property cell found on the prototype. An unknown member fails the
  // test but still returns undefined, so the caller can go on.
  static RValue Get(VXObjectBase* o, const char* member, int32_t index = ARRAY_INDEX_NONE) {
    RValue* cell = o->prototype->FindMember(member);
    EXPECT_NE(cell, nullptr) << member;
    RValue out = RValue_Undefined();
    if (cell) NativeProperty_Get(cell->obj, &out, o, index);
    return out;
  }
  static void Set(VXObjectBase* o, const char* member, const RValue& v, int32_t index = ARRAY_INDEX_NONE) {
    NativeProperty_Set(o->prototype->FindMember(member)->obj, &v, o, index);
  }
  // Hands the pointer back with its own type, so that an object can be created and registered in
  // one expression.
  template <typename T>
  T* Loose(T* o) {
    loose_.push_back(o);
    return o;
  }
  // Objects that TearDown must free. List only the outermost ones: keys and keyframes added to a
  // store are not registered here.
  std::vector<CSequenceBaseClass*> loose_;
};

// ---- reader and builder ----

TEST_F(Sequences, EveryTrackAndKeyKindReadsBack) {
  SequenceDesc s;
  s.name = "intro";
  s.loopmode = 2;
  s.speed = 12;
  s.speedType = 1;
  s.length = 40;
  s.xorigin = 3;
  s.yorigin = -4;
  s.volume = 0.5f;
  s.messages = {Frame(2, 5, {Message({"a", "b"})})};
  SeqKeyDesc moment;
  moment.text = "no_such_function";
  s.moments = {Frame(7, 3, {moment})};
  // Three entries give a count of 2 and no bindings: the one with the empty name is left out of
  // the count, and "unknown_fn" is counted although no function of that name exists to bind.
  s.eventFunctions = {{-1, "skipped"}, {3, ""}, {0, "unknown_fn"}};
  CurveDesc curve{"", {{"x", 0, 16, {{0, 0}, {1, 10}}}}};

  SeqTrackDesc group;
  group.type = 11;
  group.name = "group";
  group.tags = {{1, -1}, {3, -1}};
  // Only the "ADAnimCurve" entry survives the load; the one with the other type name is dropped,
  // so the track ends up owning one curve.
  group.ownedCurves = {{"ADAnimCurve", curve}, {"other", {}}};
  auto child = [](int32_t type, std::vector<SeqKeyframeDesc> keys) {
    SeqTrackDesc t;
    t.type = type;
    t.name = "t" + std::to_string(type);
    t.keyframes = std::move(keys);
    return t;
  };
  SeqKeyDesc audio = Key(4);
  audio.emitter = 2;
  audio.mode = 1;
  SeqKeyDesc colour;
  colour.colour = 0x80FF0010;
  // The key carries both a curve index and a curve of its own. The two are read back
  // independently, and index 9 is kept although this file has no curve chunk.
  colour.hasCurve = true;
  colour.curveIndex = 9;
  colour.curve = curve;
  SeqKeyDesc boolean;
  boolean.boolValue = true;
  SeqKeyDesc text;
  text.text = "hello";
  SeqTrackDesc real = child(3, {Frame(0, 1, {RealKey(2.5f)})});
  real.interpolation = 1;
  real.subType = 14;
  real.claims = true;
  // Listed by ascending type so that the reversed order after loading is easy to state: 14 down to
  // 1.
  group.subTracks = {child(1, {Frame(0, 4, {Key(6)})}), child(2, {Frame(1, 2, {audio})}), real,
                     child(4, {Frame(0, 1, {colour})}), child(5, {Frame(0, 1, {boolean})}),
                     child(6, {Frame(0, 1, {text})}), child(7, {Frame(0, 1, {Key(0)})}),
                     child(13, {Frame(0, 1, {Key(3)})}), child(14, {Frame(0, 1, {Key(8)})})};
  SeqTrackDesc clip;
  clip.type = 8;
  clip.subTracks = {child(9, {}), child(10, {})};
  s.tracks = {group, clip};
  SequenceDesc hole;
  hole.present = false;
  Load({s, hole});

  ASSERT_EQ(SequenceManager::SequenceTableLength(), 2);
  CSequence* q = SequenceManager::GetSequence(0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->name, "intro");
  EXPECT_TRUE(q->fromDataFile);
  EXPECT_EQ(q->loopmode, 2);
  EXPECT_EQ(q->playbackSpeed, 12);
  EXPECT_EQ(q->playbackSpeedType, 1);
  EXPECT_EQ(q->length, 40);
  EXPECT_EQ(q->xorigin, 3);
  EXPECT_EQ(q->yorigin, -4);
  EXPECT_EQ(q->volume, 0.5f);
  // The record without an offset is a sequence with the defaults.
  CSequence* d = SequenceManager::GetSequence(1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->playbackSpeed, 30);
  EXPECT_EQ(d->tracks, nullptr);
  // Message keyframes lose their length; moments too.
  ASSERT_EQ(q->messageEventKeyframes->Count(), 1);
  EXPECT_EQ(q->messageEventKeyframes->keyframes[0]->length, 0);
  EXPECT_EQ(q->messageEventKeyframes->keyframes[0]->FirstKey()->events, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(q->momentKeyframes->Count(), 1);
  EXPECT_EQ(q->momentKeyframes->keyframes[0]->length, 0);
  // -1 counts but binds nothing; an empty name does not count.
  EXPECT_EQ(q->eventFunctionCount, 2);
  EXPECT_TRUE(q->eventFunctions.empty());
  // Tracks read back in reverse.
  ASSERT_NE(q->tracks, nullptr);
  EXPECT_EQ(q->tracks->type, TRACK_CLIPMASK);
  EXPECT_EQ(q->lastTrack->type, TRACK_GROUP);
  CSequenceBaseTrack* clipTrack = q->tracks;
  // The children of a clip mask are reached through their own pointers, mask and subject, chosen
  // by track type.
  ASSERT_NE(clipTrack->mask, nullptr);
  EXPECT_EQ(clipTrack->mask->type, TRACK_CLIPMASK_MASK);
  EXPECT_EQ(clipTrack->subject->type, TRACK_CLIPMASK_SUBJECT);
  CSequenceBaseTrack* g = q->lastTrack;
  EXPECT_FALSE(g->IsVisible());
  EXPECT_EQ(g->tags.size(), 1u);  // kind 3 is passed over
  ASSERT_EQ(g->ownedCurves.size(), 1u);
  EXPECT_TRUE(AnimCurve_IsInTable(g->ownedCurves[0]));
  std::vector<int32_t> types;
  for (CSequenceBaseTrack* t = g->tracks; t; t = t->next) types.push_back(t->type);
  EXPECT_EQ(types, (std::vector<int32_t>{14, 13, 7, 6, 5, 4, 3, 2, 1}));
  // Finds the group's child of the given type and returns the first key of its first keyframe.
  // at(0) throws if the keyframes were lost, and the cast gives both returns the same type, which
  // the lambda's deduced return type needs.
  auto sub = [&](int32_t type) {
    for (CSequenceBaseTrack* t = g->tracks; t; t = t->next)
      if (t->type == type) return t->store->keyframes.at(0)->FirstKey();
    return static_cast<CTrackKey*>(nullptr);
  };
  EXPECT_EQ(sub(1)->spriteIndex, 6);
  EXPECT_EQ(sub(2)->soundIndex, 4);
  EXPECT_EQ(sub(2)->emitterIndex, 2);
  EXPECT_EQ(sub(2)->playbackMode, 1);
  EXPECT_EQ(sub(3)->value, 2.5f);
  EXPECT_EQ(sub(4)->colour, 0x80FF0010u);
  EXPECT_TRUE(sub(4)->hasEmbeddedCurve);
  EXPECT_EQ(sub(4)->curveIndex, 9);
  ASSERT_NE(sub(4)->embeddedCurve, nullptr);
  // Unlike the curve owned by the track, a curve embedded in a key does not enter the global curve
  // table.
  EXPECT_FALSE(AnimCurve_IsInTable(sub(4)->embeddedCurve));
  EXPECT_TRUE(sub(5)->boolValue);
  EXPECT_EQ(sub(6)->text, "hello");
  EXPECT_EQ(sub(7)->sequence, 0);
  EXPECT_EQ(sub(13)->imageIndex, 3);
  EXPECT_EQ(sub(14)->objectIndex, 8);
  for (CSequenceBaseTrack* t = g->tracks; t; t = t->next)
    if (t->type == TRACK_REAL) {
      EXPECT_EQ(t->interpolation, 1);
      EXPECT_EQ(t->subType, 14);
      EXPECT_TRUE(t->claimsParameter);
    }
}

TEST_F(Sequences, ALinkedTrackReadsItsKeysIntoTheStoreItLinksTo) {
  SequenceDesc s;
  s.length = 10;
  SeqTrackDesc source;
  source.type = 1;
  source.keyframes = {Frame(0, 2, {Key(1)})};
  SeqTrackDesc linked;
  linked.type = 1;
  linked.tags = {{0, 0}};  // the first track made in this pass has id 0
  linked.keyframes = {Frame(5, 2, {Key(2)})};
  s.tracks = {source, linked};
  Load({s});
  CSequence* q = SequenceManager::GetSequence(0);
  CSequenceBaseTrack* l = q->tracks;  // the second read comes first
  ASSERT_EQ(l->LinkedTrack(), q->lastTrack);
  // The count follows the link: the keyframes at 0 and 5 both sit in the source's store, while the
  // linked track's own store stays empty.
  EXPECT_EQ(l->KeyframeCount(), 2);
  EXPECT_EQ(l->store->Count(), 0);
}

TEST_F(Sequences, DamagedRecordsEndTheLoadNamingTheChunk) {
  SequenceDesc s;
  s.name = "s";
  SeqTrackDesc t;
  t.type = 1;
  t.keyframes = {Frame(0, 1, {Key(0)})};
  s.tracks = {t};
  // The offsets rely on this record having no messages: the message count at 32 is followed
  // directly by the track count at 36, and the first track starts at 40. Adding a message to s
  // would shift the later ones.
  struct Case {
    const char* what;
    uint32_t at;  // in the record
    uint32_t value;
  } cases[] = {
      {"message keyframe count", 32, 0x0FFFFFFF},
      {"track count", 36, 0x7FFFFFFF},
      {"name beyond the file", 0, 0x7FFFFFF0},
      {"track type name beyond the file", 40, 0x7FFFFFF0},
      {"sub-track count", 40 + 28, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    writeSeqn(b, {s});
    std::vector<uint8_t> bytes = b.build();
    size_t body = 0;
    // Walks the chunks from byte 8, past the outer tag and size. A chunk is a 4-byte tag, a 4-byte
    // size and its data, so one at 8 with 100 bytes of data is followed by the next at 8 + 8 + 100
    // = 116.
    for (size_t i = 8; i + 8 < bytes.size(); i += 8 + *reinterpret_cast<uint32_t*>(&bytes[i + 4]))
      if (std::memcmp(&bytes[i], "SEQN", 4) == 0) body = i + 8;
    ASSERT_NE(body, 0u);
    // The first record's offset lies 8 bytes into the chunk and counts from the start of the file,
    // so it indexes bytes directly.
    const uint32_t record = *reinterpret_cast<uint32_t*>(&bytes[body + 8]);
    std::memcpy(&bytes[record + c.at], &c.value, 4);
    try {
      load(bytes);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const WadError& e) {
      EXPECT_NE(std::string(e.what()).find("SEQN"), std::string::npos) << c.what << ": " << e.what();
    }
    // Drops whatever the broken load had already made, so the next case starts with no sequences.
    Sequence_FreeAll();
  }
  WadBuilder b;
  writeGen8(b, DefaultHeader());
  // The name itself is readable here but matches no track type, which must end the load as well.
  s.tracks[0].typeName = "ADNoSuchTrack";
  writeSeqn(b, {s});
  EXPECT_THROW(load(b.build()), WadError);
}

// ---- keyframe stores ----

class Store : public Sequences {
 protected:
  // Tuples are frame, length and stretch; one blank key goes on channel 0 of each keyframe. Give
  // distinct frames, because a repeated one is refused and the indices the tests expect would
  // move.
  CKeyFrameStore* Make(std::vector<std::tuple<float, float, bool>> keys) {
    auto* s = Loose(new CKeyFrameStore(TRACK_GRAPHIC));
    for (auto [f, l, stretch] : keys) s->AddKeyframe(f, l, stretch, false, {{0, new CTrackKey(TRACK_GRAPHIC)}});
    return s;
  }
};

TEST_F(Store, KeyframesStaySortedAndUnique) {
  CKeyFrameStore* s = Make({{10, 1, false}, {5, 1, false}, {20, 1, false}});
  const int32_t before = s->changeStamp;
  // A refused keyframe leaves its key with the caller, hence the explicit Free. Position alone
  // decides: length 3 instead of 1 does not make frame 10 acceptable again.
  auto* spare = new CTrackKey(TRACK_GRAPHIC);
  EXPECT_FALSE(s->AddKeyframe(10, 3, false, false, {{0, spare}}));
  spare->Free(false);
  // Frames are compared exactly, so a position a tiny step after 10 is a keyframe of its own.
  EXPECT_TRUE(s->AddKeyframe(10.0001f, 1, false, true, {{0, new CTrackKey(TRACK_GRAPHIC)}}));
  std::vector<float> frames;
  for (CKeyframe* k : s->keyframes) frames.push_back(k->frame);
  EXPECT_EQ(frames, (std::vector<float>{5, 10, 10.0001f, 20}));
  EXPECT_TRUE(s->keyframes[2]->disabled);
  EXPECT_TRUE(s->IsChangedSince(before));
}

TEST_F(Store, KeyUnderTheHead) {
  // A plain key covers its start but not its end: with length 10 from frame 0, head 9.99 finds it
  // and head 10 falls in the gap, giving -1.
  CKeyFrameStore* plain = Make({{0, 10, false}, {20, 5, false}});
  // Stretched keys ignore their stored length and last until the next key. The final one still
  // answers at head 1000, far beyond the sequence length of 30.
  CKeyFrameStore* stretched = Make({{0, 1, true}, {10, 1, true}, {20, 1, true}});
  // The end counts as inside only when it is also the end of the sequence: this key ends at 15, so
  // head 15 finds it with length 15 but not with length 16.
  CKeyFrameStore* last = Make({{10, 5, false}});
  struct Case {
    CKeyFrameStore* store;
    float head, length;
    int32_t want;
  } cases[] = {
      {plain, 9.99f, 100, 0}, {plain, 10, 100, -1},   {plain, 19, 100, -1},    {plain, 20, 100, 1},
      {plain, -1, 100, -1},   {stretched, 25, 30, 2}, {stretched, 15, 30, 1},  {stretched, 1000, 30, 2},
      {stretched, 0, 30, 0},  {last, 15, 15, 0},      {last, 15, 16, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.store->FindKeyAt(c.head, c.length), c.want) << c.head << " in " << c.length;
  // A stretched key's length stops one frame short of the next key, or of the sequence end for the
  // last key: 20 - 10 - 1 = 9 and 30 - 20 - 1 = 9. An index past the last key gives 0.
  CKeyFrameStore* s = Make({{10, 1, true}, {20, 1, true}});
  EXPECT_EQ(s->KeyLength(0, 30), 9);
  EXPECT_EQ(s->KeyLength(1, 30), 9);
  CKeyFrameStore* one = Make({{10, 1, true}});
  EXPECT_EQ(one->KeyLength(0, 30), 19);
  EXPECT_EQ(one->KeyLength(1, 30), 0);
}

TEST_F(Store, KeysCrossed) {
  CKeyFrameStore* s = Make({{3, 1, false}, {5, 1, false}});
  // The key at 9.75 lies between the last head and the sequence end of 10. Looping from 9.5 to 0.5
  // meets it and then key 0, while ping-pong meets it on the way up and again on the way down.
  CKeyFrameStore* loop = Make({{0, 1, false}, {9.75f, 0, false}});
  CKeyFrameStore* stretched = Make({{0, 0, true}, {10, 0, true}});
  // The results come as two ranges of key indices, the second used when the head wraps or turns
  // within the step; -1 marks an unused one. Within a range, first and last follow the direction
  // of travel, so going backwards from 5.5 to 2.5 gives first 1 and last 0. The direction passed
  // in is the one after the turn.
  struct Case {
    const char* what;
    CKeyFrameStore* store;
    int32_t mode;
    float step, length, from, to, dir;
    bool inclusive;
    std::vector<int32_t> first, last;
  } cases[] = {
      {"forward onto a key", s, 0, 1, 100, 2.5f, 3.5f, 1, false, {0, -1}, {0, -1}},
      {"inside a key's end", s, 0, 1, 100, 3.5f, 4.5f, 1, false, {0, -1}, {0, -1}},
      {"up to a key's start", s, 0, 1, 100, 4.5f, 5, 1, false, {-1, -1}, {-1, -1}},
      {"up to the end, inclusive", s, 0, 1, 5, 4.5f, 5, 1, true, {1, -1}, {1, -1}},
      {"backwards", s, 0, 1, 100, 5.5f, 2.5f, -1, false, {1, -1}, {0, -1}},
      {"loop wraps", loop, 1, 1, 10, 9.5f, 0.5f, 1, false, {1, 0}, {1, 0}},
      {"ping-pong turns at the end", loop, 2, 1, 10, 9.5f, 9.5f, -1, false, {1, 1}, {1, 1}},
      // A key ends at its position plus its length, stretched or not: crossed once.
      {"leaving a stretched key", stretched, 0, 1, 100, 0, 1, 1, true, {0, -1}, {0, -1}},
      {"inside a stretched key's stretch", stretched, 0, 1, 100, 1, 2, 1, true, {-1, -1}, {-1, -1}},
  };
  for (const Case& c : cases) {
    // Left uninitialised on purpose of the check: FindKeysInRange has to write all four entries,
    // including the -1 ones.
    int32_t first[2], last[2];
    c.store->FindKeysInRange(c.mode, c.step, c.length, c.from, c.to, c.dir, first, last, c.inclusive);
    EXPECT_EQ(std::vector<int32_t>(first, first + 2), c.first) << c.what;
    EXPECT_EQ(std::vector<int32_t>(last, last + 2), c.last) << c.what;
  }
}

TEST_F(Store, SpriteFramesTrackFrameAt) {
  auto* t = Loose(new CSequenceBaseTrack(TRACK_SPRITE_FRAMES));
  auto* a = new CTrackKey(TRACK_SPRITE_FRAMES);
  a->imageIndex = 0;
  // With no later key the index advances by one image over the key's length: 0 + 5 / 10 = 0.5.
  t->store->AddKeyframe(0, 10, false, false, {{0, a}});
  EXPECT_FLOAT_EQ(SpriteFramesTrack_FrameAt(t, 5), 0.5f);
  auto* b = new CTrackKey(TRACK_SPRITE_FRAMES);
  b->imageIndex = 5;
  // With a later key the index moves towards that key's image instead: 0 + (5 - 0) * 5 / 10 = 2.5.
  t->store->AddKeyframe(10, 10, false, false, {{0, b}});
  EXPECT_FLOAT_EQ(SpriteFramesTrack_FrameAt(t, 5), 2.5f);
}

// ---- loop modes ----

TEST_F(Sequences, LoopModes) {
  // Mode 0 clamps and finishes, though a head exactly at the end and moving backwards has not
  // finished. Mode 1 wraps, so 10.25 becomes 0.25. Mode 2 reflects: 12 becomes 20 - 12 = 8 with
  // the direction flipped, and 25 turns twice, giving 25 - 20 = 5 still going forward. With length
  // 0, mode 2 leaves the head where it is.
  struct Case {
    int32_t mode;
    float length, head, dir;
    float wantHead, wantDir;
    bool finished;
  } cases[] = {
      {0, 10, 10.5f, 1, 10, 1, true},   {0, 10, -0.5f, -1, 0, -1, true}, {0, 10, 10, -1, 10, -1, false},
      {0, 0, 0.5f, 1, 0, 1, true},      {1, 10, 10.25f, 1, 0.25f, 1, false}, {1, 10, -0.5f, 1, 9.5f, 1, false},
      {2, 10, 12, 1, 8, -1, false},     {2, 10, -3, -1, 3, 1, false},     {2, 10, 25, 1, 5, 1, false},
      {2, 0, 4, -1, 4, 1, false},
  };
  auto* s = Loose(new CSequence);
  for (const Case& c : cases) {
    s->loopmode = c.mode;
    s->length = c.length;
    // Both are read and overwritten by the call, so it works on copies of the constant case.
    float head = c.head, dir = c.dir;
    bool finished, wrapped;
    Sequence_ApplyLoopMode(s, &head, &dir, &finished, &wrapped);
    EXPECT_FLOAT_EQ(head, c.wantHead) << c.mode << " " << c.head;
    EXPECT_EQ(dir, c.wantDir) << c.mode << " " << c.head;
    EXPECT_EQ(finished, c.finished) << c.mode << " " << c.head;
  }
}

// ---- parameter tracks ----

TEST_F(Sequences, ParameterChannels) {
  auto real = [&](int32_t interpolation, std::vector<std::tuple<float, float, float>> keys) {
    auto* t = Loose(new CSequenceBaseTrack(TRACK_REAL));
    t->interpolation = interpolation;
    for (auto [f, l, v] : keys) {
      auto* k = new CTrackKey(TRACK_REAL);
      k->channel = 0;
      k->value = v;
      t->store->AddKeyframe(f, l, false, false, {{0, k}});
    }
    return t;
  };
  CSequenceBaseTrack* lerp = real(1, {{0, 1, 0}, {10, 1, 100}});
  CSequenceBaseTrack* step = real(0, {{0, 1, 0}, {10, 1, 100}});
  // A key longer than one frame holds its value to its end before the ramp starts: this one stays
  // at 0 until 10, and head 15 is halfway from 10 to 20, giving 50. The one-frame keys above ramp
  // from their own frame, so head 5 of 10 also gives 50.
  CSequenceBaseTrack* hold = real(1, {{0, 10, 0}, {20, 1, 100}});
  struct Case {
    CSequenceBaseTrack* t;
    float head, want;
  } cases[] = {{lerp, 5, 50}, {lerp, 12, 100}, {lerp, -1, 0}, {step, 5, 0},
               {step, 10, 100}, {hold, 15, 50}, {hold, 9, 0}};
  for (const Case& c : cases) {
    // A value no case expects, so an evaluation that returns true without writing its result is
    // noticed.
    float v = -999;
    ASSERT_TRUE(c.t->Evaluate(0, c.head, 30, &v));
    EXPECT_FLOAT_EQ(v, c.want) << c.head;
  }
  // A key changed after the cache was built is seen at the next evaluation.
  lerp->store->keyframes[1]->FirstKey()->value = 200;
  // The ramp now runs from 0 to 200, so head 5 reads 100 where it read 50 before.
  lerp->store->keyframes[1]->FirstKey()->MarkChanged();
  float v = 0;
  ASSERT_TRUE(lerp->Evaluate(0, 5, 30, &v));
  EXPECT_FLOAT_EQ(v, 100);

  // Colour tracks hold one frame shorter and pack four channels.
  auto* colour = Loose(new CSequenceBaseTrack(TRACK_COLOUR));
  colour->interpolation = 1;
  for (auto [f, l, c] : {std::tuple<float, float, uint32_t>{0, 10, 0xFF000000}, {20, 1, 0xFF0000FF}}) {
    auto* k = new CTrackKey(TRACK_COLOUR);
    k->colour = c;
    colour->store->AddKeyframe(f, l, false, false, {{0, k}});
  }
  uint32_t packed = 0;
  // Frame 9 is the last held one, 0 + 10 - 1, so the first colour must come back unmixed.
  ASSERT_TRUE(colour->EvaluateColour(9, 30, &packed));
  EXPECT_EQ(packed, 0xFF000000u);
  ASSERT_TRUE(colour->EvaluateColour(25, 30, &packed));
  EXPECT_EQ(packed, 0xFF0000FFu);
  colour->store->keyframes[0]->FirstKey()->colour = 0xFFFFFFFF;
  colour->store->keyframes[1]->FirstKey()->colour = 0xFFFFFFFF;
  // One mark refreshes the whole track: key 0 was changed without being marked, and head 3 lies in
  // its hold.
  colour->store->keyframes[1]->FirstKey()->MarkChanged();
  ASSERT_TRUE(colour->EvaluateColour(3, 30, &packed));
  EXPECT_EQ(packed, 0xFFFFFFFFu);
}

TEST_F(Sequences, SubTypesFromNames) {
  // The lookup ignores case, and a name it does not know gives 0.
  EXPECT_EQ(Track_SubTypeFromName("PoSiTiOn"), 14);
  EXPECT_EQ(Track_SubTypeFromName("blend_multiply"), 10);
  EXPECT_EQ(Track_SubTypeFromName("nothing"), 0);
}

TEST_F(Sequences, WithoutTheCollectorAClipMaskFreesItsChildrenOnce) {
  const bool was = GC_IsEnabled();
  GC_SetEnabled(false);
  SequenceDesc s;
  SeqTrackDesc clip, mask, subject, sprite;
  clip.type = 8;
  mask.type = 9;
  subject.type = 10;
  sprite.type = 1;
  // A grandchild below the subject makes the release go through more than one level.
  subject.subTracks = {sprite};
  clip.subTracks = {mask, subject};
  s.tracks = {clip};
  Load({s});
  ASSERT_NE(SequenceManager::GetSequence(0)->tracks->mask, nullptr);
  // Called here, while the collector is still off, because the TearDown call comes after the
  // setting has been restored.
  Sequence_FreeAll();  // the address sanitizer catches a second free
  GC_SetEnabled(was);
}

}  // namespace
