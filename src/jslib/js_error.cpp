/*
 * Builds error objects and raises them as C++ exceptions. The typed throw functions pass through
 * ThrowOfType, which makes the object with its type's prototype from JS_Roots and hands it to
 * JS_Throw. There the value is recorded as pending and also carried by the exception. The
 * prototypes must therefore be set up before an error is thrown.
 */
#include "jslib/js_error.h"

#include <string>

#include "core/gc.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "jslib/js_convert.h"
#include "jslib/js_function.h"
#include "script/language_helpers.h"

const char* const kJSErrorTypeNames[JS_ERROR_TYPE_COUNT] = {
    "Error", "EvalError", "RangeError", "ReferenceError", "SyntaxError", "TypeError", "URIError"};

void JS_CreateErrorObject(const char* name, VXObjectBase* proto, RValue* out, int argc, const RValue* args) {
  RValue message = RValue_Unset();
  // A missing or undefined message is the empty text.
  if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED || JS_ToString(&message, &args[0]) != 0 ||
      message.Kind() != VALUE_STRING) {
    RValue_Release(&message);
    RValue_InitCString(&message, "");
  }
  JS_NewPlainObject(out);
  VXObjectBase* e = out->obj;
  // Keeps e reachable while the members below are allocated.
  GCRootScope root(e);
  e->SetPrototype(proto);
  e->className = kClassError;
  e->flags |= OBJ_EXTENSIBLE;
  JS_AddMember(e, "message", message, 0);
  RValue_Release(&message);
  RValue text;
  RValue_InitCString(&text, name);
  JS_AddMember(e, "name", text, 0);
  RValue_Release(&text);
  RValue_InitCString(&text, "");
  JS_AddMember(e, "callstack", text, 0);
  RValue_Release(&text);
  // The link's constructor member refers back to e itself, so the two objects form a cycle.
  JS_SetSlot(e, 0, JS_NewConstructorLink(e), RVF_CONFIGURABLE | RVF_WRITABLE);
}

void JS_CreateErrorOfType(JSErrorType type, RValue* out, const char* message) {
  RValue m;
  RValue_InitCString(&m, message);
  JS_CreateErrorObject(kJSErrorTypeNames[type], JS_Roots.errorPrototypes[type], out, 1, &m);
  RValue_Release(&m);
}

void JS_Throw(const RValue* value) {
  // value has to be a different cell from Exception_Pending, which is released before value is
  // copied.
  RValue_Release(&Exception_Pending);
  RValueOp_CopyInit(&Exception_Pending, value);
  Exception_IsPending = true;
  VXARSException e;
  RValue text = RValue_Unset();
  std::string t = "undefined";
  // A value that can't be converted to text is reported as "undefined".
  if (JS_ToString(&text, value) == 0 && text.Kind() == VALUE_STRING) t = RValue_StringText(&text);
  RValue_Release(&text);
  std::string callstack = "NO CALLSTACK";
  if (value->Kind() == VALUE_OBJECT && value->obj != nullptr) {
    RValue cs;
    JS_GetProperty(value->obj, &cs, "callstack");
    if (cs.Kind() == VALUE_STRING) callstack = RValue_StringText(&cs);
  }
  // An error object has an empty "callstack" text, so "RangeError: bad" is followed by an empty
  // line; "NO CALLSTACK" appears for values without a string member of that name, such as a thrown
  // number.
  e.message = "Unable to find a handler for exception " + t + "\n" + callstack + "\n";
  e.longMessage = e.message;
  RValueOp_CopyInit(&e.value, value);
  throw e;
}

namespace {
[[noreturn]] void ThrowOfType(JSErrorType type, const char* message) {
  RValue err;
  JS_CreateErrorOfType(type, &err, message);
  // JS_Throw converts the value to text, which can run a toString, so the new object must stay
  // reachable until it is copied.
  GCRootScope root(err.obj);
  JS_Throw(&err);
}
}  // namespace

void JS_ThrowRangeError(const char* message) {
  ThrowOfType(JS_RANGE_ERROR, message);
}
void JS_ThrowReferenceError(const char* message) {
  ThrowOfType(JS_REFERENCE_ERROR, message);
}
void JS_ThrowSyntaxError(const char* message) {
  ThrowOfType(JS_SYNTAX_ERROR, message);
}
void JS_ThrowTypeError(const char* message) {
  if (!JS_LibraryMode()) {
    Runtime_FatalError(message);
    return;
  }
  ThrowOfType(JS_TYPE_ERROR, message);
}

void JS_Unimplemented(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
  JS_ThrowReferenceError("unimplemented function");
}

void JS_NewURIError(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  RValue_Release(&result);
  JS_CreateErrorObject("URIError", JS_Roots.errorPrototypes[JS_URI_ERROR], &result, argc, args);
}
