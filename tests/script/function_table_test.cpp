#include "script/function_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/value_ops.h"

namespace {

std::vector<std::string> g_seen;  // CurrentBuiltin names observed inside calls

void Noop(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}
void Other(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) {
  r = RValue_Real(2);
}

void Inner(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) {
  g_seen.push_back(BuiltinFunctionEntry_Name(CurrentBuiltin));
  r = RValue_Real(7);
}

int32_t g_innerId = -1;

void Outer(RValue& r, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
  g_seen.push_back(BuiltinFunctionEntry_Name(CurrentBuiltin));
  RValue inner = RValue_Undefined();
  FunctionTable_Call(self, other, &inner, 0, g_innerId, nullptr);
  g_seen.push_back(BuiltinFunctionEntry_Name(CurrentBuiltin));
  // Sum of the arguments, read through the borrowed copies.
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += RValue_ArgReal(args, i);
  r = RValue_Real(sum + inner.real);
}

int32_t FindScript(const char* name) {
  return std::strcmp(name, "shared_name") == 0 ? 3 : -1;
}
int32_t FindExtension(const char* name) {
  return std::strcmp(name, "shared_name") == 0 || std::strcmp(name, "ext_fn") == 0 ? 9 : -1;
}

class FunctionTableTest : public ::testing::Test {
 protected:
  void SetUp() override { FunctionTable_Free(); }
  void TearDown() override {
    FunctionTable_Free();
    FunctionTable_ScriptLookup = nullptr;
    FunctionTable_ExtensionLookup = nullptr;
    g_seen.clear();
  }
};

TEST_F(FunctionTableTest, GrowsByFiveHundredRowsAndKeepsIds) {
  EXPECT_EQ(FunctionTable_Capacity, 0);
  EXPECT_EQ(FunctionTable_Add("first", Noop, 1, true), 0);
  EXPECT_EQ(FunctionTable_Capacity, 500);
  EXPECT_EQ(FunctionTable[0].reserved, -1);
  EXPECT_EQ(FunctionTable[0].argumentCount, 1);
  for (int i = 1; i < 500; ++i) FunctionTable_Add(("f" + std::to_string(i)).c_str(), Noop, -1, false);
  EXPECT_EQ(FunctionTable_Capacity, 500);
  EXPECT_EQ(FunctionTable_Add("f500", Other, 2), 500);
  EXPECT_EQ(FunctionTable_Capacity, 1000);
  int32_t id = -5;
  ASSERT_TRUE(FunctionId_Resolve("first", &id));
  EXPECT_EQ(id, 0);
  ASSERT_TRUE(FunctionId_Resolve("f499", &id));
  EXPECT_EQ(id, 499);
  ASSERT_TRUE(FunctionId_Resolve("f500", &id));
  EXPECT_EQ(id, 500);
}

TEST_F(FunctionTableTest, DuplicateNamesResolveAndReplaceAtTheLowerId) {
  const char* names[] = {"sprite_add_from_surface", "sprite_create_from_surface", "sprite_replace"};
  int32_t first[3];
  for (int i = 0; i < 3; ++i) first[i] = FunctionTable_Add(names[i], Noop, 2);
  FunctionTable_Add("between", Noop, 0);
  for (const char* n : names) FunctionTable_Add(n, Noop, 2);
  for (int i = 0; i < 3; ++i) {
    int32_t id = -5;
    ASSERT_TRUE(FunctionId_Resolve(names[i], &id));
    EXPECT_EQ(id, first[i]);
    FunctionTable_Replace(names[i], Other);
    EXPECT_EQ(FunctionTable[first[i]].implementation, &Other);
    EXPECT_EQ(FunctionTable[first[i] + 4].implementation, &Noop);
  }
  FunctionTable_Replace("missing", Other);  // no row: nothing changes
  EXPECT_EQ(FunctionTable[3].implementation, &Noop);
}

// Names are found through an index: it must follow rows added after a lookup, and a table cut
// back from outside (as a test harness restoring its count does) must not answer for rows gone.
TEST_F(FunctionTableTest, LookupsFollowRowsAddedSinceAndATableCutBack) {
  int32_t id = -5;
  FunctionTable_Add("a", Noop, 0);
  ASSERT_TRUE(FunctionId_Resolve("a", &id));
  EXPECT_EQ(id, 0);
  EXPECT_EQ(FunctionTable_Add("b", Noop, 0), 1);
  ASSERT_TRUE(FunctionId_Resolve("b", &id));
  EXPECT_EQ(id, 1);
  FunctionTable_Add("a", Other, 0);
  EXPECT_EQ(FunctionTable_Find("a"), 0);
  FunctionTable_Count = 1;
  EXPECT_FALSE(FunctionId_Resolve("b", &id));
  EXPECT_EQ(FunctionTable_Add("c", Other, 0), 1);
  EXPECT_EQ(FunctionTable_Find("c"), 1);
  EXPECT_EQ(FunctionTable_Find("b"), -1);
  EXPECT_EQ(FunctionTable_Find(nullptr), -1);
}

TEST_F(FunctionTableTest, ResolutionOrderScriptsExtensionsBuiltins) {
  FunctionTable_Add("shared_name", Noop, 0);
  FunctionTable_Add("ext_fn", Noop, 0);
  int32_t id = -5;
  ASSERT_TRUE(FunctionId_Resolve("shared_name", &id));
  EXPECT_EQ(id, 0);
  FunctionTable_ExtensionLookup = FindExtension;
  ASSERT_TRUE(FunctionId_Resolve("ext_fn", &id));
  EXPECT_EQ(id, 500009);
  FunctionTable_ScriptLookup = FindScript;
  ASSERT_TRUE(FunctionId_Resolve("shared_name", &id));
  EXPECT_EQ(id, 100003);

  EXPECT_FALSE(FunctionId_Resolve("nothing", &id));
  EXPECT_EQ(id, -1);
  id = 5;
  EXPECT_FALSE(FunctionId_Resolve("", &id));
  EXPECT_EQ(id, -1);
  id = 5;
  EXPECT_FALSE(FunctionId_Resolve(nullptr, &id));
  EXPECT_EQ(id, -1);
  EXPECT_FALSE(FunctionId_Resolve("Shared_Name", &id));  // case-sensitive
}

TEST_F(FunctionTableTest, LongNamesAreFoundByTheirFullText) {
  const char* longName = "switch_irsensor_moment_config_set_preprocess_intensity_threshold";
  ASSERT_EQ(std::strlen(longName), 64u);
  const std::string longer = std::string(longName) + "_and_more";
  // A name sharing the first 63 characters must not be confused with it.
  const std::string prefix(longName, 63);
  FunctionTable_Add(prefix.c_str(), Noop, 0);
  FunctionTable_Add(longName, Other, 1);
  FunctionTable_Add(longer.c_str(), Other, 1);
  int32_t id = -5;
  ASSERT_TRUE(FunctionId_Resolve(longName, &id));
  EXPECT_EQ(id, 1);
  ASSERT_TRUE(FunctionId_Resolve(longer.c_str(), &id));
  EXPECT_EQ(id, 2);
  ASSERT_TRUE(FunctionId_Resolve(prefix.c_str(), &id));
  EXPECT_EQ(id, 0);
  EXPECT_STREQ(BuiltinFunctionEntry_Name(&FunctionTable[1]), longName);
  EXPECT_EQ(FunctionTable[1].name[63], '\0');
}

TEST_F(FunctionTableTest, GetLeavesOutputsUntouchedOutsideTheTable) {
  FunctionTable_Add("only", Other, 4);
  const BuiltinFunctionEntry* row = nullptr;
  BuiltinFunction fn = nullptr;
  int32_t argc = 99;
  FunctionTable_Get(0, &row, &fn, &argc);
  EXPECT_EQ(row, &FunctionTable[0]);
  EXPECT_EQ(fn, &Other);
  EXPECT_EQ(argc, 4);
  for (int32_t bad : {1, 2, -1, 100000}) {
    const BuiltinFunctionEntry* r = nullptr;
    BuiltinFunction f = nullptr;
    int32_t a = 99;
    FunctionTable_Get(bad, &r, &f, &a);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(a, 99);
  }
}

TEST_F(FunctionTableTest, CallKeepsCurrentBuiltinOnTheRunningRow) {
  const int32_t outer = FunctionTable_Add("outer_fn", Outer, -1);
  g_innerId = FunctionTable_Add("inner_fn", Inner, 0);
  RValue a = RValue_Real(1), b = RValue_Int32(2);
  RValue* args[] = {&a, &b};
  RValue result;
  RValue_InitCString(&result, "released before the call");
  EXPECT_EQ(CurrentBuiltin, nullptr);
  RValue* r = FunctionTable_Call(nullptr, nullptr, &result, 2, outer, args);
  EXPECT_EQ(r, &result);
  EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(result.real, 10.0);
  EXPECT_EQ(CurrentBuiltin, nullptr);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"outer_fn", "inner_fn", "outer_fn"}));
}

void Throws(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
  throw 42;
}

TEST_F(FunctionTableTest, CallRestoresCurrentBuiltinWhenTheCallThrows) {
  const int32_t id = FunctionTable_Add("thrower", Throws, 0);
  RValue result = RValue_Undefined();
  EXPECT_THROW(FunctionTable_Call(nullptr, nullptr, &result, 0, id, nullptr), int);
  EXPECT_EQ(CurrentBuiltin, nullptr);
}

TEST_F(FunctionTableTest, CallCopiesManyArguments) {
  const int32_t id = FunctionTable_Add(
      "sum",
      [](RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
        double s = 0;
        for (int i = 0; i < argc; ++i) s += args[i].real;
        r = RValue_Real(s);
      },
      -1);
  std::vector<RValue> values(40);
  std::vector<RValue*> ptrs;
  for (int i = 0; i < 40; ++i) {
    values[i] = RValue_Real(i);
    ptrs.push_back(&values[i]);
  }
  RValue result = RValue_Undefined();
  FunctionTable_Call(nullptr, nullptr, &result, 40, id, ptrs.data());
  EXPECT_EQ(result.real, 780.0);
}

TEST_F(FunctionTableTest, ShortCallsOfFixedCountRowsSeeUndefinedInTheMissingSlots) {
  struct Case {
    int32_t count, given;
  };
  for (const Case c : {Case{3, 1}, Case{20, 17}, Case{2, 0}}) {
    SCOPED_TRACE(testing::Message() << c.count << " slots, " << c.given << " given");
    const int32_t id = FunctionTable_Add(
        "fixed_count",
        [](RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
          const int32_t count = CurrentBuiltin->argumentCount;
          int32_t undefinedTail = 0;
          for (int i = argc; i < count; ++i) undefinedTail += args[i].Kind() == uint32_t(VALUE_UNDEFINED);
          r = RValue_Real(argc * 1000 + undefinedTail);
        },
        c.count);
    std::vector<RValue> values(c.given);
    std::vector<RValue*> ptrs;
    for (int i = 0; i < c.given; ++i) {
      values[i] = RValue_Real(i);
      ptrs.push_back(&values[i]);
    }
    RValue result = RValue_Undefined();
    FunctionTable_Call(nullptr, nullptr, &result, c.given, id, ptrs.data());
    EXPECT_EQ(result.real, c.given * 1000.0 + (c.count - c.given));
  }
}

}  // namespace
