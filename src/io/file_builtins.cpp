/*
 * Implements script built-ins for text and binary files, folders, path names, launch arguments,
 * environment variables, zip archives and CSV data. Names given by a script are mapped to the save
 * area or the bundle through the LoadSave functions before a file is opened. An open built-in
 * stores a SandboxFile in a free slot and returns the slot number; later calls hand that number to
 * textFor or binFor, which check it before giving out the slot. Folder searches share one result
 * list, filled by F_FileFindFirst and walked by F_FileFindNext. Built-ins that can fail store
 * their failure value first and overwrite it on success.
 */
#include "io/file_builtins.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/runtime_error.h"
#include "core/support.h"
#include "core/support_csv.h"
#include "io/io_builtin_util.h"
#include "io/sandbox_file.h"
#include "platform/safe_path.h"
#include "platform/sandbox.h"
#include "platform/save_area.h"
#include "runner/command_line.h"
#include "runner/zip_extract.h"

namespace {

// Size of both tables. The searches for a free slot start at 1, so 31 files of each kind can be
// open at once.
constexpr int kSlots = 32;

// One open text file. The slot counts as free when state is 0, and it owns the file until the
// close built-in or FileTables_CloseAll closes it.
struct TextSlot {
  std::string name;
  SandboxFile* file = nullptr;
  int state = 0;  // 0 closed, 1 reading, 2 writing
};
struct BinSlot {
  std::string name;
  // The mode the script passed, or 1 after a rewrite. Byte reads accept 0 and 2, byte writes
  // accept 1 and 2.
  int mode = 0;
  SandboxFile* file = nullptr;
  // This flag, not the file pointer, decides whether freeBinSlot may hand the slot out again.
  bool open = false;
};

// The two tables are numbered separately, so text handle 1 and binary handle 1 can be open
// together and name different files.
TextSlot g_text[kSlots];
BinSlot g_bin[kSlots];

// The single folder search of the process. Starting another search replaces it, so two searches
// cannot be interleaved.
struct FindState {
  bool active = false;
  std::vector<std::string> names;
  size_t index = 0;
} g_find;

std::string argText(RValue* args, int i) {
  return RValue_ArgString(args, i);
}

// The mapped path of an existing name (lookup rule), or the save mapping for a new one.
std::string lookupOrSave(const char* name) {
  std::string path;
  if (LoadSave_Lookup(name, &path) == LookupRoot::None) LoadSave_SavePath(&path, 2048, name);
  return path;
}

// Gives the lowest free number, or -1 when slots 1 to 31 are taken. A number is reused as soon as
// its file is closed, so a handle kept after closing may later name another file.
int freeTextSlot() {
  for (int i = 1; i < kSlots; ++i)
    if (g_text[i].state == 0) return i;
  return -1;
}

int freeBinSlot() {
  for (int i = 1; i < kSlots; ++i)
    if (!g_bin[i].open) return i;
  return -1;
}

// Resolves argument 0 to a slot in the wanted state: 1 for reading, 2 for writing. A wrong range,
// a closed slot or the opposite direction raises the caller's message and gives nullptr, which
// callers must test because execution goes on after the error call.
TextSlot* textFor(RValue* args, int wantState, const char* message) {
  const int32_t h = RValue_ArgInt32(args, 0);
  if (h < 1 || h >= kSlots || g_text[h].state != wantState || !g_text[h].file) {
    Runtime_FatalError(message);
    return nullptr;
  }
  return &g_text[h];
}

// The binary counterpart of textFor. It checks only that the slot is open; whether the mode
// permits a read or a write is left to the byte built-ins.
BinSlot* binFor(RValue* args, const char* message = "File is not opened.") {
  const int32_t h = RValue_ArgInt32(args, 0);
  if (h < 1 || h >= kSlots || !g_bin[h].open || !g_bin[h].file) {
    Runtime_FatalError(message);
    return nullptr;
  }
  return &g_bin[h];
}

// Opens a text slot over an already opened file.
void openText(RValue& result, SandboxFile* f, const std::string& name, int state) {
  // Takes over f: either the slot owns it from here on, or it is closed at once when no slot is
  // free. On that path the result keeps the -1 stored by the caller.
  const int slot = freeTextSlot();
  if (slot < 0) {
    SandboxFile_Close(f);
    Runtime_FatalError("Cannot open another file (maximum exceeded).");
    return;
  }
  g_text[slot].name = name;
  g_text[slot].file = f;
  g_text[slot].state = state;
  Io_SetReal(result, slot);
}

// Called before a text file is opened, so that a full table raises the error before any path is
// looked up or any file opened.
bool reserveTextSlot() {
  if (freeTextSlot() >= 0) return true;
  Runtime_FatalError("Cannot open another file (maximum exceeded).");
  return false;
}

// The drive and folder part the way the C library splits a path, separator kept.
std::string folderPart(const std::string& p) {
  // Both separators count on every platform, and the last one wins: "a/b\c.txt" gives "a/b\".
  // Without a separator a drive prefix is kept, so "C:x.txt" gives "C:", and a bare name gives an
  // empty string.
  const size_t cut = p.find_last_of("/\\");
  if (cut != std::string::npos) return p.substr(0, cut + 1);
  if (p.size() >= 2 && p[1] == ':') return p.substr(0, 2);
  return "";
}

// Keeps what follows the last separator. A path ending in one, such as "a/b/", gives an empty
// name.
std::string namePart(const std::string& p) {
  const size_t cut = p.find_last_of("/\\");
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

// Keeps each name once, in the order first seen. F_FileFindFirst scans up to two folders into the
// same list, so a file present in both is reported a single time.
void addFound(const std::string& name) {
  if (name == "." || name == "..") return;
  for (const std::string& n : g_find.names)
    if (n == name) return;
  g_find.names.push_back(name);
}

// The attribute bits of what st describes, named name: read-only as this process may write it.
int attributesOf(const struct stat& st, const std::string& name) {
  // Builds the sum a script sees: 16 for a folder or 32 for anything else, plus 1 for read-only
  // and 2 for a name starting with a dot. A write-protected ".cfg" therefore gives 32 + 1 + 2 =
  // 35.
  int a = S_ISDIR(st.st_mode) ? 16 : 32;
  const bool owner = st.st_uid == geteuid(), group = st.st_gid == getegid();
  // Only one class of permission bits applies, as in the system's own check: an owner without
  // write permission is refused even when the group has it.
  const mode_t writable = owner ? S_IWUSR : group ? S_IWGRP : S_IWOTH;
  // The superuser may write regardless of the permission bits, so nothing is marked read-only for
  // it.
  if (geteuid() != 0 && (st.st_mode & writable) == 0) a |= 1;
  if (!name.empty() && name[0] == '.') a |= 2;
  return a & 0x37;
}

// Lists one folder of the pattern through a descriptor of the safe walk; every entry is described
// relative to it without following a link, so a folder swapped for a link while it is listed
// shows nothing from outside.
void scan(const std::string& pattern, int mask) {
  if (pattern.empty()) return;
  const size_t cut = pattern.find_last_of('/');
  const std::string dir = cut == std::string::npos ? "." : (cut == 0 ? "/" : pattern.substr(0, cut));
  const std::string glob = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  const int folder = LoadSave_OpenFolder(dir);
  if (folder < 0) return;
  // fdopendir takes over the descriptor it is given and closedir closes it. The duplicate leaves
  // folder under this function's control for the fstatat calls.
  const int listFd = dup(folder);
  DIR* d = listFd >= 0 ? fdopendir(listFd) : nullptr;
  // When dup worked but fdopendir failed, the duplicate still belongs to this function and must be
  // closed here together with folder.
  if (!d) {
    if (listFd >= 0) close(listFd);
    close(folder);
    return;
  }
  while (dirent* e = readdir(d)) {
    // A replacing write's temporary file is the engine's, never a script's.
    if (fnmatch(glob.c_str(), e->d_name, 0) != 0 || SafePath_IsTemporaryName(e->d_name)) continue;
    struct stat st;
    // An entry that vanished between readdir and this call is simply left out.
    if (fstatat(folder, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const int a = attributesOf(st, e->d_name);
    // Folders are listed only when the mask has 16. Other entries are all listed when the mask has
    // no bit besides 16; otherwise they must share a bit with it. Mask 0 lists every plain file,
    // mask 16 adds folders, and mask 2 lists only hidden files, since 34 & 2 is not 0 while 32 & 2
    // is.
    const bool listed = (a & 16) ? (mask & 16) != 0 : ((mask & ~16) == 0 || (a & mask) != 0);
    if (listed) addFound(e->d_name);
  }
  closedir(d);
  close(folder);
}

}  // namespace

// Turns a value into text through a TextBuilder. The text is copied before the builder is freed,
// and a builder that holds no text gives an empty string.
std::string Io_ValueText(const RValue* value) {
  TextBuilder b;
  RValue_ToText(&b, value);
  std::string s = b.text ? b.text : "";
  TextBuilder_Free(&b);
  return s;
}

// Drops the file pointers without closing them, so files that must be written back have to go
// through FileTables_CloseAll instead.
void FileTables_Reset() {
  for (int i = 0; i < kSlots; ++i) {
    g_text[i] = TextSlot{};
    g_bin[i] = BinSlot{};
  }
}

void FileTables_CloseAll() {
  // Closing has to come before the reset, which erases the only pointers to the files.
  for (int i = 0; i < kSlots; ++i) {
    if (g_text[i].file) SandboxFile_Close(g_text[i].file);
    if (g_bin[i].file) SandboxFile_Close(g_bin[i].file);
  }
  FileTables_Reset();
  g_find = FindState{};
}

// ---- binary files -------------------------------------------------------------------------------

IO_BUILTIN(F_FileBinOpen) {
  Io_SetReal(result, -1);
  const int slot = freeBinSlot();
  if (slot < 0) {
    Runtime_FatalError("Cannot open another file (maximum exceeded).");
    return;
  }
  BinSlot& s = g_bin[slot];
  // A slot can be free by its flag and still hold a file, so a leftover is closed before the slot
  // is cleared.
  if (s.file) SandboxFile_Close(s.file);
  s = BinSlot{};
  const std::string given = argText(args, 0);
  const int32_t mode = RValue_ArgInt32(args, 1);
  // The folders of a file that writes are made when it is written back.
  s.name = lookupOrSave(given.c_str());
  // Mode 0 opens for reading, 1 for writing, and any other value for both.
  s.file = SandboxFile_Open(s.name.c_str(), mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
  if (!s.file || s.name.empty()) {
    // The file object is deleted rather than closed, because it never became an open handle; the
    // slot is cleared so that it stays free.
    if (s.file) delete s.file;
    s = BinSlot{};
    DebugConsole->WriteFormatted("Error opening binary file %s\n", given.c_str());
    return;
  }
  s.mode = mode;
  s.open = true;
  Io_SetReal(result, slot);
}

// Closes the file and opens the same path again with "wb+", keeping the handle number. The mode
// becomes 1 whatever it was, so F_FileBinReadByte raises its error on this handle afterwards. If
// the second open fails the slot becomes free.
IO_BUILTIN(F_FileBinRewrite) {
  BinSlot* s = binFor(args, "Trying to rewrite unopened file.");
  if (!s) return;
  SandboxFile_Close(s->file);
  s->file = SandboxFile_Open(s->name.c_str(), "wb+");
  s->mode = 1;
  if (!s->file) s->open = false;
}

IO_BUILTIN(F_FileBinClose) {
  BinSlot* s = binFor(args, "Trying to close unopened file.");
  if (!s) return;
  SandboxFile_Close(s->file);
  *s = BinSlot{};
}

IO_BUILTIN(F_FileBinPosition) {
  Io_SetReal(result, 0);
  if (BinSlot* s = binFor(args)) Io_SetReal(result, double(SandboxFile_Tell(s->file)));
}

IO_BUILTIN(F_FileBinSize) {
  Io_SetReal(result, 0);
  // The size is that of the bytes in memory, so it includes writes that have not reached the disk
  // yet.
  if (BinSlot* s = binFor(args)) Io_SetReal(result, double(s->file->bytes.size()));
}

IO_BUILTIN(F_FileBinSeek) {
  if (BinSlot* s = binFor(args)) SandboxFile_Seek(s->file, RValue_ArgInt64(args, 1), 0);
}

// Gives the next byte as 0 to 255. Reading at the end of the file, or on a handle in write mode,
// raises an error and leaves 0 as the result.
IO_BUILTIN(F_FileBinReadByte) {
  Io_SetReal(result, 0);
  BinSlot* s = binFor(args);
  if (!s) return;
  uint8_t b = 0;
  if ((s->mode == 0 || s->mode == 2) && SandboxFile_Read(s->file, &b, 1, 1) == 1) {
    Io_SetReal(result, b);
    return;
  }
  Runtime_FatalError("Error reading byte.");
}

IO_BUILTIN(F_FileBinWriteByte) {
  BinSlot* s = binFor(args);
  // A write to a handle opened for reading is ignored silently, unlike a read from a write handle,
  // which raises an error.
  if (!s || (s->mode != 1 && s->mode != 2)) return;
  // Only the low eight bits are kept: 256 is written as 0 and -1 as 255.
  const uint8_t b = uint8_t(RValue_ArgInt32(args, 1) & 0xFF);
  SandboxFile_Write(s->file, &b, 1, 1);
}

// ---- text files ---------------------------------------------------------------------------------

IO_BUILTIN(F_FileTextOpenFromString) {
  Io_SetReal(result, -1);
  if (!reserveTextSlot()) return;
  if (!Io_IsString(args[0])) {
    DebugConsole->WriteFormatted("ERROR!!! :: wrong type for filename\n");
    return;
  }
  // The string's text becomes the content of an in-memory file in reading state, so the other
  // text-reading built-ins work on it unchanged. The stored name is only a label.
  openText(result, SandboxFile_FromText(RValue_StringText(&args[0])), "FileFromString", 1);
}

IO_BUILTIN(F_FileTextOpenRead) {
  Io_SetReal(result, -1);
  if (!reserveTextSlot()) return;
  const std::string name = argText(args, 0);
  std::string path;
  SandboxFile* f = nullptr;
  // Reading never falls back to a save path: a name the lookup cannot find is reported on the
  // console and leaves -1.
  if (LoadSave_Lookup(name.c_str(), &path) != LookupRoot::None) f = SandboxFile_Open(path.c_str(), "rt");
  if (!f) {
    DebugConsole->WriteFormatted("ERROR!!! :: Failed to open file: %s\n", name.c_str());
    return;
  }
  openText(result, f, path, 1);
}

IO_BUILTIN(F_FileTextOpenWrite) {
  Io_SetReal(result, -1);
  if (!reserveTextSlot()) return;
  std::string path;
  LoadSave_SavePath(&path, 2048, RValue_ArgString(args, 0));
  if (path.empty()) return;
  if (SandboxFile* f = SandboxFile_Open(path.c_str(), "w")) openText(result, f, path, 2);
}

IO_BUILTIN(F_FileTextOpenAppend) {
  Io_SetReal(result, -1);
  if (!reserveTextSlot()) return;
  const std::string name = argText(args, 0);
  std::string path;
  LoadSave_SavePath(&path, 2048, name.c_str());
  if (path.empty()) return;
  // A file shipped in the bundle is appended to as a copy in the save area, made at close like
  // every other write.
  std::string content;
  // The save area's copy is tried first, so earlier appends are kept and the bundle's version is
  // used only until such a copy exists. When neither exists, the file starts empty.
  const bool found =
      LoadSave_ReadWholeFile(path, &content) || LoadSave_ReadBundleFile(name.c_str(), &content);
  auto* f = new SandboxFile;
  if (found) f->bytes.assign(content.begin(), content.end());
  // Starting at the end is what makes this an append; the existing bytes are kept and are written
  // back with the new ones.
  f->position = f->bytes.size();
  f->textMode = true;
  f->writeBack = true;
  f->fileName = path;
  openText(result, f, path, 2);
}

// Only a handle outside 1 to 31 is an error here. Closing a slot that is already closed does
// nothing but clear it again.
IO_BUILTIN(F_FileTextClose) {
  const int32_t h = RValue_ArgInt32(args, 0);
  if (h < 1 || h >= kSlots) {
    Runtime_FatalError("Trying to close text file that has not been opened.");
    return;
  }
  TextSlot& s = g_text[h];
  if (s.state == 1 || s.state == 2) SandboxFile_Close(s.file);
  s = TextSlot{};
}

IO_BUILTIN(F_FileTextEof) {
  Io_SetReal(result, 0);
  if (TextSlot* s = textFor(args, 1, "File is not opened for reading.")) Io_SetReal(result, SandboxFile_Eof(s->file));
}

IO_BUILTIN(F_FileTextEoln) {
  Io_SetReal(result, 0);
  if (TextSlot* s = textFor(args, 1, "File is not opened for reading.")) Io_SetReal(result, SandboxFile_Eoln(s->file));
}

// Returns the rest of the current line with its line feed included. The last line has none if the
// file ends without one, and at the end of the file the result is empty.
IO_BUILTIN(F_FileTextReadln) {
  Io_SetText(result, "");
  TextSlot* s = textFor(args, 1, "File is not opened for reading.");
  if (!s) return;
  std::string line;
  while (!SandboxFile_Eof(s->file)) {
    const int c = SandboxFile_GetChar(s->file);
    line.push_back(char(c));
    if (c == '\n') break;
  }
  Io_SetText(result, line);
}

IO_BUILTIN(F_FileTextReadString) {
  Io_SetText(result, "");
  TextSlot* s = textFor(args, 1, "File is not opened for reading.");
  if (!s) return;
  std::string text;
  SandboxFile* f = s->file;
  while (!SandboxFile_Eof(f)) {
    const uint8_t c = f->bytes[f->position];
    // Stops in front of the line ending and does not consume it. With "ab\r\ncd", the first call
    // gives "ab" and further calls give an empty string until F_FileTextReadln moves past the
    // ending.
    if (c == '\r' || c == '\n') break;
    text.push_back(char(c));
    ++f->position;
  }
  Io_SetText(result, text);
}

IO_BUILTIN(F_FileTextReadReal) {
  Io_SetReal(result, 0);
  if (TextSlot* s = textFor(args, 1, "File is not opened for reading.")) Io_SetReal(result, SandboxFile_ReadReal(s->file));
}

IO_BUILTIN(F_FileTextWriteString) {
  TextSlot* s = textFor(args, 2, "File not opened for writing.");
  if (!s) return;
  const std::string text = argText(args, 1);
  SandboxFile_WriteLine(s->file, text.c_str());
}

IO_BUILTIN(F_FileTextWriteReal) {
  TextSlot* s = textFor(args, 2, "File not opened for writing.");
  if (!s) return;
  char buf[64];
  // Numbers are written the same under every process locale.
  const std::string text = (std::snprintf(buf, sizeof buf, "%g ", RValue_ArgReal(args, 1)), std::string(buf));
  std::string fixed = text;
  for (char& c : fixed)
    if (c == ',') c = '.';
  SandboxFile_WriteLine(s->file, fixed.c_str());
}

IO_BUILTIN(F_FileTextWriteln) {
  if (TextSlot* s = textFor(args, 2, "File not opened for writing.")) SandboxFile_WriteLine(s->file, "\r\n");
}

// ---- whole files and folders --------------------------------------------------------------------

IO_BUILTIN(F_FileExists) {
  const char* n = RValue_ArgString(args, 0);
  Io_SetReal(result, LoadSave_BundleFileExists(n) || LoadSave_SaveFileExists(n));
}

IO_BUILTIN(F_FileDelete) {
  Io_SetReal(result, LoadSave_DeleteSaveFile(RValue_ArgString(args, 0)));
}

IO_BUILTIN(F_FileRename) {
  Io_SetReal(result, 0);
  const std::string from = argText(args, 0), to = argText(args, 1);
  // Only a file in the save area can be renamed; one that exists solely in the bundle gives 0.
  if (!LoadSave_SaveFileExists(from.c_str())) return;
  std::string a, b;
  LoadSave_SavePath(&a, 2048, from.c_str());
  LoadSave_SavePath(&b, 2048, to.c_str());
  Io_SetReal(result, LoadSave_RenamePath(a, b));
}

// Returns 0 only after the destination has been committed, and -1 for every failure. The source is
// opened before the destination, so a missing source never touches the target.
IO_BUILTIN(F_FileCopy) {
  Io_SetReal(result, -1);
  const std::string src = argText(args, 0), dst = argText(args, 1);
  std::string from, to;
  LoadSave_Lookup(src.c_str(), &from);
  LoadSave_SavePath(&to, 1024, dst.c_str());
  // The source is opened once and copied in pieces, whatever its size; the bundle's copy of the
  // name is the fallback.
  const int in = LoadSave_OpenRead(from);
  std::string bytes;
  if (in < 0 && !LoadSave_ReadBundleFile(src.c_str(), &bytes)) {
    DebugConsole->WriteFormatted("Unable to open source file %s\n", src.c_str());
    return;
  }
  SafeFileWriter out;
  int err = 0;
  if (to.empty() || !out.Open(Sandbox_RootOf(to), to, &err)) {
    if (in >= 0) close(in);
    DebugConsole->WriteFormatted("Unable to open destination file %s\n", dst.c_str());
    return;
  }
  bool ok = true;
  if (in < 0) {
    ok = out.Write(bytes.data(), bytes.size());
  } else {
    char piece[4096];
    for (;;) {
      const ssize_t n = read(in, piece, sizeof piece);
      // A read interrupted by a signal has failed without moving data, so it is repeated instead
      // of ending the copy.
      if (n < 0 && errno == EINTR) continue;
      // A failed read is no copy: the destination keeps what it held.
      if (n < 0) ok = false;
      if (n <= 0 || !out.Write(piece, size_t(n))) break;
    }
    close(in);
  }
  if (!ok || !out.Commit(&err)) {
    if (ok) DebugConsole->WriteFormatted("Error! could not write file '%s': %s\n", to.c_str(), std::strerror(err));
    DebugConsole->WriteFormatted("Unable to open destination file %s\n", dst.c_str());
    return;
  }
  Io_SetReal(result, 0);
}

// A folder counts when the safe walk opens it: the check and the answer are one open.
bool folderOpens(const std::string& path) {
  const int fd = LoadSave_OpenFolder(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

IO_BUILTIN(F_DirectoryExists) {
  const char* n = RValue_ArgString(args, 0);
  std::string s, b;
  // The save area is asked first; the bundle is only consulted when no folder opens there.
  LoadSave_SavePath(&s, 2048, n);
  if (folderOpens(s)) {
    Io_SetReal(result, 1);
    return;
  }
  LoadSave_BundlePath(&b, 2048, n);
  Io_SetReal(result, folderOpens(b));
}

IO_BUILTIN(F_DirectoryCreate) {
  std::string s;
  LoadSave_SavePath(&s, 2048, RValue_ArgString(args, 0));
  Io_SetReal(result, LoadSave_MakeFolderPath(s) && SysFolderExists(s));
}

IO_BUILTIN(F_DirectoryDestroy) {
  std::string s;
  LoadSave_SavePath(&s, 2048, RValue_ArgString(args, 0));
  if (s.empty()) return;
  // Never the save area itself: "", "." and the like map onto its root.
  std::string root = Sandbox_FullPath(s.c_str()), save = Sandbox_FullPath(SaveArea_Root().c_str());
  if (root == save) {
    DebugConsole->WriteFormatted("directory_destroy: refusing to delete the save area itself\n");
    return;
  }
  SysDeleteFolderTree(s);
}

IO_BUILTIN(F_FileAttributes) {
  std::string path;
  Io_SetReal(result, 0);
  if (LoadSave_Lookup(RValue_ArgString(args, 0), &path) == LookupRoot::None) return;
  // What is described is the file the safe open reached, never the name looked at again.
  const int fd = LoadSave_OpenRead(path);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0) Io_SetReal(result, attributesOf(st, namePart(path)));
  close(fd);
}

IO_BUILTIN(F_FileFindFirst) {
  Io_SetText(result, "");
  // The old results go before anything else, so a search that finds nothing also leaves no earlier
  // names for F_FileFindNext.
  g_find = FindState{};
  const std::string pattern = argText(args, 0);
  const int mask = RValue_ArgInt32(args, 1);
  std::string s, b;
  LoadSave_SavePath(&s, 1024, pattern.c_str());
  LoadSave_BundlePath(&b, 1024, pattern.c_str());
  scan(s, mask);
  // Both mappings can give the same path, and then one scan is enough. Names from the save area
  // come first in the list.
  if (b != s) scan(b, mask);
  if (!g_find.names.empty()) {
    g_find.active = true;
    Io_SetText(result, g_find.names[0]);
  }
}

IO_BUILTIN(F_FileFindNext) {
  Io_SetText(result, "");
  if (!g_find.active) return;
  // Moves on before reading, because F_FileFindFirst has already returned entry 0. Past the last
  // name the result stays empty on every further call.
  ++g_find.index;
  if (g_find.index < g_find.names.size()) Io_SetText(result, g_find.names[g_find.index]);
}

IO_BUILTIN(F_FileFindClose) {
  g_find = FindState{};
}

// ---- names --------------------------------------------------------------------------------------

IO_BUILTIN(F_FilenameName) {
  Io_SetText(result, namePart(argText(args, 0)));
}

IO_BUILTIN(F_FilenameExt) {
  const std::string n = namePart(argText(args, 0));
  // Takes the last dot and keeps it in the result: "a.tar.gz" gives ".gz". Only the name part is
  // searched, so a dot in a folder name is not mistaken for an extension.
  const size_t dot = n.rfind('.');
  Io_SetText(result, dot == std::string::npos ? "" : n.substr(dot));
}

IO_BUILTIN(F_FilenameDrive) {
  const std::string p = argText(args, 0);
  Io_SetText(result, p.size() >= 2 && p[1] == ':' ? p.substr(0, 2) : "");
}

IO_BUILTIN(F_FilenameDir) {
  Io_SetText(result, "");
  if ((args[0].kind & KIND_MASK) == VALUE_NULL) {
    Runtime_FatalError("null string passed to filename_dir");
    return;
  }
  const std::string p = argText(args, 0);
  std::string dir = folderPart(p);
  // A bare file name has no folder of its own, so the folder where the lookup finds the file is
  // used. If it is not found the result stays empty.
  if (dir.empty()) {
    std::string mapped;
    if (LoadSave_Lookup(p.c_str(), &mapped) == LookupRoot::None) return;
    dir = folderPart(mapped);
  }
  // The trailing separator is dropped, "a/b.txt" giving "a", but a lone "/" is kept since removing
  // it would turn the root into an empty string.
  if (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  Io_SetText(result, dir);
}

IO_BUILTIN(F_FilenamePath) {
  Io_SetText(result, "");
  if ((args[0].kind & KIND_MASK) == VALUE_NULL) {
    Runtime_FatalError("null string passed to filename_path");
    return;
  }
  const std::string p = argText(args, 0);
  std::string dir = folderPart(p);
  if (dir.empty()) {
    std::string mapped;
    if (LoadSave_Lookup(p.c_str(), &mapped) == LookupRoot::None) return;
    dir = folderPart(mapped);
  }
  // Unlike F_FilenameDir, the result ends in a separator, so a file name can be appended directly.
  if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir.push_back('/');
  Io_SetText(result, dir);
}

// Replaces everything from the last dot: "save.dat" with ".bak" gives "save.bak". A path without a
// dot gets one when the extension lacks it, so "save" with "bak" gives the same. A null path gives
// an empty string and a null extension counts as empty.
std::string Filename_ChangeExt(const char* path, const char* extension) {
  if (!path) return "";
  const std::string p = path, e = extension ? extension : "";
  const size_t dot = p.rfind('.');
  if (dot != std::string::npos) return p.substr(0, dot) + e;
  if (!e.empty() && e[0] != '.') return p + "." + e;
  return p + e;
}

IO_BUILTIN(F_FilenameChangeExt) {
  if ((args[0].kind & KIND_MASK) == VALUE_NULL) {
    Io_SetText(result, "");
    return;
  }
  const std::string p = argText(args, 0), e = argText(args, 1);
  Io_SetText(result, Filename_ChangeExt(p.c_str(), e.c_str()));
}

IO_BUILTIN(F_ParameterCount) {
  Io_SetReal(result, double(Runner_Arguments().size()));
}

IO_BUILTIN(F_ParameterString) {
  const int32_t i = RValue_ArgInt32(args, 0);
  const auto& a = Runner_Arguments();
  // The sign is tested before the conversion to size_t, which would turn a negative index into a
  // huge one. An index out of range gives an empty string.
  Io_SetText(result, i >= 0 && size_t(i) < a.size() ? a[size_t(i)] : "");
}

IO_BUILTIN(F_EnvironmentGetVariable) {
  auto v = Env_GetUtf8(RValue_ArgString(args, 0));
  // An unset variable and one set to nothing both give an empty string.
  Io_SetText(result, v ? *v : "");
}

IO_BUILTIN(F_ZipUnzip) {
  const std::string archive = argText(args, 0), dest = argText(args, 1);
  std::string from, to;
  if (LoadSave_Lookup(archive.c_str(), &from) == LookupRoot::None) LoadSave_SavePath(&from, 2048, archive.c_str());
  LoadSave_SavePath(&to, 2048, dest.c_str());
  // An empty path on either side means the name could not be mapped; the result is then 0 and no
  // extraction is tried.
  Io_SetReal(result, from.empty() || to.empty() ? 0 : Zip_Extract(from.c_str(), to.c_str(), 0, 0, nullptr));
}

IO_BUILTIN(F_LoadCsv) {
  Io_SetReal(result, -1);
  if (!Io_IsString(args[0])) {
    Runtime_FatalError("load_csv - parameter should be a filename");
    return;
  }
  Io_SetReal(result, Csv_Load(RValue_StringText(&args[0])));
}
