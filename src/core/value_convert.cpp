// Conversions of values to bool, numbers and pointers, text-to-number in the "C" locale, and the
// argument getters of built-ins.
#include <locale.h>

#include <strings.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/object_library_hooks.h"
#include "core/value_error.h"
#include "core/value_ops.h"

namespace {

// The private "C" locale keeps '.' as the decimal point whatever locale the process has set, so
// "1.5" does not stop at 1 under a decimal comma.
locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);  // made on first use, kept for the run
  return c;
}

// Truncation toward zero as the 32-bit hardware conversion does it: out of range and NaN give INT32_MIN.
int32_t TruncInt32(double d) {
  // Written as a negated range test because NaN fails both comparisons and so lands here too. The
  // bounds lie one outside the int32 range and are exclusive, since truncation brings 2147483647.9
  // back to 2147483647 and -2147483648.9 to INT32_MIN. Without the test the cast would be
  // undefined.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return int32_t(d);
}

// The same for 64 bits: out of range and NaN give INT64_MIN.
int64_t TruncInt64(double d) {
  // The lower bound is inclusive because -2^63 is itself a double and no fraction fits just below
  // it. The upper one is exclusive: INT64_MAX has no exact double and would round up to 2^63.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return int64_t(d);
}

// A string value's text, or null for a null record or text.
const char* TextOrNull(const RValue* v) {
  return v->str ? v->str->text : nullptr;
}

// Looks at the first character alone, so null, "", " 7", "-5" and ".5" are refused while "7abc"
// passes.
bool StartsWithDigit(const char* t) {
  return t && *t >= '0' && *t <= '9';
}

// The object library's number of a value (objects and digit-led texts).
RValue ToNumber(const RValue* v) {
  // Callers read real from the result without checking its kind, so they rely on the library
  // leaving a real there.
  RValue n = RValue_Real(0);
  JS_ToNumber(&n, v, 0);
  return n;
}

const char* BuiltinName() {
  return CurrentBuiltin ? BuiltinFunctionEntry_Name(CurrentBuiltin) : "";
}

// Takes the 0-based index and prints it 1-based: index 0 reads "argument 1". It can return when
// errors are suppressed, so each getter still returns a fallback after it.
void WrongKind(const RValue* args, int index, const char* ending) {
  Value_Error("%s argument %d incorrect type (%s) %s", BuiltinName(), index + 1,
              RValue_KindName(&args[index]), ending);
}

}  // namespace

// ---- text to number -----------------------------------------------------------------------------

bool RValue_TextToReal(const char* text, double* out) {
  if (text == nullptr) return false;
  char* end = nullptr;
  const double d = strtod_l(text, &end, CLocale());
  // An end that has not moved means no number was formed, and out stays untouched. "12abc" gives
  // 12, and strtod also takes "1e3" as 1000 and "0x10" as 16.
  if (end == text) return false;
  *out = d;
  return true;
}

bool RValue_TextToInt64(const char* text, int64_t* out) {
  if (text == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  // Base 10 stops at the first non-digit, so "2.9" gives 2 and "1e3" gives 1, unlike the real
  // conversion.
  const long long v = strtoll_l(text, &end, 10, CLocale());
  if (end == text) return false;
  *out = v;  // saturated by the conversion on overflow
  return true;
}

bool RValue_TextToInt32(const char* text, int32_t* out) {
  int64_t v;
  // Parsing in 64 bits first lets the clamp below see the overflow: "3000000000" becomes
  // 2147483647 rather than wrapping.
  if (!RValue_TextToInt64(text, &v)) return false;
  *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
  return true;
}

bool RValue_TextToPointer(const char* text, int64_t* out) {
  if (text == nullptr) return false;
  char* end = nullptr;
  // Base 16 takes an optional 0x prefix, so "ff" and "0xff" both give 255.
  const long long v = strtoll_l(text, &end, 16, CLocale());
  if (end == text) return false;
  *out = v;
  return true;
}

bool RValue_ParseBool(const char* text, bool report, bool* failed) {
  if (failed) *failed = false;
  // Null is treated as empty text, which forms no number and matches neither word, so it ends in
  // the failure path.
  const char* t = text ? text : "";
  double d;
  // The number is tried before the words: "1" is true, "0.5" and "-3" are false, and "0abc" is
  // false without counting as a failure.
  if (RValue_TextToReal(t, &d)) return d > 0.5;
  if (strcasecmp(t, "true") == 0) return true;
  if (strcasecmp(t, "false") == 0) return false;
  if (failed) *failed = true;
  if (report) Value_Error("unable to convert string \"%s\" to bool", t);
  return false;
}

// ---- conversions --------------------------------------------------------------------------------

bool RValue_ToBool(const RValue* v) {
  // The mask drops the other bits of the kind word, so a value carrying them still reaches its
  // case.
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return v->real > 0.5;
    case VALUE_STRING: {
      const char* t = TextOrNull(v);
      // A null text is quietly false, whereas an empty one goes on to the parser and raises the
      // message.
      if (t == nullptr) return false;
      return RValue_ParseBool(t, true, nullptr);
    }
    case VALUE_INT32:
      // Negative integers are false, in line with the above-0.5 rule for reals.
      return v->i32 > 0;
    case VALUE_INT64:
      return v->i64 > 0;
    case VALUE_PTR:
      Value_Error("bool argument is ptr");
      return false;
    case VALUE_OBJECT: {
      const RValue n = ToNumber(v);
      // Converts once to a number and applies this same switch to the result, so the rule for
      // reals decides.
      return RValue_ToBool(&n);
    }
    case VALUE_UNDEFINED:
      // Undefined is false without a message here; the number and pointer conversions raise an
      // error for it.
      return false;
    case VALUE_ARRAY:
      Value_Error("bool argument is array");
      return false;
    case VALUE_UNSET:
      Value_Error("bool argument is unset");
      return false;
    default:
      Value_Error("bool argument incorrect type %d", int(v->kind & KIND_MASK));
      return false;
  }
}

double RValue_ToReal(const RValue* v) {
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // Bools keep 1.0 or 0.0 in the real payload, so both kinds read the same field.
      return v->real;
    case VALUE_STRING: {
      const char* t = TextOrNull(v);
      if (t == nullptr) return 0;
      double d;
      if (RValue_TextToReal(t, &d)) return d;
      Value_Error("unable to convert string \"%s\" to number", t);
      return 0;
    }
    case VALUE_INT32:
      return v->i32;
    case VALUE_INT64:
      // Integers beyond 2^53 in magnitude may round, as a double has 53 bits of precision.
      return double(v->i64);
    case VALUE_PTR:
      return double(v->i64);
    case VALUE_OBJECT: {
      const RValue n = ToNumber(v);
      return RValue_ToReal(&n);
    }
    case VALUE_UNDEFINED:
      Value_Error("REAL argument is undefined");
      return 0;
    case VALUE_ARRAY:
      Value_Error("REAL argument is array");
      return 0;
    case VALUE_UNSET:
      Value_Error("REAL argument is unset");
      return 0;
    default:
      Value_Error("REAL argument incorrect type %d", int(v->kind & KIND_MASK));
      return 0;
  }
}

int32_t RValue_ToInt32(const RValue* v) {
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return TruncInt32(v->real);
    case VALUE_STRING: {
      const char* t = TextOrNull(v);
      if (t == nullptr) return 0;
      int32_t i;
      // Text is parsed as an integer, not through a double, so it saturates on overflow.
      if (RValue_TextToInt32(t, &i)) return i;
      Value_Error("unable to convert string \"%s\" to integer", t);
      return 0;
    }
    case VALUE_INT32:
      return v->i32;
    case VALUE_INT64:
    case VALUE_PTR:
      // Keeps the low 32 bits instead of saturating: 4294967297 gives 1. An out-of-range real
      // gives INT32_MIN instead.
      return int32_t(uint32_t(uint64_t(v->i64)));
    case VALUE_OBJECT: {
      const RValue n = ToNumber(v);
      return RValue_ToInt32(&n);
    }
    case VALUE_UNDEFINED:
      Value_Error("I32 argument is undefined");
      return 0;
    case VALUE_ARRAY:
      Value_Error("I32 argument is array");
      return 0;
    case VALUE_UNSET:
      Value_Error("I32 argument is unset");
      return 0;
    default:
      Value_Error("I32 argument incorrect type %d", int(v->kind & KIND_MASK));
      return 0;
  }
}

int64_t RValue_ToInt64(const RValue* v) {
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return TruncInt64(v->real);
    case VALUE_STRING: {
      const char* t = TextOrNull(v);
      if (t == nullptr) return 0;
      int64_t i;
      // Parsing straight to an integer keeps digits a double would lose: "9007199254740993" comes
      // back exact.
      if (RValue_TextToInt64(t, &i)) return i;
      Value_Error("unable to convert string \"%s\" to int64", t);
      return 0;
    }
    case VALUE_INT32:
      return v->i32;
    case VALUE_INT64:
    case VALUE_PTR:
      return v->i64;
    case VALUE_OBJECT: {
      const RValue n = ToNumber(v);
      return RValue_ToInt64(&n);
    }
    case VALUE_UNDEFINED:
      Value_Error("I64 argument is undefined");
      return 0;
    case VALUE_ARRAY:
      Value_Error("INT64 argument is array");
      return 0;
    case VALUE_UNSET:
      Value_Error("I64 argument is unset");
      return 0;
    default:
      Value_Error("I64 argument incorrect type %d", int(v->kind & KIND_MASK));
      return 0;
  }
}

void* RValue_ToPointer(const RValue* v) {
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return reinterpret_cast<void*>(TruncInt64(v->real));
    case VALUE_STRING: {
      int64_t p = 0;
      const char* t = TextOrNull(v);
      // Text that forms no hexadecimal number gives null with no message, unlike the number
      // conversions.
      if (t == nullptr || !RValue_TextToPointer(t, &p)) return nullptr;
      return reinterpret_cast<void*>(p);
    }
    case VALUE_INT32:
      // Widening first sign-extends the value, so -1 becomes an address with all bits set.
      return reinterpret_cast<void*>(int64_t(v->i32));
    case VALUE_INT64:
    case VALUE_PTR:
    case VALUE_OBJECT:
      // These kinds share the payload storage, so one read serves them all. No reference is added:
      // the pointer is good only as long as its target lives.
      return v->ptr;
    case VALUE_UNDEFINED:
      Value_Error("PTR argument is undefined");
      return nullptr;
    case VALUE_ARRAY:
      Value_Error("PTR argument is array");
      return nullptr;
    case VALUE_UNSET:
      Value_Error("PTR argument is unset");
      return nullptr;
    default:
      Value_Error("PTR argument incorrect type %d", int(v->kind & KIND_MASK));
      return nullptr;
  }
}

// ---- argument getters ---------------------------------------------------------------------------

bool RValue_ArgBool(const RValue* args, int index) {
  const RValue* v = &args[index];
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
      return v->real > 0.5;
    case VALUE_BOOL:
      return v->real != 0.0;  // NaN counts as true
    case VALUE_INT32:
      return v->i32 > 0;
    case VALUE_INT64:
      return v->i64 > 0;
    case VALUE_OBJECT:
      // An object counts as true by being present; it is not converted to a number as in
      // RValue_ToBool.
      return v->obj != nullptr;
    case VALUE_UNDEFINED:
      return false;
    default:
      WrongKind(args, index, "expecting a Boolean (VXGB)");
      return false;
  }
}

float RValue_ArgFloat(const RValue* args, int index) {
  const RValue* v = &args[index];
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return float(v->real);
    case VALUE_INT32:
      return float(v->i32);
    case VALUE_INT64:
      return float(v->i64);
    case VALUE_STRING: {
      const char* t = TextOrNull(v);
      // Accepts a minus sign before the digit, so "-5" passes here but is refused by the other
      // number getters. The null test must come before t[0] is read; t + 1 is at worst the
      // terminator.
      const bool numeric = StartsWithDigit(t) || (t && t[0] == '-' && StartsWithDigit(t + 1));
      // Leaves the switch for the shared error and fallback below.
      if (!numeric) break;
      const RValue n = ToNumber(v);
      return float(n.real);
    }
    case VALUE_OBJECT: {
      const RValue n = ToNumber(v);
      return float(n.real);
    }
    default:
      break;
  }
  WrongKind(args, index, "expecting a Number (VXGF)");
  return 0;
}

double RValue_ArgReal(const RValue* args, int index) {
  const RValue* v = &args[index];
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return v->real;
    case VALUE_INT32:
      return v->i32;
    case VALUE_INT64:
      return double(v->i64);
    case VALUE_STRING:
      // Null text or text without a leading digit goes to the error; the rest shares the object
      // path.
      if (!StartsWithDigit(TextOrNull(v))) break;
      [[fallthrough]];
    case VALUE_OBJECT:
      return ToNumber(v).real;
    default:
      break;
  }
  WrongKind(args, index, "expecting a Number (DUZA)");
  return 0;
}

int32_t RValue_ArgInt32(const RValue* args, int index) {
  const RValue* v = &args[index];
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return TruncInt32(v->real);
    case VALUE_INT32:
      return v->i32;
    case VALUE_INT64:
      // Wraps to the low 32 bits, as RValue_ToInt32 does.
      return int32_t(uint32_t(uint64_t(v->i64)));
    case VALUE_STRING:
      if (!StartsWithDigit(TextOrNull(v))) break;
      [[fallthrough]];
    case VALUE_OBJECT: {
      const double d = ToNumber(v).real;
      // Tested before truncation, which would turn NaN into INT32_MIN. A NaN held directly in a
      // real argument skips this test and does give INT32_MIN.
      if (std::isnan(d)) {
        // Strings and objects share this case, so the kind is checked again before printing the
        // text, which the digit test has shown to be non-null.
        if ((v->kind & KIND_MASK) == VALUE_STRING) {
          Value_Error("%s argument %d unable to convert to integer from provided string (%s), result is nan",
                      BuiltinName(), index + 1, TextOrNull(v));
        } else {
          Value_Error("%s argument %d unable to convert to integer, result is nan", BuiltinName(), index + 1);
        }
        return 0;
      }
      return TruncInt32(d);
    }
    default:
      break;
  }
  WrongKind(args, index, "expecting a Number (VXGI32)");
  return 0;
}

uint32_t RValue_ArgUInt32(const RValue* args, int index) {
  const RValue* v = &args[index];
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL: {
      const double d = v->real;
      // Negatives go through 32 bits, so -1 gives 4294967295 and anything below the int32 range
      // gives 2147483648. The rest go through 64 bits, so 3000000000 survives and 4294967296 wraps
      // to 0. NaN is not below 0 and takes the second path, where the low half of INT64_MIN is 0.
      return d < 0 ? uint32_t(TruncInt32(d)) : uint32_t(uint64_t(TruncInt64(d)));
    }
    case VALUE_INT32:
      return uint32_t(v->i32);
    case VALUE_INT64:
      return uint32_t(uint64_t(v->i64));
    case VALUE_STRING:
      if (!StartsWithDigit(TextOrNull(v))) break;
      [[fallthrough]];
    case VALUE_OBJECT: {
      const double d = ToNumber(v).real;
      return d < 0 ? uint32_t(TruncInt32(d)) : uint32_t(uint64_t(TruncInt64(d)));
    }
    default:
      break;
  }
  WrongKind(args, index, "expecting a Number (VXGU32)");
  return 0;
}

int64_t RValue_ArgInt64(const RValue* args, int index) {
  const RValue* v = &args[index];
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return TruncInt64(v->real);
    case VALUE_INT32:
      return v->i32;
    case VALUE_INT64:
      return v->i64;
    case VALUE_STRING:
      if (!StartsWithDigit(TextOrNull(v))) break;
      [[fallthrough]];
    case VALUE_OBJECT:
      // The number passes through a double, so digits beyond 2^53 can be lost, unlike in
      // RValue_ToInt64.
      return TruncInt64(ToNumber(v).real);
    default:
      break;
  }
  WrongKind(args, index, "expecting a Number");
  return 0;
}

// Bools, strings and objects are refused, and the fallback is -1 rather than 0, which a genuine
// argument of -1 also yields.
int64_t RValue_ArgNumberOrPointer(const RValue* args, int index) {
  const RValue* v = &args[index];
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
      return TruncInt64(v->real);
    case VALUE_PTR:
    case VALUE_INT64:
      return v->i64;
    case VALUE_INT32:
      return v->i32;
    default:
      break;
  }
  WrongKind(args, index, "expecting a Number or Pointer");
  return -1;
}

const char* RValue_ArgString(const RValue* args, int index) {
  const RValue* v = &args[index];
  switch (v->kind & KIND_MASK) {
    case VALUE_STRING: {
      const char* t = TextOrNull(v);
      // Hands out the record's own text without a copy, so it lasts only while something holds
      // that record.
      return t ? t : "";
    }
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_OBJECT: {
      TextBuilder b;
      RValue_ToText(&b, v);
      // The copy has to be made before the builder is freed, because the builder owns the text it
      // returns.
      const char* t = RValue_ScratchCopy(TextBuilder_Text(&b), size_t(b.length));
      TextBuilder_Free(&b);
      return t;
    }
    default:
      break;
  }
  WrongKind(args, index, "expecting a String (VXGS)");
  return "";
}
