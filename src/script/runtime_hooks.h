// Installs what lower layers ask of the script runtime: the object model's name lookups, the
// error report's script stack trace and global object, and script lookup for function names.
// Called once at start-up (before the data file loads); other members of the error hooks that
// are already installed are kept.
#pragma once

void ScriptRuntime_InstallHooks();
