#include "world/runner_log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/console.h"

namespace {

bool g_traceOn = false;
std::string* g_capture = nullptr;

}  // namespace

void RunnerLog_SetTraceEnabled(bool on) {
  g_traceOn = on;
}
bool RunnerLog_TraceEnabled() {
  return g_traceOn;
}

void RunnerLog_SetFiles(const std::string& output, const std::string& debugOutput) {
  Console_SetOutputFile(output.empty() ? nullptr : output.c_str());
  // The debug-output file also turns the trace console into a copy of the debug console.
  if (!debugOutput.empty()) Console_SetDebugOutputFile(debugOutput.c_str());
}

void RunnerLog_Capture(std::string* sink) {
  g_capture = sink;
}

void RunnerLog(RunLog channel, const char* fmt, ...) {
  char small[1024];
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  std::vector<char> big;
  const char* text = small;
  if (n >= static_cast<int>(sizeof small)) {
    big.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, copy);
    text = big.data();
  }
  va_end(copy);
  if (n < 0) return;

  if (g_capture) {
    g_capture->append(channel == RunLog::Trace ? "T:" : channel == RunLog::Debug ? "D:" : "R:");
    g_capture->append(text);
  }
  tagIConsole* console = channel == RunLog::Trace   ? TraceConsole
                         : channel == RunLog::Debug ? DebugConsole
                                                    : ReleaseConsole;
  // Written as finished text: a message that came from the data file is never a format.
  if (console) console->WriteFormatted(text);
}
