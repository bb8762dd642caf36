// The script language's helpers registered as built-ins with reserved names (@@...@@, $-names):
// struct and array construction, new, typeof, instanceof, throw/catch bookkeeping, for-in
// enumeration, and the default toString of structs.
//
// Exceptions thrown by script code travel as VXARSException whose value is the thrown value;
// compiled try/catch blocks catch that and call @@finish_catch@@.
#pragma once

#include "core/rvalue.h"

class VXObjectBase;

// Adds the 32 helpers in their fixed order.
void RegisterLanguageHelpers();

// The callable set by exception_unhandled_handler (unset at start).
extern RValue Exception_UnhandledHandler;
// The value being thrown and whether a throw is pending. Held from the throw until a catch
// finishes (@@finish_catch@@ releases it); the collector treats an object held here as a root.
extern RValue Exception_Pending;
extern bool Exception_IsPending;
// The object or array Exception_Pending holds (null for any other value): a collector root.
VXObjectBase* Exception_PendingRoot();

// "{ a : 1, b : "x" }" for a struct; "{  }" without members.
void Struct_ToText(VXObjectBase* structObj, RValue* out);
// Builds a new struct from name/value pairs (prototype none here; the object library sets its own).
void Struct_FromPairs(RValue* out, int argc, const RValue* args);
