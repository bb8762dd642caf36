// Variable reflection: reading, writing and listing variables by name on the global scope,
// instances and structs.
#pragma once

#include "core/rvalue.h"

#ifndef VX_BUILTIN
#define VX_BUILTIN(name) \
  void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
#endif

VX_BUILTIN(F_VariableGlobalExists);
VX_BUILTIN(F_VariableGlobalGet);
VX_BUILTIN(F_VariableGlobalSet);
VX_BUILTIN(F_VariableInstanceExists);
VX_BUILTIN(F_VariableInstanceGet);
VX_BUILTIN(F_VariableInstanceSet);
VX_BUILTIN(F_VariableStructSetPre);
VX_BUILTIN(F_VariableStructSetPost);
VX_BUILTIN(F_VariableInstanceGetNames);
VX_BUILTIN(F_VariableInstanceNamesCount);
VX_BUILTIN(F_VariableStructRemove);
