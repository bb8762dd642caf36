// The path checks of the safe file layer on their own, with names no layer above has tidied:
// a ".." part never climbs out of a root, and a root matches whole folder names only (a sibling
// "save2" is not below "save").
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/safe_path.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class SafePathRoots : public ::testing::Test {
 protected:
  void SetUp() override {
    top = fs::temp_directory_path() / ("vx_roots_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(top);
    root = top / "save";
    fs::create_directories(root / "a");
    fs::create_directories(top / "outside");
    std::ofstream(top / "outside" / "secret.txt") << "outside file";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(top, ec);
  }
  fs::path top, root;
};

TEST_F(SafePathRoots, ADotDotPartNeverLeavesTheRoot) {
  const std::string r = root.string() + "/";
  for (const char* rel : {"../outside/secret.txt", "a/../../outside/secret.txt", "a/../../../x"}) {
    SCOPED_TRACE(rel);
    int err = 0;
    EXPECT_FALSE(SafePath_Replace(r, r + rel, "new", 3, &err));
    EXPECT_EQ(err, EACCES);
    SafeFileWriter w;
    EXPECT_FALSE(w.Open(r, r + rel, &err));
    EXPECT_EQ(SafePath_OpenRead({r}, r + rel, &err), -1);
    EXPECT_EQ(err, EACCES);
    EXPECT_FALSE(SafePath_Unlink(r, r + rel, &err));
  }
  EXPECT_EQ(readFile(top / "outside" / "secret.txt"), "outside file");
}

TEST_F(SafePathRoots, ASiblingNamedLikeTheRootIsNotBelowIt) {
  for (const std::string& r : {root.string(), root.string() + "/"}) {
    SCOPED_TRACE(r);
    fs::remove_all(top / "save2");
    fs::create_directories(top / "save2");
    const std::string sibling = (top / "save2" / "f.txt").string();
    int err = 0;
    // Outside the root a path is taken as given: the file lands in the sibling, not at save/2.
    ASSERT_TRUE(SafePath_Replace(r, sibling, "sib", 3, &err)) << err;
    EXPECT_EQ(readFile(sibling), "sib");
    EXPECT_FALSE(fs::exists(root / "2"));
    const int fd = SafePath_OpenRead({r}, sibling, &err);
    ASSERT_GE(fd, 0);
    std::string text;
    ASSERT_TRUE(SafePath_ReadAll(fd, &text));
    EXPECT_EQ(text, "sib");
  }
}

}  // namespace
