// A script exception that nothing caught: the report's text by kind of value, the game's own
// handler and the exit code; and, in child processes, whole runs of a compiled and an
// interpreted game that end on one.
#include "runner/uncaught_exception.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "runner/engine_wiring.h"
#include "runner/runner_state.h"
#include "runner/startup.h"
#include "script/compiled_link.h"
#include "script/function_table.h"
#include "script/runtime_flags.h"
#include "wadbuild/assembler.h"
#include "wadbuild/chunks.h"
#include "world/clock_now.h"

#include "core/console.h"
#include "core/error_display.h"
#include "core/object.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/global_vars.h"
#include "script/language_helpers.h"
#include "script/method_values.h"
#include "script/runtime_hooks.h"
#include "script/script_exception.h"
#include "script/variable_names.h"
#include "support/whole_run.h"

namespace {

// Absent members and members of another kind both come back as "<missing>", so a failed comparison
// prints something readable and no null cell is dereferenced.
std::string TextMember(VXObjectBase* obj, const char* name) {
  RValue* cell = obj->FindMemberById(VarName_Find(name));
  return cell != nullptr && cell->Kind() == VALUE_STRING ? RValue_StringText(cell) : "<missing>";
}

// Handler leaves its findings here because it is called through a bound method and has no way to
// reach the fixture. SetUp clears them, so each test sees its own call alone.
std::string handlerSaw;
VXObjectBase* handlerSelf = nullptr;
enum class HandlerEnds { Code42, NoResult, Fails };
HandlerEnds handlerEnds = HandlerEnds::Code42;
// Notes self and the message before it acts on handlerEnds, so the Fails row can still check what
// the handler was given. With NoResult the result cell stays exactly as the caller passed it.
RValue* Handler(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t argc, RValue** args) {
  handlerSelf = self;
  handlerSaw = argc == 1 && args[0]->Kind() == VALUE_OBJECT ? TextMember(args[0]->obj, "message") : "<none>";
  if (handlerEnds == HandlerEnds::Fails) Runtime_FatalError("the handler broke too");
  if (handlerEnds == HandlerEnds::Code42) *result = RValue_Real(42);
  return result;
}

// The ruler has no line end of its own; each expected text adds one where the report has one.
std::string Rule() { return std::string(92, '#'); }

// An exception nothing caught: what the report shows and the exit code it ends with.
struct UncaughtReportTest : ::testing::Test {
  void SetUp() override {
    // Taken before ScriptRuntime_InstallHooks so that TearDown can put back the display hooks that
    // were there before the test.
    savedDisplay = RuntimeError_DisplayHooks();
    VarName_Reset();
    VarName_Init(4, 4);
    GlobalObject_Create(4);
    ScriptRuntime_InstallHooks();
    RuntimeError_ResetState();
    RuntimeError_Settings() = ErrorDisplaySettings{};
    // Has to follow the assignment of fresh settings, which would otherwise put the default for
    // dialogs back.
    RuntimeError_Settings().dialogsOn = false;
    savedRelease = ReleaseConsole;
    // The console pointer now aims at a member of this fixture, so TearDown must restore the old
    // one before the fixture is destroyed or it would dangle.
    ReleaseConsole = &release;
    handlerEnds = HandlerEnds::Code42;
    handlerSaw.clear();
    handlerSelf = nullptr;
  }
  void TearDown() override {
    ReleaseConsole = savedRelease;
    RuntimeError_ResetState();
    RuntimeError_Settings() = ErrorDisplaySettings{};
    RuntimeError_SetDisplayHooks(savedDisplay);
    // Released before it is overwritten, since assigning over the value would lose the reference
    // it holds. This happens while the global object still exists.
    RValue_Release(&Exception_UnhandledHandler);
    Exception_UnhandledHandler = RValue_Unset();
    ErrorsSuppressed = false;
    GlobalObject_Destroy();
    VarName_Reset();
  }
  // The exit code the report ends with (-100 when it returned or threw anything else).
  static int32_t Report(const RValue& value) {
    // ReportUncaughtException ends by throwing its exit code, so a plain return counts as a
    // failure too. The value -100 differs from each code the tests expect (0, 1 and 42).
    try {
      ReportUncaughtException(value);
    } catch (const UncaughtExceptionExit& end) {
      return end.code;
    } catch (...) {
    }
    return -100;
  }
  // The caller owns the value and must release it. Its long message ends in a line end, so in the
  // report the second ruler starts a new line right after "thing" without a separator being added.
  RValue Exception() {
    RValue v;
    const char* lines[] = {"ars_Script_a (line 2)", "ars_Script_b"};
    MakeScriptException(&v, nullptr, nullptr, "lost fish", "ERROR in\nthing\n", "s", 1, lines, 2);
    return v;
  }
  ErrorDisplayHooks savedDisplay;
  TErrStreamConsole release;
  tagIConsole* savedRelease = nullptr;
};

TEST_F(UncaughtReportTest, TextByKindOfValue) {
  RValue ex = Exception();
  RValue text;
  RValue_InitCString(&text, "thrown text");
  RValue other;
  Struct_NewValue(&other);
  // This struct has a longMessage like a real exception and differs by class name. Its text must
  // have no rulers, which shows that the class decides and not the presence of the member.
  other.obj->className = "NotAnException";
  RValue* cell = other.obj->GetOrAddMemberById(VarName_FindOrAdd("longMessage"));
  RValue_InitCString(cell, "not shown between rulers");
  struct Row {
    const char* what;
    RValue* value;
    std::string want;
  };
  RValue five = RValue_Real(5), undef = RValue_Undefined();
  const Row rows[] = {
      {"exception struct", &ex, Rule() + "\nERROR in\nthing\n" + Rule() + "\nars_Script_a (line 2)\nars_Script_b\n"},
      {"number", &five, "5\n"},
      {"text", &text, "thrown text\n"},
      {"undefined", &undef, "undefined\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(UncaughtException_Text(*r.value), r.want) << r.what;
  const std::string plain = UncaughtException_Text(other);
  EXPECT_EQ(plain.find('#'), std::string::npos) << "only the exception class gets the rulers: " << plain;
  EXPECT_EQ(plain.back(), '\n');
  RValue_Release(&ex);
  RValue_Release(&text);
  RValue_Release(&other);
}

TEST_F(UncaughtReportTest, WithoutAHandlerTheTextIsShownAbortingAndTheExitCodeIsOne) {
  RValue ex = Exception();
  EXPECT_EQ(Report(ex), 1);
  EXPECT_TRUE(RuntimeError_State().aborting);
  // The text already ends in a line end and the console output adds another, so the expected
  // string closes with two.
  EXPECT_EQ(std::string(release.Text()), "ERROR!!! :: " + UncaughtException_Text(ex) + "\n");
  EXPECT_FALSE(ErrorsSuppressed);
  RValue_Release(&ex);
}

TEST_F(UncaughtReportTest, TheGamesHandlerDecidesTheExitCode) {
  struct Row {
    HandlerEnds ends;
    int32_t code;
    bool reported;
  };
  const Row rows[] = {
      {HandlerEnds::Code42, 42, false},
      {HandlerEnds::NoResult, 0, false},  // nothing returned reads as undefined: 0
      {HandlerEnds::Fails, 1, true},      // the error is then reported as if there were no handler
  };
  for (const Row& r : rows) {
    // A row whose handler finishes leaves ErrorsSuppressed set, and a failing one leaves error
    // state and console text behind. Without these resets a row would be judged on what the row
    // before it did.
    RuntimeError_ResetState();
    ErrorsSuppressed = false;
    release.Reset();
    handlerEnds = r.ends;
    // Bound with a null self, yet the check below expects the handler to run with the global
    // object as self.
    Method_Bind(&Exception_UnhandledHandler, Handler, nullptr);
    RValue ex = Exception();
    EXPECT_EQ(Report(ex), r.code) << int(r.ends);
    EXPECT_EQ(handlerSaw, "lost fish");
    EXPECT_EQ(handlerSelf, GlobalObject);
    EXPECT_EQ(ErrorsSuppressed, !r.reported) << int(r.ends);
    // Looks for the prefix and the first ruler only, so it settles whether a framed report was
    // printed, not which error's text stands inside it.
    EXPECT_EQ(std::string(release.Text()).find("ERROR!!! :: " + Rule()) != std::string::npos, r.reported)
        << release.Text();
    RValue_Release(&ex);
    // The next row binds a new method into the same cell, so this row's reference has to go first.
    RValue_Release(&Exception_UnhandledHandler);
    Exception_UnhandledHandler = RValue_Unset();
  }
}

// ---- whole runs in a child process --------------------------------------------------------

enum class Ends { RuntimeError, ThrownText, Handler };
// Read by CompiledCreate alone; the interpreted game has its ending written into its bytecode by
// InterpretedCreate.
Ends g_ends = Ends::RuntimeError;

// The ids start at -1 and g_functions lists both references so that they can be filled in.
// CallBuiltin passes the id straight to the function table, so it may run only after that.
FunctionRef FN_throw{"@@throw@@", -1};
FunctionRef FN_setHandler{"exception_unhandled_handler", -1};

// Takes over arg and releases it after the call, so callers must not release what they pass. With
// @@throw@@ control leaves through the call and does not come back here.
void CallBuiltin(VXObjectBase* self, const FunctionRef& f, RValue arg) {
  RValue* args[] = {&arg};
  RValue out = RValue_Undefined();
  FunctionTable_Call(self, self, &out, 1, f.id, args);
  RValue_Release(&out);
  RValue_Release(&arg);
}

RValue* CompiledCreate(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  // Setting a handler ends nothing by itself, so this case goes on to the fatal error below, which
  // is what the handler then receives. The bytecode version pushes the same 100000, and exit code
  // 9 shows that it leads to on_unhandled.
  if (g_ends == Ends::Handler) CallBuiltin(self, FN_setHandler, RValue_Real(100000));
  if (g_ends == Ends::ThrownText) {
    RValue text;
    RValue_InitCString(&text, "a plain text");
    CallBuiltin(self, FN_throw, text);
  }
  Runtime_FatalError("the line snapped");
  return result;
}
RValue* CompiledHandler(VXObjectBase*, VXObjectBase*, RValue* result, int32_t, RValue**) {
  *result = RValue_Real(9);
  return result;
}

// One slot for each row of g_compiled, in the same order. The Create event is entry 0 and the
// script entry 1, and GameFile's script list refers to the script by that 1, so reordering the
// rows breaks the link.
FunctionRef g_ids[2];
CompiledEntry g_compiled[] = {
    {"ars_Object_obj_fish_Create_0", CompiledCreate, &g_ids[0]},
    {"ars_Script_on_unhandled", CompiledHandler, &g_ids[1]},
};
FunctionRef* g_functions[] = {&FN_throw, &FN_setHandler, nullptr};
VariableRef* g_variables[] = {nullptr};
// The 2 is the number of rows in g_compiled and must change with it. The variable and function
// lists have no count and end at their null pointer.
CompiledTables g_compiledTables{0, 0, 2, g_variables, g_functions, g_compiled};
CompiledTables g_noTables{0, 0, 0, g_variables, g_functions, nullptr};

// The same game as bytecode: the Create event reads a local that was never set.
std::string InterpretedCreate(Ends ends) {
  // The pieces run in order before the final read of bait. A thrown text leaves before that read;
  // a handler is merely registered, so the read still fails and gives it something to handle.
  std::string code = ".locals 1\n";
  if (ends == Ends::Handler) code += "push.d 100000\nconv.d.v\ncall.i exception_unhandled_handler 1\npopz.v\n";
  if (ends == Ends::ThrownText) code += "push.s \"a plain text\"\nconv.s.v\ncall.i @@throw@@ 1\npopz.v\n";
  return code + "push.l.v local.bait\npopz.v\nexit.i\n";
}

std::vector<uint8_t> GameFile(bool interpreted, Ends ends) {
  using namespace wadbuild;
  WadBuilder b;
  const Gen8Fields h = WholeRun_WriteHeader(b);
  writeScpt(b, {{"on_unhandled", 1}});
  WholeRun_WriteObjectRoom(b, h.version, "obj_fish", {{0, 0, 0}}, 10, 10);
  CodeSection code(h.version);
  if (interpreted) {
    Assembler as(b);
    std::vector<CodeEntryDesc> entries = {
        as.assemble("ars_Object_obj_fish_Create_0", InterpretedCreate(ends)),
        as.assemble("ars_Script_on_unhandled", ".args 1\npush.i 9\nconv.i.v\nret.v\n")};
    code.writeCode(b, entries);
    code.writeFunc(b);
    // The assembler collects variables while it assembles, so its list and count are asked for
    // only after both entries are done.
    code.writeVari(b, as.variables(), as.variableCount(), as.variableCount(), 0);
  } else {
    std::vector<CodeEntryDesc> entries;
    // A compiled game's code entries carry a name and no bytecode. Taking the names from
    // g_compiled keeps the file and the compiled table in step.
    for (const CompiledEntry& e : g_compiled) entries.push_back({e.name, {}, {}, {}});
    code.writeCode(b, entries);
  }
  return b.build();
}

struct ChildEnd {
  bool ran = false;  // false in the started-again program before the case it runs
  int exitCode = -1;
  std::string out;  // standard output
};

// Runs the game in a child process the way the runner's entry does; what it printed and the
// code it ended with. The child is this test program started again (a death test in the style
// that starts it anew): a plain fork of a process whose earlier cases made a device would inherit
// the driver's state without its threads and hang when it releases the device. The started-again
// program runs the test again up to the case's statement and finds the folder through the
// environment.
ChildEnd RunGameInChild(bool interpreted, Ends ends) {
  // The started-again program has another process id and would work out another folder, so it uses
  // the name inherited through the environment instead.
  const char* kept = std::getenv("VX_UNCAUGHT_CHILD_DIR");
  const std::filesystem::path dir = kept != nullptr ? std::filesystem::path(kept)
                                                    : std::filesystem::temp_directory_path() /
                                                          ("vx_uncaught_child_" + std::to_string(getpid()));
  if (kept == nullptr) setenv("VX_UNCAUGHT_CHILD_DIR", dir.c_str(), 1);
  std::filesystem::create_directories(dir);
  const std::string game = (dir / "game.win").string();
  const std::string outFile = (dir / "out.txt").string();
  const std::vector<uint8_t> bytes = GameFile(interpreted, ends);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the child opens it.
  std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  ChildEnd end;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child is a fresh process, so g_ends and the compiled tables must be set inside the
  // statement. Standard output goes to a file because the death test captures standard error only.
  // _exit does not flush stdio buffers, hence the fflush just before it.
  EXPECT_EXIT(
      {
        std::FILE* out = std::freopen(outFile.c_str(), "wb", stdout);
        if (out == nullptr) _exit(125);
        Console_ResetAll();
        g_ends = ends;
        App_InstallAreas();
        Program_CompiledBuild = !interpreted;
        CompiledCode_SetTables(interpreted ? &g_noTables : &g_compiledTables);
        Clock_UseManual(true, 1000000);
        Runner_ExecutablePath = (dir / "runner").string();
        Runner_CommandLine = "\"" + Runner_ExecutablePath + "\" -noerrors -game \"" + game + "\"";
        const int code = Runner_Main();
        EngineWiring_ProcessExit();
        std::fflush(stdout);
        _exit(code);
      },
      [&end](int status) {
        // This predicate runs in the parent only, which is how ran tells the two programs apart.
        // It accepts any status and leaves judging the code to the caller; a child killed by a
        // signal is recorded as -1.
        end.ran = true;
        end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
      },
      "");
  // In the started-again program an earlier case must leave the folder and the variable alone. If
  // it unset the variable, the case meant to run would write its output to a folder the parent
  // never reads.
  if (!end.ran) return end;
  std::ifstream in(outFile, std::ios::binary);
  end.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  // The parent's next case then sets the folder up anew rather than taking itself for a child.
  unsetenv("VX_UNCAUGHT_CHILD_DIR");
  return end;
}

// The report line: "ERROR!!! :: " and the text up to the end of the output (empty when none).
std::string ReportIn(const std::string& out) {
  // The prefix is 12 characters long, which is the 12 skipped below.
  const size_t at = out.find("ERROR!!! :: ");
  return at == std::string::npos ? std::string() : out.substr(at + 12);
}

TEST(UncaughtExceptionRun, ARuntimeErrorEndsTheProcessWithTheFramedReportAndExitCodeOne) {
  for (bool interpreted : {false, true}) {
    const ChildEnd end = RunGameInChild(interpreted, Ends::RuntimeError);
    if (!end.ran) continue;
    const char* kind = interpreted ? "interpreted" : "compiled";
    EXPECT_EQ(end.exitCode, 1) << kind << "\n" << end.out;
    const std::string report = ReportIn(end.out);
    const std::string rule = Rule() + "\n";
    // A fatal check, because the positions below are counted from the first ruler. The ruler and
    // its line end are 93 characters, so the search for the second one starts at 93 and cannot
    // find the first again.
    ASSERT_EQ(report.compare(0, rule.size(), rule), 0) << kind << "\n" << end.out;
    const size_t second = report.find(Rule(), rule.size());
    ASSERT_NE(second, std::string::npos) << end.out;
    const std::string longMessage = report.substr(rule.size(), second - rule.size());
    EXPECT_NE(longMessage.find("obj_fish"), std::string::npos) << longMessage;
    EXPECT_NE(longMessage.find(interpreted ? "local variable bait(" : "the line snapped"), std::string::npos)
        << kind << ": " << longMessage;
    // The stack lines follow the second ruler, each with its line end; the console adds one more.
    const std::string tail = report.substr(second + rule.size());
    // Guards the next line, where size() - 1 would wrap around on an empty tail.
    ASSERT_GE(tail.size(), 1u);
    EXPECT_EQ(tail.substr(tail.size() - 1), "\n");
    EXPECT_EQ(tail.find('#'), std::string::npos) << tail;
  }
}

TEST(UncaughtExceptionRun, AThrownValueIsReportedAsItsTextAlone) {
  for (bool interpreted : {false, true}) {
    const ChildEnd end = RunGameInChild(interpreted, Ends::ThrownText);
    if (!end.ran) continue;
    EXPECT_EQ(end.exitCode, 1) << end.out;
    // The text is 12 characters, plus its own line end and the console's, which makes 14. Whatever
    // is printed later on the way out is not compared.
    EXPECT_EQ(ReportIn(end.out).substr(0, 14), "a plain text\n\n") << (interpreted ? "interpreted" : "compiled") << "\n"
                                                                   << end.out;
    EXPECT_EQ(end.out.find('#'), std::string::npos) << end.out;
  }
}

TEST(UncaughtExceptionRun, TheGamesHandlerEndsTheProcessWithItsResult) {
  for (bool interpreted : {false, true}) {
    const ChildEnd end = RunGameInChild(interpreted, Ends::Handler);
    if (!end.ran) continue;
    // Both versions of on_unhandled return 9, which neither a plain failure (1) nor a handler
    // without a result (0) would give.
    EXPECT_EQ(end.exitCode, 9) << (interpreted ? "interpreted" : "compiled") << "\n" << end.out;
    EXPECT_EQ(end.out.find("ERROR!!!"), std::string::npos) << end.out;
  }
}

}  // namespace
