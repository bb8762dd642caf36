/*
 * Checks the script dialog functions against backends that need no screen. ScriptedDialogs answers
 * at once from two queues, while HeldDialogs keeps a dialog open until the test answers it. Modal
 * calls return their answer directly; async calls return an id, and the answer comes later as an
 * event that EventLog collects while the pump runs. The fixture installs the scripted backend
 * before each test and removes it afterwards, because the backend is a global pointer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "data/ds_interface.h"
#include "io/async_list.h"
#include "io/file_builtins.h"
#include "io/interaction_builtins.h"
#include "io_test_support.h"
#include "platform/dialogs.h"
#include "script/builtins_debug.h"
#include "script/function_table.h"
#include "world/game_header.h"

namespace {

using iotest::Call;
using iotest::EventLog;

// Answers from a script of answers; records what was shown.
class ScriptedDialogs final : public DialogBackend {
 public:
  // The two queues are used up separately: a text dialog takes its text and then its ok, a
  // question takes an ok only, and a message takes neither.
  std::deque<bool> oks;
  std::deque<std::string> texts;
  std::vector<std::string> shown;
  void Message(const std::string&, const std::string& text) override { shown.push_back(text); }
  bool Question(const std::string&, const std::string& text) override {
    shown.push_back(text);
    return next();
  }
  // The text is written even when the answer is a cancel, so the caller has to drop it by itself.
  bool Input(const std::string&, const std::string& prompt, const std::string& fallback, std::string* out) override {
    shown.push_back(prompt + "|" + fallback);
    *out = text();
    return next();
  }
  // Takes two texts, the user name first and the password second, and one ok.
  bool Login(const std::string&, const std::string& user, const std::string&, std::string* u, std::string* p) override {
    shown.push_back("login " + user);
    *u = text();
    *p = text();
    return next();
  }
  bool PickFile(bool save, const std::string& filter, const std::string& name, const std::string&, const std::string&,
                std::string* out) override {
    shown.push_back(std::string(save ? "save " : "open ") + filter + " " + name);
    *out = text();
    return next();
  }

 private:
  // An empty queue means yes, so a test lists answers only as far as its last refusal.
  bool next() {
    if (oks.empty()) return true;
    bool b = oks.front();
    oks.pop_front();
    return b;
  }
  std::string text() {
    if (texts.empty()) return "";
    std::string t = texts.front();
    texts.pop_front();
    return t;
  }
};

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // These tests stand for a game of major version 1.
    GameHeader_Mutable().majorVersion = 1;
    iotest::EnsureBuiltins();
    // The function table outlives a single test, so the rows are registered only when the name is
    // not there yet.
    int32_t id = -1;
    if (!FunctionId_Resolve("show_message", &id)) InitInteractionFunctions();
    Dialogs_SetBackend(&script);
    iotest::RecordEvents();
    Async_ClearBeforeWalk();
  }
  void TearDown() override {
    DialogAsync_Reset();
    // The backend is a member of this fixture and must not stay installed after the fixture is
    // gone.
    Dialogs_SetBackend(nullptr);
    Async_SetPrivateDispatch(nullptr, nullptr);
    AsyncList_DeleteAll();
    DS_FreeAll();
  }
  ScriptedDialogs script;
};

TEST_F(Dialogs, ModalInputsAndQuestions) {
  script.texts = {"typed", "12.5"};
  // Used in call order: "typed" accepted, 12.5 accepted, the third input cancelled, then one yes
  // and one no. show_message takes no answer, so the queue is not touched by it.
  script.oks = {true, true, false, true, false};
  EXPECT_EQ(Call("get_string", {"Name?", "def"}).Text(), "typed");
  // The typed number keeps its fraction, in spite of the function's name.
  EXPECT_EQ(Call("get_integer", {"Count?", 3}).Real(), 12.5);
  EXPECT_EQ(Call("get_string", {"Again?", "x"}).Text(), "");
  EXPECT_EQ(Call("show_question", {"Sure?"}).Real(), 1);
  EXPECT_EQ(Call("show_question", {"Really?"}).Real(), 0);
  // A game of major version 1 turns '#' into a line break; "\#" keeps it.
  Call("show_message", {"a#b\\#c"});
  EXPECT_EQ(script.shown.back(), "a\nb#c");
  EXPECT_NE(Call("show_error", {"boom", 1}).error.find("boom"), std::string::npos);
}

TEST_F(Dialogs, AsyncDialogsComeOneAtATimeWithTheirMaps) {
  script.texts = {"typed but cancelled"};
  // The two messages take no answer. The yes goes to the question and the no to the text input,
  // whose typed text must then not reach the event.
  script.oks = {true, false};
  const double m1 = Call("show_message_async", {"one"}).Real();
  const double m2 = Call("show_message_async", {"two"}).Real();
  const double q = Call("show_question_async", {"q"}).Real();
  const double s = Call("get_string_async", {"p", "d"}).Real();
  EXPECT_EQ(m2, m1 + 1);
  // Delivery takes an unknown number of passes, so the test pumps until all four events are
  // logged.
  ASSERT_TRUE(iotest::PumpUntil([] { return EventLog().size() == 4; }));
  EXPECT_EQ(script.shown[0], "one");
  EXPECT_EQ(script.shown[1], "two");
  EXPECT_EQ(EventLog()[0]["id"], std::to_string(int(m1)));
  EXPECT_EQ(EventLog()[0]["status"], "1");
  // A message has no result entry at all, which differs from the cancelled input below, whose
  // result is present but empty.
  EXPECT_EQ(EventLog()[0]["result"], "<none>");
  EXPECT_EQ(EventLog()[2]["id"], std::to_string(int(q)));
  EXPECT_EQ(EventLog()[2]["result"], "1");
  EXPECT_EQ(EventLog()[2]["value"], "1");
  EXPECT_EQ(EventLog()[2]["status"], "1");
  EXPECT_EQ(EventLog()[3]["id"], std::to_string(int(s)));
  EXPECT_EQ(EventLog()[3]["result"], "");
  EXPECT_EQ(EventLog()[3]["status"], "0");
  for (const auto& e : EventLog()) EXPECT_EQ(e.kind, ev_dialog_async);
}

struct Seen {
  int32_t instance;
  bool only;
  std::string password, user, status;
};
std::vector<Seen> g_seen;
// The two halves of a private dispatch: this one is called for the asking instance alone, the next
// one for everybody else. Both copy the map's texts at once, since the maps are freed after the
// dispatch.
void only(int32_t, int32_t inst) {
  g_seen.push_back({inst, true, iotest::MapText(Async_LoadIndex(), "password"), iotest::MapText(Async_LoadIndex(), "username"),
                    iotest::MapText(Async_LoadIndex(), "status")});
}
void except(int32_t, int32_t inst) {
  g_seen.push_back({inst, false, iotest::MapText(Async_LoadIndex(), "password"),
                    iotest::MapText(Async_LoadIndex(), "username"), iotest::MapText(Async_LoadIndex(), "status")});
}

TEST_F(Dialogs, TheLoginPasswordReachesOnlyTheAskingInstance) {
  g_seen.clear();
  Async_SetPrivateDispatch(only, except);
  // Two logins' worth of texts: "abc" with "xy", then an empty user name with "pw".
  script.texts = {"abc", "xy", "", "pw"};
  script.oks = {true, true};
  Call("get_login_async", {"user", "secret"});
  ASSERT_TRUE(iotest::PumpUntil([] { return g_seen.size() == 1; }));
  // Asked outside any instance: nobody gets the password.
  EXPECT_FALSE(g_seen[0].only);
  EXPECT_EQ(g_seen[0].password, "");
  EXPECT_EQ(g_seen[0].user, "abc");
  EXPECT_EQ(g_seen[0].status, "4");
  Call("get_login_async", {"", ""});
  ASSERT_TRUE(iotest::PumpUntil([] { return g_seen.size() == 2; }));
  // The dialog itself was accepted here too, yet the status is 0 and not 4: a login without a user
  // name does not count.
  EXPECT_EQ(g_seen[1].status, "0");  // an empty user name

  g_seen.clear();
  DSMapEntry pub[] = {{"password", 0, ""}}, priv[] = {{"password", 0, "xy"}};
  const int32_t a = DSMap_NewFromEntryList(pub, 1), b = DSMap_NewFromEntryList(priv, 1);
  // The first map is the public one, the second holds the password for instance 100042. That
  // instance is served first with the second map, the others follow with the first, and both maps
  // are freed by the call.
  Async_DispatchPrivate(ev_dialog_async, a, b, 100042);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_TRUE(g_seen[0].only);
  EXPECT_EQ(g_seen[0].instance, 100042);
  EXPECT_EQ(g_seen[0].password, "xy");
  EXPECT_FALSE(g_seen[1].only);
  EXPECT_EQ(g_seen[1].password, "");
  EXPECT_EQ(DSMap_FromIndex(a), nullptr);
  EXPECT_EQ(DSMap_FromIndex(b), nullptr);
}

TEST_F(Dialogs, AChosenSaveFileMayBeWrittenOutsideTheSaveArea) {
  iotest::SandboxFolders f;
  // A folder next to the save folder, so an ordinary relative script path does not lead to it.
  const std::string outside = (f.root / "exports" / "level.txt").string();
  std::filesystem::create_directories(f.root / "exports");
  // One pair for the save dialog and one for the open dialog at the end, which is cancelled and so
  // returns an empty name.
  script.texts = {outside, ""};
  script.oks = {true, false};
  EXPECT_EQ(Call("get_save_filename", {"Text|*.txt", "level.txt"}).Text(), outside);
  EXPECT_EQ(script.shown.back(), "save Text|*.txt level.txt");
  // The dialog has to come first: having been picked there is what lets this path be opened for
  // writing.
  const double h = Call("file_text_open_write", {outside}).Real();
  ASSERT_GE(h, 1);
  Call("file_text_write_string", {h, "ok"});
  Call("file_text_close", {h});
  EXPECT_EQ(iotest::SandboxFolders::Read(outside), "ok");
  EXPECT_EQ(Call("get_open_filename", {"", ""}).Text(), "");
}

TEST_F(Dialogs, InteractionRowsFollowTheirOrder) {
  const char* names[] = {"splash_set_caption", "show_message", "show_error", "load_info", "highscore_clear",
                         "draw_highscore", "get_login_async", "get_save_filename_ext", "keyboard_get_numlock",
                         "mouse_wheel_down", "keyboard_clear", "browser_input_capture"};
  // Starts below any valid id, so the first name passes. After that each id must be greater than
  // the one before; the names are samples, and gaps between them are fine.
  int32_t last = -1;
  for (const char* n : names) {
    int32_t id = -1;
    ASSERT_TRUE(FunctionId_Resolve(n, &id)) << n;
    EXPECT_GT(id, last) << n;
    last = id;
  }
  int32_t id = -1;
  EXPECT_FALSE(FunctionId_Resolve("keyboard_virtual_show", &id));  // a version-1 game
}

// Modeless dialogs the test answers between frames; the modal forms are the scripted ones.
class HeldDialogs final : public DialogBackend {
 public:
  // The dialog is owned by whoever called OpenModeless, while the owner keeps a bare pointer to
  // it. The destructor takes that pointer out again, so open lists just the dialogs still on
  // screen. The HeldDialogs object must therefore outlive every dialog it made.
  struct Held final : ModelessDialog {
    explicit Held(HeldDialogs* owner) : owner(owner) {}
    ~Held() override { owner->open.erase(std::find(owner->open.begin(), owner->open.end(), this)); }
    // False means no answer yet, and the asking record waits for a later pass.
    bool Poll(DialogAnswer* out) override {
      if (!answered) return false;
      *out = answer;
      return true;
    }
    HeldDialogs* owner;
    bool answered = false;
    DialogAnswer answer;
  };
  std::vector<Held*> open;
  std::vector<std::string> opened;
  void Message(const std::string&, const std::string&) override {}
  bool Question(const std::string&, const std::string&) override { return true; }
  bool Input(const std::string&, const std::string&, const std::string&, std::string*) override { return true; }
  bool Login(const std::string&, const std::string&, const std::string&, std::string*, std::string*) override {
    return true;
  }
  bool PickFile(bool, const std::string&, const std::string&, const std::string&, const std::string&,
                std::string*) override {
    return false;
  }
  // Logs kind, caption and text in one string. The opened list keeps its entries after a dialog
  // closes, so it shows the order of opening.
  std::unique_ptr<ModelessDialog> OpenModeless(const DialogForm& form) override {
    opened.push_back(std::to_string(int(form.kind)) + " " + form.caption + " " + form.text);
    auto d = std::make_unique<Held>(this);
    open.push_back(d.get());
    return d;
  }
  // Only marks the dialog as answered; nothing is delivered until the next pass polls it. It also
  // checks that a single dialog is up, since the answer goes to the first entry.
  void Answer(bool ok, const std::string& text = "") {
    ASSERT_EQ(open.size(), 1u) << "one dialog on screen";
    open[0]->answered = true;
    open[0]->answer.ok = ok;
    open[0]->answer.text = text;
  }
};

TEST_F(Dialogs, AsyncDialogsStayOpenWhileFramesRunAndQueueBehindEachOther) {
  HeldDialogs held;
  Dialogs_SetBackend(&held);
  // The first call opens its dialog straight away; the two after it wait in the queue.
  const double a = Call("show_message_async", {"one"}).Real();
  Call("show_question_async", {"two?"});
  Call("get_string_async", {"three", "def"});
  // Frames go on; only the oldest is on screen and nothing is delivered.
  for (int frame = 0; frame < 5; ++frame) AsyncRequests_Process();
  EXPECT_TRUE(EventLog().empty());
  EXPECT_EQ(held.opened, (std::vector<std::string>{"2 " + Dialog_Caption() + " one"}));
  // One pass does both steps: it delivers this answer and opens the next dialog in the queue.
  held.Answer(true);
  AsyncRequests_Process();
  ASSERT_EQ(EventLog().size(), 1u);
  EXPECT_EQ(EventLog()[0]["id"], std::to_string(int(a)));
  EXPECT_EQ(EventLog()[0]["status"], "1");
  ASSERT_EQ(held.opened.size(), 2u) << "the next one opens when the first is answered";
  EXPECT_EQ(held.opened[1], "1 " + Dialog_Caption() + " two?");
  // The question is open but not answered, so this pass adds no event.
  AsyncRequests_Process();
  EXPECT_EQ(EventLog().size(), 1u);
  held.Answer(false);
  AsyncRequests_Process();
  ASSERT_EQ(EventLog().size(), 2u);
  EXPECT_EQ(EventLog()[1]["result"], "");
  EXPECT_EQ(EventLog()[1]["status"], "0");
  // The typed text arrives twice, under result and under value.
  held.Answer(true, "42");
  AsyncRequests_Process();
  ASSERT_EQ(EventLog().size(), 3u);
  EXPECT_EQ(EventLog()[2]["result"], "42");
  EXPECT_EQ(EventLog()[2]["value"], "42");
  EXPECT_TRUE(held.open.empty());
  // Records forgotten at shutdown close the one on screen and open no other.
  Call("show_message_async", {"left"});
  Call("show_message_async", {"waiting"});
  EXPECT_EQ(held.open.size(), 1u);
  const size_t opened = held.opened.size();
  // Has to destroy the open dialog while held is still in scope, because the dialog's destructor
  // writes to its owner. The waiting one must not open when the first one closes.
  AsyncList_Forget();
  EXPECT_TRUE(held.open.empty());
  EXPECT_EQ(held.opened.size(), opened);
  AsyncRequests_Process();
  EXPECT_EQ(EventLog().size(), 3u);
}

std::vector<std::string> g_debugEvents;
int g_threadStarts = 0, g_threadStops = 0;
bool g_connected = false;

TEST_F(Dialogs, ModalDialogsServeAConnectedDebuggerAndReachItsEventList) {
  // These hooks are process-wide, so they are saved here and put back at the end. The test uses
  // only EXPECT checks for this reason: a failed ASSERT would return before the restore and leave
  // the hooks to later tests.
  const auto hook = Debug_EventLogAdd;
  const bool on = Debug_MessagesToDebugger;
  const DebuggerHooks saved = Debugger_Hooks;
  g_debugEvents.clear();
  g_threadStarts = g_threadStops = 0;
  Debug_EventLogAdd = [](const char* text, int32_t category) {
    g_debugEvents.push_back(std::to_string(category) + " " + text);
  };
  Debug_MessagesToDebugger = true;
  Debugger_Hooks.connected = [] { return g_connected; };
  Debugger_Hooks.threadStart = [] { ++g_threadStarts; };
  Debugger_Hooks.threadStop = [] { ++g_threadStops; };
  g_connected = false;
  // The message switch is on, but with no debugger connected there is no log entry and no thread
  // start.
  Call("show_message", {"alone"});
  EXPECT_TRUE(g_debugEvents.empty());
  EXPECT_EQ(g_threadStarts, 0);
  g_connected = true;
  Call("show_message", {"m"});
  Call("show_question", {"q"});
  Call("get_string", {"p", "d"});
  Call("get_integer", {"p", 1});
  // Four modal calls, each with one start and one matching stop around the wait.
  EXPECT_EQ(g_threadStarts, 4);
  EXPECT_EQ(g_threadStops, 4);
  EXPECT_NE(Call("show_error", {"bad", 0}).error.find("bad"), std::string::npos);
  // Just two of the four modal calls leave an entry; show_error adds the third with its own text.
  EXPECT_EQ(g_debugEvents, (std::vector<std::string>{"1 Show modal dialog", "1 Show modal dialog", "1 Show error"}));
  Debugger_Hooks = saved;
  Debug_MessagesToDebugger = on;
  Debug_EventLogAdd = hook;
}

}  // namespace
