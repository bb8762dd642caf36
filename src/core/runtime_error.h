// Script errors. A script error ends the running script code: Runtime_FatalError formats the
// message, RuntimeError_ComposeReport builds the report for what was running (object and
// event, room creation code, shader compilation, timeline moment) and throws it as a
// VXARSException, which travels to where script code was entered.
//
// Names of rooms, objects and timelines, the script stack trace, the interpreter's state and
// the script-visible exception struct all live in higher areas; they reach the report through
// RuntimeErrorHooks, which those areas fill at start-up. Unfilled hooks give "<undefined>"
// names, no stack and no script value.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "core/support_printf.h"
#include "core/value_ops.h"

// While set, a script error only sets ErrorPending. Callers that probe something that may
// fail save both flags, set ErrorsSuppressed, act, read ErrorPending and restore both.
extern bool ErrorsSuppressed;
extern bool ErrorPending;

// The running event (event_type, event_number, event_object) and the count of handlers running,
// nested ones included. Aligned so that the two 8-byte halves a handler run saves never straddle
// a cache line.
struct alignas(16) RunningEvent {
  int32_t kind = -1;
  int32_t subKind = -1;
  int32_t object = -1;
  int32_t depth = 0;
};
inline RunningEvent CurrentEvent;

// What code runs, for error reports. kind is the running event kind, or one of the special
// kinds below; for a timeline subKind is the time step and objectIndex the timeline index.
// kind, subKind and objectIndex name what runs only while no handler runs deeper than namedDepth:
// a handler run does not write them, the report reads the running event instead, so that
// dispatching a handler keeps its state in one place.
struct EventContext {
  static constexpr int32_t kRoomCreationCode = -2;
  static constexpr int32_t kShaderCompilation = -1;
  static constexpr int32_t kTimelineMoment = 100000;

  int32_t kind = 0;
  int32_t subKind = 0;
  int32_t objectIndex = 0;
  int32_t roomIndex = 0;
  int32_t actionNumber = 0;  // the running action's number minus one; reports add 1
  int32_t namedDepth = 0;    // CurrentEvent.depth when kind, subKind and objectIndex were named
  bool fragmentStage = false;
  const char* shaderName = nullptr;

  // Names what runs at the current depth.
  void Name(int32_t k, int32_t sub, int32_t object) {
    kind = k;
    subKind = sub;
    objectIndex = object;
    namedDepth = CurrentEvent.depth;
  }
};
extern EventContext CurrentEventContext;

// The error context with its event fields naming what runs now (named at the current depth).
inline EventContext RuntimeError_Context() {
  EventContext c = CurrentEventContext;
  if (CurrentEvent.depth > c.namedDepth) c.Name(CurrentEvent.kind, CurrentEvent.subKind, CurrentEvent.object);
  return c;
}

// The script error. value is the script-visible struct of class "VXARSException" (members
// "message", "longMessage", "script", "line", "stacktrace") when the exception factory hook is
// installed, else undefined; the C++ fields carry the same data either way.
class VXARSException : public std::exception {
 public:
  std::string message;
  std::string longMessage;
  std::string script;
  int32_t line = 0;
  std::vector<std::string> stacktrace;
  VXObjectBase* self = nullptr;
  VXObjectBase* other = nullptr;
  RValue value{};

  // The exception owns its reference to value: copies add one, destruction drops it.
  VXARSException() { value.kind = VALUE_UNDEFINED; }
  VXARSException(const VXARSException& o)
      : std::exception(o),
        message(o.message),
        longMessage(o.longMessage),
        script(o.script),
        line(o.line),
        stacktrace(o.stacktrace),
        self(o.self),
        other(o.other) {
    RValueOp_CopyInit(&value, &o.value);
  }
  VXARSException& operator=(const VXARSException& o) {
    if (this == &o) return *this;
    message = o.message;
    longMessage = o.longMessage;
    script = o.script;
    line = o.line;
    stacktrace = o.stacktrace;
    self = o.self;
    other = o.other;
    RValue copy;
    RValueOp_CopyInit(&copy, &o.value);
    RValue_Release(&value);
    value = copy;
    return *this;
  }
  ~VXARSException() override { RValue_Release(&value); }
  const char* what() const noexcept override { return longMessage.c_str(); }
};

// What the bytecode interpreter is running, when it runs anything.
struct InterpreterErrorInfo {
  const char* codeName = nullptr;
  VXObjectBase* self = nullptr;
  VXObjectBase* other = nullptr;
  bool hasDebugInfo = false;
  int32_t line = 0;
  const char* lineText = nullptr;
};

struct RuntimeErrorHooks {
  const char* (*roomName)(int32_t room) = nullptr;
  const char* (*objectName)(int32_t object) = nullptr;
  const char* (*timelineName)(int32_t timeline) = nullptr;
  // Visits the script stack trace innermost first; stop when visit answers false.
  void (*forEachTraceFrame)(bool (*visit)(void* ctx, const char* name, int32_t line), void* ctx) = nullptr;
  // Fills info and answers true while interpreter code runs.
  bool (*interpreter)(InterpreterErrorInfo* info) = nullptr;
  VXObjectBase* (*globalObject)() = nullptr;
  // Builds the script-visible exception struct into out.
  void (*makeScriptException)(RValue* out, VXObjectBase* self, VXObjectBase* other, const char* message,
                              const char* longMessage, const char* script, int32_t line,
                              const char* const* stackLines, int32_t stackLineCount) = nullptr;
};

// Replaces the hooks; unset members keep their defaults.
void RuntimeError_SetHooks(const RuntimeErrorHooks& hooks);
const RuntimeErrorHooks& RuntimeError_Hooks();

// Raises a script error. With one text the text is the message as it stands (never a format);
// with values it is printf-formatted into at most 1024 bytes. Returns only when errors are
// suppressed (after setting ErrorPending).
// (A message written "100%" needs no doubling.)
void Runtime_FatalError(const char* text);
void Runtime_FatalErrorPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
template <class First, class... Rest>
void Runtime_FatalError(const char* format, First first, Rest... rest) {
  static_assert(kPrintfArguments<First, Rest...>, "error values must be printf values");
  Runtime_FatalErrorPrintf(format, first, rest...);
}
void Runtime_FatalErrorText(const char* text);

// Builds the report for message and throws it as a VXARSException.
[[noreturn]] void RuntimeError_ComposeReport(const char* message);

// The report text alone, as ComposeReport builds it from CurrentEventContext (cut at 32767
// bytes).
std::string RuntimeError_ReportText(const char* message);
