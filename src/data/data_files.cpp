#include "data/data_files.h"

#include <sys/stat.h>

#include "platform/save_area.h"

namespace {

std::string g_bundleRoot;

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool BundlePath(const char* name, std::string* out) {
  if (!name || g_bundleRoot.empty() || !SaveArea_IsContainedName(name)) return false;
  *out = g_bundleRoot;
  if (out->back() != '/') out->push_back('/');
  for (const char* p = name; *p; ++p) out->push_back(*p == '\\' ? '/' : *p);
  return true;
}

}  // namespace

void DataFile_SetBundleRoot(const std::string& folder) {
  g_bundleRoot = folder;
}

bool DataFile_SaveExists(const char* name) {
  std::string path;
  return name && SaveArea_MapPath(name, &path) && IsFile(path);
}

bool DataFile_ReadSave(const char* name, std::string* out) {
  std::string path;
  return name && SaveArea_MapPath(name, &path) && SaveArea_ReadFile(path, out);
}

bool DataFile_WriteSave(const char* name, const void* data, size_t size) {
  static const char kNothing = 0;
  if (!data || size == 0) data = &kNothing;
  std::string path;
  return name && SaveArea_MapPath(name, &path) && SaveArea_WriteFile(path, data, size);
}

bool DataFile_BundleExists(const char* name) {
  std::string path;
  return BundlePath(name, &path) && IsFile(path);
}

bool DataFile_ReadBundle(const char* name, std::string* out) {
  std::string path;
  return BundlePath(name, &path) && SaveArea_ReadFile(path, out);
}

bool DataFile_Read(const char* name, std::string* out) {
  if (DataFile_SaveExists(name)) return DataFile_ReadSave(name, out);
  if (DataFile_BundleExists(name)) return DataFile_ReadBundle(name, out);
  return false;
}

bool DataFile_ReadBundleFirst(const char* name, std::string* out) {
  if (DataFile_BundleExists(name)) return DataFile_ReadBundle(name, out);
  if (DataFile_SaveExists(name)) return DataFile_ReadSave(name, out);
  return false;
}
