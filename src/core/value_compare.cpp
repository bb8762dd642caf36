// Three-way comparison of values: one rule per pair of kinds, chosen by a table lookup.
#include "core/value_compare.h"

#include <cmath>
#include <cstring>

#include "core/value_error.h"
#include "core/value_ops.h"

double Math_Epsilon = 1e-5;

namespace {

// Each rule picks a case in RValue_Compare's switch. The one-byte type keeps the table at one byte
// per pair of kinds.
enum Rule : uint8_t {
  kOther,      // -1 when lhs is real, else 1
  kRealReal,   // real or bool on both sides
  kRealInt32,  // single precision
  kInt32Real,
  kRealInt64,
  kInt64Real,
  kBoolInt,  // bool against int32 / int64
  kIntBool,
  kIntInt,  // int32 / int64 on both sides
  kStrStr,
  kRealStr,
  kStrReal,
  kBoolStr,
  kStrBool,
  kIntStr,
  kStrInt,
  kIdentity,  // pointer-pointer, object-object
  kArrArr,
  kArrUndef,
  kUndefArr,
  kUndefUndef,
  kUnordered,     // undefined against a number, bool or object
  kIllegalArray,  // array against a number, bool or object
};

// Covers kinds 0 (VALUE_REAL) to 13 (VALUE_BOOL). Higher kinds have no row or column and get
// kOther through the range check before the lookup.
constexpr int kKinds = 14;

// A bool keeps its payload as a double, so it can share the real comparison.
constexpr bool IsNum(int k) {
  return k == VALUE_REAL || k == VALUE_BOOL;
}
constexpr bool IsInt(int k) {
  return k == VALUE_INT32 || k == VALUE_INT64;
}
constexpr bool IsScalarOrObject(int k) {
  return IsNum(k) || IsInt(k) || k == VALUE_OBJECT;
}

// Pairs that match no test, such as a string against undefined or a pointer against a number, end
// as kOther. A new kind must be added here and, if above 13, to kKinds as well.
constexpr Rule RuleFor(int l, int r) {
  if (IsNum(l) && IsNum(r)) return kRealReal;
  if (l == VALUE_REAL && r == VALUE_INT32) return kRealInt32;
  if (l == VALUE_INT32 && r == VALUE_REAL) return kInt32Real;
  if (l == VALUE_REAL && r == VALUE_INT64) return kRealInt64;
  if (l == VALUE_INT64 && r == VALUE_REAL) return kInt64Real;
  if (l == VALUE_BOOL && IsInt(r)) return kBoolInt;
  if (IsInt(l) && r == VALUE_BOOL) return kIntBool;
  if (IsInt(l) && IsInt(r)) return kIntInt;
  if (l == VALUE_STRING && r == VALUE_STRING) return kStrStr;
  if (l == VALUE_REAL && r == VALUE_STRING) return kRealStr;
  if (l == VALUE_STRING && r == VALUE_REAL) return kStrReal;
  if (l == VALUE_BOOL && r == VALUE_STRING) return kBoolStr;
  if (l == VALUE_STRING && r == VALUE_BOOL) return kStrBool;
  if (IsInt(l) && r == VALUE_STRING) return kIntStr;
  if (l == VALUE_STRING && IsInt(r)) return kStrInt;
  if ((l == VALUE_PTR && r == VALUE_PTR) || (l == VALUE_OBJECT && r == VALUE_OBJECT)) return kIdentity;
  if (l == VALUE_ARRAY && r == VALUE_ARRAY) return kArrArr;
  if (l == VALUE_ARRAY && r == VALUE_UNDEFINED) return kArrUndef;
  if (l == VALUE_UNDEFINED && r == VALUE_ARRAY) return kUndefArr;
  if (l == VALUE_UNDEFINED && r == VALUE_UNDEFINED) return kUndefUndef;
  if ((l == VALUE_UNDEFINED && IsScalarOrObject(r)) || (r == VALUE_UNDEFINED && IsScalarOrObject(l))) {
    return kUnordered;
  }
  if ((l == VALUE_ARRAY && IsScalarOrObject(r)) || (r == VALUE_ARRAY && IsScalarOrObject(l))) {
    return kIllegalArray;
  }
  return kOther;
}

// Filled at compile time, with the left kind choosing the row: a string (1) against an int64 (10)
// is entry 1 * 14 + 10 = 24, which holds kStrInt.
struct RuleTable {
  Rule rules[kKinds * kKinds];
  constexpr RuleTable() : rules() {
    for (int l = 0; l < kKinds; ++l)
      for (int r = 0; r < kKinds; ++r) rules[l * kKinds + r] = RuleFor(l, r);
  }
};
constexpr RuleTable kTable;

int Sign64(int64_t d) {
  return d == 0 ? 0 : d < 0 ? -1 : 1;
}

// Integer subtraction that wraps instead of overflowing.
int64_t Sub64(int64_t a, int64_t b) {
  return int64_t(uint64_t(a) - uint64_t(b));
}
int32_t Sub32(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) - uint32_t(b));
}

// The tolerance is inclusive: with eps 0.5 a difference of -0.5 gives 0, and -0.75 gives -1.
int Epsilon(double d, double eps) {
  if (std::fabs(d) <= eps) return 0;
  return d < 0 ? -1 : 1;  // NaN lands on 1
}

double DiffWithInfinity(double l, double r) {
  const double d = l - r;
  // Subtracting an infinity from itself gives NaN, which would count as a difference, so two like
  // infinities are made equal here. Opposite infinities give an infinite difference and a NaN
  // operand stays NaN.
  if (std::isnan(d) && std::isinf(l) && std::isinf(r)) return 0;
  return d;
}

int32_t TruncBool32(double d) {
  // Converting an out-of-range double to an integer is undefined, so it is caught first; the
  // negated test also catches NaN. The lower bound lies one below INT32_MIN because -2147483648.5
  // still truncates into range.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return int32_t(d);
}
int64_t TruncBool64(double d) {
  // Doubles of this size have no fractions, so the lower bound can be INT64_MIN itself, unlike in
  // the 32-bit version.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return int64_t(d);
}

const char* TextOrNull(const RValue* v) {
  return v->str ? v->str->text : nullptr;
}
const char* TextOrEmpty(const RValue* v) {
  const char* t = TextOrNull(v);
  return t ? t : "";
}

// lhs real against rhs text, as seen from the real's side.
int RealVsText(double real, const RValue* str, bool report, bool realOnLeft) {
  double t;
  if (!RValue_TextToReal(TextOrEmpty(str), &t)) {
    if (report) Value_Error("unable to convert string \"%s\" to float", TextOrEmpty(str));
    // Text that does not convert gives 1 whichever side it is on; report only decides whether an
    // error is raised first.
    return 1;
  }
  const double d = realOnLeft ? DiffWithInfinity(real, t) : DiffWithInfinity(t, real);
  // The caller's epsilon is not applied to text: 1.000001 against text that converts to 1 gives 1,
  // though two reals that close are equal at a tolerance of 1e-5. NaN fails both tests and also
  // gives 1.
  if (d == 0) return 0;
  return d < 0 ? -1 : 1;
}

int BoolVsText(double b, const RValue* str, bool report, bool boolOnLeft) {
  bool failed = false;
  const bool t = RValue_ParseBool(TextOrEmpty(str), false, &failed);
  if (failed) {
    if (report) Value_Error("unable to convert string \"%s\" to bool", TextOrEmpty(str));
    return 1;
  }
  // The bool's double payload is truncated first, so a payload of 0.5 compares as 0.
  const int32_t bi = TruncBool32(b), ti = t ? 1 : 0;
  return Sign64(boolOnLeft ? Sub32(bi, ti) : Sub32(ti, bi));
}

int IntVsText(const RValue* i, const RValue* str, bool report, bool intOnLeft) {
  int64_t t;
  if (!RValue_TextToInt64(TextOrEmpty(str), &t)) {
    if (report) Value_Error("unable to convert string \"%s\" to int64", TextOrEmpty(str));
    return 1;
  }
  if ((i->kind & KIND_MASK) == VALUE_INT32) {
    const int32_t t32 = int32_t(uint32_t(uint64_t(t)));
    return Sign64(intOnLeft ? Sub32(i->i32, t32) : Sub32(t32, i->i32));
  }
  return Sign64(intOnLeft ? Sub64(i->i64, t) : Sub64(t, i->i64));
}

int64_t IntOf(const RValue* v) {
  // An int32 fills only the low 4 bytes of the payload, so i64 must not be read for that kind.
  return (v->kind & KIND_MASK) == VALUE_INT32 ? int64_t(v->i32) : v->i64;
}

int CompareTexts(const RValue* l, const RValue* r) {
  const char* a = TextOrNull(l);
  const char* b = TextOrNull(r);
  if (a && b) {
    // strcmp compares unsigned bytes, which for UTF-8 is code point order. Only the sign of its
    // result is defined, hence the narrowing to -1, 0 or 1.
    const int c = std::strcmp(a, b);
    return c == 0 ? 0 : c < 0 ? -1 : 1;
  }
  const char* present = a ? a : b;
  // At least one text is null here. Null equals null and the empty text; against anything longer
  // the answer is 1 on either side, so swapping the operands does not flip the sign.
  if (present == nullptr || *present == '\0') return 0;
  return 1;
}

}  // namespace

int RValue_Compare(const RValue* lhs, const RValue* rhs, double epsilon, bool report) {
  const uint32_t L = lhs->kind & KIND_MASK;
  const uint32_t R = rhs->kind & KIND_MASK;
  // Unset is handled before the lookup because its kind, 0xFFFFFF, lies far outside the table. The
  // error below is raised even when report is false; kinds not listed there, such as strings and
  // undefined, give 1 without one.
  if (L == VALUE_UNSET || R == VALUE_UNSET) {
    const uint32_t other = L == VALUE_UNSET ? R : L;
    if (other == VALUE_UNSET || other == VALUE_REAL || other == VALUE_ARRAY || other == VALUE_OBJECT ||
        other == VALUE_INT32 || other == VALUE_INT64 || other == VALUE_BOOL) {
      Value_Error("Cannot compare unset variables");
      return 0;
    }
    return 1;
  }
  const Rule rule = (L < kKinds && R < kKinds) ? kTable.rules[L * kKinds + R] : kOther;
  switch (rule) {
    case kRealReal:
      return Epsilon(DiffWithInfinity(lhs->real, rhs->real), epsilon);
    case kRealInt32:
    case kInt32Real: {
      // Both sides are rounded to float before subtracting, so the real 16777216 equals the int32
      // 16777217, which float cannot hold.
      const float l = rule == kRealInt32 ? float(lhs->real) : float(lhs->i32);
      const float r = rule == kRealInt32 ? float(rhs->i32) : float(rhs->real);
      const float d = l - r;
      if (std::fabs(d) <= epsilon) return 0;
      return d < 0 ? -1 : 1;
    }
    case kRealInt64:
      // An int64 always converts to a finite double, so the infinity handling is not needed.
      return Epsilon(lhs->real - double(rhs->i64), epsilon);
    case kInt64Real:
      return Epsilon(double(lhs->i64) - rhs->real, epsilon);
    case kBoolInt:
      // The bool is truncated to the width of the integer it meets, and epsilon plays no part.
      if (R == VALUE_INT32) return Sign64(Sub32(TruncBool32(lhs->real), rhs->i32));
      return Sign64(Sub64(TruncBool64(lhs->real), rhs->i64));
    case kIntBool:
      if (L == VALUE_INT32) return Sign64(Sub32(lhs->i32, TruncBool32(rhs->real)));
      return Sign64(Sub64(lhs->i64, TruncBool64(rhs->real)));
    case kIntInt:
      if (L == VALUE_INT32 && R == VALUE_INT32) return Sign64(Sub32(lhs->i32, rhs->i32));
      return Sign64(Sub64(IntOf(lhs), IntOf(rhs)));
    case kStrStr:
      return CompareTexts(lhs, rhs);
    case kRealStr:
      return RealVsText(lhs->real, rhs, report, true);
    case kStrReal:
      // The helpers take the number first, so the operands are swapped and the flag restores the
      // direction of the subtraction.
      return RealVsText(rhs->real, lhs, report, false);
    case kBoolStr:
      return BoolVsText(lhs->real, rhs, report, true);
    case kStrBool:
      return BoolVsText(rhs->real, lhs, report, false);
    case kIntStr:
      return IntVsText(lhs, rhs, report, true);
    case kStrInt:
      return IntVsText(rhs, lhs, report, false);
    case kIdentity:
      if (lhs->ptr == rhs->ptr) return 0;
      // The order is by address and runs backwards: the lower address on the left gives 1. Objects
      // can be read through ptr because the payload is a union.
      return reinterpret_cast<uintptr_t>(lhs->ptr) < reinterpret_cast<uintptr_t>(rhs->ptr) ? 1 : -1;
    case kArrArr:
      // Arrays are equal only when both are the same non-null array; contents are not looked at,
      // and two null arrays give 1.
      return lhs->arr != nullptr && lhs->arr == rhs->arr ? 0 : 1;
    case kArrUndef:
      // A null array counts as equal to undefined.
      return lhs->arr != nullptr ? 1 : 0;
    case kUndefArr:
      return rhs->arr != nullptr ? 1 : 0;
    case kUndefUndef:
      return 0;
    case kUnordered:
      // Lies outside -1 to 1 so that callers can tell "no order" from "less"; a plain test for
      // below zero would mix them up.
      return -2;
    case kIllegalArray:
      if (report) Value_Error("Illegal array use");
      return 1;
    case kOther:
    default:
      return L == VALUE_REAL ? -1 : 1;
  }
}
