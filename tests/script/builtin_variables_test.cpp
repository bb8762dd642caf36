#include "script/builtin_variables.h"

#include <gtest/gtest.h>

#include <string>

#include "core/value_ops.h"
#include "fake_world.h"
#include "script/sys_message.h"
#include "script/variable_names.h"
#include "test_support.h"

namespace {

// A getter that reads the fake instance it is given.
bool GetInstanceId(VXObjectBase* self, int32_t, RValue* out) {
  *out = RValue_Real(static_cast<FakeInstance*>(self)->id);
  return true;
}
bool GetSeven(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(7);
  return true;
}
bool SetNothing(VXObjectBase*, int32_t, const RValue*) {
  return true;
}

std::string LastMessage;

struct BuiltinVarTest : ::testing::Test {
  void SetUp() override {
    BuiltinVar_InitTable();
    BuiltinVar_Register("x", GetInstanceId, SetNothing);
    BuiltinVar_Register("id", GetInstanceId, nullptr);
    BuiltinVar_FirstGlobalId = BuiltinVar_Count();
    BuiltinVar_Register("room", GetSeven, nullptr);
  }
  void TearDown() override {
    BuiltinVar_ClearAll();
    BuiltinVar_FirstGlobalId = 89;
  }
};

}  // namespace

TEST_F(BuiltinVarTest, NamesAndIdsFollowRegistrationOrder) {
  EXPECT_EQ(BuiltinVar_Find("x"), 0);
  EXPECT_EQ(BuiltinVar_Find("room"), 2);
  EXPECT_EQ(BuiltinVar_Find("nothing"), -1);
  EXPECT_STREQ(BuiltinVar_NameOf(1), "id");
  EXPECT_STREQ(BuiltinVar_NameOf(-1), "<unknown built-in variable>");
  EXPECT_STREQ(BuiltinVar_NameOf(BuiltinVar_Count()), "<unknown built-in variable>");
  EXPECT_STREQ(VarName_NameOf(nullptr, -1, 2), "room");
}

TEST_F(BuiltinVarTest, GetRefusesIdsWithoutARow) {
  FakeWorld world;
  FakeInstance* inst = world.Add(100005, 0);
  RValue out = RValue_Real(1);
  EXPECT_FALSE(BuiltinVar_Get(inst, 10000, ARRAY_INDEX_NONE, &out));
  EXPECT_EQ(out.kind, VALUE_UNSET);
  EXPECT_FALSE(BuiltinVar_Get(inst, 3, ARRAY_INDEX_NONE, &out));  // below 10000 but past the count
  EXPECT_TRUE(BuiltinVar_Get(inst, 0, ARRAY_INDEX_NONE, &out));
  EXPECT_EQ(out.real, 100005);
}

TEST_F(BuiltinVarTest, InstanceScopeVariableOnAStructIsAnErrorNotAMisread) {
  VXObjectBase st(0, VALUE_UNSET);
  RValue out;
  EXPECT_EQ(ScriptErrorOf([&] { BuiltinVar_Get(&st, 0, ARRAY_INDEX_NONE, &out); }),
            "unable to get built in variable x: self is not an instance");
  RValue v = RValue_Real(1);
  EXPECT_NE(ScriptErrorOf([&] { BuiltinVar_Set(&st, 0, ARRAY_INDEX_NONE, &v); }), "");
  // Global-scope variables do not look at self.
  EXPECT_TRUE(BuiltinVar_Get(&st, 2, ARRAY_INDEX_NONE, &out));
  EXPECT_EQ(out.real, 7);
  // A row marked to handle any self is called.
  BuiltinVar_AcceptAnySelf(1);
  EXPECT_TRUE(BuiltinVar_SelfFits(1, &st));
}

TEST_F(BuiltinVarTest, SetWithoutSetterReportsTheName) {
  FakeWorld world;
  FakeInstance* inst = world.Add(100005, 0);
  RValue v = RValue_Real(1);
  EXPECT_EQ(ScriptErrorOf([&] { BuiltinVar_Set(inst, 1, ARRAY_INDEX_NONE, &v); }),
            "unable to set built in variable id\n");
}

TEST_F(BuiltinVarTest, The501stRegistrationIsRefused) {
  SysMessage_Presenter = [](const char* text) { LastMessage = text; };
  std::string name;
  while (BuiltinVar_Count() < BUILTIN_VAR_MAX) {
    name = "v" + std::to_string(BuiltinVar_Count());
    BuiltinVar_Register(name.c_str(), GetSeven, nullptr);
  }
  EXPECT_TRUE(LastMessage.empty());
  BuiltinVar_Register("one_too_many", GetSeven, nullptr);
  EXPECT_EQ(LastMessage, "INTERNAL ERROR: Adding too many variables");
  EXPECT_EQ(BuiltinVar_Count(), BUILTIN_VAR_MAX);
  EXPECT_EQ(BuiltinVar_Find("one_too_many"), -1);
  SysMessage_Presenter = nullptr;
}
