/*
 * Passes a finished message unchanged to the runtime error reporter.
 */
#include "core/value_error_bridge.h"

#include "core/runtime_error.h"

void Value_RaiseScriptError(const char* message) {
  Runtime_FatalError(message);
}
