// The external-call built-ins (external_define, external_call, external_free) and
// extension_get_string, which reads the options file's section named by an extension.
#pragma once

#include "core/rvalue.h"

class IniFile;

void ExtBuiltins_Provide();
// The options file as start-up read it (null: none).
void ExtBuiltins_SetOptions(const IniFile* ini);

void F_ExternalDefine(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_ExternalCall(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_ExternalFree(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_ExtensionGetString(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
