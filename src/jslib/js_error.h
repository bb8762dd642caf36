// Error objects and the throw operations of the object library.
//
// A thrown value becomes the one pending exception (Exception_Pending) and travels to the nearest
// compiled try block as a VXARSException carrying the value; uncaught, the runner reports
// "Unable to find a handler for exception %s\n%s\n" with the value's text and its "callstack"
// member (or "NO CALLSTACK").
#pragma once

#include "core/rvalue.h"
#include "jslib/js_object.h"

class VXObjectBase;

extern const char* const kJSErrorTypeNames[JS_ERROR_TYPE_COUNT];

// out = a new error object of the type's name and prototype; message = argument 0 as text.
void JS_CreateErrorObject(const char* name, VXObjectBase* proto, RValue* out, int argc, const RValue* args);
void JS_CreateErrorOfType(JSErrorType type, RValue* out, const char* message);

[[noreturn]] void JS_Throw(const RValue* value);
[[noreturn]] void JS_ThrowRangeError(const char* message);
[[noreturn]] void JS_ThrowReferenceError(const char* message);
[[noreturn]] void JS_ThrowSyntaxError(const char* message);
// With ObjectLibraryMode off the message is a runtime error instead (returns when suppressed).
void JS_ThrowTypeError(const char* message);

void JS_Unimplemented(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void JS_NewURIError(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
