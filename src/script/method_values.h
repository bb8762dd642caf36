// Calls of method values, static structs and struct construction for the compiled code.
#pragma once

#include <cstdint>

#include "core/rvalue.h"
#include "script/compiled_link.h"

class VXObjectBase;

// Calls a method value, or a function id given as a number. Errors: "attempting to call invalid
// function with script index %d", "argument is not a method, unable to call".
RValue* Method_Call(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t argc,
                    const RValue* function, RValue** args);
// The core's hook for calling a method value (sorting orders, toString, dispose); installed by
// ScriptRuntime_InstallHooks. 1 when the value holds nothing callable (nothing called).
int Method_CallValue(VXObjectBase* self, RValue* result, const RValue* method, int argc, RValue* args);
void Method_NewValue(RValue* out);
// out becomes a new method for the compiled function, bound to self when given; the script whose
// compiled entry holds the function lends its constructor flag and static struct.
void Method_Bind(RValue* out, CompiledFunction function, VXObjectBase* self);
// A method value wrapping a function id (built-in below the table's count, or an existing script);
// false (out untouched) for any other id.
bool Method_FromFunctionId(RValue* out, int32_t id);
// The method value that an unset global named like a built-in reads as; false when the name is no
// built-in.
bool Method_FromGlobalName(RValue* out, const char* name);

// The static struct of a function id (scripts, then code entries by code index + 100000).
VXObjectBase* Script_GetStatics(int32_t functionId);
VXObjectBase* Struct_NewStatic();
// Gives the struct a "toString" member holding the default struct-to-text method.
void Struct_InstallDefaultToString(VXObjectBase* structObj);
void Struct_NewValue(RValue* out);
VXObjectBase* Struct_GetPrototype(VXObjectBase* structObj);
void Struct_SetPrototype(VXObjectBase* structObj, VXObjectBase* prototype);
void Struct_SetClassNameOnce(VXObjectBase* structObj, const char* text);

// Calls a function id from compiled code: built-ins through the function table, scripts through
// Script_Run. An id that start-up left unresolved (-1) or that names nothing raises a script error
// instead of calling through nothing.
// Calls of extension functions (ids from 500000), installed by the extension layer.
using ExtensionCall = void (*)(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t argc,
                               int32_t index, RValue** args);
extern ExtensionCall Code_ExtensionCall;
RValue* Code_CallFunction(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t argc, int32_t id,
                          RValue** args);
