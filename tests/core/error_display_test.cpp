#include "core/error_display.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/error_dialog.h"
#include "core/runtime_error.h"

namespace {

// Plays back a list of button presses and records what the dialog did.
class ScriptedPresenter : public ErrorDialogPresenter {
 public:
  std::deque<int32_t> presses;
  bool openResult = true;
  int opens = 0, closes = 0;
  bool ignoreShown = false;
  std::vector<std::string> editTexts;
  std::vector<std::string> clipboard;

  bool Open(bool showIgnore) override {
    ++opens;
    ignoreShown = showIgnore;
    return openResult;
  }
  void SetEditText(const char* text) override { editTexts.emplace_back(text); }
  int32_t NextCommand() override {
    if (presses.empty()) return -1;
    int32_t c = presses.front();
    presses.pop_front();
    return c;
  }
  void SetClipboardText(const char* text) override { clipboard.emplace_back(text); }
  void Close() override { ++closes; }
};

struct Calls {
  int beforeDialog = 0, clearInput = 0, postQuit = 0, pauseLoop = 0;
  int32_t roomChange = -1;
  bool debugger = false;
  std::string debuggerText;
};
Calls* g_calls = nullptr;

class ErrorDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = &calls;
    RuntimeError_ResetState();
    RuntimeError_Settings() = ErrorDisplaySettings{};
    RuntimeError_Settings().settleMs = 0;
    ErrorDisplayHooks h;
    h.beforeDialog = [] { ++g_calls->beforeDialog; };
    h.clearInput = [] { ++g_calls->clearInput; };
    h.setRoomChange = [](int32_t code) { g_calls->roomChange = code; };
    h.postQuit = [] { ++g_calls->postQuit; };
    h.debuggerConnected = [] { return g_calls->debugger; };
    h.debuggerShowError = [](const char* t) { g_calls->debuggerText = t; };
    h.debuggerPauseLoop = [] { ++g_calls->pauseLoop; };
    RuntimeError_SetDisplayHooks(h);
    ErrorForm_Create();
    ErrorForm_SetPresenter(&presenter);
    ReleaseConsole = &release;
  }
  void TearDown() override {
    ErrorForm_SetPresenter(nullptr);
    RuntimeError_SetDisplayHooks(ErrorDisplayHooks{});
    RuntimeError_Settings() = ErrorDisplaySettings{};
    RuntimeError_ResetState();
    Console_ResetAll();
    ErrorsSuppressed = false;
    g_calls = nullptr;
  }

  Calls calls;
  ScriptedPresenter presenter;
  TErrStreamConsole release;
};

const std::string kHead = "\r\n___________________________________________\r\n";

TEST(ErrorFrameText, Framing) {
  struct Case {
    const char* in;
    std::string want;
  } const cases[] = {
      {"a\tb\r\nc", kHead + "a       b\r\nc"}, {"a\n\nb", kHead + "a\r\nb"},  // the empty line is lost
      {"a\n\rb\r\rc", kHead + "a\r\nb\r\nc"},  {"end\n", kHead + "end\r\n"}, {"", kHead},
  };
  for (const Case& c : cases) EXPECT_EQ(RuntimeError_FramedText(c.in), c.want) << c.in;
}

TEST(ErrorFrameText, CutAtTheLimit) {
  // 300 tabs grow to 2100 bytes; the framed text stops at 2 x 300 + 256 bytes with its terminator.
  std::string tabs(300, '\t');
  std::string framed = RuntimeError_FramedText(tabs.c_str());
  EXPECT_EQ(framed.size(), 2 * 300 + 256 - 1);
  EXPECT_EQ(framed.substr(0, kHead.size()), kHead);
}

TEST_F(ErrorDisplayTest, IgnoreKeepsTheGameRunning) {
  presenter.presses = {kErrorDlgIgnore};
  RuntimeError_Display("bad thing", false);
  EXPECT_EQ(presenter.opens, 1);
  EXPECT_EQ(presenter.closes, 1);
  EXPECT_TRUE(presenter.ignoreShown);
  ASSERT_EQ(presenter.editTexts.size(), 1u);
  EXPECT_EQ(presenter.editTexts[0], kHead + "bad thing");
  EXPECT_EQ(calls.beforeDialog, 1);
  EXPECT_EQ(calls.clearInput, 1);
  EXPECT_FALSE(RuntimeError_State().aborting);
  EXPECT_TRUE(RuntimeError_State().errorShown);
  EXPECT_EQ(RuntimeError_State().lastError, "bad thing");
  EXPECT_STREQ(release.Text(), "ERROR!!! :: bad thing\n");
  EXPECT_EQ(calls.roomChange, -1);
  EXPECT_EQ(calls.postQuit, 0);
  EXPECT_EQ(ErrorForm_Get().text, nullptr);
}

TEST_F(ErrorDisplayTest, CopyClearCopyThenAbort) {
  presenter.presses = {kErrorDlgCopy, kErrorDlgClear, kErrorDlgCopy, 9999, kErrorDlgAbort};
  RuntimeError_Display("%s%n text", false);
  ASSERT_EQ(presenter.clipboard.size(), 1u);  // after Clear, Copy places nothing
  EXPECT_EQ(presenter.clipboard[0], kHead + "%s%n text");
  EXPECT_EQ(presenter.editTexts.back(), " ");
  EXPECT_TRUE(RuntimeError_State().aborting);
  EXPECT_EQ(calls.roomChange, kRoomChangeQuitNow);
  EXPECT_EQ(calls.postQuit, 1);
  EXPECT_STREQ(release.Text(), "ERROR!!! :: %s%n text\n");
}

TEST_F(ErrorDisplayTest, AbortingErrorHidesIgnoreAndSkipsLaterErrors) {
  presenter.presses = {kErrorDlgIgnore};  // its answer is not used
  RuntimeError_Display("first", true);
  EXPECT_FALSE(presenter.ignoreShown);
  EXPECT_TRUE(RuntimeError_State().aborting);
  EXPECT_EQ(calls.postQuit, 1);

  presenter.presses = {kErrorDlgIgnore};
  RuntimeError_Display("second", false);
  EXPECT_EQ(presenter.opens, 1);
  EXPECT_EQ(RuntimeError_State().lastError, "first");
  EXPECT_STREQ(release.Text(), "ERROR!!! :: first\n");
  EXPECT_EQ(calls.postQuit, 1);
}

TEST_F(ErrorDisplayTest, NoErrorsAndHeadlessShowNoDialog) {
  struct Case {
    bool headless, dialogsOn;
    int beforeDialog;
  } const cases[] = {{false, false, 1}, {true, true, 0}};
  for (const Case& c : cases) {
    RuntimeError_ResetState();
    release.Reset();
    calls = Calls{};
    RuntimeError_Settings().headless = c.headless;
    RuntimeError_Settings().dialogsOn = c.dialogsOn;
    RuntimeError_Display("quiet", false);
    EXPECT_FALSE(RuntimeError_State().aborting);
    RuntimeError_Display("loud", true);
    EXPECT_EQ(presenter.opens, 0);
    EXPECT_EQ(calls.beforeDialog, 2 * c.beforeDialog);
    EXPECT_EQ(RuntimeError_State().lastError, "loud");
    EXPECT_STREQ(release.Text(), "ERROR!!! :: quiet\nERROR!!! :: loud\n");
    EXPECT_TRUE(RuntimeError_State().aborting);
    EXPECT_EQ(calls.roomChange, kRoomChangeQuitNow);
  }
}

TEST_F(ErrorDisplayTest, AllErrorsFatalOption) {
  RuntimeError_Settings().allErrorsFatal = true;
  presenter.presses = {kErrorDlgIgnore};
  RuntimeError_Display("x", false);
  EXPECT_FALSE(presenter.ignoreShown);
  EXPECT_TRUE(RuntimeError_State().aborting);
}

TEST_F(ErrorDisplayTest, SuppressedErrorsWriteNoConsoleLine) {
  ErrorsSuppressed = true;
  RuntimeError_Settings().dialogsOn = false;
  RuntimeError_Display("hidden", false);
  EXPECT_STREQ(release.Text(), "");
  EXPECT_EQ(RuntimeError_State().lastError, "hidden");
}

TEST_F(ErrorDisplayTest, DebuggerTakesTheErrorInsteadOfTheDialog) {
  calls.debugger = true;
  EXPECT_FALSE(RuntimeError_FrameText("dbg", true));
  EXPECT_EQ(calls.debuggerText, kHead + "dbg");
  EXPECT_EQ(calls.pauseLoop, 1);
  EXPECT_EQ(presenter.opens, 0);
}

TEST_F(ErrorDisplayTest, DialogThatCannotShowIsNotAnAbort) {
  presenter.openResult = false;
  EXPECT_EQ(ErrorForm_ShowDialog(ErrorForm_Get()), -1);
  EXPECT_FALSE(RuntimeError_FrameText("x", true));
  presenter.openResult = true;
  presenter.presses = {};  // the presenter gives up
  EXPECT_FALSE(RuntimeError_FrameText("x", true));
  EXPECT_EQ(presenter.closes, 1);
}

TEST_F(ErrorDisplayTest, ConsolePresenterAnswersAbort) {
  ErrorForm_SetPresenter(nullptr);
  TErrStreamConsole debug;
  DebugConsole = &debug;
  EXPECT_TRUE(RuntimeError_FrameText("from console", true));
  EXPECT_NE(std::string(debug.Text()).find("from console"), std::string::npos);
}

}  // namespace

