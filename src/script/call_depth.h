// Nested script runs on the native stack: a run entered from native code (a built-in running a
// script, compiled code running interpreted code and back) takes native stack that the depth
// count alone cannot bound, so each such entry also checks the stack that is left.
#pragma once

// The script error of a call past the depth limit, with the name of the script it would run.
#define VX_SCRIPT_DEPTH_ERROR "Script recursion depth failure in %s - check for recursion that never ends"

// Whether the running thread's native stack is too low for one more nested script run (with room
// kept for the error's report and the unwinding after it).
bool ScriptDepth_NativeStackLow();
