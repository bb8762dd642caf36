/*
 * Runs the frame profiler through whole frames, opening and closing region scopes between
 * BeginFrame and EndFrame, then reads the result back as nodes, as a binary reply and as a text
 * dump. The profiler's state is static and shared by the tests, so the fixture sets it up before
 * each one and shuts it down afterwards; a test that needs a dump file or an interval calls Setup
 * again. Two consoles that swap themselves in for the real ones let the tests count dumps and read
 * messages. The last two tests leave the profiler alone and check the limits of the debug log and
 * of captured output.
 */
#include "vm/profiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/clock.h"
#include "core/console.h"
#include "core/profile_regions.h"
#include "platform/save_area.h"
#include "runner/command_line.h"
#include "vm/debug_log.h"
#include "vm/vm_install.h"
#include "world/game_header.h"

namespace {

class Profiler : public ::testing::Test {
 protected:
  void SetUp() override {
    Vm_Install();
    FrameProfiler::Setup(nullptr, 0, false);
    FrameProfiler::SetEnabled(true);
  }
  void TearDown() override { FrameProfiler::Shutdown(); }
  // Gives the first node with this key. A region reached by several paths has several nodes with
  // one key, so this suits only regions with a single parent.
  static const ProfileNode* Find(uint32_t key) {
    for (const ProfileNode& n : FrameProfiler::Nodes())
      if (n.key == key) return &n;
    return nullptr;
  }
};

TEST_F(Profiler, RegionsFormATreeOfPaths) {
  FrameProfiler::BeginFrame();
  ASSERT_TRUE(ProfilerActive);
  // Both passes open the same region under the same parent, so they share one node whose call
  // count reaches 2.
  for (int k = 0; k < 2; ++k) {
    ProfileRegionScope code(PROFILE_CODE, 5);
  }
  {
    ProfileRegionScope step(PROFILE_ENGINE, PROF_HANDLE_STEP);
    // Opened while the step is still open, so it becomes the step's child; the scopes close in
    // reverse order at the brace, which puts the next block's built-in directly under the root.
    ProfileRegionScope builtin(PROFILE_BUILTIN, 3);
  }
  {
    ProfileRegionScope builtin(PROFILE_BUILTIN, 3);
  }
  FrameProfiler::EndFrame();
  // Root, code 5 (twice under the root), the step, the built-in under the step and under the root.
  ASSERT_EQ(FrameProfiler::Nodes().size(), 5u);
  // The key carries the kind from bit 28 up and the index below it: code 5 is 0x10000005, while
  // built-in 3 is plain 3.
  const ProfileNode* code = Find((1u << 28) | 5);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->calls, 2u);
  int builtins = 0;
  for (const ProfileNode& n : FrameProfiler::Nodes()) builtins += n.key == 3u;
  EXPECT_EQ(builtins, 2);
  EXPECT_EQ(FrameProfiler::FrameCount(), 1);
}

TEST_F(Profiler, SuspendedOrDisabledMeasuresNothing) {
  FrameProfiler::SetSuspended(true);
  FrameProfiler::BeginFrame();
  EXPECT_FALSE(ProfilerActive);
  { ProfileRegionScope code(PROFILE_CODE, 1); }
  FrameProfiler::EndFrame();
  // The root is there even when nothing was measured, so an empty tree counts one node.
  EXPECT_EQ(FrameProfiler::Nodes().size(), 1u);
  EXPECT_EQ(FrameProfiler::FrameCount(), 0);
}

TEST_F(Profiler, CaptureReplyIsZeroUntilAFrameThenResets) {
  std::vector<uint8_t> out;
  FrameProfiler::WriteCapture(&out);
  EXPECT_EQ(out, std::vector<uint8_t>({0, 0, 0, 0}));
  FrameProfiler::BeginFrame();
  { ProfileRegionScope code(PROFILE_CODE, 2); }
  FrameProfiler::EndFrame();
  out.clear();
  FrameProfiler::WriteCapture(&out);
  // frame count, three totals, node count 2, two nodes of five words, the capture flag 0.
  ASSERT_EQ(out.size(), 4u * (1 + 3 + 1 + 10 + 1));
  // Words are little-endian, so byte 0 is the low byte of the frame count and byte 16, after four
  // words, that of the node count.
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[16], 2);
  EXPECT_EQ(FrameProfiler::Nodes().size(), 1u);
  EXPECT_EQ(FrameProfiler::FrameCount(), 0);
}

TEST_F(Profiler, DumpMergesNodesByKeyAndLabelsEngineRegions) {
  const std::string path = ::testing::TempDir() + "/vm_profile_dump.txt";
  FrameProfiler::Setup(path.c_str(), 0, false);
  FrameProfiler::BeginFrame();
  {
    ProfileRegionScope step(PROFILE_ENGINE, PROF_HANDLE_STEP);
    ProfileRegionScope code(PROFILE_CODE, 99999);
  }
  { ProfileRegionScope code(PROFILE_CODE, 99999); }
  FrameProfiler::EndFrame();
  ASSERT_TRUE(FrameProfiler::WriteDump());
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  // The header names the platform os_type reports, then an empty line.
  const size_t eol = text.find('\n');
  ASSERT_NE(eol, std::string::npos);
  // The platform with its leading space takes 8 characters, and the other two are the newlines
  // that end the header and the empty line.
  EXPECT_EQ(text.substr(eol - 8, 10), " (Win32)\n\n") << text;
  EXPECT_NE(text.find("Frame Count:                   1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[HandleStep]"), std::string::npos) << text;
  EXPECT_NE(text.find("CALL                                               MS/FRAME"), std::string::npos) << text;
  // The code entry, called under two parents, is one line with two calls per frame.
  size_t at = text.find("<?>");
  ASSERT_NE(at, std::string::npos) << text;
  // Two calls over one frame give 2.000; the search starts at the label so that a figure further
  // up cannot match.
  EXPECT_NE(text.find("2.000", at), std::string::npos) << text;
  std::remove(path.c_str());
}

// Keeps the lines the debug console is given while it lives.
class DumpNotes final : public tagIConsole {
 public:
  DumpNotes() : saved_(DebugConsole) { DebugConsole = this; }
  ~DumpNotes() override { DebugConsole = saved_; }
  bool IsAvailable() override { return true; }
  void Write(const char* text, size_t length) override {
    // Searching backwards from position 0 can match only there, so this tests for a prefix.
    if (std::string(text, length).rfind("Dumping profile data to ", 0) == 0) ++dumps;
  }
  int dumps = 0;

 private:
  tagIConsole* saved_;
};

// The periodic dump: none with interval 0 until game end; with 10 s, one after each 10 s passed.
TEST_F(Profiler, PeriodicDumpsFollowTheInterval) {
  const std::string path = ::testing::TempDir() + "/vm_profile_interval.txt";
  struct Row {
    int32_t interval;
    int frames;  // one second apart
    int dumps;
  };
  // Ten frames reach 10 s only as the last one ends, and no dump is expected by then; 35 give
  // three, as the fourth is not due before 40 s.
  const Row rows[] = {{0, 60, 0}, {10, 10, 0}, {10, 12, 1}, {10, 35, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.interval << " s, " << row.frames << " frames");
    ManualClock clock(1000000);
    Clock_SetBackend(&clock);
    DumpNotes notes;
    FrameProfiler::Setup(path.c_str(), row.interval, false);
    for (int k = 0; k < row.frames; ++k) {
      FrameProfiler::BeginFrame();
      // The clock counts microseconds, and moving it inside the frame makes each frame last one
      // second.
      clock.Advance(1000000);
      FrameProfiler::EndFrame();
    }
    EXPECT_EQ(notes.dumps, row.dumps);
    FrameProfiler::DumpIfRequested();
    EXPECT_EQ(notes.dumps, row.dumps + 1);
    // The backend points at a clock local to this row, so it is taken out before that clock goes.
    Clock_SetBackend(nullptr);
    FrameProfiler::Shutdown();
  }
  std::remove(path.c_str());
}

// Keeps what the release console is given while it lives.
class ReleaseLines final : public tagIConsole {
 public:
  ReleaseLines() : saved_(ReleaseConsole) { ReleaseConsole = this; }
  ~ReleaseLines() override { ReleaseConsole = saved_; }
  bool IsAvailable() override { return true; }
  // Text is joined across writes, so a message that arrives in pieces can still be found.
  void Write(const char* text, size_t length) override { lines.append(text, length); }
  std::string lines;

 private:
  tagIConsole* saved_;
};

// -profiledump at game start: a bare name lands in the save area, a name with a folder stays as
// given; a data file whose header turns debugging off sets nothing up and says why.
TEST_F(Profiler, GameStartPlacesTheDumpOrSaysWhyThereIsNone) {
  FrameProfiler::Shutdown();
  const char* savedXdg = std::getenv("XDG_DATA_HOME");
  // A copy, because setenv may invalidate the text getenv returned; the pointer itself later tells
  // only whether the variable was set.
  const std::string savedXdgText = savedXdg != nullptr ? savedXdg : "";
  setenv("XDG_DATA_HOME", "/scratch/xdg", 1);
  const std::string savedGame = SaveArea_GameName();
  SaveArea_SetGameName("Profiled");
  GameHeaderInfo& header = GameHeader_Mutable();
  const GameHeaderInfo savedHeader = header;
  CommandLineOptions& options = Runner_Options();
  const std::string savedDump = options.profileDumpFile;
  struct Row {
    const char* name;
    uint8_t debugOff;
    bool setUp;
    std::string file;
  };
  const Row rows[] = {
      {"prof.txt", 0, true, "/scratch/xdg/Profiled/prof.txt"},
      {"/elsewhere/prof.txt", 0, true, "/elsewhere/prof.txt"},
      {"prof.txt", 1, false, ""},
      {"", 1, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.name << " debug-off " << int(row.debugOff));
    // Without this, a row that sets nothing up would still see the setup and file name of the row
    // before.
    FrameProfiler::Shutdown();
    header.debugOff = row.debugOff;
    options.profileDumpFile = row.name;
    ReleaseLines release;
    Profiler_StartGame();
    EXPECT_EQ(FrameProfiler::IsSetUp(), row.setUp);
    EXPECT_EQ(FrameProfiler::DumpFileName(), row.file);
    const bool said = release.lines.find("-profiledump") != std::string::npos &&
                      release.lines.find("debugging off") != std::string::npos;
    // The reason is expected only when a dump was asked for and refused: the last row, with an
    // empty name, must stay silent.
    EXPECT_EQ(said, !row.setUp && row.name[0] != 0) << release.lines;
  }
  header = savedHeader;
  options.profileDumpFile = savedDump;
  SaveArea_SetGameName(savedGame);
  if (savedXdg != nullptr)
    setenv("XDG_DATA_HOME", savedXdgText.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  FrameProfiler::Shutdown();
}

TEST(DebugLog, EntriesAreCutAndCounted) {
  DebugLog_Reset();
  DebugLog_Add(DEBUGLOG_SCRIPT, "%s", std::string(600, 'x').c_str());
  ASSERT_EQ(DebugLog_Entries().size(), 1u);
  EXPECT_EQ(DebugLog_Entries()[0].text.size(), 511u);
  // Starts at 1 because the cut entry is already there: 4100 are added in all, and the list stops
  // at 4096.
  for (int k = 1; k < 4100; ++k) DebugLog_Add(DEBUGLOG_GAME, "m%d", k);
  EXPECT_EQ(DebugLog_Entries().size(), 4096u);
  std::vector<uint8_t> out;
  DebugLog_WriteReply(&out);
  EXPECT_EQ(out[0] | (out[1] << 8), 4096);
  EXPECT_TRUE(DebugLog_Entries().empty());
  // The reply emptied the full list, so adding works again.
  DebugLog_Add(DEBUGLOG_GAME, "again");
  EXPECT_EQ(DebugLog_Entries().size(), 1u);
  DebugLog_Reset();
}

TEST(DebugLog, CaptureDropsATextThatWouldOverflow) {
  DebugLog_Reset();
  DebugOutput_Capture(std::string(32000, 'a').c_str());
  // 32800 characters would not fit, so this text is dropped whole, not cut; the 700 that follow
  // still fit.
  DebugOutput_Capture(std::string(800, 'b').c_str());
  DebugOutput_Capture(std::string(700, 'c').c_str());
  std::vector<uint8_t> out;
  DebugOutput_WriteReply(&out);
  // The top byte is widened before the shift, since 128 or more shifted by 24 does not fit an int.
  const uint32_t n = out[0] | (out[1] << 8) | (out[2] << 16) | (uint32_t(out[3]) << 24);
  // 32000 + 700 characters, and one byte more.
  EXPECT_EQ(n, 32701u);
  EXPECT_EQ(out[4 + 32000], 'c');
  DebugLog_Reset();
}

}  // namespace
