// The scripts that sequences call from their moments, run with a playing sequence instance as
// self: the intro's end places the angler and removes the intro, sequence_destroy removes the
// calling sequence or the one it is given.
#include <cmath>
#include <vector>

#include "game_run.h"
#include "script/function_table.h"
#include "world/layers.h"
#include "world/room.h"

namespace {

constexpr int kPlayer = 16;

bool atTitle() {
  return CurrentRoomIndex == 0 && GameRun::instanceVar(18, VR_mode_) == 0;
}

RValue callWith(const char* name, std::initializer_list<RValue> args) {
  int32_t id = -1;
  FunctionId_Resolve(name, &id);
  std::vector<RValue> values(args);
  std::vector<RValue*> ptrs;
  for (RValue& v : values) ptrs.push_back(&v);
  RValue out = RValue_Undefined();
  if (id >= 0) FunctionTable_Call(GlobalObject, GlobalObject, &out, int32_t(ptrs.size()), id, ptrs.data());
  for (RValue& v : values) RValue_Release(&v);
  return out;
}

RValue text(const char* s) {
  RValue v = RValue_Undefined();
  RValue_InitCString(&v, s);
  return v;
}

// A sequence playing on the title's "Instances" layer: its element id.
double playSequence() {
  RValue seq = callWith("sequence_create", {});
  RValue el = callWith("layer_sequence_create", {text("Instances"), RValue_Real(0), RValue_Real(0), seq});
  const double id = RValue_ToReal(&el);
  RValue_Release(&el);
  return id;
}

VXObjectBase* instanceOf(double element) {
  RValue inst = callWith("layer_sequence_get_instance", {RValue_Real(element)});
  return inst.kind == VALUE_OBJECT ? inst.obj : nullptr;
}

bool exists(double element) {
  RValue r = callWith("layer_sequence_exists", {text("Instances"), RValue_Real(element)});
  const bool e = RValue_ToBool(&r);
  RValue_Release(&r);
  return e;
}

void runAs(VXObjectBase* self, CompiledFunction fn, std::vector<RValue> args) {
  std::vector<RValue*> ptrs;
  for (RValue& a : args) ptrs.push_back(&a);
  RValue out = RValue_Undefined();
  fn(self, self, &out, int32_t(ptrs.size()), ptrs.empty() ? nullptr : ptrs.data());
  RValue_Release(&out);
}

TEST_F(GameRun, TheIntroEndPlacesTheAnglerAndRemovesTheIntro) {
  double intro = -1;
  bool before = false, after = true;
  int anglers = -1;
  double ax = NAN, ay = NAN;
  run([&](int) {
    if (!atTitle()) return false;
    if (intro < 0) {
      intro = playSequence();
      return false;
    }
    VXObjectBase* seq = instanceOf(intro);
    if (!seq) return false;
    before = exists(intro);
    runAs(seq, ars_Script_intro_sequence_tidal_tug_end, {});
    after = exists(intro);
    anglers = instances(kPlayer);
    ax = instanceVar(kPlayer, VR_x), ay = instanceVar(kPlayer, VR_y);
    return true;
  });
  EXPECT_TRUE(before);
  EXPECT_FALSE(after) << "the intro's element is gone from its layer";
  EXPECT_EQ(anglers, 1);
  EXPECT_EQ(ax, 120);
  EXPECT_EQ(ay, 32);
}

TEST_F(GameRun, SequenceDestroyRemovesTheCallerOrTheSequenceItIsGiven) {
  double a = -1, b = -1;
  bool aAfterGiven = false, bAfterGiven = true, aAfterOwn = true, again = true;
  run([&](int) {
    if (!atTitle()) return false;
    if (a < 0) {
      a = playSequence(), b = playSequence();
      return false;
    }
    VXObjectBase* sa = instanceOf(a);
    VXObjectBase* sb = instanceOf(b);
    if (!sa || !sb) return false;
    runAs(sa, ars_Script_sequence_destroy, {RValue_Object(sb)});  // another sequence given
    aAfterGiven = exists(a), bAfterGiven = exists(b);
    runAs(sa, ars_Script_sequence_destroy, {});  // no argument: the caller
    aAfterOwn = exists(a);
    runAs(sa, ars_Script_sequence_destroy, {RValue_Undefined()});  // a second call finds nothing
    again = exists(a);
    return true;
  });
  EXPECT_TRUE(aAfterGiven) << "the calling sequence plays on";
  EXPECT_FALSE(bAfterGiven);
  EXPECT_FALSE(aAfterOwn);
  EXPECT_FALSE(again);
}

// The data file's round room opens with the intro banner; its last moment calls the game's
// sequence_destroy, which takes it off its layer, and the countdown still brings the angler.
TEST_F(GameRun, TheRoundsIntroPlaysOnceAndRemovesItself) {
  int entered = -1;
  size_t atEntry = 0, midway = 0, atEnd = 1;
  int anglers = -1;
  run([&](int frame) {
    if (entered < 0) {
      if (atTitle()) {
        RValue r = callBuiltin("room_goto", {2});
        RValue_Release(&r);
      }
      if (CurrentRoomIndex != 2) return false;
      entered = frame;
    }
    CRoomLayer* intro = Layer_FindByName(CurrentRoom, "Intro");
    const size_t n = intro ? intro->elements.size() : 99;
    const int t = frame - entered;
    if (t == 0) atEntry = n;
    if (t == 60) midway = n;
    if (t == 130) atEnd = n;
    if (t < 365) return false;
    anglers = instances(kPlayer);
    return true;
  }, "", 3000);
  EXPECT_EQ(atEntry, 1u);
  EXPECT_EQ(midway, 1u);
  EXPECT_EQ(atEnd, 0u) << "the intro's last moment removes it";
  EXPECT_EQ(anglers, 1) << "the countdown places the one angler";
}

}  // namespace
