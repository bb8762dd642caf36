/*
 * Forwards whole-file reads, writes and existence tests to the LoadSave functions, turning a null
 * name into false before the call. The two combined readers first ask which area has the file and
 * then read from that area alone, so a failed read does not fall back to the other one.
 */
#include "data/data_files.h"

#include "platform/sandbox.h"

void DataFile_SetBundleRoot(const std::string& folder) {
  Sandbox_SetRoots(folder, "");
}

bool DataFile_SaveExists(const char* name) {
  return name && LoadSave_SaveFileExists(name);
}

bool DataFile_ReadSave(const char* name, std::string* out) {
  return name && LoadSave_ReadSaveFile(name, out);
}

bool DataFile_WriteSave(const char* name, const void* data, size_t size) {
  return name && LoadSave_WriteSaveFile(name, data, size);
}

bool DataFile_BundleExists(const char* name) {
  return name && LoadSave_BundleFileExists(name);
}

bool DataFile_ReadBundle(const char* name, std::string* out) {
  return name && LoadSave_ReadBundleFile(name, out);
}

// The limit goes to whichever area is read; ReadBundleFirst passes none.
bool DataFile_Read(const char* name, std::string* out, size_t limit) {
  if (DataFile_SaveExists(name)) return LoadSave_ReadSaveFile(name, out, limit);
  if (DataFile_BundleExists(name)) return LoadSave_ReadBundleFile(name, out, limit);
  return false;
}

bool DataFile_ReadBundleFirst(const char* name, std::string* out) {
  if (DataFile_BundleExists(name)) return DataFile_ReadBundle(name, out);
  if (DataFile_SaveExists(name)) return DataFile_ReadSave(name, out);
  return false;
}
