/*
 * Formats each message once, hands it to an optional capture string, then routes it by channel to
 * stdout and one of two files. The trace switch, paths and capture pointer are file-wide state
 * that every RunnerLog call reads.
 */
#include "runner/runner_log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

bool g_traceOn = false;
std::string* g_capture = nullptr;
std::string g_outputFile;
std::string g_debugOutputFile;

void appendToFile(const std::string& path, const char* text) {
  if (path.empty()) return;
  // Opened per line so that a crash never loses what was already logged.
  if (FILE* f = std::fopen(path.c_str(), "a+")) {
    std::fputs(text, f);
    std::fclose(f);
  }
}

}  // namespace

void RunnerLog_SetTraceEnabled(bool on) {
  g_traceOn = on;
}
bool RunnerLog_TraceEnabled() {
  return g_traceOn;
}

void RunnerLog_SetFiles(const std::string& output, const std::string& debugOutput) {
  g_outputFile = output;
  g_debugOutputFile = debugOutput;
}

void RunnerLog_Capture(std::string* sink) {
  // Not owned: the string must outlive its use here, until another sink or null replaces it.
  g_capture = sink;
}

void RunnerLog(RunLog channel, const char* fmt, ...) {
  char small[1024];
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  // The first vsnprintf uses up ap, so a second formatting pass needs its own copy.
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  std::vector<char> big;
  const char* text = small;
  // n leaves out the terminator: 1023 characters still fit, while 1024 take a 1025-byte heap
  // buffer.
  if (n >= static_cast<int>(sizeof small)) {
    big.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, copy);
    text = big.data();
  }
  va_end(copy);
  if (n < 0) return;

  // Runs before the trace switch is tested, so a sink receives Trace text even with tracing off.
  if (g_capture) {
    g_capture->append(channel == RunLog::Trace ? "T:" : channel == RunLog::Debug ? "D:" : "R:");
    g_capture->append(text);
  }
  switch (channel) {
    case RunLog::Trace:
      if (!g_traceOn) return;
      std::fputs(text, stdout);
      appendToFile(g_debugOutputFile, text);
      break;
    case RunLog::Debug:
      std::fputs(text, stdout);
      appendToFile(g_debugOutputFile, text);
      break;
    case RunLog::Release:
      std::fputs(text, stdout);
      appendToFile(g_outputFile, text);
      break;
  }
  std::fflush(stdout);
}
