#include "script/builtin_vars_registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "core/array.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/code_entry.h"

namespace {

class BuiltinVarRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    BuiltinVar_ClearProvided();
    BuiltinVar_RegisterAll();
  }
  void TearDown() override {
    CurrentArgs = nullptr;
    CurrentArgCount = 0;
    BuiltinVar_ClearAll();
  }
  RValue Get(const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    EXPECT_TRUE(BuiltinVar_Get(nullptr, BuiltinVar_Find(name), index, &out)) << name;
    return out;
  }
  static std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const VXARSException& e) {
      return e.message;
    }
    return "";
  }
};

TEST_F(BuiltinVarRegistry, IdsFollowTheRegistrationOrder) {
  EXPECT_EQ(BuiltinVar_Count(), 213);
  EXPECT_EQ(BuiltinVar_FirstGlobalId, 89);
  struct {
    const char* name;
    int32_t id;
  } cases[] = {
      {"x", 0},         {"sequence_instance", 88}, {"argument_relative", 89}, {"font_texture_page_size", 206},
      {"os_type", 207}, {"browser_height", 212}};
  for (auto& c : cases) EXPECT_EQ(BuiltinVar_Find(c.name), c.id) << c.name;
  // The aliases are separate rows.
  EXPECT_NE(BuiltinVar_Find("background_color"), BuiltinVar_Find("background_colour"));
}

TEST_F(BuiltinVarRegistry, ReadOnlyVariablesRefuseWrites) {
  RValue v = RValue_Real(1);
  for (const char* name : {"fps", "argument_count", "NaN"})
    EXPECT_EQ(ErrorOf([&] { BuiltinVar_Set(nullptr, BuiltinVar_Find(name), ARRAY_INDEX_NONE, &v); }),
              std::string("unable to set built in variable ") + name + "\n");
}

TEST_F(BuiltinVarRegistry, ProvidedRoutinesAreUsed) {
  BuiltinVar_Provide(
      "score",
      [](VXObjectBase*, int32_t, RValue* out) {
        *out = RValue_Real(77);
        return true;
      },
      nullptr);
  BuiltinVar_RegisterAll();
  EXPECT_EQ(Get("score").real, 77.0);
  EXPECT_EQ(Get("lives").Kind(), uint32_t(VALUE_UNDEFINED));  // nobody provided it
  BuiltinVar_ClearProvided();
}

TEST_F(BuiltinVarRegistry, ArgumentsOfTheRunningCall) {
  RValue args[2] = {RValue_Real(10), RValue_Real(20)};
  CurrentArgs = args;
  CurrentArgCount = 2;
  EXPECT_EQ(Get("argument1").real, 20.0);
  EXPECT_EQ(Get("argument2").Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Get("argument_count").real, 2.0);
  EXPECT_EQ(Get("argument", 1).real, 20.0);
  EXPECT_EQ(ErrorOf([&] { Get("argument", 2); }),
            "illegal access of argument, argument is not provided to script");
  EXPECT_EQ(ErrorOf([&] { Get("argument"); }),
            "illegal access of argument, argument is not provided to script");
  RValue v = RValue_Real(5);
  BuiltinVar_Set(nullptr, BuiltinVar_Find("argument"), 20, &v);  // index 20 writes slot 0
  EXPECT_EQ(args[0].real, 5.0);
  BuiltinVar_Set(nullptr, BuiltinVar_Find("argument5"), ARRAY_INDEX_NONE, &v);  // beyond the call: nowhere
  EXPECT_EQ(args[1].real, 20.0);
}

TEST_F(BuiltinVarRegistry, ConstantValues) {
  RValue nan = Get("NaN");
  uint64_t bits;
  std::memcpy(&bits, &nan.real, sizeof bits);
  EXPECT_EQ(bits, 0xFFF8000000000000ull);
  EXPECT_TRUE(std::isinf(Get("infinity").real));
  EXPECT_EQ(Get("pointer_null").Kind(), uint32_t(VALUE_PTR));
  EXPECT_EQ(Get("pointer_invalid").i64, -1);
  EXPECT_EQ(Get("undefined").Kind(), uint32_t(VALUE_UNDEFINED));
}

TEST(BuiltinVarConventions, RoundingAndFlagRules) {
  EXPECT_EQ(BuiltinVar_NearestInt(2.5), 2);
  EXPECT_EQ(BuiltinVar_NearestInt(3.5), 4);
  EXPECT_EQ(BuiltinVar_NearestInt(NAN), 0);
  EXPECT_EQ(BuiltinVar_NearestInt(3e9), 0);
  EXPECT_FALSE(BuiltinVar_FlagA(0.5));
  EXPECT_FALSE(BuiltinVar_FlagA(-3));
  EXPECT_TRUE(BuiltinVar_FlagA(0.6));
  EXPECT_TRUE(BuiltinVar_FlagA(1.5));
  EXPECT_TRUE(BuiltinVar_FlagB(-1));
  EXPECT_TRUE(BuiltinVar_FlagB(0.6));
  EXPECT_FALSE(BuiltinVar_FlagB(0.5));
  EXPECT_FALSE(BuiltinVar_FlagB(-0.5));
  EXPECT_FALSE(BuiltinVar_FlagC(0.5));
  EXPECT_EQ(BuiltinVar_Slot(9, 8), 0);
  EXPECT_EQ(BuiltinVar_Slot(-1, 8), 0);
  EXPECT_EQ(BuiltinVar_Slot(7, 8), 7);
  EXPECT_EQ(BuiltinVar_Slot(ARRAY_INDEX_NONE, 12), 0);
}

}  // namespace
