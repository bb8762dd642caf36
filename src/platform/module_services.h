// Plain services of the program module: the executable's own path, printf-style writers to
// standard output, and the run-time-check exit.
#pragma once

#include <cstdint>
#include <string>

// The full path of the running executable (cached; empty when it cannot be read).
const std::string& GetExecutablePath();
// The folder of the executable, ending in '/' (empty when the path is unknown).
std::string Module_ExecutableFolder();
// printf to standard output; the wide form takes the platform's wide-character format and writes
// UTF-8. Both flush.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrintfW(const wchar_t* format, ...);
// Prints "Error type %d at %s line %d in %s" to standard output and ends the process with code 1.
[[noreturn]] void FatalErrorExit(int32_t errorType, const char* sourceFile, int32_t line, const char* module);
