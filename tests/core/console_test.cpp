/*
 * Tests the text consoles: one that collects in memory, one that discards, and those writing to
 * standard output, a file or a debugger sink. Code logs through three global pointers for release,
 * debug and trace, which tests redirect and the fixture resets afterwards. Output is checked by
 * reading back memory, files or a captured descriptor.
 */
#include "core/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
  // Binary mode keeps carriage returns as they are, which the line-end checks rely on.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The process id keeps test processes that run at the same time from sharing a file.
std::string TempPath(const char* tag) {
  return std::string(::testing::TempDir()) + "console_" + tag + "_" + std::to_string(getpid()) + ".log";
}

// The consoles are global state, so each test using this fixture ends with a reset. Otherwise its
// files, sink or replaced pointers would leak into the next one.
class ConsoleGlobals : public ::testing::Test {
 protected:
  void TearDown() override { Console_ResetAll(); }
};

TEST(ConsoleFormat, SingleTextIsWrittenAsItStands) {
  TErrStreamConsole c;
  // With no further arguments the text is not treated as a format, so "%s" and "%n" come out
  // literally. With arguments it is formatted as printf does.
  c.WriteFormatted("%s%n 100%");
  EXPECT_STREQ(c.Text(), "%s%n 100%");
  c.Reset();
  c.WriteFormatted("%d-%s|%5.2f", 7, "x", 1.5);
  EXPECT_STREQ(c.Text(), "7-x| 1.50");
}

TEST(ConsoleFormat, LongFormattedLineIsKeptWholeInAStreamConsole) {
  TErrStreamConsole c;
  std::string big(5000, 'q');
  c.WriteFormatted("<%s>", big.c_str());
  EXPECT_EQ(c.Length(), 5002u);
  EXPECT_EQ(std::string(c.Text()), "<" + big + ">");
}

TEST(ConsoleFormat, NullTextIsIgnored) {
  TErrStreamConsole c;
  c.WriteFormatted(static_cast<const char*>(nullptr));
  EXPECT_EQ(c.Length(), 0u);
}

TEST(StreamConsole, GrowsOnlyWhenTheSumReachesCapacity) {
  TErrStreamConsole c;
  ASSERT_EQ(c.Capacity(), 102400u);
  // Fill to 102400 - 2 - 10 - 1 so that a 10-byte write keeps the sum below capacity.
  std::string chunk(10000, 'a');
  for (int i = 0; i < 10; ++i) c.Write(chunk.data(), chunk.size());
  // 100000 bytes are already in, and these 2387 bring the length to 102387. The next write then
  // lands one below the limit.
  std::string rest(102400 - 100000 - 13, 'b');
  c.Write(rest.data(), rest.size());
  ASSERT_EQ(c.Length(), 102387u);
  c.Write("0123456789", 10);  // 102387 + 10 + 2 = 102399 < 102400
  EXPECT_EQ(c.Capacity(), 102400u);
  c.Write("x", 1);  // 102397 + 1 + 2 = 102400 reaches it
  // Growth adds the size of the write plus 1024 to the old capacity: 102400 + 1 + 1024 = 103425.
  EXPECT_EQ(c.Capacity(), 102400u + 1 + 1024);
  EXPECT_EQ(c.Length(), 102398u);
  EXPECT_EQ(c.Text()[c.Length() - 1], 'x');
  EXPECT_STREQ(c.LastAppended(), "x");
}

TEST(StreamConsole, EmptyWriteChangesNothingAndWritesAreCut) {
  TErrStreamConsole c;
  c.Write("abc", 3);
  c.WriteFormatted("");
  c.WriteFormatted("%s", "");
  EXPECT_STREQ(c.Text(), "abc");
  EXPECT_STREQ(c.LastAppended(), "abc");
  c.Reset();
  std::string huge(20000, 'z');
  c.Write(huge.data(), huge.size());
  EXPECT_EQ(c.Length(), TErrStreamConsole::kMaxWrite);
}

TEST(DummyConsoleTest, DiscardsEverything) {
  DummyConsole d;
  EXPECT_TRUE(d.IsAvailable());
  d.WriteFormatted("%d", 5);
  d.WriteFormatted("text");
  d.Write("x", 1);
}

TEST_F(ConsoleGlobals, StartStateAndTraceDiscards) {
  EXPECT_EQ(ReleaseConsole, &Console_Release());
  EXPECT_EQ(DebugConsole, &Console_Debug());
  EXPECT_NE(TraceConsole, DebugConsole);
  EXPECT_NE(dynamic_cast<DummyConsole*>(TraceConsole), nullptr);
}

TEST_F(ConsoleGlobals, OutputFileGetsReleaseLinesOnly) {
  std::string path = TempPath("out");
  std::remove(path.c_str());
  // Turns off the standard streams so that the file is the only place the lines go.
  Console_Release().SetStream(TConsole::Stream::None);
  Console_Debug().SetStream(TConsole::Stream::None);
  Console_SetOutputFile(path.c_str());
  ReleaseConsole->WriteFormatted("release %d\n", 1);
  DebugConsole->WriteFormatted("debug\n");
  ReleaseConsole->WriteFormatted("%s%n\n");
  EXPECT_EQ(ReadFile(path), "release 1\n%s%n\n");
  std::remove(path.c_str());
}

TEST_F(ConsoleGlobals, DebugOutputMakesTraceACopyOfDebug) {
  std::string path = TempPath("dbg");
  std::remove(path.c_str());
  Console_Debug().SetStream(TConsole::Stream::None);
  Console_SetDebugOutputFile(path.c_str());
  TraceConsole->WriteFormatted("trace line\n");
  DebugConsole->WriteFormatted("debug %s\n", "line");
  // Trace becomes a console of its own that writes to the same file, not a second pointer to the
  // debug console. The file shows both lines in the order they were written.
  EXPECT_NE(TraceConsole, DebugConsole);
  auto* trace = dynamic_cast<TConsole*>(TraceConsole);
  ASSERT_NE(trace, nullptr);
  EXPECT_STREQ(trace->File(), path.c_str());
  EXPECT_EQ(ReadFile(path), "trace line\ndebug line\n");
  std::remove(path.c_str());
  Console_ResetAll();
  EXPECT_NE(dynamic_cast<DummyConsole*>(TraceConsole), nullptr);
  EXPECT_EQ(Console_Debug().File(), nullptr);
}

// The sink is a lambda without captures and cannot hold a reference to the test's string, so it
// finds it through this pointer.
std::string* g_sinkText = nullptr;

TEST_F(ConsoleGlobals, DebuggerSinkSeesLogLinesButNotTheTrace) {
  std::string seen;
  g_sinkText = &seen;
  Console_Release().SetStream(TConsole::Stream::None);
  Console_Debug().SetStream(TConsole::Stream::None);
  Console_SetDebuggerSink([](const char* t, size_t n) { g_sinkText->append(t, n); });
  ReleaseConsole->WriteFormatted("r%d;", 1);
  DebugConsole->WriteFormatted("d;");
  TraceConsole->WriteFormatted("t;");
  EXPECT_EQ(seen, "r1;d;");
  Console_ResetAll();
  ReleaseConsole->WriteFormatted("");
  EXPECT_EQ(seen, "r1;d;");
  g_sinkText = nullptr;
}

TEST_F(ConsoleGlobals, ConsolesCanBeSwappedForCapture) {
  TErrStreamConsole capture;
  ReleaseConsole = &capture;
  ReleaseConsole->WriteFormatted("ERROR!!! :: %s\n", "boom");
  EXPECT_STREQ(capture.Text(), "ERROR!!! :: boom\n");
}

}  // namespace

namespace {

// Standard output of fn, taken from file descriptor 1.
template <typename F>
std::string CaptureStdout(F&& fn) {
  // Empties the stdio buffer first, so text printed earlier goes to the real output and not into
  // the capture.
  std::fflush(stdout);
  const std::string path = TempPath("stdout");
  FILE* f = std::fopen(path.c_str(), "w+b");
  // Keeps a second descriptor for the real output, since dup2 is about to replace descriptor 1.
  const int saved = dup(STDOUT_FILENO);
  dup2(fileno(f), STDOUT_FILENO);
  fn();
  // Must come before descriptor 1 is restored. Text still buffered would otherwise go to the real
  // output and be missing from the file.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::fclose(f);
  const std::string out = ReadFile(path);
  std::remove(path.c_str());
  return out;
}

// A pair is "\r\n" or "\n\r" and becomes one "\n". Pairs are taken from left to right without
// overlap: "\r\n\r\n" gives two line ends, and in "\r\r\n" the first "\r" has no partner and
// stays. The older format changes nothing.
TEST_F(ConsoleGlobals, StandardOutputFoldsLineEndPairsForTheNewerFormatOnly) {
  struct Case {
    const char* text;
    bool newer;
    const char* out;
  } cases[] = {
      {"a\r\nb\n", true, "a\nb\n"},      {"a\n\rb", true, "a\nb"},        {"\r\n\r\n", true, "\n\n"},
      {"\r\r\n", true, "\r\n"},          {"lone\r", true, "lone\r"},     {"a\r\nb\n\r", false, "a\r\nb\n\r"},
  };
  const std::string path = TempPath("fold");
  for (const Case& c : cases) {
    std::remove(path.c_str());
    Console_SetNewerFormat(c.newer);
    Console_SetOutputFile(path.c_str());
    EXPECT_EQ(CaptureStdout([&] { ReleaseConsole->WriteFormatted(c.text); }), c.out) << c.text;
    EXPECT_EQ(ReadFile(path), c.text) << "the file keeps the text as written";
  }
  std::remove(path.c_str());
}

TEST_F(ConsoleGlobals, AWriteKeepsAtMost4095Bytes) {
  const std::string big(5000, 'z');
  // The formatted line has 5001 bytes, so the cut loses the end of the run and the "!" as well. A
  // stream console keeps a line of this length whole.
  const std::string out = CaptureStdout([&] { DebugConsole->WriteFormatted("%s!", big.c_str()); });
  EXPECT_EQ(out, std::string(4095, 'z'));
}

}  // namespace
