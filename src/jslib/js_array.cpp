#include "jslib/js_array.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/method.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "jslib/js_convert.h"
#include "jslib/js_error.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "jslib/js_sort.h"
#include "jslib/js_standard.h"
#include "script/global_vars.h"
#include "script/method_values.h"

namespace {

struct Name {
  char text[16];
  explicit Name(uint32_t k) { JSArray_IndexName(k, text); }
  operator const char*() const { return text; }
};

RValue Get(VXObjectBase* self, const char* name) {
  RValue v = RValue_Unset();
  JS_Get(self, &v, name);
  return v;
}

void Put(VXObjectBase* self, const RValue* v, const char* name) {
  JS_Put(self, v, name, false);
}

void Delete(VXObjectBase* self, const char* name) {
  RValue out;
  JS_DefaultDeleteHook(self, &out, name, true);
}

void WriteLength(VXObjectBase* self, double n) {
  RValue len = RValue_Real(n);
  JS_Put(self, &len, "length", false);
}

void SetResultObject(RValue& result, VXObjectBase* o) {
  RValue_Release(&result);
  result = RValue_Object(o);
}

// Methods that work on the element store directly refuse any other self.
VXObjectBase* StoreOfArraySelf(VXObjectBase* self) {
  VXObjectBase* store = JS_IsClass(self, kClassArray) ? JS_ElementStore(self) : nullptr;
  if (store == nullptr) JS_ThrowTypeError("NoMessage");
  return store;
}

void AppendText(std::string& out, const RValue* v, const char* failure, bool* failed) {
  RValue t = RValue_Unset();
  const int st = JS_ToString(&t, v);
  if (st != 0) {
    RValue_Release(&t);
    if (st == 1) JS_ThrowTypeError(failure);
    *failed = true;
    return;
  }
  out += RValue_StringText(&t);
  RValue_Release(&t);
}

void F_IsArray(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  const RValue v = JS_Arg(argc, args, 0);
  RValue_Release(&result);
  result = RValue_Bool(JSArray_IsArray(&v));
}

void F_Join(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  std::string sep = ",";
  if (argc > 0) {
    sep.clear();
    bool failed = false;
    AppendText(sep, &args[0], "Array.join : toString on seperator caused exception", &failed);
    if (failed) return;
  }
  const uint32_t len = JSArray_Length(self);
  std::string text;
  bool missing = false;
  for (uint32_t k = 0; k < len; ++k) {
    if (k > 0 && !missing) text += sep;
    RValue v = Get(self, Name(k));
    if (v.Kind() == VALUE_UNSET) {
      missing = true;
      continue;
    }
    missing = false;
    if (v.Kind() != VALUE_UNDEFINED && v.Kind() != VALUE_NULL) {
      bool failed = false;
      AppendText(text, &v, "Array.join : toString on element caused exception", &failed);
      RValue_Release(&v);
      if (failed) return;
    }
  }
  RValue_Release(&result);
  RValue_InitStringN(&result, text.data(), text.size());
}

void F_ObjectToStringOf(RValue& result, VXObjectBase* self) {
  std::string t = std::string("[object ") + (self && self->className ? self->className : "") + "]";
  RValue_Release(&result);
  RValue_InitCString(&result, t.c_str());
}

void F_ToString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  RValue f = Get(self, "join");
  if (JS_IsCallableValue(&f)) {
    RValue_Release(&result);
    result = RValue_Undefined();
    JS_CallMethod(self, self, &result, f.obj, 0, nullptr);
  } else {
    F_ObjectToStringOf(result, self);
  }
  RValue_Release(&f);
}

void F_ToLocaleString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  const uint32_t len = JSArray_Length(self);
  std::string text;
  bool missing = false;
  for (uint32_t k = 0; k < len; ++k) {
    if (k > 0 && !missing) text += ",";
    RValue v = Get(self, Name(k));
    if (v.Kind() == VALUE_UNSET) {
      missing = true;
      continue;
    }
    missing = false;
    if (v.Kind() == VALUE_UNDEFINED || v.Kind() == VALUE_NULL) continue;
    RValue o = RValue_Unset();
    if (F_JS_ToObject(&o, &v) != 0) {
      RValue_Release(&v);
      JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
      return;
    }
    RValue_Release(&v);
    GCRootScope root(o.obj);
    RValue m = Get(o.obj, "toLocaleString");
    if (JS_IsCallableValue(&m)) {
      RValue r = RValue_Undefined();
      JS_CallMethod(o.obj, o.obj, &r, m.obj, 0, nullptr);
      text += RValue_ArgString(&r, 0);
      RValue_Release(&r);
    }
    RValue_Release(&m);
    RValue_Release(&o);
  }
  RValue_Release(&result);
  RValue_InitStringN(&result, text.data(), text.size());
}

void F_Concat(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  StoreOfArraySelf(self);
  RValue a;
  JSArray_New(&a, 0);
  SetResultObject(result, a.obj);
  VXObjectBase* store = JS_ElementStore(a.obj);
  GCRootScope root(a.obj);
  uint32_t i = 0;
  for (int item = -1; item < argc; ++item) {
    const RValue v = item < 0 ? RValue_Object(self) : args[item];
    if (v.Kind() == VALUE_OBJECT && JS_IsClass(v.obj, kClassArray) && JS_ElementStore(v.obj) != nullptr) {
      VXObjectBase* from = JS_ElementStore(v.obj);
      for (int32_t k = 0; k < from->slotCount; ++k)
        if (from->slots[k].Kind() != VALUE_UNSET) JS_ElementStorePut(store, i++, &from->slots[k]);
      continue;
    }
    RValue t = RValue_Unset();
    const int st = JS_ToString(&t, &v);
    if (st == 1) {
      JS_ThrowTypeError("Array.concat : toString on element caused exception");
      return;
    }
    if (st == 2) return;
    JS_ElementStorePut(store, i++, &t);
    RValue_Release(&t);
  }
}

void F_Pop(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  const uint32_t len = JSArray_Length(self);
  RValue_Release(&result);
  result = RValue_Undefined();
  if (len == 0) return;
  const Name last(len - 1);
  RValue v = Get(self, last);
  result = v.Kind() == VALUE_UNSET ? RValue_Undefined() : v;
  Delete(self, last);
  WriteLength(self, len - 1);
}

void F_Push(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  if (JS_IsClass(self, kClassArray) && argc == 1 && JS_ElementStore(self) != nullptr) {
    VXObjectBase* store = JS_ElementStore(self);
    JS_ElementStorePut(store, uint32_t(store->slotCount), &args[0]);
    RValue_Release(&result);
    result = RValue_Real(store->slotCount);
    return;
  }
  double n = JSArray_Length(self);
  for (int i = 0; i < argc; ++i) {
    Put(self, &args[i], Name(uint32_t(n)));
    n += 1;
  }
  WriteLength(self, n);
  RValue_Release(&result);
  result = RValue_Real(n);
}

void F_Shift(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  const uint32_t len = JSArray_Length(self);
  RValue_Release(&result);
  result = RValue_Undefined();
  if (len == 0) {
    WriteLength(self, 0);
    return;
  }
  RValue first = Get(self, "0");
  for (uint32_t k = 1; k < len; ++k) {
    const Name from(k), to(k - 1);
    if (JS_HasProperty(self, from)) {
      RValue v = Get(self, from);
      Put(self, &v, to);
      RValue_Release(&v);
    } else {
      Delete(self, to);
    }
  }
  Delete(self, Name(len - 1));
  WriteLength(self, len - 1);
  result = first.Kind() == VALUE_UNSET ? RValue_Undefined() : first;
}

void F_Unshift(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  VXObjectBase* store = StoreOfArraySelf(self);
  const int32_t n = store->slotCount;
  RValue_Release(&result);
  result = RValue_Real(double(argc) + n);
  if (argc < 1) return;
  GCRootScope root(store);
  const uint32_t total = uint32_t(argc) + uint32_t(n);
  // Grow to exactly c + n cells; the existing values move up without copies.
  if (!JS_ElementStoreResize(store, total)) JS_ThrowRangeError("NoMessage");
  std::memmove(&store->slots[argc], &store->slots[0], sizeof(RValue) * size_t(n));
  for (int j = 0; j < argc; ++j) {
    RValueOp_CopyInit(&store->slots[j], &args[j]);
    if (args[j].Kind() == VALUE_OBJECT) GC_WriteBarrier(store, args[j].obj);
  }
}

void F_Reverse(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  const uint32_t len = JSArray_Length(self);
  for (uint32_t lower = 0; lower != len / 2; ++lower) {
    const uint32_t upper = len - lower - 1;
    const Name ln(lower), un(upper);
    RValue uv = Get(self, un), lv = Get(self, ln);
    const bool le = JS_HasProperty(self, ln), ue = JS_HasProperty(self, un);
    if (le && ue) {
      Put(self, &lv, un);
      Put(self, &uv, ln);
    } else if (le) {
      Put(self, &lv, un);
      Delete(self, ln);
    } else if (ue) {
      Put(self, &uv, ln);
      Delete(self, un);
    }
    RValue_Release(&uv);
    RValue_Release(&lv);
  }
  SetResultObject(result, self);
}

int32_t RelativeIndex(int32_t s, uint32_t len) {
  if (s < 0) {
    const int64_t v = int64_t(len) + s;
    return int32_t(v < 0 ? 0 : v);
  }
  return int32_t(uint32_t(s) < len ? uint32_t(s) : len);
}

void DefineCopy(VXObjectBase* target, VXObjectBase* from, const char* fromName, uint32_t to) {
  RValue v = Get(from, fromName);
  v.flags = RVF_ENUMERABLE | RVF_CONFIGURABLE | RVF_WRITABLE;
  JS_FindDefineHook(target)(target, Name(to), &v, false);
  RValue_Release(&v);
}

void F_Slice(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const uint32_t len = JSArray_Length(self);
  RValue a;
  JSArray_New(&a, 0);
  SetResultObject(result, a.obj);
  GCRootScope root(a.obj);
  const uint32_t k = argc < 1 ? 0 : uint32_t(RelativeIndex(RValue_ArgInt32(args, 0), len));
  const uint32_t final = argc < 2 ? len : uint32_t(RelativeIndex(RValue_ArgInt32(args, 1), len));
  for (uint32_t n = 0; k + n < final; ++n) {
    const Name p(k + n);
    if (JS_HasProperty(self, p)) DefineCopy(a.obj, self, p, n);
  }
}

void F_Splice(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const uint32_t len = JSArray_Length(self);
  RValue a;
  JSArray_New(&a, 0);
  SetResultObject(result, a.obj);
  GCRootScope root(a.obj);
  const uint32_t start = uint32_t(RelativeIndex(argc > 0 ? RValue_ArgInt32(args, 0) : 0, len));
  const int32_t d = argc > 1 ? RValue_ArgInt32(args, 1) : 0;
  const uint32_t del = std::min<uint32_t>(uint32_t(d > 0 ? d : 0), len - start);
  const uint32_t c = argc > 2 ? uint32_t(argc - 2) : 0;
  for (uint32_t i = 0; i < del; ++i) {
    const Name p(start + i);
    if (JS_HasProperty(self, p)) DefineCopy(a.obj, self, p, i);
  }
  auto move = [&](uint32_t from, uint32_t to) {
    const Name f(from), t(to);
    if (JS_HasProperty(self, f)) {
      RValue v = Get(self, f);
      Put(self, &v, t);
      RValue_Release(&v);
    } else {
      Delete(self, t);
    }
  };
  if (c < del) {
    for (uint32_t k = start; k + del < len; ++k) move(k + del, k + c);
    for (uint32_t k = len; k > len - del + c; --k) Delete(self, Name(k - 1));
  } else if (c > del) {
    for (uint32_t k = len - del; k > start; --k) move(k + del - 1, k + c - 1);
  }
  for (uint32_t j = 0; j < c; ++j) Put(self, &args[2 + j], Name(start + j));
  WriteLength(self, double(len) - del + c);
}

void F_Sort(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  VXObjectBase* store = StoreOfArraySelf(self);
  JSSortCompare cmp = JS_SortCompareDefault;
  if (argc > 0) {
    if (!JS_IsCallableValue(&args[0])) {
      JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
      return;
    }
    cmp = JS_SortCompareScript;
  }
  GCRootScope root(store);
  // The comparator and the elements' toString may grow, empty or refill the array: the sort runs
  // over a private store of counted copies and writes the order back afterwards.
  const int32_t n = store->slotCount;
  VXObjectBase* copy = JS_NewElementStore(n, VALUE_UNSET);
  GCRootScope copyRoot(copy);
  for (int32_t i = 0; i < n; ++i) {
    JS_ElementStorePut(copy, uint32_t(i), &store->slots[i]);
    copy->slots[i].flags = store->slots[i].flags;
  }
  const int32_t r = JS_QuickSort(copy->slots, 0, n - 1, argc > 0 ? &args[0] : nullptr, cmp);
  // Also after a failure: the array keeps the partial order, as an in-place sort leaves it.
  if (VXObjectBase* now = JS_ElementStore(self)) {
    GCRootScope nowRoot(now);
    for (int32_t i = 0; i < n; ++i) {
      JS_ElementStorePut(now, uint32_t(i), &copy->slots[i]);
      now->slots[i].flags = copy->slots[i].flags;
    }
  }
  if (r == kSortPending) return;
  if (r == kSortFailed) {
    JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
    return;
  }
  SetResultObject(result, self);
}

}  // namespace

void JSArray_IndexName(uint32_t k, char* out) {
  std::snprintf(out, 16, "%u", k);
}

uint32_t JSArray_Length(VXObjectBase* self) {
  RValue v = Get(self, "length");
  const uint32_t n = RValue_ArgUInt32(&v, 0);
  RValue_Release(&v);
  return n;
}

bool JSArray_IsArray(const RValue* v) {
  return v->Kind() == VALUE_OBJECT && v->kind == VALUE_OBJECT && JS_IsClass(v->obj, kClassArray);
}

void JSArray_LengthGetter(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  RValue_Release(&result);
  VXObjectBase* store = JS_IsClass(self, kClassArray) ? JS_ElementStore(self) : nullptr;
  result = RValue_Real(store != nullptr ? double(uint32_t(store->slotCount)) : 0);
}

void JSArray_GetHook(VXObjectBase* o, RValue* out, const char* name) {
  uint32_t index = 0;
  if (JS_IsIndexName(name, &index)) {
    VXObjectBase* store = JS_ElementStore(o);
    *out = store != nullptr && index < uint32_t(store->slotCount) ? store->slots[index] : RValue_Undefined();
    // A hole answers "no member", so the prototype chain and the presence tests see it as missing.
    if (store == nullptr || index >= uint32_t(store->slotCount)) *out = RValue_Unset();
    return;
  }
  JS_DefaultGetHook(o, out, name);
}

int JSArray_DefineHook(VXObjectBase* o, const char* name, RValue* desc, bool throwFlag) {
  uint32_t index = 0;
  if (JS_IsIndexName(name, &index)) {
    RValue ov = RValue_Object(o), iv = RValue_Real(index);
    JS_ArrayPutIndex(&ov, &iv, desc);
    return 1;
  }
  return JS_DefaultDefineHook(o, name, desc, throwFlag);
}

int JSArray_DefineMember(VXObjectBase* o, const RValue* value, const char* name) {
  uint32_t index = 0;
  if (JS_IsIndexName(name, &index)) {
    RValue ov = RValue_Object(o), iv = RValue_Real(index);
    return JS_ArrayPutIndex(&ov, &iv, value);
  }
  RValue desc = *value;
  return JS_FindDefineHook(o)(o, name, &desc, false);
}

namespace {
int ArrayPutAdapter(VXObjectBase* o, const char* name, RValue* desc, bool) {
  return JSArray_DefineMember(o, desc, name);
}
}  // namespace

void JSArray_New(RValue* out, int32_t capacity) {
  Struct_NewValue(out);
  VXObjectBase* a = out->obj;
  GCRootScope root(a);
  JS_InitPlainObject(a);
  a->className = kClassArray;
  a->SetPrototype(JS_Roots.arrayPrototype);
  a->getHook = JSArray_GetHook;
  a->defineHook = JSArray_DefineHook;
  VXObjectBase* pair = JS_NewNativeAccessor(JSArray_LengthGetter, JS_ArraySetLength);
  JS_AddMember(a, "length", RValue_Object(pair), RVF_CONFIGURABLE | RVF_WRITABLE);
  JS_SetSlot(a, 0, JS_NewConstructorLink(a), 0);
  JS_SetSlot(a, 1, JS_NewElementStore(capacity, VALUE_UNSET), 0);
}

void JSArray_Push(VXObjectBase* array, const RValue* value) {
  VXObjectBase* store = JS_ElementStore(array);
  if (store != nullptr) JS_ElementStorePut(store, uint32_t(store->slotCount), value);
}

void JSArray_Construct(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  RValue_Release(&result);
  if (argc == 1 && (args[0].Kind() == VALUE_REAL || args[0].Kind() == VALUE_INT32 || args[0].Kind() == VALUE_INT64)) {
    double n;
    if (args[0].Kind() == VALUE_REAL) {
      n = args[0].real;
      if (!(n >= 0) || n > 4294967295.0 || n != double(uint64_t(n))) JS_ThrowRangeError("NoMessage");
    } else {
      const int64_t i = RValue_ArgInt64(args, 0);
      if (i < 0 || i > 4294967295LL) JS_ThrowRangeError("NoMessage");
      n = double(i);
    }
    if (n > double(int32_t(1) << 26)) JS_ThrowRangeError("NoMessage");
    JSArray_New(&result, int32_t(n));
    VXObjectBase* store = JS_ElementStore(result.obj);
    store->slotCount = int32_t(n);
    return;
  }
  JSArray_New(&result, argc);
  VXObjectBase* store = JS_ElementStore(result.obj);
  GCRootScope root(store);
  if (argc == 1) {
    JS_ElementStorePut(store, 0, &args[0]);
    store->slots[0].flags = args[0].flags;
    return;
  }
  for (int i = 0; i < argc; ++i) JS_ElementStorePut(store, uint32_t(i), &args[i]);
}

void JS_InitArray() {
  JS_ArrayDefineHookPtr = ArrayPutAdapter;
  RValue v;
  Struct_NewValue(&v);
  VXObjectBase* proto = v.obj;
  JS_InitPlainObject(proto);
  proto->className = "[[Array]]";
  JS_SetRoot(&JS_Roots.arrayPrototype, proto);
  struct Row {
    const char* name;
    BuiltinFunction fn;
    int length;
  };
  const Row rows[] = {
      {"toString", F_ToString, 0},      {"toLocaleString", F_ToLocaleString, 0}, {"concat", F_Concat, 1},
      {"join", F_Join, 0},              {"pop", F_Pop, 0},                       {"push", F_Push, 1},
      {"reverse", F_Reverse, 0},        {"shift", F_Shift, 0},                   {"slice", F_Slice, 2},
      {"sort", F_Sort, 1},              {"splice", F_Splice, 2},                 {"unshift", F_Unshift, 1},
      {"indexOf", JSArray_IndexOf, 1},  {"lastIndexOf", JSArray_LastIndexOf, 1}, {"every", JSArray_Every, 1},
      {"some", JSArray_Some, 1},        {"forEach", JSArray_ForEach, 1},         {"map", JSArray_Map, 1},
      {"filter", JSArray_Filter, 1},    {"reduce", JSArray_Reduce, 1},           {"reduceRight", JSArray_ReduceRight, 1},
  };
  for (const Row& r : rows) JS_AddMethod(proto, r.name, r.fn, r.length);
  CScriptRef* ctor = JS_NewNativeFunction(JSArray_Construct, 0, true);
  GCRootScope root(ctor);
  ctor->construct = JSArray_Construct;
  CScriptRef* isArray = JS_NewNativeFunction(F_IsArray, 0, false);
  JS_AddMember(ctor, "isArray", RValue_Object(isArray), 0);
  JS_AddMember(proto, "constructor", RValue_Object(ctor), 0);
  JS_SetSlot(ctor, 0, proto, 0);
  if (GlobalObject != nullptr) GlobalObject->AddRValue("Array", RValue_Object(ctor), 0);
}
