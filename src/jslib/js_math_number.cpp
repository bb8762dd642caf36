// The Math object and the Number constructor with Number.prototype.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "core/gc.h"
#include "core/method.h"
#include "core/value_ops.h"
#include "jslib/js_convert.h"
#include "jslib/js_error.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "jslib/js_standard.h"
#include "jslib/js_text.h"
#include "script/builtins_rng.h"
#include "script/global_vars.h"

namespace {

// The bits of a member that can be rewritten and deleted but does not show up in enumeration.
constexpr uint32_t kBits6 = RVF_CONFIGURABLE | RVF_WRITABLE;
// Fraction digits of a radix conversion stop here, inside the 1280-byte text.
constexpr int kMaxFractionDigits = 1100;

double Nan() {
  return JS_LibraryNaN();
}

void SetReal(RValue& result, double d) {
  RValue_Release(&result);
  result = RValue_Real(d);
}

void SetText(RValue& result, const char* text) {
  RValue_Release(&result);
  RValue_InitCString(&result, text);
}

// Status 1 from the conversion raises a TypeError, unlike the plain status calls in WrapNumber.
// out starts as NaN, and an integer result is widened from its 64-bit field.
double Num(const RValue& v) {
  RValue out = RValue_Real(Nan());
  if (JS_ToNumberStatus(&out, &v, 0) == 1) JS_ThrowTypeError("NoMessage");
  return out.Kind() == VALUE_REAL ? out.real : double(out.i64);
}

// The wrapped function is a template argument, so each instantiation is a distinct native function
// with the common signature and can go straight into the table of JS_InitMath. A call without
// arguments gives NaN and does not reach F.
template <double (*F)(double)>
void Unary(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  SetReal(result, argc < 1 ? Nan() : F(Num(args[0])));
}

// Clears the sign bit, which also turns -0 into 0 and needs no branch for NaN.
double Abs(double x) {
  return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & 0x7FFFFFFFFFFFFFFFull);
}
// nearbyint follows the current rounding mode; under the default one ties go to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4. Non-finite values and results outside the int32 range
// give 0. The range test must come before the cast, which would be undefined for larger values,
// and the trip through int32 turns -0 into 0.
double Round(double x) {
  if (!std::isfinite(x)) return 0;
  const double r = std::nearbyint(x);
  if (r < -2147483648.0 || r > 2147483647.0) return 0;
  return double(int32_t(r));
}
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }

void F_Atan2(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc < 2) return SetReal(result, Nan());
  const double y = Num(args[0]);
  const double x = Num(args[1]);
  SetReal(result, std::atan2(y, x));
}

void MinMax(RValue& result, int argc, RValue* args, bool max) {
  // The start value loses to every finite argument and is itself the answer when there are no
  // arguments: -Infinity for max, Infinity for min.
  double v = max ? -HUGE_VAL : HUGE_VAL;
  for (int i = 0; i < argc; ++i) {
    const double x = Num(args[i]);
    // Once v is NaN it stays NaN, but the loop goes on so that later arguments are still converted
    // and can still raise. For max(3, NaN, 7), v goes 3, NaN, NaN.
    if (v != v) continue;
    if (x != x)
      v = x;
    else if (max ? x > v : x < v)
      v = x;
  }
  SetReal(result, v);
}
void F_Max(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  MinMax(result, argc, args, true);
}
void F_Min(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  MinMax(result, argc, args, false);
}

// True for whole numbers of magnitude below 2^31; odd is written only in that case. The comparison
// is negated so that NaN and infinities fail it too, which keeps the int32 cast defined.
bool IsInteger(double y, bool* odd) {
  const double t = std::trunc(y);
  if (!(std::fabs(t) < 2147483648.0)) return false;
  const int32_t i = int32_t(t);
  if (double(i) != y) return false;
  *odd = (i & 1) != 0;
  return true;
}

// The special cases are settled by hand because the script rules differ from C's pow, which gives
// 1 for pow(1, NaN) and for pow(-1, Infinity), where scripts expect NaN. Their order matters: each
// test relies on the earlier ones having returned.
double Pow(double x, double y) {
  bool odd = false;
  const bool integer = IsInteger(y, &odd);
  if (y != y) return Nan();
  // Placed before the NaN test on x, so NaN to the power 0 is 1.
  if (y == 0) return 1;
  if (x != x) return Nan();
  if (std::isinf(y)) {
    // For an infinite exponent only the magnitude of the base counts: 2 to -Infinity is 0, 0.5 to
    // -Infinity is Infinity.
    const double ax = std::fabs(x);
    if (ax > 1) return y > 0 ? HUGE_VAL : 0.0;
    if (ax == 1) return Nan();
    return y > 0 ? 0.0 : HUGE_VAL;
  }
  if (x == HUGE_VAL) return y > 0 ? HUGE_VAL : 0.0;
  // The sign survives only for odd whole exponents: exponent 3 gives -Infinity, 2 gives Infinity,
  // -3 gives -0.
  if (x == -HUGE_VAL) {
    if (y > 0) return integer && odd ? -HUGE_VAL : HUGE_VAL;
    return integer && odd ? -0.0 : 0.0;
  }
  if (x == 0) {
    // x == 0 holds for both zeros, so the sign bit has to tell them apart. For -0, exponent 3
    // gives -0 and exponent -3 gives -Infinity.
    if (!std::signbit(x)) return y > 0 ? 0.0 : HUGE_VAL;
    if (y > 0) return integer && odd ? -0.0 : 0.0;
    return integer && odd ? -HUGE_VAL : HUGE_VAL;
  }
  if (x < 0 && !integer) return Nan();
  return std::pow(x, y);
}

void F_Pow(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc < 2) return SetReal(result, Nan());
  const double y = Num(args[1]);
  const double x = Num(args[0]);
  SetReal(result, Pow(x, y));
}

void F_Random(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  SetReal(result, Rng_Real(32767.0));
}

// ---- Number ------------------------------------------------------------------------------------

void NewNumber(RValue* out, double d) {
  JS_NewPlainObject(out);
  VXObjectBase* o = out->obj;
  GCRootScope root(o);
  o->className = kClassNumber;
  o->SetPrototype(JS_Roots.numberPrototype);
  // Bits 0 keep scripts from rewriting or deleting the stored number through the ordinary put and
  // delete paths.
  JS_AddMember(o, "[[PrimitiveValue]]", RValue_Real(d), 0);
}

// Builds a Number object from any value. The conversion status is not examined, and n begins as 0.
// JS_InitNumber publishes this function through JS_WrapNumber, since it is private to this unit.
void WrapNumber(RValue* out, const RValue* v) {
  RValue n = RValue_Real(0);
  JS_ToNumberStatus(&n, v, 0);
  NewNumber(out, n.Kind() == VALUE_REAL ? n.real : double(n.i64));
}

// Number(x) called as a plain function returns a primitive, 0 without arguments; the constructor
// below returns an object holding that primitive.
void JS_NumberCall(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc < 1) return SetReal(result, 0);
  RValue out = RValue_Real(0);
  if (JS_ToNumberStatus(&out, &args[0], 0) == 1) JS_ThrowTypeError("Could not convert to a number");
  SetReal(result, out.Kind() == VALUE_REAL ? out.real : double(out.i64));
}

void JS_NumberConstruct(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  RValue_Release(&result);
  if (argc < 1) return NewNumber(&result, 0);
  WrapNumber(&result, &args[0]);
}

// The primitive of a Number self; TypeError with the text when self is none.
double PrimitiveOf(VXObjectBase* self, const char* failure) {
  if (!JS_IsClass(self, kClassNumber)) JS_ThrowTypeError(failure);
  const RValue* m = JS_FindOwnCell(self, "[[PrimitiveValue]]");
  // Only the object's own cell is consulted, not the prototype's. The read after this line relies
  // on the raise not returning.
  if (m == nullptr || m->Kind() != VALUE_REAL) JS_ThrowTypeError(failure);
  return m->real;
}

void SetNumberText(RValue& result, double x) {
  RValue v = RValue_Real(x), t;
  // The string made in t moves into result with the plain assignment, so t must not be released as
  // well.
  JS_ToString(&t, &v);
  RValue_Release(&result);
  result = t;
}

void F_NumberValueOf(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  SetReal(result, PrimitiveOf(self, "NoMessage"));
}

void F_NumberToLocaleString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  SetNumberText(result, PrimitiveOf(self, "NoMessage"));
}

void F_NumberToString(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const double x =
      PrimitiveOf(self, "Cannot use Number.prototype.toString on an object which is not of type Number.");
  int radix = 10;
  if (argc == 1 && args[0].Kind() != VALUE_UNDEFINED) {
    const double r = JS_ToInteger(&args[0]);
    // A radix too large for int32, or NaN, becomes 0. That avoids an undefined cast and lets the
    // range test below refuse it.
    radix = std::fabs(r) < 2147483648.0 ? int(int32_t(r)) : 0;
  }
  if (radix == 10) return SetNumberText(result, x);
  if (radix < 2 || radix > 36) JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
  // Comes after the radix test, so a bad radix raises even for NaN and infinities.
  if (x != x || std::isinf(x)) return SetNumberText(result, x);
  // The largest double needs 1024 binary digits but has no fraction. A number with a fraction lies
  // below 2^52, so at most 52 integer digits, a sign, a point, 1100 fraction digits and the NUL
  // come to 1155 bytes.
  char text[1280];
  char* w = text;
  double i;
  // modf gives both parts the sign of x, so both are negated for a negative number. For -10.5 in
  // radix 2, i = 10 gives 1010 and f = 0.5 gives 1: the text is -1010.1.
  double f = std::modf(x, &i);
  if (x < 0) {
    *w++ = '-';
    i = -i;
    f = -f;
  }
  if (i == 0) {
    *w++ = '0';
  } else {
    JS_IntegerDigits(i, w, radix);
    // The digit writer leaves a terminated string, and w moves to its end so that the next piece
    // overwrites the NUL.
    w += std::strlen(w);
  }
  if (f != 0) {
    *w++ = '.';
    JS_FractionDigits(f, w, radix, kMaxFractionDigits);
    w += std::strlen(w);
  }
  *w = 0;
  SetText(result, text);
}

// Self's primitive for the formatting methods (no class test; a self without one is refused).
double FormatPrimitive(VXObjectBase* self) {
  const RValue* m = self != nullptr ? JS_FindOwnCell(self, "[[PrimitiveValue]]") : nullptr;
  if (m == nullptr || m->Kind() != VALUE_REAL) JS_ThrowTypeError("NoMessage");
  return m->real;
}

std::string Format(double x, std::chars_format fmt, int precision) {
  char buf[512];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, fmt, precision);
  // to_chars writes no terminating NUL, so the end of the text is taken from the returned pointer.
  return std::string(buf, r.ptr);
}

// The standard library's forms of the infinities in the printf conversions.
bool NonFinite(RValue& result, double x) {
  if (x != x) {
    SetText(result, "NaN");
    return true;
  }
  if (std::isinf(x)) {
    SetText(result, x > 0 ? "inf" : "-inf");
    return true;
  }
  return false;
}

void F_ToFixed(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const double d = argc < 1 ? 0 : JS_ToInteger(&args[0]);
  if (d < 0 || d > 20) JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
  const double x = FormatPrimitive(self);
  if (x != x) return SetText(result, "NaN");
  // From 1e21 upward, positive infinity included, the ordinary number text is used instead of a
  // long run of digits.
  if (x >= 1e21) return SetNumberText(result, x);
  if (NonFinite(result, x)) return;
  SetText(result, Format(x, std::chars_format::fixed, int(d)).c_str());
}

void F_ToExponential(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const double d = argc < 1 || args[0].Kind() == VALUE_UNDEFINED ? 5 : JS_ToInteger(&args[0]);
  if (d < 0 || d > 20)
    JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
  const double x = FormatPrimitive(self);
  if (NonFinite(result, x)) return;
  // 1234.5 with two digits gives 1.23e+03; the exponent has at least two digits.
  SetText(result, Format(x, std::chars_format::scientific, int(d)).c_str());
}

void F_ToPrecision(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const bool absent = argc < 1 || args[0].Kind() == VALUE_UNDEFINED;
  double p = 0;
  if (!absent) {
    p = JS_ToInteger(&args[0]);
    if (p < 1 || p > 20) JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
  }
  const double x = FormatPrimitive(self);
  if (x != x) return SetText(result, "NaN");
  if (absent) return SetNumberText(result, x);
  if (NonFinite(result, x)) return;
  std::string t = Format(x, std::chars_format::general, int(p));
  // The general form drops trailing zeros, so a whole number can come out shorter than the
  // precision asked for. For 5 with precision 3 the first text is "5", one character long, and
  // formatting again with 3 - 1 = 2 fraction digits gives "5.00".
  if (int(p) > int(t.size()) && t.find('.') == std::string::npos)
    t = Format(x, std::chars_format::fixed, int(p) - int(t.size()));
  SetText(result, t.c_str());
}

}  // namespace

void JS_InitMath() {
  RValue mv;
  JS_NewPlainObject(&mv);
  VXObjectBase* math = mv.obj;
  // Each function object added below is an allocation, and the Math object is reachable only
  // through this root until it is attached to the global object at the end.
  GCRootScope root(math);
  math->className = "Math";
  const struct {
    const char* name;
    double value;
  } constants[] = {
      {"E", std::bit_cast<double>(uint64_t(0x4005BF0A8B145769ull))},
      {"LN10", 2.302585092994046},
      {"LN2", 0.6931471805599453},
      {"LOG2E", 1.4426950408889634},
      {"LOG10E", 0.4342944819032518},
      {"PI", std::bit_cast<double>(uint64_t(0x400921FB54442D18ull))},
      {"SQRT1_2", 0.7071067811865476},
      {"SQRT2", 1.4142135623730951},
  };
  // Bits 0 on constants and functions alike: scripts can neither replace, delete nor enumerate
  // them.
  for (const auto& c : constants) JS_AddMember(math, c.name, RValue_Real(c.value), 0);
  const struct {
    const char* name;
    BuiltinFunction fn;
  } functions[] = {
      {"abs", Unary<Abs>},   {"acos", Unary<Acos>},   {"asin", Unary<Asin>}, {"atan", Unary<Atan>},
      {"atan2", F_Atan2},    {"ceil", Unary<Ceil>},   {"cos", Unary<Cos>},   {"exp", Unary<Exp>},
      {"floor", Unary<Floor>}, {"log", Unary<Log>},   {"max", F_Max},        {"min", F_Min},
      {"pow", F_Pow},        {"random", F_Random},    {"round", Unary<Round>}, {"sin", Unary<Sin>},
      {"sqrt", Unary<Sqrt>}, {"tan", Unary<Tan>},
  };
  for (const auto& f : functions)
    JS_AddMember(math, f.name, RValue_Object(JS_NewNativeFunction(f.fn, 0, false)), 0);
  if (GlobalObject != nullptr) GlobalObject->AddRValue("Math", RValue_Object(math), 0);
}

void JS_InitNumber() {
  RValue pv;
  JS_NewPlainObject(&pv);
  VXObjectBase* proto = pv.obj;
  proto->className = kClassNumber;
  // Pinning the prototype here protects it during the allocations that follow, and NewNumber reads
  // it from this root for each object it makes.
  JS_SetRoot(&JS_Roots.numberPrototype, proto);
  JS_AddMethod(proto, "toString", F_NumberToString, 0);
  JS_AddMethod(proto, "toLocaleString", F_NumberToLocaleString, 0);
  JS_AddMethod(proto, "valueOf", F_NumberValueOf, 0);
  JS_AddMethod(proto, "toFixed", F_ToFixed, 1);
  JS_AddMethod(proto, "toExponential", F_ToExponential, 1);
  JS_AddMethod(proto, "toPrecision", F_ToPrecision, 1);
  // Together with the class name set above, this makes the prototype itself a Number of value 0,
  // so valueOf called on it returns 0 instead of raising.
  JS_AddMember(proto, "[[PrimitiveValue]]", RValue_Real(0), 0);
  CScriptRef* ctor = JS_NewNativeFunction(JS_NumberCall, 0, true);
  // The constructor needs its own root until it is reachable; from the next member on the
  // prototype refers to it, and the prototype is pinned.
  GCRootScope root(ctor);
  ctor->construct = JS_NumberConstruct;
  JS_AddMember(proto, "constructor", RValue_Object(ctor), 0);
  // Bit patterns pin down the exact doubles without depending on how a decimal literal is rounded.
  // MIN_VALUE has only the lowest bit set, the smallest positive double, about 5e-324.
  const struct {
    const char* name;
    uint64_t bits;
  } constants[] = {
      {"MAX_VALUE", 0x7FEFFFFFFFFFFFFFull},         {"MIN_VALUE", 0x0000000000000001ull},
      {"NaN", 0x7FFFFFFFFFFFFFFFull},               {"NEGATIVE_INFINITY", 0xFFF0000000000000ull},
      {"POSITIVE_INFINITY", 0x7FF0000000000000ull},
  };
  for (const auto& c : constants) JS_AddMember(ctor, c.name, RValue_Real(std::bit_cast<double>(c.bits)), 0);
  ctor->SetPrototype(JS_Roots.objectPrototype);
  JS_SetSlot(ctor, 0, proto, kBits6);
  if (GlobalObject != nullptr) GlobalObject->AddRValue("Number", RValue_Object(ctor), 0);
  JS_WrapNumber = WrapNumber;
}
