// The runner's three log channels. Start-up stages and chunk processing write on the trace
// channel, which stays quiet unless -debugoutput turns it on; user-visible failures go to the
// release channel, diagnostics to the debug channel.
#pragma once

#include <string>

enum class RunLog { Trace, Debug, Release };

void RunnerLog(RunLog channel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

#define RUN_TRACE(...) RunnerLog(RunLog::Trace, __VA_ARGS__)
#define RUN_DEBUG(...) RunnerLog(RunLog::Debug, __VA_ARGS__)
#define RUN_RELEASE(...) RunnerLog(RunLog::Release, __VA_ARGS__)

// Lines go to the process consoles: trace lines to TraceConsole, which discards them unless
// -debugoutput made it a copy of the debug console.
void RunnerLog_SetTraceEnabled(bool on);
bool RunnerLog_TraceEnabled();
// Files that -output (release lines) and -debugoutput (debug and trace lines) append to; empty
// for none.
void RunnerLog_SetFiles(const std::string& output, const std::string& debugOutput);

// Test hook: every line of every channel (trace included, whether enabled or not) is also
// appended here, prefixed by "T:", "D:" or "R:". Null to stop.
void RunnerLog_Capture(std::string* sink);
