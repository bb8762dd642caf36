#include "runner/zip_extract.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/save_area.h"

namespace {

namespace fs = std::filesystem;

class ZipExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vx_zip_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "out");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes an archive of (name, data) entries; a name ending in '/' becomes a folder entry.
  std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string path = (root_ / "a.zip").string();
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
      if (!name.empty() && name.back() == '/') {
        EXPECT_GE(zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8), 0);
        continue;
      }
      zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
      EXPECT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    EXPECT_EQ(zip_close(z), 0);
    return path;
  }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root_;
};

TEST_F(ZipExtractTest, FolderAndFilesKeepTheirFolders) {
  const std::string big(200000, 'z');  // more than one read buffer
  const std::string zip = MakeZip({{"a/", ""}, {"a/b.txt", "hello"}, {"c.bin", big}});
  const std::string out = (root_ / "out").string();
  EXPECT_EQ(Zip_Extract(zip.c_str(), out.c_str(), 0, 0, nullptr), 3);
  EXPECT_EQ(Read(root_ / "out" / "a" / "b.txt"), "hello");
  EXPECT_EQ(Read(root_ / "out" / "c.bin"), big);
}

TEST_F(ZipExtractTest, MissingArchiveGivesZero) {
  EXPECT_EQ(Zip_Extract((root_ / "none.zip").c_str(), (root_ / "out").c_str(), 0, 0, nullptr), 0);
}

// Names that would climb out of the destination are refused; the answer is still the archive's
// entry count.
TEST_F(ZipExtractTest, EscapingNamesAreRefused) {
  const std::string zip = MakeZip(
      {{"ok.txt", "1"}, {"../escape.txt", "2"}, {"a/../../escape2.txt", "3"}, {"/abs_escape.txt", "4"}});
  const std::string out = (root_ / "out").string();
  EXPECT_EQ(Zip_Extract(zip.c_str(), out.c_str(), 0, 0, nullptr), 4);
  EXPECT_EQ(Read(root_ / "out" / "ok.txt"), "1");
  EXPECT_FALSE(fs::exists(root_ / "escape.txt"));
  EXPECT_FALSE(fs::exists(root_ / "escape2.txt"));
  EXPECT_FALSE(fs::exists("/abs_escape.txt"));
}

TEST_F(ZipExtractTest, NameSlotsAreCutToTheirSize) {
  const std::string zip = MakeZip({{"first.txt", "1"}, {"../bad", "2"}, {"third.txt", "3"}});
  char slots[3][12];
  std::memset(slots, 'X', sizeof slots);
  EXPECT_EQ(Zip_Extract(zip.c_str(), (root_ / "out").c_str(), 3, 12, &slots[0][0]), 3);
  const std::string prefix = (root_ / "out").string() + "/";
  EXPECT_EQ(std::string(slots[0]), prefix.substr(0, 10));  // at most slot size - 2 characters
  EXPECT_EQ(std::string(slots[1]), "");
  EXPECT_EQ(slots[2][10], '\0');
  EXPECT_EQ(slots[2][11], 'X');
}

TEST_F(ZipExtractTest, EntriesDifferingOnlyInCaseKeepTheirOwnData) {
  const std::string zip = MakeZip({{"Name.txt", "upper"}, {"name.txt", "lower"}});
  EXPECT_EQ(Zip_Extract(zip.c_str(), (root_ / "out").c_str(), 0, 0, nullptr), 2);
  EXPECT_EQ(Read(root_ / "out" / "Name.txt"), "upper");
  EXPECT_EQ(Read(root_ / "out" / "name.txt"), "lower");
}

// Extracting into the save area never writes through a link planted in the destination.
TEST_F(ZipExtractTest, ALinkInTheDestinationIsNotFollowed) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const std::string keep = xdg ? xdg : "";
  setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
  SaveArea_SetGameName("ziptest");
  const fs::path out = root_ / "xdg" / "ziptest" / "out";
  fs::create_directories(out);
  fs::create_directories(root_ / "outside");
  fs::create_symlink(root_ / "outside", out / "ldir");
  const std::string zip =
      MakeZip({{"ldir/planted.txt", "x"}, {"ldir/deeper/planted.txt", "y"}, {"ok.txt", "1"}});
  EXPECT_EQ(Zip_Extract(zip.c_str(), out.c_str(), 0, 0, nullptr), 3);
  EXPECT_EQ(Read(out / "ok.txt"), "1");
  EXPECT_TRUE(fs::is_empty(root_ / "outside"));
  xdg ? setenv("XDG_DATA_HOME", keep.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  SaveArea_SetGameName("");
}

}  // namespace
