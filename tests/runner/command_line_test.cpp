/*
 * Feeds command lines to the parser and checks the argument list, game file and options it leaves
 * in state shared by the whole process. The fixture resets the game file and options around each
 * test, because some options survive from one parse to the next. It does not clear the argument
 * list, so tests that count arguments rely on each parse starting a new one.
 */
#include "runner/command_line.h"

#include <gtest/gtest.h>

#include "runner/runner_state.h"

namespace {

struct CommandLine : ::testing::Test {
  void SetUp() override {
    Runner_ClearGameFile();
    Runner_Options() = CommandLineOptions{};
  }
  void TearDown() override {
    Runner_ClearGameFile();
    Runner_Options() = CommandLineOptions{};
  }
  static void parse(const std::string& s) { Runner_ParseCommandLine(&s); }
};

TEST_F(CommandLine, TokenizerSplitsOnSeparatorsAndHonoursQuotes) {
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"a b\tc", {"a", "b", "c"}},
      {"  \"with space\"  x", {"with space", "x"}},
      {"ab\"c d\"e", {"abc de"}},
      // Bytes 0x80 and above read as separators outside quotes...
      {"caf\xc3\xa9/x", {"caf", "/x"}},
      // ...and are kept inside them.
      {"\"caf\xc3\xa9/x\"", {"caf\xc3\xa9/x"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    // CommandLine_NextToken itself records tokens, and nothing in this loop starts a new list, so
    // each case has to empty it.
    Runner_Arguments().clear();
    std::string tok;
    size_t pos = 0;
    std::vector<std::string> got;
    while (pos < c.text.size()) {
      pos = CommandLine_NextToken(c.text, pos, tok);
      // Trailing separators yield an empty token, as with "   ", which must not count as an
      // argument.
      if (!tok.empty()) got.push_back(tok);
    }
    EXPECT_EQ(got, c.tokens) << c.text;
    EXPECT_EQ(Runner_Arguments(), c.tokens) << c.text;
  }
}

TEST_F(CommandLine, LongTokenIsCutAndManyTokensStopBeingRecorded) {
  std::string longTok(5000, 'x');
  parse("prog " + longTok + " -headless");
  // Three arguments, not more: the rest of the cut token is dropped instead of turning into
  // further tokens, and the option after it is still read.
  ASSERT_EQ(Runner_Arguments().size(), 3u);
  EXPECT_EQ(Runner_Arguments()[1].size(), kCommandLineTokenMax);
  EXPECT_TRUE(HeadlessMode());

  std::string many = "prog";
  // With the program name and the option this makes 152 tokens, so -noaudio stands beyond the
  // recorded ones.
  for (int i = 0; i < 150; ++i) many += " t";
  many += " -noaudio";
  parse(many);
  EXPECT_EQ(Runner_Arguments().size(), kCommandLineArgumentMax);
  EXPECT_TRUE(Runner_Options().noAudio);  // options past the list limit still count
}

TEST_F(CommandLine, GameTakesQuotedPathAndOptionsAreCaseSensitive) {
  parse("\"/opt/my game/runner\" -Game other.win -game \"/tmp/my game/data.win\" -headless");
  ASSERT_NE(Runner_GameFile(), nullptr);
  EXPECT_STREQ(Runner_GameFile(), "/tmp/my game/data.win");
  EXPECT_TRUE(HeadlessMode());
}

TEST_F(CommandLine, DebugCountsOnlyBeforeAnyGameFileIsKnown) {
  parse("prog -debug");
  EXPECT_TRUE(Runner_Options().debug);
  EXPECT_EQ(Runner_Options().debugOverlayFlags, 2u);

  // Nothing but the parse itself clears what the first line set, so this also shows that debug and
  // its overlay flags start afresh on each pass.
  parse("prog -game a.win -debug");
  EXPECT_FALSE(Runner_Options().debug);
  EXPECT_EQ(Runner_Options().debugOverlayFlags, 0u);
}

TEST_F(CommandLine, ValuesNumbersAndPerPassReset) {
  parse("prog -oldexec -noaudio -sleepmargin \"  -7x\" -profiledump prof.txt 30 -exit next.win -record");
  // A reference to the live options, so the checks after the second parse below see its effect.
  const CommandLineOptions& o = Runner_Options();
  EXPECT_FALSE(o.codeExecution);
  EXPECT_TRUE(o.noAudio);
  // The quotes keep the leading spaces in the value; number reading then skips them and stops at
  // the x.
  EXPECT_EQ(o.sleepMargin, -7);
  EXPECT_TRUE(o.sleepMarginSet);
  EXPECT_EQ(o.profileDumpFile, "prof.txt");
  EXPECT_EQ(o.profileDumpInterval, 30);
  EXPECT_EQ(o.exitGame, "next.win");
  EXPECT_TRUE(o.record);
  EXPECT_EQ(o.recordFile, "");  // a value option standing last gets an empty value

  // A second pass resets the per-pass flags and keeps the rest.
  parse("prog");
  EXPECT_TRUE(o.codeExecution);
  EXPECT_FALSE(o.noAudio);
  EXPECT_FALSE(o.record);
  EXPECT_EQ(o.sleepMargin, -7);
  EXPECT_EQ(o.exitGame, "next.win");
}

TEST_F(CommandLine, ParseIntReadsLeadingDecimal) {
  EXPECT_EQ(CommandLine_ParseInt("42"), 42);
  EXPECT_EQ(CommandLine_ParseInt("  -3abc"), -3);
  // Text without leading digits gives 0, the same as a real zero, while a number too large for 32
  // bits is held at the maximum.
  EXPECT_EQ(CommandLine_ParseInt("abc"), 0);
  EXPECT_EQ(CommandLine_ParseInt(""), 0);
  EXPECT_EQ(CommandLine_ParseInt("99999999999"), INT32_MAX);
}

TEST_F(CommandLine, ArgvIsQuotedSoTheTokenizerSeesEachArgumentWhole) {
  const char* argv[] = {"/x/run ner", "-game", "/d/caf\xc3\xa9 game.win", "-headless"};
  // Unquoted, "/x/run ner" would split at its space and the bytes of the accented letter would act
  // as separators, cutting the game path short.
  std::string line = CommandLine_FromArgv(4, argv);
  parse(line);
  EXPECT_EQ(Runner_Arguments(),
            (std::vector<std::string>{"/x/run ner", "-game", "/d/caf\xc3\xa9 game.win", "-headless"}));
  EXPECT_STREQ(Runner_GameFile(), "/d/caf\xc3\xa9 game.win");
}

}  // namespace
