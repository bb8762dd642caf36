// The file, directory, name, text-file and binary-file built-ins, and the file tables they share.
//
// Text and binary files are numbered handles 1 to 31 (slot 0 never used), each a SandboxFile:
// the whole file lives in memory from open to close, and a file opened for writing reaches the
// disk only when it is closed, or when the tables are closed at game end and shutdown.
#pragma once

#include <string>

#include "core/rvalue.h"

// Empties both file tables (before the family registers; open files are forgotten, not written).
void FileTables_Reset();
// Closes every open text and binary file, writing back those open for writing.
void FileTables_CloseAll();

void F_FileBinOpen(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileBinRewrite(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileBinClose(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileBinPosition(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileBinSize(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileBinSeek(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileBinReadByte(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileBinWriteByte(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileTextOpenFromString(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileTextOpenRead(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileTextOpenWrite(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileTextOpenAppend(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileTextClose(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileTextReadString(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileTextReadReal(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileTextReadln(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileTextEof(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileTextEoln(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileTextWriteString(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileTextWriteReal(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileTextWriteln(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);

void F_FileExists(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileDelete(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileRename(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileCopy(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_DirectoryExists(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_DirectoryCreate(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_DirectoryDestroy(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileFindFirst(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileFindNext(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileFindClose(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FileAttributes(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FilenameName(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FilenamePath(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FilenameDir(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FilenameDrive(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FilenameExt(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_FilenameChangeExt(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_ParameterCount(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_ParameterString(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_EnvironmentGetVariable(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_ZipUnzip(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_LoadCsv(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);

// The name helpers behind the built-ins.
std::string Filename_ChangeExt(const char* path, const char* extension);
