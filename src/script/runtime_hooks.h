// Installs what lower layers ask of the script runtime: the object model's name lookups, the
// error report's script stack trace, global object and exception struct, the uncaught-error
// path's call of the game's handler, script lookup for function names and the object model's
// call of method values.
// Called once at start-up (before the data file loads); other members of the error hooks that
// are already installed are kept.
#pragma once

void ScriptRuntime_InstallHooks();
