#include "script/builtins_highscore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/save_area.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

class HighScoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vx_hiscore_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "sub" / "hiscore.dat").string();
    HighScore_Reset();
    HighScore_LoadFile("/nonexistent/hiscore.dat");  // clears the changed flag
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string FileBytes() {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteBytes(const std::string& b) {
    fs::create_directories(fs::path(path_).parent_path());
    std::ofstream(path_, std::ios::binary) << b;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(HighScoreTest, AddKeepsDescendingOrderAndTies) {
  for (int i = 0; i < 10; ++i) HighScore_Add("p", 100);
  EXPECT_FALSE(HighScore_Add("tie", 100));
  EXPECT_TRUE(HighScore_Add("top", 101));
  EXPECT_STREQ(HighScore_Name(1), "top");
  EXPECT_EQ(HighScore_Value(1), 101);
  EXPECT_EQ(HighScore_Value(10), 100);

  HighScore_Clear();
  EXPECT_FALSE(HighScore_Add("zero", 0));
  EXPECT_FALSE(HighScore_Add("neg", -5));
  EXPECT_TRUE(HighScore_Add("a", 5));
  EXPECT_TRUE(HighScore_Add("b", 5));  // an equal score goes below
  EXPECT_STREQ(HighScore_Name(1), "a");
  EXPECT_STREQ(HighScore_Name(2), "b");
  EXPECT_STREQ(HighScore_Name(3), "<nobody>");
  EXPECT_STREQ(HighScore_Name(0), "");
  EXPECT_EQ(HighScore_Value(11), 0);
}

TEST_F(HighScoreTest, SavedLayoutAndRoundTrip) {
  ASSERT_TRUE(HighScore_SaveFile(path_));
  std::string b = FileBytes();
  ASSERT_EQ(b.size(), 168u);
  EXPECT_EQ(b.substr(0, 4), "HISC");
  EXPECT_EQ(uint8_t(b[4]), 168);
  EXPECT_EQ(b.substr(12, 8), "<nobody>");

  HighScore_Add("Anna5", 42);
  EXPECT_TRUE(HighScore_Changed());
  ASSERT_TRUE(HighScore_SaveFile(path_));
  EXPECT_FALSE(HighScore_Changed());
  b = FileBytes();
  EXPECT_EQ(b.substr(8, 4), std::string("\x05\0\0\0", 4));
  EXPECT_EQ(b.substr(12, 5), "Anna5");
  EXPECT_EQ(b.substr(17, 3), "\xF0\xF0\xF0");
  EXPECT_EQ(uint8_t(b[20]), 42);

  HighScore_Clear();
  ASSERT_TRUE(HighScore_LoadFile(path_));
  EXPECT_STREQ(HighScore_Name(1), "Anna5");
  EXPECT_EQ(HighScore_Value(1), 42);
  EXPECT_STREQ(HighScore_Name(2), "<nobody>");
}

TEST_F(HighScoreTest, LongNamesAreCutSoTheFileReadsBack) {
  HighScore_Add(std::string(300, 'x').c_str(), 9);
  HighScore_Add("second", 8);
  ASSERT_TRUE(HighScore_SaveFile(path_));
  HighScore_Clear();
  ASSERT_TRUE(HighScore_LoadFile(path_));
  EXPECT_EQ(std::string(HighScore_Name(1)), std::string(256, 'x'));
  EXPECT_STREQ(HighScore_Name(2), "second");
}

TEST_F(HighScoreTest, ForeignTruncatedAndMalformedFiles) {
  HighScore_Add("keep", 7);
  ASSERT_TRUE(HighScore_SaveFile(path_));
  const std::string good = FileBytes();

  struct Case {
    const char* what;
    std::string bytes;
    const char* first;  // name of place 1 afterwards
  };
  std::string longer = good;
  longer[4] = char(200);  // total length beyond the file
  std::string overlong = good;
  overlong[8] = char(0x01);
  overlong[9] = char(0x01);  // name length 257
  std::string negative = good;
  negative[11] = char(0x80);
  std::string cut = good.substr(0, 8 + 4 + 4);  // header total patched to fit, entry cut short
  cut[4] = char(cut.size());
  const Case cases[] = {
      {"foreign magic", "XXXX" + good.substr(4), "other"},
      {"total past end", longer, "other"},
      {"name over 256", overlong, "other"},
      {"negative length", negative, "other"},
      {"entry past end", cut, "other"},
  };
  for (const auto& c : cases) {
    HighScore_Clear();
    HighScore_Add("other", 1);
    WriteBytes(c.bytes);
    HighScore_LoadFile(path_);
    EXPECT_STREQ(HighScore_Name(1), c.first) << c.what;
    EXPECT_FALSE(HighScore_Changed()) << c.what;
  }
}

TEST_F(HighScoreTest, SaveOnExitOnlyWhenChanged) {
  setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  SaveArea_SetGameName("HiTest");
  const fs::path file = dir_ / "HiTest" / "hiscore.dat";
  HighScore_Clear();
  HighScore_SaveOnExit();
  EXPECT_FALSE(fs::exists(file));
  HighScore_Add("me", 3);
  HighScore_SaveOnExit();
  EXPECT_TRUE(fs::exists(file));
  HighScore_Clear();
  HighScore_Load();
  EXPECT_STREQ(HighScore_Name(1), "me");
  unsetenv("XDG_DATA_HOME");
}

// A table in the save area that is a link to a file outside it, or a FIFO, is not read: the
// table stays empty (and the FIFO is not waited on).
TEST_F(HighScoreTest, ATableReachedThroughALinkOutsideOrNotAFileIsNotRead) {
  setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  SaveArea_SetGameName("HiTest");
  const fs::path area = dir_ / "HiTest", file = area / "hiscore.dat", outside = dir_ / "elsewhere.dat";
  HighScore_Add("outsider", 99);
  ASSERT_TRUE(HighScore_SaveFile(outside.string()));
  HighScore_Clear();
  fs::create_directories(area);
  fs::create_symlink(outside, file);
  EXPECT_FALSE(HighScore_LoadFile(file.string()));
  HighScore_Load();
  EXPECT_EQ(HighScore_Value(1), 0);
  // A link that stays inside the save area reads like the file it names.
  fs::copy_file(outside, area / "kept.dat");
  fs::remove(file);
  fs::create_symlink("kept.dat", file);
  EXPECT_TRUE(HighScore_LoadFile(file.string()));
  EXPECT_EQ(HighScore_Value(1), 99);
  HighScore_Clear();
  fs::remove(file);
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  const int status = childproc::RunWithFileSizeLimit(RLIM_INFINITY, [&] {
    alarm(10);
    return HighScore_LoadFile(file.string()) ? 1 : 0;
  });
  EXPECT_EQ(status, 0) << "-1: the load waited on the FIFO";
  unsetenv("XDG_DATA_HOME");
  SaveArea_SetGameName("");
}

}  // namespace

#include "core/value_ops.h"
#include "script/builtins_rows.h"

namespace {

TEST(HighScoreBuiltins, ThinCallers) {
  HighScore_ProvideBuiltins();
  HighScore_Reset();
  RValue args[2];
  RValue_InitCString(&args[0], "Zoe");
  args[1] = RValue_Real(77);
  RValue result = RValue_Undefined();
  Builtin_Provided("highscore_add")(result, nullptr, nullptr, 2, args);
  RValue place = RValue_Real(1);
  Builtin_Provided("highscore_name")(result, nullptr, nullptr, 1, &place);
  EXPECT_STREQ(RValue_StringText(&result), "Zoe");
  Builtin_Provided("highscore_value")(result, nullptr, nullptr, 1, &place);
  EXPECT_EQ(result.real, 77);
  RValue far = RValue_Real(42);
  Builtin_Provided("highscore_name")(result, nullptr, nullptr, 1, &far);
  EXPECT_STREQ(RValue_StringText(&result), "");
  Builtin_Provided("highscore_clear")(result, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(HighScore_Value(1), 0);
  RValue_Release(&result);
  RValue_Release(&args[0]);
  Builtin_ClearProvided();
}

}  // namespace

namespace {

TEST_F(HighScoreTest, CorruptFilesAreReadSafely) {
  HighScore_Add("name", 5);
  ASSERT_TRUE(HighScore_SaveFile(path_));
  const std::string good = FileBytes();
  for (size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    bad[i] = char(0xFF);
    WriteBytes(bad);
    HighScore_LoadFile(path_);
    for (int p = 1; p <= 10; ++p) EXPECT_LE(std::strlen(HighScore_Name(p)), 256u);
  }
}

// A save on a full disk answers false and leaves the old table byte for byte, with nothing
// beside it.
TEST_F(HighScoreTest, AFullDiskKeepsTheOldTableAndReportsTheFailure) {
  HighScore_Add("first", 10);
  ASSERT_TRUE(HighScore_SaveFile(path_));
  const std::string old = FileBytes();
  for (int i = 0; i < 10; ++i) HighScore_Add(std::string(200, char('a' + i)).c_str(), 100 + i);
  EXPECT_EQ(childproc::RunWithFileSizeLimit(512, [&] { return HighScore_SaveFile(path_) ? 1 : 0; }), 0);
  EXPECT_EQ(FileBytes(), old);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(path_).parent_path()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"hiscore.dat"});
}

// A process killed at any moment of a save loop leaves a table that loads, as the old or the
// new one.
TEST_F(HighScoreTest, AKilledSaveLoopAlwaysLeavesATableThatLoads) {
  auto table = [](char c) {
    HighScore_Clear();
    for (int i = 0; i < 10; ++i) HighScore_Add(std::string(40 + i, c).c_str(), 1000 - i);
  };
  table('o');
  ASSERT_TRUE(HighScore_SaveFile(path_));
  const std::string oldBytes = FileBytes();
  table('n');
  ASSERT_TRUE(HighScore_SaveFile(path_));
  const std::string newBytes = FileBytes();
  std::mt19937 random(49);
  for (int run = 0; run < 200; ++run) {
    ASSERT_TRUE(childproc::KillWhileRunning(random() % 2000,
                                            [&](const std::function<void()>& ready) {
                                              for (int i = 0;; ++i) {
                                                table(i % 2 ? 'n' : 'o');
                                                HighScore_SaveFile(path_);
                                                ready();
                                              }
                                            }))
        << "run " << run;
    const std::string now = FileBytes();
    ASSERT_TRUE(now == oldBytes || now == newBytes) << "run " << run << ": " << now.size() << " bytes";
    ASSERT_TRUE(HighScore_LoadFile(path_)) << "run " << run;
  }
}

}  // namespace
