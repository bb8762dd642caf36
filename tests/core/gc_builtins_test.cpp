#include "core/gc_builtins.h"

#include <gtest/gtest.h>

#include <string>

#include "core/runtime_error.h"
#include "core/weak_ref.h"
#include "gc_fixture.h"

namespace {

using gctest::Member;
using gctest::NewStruct;

using GCBuiltinsTest = gctest::GCTest;

std::string ErrorOf(BuiltinFunction f, int argc, RValue* args) {
  RValue result = RValue_Undefined();
  try {
    f(result, nullptr, nullptr, argc, args);
  } catch (const VXARSException& e) {
    return e.message;
  }
  RValue_Release(&result);
  return "";
}

RValue Call(BuiltinFunction f, int argc, RValue* args) {
  RValue result = RValue_Undefined();
  f(result, nullptr, nullptr, argc, args);
  return result;
}

TEST_F(GCBuiltinsTest, SettingsRoundTrip) {
  RValue no = RValue_Bool(false);
  Call(F_GcEnable, 1, &no);
  EXPECT_EQ(Call(F_GcIsEnabled, 0, nullptr).real, 0.0);
  RValue yes = RValue_Real(1.0);
  Call(F_GcEnable, 1, &yes);
  EXPECT_EQ(Call(F_GcIsEnabled, 0, nullptr).real, 1.0);

  RValue budget = RValue_Real(-20.0);
  Call(F_GcTargetFrameTime, 1, &budget);
  RValue got = Call(F_GcGetTargetFrameTime, 0, nullptr);
  EXPECT_EQ(got.Kind(), VALUE_INT64);
  EXPECT_EQ(got.i64, 0);
  budget = RValue_Int32(333);
  Call(F_GcTargetFrameTime, 1, &budget);
  EXPECT_EQ(Call(F_GcGetTargetFrameTime, 0, nullptr).i64, 333);
}

TEST_F(GCBuiltinsTest, StatsAfterGcCollectReportGenerationThree) {
  gctest::Store(root, "kept", NewStruct());
  NewStruct();
  Call(F_GcCollect, 0, nullptr);
  GC_Step(-1);
  RValue stats = Call(F_GcGetStats, 0, nullptr);
  ASSERT_EQ(stats.Kind(), VALUE_OBJECT);
  VXObjectBase* s = stats.obj;
  const char* names[] = {
      "objects_touched", "objects_collected",    "traversal_time",  "collection_time",
      "gc_frame",        "generation_collected", "num_generations", "num_objects_in_generation"};
  for (const char* n : names) ASSERT_NE(Member(s, n), nullptr) << n;
  EXPECT_EQ(Member(s, "generation_collected")->real, 3.0);
  EXPECT_EQ(Member(s, "num_generations")->real, 5.0);
  EXPECT_GE(Member(s, "objects_touched")->real, 2.0);
  EXPECT_EQ(Member(s, "objects_collected")->real, 1.0);
  EXPECT_EQ(Member(s, "objects_touched")->flags, 0u);
  const RValue* counts = Member(s, "num_objects_in_generation");
  ASSERT_EQ(counts->Kind(), VALUE_ARRAY);
  ASSERT_EQ(counts->arr->length, 5);
  EXPECT_EQ(counts->arr->elements[4].real, 1.0) << "the root";
}

TEST_F(GCBuiltinsTest, WeakReferenceBuiltins) {
  VXObjectBase* target = NewStruct();
  RValue arg = RValue_Object(target);
  RValue ref = Call(F_WeakRefCreate, 1, &arg);
  ASSERT_EQ(ref.Kind(), VALUE_OBJECT);
  ASSERT_EQ(ref.obj->objectKind, OBJECT_KIND_WEAKREF);
  gctest::Store(root, "ref", ref.obj);
  RValue alive = Call(F_WeakRefAlive, 1, &ref);
  EXPECT_EQ(alive.Kind(), VALUE_BOOL);
  EXPECT_EQ(alive.real, 1.0);
  RValue number = RValue_Real(3);
  EXPECT_EQ(Call(F_WeakRefAlive, 1, &number).Kind(), VALUE_UNDEFINED);

  GC_Step(0);  // the target is held by nothing
  alive = Call(F_WeakRefAlive, 1, &ref);
  EXPECT_EQ(alive.real, 0.0);
  EXPECT_TRUE(gctest::IsRegistered(ref.obj));

  EXPECT_EQ(ErrorOf(F_WeakRefCreate, 0, nullptr), "incorrect number of arguments to weak_ref_create");
  EXPECT_EQ(ErrorOf(F_WeakRefCreate, 1, &number), "invalid argument passed to weak_ref_create");
  RValue nullObject = RValue_Object(nullptr);
  EXPECT_EQ(ErrorOf(F_WeakRefCreate, 1, &nullObject), "invalid argument passed to weak_ref_create");
  EXPECT_EQ(ErrorOf(F_WeakRefAlive, 2, &number), "incorrect number of arguments to weak_ref_alive");
}

TEST_F(GCBuiltinsTest, WeakRefAnyAliveRanges) {
  // Ten elements: 0 dead weak ref, 1 number, 2 live weak ref, 3..9 dead weak refs.
  VXObjectBase* holder = NewStruct();
  gctest::Store(root, "holder", holder);
  VXObjectBase* live = NewStruct();
  gctest::Store(holder, "live", live);
  RValue arr;
  RValue_InitArray(&arr, RValue_ArrayCreate());
  for (int i = 0; i < 10; ++i) {
    RValue e = i == 1 ? RValue_Real(7) : RValue_Object(WeakRef_Create(i == 2 ? live : nullptr));
    RValue_ArraySetElement(&arr, &e, nullptr, i);
  }
  struct Case {
    int argc;
    int start;
    int count;
    uint32_t kind;
    double value;
  };
  const Case cases[] = {
      {1, 0, 0, VALUE_UNDEFINED, 0},   // the number makes the whole range undefined
      {3, 2, 1, VALUE_BOOL, 1},        // just the live one
      {3, 3, 100, VALUE_BOOL, 0},      // count cut at the end, all dead
      {3, -2, 5, VALUE_UNDEFINED, 0},  // elements 0 to 2: includes the number
      {3, -9, 10, VALUE_BOOL, 0},      // count 1 from 0: the dead one
      {2, 10, 0, VALUE_UNDEFINED, 0},  // start at the length
      {3, 4, 0, VALUE_UNDEFINED, 0},   // no element
  };
  for (const Case& c : cases) {
    RValue args[3] = {arr, RValue_Real(c.start), RValue_Real(c.count)};
    RValue r = Call(F_WeakRefAnyAlive, c.argc, args);
    EXPECT_EQ(r.Kind(), c.kind) << c.start << " " << c.count;
    if (c.kind == VALUE_BOOL) {
      EXPECT_EQ(r.real, c.value) << c.start << " " << c.count;
    }
  }
  RValue number = RValue_Real(1);
  EXPECT_EQ(ErrorOf(F_WeakRefAnyAlive, 0, nullptr), "incorrect number of arguments to weak_ref_any_alive");
  EXPECT_EQ(ErrorOf(F_WeakRefAnyAlive, 1, &number), "first argument to weak_ref_any_alive is not an array");
  RValue empty;
  RValue_InitArray(&empty, RValue_ArrayCreate());
  EXPECT_EQ(ErrorOf(F_WeakRefAnyAlive, 1, &empty), "array passed to weak_ref_any_alive is invalid");
  RValue_Release(&empty);
  RValue_Release(&arr);
}

TEST_F(GCBuiltinsTest, TypeofNamesTheKind) {
  VXObjectBase* s = NewStruct();
  RValue args[] = {RValue_Real(1), RValue_Object(s), RValue_Undefined(), RValue_Int64(3)};
  const char* expected[] = {"number", "struct", "undefined", "int64"};
  for (int i = 0; i < 4; ++i) {
    RValue r = Call(F_Typeof, 1, &args[i]);
    EXPECT_STREQ(RValue_StringText(&r), expected[i]);
    RValue_Release(&r);
  }
}

}  // namespace
