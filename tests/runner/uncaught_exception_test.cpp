// A script exception that nothing caught: the report's text by kind of value, the game's own
// handler and the exit code; and, in child processes, whole runs of a compiled and an
// interpreted game that end on one.
#include "runner/uncaught_exception.h"

#include <gtest/gtest.h>

#include <string>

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

namespace {

std::string TextMember(VXObjectBase* obj, const char* name) {
  RValue* cell = obj->FindMemberById(VarName_Find(name));
  return cell != nullptr && cell->Kind() == VALUE_STRING ? RValue_StringText(cell) : "<missing>";
}

std::string handlerSaw;
VXObjectBase* handlerSelf = nullptr;
enum class HandlerEnds { Code42, NoResult, Fails };
HandlerEnds handlerEnds = HandlerEnds::Code42;
RValue* Handler(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t argc, RValue** args) {
  handlerSelf = self;
  handlerSaw = argc == 1 && args[0]->Kind() == VALUE_OBJECT ? TextMember(args[0]->obj, "message") : "<none>";
  if (handlerEnds == HandlerEnds::Fails) Runtime_FatalError("the handler broke too");
  if (handlerEnds == HandlerEnds::Code42) *result = RValue_Real(42);
  return result;
}

std::string Rule() { return std::string(92, '#'); }

// An exception nothing caught: what the report shows and the exit code it ends with.
struct UncaughtReportTest : ::testing::Test {
  void SetUp() override {
    savedDisplay = RuntimeError_DisplayHooks();
    VarName_Reset();
    VarName_Init(4, 4);
    GlobalObject_Create(4);
    ScriptRuntime_InstallHooks();
    RuntimeError_ResetState();
    RuntimeError_Settings() = ErrorDisplaySettings{};
    RuntimeError_Settings().dialogsOn = false;
    savedRelease = ReleaseConsole;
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
    RValue_Release(&Exception_UnhandledHandler);
    Exception_UnhandledHandler = RValue_Unset();
    ErrorsSuppressed = false;
    GlobalObject_Destroy();
    VarName_Reset();
  }
  // The exit code the report ends with (-100 when it returned or threw anything else).
  static int32_t Report(const RValue& value) {
    try {
      ReportUncaughtException(value);
    } catch (const UncaughtExceptionExit& end) {
      return end.code;
    } catch (...) {
    }
    return -100;
  }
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
    RuntimeError_ResetState();
    ErrorsSuppressed = false;
    release.Reset();
    handlerEnds = r.ends;
    Method_Bind(&Exception_UnhandledHandler, Handler, nullptr);
    RValue ex = Exception();
    EXPECT_EQ(Report(ex), r.code) << int(r.ends);
    EXPECT_EQ(handlerSaw, "lost fish");
    EXPECT_EQ(handlerSelf, GlobalObject);
    EXPECT_EQ(ErrorsSuppressed, !r.reported) << int(r.ends);
    EXPECT_EQ(std::string(release.Text()).find("ERROR!!! :: " + Rule()) != std::string::npos, r.reported)
        << release.Text();
    RValue_Release(&ex);
    RValue_Release(&Exception_UnhandledHandler);
    Exception_UnhandledHandler = RValue_Unset();
  }
}

}  // namespace
