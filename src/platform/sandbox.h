// The file sandbox: every name a script gives is turned into a full path and mapped into one of
// two roots, the program bundle (the read-only folder of the game data file) or the save area
// (platform/save_area.h). A path outside both is refused unless the sandbox is off or the path is
// on a whitelist (files the player chose in a file dialog, folders the engine opened).
//
// Names are taken relative to the working directory; '\\' counts as '/'. A full path is made
// lexically ("." and ".." resolved, no symlinks followed). A root matches only whole path
// components: "/a/prog" is not under "/a/program".
//
// Save mapping: under the working directory -> save area + the rest; else under the game-file
// folder -> save area + the rest; else under the save area -> itself; else refused ("Error! not
// allowing file operation ..." on the debug console) unless off or whitelisted.
// Bundle mapping: under the working directory -> itself when also under the bundle, else bundle +
// the rest; else under the game-file folder -> bundle + the rest; else under the bundle -> itself;
// else refused (silently).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/safe_path.h"

// Folders of the bundle and of the game file (may be empty: no such root). Made absolute here.
void Sandbox_SetRoots(const std::string& bundleFolder, const std::string& gameFileFolder);
const std::string& Sandbox_BundleRoot();  // ends in '/', empty when unset
void Sandbox_SetDisabled(bool off);
bool Sandbox_Disabled();
// Forgets roots, whitelists and the off flag (tests, restart).
void Sandbox_Reset();

// Both return 0, or -1 for a missing name (and an empty null name for the save mapping); a refused
// path leaves out empty. A mapped path of limit bytes or more is refused.
int LoadSave_SavePath(std::string* out, size_t limit, const char* name);
int LoadSave_BundlePath(std::string* out, size_t limit, const char* name);

// Opens a mapped path to read, resolving it once: a regular file only (a FIFO or a device is
// refused without waiting on it), never reached through a link that leads outside the save
// area, the bundle and the game-file folder (platform/safe_path.h). The descriptor, or -1.
int LoadSave_OpenRead(const std::string& path);
// The same walk for a folder: a descriptor to list it or to take its entries relative to.
int LoadSave_OpenFolder(const std::string& path);
// The same as a stream; null when refused.
std::FILE* LoadSave_OpenReadStream(const std::string& path);
// True when LoadSave_OpenRead would open path.
bool LoadSave_FileOpens(const std::string& path);
bool LoadSave_BundleFileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);
// Whole-file reads; a file of more than limit bytes is refused before it is read.
bool LoadSave_ReadWholeFile(const std::string& path, std::string* out, size_t limit = kSafePathReadLimit);
bool LoadSave_ReadBundleFile(const char* name, std::string* out, size_t limit = kSafePathReadLimit);
bool LoadSave_ReadSaveFile(const char* name, std::string* out, size_t limit = kSafePathReadLimit);
// Replaces the save-area file whole (its folders made); false when it could not be written.
bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t size);
bool LoadSave_DeleteSaveFile(const char* name);

// The same on a path that is already mapped; it is never mapped again. Below the save area or
// the bundle no link is followed (platform/safe_path.h). A failed write leaves the old file as it
// was and writes one console line naming the file and the OS error.
bool LoadSave_WritePath(const std::string& path, const void* data, size_t size);
bool LoadSave_DeletePath(const std::string& path);
bool LoadSave_RenamePath(const std::string& from, const std::string& to);
bool LoadSave_MakeFolderPath(const std::string& path);
// False for a path below a root that, with its links resolved, leads outside the save area, the
// bundle and the game-file folder (unless the sandbox is off). Paths outside the roots pass.
bool LoadSave_ReadAllowed(const std::string& path);
// Where a file read from path is written back: a path in the bundle goes to the same place in
// the save area (the bundle is never written); any other path stays.
std::string LoadSave_WriteBackPath(const std::string& path);
// The longest of the save area and the bundle that path lies below (ends in '/'), else empty.
std::string Sandbox_RootOf(const std::string& path);

enum class LookupRoot { None, Save, Bundle };
// The lookup rule of the file built-ins: the save area when the name exists there, else the
// bundle when it exists there; out is the mapped path (empty for None).
LookupRoot LoadSave_Lookup(const char* name, std::string* out, size_t limit = 2048);

enum class WhitelistKind { Bundle, Save };
void SandboxWhitelist_Add(WhitelistKind list, const std::string& path, bool prefix);
// Exact entries compare ignoring case; prefix entries case-sensitively, on whole components.
bool SandboxWhitelist_Match(WhitelistKind list, const std::string& path);
bool SandboxWhitelist_MatchPrefix(WhitelistKind list, const std::string& path);

// Folder helpers.
bool SysMakeFolder(const std::string& path);
bool SysMakeFolderTree(const std::string& path);
// Creates the folders above the path's last separator.
bool SysMakeParentFolders(const std::string& path);
// Deletes the folder with everything in it; a link is removed itself, never what it points at.
bool SysDeleteFolderTree(const std::string& path);
bool SysFolderExists(const std::string& path);
bool SysFileExists(const std::string& path);
std::string SysCurrentFolder();
// The lexical full path of name against the working directory ('\\' as '/').
std::string Sandbox_FullPath(const char* name);
