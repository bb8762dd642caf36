#include "jslib/js_standard.h"

#include <string>

#include "core/gc.h"
#include "core/method.h"
#include "core/value_ops.h"
#include "jslib/js_error.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "script/global_vars.h"
#include "script/method_values.h"

namespace {

// A plain prototype object with its class text, recorded in its root.
VXObjectBase* NewPrototype(VXObjectBase** root, const char* classText, VXObjectBase* proto) {
  RValue v;
  Struct_NewValue(&v);
  VXObjectBase* p = v.obj;
  JS_InitPlainObject(p);
  p->SetPrototype(proto);
  p->className = classText;
  JS_SetRoot(root, p);
  return p;
}

// A constructor function whose slot 0 is its prototype (bits 6) and whose prototype's
// "constructor" is the constructor (bits 0); published on the global object (bits 0).
CScriptRef* NewConstructor(const char* name, BuiltinFunction fn, int length, VXObjectBase* proto) {
  CScriptRef* c = JS_NewNativeFunction(fn, length, true);
  GCRootScope root(c);
  c->name = name;
  JS_SetSlot(c, 0, proto, RVF_CONFIGURABLE | RVF_WRITABLE);
  if (proto != nullptr) JS_AddMember(proto, "constructor", RValue_Object(c), 0);
  if (GlobalObject != nullptr) GlobalObject->AddRValue(name, RValue_Object(c), 0);
  return c;
}

void ErrorConstruct(JSErrorType type, RValue& result, int argc, RValue* args) {
  RValue_Release(&result);
  JS_CreateErrorObject(kJSErrorTypeNames[type], JS_Roots.errorPrototypes[type], &result, argc, args);
}

template <JSErrorType T>
void F_ErrorCtor(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  ErrorConstruct(T, result, argc, args);
}

const BuiltinFunction kErrorCtors[JS_ERROR_TYPE_COUNT] = {
    F_ErrorCtor<JS_ERROR>,           F_ErrorCtor<JS_EVAL_ERROR>,   F_ErrorCtor<JS_RANGE_ERROR>,
    F_ErrorCtor<JS_REFERENCE_ERROR>, F_ErrorCtor<JS_SYNTAX_ERROR>, F_ErrorCtor<JS_TYPE_ERROR>,
    F_ErrorCtor<JS_URI_ERROR>};

// "name: message", the name alone when the message is empty.
void F_ErrorToString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  RValue name = RValue_Unset(), message = RValue_Unset();
  if (self != nullptr) {
    JS_Get(self, &name, "name");
    JS_Get(self, &message, "message");
  }
  std::string n = name.Kind() == VALUE_UNDEFINED || name.Kind() == VALUE_UNSET ? "Error"
                  : name.Kind() == VALUE_STRING                               ? RValue_StringText(&name)
                                                                              : "Error";
  std::string m = message.Kind() == VALUE_STRING ? RValue_StringText(&message) : "";
  RValue_Release(&name);
  RValue_Release(&message);
  RValue_Release(&result);
  const std::string text = n.empty() ? m : m.empty() ? n : n + ": " + m;
  RValue_InitCString(&result, text.c_str());
}

}  // namespace

void JS_InitFunction() {
  RValue v;
  Method_NewValue(&v);
  CScriptRef* fp = static_cast<CScriptRef*>(v.obj);
  JS_InitPlainObject(fp);
  fp->SetPrototype(nullptr);
  fp->className = "[[Function]]";
  fp->nativeFunction = JS_EmptyFunction;
  JS_SetRoot(&JS_Roots.functionPrototype, fp);
  JS_AddMember(fp, "length", RValue_Real(0), 0);
  CScriptRef* ctor = JS_NewNativeFunction(JS_EmptyFunction, 0, true);
  GCRootScope root(ctor);
  ctor->construct = JS_EmptyFunction;
  JS_SetSlot(ctor, 0, fp, RVF_CONFIGURABLE | RVF_WRITABLE);
  JS_AddMember(fp, "constructor", RValue_Object(ctor), 0);
  if (GlobalObject != nullptr) GlobalObject->AddRValue("Function", RValue_Object(ctor), 0);
}

void JS_InitGlobal() {
  JS_SetRoot(&JS_Roots.global, GlobalObject);
}

void JS_InitString() {
  NewPrototype(&JS_Roots.stringPrototype, "[[String]]", JS_Roots.objectPrototype);
}

void JS_InitMath() {}

void JS_InitBoolean() {
  VXObjectBase* bp = NewPrototype(&JS_Roots.booleanPrototype, kClassBoolean, JS_Roots.objectPrototype);
  JS_AddMember(bp, "[[PrimitiveValue]]", RValue_Bool(false), 0);
}

void JS_InitErrorTypes() {
  for (int t = 0; t < JS_ERROR_TYPE_COUNT; ++t) {
    VXObjectBase* base = t == JS_ERROR ? JS_Roots.objectPrototype : JS_Roots.errorPrototypes[JS_ERROR];
    VXObjectBase* p = NewPrototype(&JS_Roots.errorPrototypes[t], "[[Error]]", base);
    RValue text;
    RValue_InitCString(&text, kJSErrorTypeNames[t]);
    JS_AddMember(p, "name", text, RVF_CONFIGURABLE | RVF_WRITABLE);
    RValue_Release(&text);
    RValue_InitCString(&text, "");
    JS_AddMember(p, "message", text, RVF_CONFIGURABLE | RVF_WRITABLE);
    RValue_Release(&text);
    JS_AddMethod(p, "toString", F_ErrorToString, 0);
    NewConstructor(kJSErrorTypeNames[t], t == JS_URI_ERROR ? JS_NewURIError : kErrorCtors[t], 0, p);
  }
}

void JS_InitNumber() {
  NewPrototype(&JS_Roots.numberPrototype, kClassNumber, JS_Roots.objectPrototype);
}

void JS_InitDate() {
  NewPrototype(&JS_Roots.datePrototype, kClassDate, JS_Roots.objectPrototype);
}

void JS_InitRegExp() {
  NewPrototype(&JS_Roots.regExpPrototype, kClassRegExp, JS_Roots.objectPrototype);
}

void JS_InitJSON() {}
