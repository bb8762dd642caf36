// The script object library: installs its routines in JS_Hooks and builds the standard objects.
#pragma once

// Installs the library's conversions and member hooks in JS_Hooks (start-up, once per process).
void JSLib_Install();
// Builds every standard object and records the library roots; called when the data file's
// header turns ObjectLibraryMode on. Idempotent for a run: a second call rebuilds.
void JS_InitStandardObjects();
// Drops the library roots (game end, tests).
void JSLib_Shutdown();
