// Function objects, accessor pairs and calls of the object library.
//
// A function object is a method object (CScriptRef) with the standard hook set, prototype
// Function.prototype, class "Function", a "length" member (bits 0) and, in slot 0, the object
// that new instances take as their prototype. Calls return 0, or 2 when a script exception is
// pending (exceptions unwind as C++ exceptions, so callers normally see 0).
#pragma once

#include <cstdint>

#include "core/rvalue.h"
#include "script/builtin_variables.h"

class VXObjectBase;
class CScriptRef;

// Gives an object a slot vector of at least n cells (new cells unset).
void JS_EnsureSlots(VXObjectBase* object, int n);
// Stores an object value in a slot with the given bits (write barrier).
void JS_SetSlot(VXObjectBase* object, int slot, VXObjectBase* value, uint32_t bits);
VXObjectBase* JS_SlotObject(const VXObjectBase* object, int slot);
// A bare struct whose prototype is Object.prototype and whose "constructor" (bits 6) is target.
VXObjectBase* JS_NewConstructorLink(VXObjectBase* target);

CScriptRef* JS_NewNativeFunction(BuiltinFunction fn, int length, bool constructible);
// A method object whose "[[Call_Cpp_Builtin]]" member points at a built-in variable accessor.
CScriptRef* JS_WrapBuiltin(void* accessor, int length);
VXObjectBase* JS_NewBuiltinAccessor(BuiltinVarGetter getter, BuiltinVarSetter setter);
VXObjectBase* JS_NewNativeAccessor(BuiltinFunction getter, BuiltinFunction setter);
void JS_NewPlainObject(RValue* out);
void JS_EmptyFunction(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
// Adds a native function member (bits 6) to an object.
CScriptRef* JS_AddMethod(VXObjectBase* object, const char* name, BuiltinFunction fn, int length);

// 1 instance, 0 not, 2 the function has no prototype object.
int JS_HasInstance(VXObjectBase* function, const RValue* value);
void JS_CallGetter(VXObjectBase* self, RValue* out, const RValue* pairValue);
void JS_CallSetter(VXObjectBase* self, const RValue* value, const RValue* pairValue);
int JS_CallMethodValue_Lib(VXObjectBase* self, RValue* result, const RValue* value, int argc, RValue* args);
int JS_CallMethod(VXObjectBase* self, VXObjectBase* other, RValue* result, VXObjectBase* method, int argc,
                  RValue* args);
void JS_CreateArgumentsObject(RValue* out, VXObjectBase* callee, int n, const RValue* args, bool noCallee);
void JS_CopyStatics(VXObjectBase* target, VXObjectBase* statics, VXObjectBase* source);
// The new-expression of library functions: a plain object whose prototype is the function's
// slot 0, the function called with it as self; an object result replaces it.
void JS_ConstructCall(RValue& result, VXObjectBase* function, VXObjectBase* other, int argc, RValue* args);

bool IsGlobalBuiltinVariableName(const char* name);
// With ObjectLibraryMode on: every built-in variable that is not a global one becomes an accessor
// member (bits 1) of the new instance.
void JS_AddInstanceAccessors(VXObjectBase* instance);
// Drops the shared accessor pairs (library shutdown).
void JS_ForgetInstanceAccessors();

// The argument i, or undefined beyond the count.
inline RValue JS_Arg(int argc, const RValue* args, int i) {
  if (i < argc) return args[i];
  RValue v;
  v.i64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  return v;
}
