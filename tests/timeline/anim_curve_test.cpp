/*
 * Exercises animation curve channels and the curves that hold them: evaluation, sampling, loading
 * from a built ACRV chunk, script access and freeing. The fixture makes channels straight in
 * memory or loads curves from bytes, and its helpers call the built-ins and native properties the
 * way a script would. Evaluating a smooth or Bezier channel fills its samples on demand, and a
 * change through a property makes the next evaluation sample again. Channels made in memory belong
 * to the test, so their owner must be tracked until teardown.
 */
#include "timeline/anim_curve.h"

#include <algorithm>
#include <cstring>

#include "core/array.h"
#include "core/gc.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "core/value_property.h"
#include "runner/runner_fixture.h"
#include "script/builtins_resource.h"
#include "script/builtins_rows.h"
#include "script/runtime_hooks.h"
#include "script/variable_names.h"
#include "timeline/timeline_install.h"
#include "wadbuild/timeline_chunks.h"

namespace {

using namespace wadbuild;

// Sets up the script runtime and the curve built-ins around each test. It owns the channels in
// loose_ through raw pointers, so a test that frees one itself, or gives it to a curve that will
// free it, has to take it out of the list first.
class Curves : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    ScriptRuntime_InstallHooks();  // members by name
    Timeline_Install();
    AnimCurve_ProvideBuiltins();
  }
  void TearDown() override {
    AnimCurve_FreeAll();
    // A channel still listed here must be alive and in no curve that frees it, or it would be
    // freed a second time.
    for (CSequenceBaseClass* o : loose_) o->Free(false);
    RunnerTest::TearDown();
    VarName_Reset();  // the member names the prototypes added
  }
  // Points are kept in the order given and nothing is sampled yet. In these tests type 0 is
  // linear, 1 is smooth and 2 is Bezier; iterations is the number of steps per segment, which
  // Bezier doubles.
  CAnimCurveChannel* Channel(int32_t type, std::vector<std::pair<float, float>> pts, int32_t iterations = 16) {
    auto* ch = new CAnimCurveChannel;
    AnimCurveChannel_InitScript(ch);
    ch->type = type;
    ch->iterations = iterations;
    for (auto [x, y] : pts) {
      auto* p = new CCurvePoint;
      CurvePoint_InitScript(p);
      p->posx = x;
      p->value = y;
      ch->points.push_back(p);
      // The vector is filled directly and not through the points property, so the hold that goes
      // with filing a point is taken by hand.
      SeqObject_Hold(p);  // as a load files it
    }
    loose_.push_back(ch);
    return ch;
  }
  // A failed assertion in here returns from this helper only, not from the calling test, so
  // callers check the curve count or pointer before they use it.
  void LoadCurves(const std::vector<CurveDesc>& curves) {
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    writeAcrv(b, curves);
    ASSERT_TRUE(load(b.build()));
  }
  // Runs a built-in with no self and no other instance. It makes no release call on the arguments
  // or the result, so a caller can pass one string value to several calls and release it once at
  // the end.
  static RValue Call(const char* name, std::vector<RValue> args) {
    RValue r = RValue_Undefined();
    Builtin_Provided(name)(r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return r;
  }
  // An empty result means nothing was thrown, so comparing with a message also fails when the call
  // wrongly succeeds.
  static std::string ErrorOf(const char* name, std::vector<RValue> args) {
    try {
      Call(name, std::move(args));
    } catch (const VXARSException& e) {
      return e.message;
    }
    return "";
  }
  // A member read or write through the class prototype's native accessor.
  static RValue Get(VXObjectBase* o, const char* member, int32_t index = ARRAY_INDEX_NONE) {
    // The cell on the prototype holds the property object, not a value; the object being read is
    // passed beside it. An index reads one entry of an array property and raises an error on a
    // plain one.
    RValue* cell = o->prototype->FindMember(member);
    EXPECT_NE(cell, nullptr) << member;
    RValue out = RValue_Undefined();
    NativeProperty_Get(cell->obj, &out, o, index);
    return out;
  }
  static void Set(VXObjectBase* o, const char* member, const RValue& v, int32_t index = ARRAY_INDEX_NONE) {
    NativeProperty_Set(o->prototype->FindMember(member)->obj, &v, o, index);
  }
  std::vector<CSequenceBaseClass*> loose_;
};

TEST_F(Curves, LinearEvaluationAtTheEndsBetweenAndOutside) {
  struct Case {
    std::vector<std::pair<float, float>> points;
    float x, expected;
  };
  // The position is held to 0..1, so -3 on the first curve gives 0 and not -30. Inside that range
  // the end segments are extended: from (0.2, 1) to (0.8, 3) the slope is 10/3, so x = 0 gives 1 -
  // 0.2 * 10/3 = 1/3. A last segment of no width gives its first point's value, here 4, and a
  // channel with no points gives 0.
  const std::vector<Case> cases = {
      {{{0, 0}, {1, 10}}, 0.5f, 5},        {{{0, 0}, {1, 10}}, -3, 0},
      {{{0, 0}, {1, 10}}, 7, 10},          {{{0.2f, 1}, {0.8f, 3}}, 0, 1.0f / 3},
      {{{0.2f, 1}, {0.8f, 3}}, 1, 11.0f / 3}, {{{0, 0}, {0.5f, 4}, {0.5f, 8}}, 0.7f, 4},
      {{{0, 0}, {0.25f, 1}, {0.5f, 2}, {0.75f, 5}, {1, 1}}, 0.875f, 3},
      {{{0.3f, 7}}, 0.9f, 7},              {{}, 0.5f, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(Channel(0, c.points)->Evaluate(c.x), c.expected, 1e-5) << c.x;
  // A smooth curve with one point keeps its value too (no samples can be made).
  EXPECT_EQ(Channel(1, {{0.5f, 3}})->Evaluate(0.2f), 3);
  EXPECT_EQ(Channel(2, {})->Evaluate(0.2f), 0);
}

TEST_F(Curves, SmoothAndBezierSampling) {
  CAnimCurveChannel* cr = Channel(1, {{0, 0}, {0.5f, 10}, {1, 2}});
  cr->Resample();
  // Three points make two segments of 16 steps plus the closing sample: 2 * 16 + 1 = 33. Sample 16
  // is therefore exactly the middle point.
  ASSERT_EQ(cr->samples.size(), 33u);
  EXPECT_EQ(cr->samples.front(), (std::pair<float, float>{0, 0}));
  EXPECT_EQ(cr->samples[16], (std::pair<float, float>{0.5f, 10}));
  EXPECT_EQ(cr->samples.back(), (std::pair<float, float>{1, 2}));
  for (size_t i = 1; i < 16; ++i) EXPECT_LE(cr->samples[i - 1].first, cr->samples[i].first) << i;
  EXPECT_NEAR(cr->Evaluate(0.5f), 10, 1e-4);
  CAnimCurveChannel* bz = Channel(2, {{0, 0}, {1, 4}});
  bz->Resample();
  // One Bezier segment takes twice the iterations: 2 * 16 + 1 = 33. Without handles the samples
  // lie on the straight line between the points, whatever their spacing in x.
  ASSERT_EQ(bz->samples.size(), 33u);
  for (const auto& [x, y] : bz->samples) EXPECT_NEAR(y, 4 * x, 1e-5);
  // Handles pull the middle of a segment.
  bz->points[0]->outHandleY = 3;
  // Writing the handle fields directly skips the properties, so the channel has to be resampled
  // explicitly before the samples are read.
  bz->points[1]->inHandleY = 3;
  bz->Resample();
  // Sample 16 of 32 is the middle of the segment, which is 2 without handles, so a value above 2.5
  // shows that the handles were used.
  EXPECT_GT(bz->samples[16].second, 2.5f);
  // Two equal values: the normalising range is 1, not 0.
  CAnimCurveChannel* flat = Channel(1, {{0, 5}, {1, 5}}, 4);
  EXPECT_NEAR(flat->Evaluate(0.3f), 5, 1e-5);
}

TEST_F(Curves, ChangesThroughMembersResampleTheChannel) {
  CAnimCurveChannel* ch = Channel(0, {{0, 0}, {1, 10}});
  EXPECT_NEAR(ch->Evaluate(0.5f), 5, 1e-5);
  ch->points[1]->posx = 1;
  Set(ch->points[1], "value", RValue_Real(20));  // marks the point changed
  EXPECT_NEAR(ch->Evaluate(0.5f), 10, 1e-5);
  Set(ch, "type", RValue_Real(2));
  Set(ch, "iterations", RValue_Real(4));
  // Setting the properties does no sampling itself. The evaluation below builds the samples: one
  // Bezier segment at 4 iterations gives 2 * 4 + 1 = 9.
  EXPECT_TRUE(ch->samples.empty());
  ch->Evaluate(0.5f);
  EXPECT_EQ(ch->samples.size(), 9u);
  RValue it = Get(ch, "iterations");
  EXPECT_EQ(it.real, 4);
  try {
    Get(ch, "iterations", 0);
    ADD_FAILURE() << "indexed a plain property";
  } catch (const VXARSException& e) {
    EXPECT_EQ(e.message, "trying to index a property which is not an array");
  }
  RValue points = Get(ch, "points");
  ASSERT_EQ(points.Kind(), uint32_t(VALUE_ARRAY));
  EXPECT_EQ(points.arr->length, 2);
  // Replacing the points with a reversed pair; a non-point entry changes nothing.
  RValue swapped = RValue_Undefined();
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_ArraySetLength(a, 1);
  a->elements[0] = RValue_Object(ch->points[1]);
  RValue_InitArray(&swapped, a);
  CCurvePoint* dropped = ch->points[0];
  (void)dropped;
  // The new list names only the channel's second point, so the channel goes from two points to
  // one.
  Set(ch, "points", swapped);
  EXPECT_EQ(ch->points.size(), 1u);
  // The value still refers to this same array, so changing the entry here changes what the next
  // write passes in.
  a->elements[0] = RValue_Real(3);
  try {
    Set(ch, "points", swapped);
    ADD_FAILURE() << "took a number as a point";
  } catch (const VXARSException& e) {
    EXPECT_EQ(e.message, "Entry 0 in array passed to points property is not a point");
  }
  // A refused list leaves the earlier one in place, so a script that catches the error still has a
  // usable channel.
  EXPECT_EQ(ch->points.size(), 1u);
  EXPECT_STREQ(ch->className, "AnimationCurveChannel");
  EXPECT_STREQ(ch->prototype->className, "AnimationCurveChannelPrototype");
}

TEST_F(Curves, ChunkRoundTripAndTheBuiltins) {
  // A channel is given as name, type, iterations and points. A point is position, value, in handle
  // x and y, then out handle x and y, as the checks on channel y below show.
  LoadCurves({{"ease", {{"x", 0, 16, {{0, 0}}}, {"y", 2, 8, {{0, 1, 0, 0, 0.1f, 0.2f}, {1, 2, -0.1f, -0.2f, 0, 0}}}}},
              {"empty", {}}});
  ASSERT_EQ(AnimCurve_Count(), 2);
  CAnimCurve* ease = AnimCurve_Get(0);
  ASSERT_NE(ease, nullptr);
  EXPECT_EQ(ease->name, "ease");
  EXPECT_TRUE(ease->fromDataFile);
  ASSERT_EQ(ease->channels.size(), 2u);
  CAnimCurveChannel* y = ease->channels[1];
  EXPECT_EQ(y->name, "y");
  EXPECT_EQ(y->type, 2);
  EXPECT_EQ(y->iterations, 8);
  ASSERT_EQ(y->points.size(), 2u);
  EXPECT_EQ(y->points[0]->outHandleY, 0.2f);
  EXPECT_EQ(y->points[1]->inHandleX, -0.1f);
  EXPECT_EQ(AnimCurve_Find("empty"), 1);
  int32_t kind = -1;
  EXPECT_EQ(Asset_FindByName("ease", &kind), 0);
  EXPECT_EQ(kind, ASSET_ANIMCURVE);

  EXPECT_EQ(ErrorOf("animcurve_destroy", {RValue_Real(0)}), "animcurve_destroy() - can't delete a curve created in the IDE");
  EXPECT_TRUE(AnimCurve_Exists(0));
  RValue made = Call("animcurve_create", {});
  ASSERT_EQ(made.Kind(), uint32_t(VALUE_OBJECT));
  auto* curve = static_cast<CAnimCurve*>(made.obj);
  // Indices 0 and 1 are taken by the loaded curves, so the first curve made by script gets 2.
  EXPECT_EQ(curve->index, 2);
  EXPECT_EQ(Call("animcurve_exists", {made}).real, 1);
  EXPECT_EQ(Call("animcurve_get", {RValue_Real(0)}).obj, ease);
  EXPECT_EQ(Call("animcurve_get_channel", {RValue_Real(0), RValue_Real(1)}).obj, y);
  RValue name = RValue_Undefined();
  RValue_InitCString(&name, "y");
  EXPECT_EQ(Call("animcurve_get_channel", {RValue_Real(0), name}).obj, y);
  EXPECT_EQ(Call("animcurve_get_channel_index", {RValue_Real(0), name}).real, 1);
  // An unknown curve index gives -1 here, while a channel index out of range on a curve that
  // exists raises an error, as does animcurve_get on an unknown curve.
  EXPECT_EQ(Call("animcurve_get_channel", {RValue_Real(9), name}).real, -1);
  RValue_Release(&name);
  EXPECT_EQ(ErrorOf("animcurve_get_channel", {RValue_Real(0), RValue_Real(2)}),
            "animcurve_get_channel() - specified channel index out of range");
  EXPECT_EQ(ErrorOf("animcurve_get_channel", {RValue_Object(ease->channels[0]), RValue_Real(0)}),
            "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
  EXPECT_EQ(ErrorOf("animcurve_get", {RValue_Real(7)}), "animcurve_get() - specified curve not valid");
  EXPECT_EQ(ErrorOf("animcurve_exists", {}), "animcurve_exists() - requires an animcurve ID or struct");
  EXPECT_EQ(ErrorOf("animcurve_channel_evaluate", {RValue_Object(ease), RValue_Real(0)}),
            "animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
  EXPECT_NEAR(Call("animcurve_channel_evaluate", {RValue_Object(y), RValue_Real(1)}).real, 2, 1e-5);
  EXPECT_EQ(Call("animcurve_channel_evaluate", {RValue_Object(ease->channels[0]), RValue_Real(1)}).real, 0);

  // A channel made by script, given points and a name, then put into the new curve.
  RValue ch = Call("animcurve_channel_new", {});
  // The first point keeps the values it was created with. The check for 3 at position 0.5 relies
  // on those being position 0 and value 0, halfway to the 6 set on the second point.
  RValue p0 = Call("animcurve_point_new", {}), p1 = Call("animcurve_point_new", {});
  Set(p1.obj, "posx", RValue_Real(1));
  Set(p1.obj, "value", RValue_Real(6));
  RValue pts = RValue_Undefined();
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_ArraySetLength(a, 2);
  a->elements[0] = p0;
  a->elements[1] = p1;
  RValue_InitArray(&pts, a);
  Set(ch.obj, "points", pts);
  RValue chans = RValue_Undefined();
  RefDynamicArrayOfRValue* c = RValue_ArrayCreate();
  RValue_ArraySetLength(c, 1);
  c->elements[0] = ch;
  RValue_InitArray(&chans, c);
  Set(curve, "channels", chans);
  EXPECT_EQ(Get(curve, "channels", 0).obj, ch.obj);
  EXPECT_NEAR(Call("animcurve_channel_evaluate", {ch, RValue_Real(0.5)}).real, 3, 1e-5);
  Call("animcurve_destroy", {made});
  EXPECT_FALSE(AnimCurve_Exists(2));
}

TEST_F(Curves, MalformedChunksEndTheLoadNamingTheChunk) {
  struct Case {
    const char* what;
    size_t at;  // word of the body (from the first record when record is set)
    bool inRecord;
    uint32_t value;
  };
  // Record: name, word, channel count, channel: name, type, iterations, point count.
  for (const Case& c : {Case{"curve count past the chunk", 4, false, 5000}, Case{"record past the file", 8, false, 0x7FFFFFF0},
                        Case{"channel count past the file", 8, true, 0x1000000},
                        Case{"point count past the file", 24, true, 0x1000000}}) {
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    writeAcrv(b, {{"c", {{"x", 0, 16, {{0, 0}, {1, 1}}}}}});
    std::vector<uint8_t> bytes = b.build();
    size_t body = 0;
    // Each chunk is a four-byte tag, a four-byte length and its data, so the walk starts after the
    // outer 8-byte header and steps by 8 plus the length. A body can't start at 0, which lets 0
    // mean not found.
    for (size_t i = 8; i + 8 < bytes.size(); i += 8 + *reinterpret_cast<uint32_t*>(&bytes[i + 4]))
      if (std::memcmp(&bytes[i], "ACRV", 4) == 0) body = i + 8;
    ASSERT_NE(body, 0u);
    size_t where = body + c.at;
    // The third word of the body is the first record's position in the file, so offsets in the
    // record count from there in bytes. The point count is at 24: three words of curve, then the
    // channel's name, type and iterations.
    if (c.inRecord) where = *reinterpret_cast<uint32_t*>(&bytes[body + 8]) + c.at;
    std::memcpy(&bytes[where], &c.value, 4);
    try {
      load(bytes);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const WadError& e) {
      EXPECT_NE(std::string(e.what()).find("ACRV"), std::string::npos) << c.what << ": " << e.what();
    }
    // The cases share one fixture, so a curve left behind by a failed load would also spoil the
    // next case.
    EXPECT_EQ(AnimCurve_Count(), 0) << c.what;
  }
}

// A channel's samples per segment are bounded where the count is read and where a script sets
// it: a huge count would make one evaluation allocate without end, and Bezier doubles it.
TEST_F(Curves, IterationsAreBoundedWhereReadAndWhereSet) {
  // Doubling 0x40000001 for Bezier gives 2147483650, more than a signed 32-bit integer holds, so
  // the limit has to apply before the doubling.
  LoadCurves({{"huge", {{"cr", 1, 0x7FFFFFFF, {{0, 0}, {1, 1}}}, {"bz", 2, 0x40000001, {{0, 0}, {1, 1}}}}}});
  CAnimCurve* c = AnimCurve_Get(0);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->channels.size(), 2u);
  const size_t most = kAnimCurveMaxIterations;
  for (CAnimCurveChannel* ch : c->channels) {
    SCOPED_TRACE(ch->name);
    EXPECT_EQ(ch->iterations, kAnimCurveMaxIterations);
    EXPECT_NEAR(ch->Evaluate(0.5f), 0.5f, 1e-3);
    EXPECT_EQ(ch->samples.size(), (ch->type == 2 ? 2 : 1) * most + 1);
  }
  CAnimCurveChannel* ch = c->channels[0];
  Set(ch, "iterations", RValue_Real(1e6));
  EXPECT_EQ(Get(ch, "iterations").real, kAnimCurveMaxIterations);
  Set(ch, "iterations", RValue_Real(5));
  EXPECT_EQ(Get(ch, "iterations").real, 5);
  // The comma operator evaluates first, because the samples don't exist until then. One smooth
  // segment at 5 iterations gives 5 + 1 = 6.
  EXPECT_EQ((ch->Evaluate(0.5f), ch->samples.size()), 6u);
}

// With the collector off a channel frees its points and a curve its channels, but a point in two
// channels, or a channel in two curves, is freed once: when the last of them lets go of it.
TEST_F(Curves, WithTheCollectorOffAnObjectInTwoContainersIsFreedOnce) {
  const bool was = GC_IsEnabled();
  GC_SetEnabled(false);
  auto array = [](std::vector<VXObjectBase*> items) {
    RValue v = RValue_Undefined();
    RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
    RValue_ArraySetLength(a, int32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) a->elements[i] = RValue_Object(items[i]);
    RValue_InitArray(&v, a);
    return v;
  };
  CAnimCurveChannel* first = Channel(0, {{0, 0}, {1, 10}});
  CAnimCurveChannel* second = Channel(0, {});
  RValue points = array({first->points[0], first->points[1]});
  Set(first, "points", points);  // filed by the setter, as a script files them
  Set(second, "points", points);
  RValue_Release(&points);
  // The channel is freed by hand on the next line, so teardown must no longer see it. The second
  // channel then has to give 5, halfway from 0 to 10, from points it now holds alone.
  loose_.erase(std::find(loose_.begin(), loose_.end(), first));
  first->Free(false);
  EXPECT_NEAR(second->Evaluate(0.5f), 5, 1e-5) << "the points the other channel let go";

  auto* one = new CAnimCurve;
  auto* two = new CAnimCurve;
  AnimCurve_InitScript(one);
  AnimCurve_InitScript(two);
  RValue channels = array({second});
  Set(one, "channels", channels);
  Set(two, "channels", channels);
  RValue_Release(&channels);
  // From here the two curves own this channel, and the last one freed takes it along.
  loose_.erase(std::find(loose_.begin(), loose_.end(), second));
  one->Free(false);
  ASSERT_EQ(two->channels.size(), 1u);
  EXPECT_NEAR(two->channels[0]->Evaluate(0.5f), 5, 1e-5) << "the channel the other curve let go";
  two->Free(false);  // frees the channel and its points, once
  // The collector switch is global, so the earlier setting is put back for later tests.
  GC_SetEnabled(was);
}

TEST_F(Curves, APointNamedTwiceIsRefused) {
  CAnimCurveChannel* ch = Channel(0, {{0, 0}, {1, 10}});
  RValue twice = RValue_Undefined();
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_ArraySetLength(a, 2);
  a->elements[0] = RValue_Object(ch->points[1]);
  a->elements[1] = RValue_Object(ch->points[1]);
  RValue_InitArray(&twice, a);
  try {
    Set(ch, "points", twice);
    ADD_FAILURE() << "took a point twice";
  } catch (const VXARSException& e) {
    // The entry reported is the repeat, at index 1, not the first mention, and the channel keeps
    // its two original points.
    EXPECT_EQ(e.message, "Entry 1 in array passed to points property is already in the array");
  }
  EXPECT_EQ(ch->points.size(), 2u);
}

}  // namespace
