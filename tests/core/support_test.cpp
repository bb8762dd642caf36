#include "core/support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <ctime>
#include <cwctype>
#include <string>
#include <thread>

#include "core/support_locale.h"

namespace {

TEST(SupportTest, NextPowerOfTwo) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},
                                                 {1, 1},
                                                 {2, 2},
                                                 {3, 4},
                                                 {5, 8},
                                                 {8, 8},
                                                 {1000, 1024},
                                                 {1025, 2048},
                                                 {1u << 31, 1u << 31},
                                                 {(1u << 31) + 1, 0},
                                                 {UINT32_MAX, 0}};
  for (auto [n, want] : cases) EXPECT_EQ(NextPowerOfTwo(n), want) << n;
}

TEST(SupportTest, PathDirectory) {
  struct Case {
    const char* path;
    bool keep;
    const char* want;
  } const cases[] = {
      {"a/b\\c.txt", false, "a/b"},
      {"a/b\\c.txt", true, "a/b\\"},
      {"c.txt", false, ""},
      {"c.txt", true, ""},
      {"/x", false, ""},
      {"/x", true, "/"},
      {"d/e/", false, "d/e"},
      {"", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Path_Directory(c.path, c.keep), c.want) << c.path << " " << c.keep;
  EXPECT_EQ(Path_Directory(nullptr, true), "");
}

TEST(SupportTest, HashToNewline) {
  struct Case {
    const char* in;
    const char* out;
    int32_t count;
  } const cases[] = {
      {"a#b", "a\nb", 3},  {"a\\#b", "a#b", 3}, {"##", "\n\n", 2},
      {"\\##", "#\n", 2},  {"", "", 0},         {"h\xC3\xA9#x", "h\xC3\xA9\nx", 4},
      {"\\\\#", "\\#", 2},
  };
  for (const Case& c : cases) {
    char buf[64];
    strcpy(buf, c.in);
    EXPECT_EQ(Text_HashToNewline(buf, false), c.count) << c.in;
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  char keep[] = "a#b\xC3\xA9";
  EXPECT_EQ(Text_HashToNewline(keep, true), 4);
  EXPECT_STREQ(keep, "a#b\xC3\xA9");
  EXPECT_EQ(Text_HashToNewline(nullptr, false), 0);
}

TEST(SupportTest, EnvironmentByName) {
  EXPECT_FALSE(Env_GetUtf8("VX_SUPPORT_TEST_SURELY_UNSET").has_value());
  setenv("VX_SUPPORT_TEST_VAR", "caf\xC3\xA9", 1);
  auto v = Env_GetUtf8("VX_SUPPORT_TEST_VAR");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, "caf\xC3\xA9");
  unsetenv("VX_SUPPORT_TEST_VAR");
  EXPECT_FALSE(Env_GetUtf8(nullptr).has_value());
  EXPECT_FALSE(Platform_IsBigEndian());
}

TEST(SupportLocale, SwitchesOnlyTheCallingThread) {
  const locale_t before = uselocale(static_cast<locale_t>(0));
  locale_t inside = nullptr;
  locale_t otherThread = nullptr;
  {
    ScopedUserLocale scope;
    inside = uselocale(static_cast<locale_t>(0));
    std::thread([&] { otherThread = uselocale(static_cast<locale_t>(0)); }).join();
  }
  EXPECT_EQ(inside, Locale_User());
  EXPECT_NE(otherThread, Locale_User());
  EXPECT_EQ(uselocale(static_cast<locale_t>(0)), before);
  // Numbers still format in the "C" locale afterwards.
  char buf[32];
  snprintf(buf, sizeof buf, "%.1f", 1.5);
  EXPECT_STREQ(buf, "1.5");
}

}  // namespace
