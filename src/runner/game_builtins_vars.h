// The built-in variables over instances, the current room, its views and the game state, handed
// to the built-in variable registration (BuiltinVar_Provide) before it runs.
#pragma once

#include <cstdint>

void Runner_ProvideBuiltinVars();

// The largest side of a run-time font's glyph-cache texture (font_texture_page_size).
extern int32_t FontTexturePageSize;

// Keeps the folder of the game file (up to its last separator) for working_directory; only the
// first call has an effect.
void WorkingDirectory_Init(const char* gameFile);
// Forgets the kept folder, so that the next WorkingDirectory_Init counts again (tests).
void WorkingDirectory_Reset();
