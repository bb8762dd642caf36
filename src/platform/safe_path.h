// File operations below a trusted root that never follow a link, and whole-file replacement.
//
// A root is a folder the engine owns (the save area, the bundle). Every folder part of a path
// below its root is opened one at a time with O_NOFOLLOW, so a link planted anywhere inside the
// root is never passed through; the last part is created, renamed or removed as a name in its
// folder, so a link there is replaced or removed itself, never what it points at. The root itself
// is trusted as the user set it up (it may be a link). An empty root means a path outside the
// roots (whitelisted, or the sandbox off): it is used as given.
//
// A whole file is written to a temporary file in the same folder, every write checked, flushed to
// the disk, renamed over the old name and the folder flushed: a reader sees the old or the new file,
// never a part of one, and a failed write leaves the old file as it was and no temporary file.
// An existing file this process may not write is kept (EACCES), as a plain open for writing would
// refuse it.
//
// Every call returns false on failure with the OS error in *err (0 on success).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

bool SafePath_Replace(const std::string& root, const std::string& path, const void* data, size_t size,
                      int* err);

// The same replacing write fed in pieces. Nothing is seen at the path before Commit; a writer
// destroyed or opened again before a successful Commit removes its temporary file.
class SafeFileWriter {
 public:
  SafeFileWriter() = default;
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;
  ~SafeFileWriter();
  bool Open(const std::string& root, const std::string& path, int* err);
  // False from the first failed write on; Commit then reports that error.
  bool Write(const void* data, size_t size);
  bool Commit(int* err);

 private:
  void abandon();
  int folder_ = -1, fd_ = -1, error_ = 0;
  bool named_ = false;  // the temporary file has a name in the folder
  std::string leaf_, temp_;
};
// Opens an existing regular file to read and answers its descriptor (-1 on failure). Below one of
// roots every part is opened in its folder without the system following a link; a link met is
// read and taken only when what it names lies below one of the roots, and that is walked again
// from its root the same way, so the name is resolved once and nothing outside is reached. A path
// outside every root is opened as given. A folder, a FIFO or a device is refused without waiting
// on it.
int SafePath_OpenRead(const std::vector<std::string>& roots, const std::string& path, int* err);
// The same walk for a folder (O_DIRECTORY): a descriptor to list it or to take its entries
// relative to, so nothing named again later can lead elsewhere. The root itself opens.
int SafePath_OpenFolder(const std::vector<std::string>& roots, const std::string& path, int* err);
// The most a whole-file read takes unless its reader gives another bound.
constexpr size_t kSafePathReadLimit = 0x7FFFFFFF;
// Reads what is left of fd into out and closes it; false (out empty) on a read error, or when the
// file holds more than limit bytes: its size is checked before anything is read, and a file that
// grows while it is read stops at the bound too. Memory that cannot be had is a failed read.
bool SafePath_ReadAll(int fd, std::string* out, size_t limit = kSafePathReadLimit);
// True for the name a replacing write gives its temporary file (".NAME\<pid>.tmp", a backslash
// no script's name can hold): listings leave them out, and the first write in a folder each run
// removes those of ended processes.
bool SafePath_IsTemporaryName(std::string_view name);

// Removes a file or a link; a folder is refused.
bool SafePath_Unlink(const std::string& root, const std::string& path, int* err);
bool SafePath_Rename(const std::string& fromRoot, const std::string& from, const std::string& toRoot,
                     const std::string& to, int* err);
// Creates the folder and every missing folder above it.
bool SafePath_MakeFolders(const std::string& root, const std::string& path, int* err);
// Removes a folder with everything in it; a link is removed itself.
bool SafePath_RemoveTree(const std::string& root, const std::string& path, int* err);
