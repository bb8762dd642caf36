#include "platform/safe_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <new>
#include <set>
#include <tuple>
#include <vector>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd = o.fd;
      o.fd = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

std::vector<std::string> partsOf(const std::string& rel) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= rel.size()) {
    size_t j = rel.find('/', i);
    if (j == std::string::npos) j = rel.size();
    if (j > i && rel.compare(i, j - i, ".") != 0) out.push_back(rel.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Every folder of an absolute path, links followed: only for the trusted part above the root.
bool makeTree(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    if (path[i - 1] == '/') continue;
    const std::string d = path.substr(0, i);
    if (mkdir(d.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool underRoot(const std::string& root, const std::string& path) {
  if (root.empty()) return false;
  std::string r = root;
  if (r.back() != '/') r.push_back('/');
  return path.compare(0, r.size(), r) == 0 || path + "/" == r;
}

// The base folder and the parts below it. Below a root every part is walked; outside, the
// folder of the path is taken as it is and only the last part remains.
bool splitPath(const std::string& root, const std::string& path, std::string* base,
               std::vector<std::string>* parts) {
  std::string rel;
  if (underRoot(root, path)) {
    *base = root;
    rel = path.size() >= root.size() ? path.substr(root.size()) : std::string();
  } else {
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) {
      *base = ".";
      rel = path;
    } else {
      *base = cut == 0 ? "/" : path.substr(0, cut);
      rel = path.substr(cut + 1);
    }
  }
  *parts = partsOf(rel);
  for (const std::string& p : *parts)
    if (p == "..") return false;
  return true;
}

// Opens the folder holding the last part of path, walking the folder parts without following a
// link and making missing ones when asked. An empty *leaf means path is the base folder itself.
Fd openParent(const std::string& root, const std::string& path, bool make, std::string* leaf, int* err) {
  std::string base;
  std::vector<std::string> parts;
  leaf->clear();
  if (!splitPath(root, path, &base, &parts)) {
    *err = EACCES;
    return {};
  }
  if (make && base[0] == '/' && !makeTree(base)) {
    *err = errno;
    return {};
  }
  Fd d(open(base.c_str(), kFolderFlags));
  if (d.fd < 0) {
    *err = errno;
    return {};
  }
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const char* part = parts[i].c_str();
    int n = openat(d.fd, part, kFolderFlags | O_NOFOLLOW);
    if (n < 0 && errno == ENOENT && make) {
      if (mkdirat(d.fd, part, 0755) != 0 && errno != EEXIST) {
        *err = errno;
        return {};
      }
      n = openat(d.fd, part, kFolderFlags | O_NOFOLLOW);
    }
    if (n < 0) {
      *err = errno;
      return {};
    }
    d = Fd(n);
  }
  if (!parts.empty()) *leaf = parts.back();
  return d;
}

bool fail(int* err, int e) {
  *err = e;
  return false;
}

bool removeContents(int folder, int* err) {
  const int listFd = dup(folder);
  if (listFd < 0) return fail(err, errno);
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    const int e = errno;
    close(listFd);
    return fail(err, e);
  }
  bool ok = true;
  while (dirent* e = readdir(dir)) {
    const char* n = e->d_name;
    if ((n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0)) continue;
    struct stat st;
    if (fstatat(folder, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = fail(err, errno);
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      Fd sub(openat(folder, n, kFolderFlags | O_NOFOLLOW));
      if (sub.fd < 0 || !removeContents(sub.fd, err) || unlinkat(folder, n, AT_REMOVEDIR) != 0) {
        if (*err == 0) *err = errno;
        ok = false;
        break;
      }
    } else if (unlinkat(folder, n, 0) != 0) {
      ok = fail(err, errno);
      break;
    }
  }
  closedir(dir);
  return ok;
}

// The lexical normal form of an absolute path: no ".", "..", repeated or trailing '/'.
std::string normalised(const std::string& path) {
  std::vector<std::string> kept;
  for (std::string& p : partsOf(path)) {
    if (p != "..")
      kept.push_back(std::move(p));
    else if (!kept.empty())
      kept.pop_back();
  }
  std::string out;
  for (const std::string& p : kept) out += "/" + p;
  return out.empty() ? "/" : out;
}

// The longest root path lies below (whole parts); rest is what follows it. Null when none.
const std::string* rootHolding(const std::vector<std::string>& roots, const std::string& path,
                               std::string* rest) {
  const std::string* best = nullptr;
  size_t bestSize = 0;
  for (const std::string& r : roots) {
    std::string base = r;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (!underRoot(r, path) || (best && base.size() <= bestSize)) continue;
    best = &r;
    bestSize = base.size();
    *rest = base == "/" ? path.substr(1) : path.substr(std::min(path.size(), base.size() + 1));
  }
  return best;
}

int failFd(int* err, int e) {
  *err = e;
  return -1;
}

// A descriptor opened without waiting is kept only for a regular file, then made blocking.
int keepRegular(int fd, int* err) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int e = errno;
    close(fd);
    return failFd(err, e);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return failFd(err, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *err = 0;
  return fd;
}

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The process id in a temporary name of a replacing write (".NAME\\<pid>.tmp"), or 0. Every name
// a script gives has its backslashes turned into separators, so no script makes a name of this
// form, and none of its files is taken for one.
long temporaryOwner(std::string_view name) {
  if (name.size() < 8 || name[0] != '.' || name.substr(name.size() - 4) != ".tmp") return 0;
  const std::string_view body = name.substr(0, name.size() - 4);
  const size_t cut = body.find_last_of('\\');
  if (cut == std::string_view::npos || cut < 2 || cut + 1 == body.size() || body.size() - cut > 11) return 0;
  long pid = 0;
  for (char c : body.substr(cut + 1)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Temporary files a killed writer left in folder: their process has ended. This process's own
// are in use or taken over by name; another living process's are its writes in progress.
void removeStaleTemporaries(int folder) {
  const int listFd = dup(folder);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    close(listFd);
    return;
  }
  std::vector<std::string> stale;
  const long self = long(getpid());
  while (dirent* e = readdir(dir)) {
    const long pid = temporaryOwner(e->d_name);
    if (pid <= 0 || pid == self || pid > INT_MAX) continue;
    if (kill(pid_t(pid), 0) != 0 && errno == ESRCH) stale.emplace_back(e->d_name);
  }
  closedir(dir);
  for (const std::string& n : stale) {
    struct stat st;
    if (fstatat(folder, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      unlinkat(folder, n.c_str(), 0);
  }
}

// A folder's leftovers are cleared by the first write in it this run: what a killed run left is
// gone then, and clearing on every write would make N writes in one folder cost N^2.
bool firstWriteThisRun(int folder, const std::string& path) {
  struct stat st;
  if (fstat(folder, &st) != 0) return false;
  static std::mutex lock;
  static std::set<std::tuple<dev_t, ino_t, std::string>> cleared;
  const size_t cut = path.find_last_of('/');
  std::lock_guard<std::mutex> g(lock);
  return cleared.emplace(st.st_dev, st.st_ino, cut == std::string::npos ? std::string() : path.substr(0, cut))
      .second;
}

}  // namespace

bool SafePath_IsTemporaryName(std::string_view name) {
  return temporaryOwner(name) > 0;
}

namespace {

// The walk of SafePath_OpenRead; a folder is wanted instead of a regular file when folder is set.
int openBelowRoots(const std::vector<std::string>& roots, const std::string& path, bool folder, int* err) {
  *err = 0;
  if (path.empty()) return failFd(err, ENOENT);
  const int lastFlags = folder ? kFolderFlags : kReadFlags;
  // O_DIRECTORY already refused anything but a folder.
  auto keep = [&](int fd) { return folder ? fd : keepRegular(fd, err); };
  std::string rest;
  if (!rootHolding(roots, path, &rest)) {
    const int fd = open(path.c_str(), lastFlags);
    if (fd < 0) return failFd(err, errno);
    return keep(fd);
  }
  // The roots as the system names them too: a link may name a file by either form.
  std::vector<std::string> known = roots;
  bool realAdded = false;
  std::string current = path;
  for (int hop = 0; hop <= 40; ++hop) {
    const std::string* root = rootHolding(known, current, &rest);
    if (!root && !realAdded) {
      realAdded = true;
      for (const std::string& r : roots)
        if (char* real = realpath(r.c_str(), nullptr)) {
          known.emplace_back(real);
          std::free(real);
        }
      root = rootHolding(known, current, &rest);
    }
    if (!root) return failFd(err, EACCES);  // a link led outside every root
    const std::vector<std::string> parts = partsOf(rest);
    if (parts.empty() && !folder) return failFd(err, EISDIR);
    Fd dir(open(root->c_str(), kFolderFlags));
    if (dir.fd < 0) return failFd(err, errno);
    if (parts.empty()) {
      const int fd = dir.fd;
      dir.fd = -1;
      return keep(fd);
    }
    std::string walked = *root;
    while (walked.size() > 1 && walked.back() == '/') walked.pop_back();
    bool relinked = false;
    for (size_t i = 0; i < parts.size(); ++i) {
      const char* part = parts[i].c_str();
      if (parts[i] == "..") return failFd(err, EACCES);
      const bool last = i + 1 == parts.size();
      const int n = openat(dir.fd, part, (last ? lastFlags : kFolderFlags) | O_NOFOLLOW);
      if (n >= 0) {
        if (last) return keep(n);
        dir = Fd(n);
        walked += "/" + parts[i];
        continue;
      }
      const int openError = errno;
      char target[PATH_MAX];
      const ssize_t len = readlinkat(dir.fd, part, target, sizeof target - 1);
      if (len < 0) {
        // A link that was replaced by a file after the open saw it: tried again from the root.
        if (errno == EINVAL && openError == ELOOP) {
          relinked = true;
          break;
        }
        return failFd(err, openError);
      }
      std::string next(target, size_t(len));
      if (next.empty()) return failFd(err, ENOENT);
      if (next[0] != '/') next = walked + "/" + next;
      for (size_t j = i + 1; j < parts.size(); ++j) next += "/" + parts[j];
      current = normalised(next);
      relinked = true;
      break;
    }
    if (!relinked) return failFd(err, ENOENT);
  }
  return failFd(err, ELOOP);
}

}  // namespace

int SafePath_OpenRead(const std::vector<std::string>& roots, const std::string& path, int* err) {
  return openBelowRoots(roots, path, false, err);
}

int SafePath_OpenFolder(const std::vector<std::string>& roots, const std::string& path, int* err) {
  return openBelowRoots(roots, path, true, err);
}

bool SafePath_ReadAll(int fd, std::string* out, size_t limit) {
  out->clear();
  struct stat st;
  // A file larger than the reader takes is refused before a byte of it is held.
  if (fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit)) {
    close(fd);
    return false;
  }
  char buf[65536];
  ssize_t n = 0;
  bool fits = true;
  try {
    if (S_ISREG(st.st_mode)) out->reserve(size_t(st.st_size));
    while ((n = read(fd, buf, sizeof buf)) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      // A file that grows while it is read is held to the same bound.
      if (size_t(n) > limit - out->size()) {
        fits = false;
        break;
      }
      out->append(buf, size_t(n));
    }
  } catch (const std::bad_alloc&) {
    fits = false;
  }
  close(fd);
  if (n != 0 || !fits) {
    out->clear();
    out->shrink_to_fit();
    return false;
  }
  return true;
}

SafeFileWriter::~SafeFileWriter() {
  abandon();
}

void SafeFileWriter::abandon() {
  if (fd_ >= 0) close(fd_);
  if (named_ && folder_ >= 0) unlinkat(folder_, temp_.c_str(), 0);
  if (folder_ >= 0) close(folder_);
  fd_ = folder_ = -1;
  named_ = false;
}

bool SafeFileWriter::Open(const std::string& root, const std::string& path, int* err) {
  abandon();
  error_ = 0;
  *err = 0;
  Fd dir = openParent(root, path, true, &leaf_, err);
  if (dir.fd < 0) return false;
  if (leaf_.empty()) return fail(err, EISDIR);
  struct stat old;
  const bool exists = fstatat(dir.fd, leaf_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  // A file the process may not open for writing is not replaced behind its back.
  if (exists && faccessat(dir.fd, leaf_.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
      (errno == EACCES || errno == EPERM))
    return fail(err, errno);
  // Only in the engine's own folders: elsewhere a name of this form may be another program's.
  if (underRoot(root, path) && firstWriteThisRun(dir.fd, path)) removeStaleTemporaries(dir.fd);
  // Next to the file, so the rename never crosses a file system. An unnamed file where the
  // system can name it later through /proc: a process killed while writing leaves nothing. It
  // still takes the temporary name just before the rename (a link cannot replace an existing
  // name), so a kill in that moment, or in any moment of a named one, leaves it: the next write
  // in the folder removes it. A name left by a killed run of the same process id is taken over.
  temp_ = "." + leaf_.substr(0, 200) + "\\" + std::to_string(getpid()) + ".tmp";
  if (access("/proc/self/fd", X_OK) == 0) fd_ = openat(dir.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    const int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    fd_ = openat(dir.fd, temp_.c_str(), createFlags, 0666);
    if (fd_ < 0 && errno == EEXIST && unlinkat(dir.fd, temp_.c_str(), 0) == 0)
      fd_ = openat(dir.fd, temp_.c_str(), createFlags, 0666);
    if (fd_ < 0) return fail(err, errno);
    named_ = true;
  }
  if (exists) fchmod(fd_, old.st_mode & 07777);
  folder_ = dir.fd;
  dir.fd = -1;
  return true;
}

bool SafeFileWriter::Write(const void* data, size_t size) {
  if (fd_ < 0 || error_ != 0) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool SafeFileWriter::Commit(int* err) {
  *err = 0;
  if (fd_ < 0) return fail(err, EBADF);
  int e = error_;
  if (e == 0 && fsync(fd_) != 0) e = errno;
  if (e == 0 && !named_) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    unlinkat(folder_, temp_.c_str(), 0);
    if (linkat(AT_FDCWD, self.c_str(), folder_, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0)
      named_ = true;
    else
      e = errno;
  }
  const int closed = close(fd_);
  fd_ = -1;
  if (closed != 0 && e == 0) e = errno;
  if (e == 0 && renameat(folder_, temp_.c_str(), folder_, leaf_.c_str()) != 0) e = errno;
  if (e != 0) {
    abandon();
    return fail(err, e);
  }
  named_ = false;
  // The new file is in place; a folder that cannot be flushed (some file systems) keeps it.
  fsync(folder_);
  abandon();
  return true;
}

bool SafePath_Replace(const std::string& root, const std::string& path, const void* data, size_t size,
                      int* err) {
  SafeFileWriter w;
  if (!w.Open(root, path, err)) return false;
  w.Write(data, size);
  return w.Commit(err);
}

bool SafePath_Unlink(const std::string& root, const std::string& path, int* err) {
  *err = 0;
  std::string leaf;
  Fd dir = openParent(root, path, false, &leaf, err);
  if (dir.fd < 0) return false;
  if (leaf.empty()) return fail(err, EISDIR);
  struct stat st;
  if (fstatat(dir.fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(err, errno);
  if (S_ISDIR(st.st_mode)) return fail(err, EISDIR);
  if (unlinkat(dir.fd, leaf.c_str(), 0) != 0) return fail(err, errno);
  return true;
}

bool SafePath_Rename(const std::string& fromRoot, const std::string& from, const std::string& toRoot,
                     const std::string& to, int* err) {
  *err = 0;
  std::string a, b;
  Fd da = openParent(fromRoot, from, false, &a, err);
  if (da.fd < 0) return false;
  Fd db = openParent(toRoot, to, false, &b, err);
  if (db.fd < 0) return false;
  if (a.empty() || b.empty()) return fail(err, EBUSY);
  if (renameat(da.fd, a.c_str(), db.fd, b.c_str()) != 0) return fail(err, errno);
  return true;
}

bool SafePath_MakeFolders(const std::string& root, const std::string& path, int* err) {
  *err = 0;
  std::string leaf;
  Fd dir = openParent(root, path, true, &leaf, err);
  if (dir.fd < 0) return false;
  if (leaf.empty()) return true;
  if (mkdirat(dir.fd, leaf.c_str(), 0755) != 0 && errno != EEXIST) return fail(err, errno);
  // An existing name must be a real folder, not a link to one.
  Fd made(openat(dir.fd, leaf.c_str(), kFolderFlags | O_NOFOLLOW));
  if (made.fd < 0) return fail(err, errno);
  return true;
}

bool SafePath_RemoveTree(const std::string& root, const std::string& path, int* err) {
  *err = 0;
  std::string leaf;
  Fd dir = openParent(root, path, false, &leaf, err);
  if (dir.fd < 0) return false;
  if (leaf.empty()) return fail(err, EBUSY);
  struct stat st;
  if (fstatat(dir.fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(err, errno);
  if (S_ISLNK(st.st_mode)) {
    if (unlinkat(dir.fd, leaf.c_str(), 0) != 0) return fail(err, errno);
    return true;
  }
  if (!S_ISDIR(st.st_mode)) return fail(err, ENOTDIR);
  Fd folder(openat(dir.fd, leaf.c_str(), kFolderFlags | O_NOFOLLOW));
  if (folder.fd < 0) return fail(err, errno);
  if (!removeContents(folder.fd, err)) return false;
  if (unlinkat(dir.fd, leaf.c_str(), AT_REMOVEDIR) != 0) return fail(err, errno);
  return true;
}
