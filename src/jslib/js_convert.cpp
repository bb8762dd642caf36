#include "jslib/js_convert.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "core/console.h"
#include "core/object.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "jslib/js_error.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "jslib/unicode_tables.h"
#include "script/builtins_utf8.h"
#include "script/instance_hooks.h"

const char kJSDigitsLower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char kJSDigitsUpper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

JSWrapFn JS_WrapNumber = nullptr;
JSWrapFn JS_WrapString = nullptr;
JSWrapFn JS_WrapBoolean = nullptr;

double JS_LibraryNaN() {
  return std::bit_cast<double>(uint64_t(0x7FFFFFFFFFFFFFFFull));
}

int JS_DigitValue(uint32_t c, int radix) {
  for (int i = 0; i < radix && i < 36; ++i)
    if (uint32_t(uint8_t(kJSDigitsLower[i])) == c || uint32_t(uint8_t(kJSDigitsUpper[i])) == c) return i;
  return -1;
}

bool JS_IsRadixDigit(uint32_t c, int radix) {
  return JS_DigitValue(c, radix) >= 0;
}

bool JS_IsWhiteSpace(uint32_t c) {
  if (c == 32 || (c >= 9 && c <= 13) || c == 160 || c == 8232) return true;
  if (c <= 160 || c > 0x10FFFF) return false;
  return Unicode_InSpaceTable(c);
}

bool Double_IsNanOrInf(const double* d) {
  return (std::bit_cast<uint64_t>(*d) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

namespace {

bool IsPrimitiveKind(uint32_t k) {
  return k == VALUE_REAL || k == VALUE_STRING || k == VALUE_UNDEFINED || k == VALUE_INT32 || k == VALUE_INT64 ||
         k == VALUE_NULL || k == VALUE_BOOL;
}

bool StartsWith(const char* p, const char* end, const char* word) {
  const size_t n = std::strlen(word);
  return size_t(end - p) >= n && std::memcmp(p, word, n) == 0;
}

// Only white space from p to end.
bool RestIsBlank(const char* p, const char* end) {
  while (p < end) {
    if (!JS_IsWhiteSpace(Utf8_NextCodePoint(p, end))) return false;
  }
  return true;
}

// The longest decimal number at p: [sign] digits [. digits] [e [sign] digits]; its end, or p.
const char* ScanDecimal(const char* p, const char* end) {
  const char* q = p;
  if (q < end && (*q == '+' || *q == '-')) ++q;
  int digits = 0;
  while (q < end && *q >= '0' && *q <= '9') ++q, ++digits;
  if (q < end && *q == '.') {
    ++q;
    while (q < end && *q >= '0' && *q <= '9') ++q, ++digits;
  }
  if (digits == 0) return p;
  if (q < end && (*q == 'e' || *q == 'E')) {
    const char* e = q + 1;
    if (e < end && (*e == '+' || *e == '-')) ++e;
    if (e < end && *e >= '0' && *e <= '9') {
      while (e < end && *e >= '0' && *e <= '9') ++e;
      q = e;
    }
  }
  return q;
}

// Whether a decimal text (no sign) lies at or above 1 in magnitude: its first non-zero digit's
// place plus its exponent. Only asked of texts beyond the double range, where this decides
// between overflow and underflow.
bool DecimalAboveOne(const char* p, const char* q) {
  int64_t place = 0, zerosAfterPoint = 0;
  bool point = false, seen = false;
  for (; p < q && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      point = true;
    } else if (seen) {
      if (!point) ++place;
    } else if (*p != '0') {
      seen = true;
      place = point ? -(zerosAfterPoint + 1) : 0;
    } else if (point) {
      ++zerosAfterPoint;
    }
  }
  int64_t exponent = 0;
  bool negative = false;
  if (p < q) ++p;
  if (p < q && (*p == '+' || *p == '-')) negative = *p++ == '-';
  for (; p < q && *p >= '0' && *p <= '9'; ++p)
    if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
  return place + (negative ? -exponent : exponent) >= 0;
}

double ParseDecimal(const char* p, const char* q) {
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  double d = 0;
  // Beyond the double range from_chars leaves d alone; the nearest double is infinity or zero.
  if (std::from_chars(p, q, d, std::chars_format::general).ec == std::errc::result_out_of_range)
    d = DecimalAboveOne(p, q) ? HUGE_VAL : 0.0;
  return negative ? -d : d;
}

// strtod over [p, end) in the C locale; *stop = where it stopped (p when it read nothing).
double SignedByStrtod(const char* p, const char* end, const char** stop) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  const size_t n = size_t(end - p);
  char small[256];
  std::string large;
  char* text = small;
  if (n < sizeof small) {
    std::memcpy(small, p, n);
    small[n] = 0;
  } else {
    large.assign(p, n);
    text = large.data();
  }
  char* after = text;
  const double d = strtod_l(text, &after, c);
  *stop = p + (after - text);
  return d;
}

}  // namespace

RValue JS_TextToNumber(const char* text, size_t length, bool int64Flag) {
  const char* p = text;
  const char* end = text + length;
  while (p < end) {
    const char* at = p;
    if (!JS_IsWhiteSpace(Utf8_NextCodePoint(p, end))) {
      p = at;
      break;
    }
  }
  if (p >= end) return RValue_Real(0);
  const RValue nan = RValue_Real(JS_LibraryNaN());
  if (*p == '0' && p + 1 < end && (p[1] == 'x' || p[1] == 'X')) {
    const char* q = p + 2;
    if (q >= end || JS_DigitValue(uint8_t(*q), 16) < 0) return nan;
    uint64_t v = 0;
    while (q < end && JS_DigitValue(uint8_t(*q), 16) >= 0) v = v * 16 + uint64_t(JS_DigitValue(uint8_t(*q++), 16));
    if (!RestIsBlank(q, end)) return nan;
    const int64_t s = int64_t(v);
    if (!int64Flag && s >= -2147483648LL && s < 2147483648LL) return RValue_Real(double(s));
    return RValue_Int64(s);
  }
  double value;
  const char* q;
  if (*p == 'I') {
    if (!StartsWith(p, end, "Infinity")) return nan;
    value = HUGE_VAL;
    q = p + 8;
  } else if ((*p == '-' || *p == '+') && StartsWith(p + 1, end, "Infinity")) {
    value = *p == '-' ? -HUGE_VAL : HUGE_VAL;
    q = p + 9;
  } else if (*p == '-' || *p == '+') {
    // A signed text is the C library's: its longest prefix strtod reads (hex and inf included).
    value = SignedByStrtod(p, end, &q);
    if (q == p) return nan;
    if (value != value) return nan;
  } else if ((*p >= '0' && *p <= '9') || *p == '.') {
    q = ScanDecimal(p, end);
    if (q == p) return nan;
    value = ParseDecimal(p, q);
  } else {
    return nan;
  }
  if (!RestIsBlank(q, end)) return nan;
  return RValue_Real(value);
}

int JS_ToNumberStatus(RValue* out, const RValue* v, int int64Flag) {
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      *out = RValue_Real(v->real);
      return 0;
    case VALUE_INT32:
      *out = RValue_Real(v->i32);
      return 0;
    case VALUE_INT64:
      *out = RValue_Real(double(v->i64));
      return 0;
    case VALUE_NULL:
      *out = RValue_Real(0);
      return 0;
    case VALUE_UNDEFINED:
      *out = RValue_Real(JS_LibraryNaN());
      return 0;
    case VALUE_STRING: {
      const char* t = RValue_StringText(v);
      *out = JS_TextToNumber(t, std::strlen(t), int64Flag != 0);
      return 0;
    }
    case VALUE_OBJECT: {
      if (v->obj != nullptr && v->obj->objectKind == OBJECT_KIND_INSTANCE) {
        *out = RValue_Real(Instance_Hooks.idOf != nullptr ? Instance_Hooks.idOf(v->obj) : -1);
        return 0;
      }
      RValue p = RValue_Unset();
      const int st = F_JS_ToPrimitive(&p, v, 0);
      if (st != 0) {
        RValue_Release(&p);
        return st;
      }
      const int r = JS_ToNumberStatus(out, &p, int64Flag);
      RValue_Release(&p);
      return r;
    }
    default:
      return 0;
  }
}

double JS_ToInteger(const RValue* v) {
  RValue n = RValue_Real(0);
  if (JS_ToNumberStatus(&n, v, 0) != 0 || n.Kind() != VALUE_REAL) return 0;
  const double x = n.real;
  if (x != x) return 0;
  if (std::isinf(x) || x == 0) return x;
  return x < 0 ? -std::floor(-x) : std::floor(x);
}

namespace {

// The low 32 bits of a number truncated toward zero; 0 for NaN, infinities and magnitudes of 2^63.
uint32_t Low32(double x) {
  if (x != x || std::isinf(x) || x == 0) return 0;
  const double t = std::trunc(x);
  if (std::fabs(t) >= 9223372036854775808.0) return 0;
  return uint32_t(uint64_t(int64_t(t)));
}

}  // namespace

int JS_ToInt32(RValue* out, const RValue* v) {
  RValue n = RValue_Real(0);
  const int st = JS_ToNumberStatus(&n, v, 0);
  if (st != 0) return st;
  *out = RValue_Real(double(int32_t(Low32(n.Kind() == VALUE_REAL ? n.real : double(n.i64)))));
  return 0;
}

int JS_ToUint32(RValue* out, const RValue* v) {
  RValue n = RValue_Real(0);
  const int st = JS_ToNumberStatus(&n, v, 0);
  if (st != 0) return st;
  *out = RValue_Real(double(Low32(n.Kind() == VALUE_REAL ? n.real : double(n.i64))));
  return 0;
}

int JS_NumberText(double d, char* out) {
  char sci[40];
  const auto r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  *r.ptr = 0;
  char* w = out;
  const char* s = sci;
  if (*s == '-') {
    *w++ = '-';
    ++s;
  }
  char digits[24];
  int n = 0;
  for (; *s != 'e'; ++s)
    if (*s != '.') digits[n++] = *s;
  while (n > 1 && digits[n - 1] == '0') --n;
  const int decpt = std::atoi(s + 1) + 1;
  if (decpt <= -4 || decpt > n + 5) {
    *w++ = digits[0];
    if (n > 1) {
      *w++ = '.';
      for (int i = 1; i < n; ++i) *w++ = digits[i];
    }
    int e = decpt - 1;
    *w++ = 'e';
    *w++ = e < 0 ? '-' : '+';
    if (e < 0) e = -e;
    w += std::snprintf(w, 8, "%02d", e);
  } else if (decpt <= 0) {
    *w++ = '.';
    for (int i = decpt; i < 0; ++i) *w++ = '0';
    for (int i = 0; i < n; ++i) *w++ = digits[i];
  } else {
    for (int i = 0; i < n; ++i) {
      *w++ = digits[i];
      if (i + 1 == decpt && i + 1 < n) *w++ = '.';
    }
    for (int i = n; i < decpt; ++i) *w++ = '0';
  }
  *w = 0;
  return int(w - out);
}

int JS_ToString(RValue* out, const RValue* v) {
  *out = RValue_Unset();
  double d;
  switch (v->Kind()) {
    case VALUE_REAL:
      d = v->real;
      break;
    case VALUE_INT32:
      d = v->i32;
      break;
    case VALUE_INT64:
      d = double(v->i64);
      break;
    case VALUE_STRING:
      RValueOp_CopyInit(out, v);
      return 0;
    case VALUE_UNDEFINED:
      RValue_InitCString(out, "undefined");
      return 0;
    case VALUE_NULL:
      RValue_InitCString(out, "null");
      return 0;
    case VALUE_BOOL:
      RValue_InitCString(out, v->real != 0 ? "true" : "false");
      return 0;
    case VALUE_OBJECT: {
      RValue p = RValue_Unset();
      const int st = F_JS_ToPrimitive(&p, v, 1);
      if (st != 0) {
        RValue_Release(&p);
        return st;
      }
      const int r = JS_ToString(out, &p);
      RValue_Release(&p);
      return r;
    }
    default:
      RValue_InitCString(out, "[[unknown]]");
      return 0;
  }
  if (d != d) {
    RValue_InitCString(out, "NaN");
  } else if (std::isinf(d)) {
    RValue_InitCString(out, d > 0 ? "Infinity" : "-Infinity");
  } else if (d == 0) {
    RValue_InitCString(out, "0");
  } else {
    char buf[48];
    JS_NumberText(d, buf);
    RValue_InitCString(out, buf);
  }
  return 0;
}

bool JS_ToBoolean(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_REAL:
      return v->real != 0 && v->real == v->real;
    case VALUE_INT32:
      return v->i32 != 0;
    case VALUE_INT64:
      return v->i64 != 0;
    case VALUE_OBJECT:
      return true;
    case VALUE_STRING:
      return RValue_StringText(v)[0] != 0;
    case VALUE_BOOL:
      return v->real != 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return false;
    default:
      Runtime_FatalError("unhandled type (%d) for JS_ToBoolean", int(v->Kind()));
      return false;
  }
}

int F_JS_ToObject(RValue* out, const RValue* v) {
  switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
      if (JS_WrapNumber == nullptr) return 1;
      JS_WrapNumber(out, v);
      return 0;
    case VALUE_STRING:
      if (JS_WrapString == nullptr) return 1;
      JS_WrapString(out, v);
      return 0;
    case VALUE_BOOL:
      if (JS_WrapBoolean == nullptr) return 1;
      JS_WrapBoolean(out, v);
      return 0;
    case VALUE_OBJECT:
      RValueOp_CopyInit(out, v);
      return 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return 1;
    default:
      Runtime_FatalError("unhandled type (%d) for F_JS_ToObject", int(v->Kind()));
      return 1;
  }
}

int JS_ToObjectNoWrap(RValue* out, const RValue* v) {
  switch (v->Kind()) {
    case VALUE_OBJECT:
      *out = *v;
      return 0;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
      DebugConsole->WriteFormatted("should be converting this to a Boolean or Number but they don't exist yet");
      return 1;
    case VALUE_STRING:
      DebugConsole->WriteFormatted("should be converting this to a String but they don't exist yet");
      return 1;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return 1;
    default:
      Runtime_FatalError("unhandled type for F_JS_ToObject");
      return 1;
  }
}

int F_JS_ToPrimitive(RValue* out, const RValue* v, int hint) {
  const uint32_t k = v->Kind();
  if (IsPrimitiveKind(k)) {
    RValueOp_CopyInit(out, v);
    return 0;
  }
  if (k == VALUE_OBJECT && v->obj != nullptr) return JS_Object_DefaultValue(v->obj, out, hint);
  Runtime_FatalError("unhandled type for F_JS_ToPrimitive (%d)", int(k));
  return 1;
}

int JS_Object_DefaultValue(VXObjectBase* o, RValue* out, int hint) {
  if (hint != 0 && hint != 1 && hint != 7 && hint != 10) hint = JS_IsClass(o, kClassDate) ? 1 : 0;
  const char* order[2] = {"valueOf", "toString"};
  if (hint == 1) std::swap(order[0], order[1]);
  for (const char* name : order) {
    RValue m = RValue_Unset();
    JS_Get(o, &m, name);
    const uint32_t k = m.Kind();
    if (k != VALUE_OBJECT || m.obj == nullptr || m.obj->objectKind != OBJECT_KIND_METHOD) {
      if (!IsPrimitiveKind(k) && k != VALUE_UNSET && k != VALUE_OBJECT)
        Runtime_FatalError("unhandled type for JS_IsCallable %d", int(k));
      RValue_Release(&m);
      continue;
    }
    RValue r = RValue_Undefined();
    const int st = JS_CallMethod(o, o, &r, m.obj, 0, nullptr);
    RValue_Release(&m);
    if (st == 2) {
      RValue_Release(&r);
      return 2;
    }
    if (IsPrimitiveKind(r.Kind())) {
      *out = r;
      return 0;
    }
    RValue_Release(&r);
  }
  return 1;
}

namespace {

bool IsNumberKind(uint32_t k) {
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}

double NumberOf(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_INT32:
      return v->i32;
    case VALUE_INT64:
      return double(v->i64);
    default:
      return v->real;
  }
}

// Converts one side of == to a number (or primitive); raises the side's TypeError on failure.
int ConvertSide(RValue* out, const RValue* v, bool left, bool primitive) {
  const int st = primitive ? F_JS_ToPrimitive(out, v, 0) : JS_ToNumberStatus(out, v, 0);
  if (st == 1) {
    if (primitive)
      JS_ThrowTypeError(left ? "Failed to convert left-hand-side of == to a primitive."
                             : "Failed to convert right-hand-side of == to a primitive.");
    else
      JS_ThrowTypeError(left ? "Failed to convert left-hand-side of == to a number."
                             : "Failed to convert right-hand-side of == to a number.");
  }
  return st;
}

}  // namespace

int JS_Equals(RValue* out, const RValue* x, const RValue* y) {
  RValue a = IsNumberKind(x->Kind()) ? RValue_Real(NumberOf(x)) : *x;
  RValue b = IsNumberKind(y->Kind()) ? RValue_Real(NumberOf(y)) : *y;
  const uint32_t ka = a.Kind(), kb = b.Kind();
  *out = RValue_Bool(false);
  if (ka == kb) {
    bool eq = false;
    switch (ka) {
      case VALUE_UNDEFINED:
      case VALUE_NULL:
        eq = true;
        break;
      case VALUE_REAL:
        eq = a.real == b.real;
        break;
      case VALUE_BOOL:
        eq = a.real == b.real;
        break;
      case VALUE_STRING:
        eq = std::strcmp(RValue_StringText(&a), RValue_StringText(&b)) == 0;
        break;
      case VALUE_OBJECT:
        eq = a.obj == b.obj;
        break;
      default:
        break;
    }
    *out = RValue_Bool(eq);
    return 0;
  }
  if ((ka == VALUE_UNDEFINED && kb == VALUE_NULL) || (ka == VALUE_NULL && kb == VALUE_UNDEFINED)) {
    *out = RValue_Bool(true);
    return 0;
  }
  RValue t = RValue_Unset();
  int st;
  if (ka == VALUE_REAL && kb == VALUE_STRING) {
    st = ConvertSide(&t, &b, false, false);
    if (st == 0) st = JS_Equals(out, &a, &t);
  } else if (ka == VALUE_STRING && kb == VALUE_REAL) {
    st = ConvertSide(&t, &a, true, false);
    if (st == 0) st = JS_Equals(out, &t, &b);
  } else if (ka == VALUE_BOOL) {
    st = ConvertSide(&t, &a, true, false);
    if (st == 0) st = JS_Equals(out, &t, &b);
  } else if (kb == VALUE_BOOL) {
    st = ConvertSide(&t, &b, false, false);
    if (st == 0) st = JS_Equals(out, &a, &t);
  } else if ((ka == VALUE_REAL || ka == VALUE_STRING) && kb == VALUE_OBJECT) {
    st = ConvertSide(&t, &b, false, true);
    if (st == 0) st = JS_Equals(out, &a, &t);
  } else if (ka == VALUE_OBJECT && (kb == VALUE_REAL || kb == VALUE_STRING)) {
    st = ConvertSide(&t, &a, true, true);
    if (st == 0) st = JS_Equals(out, &t, &b);
  } else {
    return 0;
  }
  RValue_Release(&t);
  return st;
}

bool JS_StrictEquals(const RValue* x, const RValue* y) {
  const uint32_t kx = x->Kind(), ky = y->Kind();
  const bool nx = IsNumberKind(kx) || kx == VALUE_BOOL;
  const bool ny = IsNumberKind(ky) || ky == VALUE_BOOL;
  if (nx && ny) {
    const double a = RValue_ToReal(x), b = RValue_ToReal(y);
    return a == b;
  }
  if (kx != ky) return false;
  switch (kx) {
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return true;
    case VALUE_STRING:
      return std::strcmp(RValue_StringText(x), RValue_StringText(y)) == 0;
    case VALUE_OBJECT:
      return x->obj == y->obj;
    default:
      return false;
  }
}

int JS_Compare(RValue* out, const RValue* x, const RValue* y, bool leftFirst) {
  RValue px = RValue_Unset(), py = RValue_Unset();
  int sx, sy;
  if (leftFirst) {
    sx = F_JS_ToPrimitive(&px, x, 0);
    sy = sx == 0 ? F_JS_ToPrimitive(&py, y, 0) : 0;
  } else {
    sy = F_JS_ToPrimitive(&py, y, 0);
    sx = sy == 0 ? F_JS_ToPrimitive(&px, x, 0) : 0;
  }
  if (sx != 0 || sy != 0) {
    RValue_Release(&px);
    RValue_Release(&py);
    if (sx == 2 || sy == 2) return 2;
    JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");
    return 1;
  }
  int st = 0;
  if (px.Kind() == VALUE_STRING && py.Kind() == VALUE_STRING) {
    const char* a = RValue_StringText(&px);
    const char* b = RValue_StringText(&py);
    const size_t la = std::strlen(a), lb = std::strlen(b);
    bool less;
    if (lb <= la && std::memcmp(a, b, lb) == 0) {
      less = false;
    } else if (la <= lb && std::memcmp(a, b, la) == 0) {
      less = true;
    } else {
      const char *pa = a, *pb = b;
      less = true;
      for (;;) {
        if (pa >= a + la || pb >= b + lb) {
          Runtime_FatalError("I don't think we should get here...");
          break;
        }
        const uint32_t ca = Utf8_NextCodePoint(pa, a + la);
        const uint32_t cb = Utf8_NextCodePoint(pb, b + lb);
        if (ca != cb) {
          less = ca < cb;
          break;
        }
      }
    }
    *out = RValue_Real(less ? 1.0 : 0.0);
  } else {
    RValue nx = RValue_Real(0), ny = RValue_Real(0);
    st = JS_ToNumberStatus(&nx, &px, 0);
    if (st == 0) st = JS_ToNumberStatus(&ny, &py, 0);
    if (st == 0) {
      const double a = nx.real, b = ny.real;
      if (a != a || b != b)
        *out = RValue_Undefined();
      else
        *out = RValue_Real(a < b ? 1.0 : 0.0);
    }
  }
  RValue_Release(&px);
  RValue_Release(&py);
  return st;
}

bool JS_IsMethodObjectOf(const VXObjectBase* object) {
  return object != nullptr && object->objectKind == OBJECT_KIND_METHOD;
}

bool JS_IsCallableValue(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_OBJECT:
      return JS_IsMethodObjectOf(v->obj);
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_UNSET:
      return false;
    default:
      Runtime_FatalError("unhandled type for JS_IsCallable %d", int(v->Kind()));
      return false;
  }
}
