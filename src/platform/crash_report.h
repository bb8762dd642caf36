// The crash-report layer: a signal handler (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) on its own
// stack that prints the headless exception report to standard output, writes a text dump with a
// backtrace into the dump folder as "<uuid>.dmp" (a fresh random UUID), and ends the process
// with exit code 1. Only async-signal-safe calls run inside the handler.
#pragma once

#include <cstdint>
#include <string>

struct CrashReportHooks {
  // Lines of the script call stack, newest first; count entries. Null: none.
  const char* const* (*scriptCallStack)(int32_t* count) = nullptr;
  // The name of the compiled code entry that was running, or null.
  const char* (*failingFunction)() = nullptr;
};

// folder: where dumps go ("" writes none); it is created at install. full: the larger dump kind
// (more of the process's state in the text). Installing again replaces the settings.
bool CrashReport_Install(const std::string& folder, bool full, const CrashReportHooks& hooks);
void CrashReport_Uninstall();
// The dump path for a folder and UUID: one separator between them whether or not the folder
// ends in one.
std::string CrashReport_DumpPath(const std::string& folder, const std::string& uuid);
// A random version-4 UUID text (36 characters).
std::string CrashReport_NewUuid();
