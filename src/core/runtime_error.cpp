#include "core/runtime_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error_text.h"

bool ErrorsSuppressed = false;
bool ErrorPending = false;
EventContext CurrentEventContext;

namespace {

constexpr size_t kMessageLimit = 1024;
constexpr size_t kReportLimit = 32767;

RuntimeErrorHooks g_hooks;

const char* OrUndefined(const char* name) {
  return name ? name : "<undefined>";
}

const char* NameOf(const char* (*hook)(int32_t), int32_t index) {
  return OrUndefined(hook ? hook(index) : nullptr);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n));
    vsnprintf(out.data(), out.size() + 1, format, again);
  }
  va_end(again);
  return out;
}

// Cuts at a byte limit without splitting a UTF-8 sequence.
void CutUtf8(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

struct TraceFrame {
  std::string name;
  int32_t line;
};

std::vector<TraceFrame> CollectTrace() {
  std::vector<TraceFrame> frames;
  if (g_hooks.forEachTraceFrame == nullptr) return frames;
  g_hooks.forEachTraceFrame(
      [](void* ctx, const char* name, int32_t line) {
        static_cast<std::vector<TraceFrame>*>(ctx)->push_back({name ? name : "", line});
        return true;
      },
      &frames);
  return frames;
}

// The trailing digits of a compiled object-event name give its action number.
bool ActionFromCodeName(const char* name, int32_t* action) {
  if (name == nullptr || strncmp(name, "ars_Object", 10) != 0) return false;
  size_t len = strlen(name);
  size_t start = len;
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  if (start == len) return false;
  *action = static_cast<int32_t>(strtol(name + start, nullptr, 10));
  return true;
}

std::string ComposeReport(const char* message, int32_t action) {
  const EventContext ctx = RuntimeError_Context();
  if (message == nullptr) message = "";
  std::string report;
  switch (ctx.kind) {
    case EventContext::kRoomCreationCode:
      report = Format("%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                      NameOf(g_hooks.roomName, ctx.roomIndex), message);
      break;
    case EventContext::kShaderCompilation:
      report = Format("%s%s\n\n\n%s\n",
                      ctx.fragmentStage ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                        : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                      ctx.shaderName ? ctx.shaderName : "", message);
      break;
    case EventContext::kTimelineMoment:
      report = Format("%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", "", action,
                      ctx.subKind, NameOf(g_hooks.timelineName, ctx.objectIndex), message);
      break;
    default:
      report = Format("%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", "", action,
                      ErrorText_EventName(ctx.kind, ctx.subKind), NameOf(g_hooks.objectName, ctx.objectIndex),
                      message);
      break;
  }
  CutUtf8(report, kReportLimit);
  return report;
}

void Raise(const char* message) {
  RuntimeError_ComposeReport(message);
}

}  // namespace

void RuntimeError_SetHooks(const RuntimeErrorHooks& hooks) {
  g_hooks = hooks;
}

const RuntimeErrorHooks& RuntimeError_Hooks() {
  return g_hooks;
}

std::string RuntimeError_ReportText(const char* message) {
  return ComposeReport(message, CurrentEventContext.actionNumber + 1);
}

void RuntimeError_ComposeReport(const char* message) {
  if (message == nullptr) message = "";
  InterpreterErrorInfo vm;
  const bool vmRunning = g_hooks.interpreter != nullptr && g_hooks.interpreter(&vm);

  std::vector<TraceFrame> frames = CollectTrace();
  int32_t action = CurrentEventContext.actionNumber + 1;
  if (vmRunning) ActionFromCodeName(vm.codeName, &action);

  VXARSException ex;
  ex.message = message;
  for (const TraceFrame& f : frames) {
    ex.stacktrace.push_back(f.line >= 0 ? Format("%s (line %d)", f.name.c_str(), f.line) : f.name);
  }

  std::string report = ComposeReport(message, action);
  ex.longMessage = report;
  if (vmRunning) {
    const char* name = vm.codeName ? vm.codeName : "";
    if (vm.hasDebugInfo) {
      ex.longMessage += Format("\n at %s (line %d) - %s\n", name, vm.line, vm.lineText ? vm.lineText : "");
    } else {
      ex.longMessage += Format("\nat %s\n", name);
    }
  }

  if (!frames.empty()) {
    ex.script = frames.front().name;
  } else if (vmRunning && vm.codeName != nullptr) {
    ex.script = vm.codeName;
  } else {
    ex.script = "unknown";
  }
  ex.line = vmRunning ? vm.line : 0;

  VXObjectBase* global = g_hooks.globalObject ? g_hooks.globalObject() : nullptr;
  ex.self = vmRunning ? vm.self : global;
  ex.other = vmRunning ? vm.other : global;

  if (g_hooks.makeScriptException != nullptr) {
    std::vector<const char*> lines;
    lines.reserve(ex.stacktrace.size());
    for (const std::string& s : ex.stacktrace) lines.push_back(s.c_str());
    g_hooks.makeScriptException(&ex.value, ex.self, ex.other, ex.message.c_str(), ex.longMessage.c_str(),
                                ex.script.c_str(), ex.line, lines.data(), static_cast<int32_t>(lines.size()));
  }
  throw ex;
}

void Runtime_FatalError(const char* text) {
  if (ErrorsSuppressed) {
    ErrorPending = true;
    return;
  }
  std::string message = text ? text : "";
  CutUtf8(message, kMessageLimit - 1);
  Raise(message.c_str());
}

void Runtime_FatalErrorPrintf(const char* format, ...) {
  if (ErrorsSuppressed) {
    ErrorPending = true;
    return;
  }
  char message[kMessageLimit];
  message[0] = '\0';
  int n = 0;
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    n = vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (n < 0) message[0] = '\0';
  }
  if (n >= static_cast<int>(sizeof message)) {
    std::string cut = message;
    CutUtf8(cut, sizeof message - 1);
    Raise(cut.c_str());
  }
  Raise(message);
}

void Runtime_FatalErrorText(const char* text) {
  Runtime_FatalError(text);
}
