// Seam to the runtime error reporter: raises the script error for an already formatted message,
// or returns when errors are suppressed.
#pragma once

void Value_RaiseScriptError(const char* message);
