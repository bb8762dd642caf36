// String objects, the String constructor, String.fromCharCode and the text methods.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/gc.h"
#include "core/method.h"
#include "core/value_ops.h"
#include "jslib/js_convert.h"
#include "jslib/js_error.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "jslib/js_regexp.h"
#include "jslib/js_standard.h"
#include "jslib/js_string.h"
#include "jslib/js_text.h"
#include "jslib/unicode_tables.h"
#include "script/global_vars.h"
#include "script/variable_names.h"

namespace {

void SetText(RValue& result, const std::string& text) {
  RValue_Release(&result);
  RValue_InitStringN(&result, text.data(), text.size());
}

void SetReal(RValue& result, double d) {
  RValue_Release(&result);
  result = RValue_Real(d);
}

int32_t ToInt32Arg(int argc, RValue* args, int i) {
  const RValue v = JS_Arg(argc, args, i);
  const double d = JS_ToInteger(&v);
  if (!(std::fabs(d) < 2147483648.0)) return d > 0 ? INT32_MAX : d < 0 ? INT32_MIN : 0;
  return int32_t(d);
}

// The units of a code-unit list as UTF-8, pairing surrogates; ends at the first zero unit.
std::string UnitsToUtf8(const uint32_t* units, size_t n) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      const uint32_t next = units[i + 1];
      if (next >= 0xDC00 && next <= 0xDFFF) {
        u = 0x10000 + (u - 0xD800) * 1024 + (next - 0xDC00);
        ++i;
      } else {
        continue;  // a high surrogate before anything but a low one is dropped
      }
    }
    if (u == 0) break;
    out.append(buf, size_t(JS_Utf8Encode(buf, u)));
  }
  return out;
}

std::string FromUnit(uint32_t unit) {
  return UnitsToUtf8(&unit, 1);
}

uint32_t UnitOfNumber(const RValue& v) {
  RValue n = RValue_Real(0);
  JS_ToNumberStatus(&n, &v, 0);
  const double x = n.Kind() == VALUE_REAL ? n.real : double(n.i64);
  if (x == 0 || x != x || std::isinf(x)) return 0;
  const double t = std::trunc(x);
  if (std::fabs(t) >= 9223372036854775808.0) return 0;
  return uint32_t(uint64_t(int64_t(t)) & 0xFFFF);
}

void F_FromCharCode(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  std::vector<uint32_t> units;
  for (int i = 0; i < argc; ++i) units.push_back(UnitOfNumber(args[i]));
  SetText(result, UnitsToUtf8(units.data(), units.size()));
}

// S: the text of self; TypeError "NoMessage" when self cannot be converted.
std::string SelfText(VXObjectBase* self) {
  RValue v = RValue_Object(self), t = RValue_Unset();
  if (self == nullptr) v = RValue_Undefined();
  const int st = JS_ToString(&t, &v);
  if (st != 0) {
    RValue_Release(&t);
    JS_ThrowTypeError("NoMessage");
  }
  std::string s = RValue_StringText(&t);
  RValue_Release(&t);
  return s;
}

std::string ArgText(int argc, RValue* args, int i) {
  const RValue v = JS_Arg(argc, args, i);
  RValue t = RValue_Unset();
  if (JS_ToString(&t, &v) != 0) {
    RValue_Release(&t);
    JS_ThrowTypeError("NoMessage");
  }
  std::string s = RValue_StringText(&t);
  RValue_Release(&t);
  return s;
}

void F_ToString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  if (!JS_IsClass(self, kClassString)) JS_ThrowTypeError("NoMessage");
  const RValue* p = JS_FindOwnCell(self, "[[PrimitiveValue]]");
  SetText(result, p != nullptr && p->Kind() == VALUE_STRING ? RValue_StringText(p) : "");
}

// Whether self's text is its primitive value: a String object whose toString is the prototype's.
bool TextIsPrimitive(VXObjectBase* self) {
  if (!JS_IsClass(self, kClassString) || JS_Roots.stringPrototype == nullptr) return false;
  RValue mine, standard;
  JS_GetProperty(self, &mine, "toString");
  JS_GetProperty(JS_Roots.stringPrototype, &standard, "toString");
  return mine.Kind() == VALUE_OBJECT && standard.Kind() == VALUE_OBJECT && mine.obj == standard.obj;
}

// The code unit at p of self's text (0 outside it). A String object answers from the UTF-16 copy
// it keeps; any other self is converted and decoded up to p.
uint16_t UnitOfSelf(VXObjectBase* self, int argc, RValue* args) {
  const RValue* u16 = TextIsPrimitive(self) ? JS_FindOwnCell(self, "[[PrimitiveValue_UTF16]]") : nullptr;
  const C_UTF16String* units =
      u16 != nullptr && u16->Kind() == VALUE_PTR ? static_cast<const C_UTF16String*>(u16->ptr) : nullptr;
  if (units != nullptr) {
    const int32_t p = ToInt32Arg(argc, args, 0);
    return p >= 0 && p < units->length ? units->units[p] : 0;
  }
  RValue v = self != nullptr ? RValue_Object(self) : RValue_Undefined(), t = RValue_Unset();
  if (JS_ToString(&t, &v) != 0) {
    RValue_Release(&t);
    JS_ThrowTypeError("NoMessage");
  }
  const int32_t p = ToInt32Arg(argc, args, 0);
  const uint16_t unit = p < 0 ? 0 : JS_Utf16UnitAt(RValue_StringText(&t), p);
  RValue_Release(&t);
  return unit;
}

void F_CharAt(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const uint16_t unit = UnitOfSelf(self, argc, args);
  SetText(result, unit == 0 ? std::string() : FromUnit(unit));
}

void F_CharCodeAt(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  SetReal(result, UnitOfSelf(self, argc, args));
}

void F_Concat(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  std::string s = SelfText(self);
  for (int i = 0; i < argc; ++i) s += ArgText(argc, args, i);
  SetText(result, s);
}

bool UnitsEqualAt(const C_UTF16String& u, const C_UTF16String& v, int32_t k) {
  return std::memcmp(u.units + k, v.units, sizeof(uint16_t) * size_t(v.length)) == 0;
}

void F_IndexOf(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const C_UTF16String u(SelfText(self).c_str());
  const C_UTF16String v(ArgText(argc, args, 0).c_str());
  int32_t p = argc < 2 ? 0 : ToInt32Arg(argc, args, 1);
  const int32_t start = p < 0 ? 0 : p > u.length ? u.length : p;
  if (v.length == 0) return SetReal(result, start);
  for (int32_t k = start; k + v.length <= u.length; ++k)
    if (UnitsEqualAt(u, v, k)) return SetReal(result, k);
  SetReal(result, -1);
}

void F_LastIndexOf(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const C_UTF16String u(SelfText(self).c_str());
  const C_UTF16String v(ArgText(argc, args, 0).c_str());
  const int32_t p = argc < 2 ? u.length : ToInt32Arg(argc, args, 1);
  SetReal(result, -1);
  if (p < 0 || v.length > u.length) return;
  for (int32_t k = std::min(p, u.length - v.length); k >= 0; --k)
    if (UnitsEqualAt(u, v, k)) return SetReal(result, k);
}

void F_LocaleCompare(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const std::string a = SelfText(self), b = ArgText(argc, args, 0);
  const int c = std::strcmp(a.c_str(), b.c_str());
  SetReal(result, c < 0 ? -1 : c > 0 ? 1 : 0);
}

int32_t Clamp(int32_t v, int32_t n) {
  if (v < 0) return int32_t(std::max<int64_t>(int64_t(n) + v, 0));
  return std::min(v, n);
}

void F_Slice(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const C_UTF16String u(SelfText(self).c_str());
  const int32_t n = u.length;
  const int32_t s = Clamp(ToInt32Arg(argc, args, 0), n);
  const RValue endArg = JS_Arg(argc, args, 1);
  const int32_t e = endArg.Kind() == VALUE_UNDEFINED ? n : Clamp(ToInt32Arg(argc, args, 1), n);
  RValue_Release(&result);
  u.SubstringToUtf8(&result, s, std::max(e - s, 0));
}

void F_Substring(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const C_UTF16String u(SelfText(self).c_str());
  const int32_t n = u.length;
  auto clamp = [n](int32_t v) { return v < 0 ? 0 : v > n ? n : v; };
  const int32_t s = clamp(ToInt32Arg(argc, args, 0));
  const RValue endArg = JS_Arg(argc, args, 1);
  const int32_t e = endArg.Kind() == VALUE_UNDEFINED ? n : clamp(ToInt32Arg(argc, args, 1));
  RValue_Release(&result);
  u.SubstringToUtf8(&result, std::min(s, e), std::abs(e - s));
}

template <uint32_t (*Map)(uint32_t)>
void F_Case(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  const std::string s = SelfText(self);
  std::string out;
  char buf[4];
  for (const char* p = s.c_str(); *p;) {
    const uint32_t c = JS_Utf8DecodeStep(&p);
    out.append(buf, size_t(JS_Utf8Encode(buf, c > 0x10FFFF ? c : Map(c))));
  }
  SetText(result, out);
}

bool TrimSpace(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xC || c == 0xD || c == 0x20 || c == 0xA0 || c == 0x2028 || c == 0x2029;
}

void F_Trim(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  const std::string s = SelfText(self);
  const char* p = s.c_str();
  const char* start = p;
  while (*p) {
    const char* at = p;
    if (!TrimSpace(JS_Utf8DecodeStep(&p))) {
      start = at;
      break;
    }
    start = p;
  }
  const char* end = start;
  for (const char* q = start; *q;) {
    if (!TrimSpace(JS_Utf8DecodeStep(&q))) end = q;
  }
  SetText(result, std::string(start, size_t(end - start)));
}

void JS_StringCall(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc < 1 || args[0].Kind() == VALUE_UNSET) return SetText(result, "");
  RValue t = RValue_Unset();
  if (JS_ToString(&t, &args[0]) != 0) {
    RValue_Release(&t);
    JS_ThrowTypeError("NoMessage");
  }
  RValue_Release(&result);
  result = t;
}

void WrapString(RValue* out, const RValue* v) {
  RValue arg = *v;
  *out = RValue_Undefined();
  JS_StringConstruct(*out, nullptr, nullptr, 1, &arg);
}

}  // namespace

void JS_StringGetHook(VXObjectBase* o, RValue* out, const char* name) {
  *out = RValue_Unset();
  const int32_t id = VarName_Find(name);
  if (id >= 0 && o->propertyMap != nullptr) {
    if (const RValue* cell = o->FindMemberById(id)) {
      if (cell->Kind() != VALUE_UNDEFINED && cell->Kind() != VALUE_UNSET) {
        *out = *cell;
        return;
      }
    }
  }
  RValue nameValue;
  RValue_InitCString(&nameValue, name);
  const double d = JS_ToInteger(&nameValue);
  RValue_Release(&nameValue);
  const int32_t k = std::fabs(d) < 2147483648.0 ? int32_t(d) : 0;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", k < 0 ? -k : k);
  if (std::strcmp(digits, name) != 0) return;
  const RValue* u16 = JS_FindOwnCell(o, "[[PrimitiveValue_UTF16]]");
  const C_UTF16String* units =
      u16 != nullptr && u16->Kind() == VALUE_PTR ? static_cast<const C_UTF16String*>(u16->ptr) : nullptr;
  if (units != nullptr && k < units->length) {
    // Get hooks answer borrowed views: the character is kept as an internal member of its own.
    const std::string c = FromUnit(units->units[k]);
    RValue* cache = JS_OwnCell(o, "[[CharAt]]");
    RValue_Release(cache);
    RValue_InitStringN(cache, c.data(), c.size());
    cache->flags = 0;
    *out = *cache;
    out->flags = RVF_ENUMERABLE;
    return;
  }
  *out = RValue_Undefined();
}

void JS_StringConstruct(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  RValue_Release(&result);
  JS_NewPlainObject(&result);
  VXObjectBase* o = result.obj;
  GCRootScope root(o);
  o->className = kClassString;
  o->SetPrototype(JS_Roots.stringPrototype);
  o->getHook = JS_StringGetHook;
  RValue text = RValue_Unset();
  if (argc >= 1) {
    const int st = JS_ToString(&text, &args[0]);
    if (st == 1) JS_ThrowTypeError("Could not convert argument to a string in new String");
    if (st == 2) return;
  } else {
    RValue_InitCString(&text, "");
  }
  JS_AddMember(o, "[[PrimitiveValue]]", text, 0);
  C_UTF16String* units = new C_UTF16String(RValue_StringText(&text));
  RValue_Release(&text);
  RValue* cell = JS_OwnCell(o, "[[PrimitiveValue_UTF16]]");
  RValue_Release(cell);
  *cell = RValue_Pointer(units);
  cell->flags = RVF_OWNED_POINTER;
  for (int32_t i = 0; i < units->length; ++i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", i);
    JS_AddMember(o, digits, RValue_Undefined(), RVF_ENUMERABLE | RVF_CONFIGURABLE | RVF_WRITABLE);
  }
  JS_AddMember(o, "length", RValue_Real(units->length), 0);
}

void JS_InitString() {
  RValue pv;
  JS_NewPlainObject(&pv);
  VXObjectBase* proto = pv.obj;
  proto->className = "[[String]]";
  JS_SetRoot(&JS_Roots.stringPrototype, proto);
  struct Row {
    const char* name;
    BuiltinFunction fn;
    int length;
  };
  const Row rows[] = {
      {"toString", F_ToString, 0},
      {"valueOf", F_ToString, 0},
      {"charAt", F_CharAt, 1},
      {"charCodeAt", F_CharCodeAt, 1},
      {"concat", F_Concat, 1},
      {"indexOf", F_IndexOf, 1},
      {"lastIndexOf", F_LastIndexOf, 1},
      {"localeCompare", F_LocaleCompare, 1},
      {"match", JSString_Match, 1},
      {"replace", JSString_Replace, 2},
      {"search", JSString_Search, 1},
      {"slice", F_Slice, 2},
      {"split", JSString_Split, 2},
      {"substring", F_Substring, 2},
      {"toLowerCase", F_Case<Unicode_ToLower>, 0},
      {"toLocaleLowerCase", JS_Unimplemented, 0},
      {"toUpperCase", F_Case<Unicode_ToUpper>, 0},
      {"toLocaleUpperCase", JS_Unimplemented, 0},
      {"trim", F_Trim, 0},
  };
  for (const Row& r : rows) JS_AddMethod(proto, r.name, r.fn, r.length);
  JS_AddMember(proto, "length", RValue_Real(0), 0);
  RValue empty;
  RValue_InitCString(&empty, "");
  JS_AddMember(proto, "[[PrimitiveValue]]", empty, 0);
  RValue_Release(&empty);
  CScriptRef* ctor = JS_NewNativeFunction(JS_StringCall, 1, true);
  GCRootScope root(ctor);
  ctor->construct = JS_StringConstruct;
  JS_AddMember(ctor, "fromCharCode", RValue_Object(JS_NewNativeFunction(F_FromCharCode, 1, false)), 0);
  JS_AddMember(proto, "constructor", RValue_Object(ctor), 0);
  JS_SetSlot(ctor, 0, proto, 0);
  if (GlobalObject != nullptr) GlobalObject->AddRValue("String", RValue_Object(ctor), 0);
  JS_WrapString = WrapString;
}
