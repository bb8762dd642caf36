#include "script/constants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/value_ops.h"
#include "script/runtime_flags.h"
#include "script/sys_message.h"

namespace {

std::string lastBox;

struct ConstantTest : ::testing::Test {
  void SetUp() override {
    Constant_FreeAll();
    SysMessage_Presenter = [](const char* t) { lastBox = t; };
    lastBox.clear();
  }
  void TearDown() override {
    SysMessage_Presenter = nullptr;
    Constant_AssetLookup = nullptr;
    Constant_OptionNames.clear();
    Constant_FreeAll();
    Game_Version2 = false;
    Game_SteamEnabled = false;
  }
  double Value(const char* name) {
    RValue* v = Constant_Find(name);
    EXPECT_NE(v, nullptr) << name;
    return v != nullptr ? v->real : -999;
  }
};

}  // namespace

TEST_F(ConstantTest, BuiltinsOnAFirstStart) {
  Constant_RegisterBuiltins();
  EXPECT_GT(ConstantTable.count, 500);
  EXPECT_EQ(Value("pi"), 3.1415927410125732);
  EXPECT_EQ(Value("c_orange"), 4235519);
  EXPECT_EQ(Value("vk_f12"), 123);
  EXPECT_EQ(Value("gp_axisrv"), 32788);
  EXPECT_EQ(Value("ev_user15"), 25);
  EXPECT_EQ(Value("ev_clean_up"), 12);
  EXPECT_EQ(Value("ugc_match_ControllerBindings"), 11);
  EXPECT_EQ(Value("os_psp"), 2);
  EXPECT_EQ(Value("dll_stdcall"), 1);
  EXPECT_EQ(Constant_Find("ev_pre_create"), nullptr);  // version-2 names need a restart
  EXPECT_EQ(Constant_Find("tf_linear"), nullptr);
}

TEST_F(ConstantTest, GatesOfAVersion2RestartWithSteam) {
  Game_Version2 = true;
  Game_SteamEnabled = true;
  Constant_RegisterBuiltins();
  EXPECT_EQ(Value("ev_pre_create"), 14);
  EXPECT_EQ(Value("ev_global_gesture_rotate_end"), 76);
  EXPECT_EQ(Constant_Find("os_psp"), nullptr);
  EXPECT_EQ(Constant_Find("dll_cdecl"), nullptr);
}

TEST_F(ConstantTest, LookupsByCaseAssetsAndNewest) {
  Constant_RegisterBuiltins();
  EXPECT_NE(Constant_Find("C_RED"), nullptr);
  RValue out;
  EXPECT_FALSE(Constant_Evaluate("C_RED", &out));
  EXPECT_EQ(out.real, -1);
  EXPECT_TRUE(Constant_Evaluate("c_red", &out));
  EXPECT_EQ(out.real, 255);
  Constant_AddReal("twice", 1);
  Constant_AddReal("twice", 2);
  EXPECT_EQ(Value("twice"), 2);
  EXPECT_TRUE(Constant_Evaluate("twice", &out));
  EXPECT_EQ(out.real, 2);
  Constant_AssetLookup = [](const char* name) { return std::strcmp(name, "c_red") == 0 ? 7 : -1; };
  EXPECT_TRUE(Constant_Evaluate("c_red", &out));
  EXPECT_EQ(out.real, 7);
}

TEST_F(ConstantTest, NamesAndDeclarations) {
  for (const char* bad : {"", "1abc", "a-b", "a b"}) EXPECT_FALSE(Constant_IsValidName(bad)) << bad;
  for (const char* good : {"_a1", "A", "snake_case_9"}) EXPECT_TRUE(Constant_IsValidName(good)) << good;
  EXPECT_TRUE(Constant_Declare("  MAX_FISH\t"));
  EXPECT_EQ(Value("MAX_FISH"), 0);
  EXPECT_FALSE(Constant_Declare("9lives"));
  EXPECT_EQ(lastBox, "Constant name 9lives  is not valid.");
  Constant_OptionNames = {"FIRST", "bad-name", "THIRD"};
  EXPECT_FALSE(Code_Constant_Prepare());
  EXPECT_NE(Constant_Find("FIRST"), nullptr);
  EXPECT_EQ(Constant_Find("THIRD"), nullptr);
}
