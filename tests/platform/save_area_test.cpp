/*
 * Checks how the environment and the game name become the save and temporary folders, and which
 * names may be mapped below the save folder. Both inputs are shared by the whole process, so each
 * test sets what it needs before it asks for a path.
 */
#include "platform/save_area.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(SaveArea, RootFollowsXdgAndHome) {
  const char* home = std::getenv("HOME");
  // Copied because a later setenv may invalidate the pointer that getenv returned.
  const std::string keepHome = home ? home : "";
  setenv("XDG_DATA_HOME", "/data/x", 1);
  SaveArea_SetGameName("Fish Game");
  EXPECT_EQ(SaveArea_Root(), "/data/x/Fish Game/");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/u", 1);
  // The name is not set again: the root follows the environment as it is at the call.
  EXPECT_EQ(SaveArea_Root(), "/home/u/.local/share/Fish Game/");
  setenv("TMPDIR", "/scratch", 1);
  EXPECT_EQ(SaveArea_TempDir(), "/scratch/");
  unsetenv("TMPDIR");
  EXPECT_EQ(SaveArea_TempDir(), "/tmp/");
  if (home) setenv("HOME", keepHome.c_str(), 1);
}

TEST(SaveArea, GameNameCannotLeaveTheDataFolder) {
  setenv("XDG_DATA_HOME", "/d", 1);
  SaveArea_SetGameName("../../etc");
  // Slashes become underscores, leaving one folder name. A bare ".." has none to replace, so
  // "game" stands in.
  EXPECT_EQ(SaveArea_Root(), "/d/.._.._etc/");
  SaveArea_SetGameName("..");
  EXPECT_EQ(SaveArea_Root(), "/d/game/");
  unsetenv("XDG_DATA_HOME");
}

TEST(SaveArea, ContainedNames) {
  struct Case {
    const char* name;
    bool ok;
  };
  // Dots matter only as a whole part, so "a..b" passes. A backslash separates parts too.
  const Case cases[] = {{"a.txt", true}, {"a/b.txt", true}, {"./a", true},    {"a..b", true},
                        {"", false},     {"/etc/x", false}, {"../x", false},  {"a/../../x", false},
                        {"a/..", false}, {"..\\x", false},  {"\\abs", false}, {"..", false}};
  for (const auto& c : cases) EXPECT_EQ(SaveArea_IsContainedName(c.name), c.ok) << c.name;
  std::string out;
  setenv("XDG_DATA_HOME", "/d", 1);
  SaveArea_SetGameName("g");
  EXPECT_TRUE(SaveArea_MapPath("hiscore.dat", &out));
  EXPECT_EQ(out, "/d/g/hiscore.dat");
  EXPECT_FALSE(SaveArea_MapPath("../hiscore.dat", &out));
  EXPECT_FALSE(SaveArea_MapPath(std::string(2000, 'a'), &out));
  // A refusal empties the earlier result.
  EXPECT_TRUE(out.empty());
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
