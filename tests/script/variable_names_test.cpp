#include "script/variable_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "script/builtin_variables.h"

namespace {

struct VarNameTest : ::testing::Test {
  void SetUp() override {
    VarName_Reset();
    BuiltinVar_InitTable();
    VarName_Init(3, 3);
    const char* names[] = {"alpha", "beta", "gamma"};
    for (int k = 0; k < 3; ++k) VarName_Register(names[k], -1, k);
  }
  void TearDown() override {
    VarName_Reset();
    BuiltinVar_ClearAll();
  }
};

}  // namespace

TEST_F(VarNameTest, FindOrAddAfterTheDataFileNames) {
  EXPECT_EQ(VarName_Find("beta"), 100001);
  int32_t id = VarName_FindOrAdd("delta");
  EXPECT_EQ(id, 100003);
  EXPECT_EQ(VarName_FindOrAdd("delta"), id);
  EXPECT_EQ(VarName_FindSlot(nullptr, "delta"), id);
  EXPECT_STREQ(VarName_NameOf(nullptr, -1, id), "delta");
}

TEST_F(VarNameTest, RegisterByScope) {
  EXPECT_EQ(VarName_Register("local3", -7, 3), 100003);
  EXPECT_EQ(VarName_Find("local3"), -1);
  EXPECT_EQ(VarName_Register("glob", -5, 4), 100004);
  EXPECT_EQ(VarName_Find("glob"), 100004);
  // Scope -6: an existing name gives its id; a new one lands at 1000000 + position.
  EXPECT_EQ(VarName_Register("alpha", -6, 9), 100000);
  EXPECT_EQ(VarName_Register("fresh", -6, 6), 1000006);
  EXPECT_STREQ(VarName_NameOf(nullptr, -6, 1000006), "fresh");
  // A position past the list's capacity grows the list instead of writing past it.
  EXPECT_EQ(VarName_Register("far", -1, 40), 100040);
  EXPECT_STREQ(VarName_NameOf(nullptr, -1, 100040), "far");
  // A position far beyond the list does not grow it to that size.
  EXPECT_EQ(VarName_Register("arguments", -1, 10000000), 10100000);
  EXPECT_LT(UserNameList.capacity, 1000);
  EXPECT_EQ(VarName_Find("arguments"), 10100000);
}

TEST_F(VarNameTest, IdOfGivesBuiltinsAndStableRuntimeIds) {
  BuiltinVar_Register("x", nullptr, nullptr);
  EXPECT_EQ(VarName_IdOf("x"), 0);
  int32_t a = VarName_IdOf("alpha");
  int32_t b = VarName_IdOf("beta");
  EXPECT_EQ(a, 100000);
  EXPECT_EQ(b, 100001);
  EXPECT_EQ(VarName_IdOf("alpha"), a);
  EXPECT_STREQ(VarName_NameOf(nullptr, -1, 123456), "<unknown variable>");
  EXPECT_EQ(VarName_Resolve("x", 4), 0);
  EXPECT_EQ(VarName_Resolve("gamma", 0), 100002);
  EXPECT_LT(VarName_Resolve("nope", 4), 0);
}

TEST(VarNameLocals, LoadsTheLocalsPartAndRefusesTruncatedInput) {
  // u32 count, then {u32 n, u32 name offset, n x {u32, u32 local name offset}}; names follow.
  std::vector<uint8_t> img(64, 0);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&img[at], &v, 4); };
  put(0, 1);
  put(4, 2);
  put(8, 40);
  put(12, 0);
  put(16, 48);
  put(20, 0);
  put(24, 52);
  std::memcpy(&img[40], "code_a", 7);
  std::memcpy(&img[48], "i", 2);
  std::memcpy(&img[52], "j", 2);
  ASSERT_TRUE(VarName_LoadCodeLocals(img.data(), static_cast<uint32_t>(img.size()), 0));
  ASSERT_EQ(CodeLocalsTable.size(), 1u);
  EXPECT_STREQ(VarName_NameOf("code_a", -7, 100001), "j");
  EXPECT_STREQ(VarName_NameOf("code_a", -7, 100002), "<unknown variable>");
  put(4, 0x40000000);  // a local count far beyond the image
  EXPECT_FALSE(VarName_LoadCodeLocals(img.data(), static_cast<uint32_t>(img.size()), 0));
  EXPECT_TRUE(CodeLocalsTable.empty());
  VarName_Reset();
}

// The object model and the compiled code's link hand out ids from two name lists; one id must
// never name two variables, in either order and across a restart of the game.
TEST_F(VarNameTest, ObjectModelAndLinkNamesNeverShareAnId) {
  for (const char* n : {"alpha", "beta", "gamma"}) VarName_IdOf(n);
  const int32_t member = VarName_FindOrAdd("member");  // e.g. a struct member made while loading
  const int32_t linked = VarName_IdOf("not_a_builtin");
  EXPECT_NE(member, linked);
  EXPECT_EQ(VarName_Find("not_a_builtin"), linked);
  EXPECT_STREQ(VarName_NameOf(nullptr, -1, linked), "not_a_builtin");
  // A name the object model meets later does not take the linked name's id either.
  const int32_t later = VarName_FindOrAdd("later");
  EXPECT_NE(later, linked);
  EXPECT_NE(later, member);

  // Restart: the lists start again, the link's names keep their ids.
  VarName_Init(3, 3);
  const char* names[] = {"alpha", "beta", "gamma"};
  for (int k = 0; k < 3; ++k) VarName_Register(names[k], -1, k);
  const int32_t other = VarName_FindOrAdd("other_member");
  EXPECT_EQ(VarName_IdOf("not_a_builtin"), linked);
  EXPECT_NE(other, linked);
  EXPECT_EQ(VarName_Find("not_a_builtin"), linked);
}
