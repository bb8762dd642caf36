// Value operators of the compiled code: storage, arithmetic with the compiler's kind mixes,
// comparison against constants, text building, element reads and argument lists.
//
// Compound assignments change their left operand in place and return it. Two-operand forms
// compute into a temporary and then replace the result (so result may alias an operand). Numeric
// work allocates nothing; only strings do.
#pragma once

#include <cstdint>

#include "core/rvalue.h"
#include "core/value_compare.h"

class VXObjectBase;

// ---- storage ----
void RValueOp_Assign(RValue* dest, const RValue* src);
void RValueOp_AssignCString(RValue* dest, const char* text);
void RValueOp_Destroy(RValue* value);
void RValueOp_ReleaseString(CountedString* record);

// Argument list of a compiled script: capacity = max(argument count, parameter count), so every
// declared parameter has a cell; cells past the call's arguments are undefined.
struct ArgPack {
  ArgPack() = default;
  ArgPack(const ArgPack&) = delete;
  ArgPack& operator=(const ArgPack&) = delete;
  int32_t capacity = 0;
  RValue** pointers = nullptr;
  RValue* cells = nullptr;
  void* block = nullptr;  // null while the inline storage is used
  RValue* inlinePtrs[8];
  RValue inlineCells[8];
};
void ArgPack_Build(ArgPack* pack, int32_t count, int32_t parameterCount, RValue** args);
void ArgPack_Free(ArgPack* pack);

// ---- element read and text ----
RValue* RValueOp_Index(RValue* value, int32_t index);

struct CodeTextBuilder {
  char* text = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;
};
void RValueOp_AppendToText(CodeTextBuilder* builder, const RValue* value);
void CodeTextBuilder_Free(CodeTextBuilder* builder);
// "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)"
void RValueOp_TypeError(const char* op, const RValue* lhs, const RValue* rhs);

// ---- arithmetic ----
RValue* RValueOp_AddAssign_V_General(RValue* lhs, const RValue* rhs);
RValue* RValueOp_AddAssign_I(RValue* lhs, int32_t n);
RValue* RValueOp_AddAssign_D(RValue* lhs, double x);
RValue* RValueOp_AddAssign_S(RValue* lhs, const char* text);
RValue* RValueOp_SubAssign_V_General(RValue* lhs, const RValue* rhs);
RValue* RValueOp_MulAssign_V_General(RValue* lhs, const RValue* rhs);
// A new string record of text repeated times times (none or fewer: empty). A result past the 32-bit
// length limit raises a script error and gives null.
CountedString* RValue_StringRepeat(const char* text, int32_t times);
RValue* RValueOp_DivAssign_V_General(RValue* lhs, const RValue* rhs);

RValue* RValueOp_Add_VV_General(RValue* result, const RValue* a, const RValue* b);
RValue* RValueOp_Add_VI(RValue* result, const RValue* a, int32_t n);
RValue* RValueOp_Add_VD(RValue* result, const RValue* a, double x);
RValue* RValueOp_Sub_VV_General(RValue* result, const RValue* a, const RValue* b);
RValue* RValueOp_Sub_VI(RValue* result, const RValue* a, int32_t n);
RValue* RValueOp_Sub_VD(RValue* result, const RValue* a, double x);
RValue* RValueOp_Sub_IV(RValue* result, int32_t n, const RValue* b);
RValue* RValueOp_Sub_DV(RValue* result, double x, const RValue* b);
RValue* RValueOp_Mul_VV_General(RValue* result, const RValue* a, const RValue* b);
RValue* RValueOp_Mul_VI(RValue* result, const RValue* a, int32_t n);
RValue* RValueOp_Mul_VD(RValue* result, const RValue* a, double x);
RValue* RValueOp_Mul_IV(RValue* result, int32_t n, const RValue* b);
RValue* RValueOp_Mul_DV(RValue* result, double x, const RValue* b);
RValue* RValueOp_Div_VV_General(RValue* result, const RValue* a, const RValue* b);
RValue* RValueOp_Div_VD(RValue* result, const RValue* a, double x);

// ---- comparison with constants ----
bool RValueOp_Equal_VI_General(const RValue* v, int32_t n);
bool RValueOp_Equal_VL(const RValue* v, int64_t n);
bool RValueOp_NotEqual_VI_General(const RValue* v, int32_t n);
bool RValueOp_NotEqual_VL(const RValue* v, int64_t n);
bool RValueOp_Less_VI_General(const RValue* v, int32_t n);
bool RValueOp_LessEqual_VI_General(const RValue* v, int32_t n);
bool RValueOp_Greater_VI_General(const RValue* v, int32_t n);
bool RValueOp_GreaterEqual_VI_General(const RValue* v, int32_t n);

// ---- the all-real fast paths ----
// Two plain reals are the common case of compiled arithmetic and comparison: it stays inline here
// and gives exactly what the general paths give; every other mix goes out of line.
namespace value_operators_detail {
inline bool PlainReal(const RValue* v) {
  return v->kind == VALUE_REAL;
}
// Both operands plain reals, and a result that already holds a plain real with no flags, so it only
// takes the new number (the general path gives the same). One test of the four words: with the
// result one of the operands (x = x + y), separate tests kept the cell's chain in memory.
inline bool RealsInPlace(const RValue* result, const RValue* a, const RValue* b) {
  static_assert(VALUE_REAL == 0, "the combined test needs the real kind to be 0");
  return (result->kind | result->flags | a->kind | b->kind) == 0;
}
// The epsilon comparison of a real with an integer constant: 0 equal, -1 below, 1 above or NaN.
inline int CompareRealInt(double l, int32_t n) {
  const double d = l - double(n);
  if (d <= Math_Epsilon && d >= -Math_Epsilon) return 0;
  return d < 0 ? -1 : 1;
}
}  // namespace value_operators_detail

#define VX_REAL_BINARY(op, expr)                                                                    \
  inline RValue* RValueOp_##op##_VV(RValue* result, const RValue* a, const RValue* b) {            \
    using namespace value_operators_detail;                                                         \
    if (RealsInPlace(result, a, b)) {                                                               \
      const double x = a->real, y = b->real;                                                        \
      result->real = expr;                                                                          \
      return result;                                                                                \
    }                                                                                               \
    return RValueOp_##op##_VV_General(result, a, b);                                                \
  }
VX_REAL_BINARY(Add, x + y)
VX_REAL_BINARY(Sub, x - y)
VX_REAL_BINARY(Mul, y * x)
VX_REAL_BINARY(Div, x / y)
#undef VX_REAL_BINARY

#define VX_REAL_ASSIGN(op, stmt)                                          \
  inline RValue* RValueOp_##op##Assign_V(RValue* lhs, const RValue* rhs) { \
    if (value_operators_detail::PlainReal(lhs) && value_operators_detail::PlainReal(rhs)) { \
      stmt;                                                               \
      return lhs;                                                         \
    }                                                                     \
    return RValueOp_##op##Assign_V_General(lhs, rhs);                     \
  }
VX_REAL_ASSIGN(Add, lhs->real += rhs->real)
VX_REAL_ASSIGN(Sub, lhs->real -= rhs->real)
VX_REAL_ASSIGN(Mul, lhs->real = rhs->real * lhs->real)
VX_REAL_ASSIGN(Div, lhs->real = lhs->real / rhs->real)
#undef VX_REAL_ASSIGN

#define VX_REAL_COMPARE(op, test)                                          \
  inline bool RValueOp_##op##_VI(const RValue* v, int32_t n) {             \
    if (value_operators_detail::PlainReal(v)) {                            \
      const int c = value_operators_detail::CompareRealInt(v->real, n);    \
      return test;                                                         \
    }                                                                      \
    return RValueOp_##op##_VI_General(v, n);                               \
  }
VX_REAL_COMPARE(Equal, c == 0)
VX_REAL_COMPARE(NotEqual, c != 0)
VX_REAL_COMPARE(Less, c == -1)
VX_REAL_COMPARE(LessEqual, c == 0 || c == -1)
VX_REAL_COMPARE(Greater, c == 1)
VX_REAL_COMPARE(GreaterEqual, c == 0 || c == 1)
#undef VX_REAL_COMPARE
