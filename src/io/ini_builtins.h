// The ini built-ins: one open INI document at a time.
#pragma once

#include "core/rvalue.h"

// Closes the open document, writing it when dirty (game end, shutdown).
void Ini_CloseOpen();

void F_IniOpenFromString(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_IniOpen(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_IniClose(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_IniReadString(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_IniReadReal(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_IniWriteString(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_IniWriteReal(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_IniKeyExists(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_IniSectionExists(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_IniKeyDelete(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_IniSectionDelete(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
