#include "platform/save_area.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "platform/safe_path.h"

namespace {

std::string& GameNameSlot() {
  static std::string name;
  return name;
}

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s.push_back('/');
  return s;
}

}  // namespace

void SaveArea_SetGameName(std::string_view name) {
  // One folder name: separators and control characters become '_', and a name of dots alone
  // (which would climb out of the data folder) becomes "game".
  std::string clean;
  for (char c : name)
    clean.push_back(c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ? '_' : c);
  if (clean.find_first_not_of('.') == std::string::npos) clean = "game";
  GameNameSlot() = clean;
}

const std::string& SaveArea_GameName() {
  if (GameNameSlot().empty()) GameNameSlot() = "game";
  return GameNameSlot();
}

std::string SaveArea_TempDir() {
  const char* t = std::getenv("TMPDIR");
  return WithSlash(t && *t ? t : "/tmp");
}

std::string SaveArea_Root() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = WithSlash(home) + ".local/share";
  } else {
    base = SaveArea_TempDir();
  }
  return WithSlash(WithSlash(base) + SaveArea_GameName());
}

bool SaveArea_IsContainedName(std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool SaveArea_MapPath(std::string_view relative, std::string* out, size_t limit) {
  out->clear();
  if (!SaveArea_IsContainedName(relative)) return false;
  std::string path = SaveArea_Root();
  path.append(relative);
  if (path.size() >= limit) return false;
  *out = std::move(path);
  return true;
}

bool SaveArea_MakeParentFolders(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    const std::string dir = path.substr(0, i);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool SaveArea_WriteFile(const std::string& path, const void* data, size_t size) {
  const std::string root = SaveArea_Root();
  int err = 0;
  if (SafePath_Replace(path.compare(0, root.size(), root) == 0 ? root : std::string(), path, data, size,
                       &err))
    return true;
  DebugConsole->WriteFormatted("Error! could not write file '%s': %s\n", path.c_str(), std::strerror(err));
  return false;
}

bool SaveArea_ReadFile(const std::string& path, std::string* out) {
  out->clear();
  const std::string root = SaveArea_Root();
  std::vector<std::string> roots;
  if (path.compare(0, root.size(), root) == 0) roots.push_back(root);
  int err = 0;
  const int fd = SafePath_OpenRead(roots, path, &err);
  if (fd < 0) return false;
  return SafePath_ReadAll(fd, out);
}
