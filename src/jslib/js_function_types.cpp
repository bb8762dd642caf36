// Function.prototype with toString, apply, call and bind; Boolean; the seven error types.
#include <cstdio>
#include <string>
#include <vector>

#include "core/gc.h"
#include "core/method.h"
#include "core/value_ops.h"
#include "jslib/js_array.h"
#include "jslib/js_convert.h"
#include "jslib/js_error.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "jslib/js_standard.h"
#include "script/global_vars.h"
#include "script/method_values.h"
#include "script/script_table.h"

namespace {

// Without the enumerable bit, members with these bits are left out by an iterator using the
// default mask.
constexpr uint32_t kBits6 = RVF_CONFIGURABLE | RVF_WRITABLE;
// Apply refuses argument lists beyond this many values.
constexpr uint32_t kMaxApplyArguments = 1u << 20;

void SetResult(RValue& result, const RValue& v) {
  // result takes over v as it is, without a further copy, so the caller must not release v
  // afterwards.
  RValue_Release(&result);
  result = v;
}

// The self of a this-argument: the global scope for undefined, null and other kinds; primitives
// wrapped; objects as they are.
VXObjectBase* SelfFromThis(const RValue& v, RValue* holder) {
  switch (v.Kind()) {
    case VALUE_OBJECT:
      return v.obj != nullptr ? v.obj : GlobalObject;
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      // holder receives the wrapper object. A conversion that fails falls back to the global scope
      // like the other kinds.
      if (F_JS_ToObject(holder, &v) == 0 && holder->Kind() == VALUE_OBJECT) return holder->obj;
      return GlobalObject;
    default:
      return GlobalObject;
  }
}

bool IsMethod(const VXObjectBase* o) {
  return o != nullptr && o->objectKind == OBJECT_KIND_METHOD;
}

void F_FunctionToString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  if (!JS_IsClass(self, kClassFunction) || !IsMethod(self)) JS_ThrowTypeError("NoMessage");
  CScriptRef* m = static_cast<CScriptRef*>(self);
  // The text is cut to fit, so a very long script name loses its end. Functions without a script
  // show the address of their native function instead of a name.
  char buf[1024];
  if (m->script != nullptr)
    std::snprintf(buf, sizeof buf, "function %s() {}", m->script->name);
  else
    std::snprintf(buf, sizeof buf, "function %p() {}", reinterpret_cast<void*>(m->nativeFunction));
  RValue_Release(&result);
  RValue_InitCString(&result, buf);
}

void F_Call(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  if (!IsMethod(self)) JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
  RValue holder = RValue_Unset();
  VXObjectBase* t = SelfFromThis(JS_Arg(argc, args, 0), &holder);
  GCRootScope root(t);
  RValue_Release(&result);
  // The callee may write no result at all, so undefined is set up before the call.
  result = RValue_Undefined();
  // self is the function to run and argument 0 its this value, so the rest shifts down by one:
  // f.call(o, 1, 2) arrives with argc 3 and passes on 2 values.
  JS_CallMethod(t, t, &result, self, argc > 1 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
}

void F_Apply(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  if (!IsMethod(self)) JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
  RValue holder = RValue_Unset();
  VXObjectBase* t = SelfFromThis(JS_Arg(argc, args, 0), &holder);
  GCRootScope root(t);
  const RValue list = JS_Arg(argc, args, 1);
  RValue_Release(&result);
  result = RValue_Undefined();
  // A missing second argument reads as undefined too, so f.apply(o) calls with no arguments.
  if (list.Kind() == VALUE_UNDEFINED || list.Kind() == VALUE_NULL) {
    JS_CallMethod(t, t, &result, self, 0, nullptr);
    return;
  }
  if (list.Kind() != VALUE_OBJECT || list.obj == nullptr)
    JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
  RValue len = RValue_Unset(), n = RValue_Real(0);
  JS_Get(list.obj, &len, "length");
  JS_ToUint32(&n, &len);
  RValue_Release(&len);
  const uint32_t count = uint32_t(n.real);
  // Checked before the vector is allocated. A length of -1 converts to 4294967295 and is refused
  // here.
  if (count > kMaxApplyArguments) JS_ThrowRangeError("NoMessage");
  std::vector<RValue> values(count);
  // The destructor releases the fetched values on normal return and also when a getter or the
  // called function throws. It must be declared after values so that it runs before the vector is
  // destroyed.
  struct Release {
    std::vector<RValue>& v;
    ~Release() {
      for (RValue& x : v) RValue_Release(&x);
    }
  } release{values};
  for (uint32_t i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", int(i));
    values[i] = RValue_Unset();
    JS_Get(list.obj, &values[i], name);
    // Gaps become undefined: a list with length 3 and only element 0 passes that element and two
    // undefined values.
    if (values[i].Kind() == VALUE_UNSET) values[i] = RValue_Undefined();
  }
  JS_CallMethod(t, t, &result, self, int(count), values.data());
}

void F_Thrower(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
  JS_ThrowTypeError("NoMessage");
}

void F_Bind(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  if (!IsMethod(self)) JS_ThrowTypeError("Using Function.prototype.bind on a non-callable object");
  CScriptRef* target = static_cast<CScriptRef*>(self);
  CScriptRef* f = JS_NewNativeFunction(target->nativeFunction, 0, false);
  GCRootScope root(f);
  // The bound function shares the target's code, so JS_CallMethod picks the same branch for both;
  // what differs is the self set by BindSelf below.
  f->script = target->script;
  f->compiledFunction = target->compiledFunction;
  f->SetStatics(target->statics);
  f->name = target->name;
  // new of a bound function is refused.
  f->construct = F_Thrower;
  // Brings over the target's members, "length" among them, which is why the length is corrected
  // only after this step.
  VXObjectBase::ClonePropertyMap(f, target);
  // One pair serves both names; its getter and setter both throw, so reading "caller" or
  // "arguments" fails just as writing does.
  VXObjectBase* thrower = JS_NewNativeAccessor(F_Thrower, F_Thrower);
  JS_AddMember(f, "caller", RValue_Object(thrower), 0);
  JS_AddMember(f, "arguments", RValue_Object(thrower), 0);
  const int bound = argc > 1 ? argc - 1 : 0;
  if (RValue* len = JS_FindOwnCell(f, "length")) {
    // Bound arguments reduce the length, but not below 0: a target of length 3 with 1 bound
    // argument gives 2, with 5 bound gives 0.
    const int32_t l = len->Kind() == VALUE_UNSET ? 0 : RValue_ToInt32(len);
    // Saved because storing the new number replaces the whole cell, flags included.
    const uint32_t bits = len->flags;
    RValue_Release(len);
    *len = RValue_Real(l - bound > 0 ? l - bound : 0);
    len->flags = bits;
  }
  RValue holder = RValue_Unset();
  VXObjectBase* t = SelfFromThis(JS_Arg(argc, args, 0), &holder);
  f->BindSelf(t);
  RValue boundArgs;
  JSArray_New(&boundArgs, bound);
  for (int i = 0; i < bound; ++i) JSArray_Push(boundArgs.obj, &args[i + 1]);
  JS_AddMember(f, "[[BoundArgs]]", boundArgs, 0);
  SetResult(result, RValue_Object(f));
}

// ---- Boolean -----------------------------------------------------------------------------------

void NewBoolean(RValue* out, bool b) {
  JS_NewPlainObject(out);
  VXObjectBase* o = out->obj;
  GCRootScope root(o);
  o->className = kClassBoolean;
  o->SetPrototype(JS_Roots.booleanPrototype);
  // The double brackets mark the member as internal, so NextKey hides it unless showInternal is
  // set.
  JS_AddMember(o, "[[PrimitiveValue]]", RValue_Bool(b), 0);
  JS_SetSlot(o, 0, JS_NewConstructorLink(o), kBits6);
}

void WrapBoolean(RValue* out, const RValue* v) {
  NewBoolean(out, JS_ToBoolean(v));
}

void JSBoolean_Call(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  // A plain call gives a primitive, while JSBoolean_Construct gives an object; in both a missing
  // argument counts as false.
  SetResult(result, RValue_Bool(argc > 0 && JS_ToBoolean(&args[0])));
}

void JSBoolean_Construct(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  RValue_Release(&result);
  NewBoolean(&result, argc > 0 && JS_ToBoolean(&args[0]));
}

const RValue* PrimitiveOf(VXObjectBase* self) {
  // The result points into the object's own cell, so it is borrowed and holds only while that
  // member stays in place.
  const RValue* m = self != nullptr ? JS_FindOwnCell(self, "[[PrimitiveValue]]") : nullptr;
  return m != nullptr && m->Kind() != VALUE_UNSET ? m : nullptr;
}

void F_BooleanToString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  if (!JS_IsClass(self, kClassBoolean)) JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
  const RValue* m = PrimitiveOf(self);
  RValue_Release(&result);
  RValue_InitCString(&result, m == nullptr ? "unknown-bool" : m->real != 0 ? "true" : "false");
}

void F_BooleanValueOf(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  if (!JS_IsClass(self, kClassBoolean)) JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
  const RValue* m = PrimitiveOf(self);
  // Without a stored value, result is left as it came in.
  if (m == nullptr) return;
  SetResult(result, RValue_Bool(m->i64 != 0));
}

// ---- errors ------------------------------------------------------------------------------------

template <JSErrorType T>
void F_ErrorCtor(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  // The type is a template argument because a BuiltinFunction has no place for extra data; each
  // error type thus gets its own function pointer.
  RValue_Release(&result);
  JS_CreateErrorObject(kJSErrorTypeNames[T], JS_Roots.errorPrototypes[T], &result, argc, args);
}

// Indexed by JSErrorType like kJSErrorTypeNames, so the order of both tables must agree.
const BuiltinFunction kErrorCtors[JS_ERROR_TYPE_COUNT] = {
    F_ErrorCtor<JS_ERROR>,        F_ErrorCtor<JS_EVAL_ERROR>, F_ErrorCtor<JS_RANGE_ERROR>,
    F_ErrorCtor<JS_REFERENCE_ERROR>, F_ErrorCtor<JS_SYNTAX_ERROR>, F_ErrorCtor<JS_TYPE_ERROR>,
    JS_NewURIError};

std::string TextMember(VXObjectBase* self, const char* name) {
  RValue v = RValue_Unset();
  JS_Get(self, &v, name);
  if (v.Kind() == VALUE_UNSET) v = RValue_Undefined();
  RValue t = RValue_Unset();
  const int st = JS_ToString(&t, &v);
  RValue_Release(&v);
  // The text is copied into the std::string before t is released; a failed conversion gives an
  // empty string.
  std::string s = st == 0 ? RValue_StringText(&t) : "";
  RValue_Release(&t);
  return s;
}

void F_ErrorToString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  if (!JS_IsClass(self, kClassError)) JS_ThrowTypeError("NoMessage");
  const std::string n = TextMember(self, "name"), m = TextMember(self, "message");
  // Name "TypeError" and message "bad" give "TypeError: bad". If one is empty the other stands
  // alone without the colon.
  const std::string text = n.empty() ? m : m.empty() ? n : n + ": " + m;
  RValue_Release(&result);
  RValue_InitCString(&result, text.c_str());
}

CScriptRef* InitErrorType(const char* name, BuiltinFunction routine, VXObjectBase** root, VXObjectBase* parent) {
  RValue pv;
  JS_NewPlainObject(&pv);
  VXObjectBase* proto = pv.obj;
  GCRootScope protoRoot(proto);
  proto->SetPrototype(parent);
  proto->className = "[[Error]]";
  // Registering the prototype as a root keeps it alive after protoRoot ends and lets the throw
  // functions find it.
  if (root != nullptr) JS_SetRoot(root, proto);
  RValue text;
  RValue_InitCString(&text, name);
  JS_AddMember(proto, "name", text, kBits6);
  RValue_Release(&text);
  RValue_InitCString(&text, "");
  JS_AddMember(proto, "message", text, kBits6);
  RValue_Release(&text);
  JS_AddMethod(proto, "toString", F_ErrorToString, 0);
  CScriptRef* ctor = JS_NewNativeFunction(routine, 0, true);
  // Replaces JS_ConstructCall, so calling the type with or without new runs the same routine and
  // no extra plain object is made.
  ctor->construct = routine;
  ctor->name = name;
  JS_AddMember(proto, "constructor", RValue_Object(ctor), 0);
  // Slot 0 is what JS_HasInstance looks for, so instanceof works for errors whose chain contains
  // this prototype.
  JS_SetSlot(ctor, 0, proto, kBits6);
  return ctor;
}

}  // namespace

void JS_InitFunction() {
  // Built by hand because JS_NewNativeFunction takes its prototype from
  // JS_Roots.functionPrototype, which doesn't exist yet. JS_InitBoolean and JS_InitErrorTypes
  // create native functions, so they have to run after this.
  RValue v;
  Method_NewValue(&v);
  CScriptRef* fp = static_cast<CScriptRef*>(v.obj);
  JS_InitPlainObject(fp);
  fp->SetPrototype(nullptr);
  fp->className = "[[Function]]";
  // Must come before the JS_AddMethod calls, whose functions take this root as their prototype.
  JS_SetRoot(&JS_Roots.functionPrototype, fp);
  JS_AddMethod(fp, "toString", F_FunctionToString, 0);
  JS_AddMethod(fp, "apply", F_Apply, 1);
  JS_AddMethod(fp, "call", F_Call, 1);
  JS_AddMethod(fp, "bind", F_Bind, 1);
  // Makes Function.prototype callable itself: a call does nothing and leaves its result untouched.
  fp->nativeFunction = JS_EmptyFunction;
  JS_AddMember(fp, "length", RValue_Real(0), 0);
  CScriptRef* ctor = JS_NewNativeFunction(JS_EmptyFunction, 0, true);
  GCRootScope root(ctor);
  ctor->construct = JS_EmptyFunction;
  JS_AddMember(fp, "constructor", RValue_Object(ctor), 0);
  JS_SetSlot(ctor, 0, fp, kBits6);
  if (GlobalObject != nullptr) GlobalObject->AddRValue("Function", RValue_Object(ctor), 0);
}

void JS_InitBoolean() {
  RValue pv;
  JS_NewPlainObject(&pv);
  VXObjectBase* proto = pv.obj;
  proto->className = kClassBoolean;
  JS_AddMember(proto, "[[PrimitiveValue]]", RValue_Bool(false), 0);
  // Rooted before the functions are created, since creating them allocates while proto is still in
  // use.
  JS_SetRoot(&JS_Roots.booleanPrototype, proto);
  CScriptRef* ts = JS_NewNativeFunction(F_BooleanToString, 0, false);
  JS_AddMember(proto, "toString", RValue_Object(ts), 0);
  CScriptRef* vo = JS_NewNativeFunction(F_BooleanValueOf, 0, false);
  JS_AddMember(proto, "valueOf", RValue_Object(vo), 0);
  CScriptRef* ctor = JS_NewNativeFunction(JSBoolean_Call, 0, true);
  GCRootScope root(ctor);
  ctor->construct = JSBoolean_Construct;
  JS_AddMember(proto, "constructor", RValue_Object(ctor), 0);
  JS_SetSlot(ctor, 0, proto, kBits6);
  if (GlobalObject != nullptr) GlobalObject->AddRValue("Boolean", RValue_Object(ctor), 0);
  // Installs the wrapper in a hook, through which code elsewhere can turn a boolean into an
  // object.
  JS_WrapBoolean = WrapBoolean;
}

void JS_InitErrorTypes() {
  CScriptRef* ctors[JS_ERROR_TYPE_COUNT];
  // Error comes first because the other types take its prototype as their parent, which makes a
  // TypeError an instance of Error too.
  ctors[JS_ERROR] = InitErrorType("Error", kErrorCtors[JS_ERROR], &JS_Roots.errorPrototypes[JS_ERROR],
                                  JS_Roots.objectPrototype);
  GCRootScope root(ctors[JS_ERROR]);
  for (int t = 1; t < JS_ERROR_TYPE_COUNT; ++t) {
    // These constructors need no root scope of their own: each is the "constructor" member of its
    // prototype, which JS_Roots holds.
    ctors[t] = InitErrorType(kJSErrorTypeNames[t], kErrorCtors[t], &JS_Roots.errorPrototypes[t],
                             JS_Roots.errorPrototypes[JS_ERROR]);
  }
  // Without a global object the types still exist and can be thrown; only their global names are
  // missing.
  if (GlobalObject == nullptr) return;
  for (int t = 0; t < JS_ERROR_TYPE_COUNT; ++t)
    GlobalObject->AddRValue(kJSErrorTypeNames[t], RValue_Object(ctors[t]), 0);
}
