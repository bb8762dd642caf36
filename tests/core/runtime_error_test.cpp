/*
 * Checks how a fatal error becomes an exception that carries a message, a longer report, a script
 * name, a line and a stack trace. The fixture installs hooks for asset names, trace frames and the
 * interpreter; the last two read g_frames and g_vm, which a test fills before it raises an error
 * through Catch. The event context, the hooks and the error flags are shared globals, so they are
 * put back after each test. The last test checks the event and key names without the fixture.
 */
#include "core/runtime_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_text.h"

namespace {

// Each of the three name hooks knows one index and returns null for the rest, so a test can also
// see how a report words a missing name.
const char* RoomName(int32_t i) {
  return i == 4 ? "rm_lake" : nullptr;
}
const char* ObjectName(int32_t i) {
  return i == 2 ? "obj_fish" : nullptr;
}
const char* TimelineName(int32_t i) {
  return i == 1 ? "tl_intro" : nullptr;
}

struct Frame {
  const char* name;
  int32_t line;
};
std::vector<Frame> g_frames;
// Null means that no interpreter code is running. Otherwise it points at a local of the test, so
// it must not outlive that test.
InterpreterErrorInfo* g_vm = nullptr;

class RuntimeErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RuntimeErrorHooks h;
    h.roomName = RoomName;
    h.objectName = ObjectName;
    h.timelineName = TimelineName;
    // The walk goes from the innermost frame outwards and stops as soon as the visitor returns
    // false.
    h.forEachTraceFrame = [](bool (*visit)(void*, const char*, int32_t), void* ctx) {
      for (const Frame& f : g_frames)
        if (!visit(ctx, f.name, f.line)) return;
    };
    h.interpreter = [](InterpreterErrorInfo* out) {
      if (g_vm == nullptr) return false;
      *out = *g_vm;
      return true;
    };
    RuntimeError_SetHooks(h);
    CurrentEventContext = EventContext{};
    g_frames.clear();
    g_vm = nullptr;
  }
  void TearDown() override {
    RuntimeError_SetHooks(RuntimeErrorHooks{});
    CurrentEventContext = EventContext{};
    // If this stayed true, errors in later tests would return quietly instead of throwing.
    ErrorsSuppressed = false;
    ErrorPending = false;
    g_frames.clear();
    g_vm = nullptr;
  }

  // The message goes in as the only argument, in the place of a format, which the test on format
  // characters depends on. If nothing is thrown, the failure is recorded and an empty exception
  // lets the test go on.
  static VXARSException Catch(const char* message) {
    try {
      Runtime_FatalError(message);
    } catch (const VXARSException& e) {
      return e;
    }
    ADD_FAILURE() << "no exception";
    return VXARSException();
  }
};

TEST_F(RuntimeErrorTest, ReportByContext) {
  struct Case {
    EventContext ctx;
    const char* want;
  };
  EventContext roomCode;
  roomCode.kind = EventContext::kRoomCreationCode;
  roomCode.roomIndex = 4;
  EventContext vertex;
  vertex.kind = EventContext::kShaderCompilation;
  vertex.shaderName = "sh_water";
  EventContext fragment = vertex;
  fragment.fragmentStage = true;
  EventContext moment;
  moment.kind = EventContext::kTimelineMoment;
  moment.subKind = 30;
  // For a timeline moment objectIndex holds the timeline, so 1 finds tl_intro, and subKind holds
  // the time step.
  moment.objectIndex = 1;
  moment.actionNumber = 0;
  EventContext alarm;
  alarm.kind = 2;
  alarm.subKind = 3;
  alarm.objectIndex = 2;
  // Action numbers count from 0 here and from 1 in the report, so 1 is printed as 2.
  alarm.actionNumber = 1;
  EventContext unknownObject;
  unknownObject.kind = 7;
  unknownObject.subKind = 62;
  unknownObject.objectIndex = 99;
  // The room and shader reports end with a line break after the message; the event reports do not.
  const Case cases[] = {
      {roomCode, "FATAL ERROR in Room Creation Code for room rm_lake\n\n\nboom\n"},
      {vertex, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_water\n\n\nboom\n"},
      {fragment, "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_water\n\n\nboom\n"},
      {moment, "ERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\nboom"},
      {alarm, "ERROR in\naction number 2\nof Alarm Event for alarm 3\nfor object obj_fish:\n\n\nboom"},
      {unknownObject, "ERROR in\naction number 1\nof Async Event: HTTP\nfor object <undefined>:\n\n\nboom"},
  };
  for (const Case& c : cases) {
    CurrentEventContext = c.ctx;
    VXARSException e = Catch("boom");
    EXPECT_EQ(e.longMessage, c.want);
    EXPECT_EQ(e.message, "boom");
    // The same text can be had without raising an error.
    EXPECT_EQ(RuntimeError_ReportText("boom"), c.want);
  }
}

// A handler run writes only the running event: the report names it while it runs deeper than
// where the context last named what runs, and the context's own names otherwise.
TEST_F(RuntimeErrorTest, ReportNamesTheRunningEventWhenItRunsDeeperThanTheContextNamed) {
  struct Case {
    const char* what;
    RunningEvent running;
    int32_t kind, namedDepth;
    const char* want;
  };
  // A RunningEvent gives kind, sub-kind, object index and depth. At depth 1 with namedDepth 0 the
  // handler is deeper, so the report names its Step event and obj_fish. At depth 2 with namedDepth
  // 2 it is not deeper, so the room creation code stands.
  const Case cases[] = {
      {"no handler runs", RunningEvent{}, 2, 0, "of Alarm Event for alarm 0\nfor object <undefined>"},
      {"a handler runs", RunningEvent{3, 0, 2, 1}, 2, 0, "of  Step Event0\nfor object obj_fish"},
      {"nested handler", RunningEvent{7, 10, 2, 3}, 2, 1, "of Other Event: User Defined 0\nfor object obj_fish"},
      {"named inside the handler", RunningEvent{3, 0, 2, 2}, EventContext::kRoomCreationCode, 2,
       "FATAL ERROR in Room Creation Code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentEvent = c.running;
    CurrentEventContext = EventContext{};
    CurrentEventContext.kind = c.kind;
    // Object 1 has no name, so obj_fish in a report can only come from the running event.
    CurrentEventContext.objectIndex = 1;
    CurrentEventContext.namedDepth = c.namedDepth;
    EXPECT_NE(Catch("boom").longMessage.find(c.want), std::string::npos) << Catch("boom").longMessage;
  }
  CurrentEvent = RunningEvent{};
  // Naming at a depth pins the names there; the handler it names after returns sees its own.
  CurrentEvent.depth = 4;
  // Name takes the depth from CurrentEvent, here 4, so only a handler at depth 5 or more overrides
  // these names.
  CurrentEventContext.Name(EventContext::kTimelineMoment, 30, 1);
  EXPECT_EQ(CurrentEventContext.namedDepth, 4);
  EXPECT_EQ(RuntimeError_Context().kind, EventContext::kTimelineMoment);
  CurrentEvent = RunningEvent{3, 0, 2, 5};
  EXPECT_EQ(RuntimeError_Context().kind, 3);
  EXPECT_EQ(RuntimeError_Context().namedDepth, 5);
  // The fixture does not reset CurrentEvent, so the test clears it before the next one runs.
  CurrentEvent = RunningEvent{};
}

TEST_F(RuntimeErrorTest, MessageIsNeverAFormat) {
  // Read as a format, this text would fetch arguments that were never passed, and %n would even
  // write through one.
  VXARSException e = Catch("%s%n%d");
  EXPECT_EQ(e.message, "%s%n%d");
  try {
    Runtime_FatalErrorText("%s%n");
    FAIL();
  } catch (const VXARSException& x) {
    EXPECT_EQ(x.message, "%s%n");
  }
  try {
    Runtime_FatalError("index %d of %s", 7, "%n");
    FAIL();
  } catch (const VXARSException& x) {
    // A percent sign inside an argument is plain text and is not expanded a second time.
    EXPECT_EQ(x.message, "index 7 of %n");
  }
}

TEST_F(RuntimeErrorTest, MessageIsCutAt1023Bytes) {
  std::string big(3000, 'm');
  VXARSException e = Catch(big.c_str());
  EXPECT_EQ(e.message.size(), 1023u);
  try {
    Runtime_FatalError("%s!", big.c_str());
    FAIL();
  } catch (const VXARSException& x) {
    // The cut applies to the formatted text: of its 3001 bytes the first 1023 stay, and the
    // exclamation mark is lost.
    EXPECT_EQ(x.message, std::string(1023, 'm'));
  }
  // A cut never splits a UTF-8 sequence.
  std::string wide = std::string(1022, 'a') + "\xC3\xA9";
  // The text has 1024 bytes and ends in a two-byte character. Cutting at 1023 would keep half of
  // it, so the cut moves back to 1022.
  EXPECT_EQ(Catch(wide.c_str()).message, std::string(1022, 'a'));
}

TEST_F(RuntimeErrorTest, ReportIsCutAt32767Bytes) {
  std::string big(40000, 'r');
  // The limit holds for the report as a whole, with its heading, and not just for the message.
  EXPECT_EQ(RuntimeError_ReportText(big.c_str()).size(), 32767u);
}

TEST_F(RuntimeErrorTest, SuppressedErrorsOnlySetPending) {
  ErrorsSuppressed = true;
  // With errors suppressed the call returns to its caller, so code after a fatal error does run in
  // this mode.
  EXPECT_NO_THROW(Runtime_FatalError("quiet"));
  EXPECT_NO_THROW(Runtime_FatalError("quiet %d", 1));
  EXPECT_NO_THROW(Runtime_FatalErrorText("quiet"));
  EXPECT_TRUE(ErrorPending);
  ErrorsSuppressed = false;
  // A pending flag left from before does not stop the next error from being thrown.
  EXPECT_THROW(Runtime_FatalError("loud"), VXARSException);
}

TEST_F(RuntimeErrorTest, StackTraceAndScriptName) {
  g_frames = {{"ars_Script_cast", 12}, {"ars_Object_obj_rod_Step_0", -1}};
  VXARSException e = Catch("bad");
  EXPECT_EQ(e.script, "ars_Script_cast");
  EXPECT_EQ(e.line, 0);
  // A frame with line -1 is listed by name alone.
  EXPECT_EQ(e.stacktrace,
            (std::vector<std::string>{"ars_Script_cast (line 12)", "ars_Object_obj_rod_Step_0"}));
  g_frames.clear();
  EXPECT_EQ(Catch("bad").script, "unknown");
  EXPECT_TRUE(Catch("bad").stacktrace.empty());
}

TEST_F(RuntimeErrorTest, InterpreterCodeAddsWhereAndActionNumber) {
  InterpreterErrorInfo vm;
  // The number at the end of the code name becomes the action number in the report, here 7. The
  // name used further down has none, so the report falls back to action number 1.
  vm.codeName = "ars_Object_obj_fish_Step_7";
  vm.hasDebugInfo = true;
  vm.line = 33;
  vm.lineText = "x = y;";
  g_vm = &vm;
  CurrentEventContext.kind = 3;
  CurrentEventContext.objectIndex = 2;
  VXARSException e = Catch("oops");
  EXPECT_EQ(e.longMessage,
            "ERROR in\naction number 7\nof  Step Event0\nfor object obj_fish:\n\n\noops\n at "
            "ars_Object_obj_fish_Step_7 (line 33) - x = y;\n");
  EXPECT_EQ(e.script, "ars_Object_obj_fish_Step_7");
  EXPECT_EQ(e.line, 33);
  // Without debug info the location shrinks to the bare code name, with no line number or source
  // text.
  vm.hasDebugInfo = false;
  vm.codeName = "ars_Script_x";
  e = Catch("oops");
  EXPECT_EQ(e.longMessage,
            "ERROR in\naction number 1\nof  Step Event0\nfor object obj_fish:\n\n\noops\nat ars_Script_x\n");
}

TEST_F(RuntimeErrorTest, ExceptionFactoryBuildsTheScriptValue) {
  // Starting from the installed hooks keeps the frame hook in place, which the factory's stack
  // arguments need.
  RuntimeErrorHooks h = RuntimeError_Hooks();
  // The hook lambda captures nothing, so it reports through statics. They are reset because they
  // would keep their values if the test ran again in the same process.
  static int calls;
  static std::vector<std::string> seen;
  calls = 0;
  seen.clear();
  h.makeScriptException = [](RValue* out, VXObjectBase*, VXObjectBase*, const char* message,
                             const char* longMessage, const char* script, int32_t line,
                             const char* const* stack, int32_t count) {
    ++calls;
    seen = {message, script, std::to_string(line), std::to_string(count)};
    for (int32_t i = 0; i < count; ++i) seen.push_back(stack[i]);
    out->kind = VALUE_OBJECT;
    out->ptr = nullptr;
  };
  RuntimeError_SetHooks(h);
  g_frames = {{"f", 3}};
  VXARSException e = Catch("m");
  EXPECT_EQ(calls, 1);
  // The list holds the message, script, line and frame count, then the frames. The line is 0
  // although the frame says 3, because no interpreter is running.
  EXPECT_EQ(seen, (std::vector<std::string>{"m", "f", "0", "1", "f (line 3)"}));
  EXPECT_EQ(e.value.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
}

TEST(ErrorTextTest, Names) {
  // Formatted names share a buffer: each is copied before the next call.
  struct Case {
    std::string got;
    const char* want;
  };
  // User-defined events start at 10, so 25 is number 15, the last one, and 26 has no name.
  const Case cases[] = {
      {ErrorText_KeyName(65), "A-key"},
      {ErrorText_KeyName(97), "Keypad-1"},
      {ErrorText_KeyName(115), "F4"},
      {ErrorText_KeyName(47), "<unknown>"},
      {ErrorText_KeyName(13), "<Enter>"},
      {ErrorText_MouseEventName(23), "Joystick 1 Button 3"},
      {ErrorText_MouseEventName(43), "Joystick 2 Button 8"},
      {ErrorText_MouseEventName(58), "Glob Middle Released"},
      {ErrorText_MouseEventName(35), "<unknown>"},
      {ErrorText_OtherEventName(25), "User Defined 15"},
      {ErrorText_OtherEventName(57), "Boundary View 7"},
      {ErrorText_OtherEventName(26), "<unknown>"},
      {ErrorText_AsyncEventName(65), "<unknown>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_STREQ(ErrorText_EventName(7, 62), "Async Event: HTTP");
  EXPECT_STREQ(ErrorText_EventName(7, 10), "Other Event: User Defined 0");
  EXPECT_STREQ(ErrorText_EventName(12, 0), "<Unknown Event>");
  EXPECT_STREQ(ErrorText_EventName(9, 32), "Key Press Event for <Space> Key");
  // The leading space and the missing one before the number belong to the text, and the reports
  // above contain the same form.
  EXPECT_STREQ(ErrorText_EventName(3, 1), " Step Event1");
  EXPECT_STREQ(ErrorText_EventName(4, 5), " Step Event<undefined>");
  EXPECT_STREQ(ErrorText_EventName(14, 0), "PreCreate Event");
}

}  // namespace
