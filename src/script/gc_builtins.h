// Script built-ins of method values: method, method_get_index and method_get_self, with the
// shared method prototype that every method made by `method` gets.
#pragma once

#include "core/rvalue.h"

void F_Method(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_MethodGetIndex(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_MethodGetSelf(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);

// The "[[Method]]" prototype, made on first use and pinned in the global object container.
VXObjectBase* Method_SharedPrototype();
// Forgets the prototype (collector shutdown; the next use makes a new one).
void Method_ResetSharedPrototype();
