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
RValue* RValueOp_AddAssign_V(RValue* lhs, const RValue* rhs);
RValue* RValueOp_AddAssign_I(RValue* lhs, int32_t n);
RValue* RValueOp_AddAssign_D(RValue* lhs, double x);
RValue* RValueOp_AddAssign_S(RValue* lhs, const char* text);
RValue* RValueOp_SubAssign_V(RValue* lhs, const RValue* rhs);
RValue* RValueOp_MulAssign_V(RValue* lhs, const RValue* rhs);
// A new string record of text repeated times times (none or fewer: empty). A result past the 32-bit
// length limit raises a script error and gives null.
CountedString* RValue_StringRepeat(const char* text, int32_t times);
RValue* RValueOp_DivAssign_V(RValue* lhs, const RValue* rhs);

RValue* RValueOp_Add_VV(RValue* result, const RValue* a, const RValue* b);
RValue* RValueOp_Add_VI(RValue* result, const RValue* a, int32_t n);
RValue* RValueOp_Add_VD(RValue* result, const RValue* a, double x);
RValue* RValueOp_Sub_VV(RValue* result, const RValue* a, const RValue* b);
RValue* RValueOp_Sub_VI(RValue* result, const RValue* a, int32_t n);
RValue* RValueOp_Sub_VD(RValue* result, const RValue* a, double x);
RValue* RValueOp_Sub_IV(RValue* result, int32_t n, const RValue* b);
RValue* RValueOp_Sub_DV(RValue* result, double x, const RValue* b);
RValue* RValueOp_Mul_VV(RValue* result, const RValue* a, const RValue* b);
RValue* RValueOp_Mul_VI(RValue* result, const RValue* a, int32_t n);
RValue* RValueOp_Mul_VD(RValue* result, const RValue* a, double x);
RValue* RValueOp_Mul_IV(RValue* result, int32_t n, const RValue* b);
RValue* RValueOp_Mul_DV(RValue* result, double x, const RValue* b);
RValue* RValueOp_Div_VV(RValue* result, const RValue* a, const RValue* b);
RValue* RValueOp_Div_VD(RValue* result, const RValue* a, double x);

// ---- comparison with constants ----
bool RValueOp_Equal_VI(const RValue* v, int32_t n);
bool RValueOp_Equal_VL(const RValue* v, int64_t n);
bool RValueOp_NotEqual_VI(const RValue* v, int32_t n);
bool RValueOp_NotEqual_VL(const RValue* v, int64_t n);
bool RValueOp_Less_VI(const RValue* v, int32_t n);
bool RValueOp_LessEqual_VI(const RValue* v, int32_t n);
bool RValueOp_Greater_VI(const RValue* v, int32_t n);
bool RValueOp_GreaterEqual_VI(const RValue* v, int32_t n);
