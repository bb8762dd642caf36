#include "core/object_library_hooks.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

#include "core/object_hooks.h"
#include "core/value_error.h"
#include "core/value_object_bridge.h"
#include "core/value_ops.h"

ObjectLibraryHooks JS_Hooks = {};

namespace {

constexpr uint64_t kLibraryNaNBits = 0x7FFFFFFFFFFFFFFFull;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// ECMAScript-style: the whole text (blanks around allowed) must be a number; empty reads as 0.
double TextToNumber(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (IsBlank(*p)) ++p;
  const char* end = p + std::strlen(p);
  while (end > p && IsBlank(end[-1])) --end;
  if (p == end) return 0;
  const std::string_view t(p, size_t(end - p));
  if (t == "Infinity" || t == "+Infinity") return __builtin_inf();
  if (t == "-Infinity") return -__builtin_inf();
  // Hexadecimal integers without a sign, as the library reads them.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    double h = 0;
    for (const char c : t.substr(2)) {
      const int v = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (v < 0) return JS_NotANumber();
      h = h * 16 + v;
    }
    return h;
  }
  // Digits, point and exponent only: the C conversions would also take "inf" and "nan".
  for (const char c : t) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
      return JS_NotANumber();
  }
  std::string_view digits = t;
  if (digits.front() == '+') digits.remove_prefix(1);
  double d = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), d, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return JS_NotANumber();
  return d;
}

void DefaultToNumber(RValue* result, const RValue* value, int) {
  double d;
  switch (value->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
      d = value->real;
      break;
    case VALUE_INT32:
      d = value->i32;
      break;
    case VALUE_INT64:
      d = double(value->i64);
      break;
    case VALUE_STRING:
      d = TextToNumber(value->str ? value->str->text : nullptr);
      break;
    case VALUE_NULL:
      d = 0;
      break;
    default:
      d = JS_NotANumber();
      break;
  }
  RValue_Release(result);
  *result = RValue_Real(d);
}

bool DefaultIsCallable(const RValue* value) {
  switch (value->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_UNSET:
      return false;
    case VALUE_OBJECT:
      return value->obj != nullptr && JS_IsMethodObject(value->obj);
    default:
      Value_Error("unhandled type for JS_IsCallable %d", int(value->kind & KIND_MASK));
      return false;
  }
}

int DefaultCallMethodValue(VXObjectBase*, RValue*, const RValue*, int, RValue*) {
  return 1;
}

bool DefaultIsMethodObject(const VXObjectBase* object) {
  return Value_ObjectKind(object) == 3;
}

// Own members first, then up the prototype chain; a class get hook answers for its object. Nothing
// is added to the object when the member is missing.
void DefaultReadMember(VXObjectBase* object, const char* name, RValue* out) {
  RValue_Release(out);
  *out = RValue_Unset();
  int depth = 0;
  for (VXObjectBase* o = object; o != nullptr && depth < 64; o = o->prototype, ++depth) {
    if (o->getHook != nullptr) {
      o->getHook(o, out, name);
      if ((out->kind & KIND_MASK) != VALUE_UNSET) return;
      continue;
    }
    const int32_t id = Object_NameHooks.findSlot ? Object_NameHooks.findSlot(o, name) : -1;
    if (id < 0) continue;
    RValue* m = (o->slots != nullptr && id < o->slotCapacity) ? &o->slots[id] : o->FindMemberById(id);
    if (m != nullptr && (m->kind & KIND_MASK) != VALUE_UNSET) {
      RValue_ReadThrough(out, m, object);
      return;
    }
  }
}

}  // namespace

double JS_NotANumber() {
  return std::bit_cast<double>(kLibraryNaNBits);
}
bool JS_IsLibraryNaN(double d) {
  return std::bit_cast<uint64_t>(d) == kLibraryNaNBits;
}

void JS_ToNumber(RValue* result, const RValue* value, int flag) {
  (JS_Hooks.toNumber ? JS_Hooks.toNumber : DefaultToNumber)(result, value, flag);
}

bool JS_IsCallable(const RValue* value) {
  return (JS_Hooks.isCallable ? JS_Hooks.isCallable : DefaultIsCallable)(value);
}

int JS_CallMethodValue(VXObjectBase* self, RValue* result, const RValue* method, int argc, RValue* args) {
  return (JS_Hooks.callMethodValue ? JS_Hooks.callMethodValue : DefaultCallMethodValue)(self, result, method,
                                                                                        argc, args);
}

bool JS_IsMethodObject(const VXObjectBase* object) {
  return (JS_Hooks.isMethodObject ? JS_Hooks.isMethodObject : DefaultIsMethodObject)(object);
}

void Value_ReadMember(VXObjectBase* object, const char* name, RValue* out) {
  (JS_Hooks.readMember ? JS_Hooks.readMember : DefaultReadMember)(object, name, out);
}
