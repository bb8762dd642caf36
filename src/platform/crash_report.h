// The crash-report layer: a signal handler (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) on its own
// stack that prints the headless exception report to standard output, writes a text dump with a
// backtrace into the dump folder as "<uuid>.dmp" (a fresh random UUID), and ends the process
// with exit code 1. Only async-signal-safe calls run inside the handler.
#pragma once

#include <cstdint>
#include <string>

// Both run inside the signal handler: they only read memory, never allocate or lock.
struct CrashReportHooks {
  // Frame `depth` of the script call stack (0 the innermost): its name and line (-1 for none);
  // false past the outermost frame. Null: no stack.
  bool (*scriptFrame)(int32_t depth, const char** name, int32_t* line) = nullptr;
  // The name of the compiled code entry that was running, or null.
  const char* (*failingFunction)() = nullptr;
};

// folder: where dumps go ("" writes none); it is created when a dump is written. full: the
// larger dump kind (more of the process's state in the text). Installing again replaces the
// settings.
bool CrashReport_Install(const std::string& folder, bool full, const CrashReportHooks& hooks);
// Dumps going to folder from go to folder to instead (the save area once the game is named).
void CrashReport_MoveFolder(const std::string& from, const std::string& to);
void CrashReport_Uninstall();
// The dump path for a folder and UUID: one separator between them whether or not the folder
// ends in one.
std::string CrashReport_DumpPath(const std::string& folder, const std::string& uuid);
// A random version-4 UUID text (36 characters).
std::string CrashReport_NewUuid();
