// The per-user save area and the temporary folder.
//
// The save area is $XDG_DATA_HOME/<game name>/ (by default ~/.local/share/<game name>/); without a
// home folder it falls back to the temporary folder. The temporary folder is $TMPDIR or /tmp.
// Paths handed out end in '/'. The game name comes from the data file, so it is reduced to one
// plain folder name before it is used.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

void SaveArea_SetGameName(std::string_view name);
const std::string& SaveArea_GameName();
std::string SaveArea_Root();
std::string SaveArea_TempDir();
// The save-area path of a relative file name; false (and out empty) when the name is absolute,
// has a ".." component, or the path would exceed limit bytes.
bool SaveArea_MapPath(std::string_view relative, std::string* out, size_t limit = 1024);
// True when name, taken as a relative path, stays below the folder it is joined to: not
// absolute, no ".." component, not empty. Both '/' and '\\' count as separators.
bool SaveArea_IsContainedName(std::string_view name);
// Creates every missing folder above path (not path itself). False when one cannot be made.
bool SaveArea_MakeParentFolders(const std::string& path);
// Replaces a whole file, making its folders (platform/safe_path.h); false on failure, with one
// console line naming the file and the OS error.
bool SaveArea_WriteFile(const std::string& path, const void* data, size_t size);
// Reads a whole regular file; below the save area no link leading out of it is followed
// (platform/safe_path.h). False when it cannot be read.
bool SaveArea_ReadFile(const std::string& path, std::string* out);
