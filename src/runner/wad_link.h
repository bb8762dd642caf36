// Where loading the data file meets the script runtime: the link of the compiled code, the
// variable names, the global object, the scripts and constants.
#pragma once

#include <cstdint>

void WadLink_CompiledCodeLink();
// Sets the script runtime's switches from the header and the command line.
void WadLink_SetRuntimeFlags();
void WadLink_BeforeChunks();
void WadLink_AfterChunks();
void WadLink_ReadScripts(uint32_t body, uint32_t length);
void WadLink_ReadTags(uint32_t body, uint32_t length);
void WadLink_ReadAudioGroups(uint32_t body, uint32_t length);
bool WadLink_PrepareConstants();
bool WadLink_PrepareScripts();
void WadLink_Free();
