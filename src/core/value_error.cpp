/*
 * Formats a printf-style message on the stack and hands it to the bridge that raises the script
 * error.
 */
#include "core/value_error.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/value_error_bridge.h"

void Value_Error(const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 1023 characters and stay terminated.
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  Value_RaiseScriptError(message);
}
