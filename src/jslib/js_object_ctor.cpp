// The Object constructor, Object.prototype and the Object functions.
#include <string>
#include <utility>
#include <vector>

#include "core/gc.h"
#include "core/method.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "jslib/js_array.h"
#include "jslib/js_convert.h"
#include "jslib/js_enum.h"
#include "jslib/js_error.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "jslib/js_standard.h"
#include "script/global_vars.h"
#include "script/method_values.h"

namespace {

void SetResult(RValue& result, const RValue& v) {
  RValue_Release(&result);
  result = v;
}

// Argument 0 as an object; TypeError "NoMessage" otherwise.
VXObjectBase* ObjectArg(int argc, RValue* args) {
  const RValue v = JS_Arg(argc, args, 0);
  if (v.Kind() != VALUE_OBJECT || v.obj == nullptr) JS_ThrowTypeError("NoMessage");
  return v.obj;
}

// The name text of a value; false when the conversion failed (TypeError raised with text).
bool NameOf(const RValue& v, std::string* out, const char* failure) {
  RValue t = RValue_Unset();
  const int st = JS_ToString(&t, &v);
  if (st != 0) {
    RValue_Release(&t);
    if (st == 1) JS_ThrowTypeError(failure);
    return false;
  }
  *out = RValue_StringText(&t);
  RValue_Release(&t);
  return true;
}

std::vector<std::string> OwnNames(VXObjectBase* o, int32_t mask) {
  std::vector<std::string> names;
  PropertyIterator it;
  it.InitWithMask(o, mask);
  RValue name;
  while (it.NextKey(&name)) {
    names.emplace_back(RValue_StringText(&name));
    RValue_Release(&name);
  }
  return names;
}

void NamesToArray(RValue& result, VXObjectBase* o, int32_t mask) {
  const std::vector<std::string> names = OwnNames(o, mask);
  RValue a;
  JSArray_New(&a, int32_t(names.size()));
  SetResult(result, a);
  VXObjectBase* store = JS_ElementStore(a.obj);
  GCRootScope root(store);
  for (size_t i = 0; i < names.size(); ++i) {
    RValue s;
    RValue_InitCString(&s, names[i].c_str());
    JS_ElementStorePut(store, uint32_t(i), &s);
    store->slots[i].flags = RVF_ENUMERABLE | RVF_CONFIGURABLE | RVF_WRITABLE;
    RValue_Release(&s);
  }
}

int DefineThroughChain(VXObjectBase* o, const char* name, RValue* desc) {
  return JS_FindDefineHook(o)(o, name, desc, true);
}

void F_GetPrototypeOf(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  VXObjectBase* o = ObjectArg(argc, args);
  SetResult(result, RValue_Object(o->prototype));
}

void F_GetOwnPropertyDescriptor(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  VXObjectBase* o = ObjectArg(argc, args);
  std::string name;
  if (!NameOf(JS_Arg(argc, args, 1), &name, "Could not convert property name to a string")) return;
  RValue member;
  JS_GetOwn(o, &member, name.c_str());
  RValue d;
  JS_FromPropertyDescriptor(&d, &member);
  SetResult(result, d);
}

void F_GetOwnPropertyNames(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  NamesToArray(result, ObjectArg(argc, args), 0);
}

void F_Keys(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  NamesToArray(result, ObjectArg(argc, args), 1);
}

void DefineProperties(VXObjectBase* o, const RValue& properties) {
  RValue props = RValue_Unset();
  if (JS_ToObjectNoWrap(&props, &properties) != 0) JS_ThrowTypeError("NoMessage");
  // Every descriptor is read before anything is defined.
  std::vector<std::pair<std::string, RValue>> pairs;
  auto drop = [&] {
    for (auto& p : pairs) RValue_Release(&p.second);
    pairs.clear();
  };
  for (const std::string& name : OwnNames(props.obj, 1)) {
    RValue v = RValue_Unset();
    JS_Get(props.obj, &v, name.c_str());
    if (v.Kind() == VALUE_UNSET) continue;
    RValue desc;
    const int st = JS_ToPropertyDescriptor(&desc, &v);
    RValue_Release(&v);
    if (st != 0) {
      drop();
      JS_ThrowTypeError("NoMessage");
    }
    pairs.emplace_back(name, desc);
  }
  for (auto& p : pairs) {
    if (DefineThroughChain(o, p.first.c_str(), &p.second) == 2) {
      drop();
      JS_ThrowTypeError("NoMessage");
    }
  }
  drop();
}

void F_Create(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  const RValue p = JS_Arg(argc, args, 0);
  if (p.Kind() != VALUE_NULL && !(p.Kind() == VALUE_OBJECT && p.obj != nullptr)) JS_ThrowTypeError("NoMessage");
  RValue made;
  JS_NewPlainObject(&made);
  made.obj->SetPrototype(p.Kind() == VALUE_OBJECT ? p.obj : nullptr);
  SetResult(result, made);
  GCRootScope root(made.obj);
  if (argc >= 2) DefineProperties(made.obj, args[1]);
}

void F_DefineProperty(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  VXObjectBase* o = ObjectArg(argc, args);
  std::string name;
  if (!NameOf(JS_Arg(argc, args, 1), &name, "NoMessage")) return;
  const RValue attributes = JS_Arg(argc, args, 2);
  RValue desc;
  if (JS_ToPropertyDescriptor(&desc, &attributes) != 0) JS_ThrowTypeError("NoMessage");
  const int r = DefineThroughChain(o, name.c_str(), &desc);
  RValue_Release(&desc);
  if (r == 2) JS_ThrowTypeError("NoMessage");
  SetResult(result, RValue_Object(o));
}

void F_DefineProperties(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  VXObjectBase* o = ObjectArg(argc, args);
  DefineProperties(o, JS_Arg(argc, args, 1));
  SetResult(result, RValue_Object(o));
}

void Restrict(RValue& result, int argc, RValue* args, uint32_t clearBits) {
  VXObjectBase* o = ObjectArg(argc, args);
  for (const std::string& name : OwnNames(o, 0)) {
    RValue current;
    JS_GetOwn(o, &current, name.c_str());
    current.flags &= ~clearBits;
    // A data member keeps its value; the cell is overwritten with a counted copy.
    if (JS_DefaultDefineHook(o, name.c_str(), &current, true) == 2) JS_ThrowTypeError("NoMessage");
  }
  o->flags &= ~uint32_t(OBJ_EXTENSIBLE);
  SetResult(result, RValue_Object(o));
}

void F_Seal(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  Restrict(result, argc, args, RVF_CONFIGURABLE);
}
void F_Freeze(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  Restrict(result, argc, args, RVF_CONFIGURABLE | RVF_WRITABLE);
}

void F_PreventExtensions(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  VXObjectBase* o = ObjectArg(argc, args);
  o->flags &= ~uint32_t(OBJ_EXTENSIBLE);
  SetResult(result, RValue_Object(o));
}

bool Fixed(int argc, RValue* args, bool frozen) {
  VXObjectBase* o = ObjectArg(argc, args);
  for (const std::string& name : OwnNames(o, 1)) {
    RValue current;
    JS_GetOwn(o, &current, name.c_str());
    if (current.flags & RVF_CONFIGURABLE) return false;
    if (frozen && current.Kind() != VALUE_UNSET && !JS_IsAccessorPairValue(&current) &&
        (current.flags & RVF_WRITABLE))
      return false;
  }
  return !o->IsExtensible();
}

void F_IsSealed(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  SetResult(result, RValue_Bool(Fixed(argc, args, false)));
}
void F_IsFrozen(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  SetResult(result, RValue_Bool(Fixed(argc, args, true)));
}
void F_IsExtensible(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  SetResult(result, RValue_Bool(ObjectArg(argc, args)->IsExtensible()));
}

void F_ProtoToString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  const std::string t = std::string("[object ") + (self != nullptr && self->className ? self->className : "") + "]";
  RValue_Release(&result);
  RValue_InitCString(&result, t.c_str());
}

void F_ProtoToLocaleString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  RValue f = RValue_Unset();
  if (self != nullptr) {
    JS_GetOwn(self, &f, "toString");
    if (f.Kind() == VALUE_UNSET && self->prototype != nullptr) JS_GetProperty(self->prototype, &f, "toString");
  }
  if (!JS_IsCallableValue(&f)) JS_ThrowTypeError("NoMessage");
  RValue_Release(&result);
  result = RValue_Undefined();
  JS_CallMethod(self, self, &result, f.obj, 0, nullptr);
}

void F_ProtoValueOf(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  SetResult(result, RValue_Object(self));
}

void F_HasOwnProperty(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  std::string name;
  if (!NameOf(JS_Arg(argc, args, 0), &name, "NoMessage")) return;
  RValue member = RValue_Unset();
  if (self != nullptr) JS_GetOwn(self, &member, name.c_str());
  SetResult(result, RValue_Bool(member.Kind() != VALUE_UNSET));
}

void F_IsPrototypeOf(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const RValue v = JS_Arg(argc, args, 0);
  if (v.Kind() != VALUE_OBJECT || v.obj == nullptr) {
    SetResult(result, RValue_Real(0));
    return;
  }
  bool found = false;
  int depth = 0;
  for (VXObjectBase* o = v.obj->prototype; o != nullptr && depth < 4096; o = o->prototype, ++depth)
    if (o == self) {
      found = true;
      break;
    }
  SetResult(result, RValue_Bool(found));
}

void F_PropertyIsEnumerable(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  std::string name;
  if (!NameOf(JS_Arg(argc, args, 0), &name, "NoMessage")) return;
  RValue member = RValue_Unset();
  if (self != nullptr) JS_GetOwn(self, &member, name.c_str());
  const bool absent = member.Kind() == VALUE_UNSET || member.Kind() == VALUE_UNDEFINED;
  SetResult(result, RValue_Real(!absent && (member.flags & RVF_ENUMERABLE) ? 1 : 0));
}

// Object (called): a new plain object for no, undefined or null argument; else ToObject of it.
void JSObject_Call(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  const RValue v = JS_Arg(argc, args, 0);
  RValue_Release(&result);
  if (v.Kind() == VALUE_UNDEFINED || v.Kind() == VALUE_NULL) {
    JS_NewPlainObject(&result);
    return;
  }
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_STRING:
    case VALUE_BOOL:
    case VALUE_OBJECT:
      if (F_JS_ToObject(&result, &v) != 0) JS_ThrowTypeError("NoMessage");
      return;
    default:
      Runtime_FatalError("Calling ToObject on an unhandled type %d", int(v.Kind()));
  }
}

// new Object(v): wrappers of primitives, the same object, else a new plain object.
void JSObject_Construct(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  const RValue v = JS_Arg(argc, args, 0);
  RValue_Release(&result);
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      if (F_JS_ToObject(&result, &v) != 0) JS_ThrowTypeError("Could not convert argument to new Object");
      return;
    case VALUE_OBJECT:
      RValueOp_CopyInit(&result, &v);
      return;
    default:
      JS_NewPlainObject(&result);
  }
}

}  // namespace

void JS_InitObject() {
  RValue pv;
  Struct_NewValue(&pv);
  VXObjectBase* proto = pv.obj;
  JS_InitPlainObject(proto);
  proto->SetPrototype(nullptr);
  proto->className = "[[Object]]";
  JS_SetRoot(&JS_Roots.objectPrototype, proto);
  if (JS_Roots.functionPrototype != nullptr) JS_Roots.functionPrototype->SetPrototype(proto);

  CScriptRef* ctor = JS_NewNativeFunction(JSObject_Call, 1, true);
  GCRootScope root(ctor);
  ctor->construct = JSObject_Construct;
  JS_AddMember(proto, "constructor", RValue_Object(ctor), RVF_CONFIGURABLE | RVF_WRITABLE);
  JS_AddMethod(proto, "toString", F_ProtoToString, 0);
  JS_AddMethod(proto, "toLocaleString", F_ProtoToLocaleString, 0);
  JS_AddMethod(proto, "valueOf", F_ProtoValueOf, 0);
  JS_AddMethod(proto, "hasOwnProperty", F_HasOwnProperty, 0);
  JS_AddMethod(proto, "isPrototypeOf", F_IsPrototypeOf, 0);
  JS_AddMethod(proto, "propertyIsEnumerable", F_PropertyIsEnumerable, 0);

  struct Row {
    const char* name;
    BuiltinFunction fn;
    int length;
  };
  const Row rows[] = {
      {"getPrototypeOf", F_GetPrototypeOf, 1},
      {"getOwnPropertyDescriptor", F_GetOwnPropertyDescriptor, 2},
      {"getOwnPropertyNames", F_GetOwnPropertyNames, 1},
      {"create", F_Create, 2},
      {"defineProperty", F_DefineProperty, 3},
      {"defineProperties", F_DefineProperties, 2},
      {"seal", F_Seal, 1},
      {"freeze", F_Freeze, 1},
      {"preventExtensions", F_PreventExtensions, 1},
      {"isSealed", F_IsSealed, 1},
      {"isFrozen", F_IsFrozen, 1},
      {"isExtensible", F_IsExtensible, 1},
      {"keys", F_Keys, 1},
  };
  for (const Row& r : rows) JS_AddMethod(ctor, r.name, r.fn, r.length);
  JS_SetSlot(ctor, 0, proto, RVF_CONFIGURABLE | RVF_WRITABLE);
  if (GlobalObject != nullptr) GlobalObject->AddRValue("Object", RValue_Object(ctor), 0);
}
