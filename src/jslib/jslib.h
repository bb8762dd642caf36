// The script object library: installs its routines in JS_Hooks and builds the standard objects.
#pragma once

// Installs the library's conversions and member hooks in JS_Hooks (start-up, once per process).
void JSLib_Install();
// Builds every standard object and records the library roots; called when the data file's
// header turns ObjectLibraryMode on. Idempotent for a run: a second call rebuilds.
void JS_InitStandardObjects();
// The "resource" object of the global object: one member per named asset holding its index;
// built after the last chunk when ObjectLibraryMode is on.
void JS_InitResourceObject();
// Drops the library roots (game end, tests).
void JSLib_Shutdown();
