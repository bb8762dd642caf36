#include "platform/sandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "platform/safe_path.h"
#include "platform/save_area.h"

namespace {

struct WhitelistEntry {
  std::string path;
  bool prefix;
};

struct SandboxState {
  std::string bundle;    // ends in '/' or empty
  std::string gameFile;  // ends in '/' or empty
  bool off = false;
  std::vector<WhitelistEntry> lists[2];
};

SandboxState& S() {
  static auto* s = new SandboxState;
  return *s;
}

std::string withSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s.push_back('/');
  return s;
}

// Lexical normal form of an absolute path: no "." or "..", no repeated or trailing '/'.
std::string normalise(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// True when path is root itself or lies below it (whole components); rest is what follows the
// root, without its leading '/'.
bool under(const std::string& path, const std::string& root, std::string* rest) {
  if (root.empty()) return false;
  std::string r = root;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  if (r == "/") {
    if (rest) *rest = path.size() > 1 ? path.substr(1) : "";
    return true;
  }
  if (path.compare(0, r.size(), r) != 0) return false;
  if (path.size() == r.size()) {
    if (rest) rest->clear();
    return true;
  }
  if (path[r.size()] != '/') return false;
  if (rest) *rest = path.substr(r.size() + 1);
  return true;
}

std::string lower(const std::string& s) {
  std::string o = s;
  for (char& c : o) c = char(std::tolower(static_cast<unsigned char>(c)));
  return o;
}

bool fits(std::string* out, size_t limit, std::string value) {
  if (value.size() >= limit) {
    out->clear();
    return false;
  }
  *out = std::move(value);
  return true;
}

}  // namespace

std::string SysCurrentFolder() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

std::string Sandbox_FullPath(const char* name) {
  std::string n = name ? name : "";
  for (char& c : n)
    if (c == '\\') c = '/';
  if (n.empty() || n[0] != '/') n = SysCurrentFolder() + "/" + n;
  return normalise(n);
}

void Sandbox_SetRoots(const std::string& bundleFolder, const std::string& gameFileFolder) {
  S().bundle = bundleFolder.empty() ? std::string() : withSlash(Sandbox_FullPath(bundleFolder.c_str()));
  S().gameFile = gameFileFolder.empty() ? std::string() : withSlash(Sandbox_FullPath(gameFileFolder.c_str()));
}

const std::string& Sandbox_BundleRoot() {
  return S().bundle;
}

void Sandbox_SetDisabled(bool off) {
  S().off = off;
}

bool Sandbox_Disabled() {
  return S().off;
}

void Sandbox_Reset() {
  SandboxState& s = S();
  s.bundle.clear();
  s.gameFile.clear();
  s.off = false;
  s.lists[0].clear();
  s.lists[1].clear();
}

void SandboxWhitelist_Add(WhitelistKind list, const std::string& path, bool prefix) {
  auto& l = S().lists[int(list)];
  l.insert(l.begin(), WhitelistEntry{Sandbox_FullPath(path.c_str()), prefix});
}

bool SandboxWhitelist_Match(WhitelistKind list, const std::string& path) {
  for (const WhitelistEntry& e : S().lists[int(list)]) {
    if (e.prefix ? under(path, e.path, nullptr) : lower(path) == lower(e.path)) return true;
  }
  return false;
}

bool SandboxWhitelist_MatchPrefix(WhitelistKind list, const std::string& path) {
  for (const WhitelistEntry& e : S().lists[int(list)])
    if (e.prefix && under(path, e.path, nullptr)) return true;
  return false;
}

int LoadSave_SavePath(std::string* out, size_t limit, const char* name) {
  out->clear();
  if (!name || !*name) return -1;
  const std::string w = SysCurrentFolder();
  const std::string f = Sandbox_FullPath(name);
  const std::string save = SaveArea_Root();
  const bool listed = SandboxWhitelist_Match(WhitelistKind::Save, f);
  std::string rest;
  bool mapped = true;
  if (under(f, w, &rest) || under(f, S().gameFile, &rest))
    fits(out, limit, save + rest);
  else if (under(f, save, nullptr))
    fits(out, limit, f);
  else
    mapped = false;
  if (mapped) {
    if (listed) DebugConsole->WriteFormatted("Warning! Save location - redirected to: '%s'\n", out->c_str());
    return 0;
  }
  if (S().off || listed)
    fits(out, limit, f);
  else
    DebugConsole->WriteFormatted("Error! not allowing file operation with filename '%s'.\n", f.c_str());
  return 0;
}

int LoadSave_BundlePath(std::string* out, size_t limit, const char* name) {
  out->clear();
  if (!name) return -1;
  if (!*name) return 0;
  const std::string& p = S().bundle;
  const std::string w = SysCurrentFolder();
  const std::string f = Sandbox_FullPath(name);
  std::string rest;
  if (under(f, w, &rest)) {
    if (under(f, p, nullptr))
      fits(out, limit, f);
    else if (!p.empty())
      fits(out, limit, p + rest);
  } else if (under(f, S().gameFile, &rest)) {
    if (!p.empty()) fits(out, limit, p + rest);
  } else if (under(f, p, nullptr)) {
    // A path already mapped into the bundle stays there.
    fits(out, limit, f);
  } else if (S().off || SandboxWhitelist_Match(WhitelistKind::Bundle, f)) {
    fits(out, limit, f);
  }
  return 0;
}

std::string Sandbox_RootOf(const std::string& path) {
  std::string best;
  for (const std::string& root : {SaveArea_Root(), S().bundle}) {
    if (root.size() > best.size() && under(path, root, nullptr)) best = withSlash(root);
  }
  return best;
}

std::string LoadSave_WriteBackPath(const std::string& path) {
  const std::string root = Sandbox_RootOf(path);
  std::string rest;
  if (root.empty() || root != withSlash(S().bundle) || !under(path, S().bundle, &rest)) return path;
  return SaveArea_Root() + rest;
}

bool LoadSave_ReadAllowed(const std::string& path) {
  if (S().off || Sandbox_RootOf(path).empty()) return true;
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return false;
  const std::string resolved = real;
  std::free(real);
  for (const std::string& root : {SaveArea_Root(), S().bundle, S().gameFile}) {
    if (root.empty()) continue;
    char* r = realpath(root.c_str(), nullptr);
    const bool inside = r && under(resolved, r, nullptr);
    std::free(r);
    if (inside) return true;
  }
  return false;
}

namespace {

std::vector<std::string> readRoots() {
  std::vector<std::string> roots;
  if (!S().off)
    for (const std::string& r : {SaveArea_Root(), S().bundle, S().gameFile})
      if (!r.empty()) roots.push_back(r);
  return roots;
}

}  // namespace

int LoadSave_OpenRead(const std::string& path) {
  if (path.empty()) return -1;
  int err = 0;
  return SafePath_OpenRead(readRoots(), path, &err);
}

int LoadSave_OpenFolder(const std::string& path) {
  if (path.empty()) return -1;
  int err = 0;
  return SafePath_OpenFolder(readRoots(), path, &err);
}

std::FILE* LoadSave_OpenReadStream(const std::string& path) {
  const int fd = LoadSave_OpenRead(path);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

bool LoadSave_FileOpens(const std::string& path) {
  const int fd = LoadSave_OpenRead(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool LoadSave_BundleFileExists(const char* name) {
  std::string path;
  LoadSave_BundlePath(&path, 2048, name);
  return LoadSave_FileOpens(path);
}

bool LoadSave_SaveFileExists(const char* name) {
  std::string path;
  LoadSave_SavePath(&path, 2048, name);
  return LoadSave_FileOpens(path);
}

bool LoadSave_ReadWholeFile(const std::string& path, std::string* out, size_t limit) {
  out->clear();
  const int fd = LoadSave_OpenRead(path);
  if (fd < 0) return false;
  return SafePath_ReadAll(fd, out, limit);
}

bool LoadSave_ReadBundleFile(const char* name, std::string* out, size_t limit) {
  std::string path;
  LoadSave_BundlePath(&path, 2048, name);
  return LoadSave_ReadWholeFile(path, out, limit);
}

bool LoadSave_ReadSaveFile(const char* name, std::string* out, size_t limit) {
  std::string path;
  LoadSave_SavePath(&path, 2048, name);
  return LoadSave_ReadWholeFile(path, out, limit);
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t size) {
  std::string path;
  LoadSave_SavePath(&path, 2048, name);
  return !path.empty() && LoadSave_WritePath(path, data, size);
}

bool LoadSave_DeleteSaveFile(const char* name) {
  std::string path;
  LoadSave_SavePath(&path, 2048, name);
  return LoadSave_DeletePath(path);
}

bool LoadSave_WritePath(const std::string& path, const void* data, size_t size) {
  if (path.empty()) return false;
  int err = 0;
  if (SafePath_Replace(Sandbox_RootOf(path), path, data, size, &err)) return true;
  DebugConsole->WriteFormatted("Error! could not write file '%s': %s\n", path.c_str(), std::strerror(err));
  return false;
}

bool LoadSave_DeletePath(const std::string& path) {
  int err = 0;
  return !path.empty() && SafePath_Unlink(Sandbox_RootOf(path), path, &err);
}

bool LoadSave_RenamePath(const std::string& from, const std::string& to) {
  int err = 0;
  return !from.empty() && !to.empty() &&
         SafePath_Rename(Sandbox_RootOf(from), from, Sandbox_RootOf(to), to, &err);
}

bool LoadSave_MakeFolderPath(const std::string& path) {
  int err = 0;
  return !path.empty() && SafePath_MakeFolders(Sandbox_RootOf(path), path, &err);
}

LookupRoot LoadSave_Lookup(const char* name, std::string* out, size_t limit) {
  out->clear();
  if (LoadSave_SaveFileExists(name)) {
    LoadSave_SavePath(out, limit, name);
    return LookupRoot::Save;
  }
  if (LoadSave_BundleFileExists(name)) {
    LoadSave_BundlePath(out, limit, name);
    return LookupRoot::Bundle;
  }
  return LookupRoot::None;
}

bool SysFolderExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SysFileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISCHR(st.st_mode) &&
         !S_ISBLK(st.st_mode);
}

bool SysMakeFolder(const std::string& path) {
  return mkdir(path.c_str(), 0755) == 0;
}

bool SysMakeFolderTree(const std::string& path) {
  if (path.empty()) return false;
  std::string p = path;
  if (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  if (p.size() < 2 || SysFolderExists(p)) return true;
  const size_t cut = p.find_last_of('/');
  if (cut == std::string::npos || cut == 0) return SysMakeFolder(p) || SysFolderExists(p);
  if (!SysMakeFolderTree(p.substr(0, cut))) return false;
  return SysMakeFolder(p) || SysFolderExists(p);
}

bool SysMakeParentFolders(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return false;
  return SysMakeFolderTree(path.substr(0, cut));
}

bool SysDeleteFolderTree(const std::string& path) {
  int err = 0;
  return !path.empty() && SafePath_RemoveTree(Sandbox_RootOf(path), path, &err);
}
