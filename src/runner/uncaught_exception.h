// The end of a script exception that nothing caught: the game's unhandled-exception handler, or
// the aborting report of the exception's text; either way the process ends. Every path that ends
// the process on an uncaught script error (start-up, frame and shutdown stages, compiled or
// interpreted code) comes here.
#pragma once

#include <cstdint>
#include <string>

#include "core/rvalue.h"

// What ReportUncaughtException ends with: the runner's stage guard shuts the game down and
// the process ends with this exit code (also left in Runner_ExitCode).
struct UncaughtExceptionExit {
  int32_t code;
};

// The report's text for an exception value: for a struct of class "VXARSException" a ruler of 92
// '#' and a line end, its "longMessage", the ruler again, then each "stacktrace" line with a line
// end; for any other value its text form and a line end.
std::string UncaughtException_Text(const RValue& exception);

// A script exception that nothing caught. When the game's unhandled-exception handler is
// callable it runs with the exception (self and other the global object, result starting as 1),
// errors are suppressed from then on and its result as int32 is the exit code; otherwise (also
// when the handler itself fails) the text above is shown as an aborting error and the exit code
// is 1. Ends by throwing UncaughtExceptionExit.
[[noreturn]] void ReportUncaughtException(const RValue& exception);
