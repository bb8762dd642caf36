// Whole-file access for buffers and secure maps through the file sandbox (platform/sandbox.h):
// writes go to the save area, reads look in the save area first and then in the read-only program
// bundle. Names that the sandbox refuses read and write nothing.
#pragma once

#include <cstddef>
#include <string>

bool DataFile_SaveExists(const char* name);
bool DataFile_ReadSave(const char* name, std::string* out);
bool DataFile_WriteSave(const char* name, const void* data, size_t size);
bool DataFile_BundleExists(const char* name);
bool DataFile_ReadBundle(const char* name, std::string* out);
// Save area first, then bundle; a file of more than limit bytes is refused before it is read.
bool DataFile_Read(const char* name, std::string* out, size_t limit);
// Bundle first, then save area (the secure map loader's order).
bool DataFile_ReadBundleFirst(const char* name, std::string* out);
// The folder of the game data file (the bundle); empty means no bundle. Sets the sandbox's roots.
void DataFile_SetBundleRoot(const std::string& folder);
