// Script errors raised by the value module, through the runtime error reporter.
#pragma once

// Raises a script error with the printf-style message; returns only when errors are suppressed.
void Value_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
