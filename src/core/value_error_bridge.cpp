#include "core/value_error_bridge.h"

#include <stdexcept>

// Until the runtime error reporter is in: a plain exception carrying the message.
void Value_RaiseScriptError(const char* message) {
  throw std::runtime_error(message);
}
