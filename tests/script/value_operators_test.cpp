#include "script/value_operators.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "core/array.h"
#include "core/array_record.h"
#include "core/value_ops.h"
#include "test_support.h"

namespace {

RValue Str(const char* s) {
  RValue v;
  RValue_InitCString(&v, s);
  return v;
}

enum class Op { Add, Sub, Mul, Div };

struct Case {
  const char* what;
  Op op;
  RValue a, b;
  uint32_t kind;
  double expect;  // compared as a number in the result kind
};

double NumberOf(const RValue& v) {
  switch (v.Kind()) {
    case VALUE_INT32:
      return v.i32;
    case VALUE_INT64:
      return static_cast<double>(v.i64);
    default:
      return v.real;
  }
}

}  // namespace

TEST(ValueOperators, NumericKindMixes) {
  const Case cases[] = {
      {"int 7 / int 2", Op::Div, RValue_Int32(7), RValue_Int32(2), VALUE_INT32, 3},
      {"int -7 / int 2", Op::Div, RValue_Int32(-7), RValue_Int32(2), VALUE_INT32, -3},
      {"int 7 / real 2", Op::Div, RValue_Int32(7), RValue_Real(2), VALUE_REAL, 3.5},
      {"int max + int 1 wraps", Op::Add, RValue_Int32(INT32_MAX), RValue_Int32(1), VALUE_INT32, INT32_MIN},
      {"int -4 * int64 2", Op::Mul, RValue_Int32(-4), RValue_Int64(2), VALUE_INT64, -8},
      {"int -4 / int64 2", Op::Div, RValue_Int32(-4), RValue_Int64(2), VALUE_INT64, -2},
      {"bool true + 1 stays bool", Op::Add, RValue_Bool(true), RValue_Real(1), VALUE_BOOL, 2},
      {"int min / int -1 wraps", Op::Div, RValue_Int32(INT32_MIN), RValue_Int32(-1), VALUE_INT32, INT32_MIN},
      {"int64 min / int -1 wraps", Op::Div, RValue_Int64(INT64_MIN), RValue_Int32(-1), VALUE_INT64,
       static_cast<double>(INT64_MIN)},
      {"int 3 - real 0.5", Op::Sub, RValue_Int32(3), RValue_Real(0.5), VALUE_REAL, 2.5},
      {"int64 5 - int 7", Op::Sub, RValue_Int64(5), RValue_Int32(7), VALUE_INT64, -2},
      {"int 6 * int 7", Op::Mul, RValue_Int32(6), RValue_Int32(7), VALUE_INT32, 42},
  };
  for (const Case& c : cases) {
    RValue r = RValue_Undefined();
    switch (c.op) {
      case Op::Add:
        RValueOp_Add_VV(&r, &c.a, &c.b);
        break;
      case Op::Sub:
        RValueOp_Sub_VV(&r, &c.a, &c.b);
        break;
      case Op::Mul:
        RValueOp_Mul_VV(&r, &c.a, &c.b);
        break;
      case Op::Div:
        RValueOp_Div_VV(&r, &c.a, &c.b);
        break;
    }
    EXPECT_EQ(r.kind, c.kind) << c.what;
    EXPECT_EQ(NumberOf(r), c.expect) << c.what;
  }
}

TEST(ValueOperators, ConstantsEnterAsRealsExceptInAdd) {
  RValue seven = RValue_Int32(7), r = RValue_Undefined();
  RValueOp_Sub_VI(&r, &seven, 2);
  EXPECT_EQ(r.kind, VALUE_REAL);
  EXPECT_EQ(r.real, 5);
  RValueOp_Add_VI(&r, &seven, 2);
  EXPECT_EQ(r.kind, VALUE_INT32);
  EXPECT_EQ(r.i32, 9);
  RValueOp_Sub_IV(&r, 10, &seven);
  EXPECT_EQ(r.kind, VALUE_REAL);
  EXPECT_EQ(r.real, 3);
  RValueOp_Add_VD(&r, &seven, 0.5);
  EXPECT_EQ(r.kind, VALUE_REAL);
  EXPECT_EQ(r.real, 7.5);
}

TEST(ValueOperators, StringsRepeatConcatenateAndRefuseNumbers) {
  RValue ab = Str("ab"), cd = Str("cd"), r = RValue_Undefined();
  RValue three = RValue_Real(3), zero = RValue_Real(0), one = RValue_Real(1);
  RValueOp_Mul_VV(&r, &three, &ab);
  EXPECT_STREQ(RValue_StringText(&r), "ababab");
  RValueOp_Mul_VV(&r, &zero, &ab);
  EXPECT_STREQ(RValue_StringText(&r), "");
  RValueOp_Add_VV(&r, &ab, &cd);
  EXPECT_STREQ(RValue_StringText(&r), "abcd");
  EXPECT_EQ(ScriptErrorOf([&] { RValueOp_Mul_VV(&r, &ab, &three); }),
            "invalid type for *= lhs=ab (type=1), rhs=3 (type=0)");
  EXPECT_EQ(ScriptErrorOf([&] { RValueOp_Add_VV(&r, &ab, &one); }), "unable to add a number to string");
  RValue two = Str("2");
  RValueOp_Add_VV(&r, &one, &two);
  EXPECT_EQ(r.kind, VALUE_REAL);
  EXPECT_EQ(r.real, 3);
  RValue n = RValue_Real(1);
  RValueOp_AddAssign_S(&n, "2");
  EXPECT_EQ(n.real, 3);
  RValue s = Str("x");
  RValueOp_AddAssign_S(&s, "y");
  EXPECT_STREQ(RValue_StringText(&s), "xy");
  for (RValue* v : {&ab, &cd, &r, &two, &s}) RValue_Release(v);
}

TEST(ValueOperators, RepetitionPastTheLengthLimitIsRefused) {
  RValue abc = Str("abc"), times = RValue_Real(1e9), r = RValue_Undefined();
  EXPECT_EQ(ScriptErrorOf([&] { RValueOp_Mul_VV(&r, &times, &abc); }).rfind("string result too long", 0), 0u);
  RValue left = RValue_Real(1e9);
  EXPECT_NE(ScriptErrorOf([&] { RValueOp_MulAssign_V(&left, &abc); }), "");
  EXPECT_EQ(left.kind, VALUE_REAL);  // the left operand is kept
  EXPECT_EQ(left.real, 1e9);
  RValue_Release(&abc);
  RValue_Release(&r);
}

TEST(ValueOperators, DivisionByZero) {
  RValue seven = RValue_Int32(7), zero32 = RValue_Int32(0), zero64 = RValue_Int64(0), r = RValue_Undefined();
  EXPECT_NE(ScriptErrorOf([&] { RValueOp_Div_VV(&r, &seven, &zero32); }), "");
  RValue big = RValue_Int64(9);
  EXPECT_NE(ScriptErrorOf([&] { RValueOp_DivAssign_V(&big, &zero64); }), "");
  EXPECT_EQ(big.i64, 9);  // left as it was
  RValue one = RValue_Real(1), zr = RValue_Real(0);
  RValueOp_Div_VV(&r, &one, &zr);
  EXPECT_TRUE(std::isinf(r.real));
}

TEST(ValueOperators, TypeErrorOnUndefinedNamesTheUndefinedOperand) {
  RValue u = RValue_Undefined(), one = RValue_Real(1);
  EXPECT_EQ(ScriptErrorOf([&] { RValueOp_AddAssign_V(&u, &one); }), "unable to add undefined to a string");
}

TEST(ValueOperators, AssignToItselfKeepsTheString) {
  RValue s = Str("keep");
  RValueOp_Assign(&s, &s);
  EXPECT_STREQ(RValue_StringText(&s), "keep");
  RValue t = RValue_Undefined();
  RValueOp_Assign(&t, &s);
  EXPECT_EQ(t.str, s.str);
  EXPECT_EQ(RValue_StringHolders(s.str), 2);
  RValue_Release(&t);
  RValue_Release(&s);
}

TEST(ValueOperators, ArgPackGivesEveryParameterACell) {
  RValue a = RValue_Real(1), b = Str("b");
  RValue* args[] = {&a, &b};
  for (int params : {0, 5, 12}) {
    ArgPack pack;
    ArgPack_Build(&pack, 2, params, args);
    EXPECT_EQ(pack.capacity, params > 2 ? params : 2);
    EXPECT_EQ(pack.pointers[0]->real, 1);
    EXPECT_STREQ(RValue_StringText(pack.pointers[1]), "b");
    for (int i = 2; i < pack.capacity; ++i) EXPECT_EQ(pack.pointers[i]->kind, VALUE_UNDEFINED);
    ArgPack_Free(&pack);
  }
  EXPECT_EQ(RValue_StringHolders(b.str), 1);
  RValue_Release(&b);
}

TEST(ValueOperators, AppendToTextBuildsAndRefusesUndefined) {
  CodeTextBuilder b;
  RValue three = RValue_Real(3), half = RValue_Real(2.5), s = Str("x"), u = RValue_Undefined();
  RValueOp_AppendToText(&b, &three);
  RValueOp_AppendToText(&b, &s);
  RValueOp_AppendToText(&b, &half);
  EXPECT_STREQ(b.text, "3x2.50");
  EXPECT_EQ(b.length, 6);
  EXPECT_EQ(ScriptErrorOf([&] { RValueOp_AppendToText(&b, &u); }), "unable to add undefined to a string");
  EXPECT_STREQ(b.text, "3x2.50");
  CodeTextBuilder_Free(&b);
  RValue_Release(&s);
}

TEST(ValueOperators, ComparisonsWithConstants) {
  RValue u = RValue_Undefined(), close = RValue_Real(1.000001), two = RValue_Int64(2), one = RValue_Real(1);
  EXPECT_FALSE(RValueOp_Less_VI(&u, 0));
  EXPECT_FALSE(RValueOp_GreaterEqual_VI(&u, 0));
  EXPECT_TRUE(RValueOp_NotEqual_VI(&u, 0));
  EXPECT_TRUE(RValueOp_Equal_VI(&close, 1));
  EXPECT_TRUE(RValueOp_Equal_VL(&two, 2));
  EXPECT_TRUE(RValueOp_NotEqual_VL(&two, 3));
  EXPECT_TRUE(RValueOp_Less_VI(&one, 2));
  EXPECT_TRUE(RValueOp_LessEqual_VI(&one, 1));
  EXPECT_TRUE(RValueOp_Greater_VI(&one, 0));
  EXPECT_FALSE(RValueOp_Greater_VI(&one, 1));
}

TEST(ValueOperators, IndexChecksKindAndBounds) {
  RValue arr;
  RValue_InitArray(&arr, RValue_ArrayCreate());
  RValue_ArraySetLength(arr.arr, 2);
  arr.arr->elements[1] = RValue_Real(8);
  RValue* cell = RValueOp_Index(&arr, 1);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->real, 8);
  EXPECT_EQ(ScriptErrorOf([&] { RValueOp_Index(&arr, 2); }),
            "index out of bounds request 2 maximum size is 2");
  RValue n = RValue_Real(1);
  EXPECT_EQ(ScriptErrorOf([&] { RValueOp_Index(&n, 0); }), "trying to index variable that is not an array");
  ErrorsSuppressed = true;
  EXPECT_EQ(RValueOp_Index(&arr, -1), nullptr);
  EXPECT_EQ(RValueOp_Index(&n, 0), &n);
  ErrorsSuppressed = false;
  ErrorPending = false;
  RValue_Release(&arr);
}

namespace {

bool SameCell(const RValue& x, const RValue& y) {
  return x.kind == y.kind && x.flags == y.flags && x.i64 == y.i64;  // bit for bit, NaN payloads too
}

}  // namespace

// The inline all-real paths give bit for bit what the general paths give, whatever the result cell
// held before (a real with flags, a string to release, another kind), and at the epsilon's edges.
TEST(ValueOperators, InlineRealPathsMatchTheGeneralPaths) {
  const double nan = std::nan(""), inf = INFINITY;
  const double values[] = {0.0, -0.0, 1.5, -2.25, 1e308, -1e308, 5e-324, inf, -inf, nan, 3.0, 2.9999995, 3.00001};
  enum Prior { kRealCell, kRealWithFlags, kStringCell, kInt32Cell, kUndefinedCell };
  const Prior priors[] = {kRealCell, kRealWithFlags, kStringCell, kInt32Cell, kUndefinedCell};
  auto prior = [&](Prior p) {
    switch (p) {
      case kRealCell:
        return RValue_Real(8);
      case kRealWithFlags: {
        RValue v = RValue_Real(8);
        v.flags = RVF_ENUMERABLE | RVF_WRITABLE;
        return v;
      }
      case kStringCell:
        return Str("held");
      case kInt32Cell:
        return RValue_Int32(4);
      default:
        return RValue_Undefined();
    }
  };
  using Binary = RValue* (*)(RValue*, const RValue*, const RValue*);
  const struct {
    const char* name;
    Binary fast, general;
  } binaries[] = {{"add", RValueOp_Add_VV, RValueOp_Add_VV_General},
                  {"sub", RValueOp_Sub_VV, RValueOp_Sub_VV_General},
                  {"mul", RValueOp_Mul_VV, RValueOp_Mul_VV_General},
                  {"div", RValueOp_Div_VV, RValueOp_Div_VV_General}};
  using Assign = RValue* (*)(RValue*, const RValue*);
  const struct {
    const char* name;
    Assign fast, general;
  } assigns[] = {{"+=", RValueOp_AddAssign_V, RValueOp_AddAssign_V_General},
                 {"-=", RValueOp_SubAssign_V, RValueOp_SubAssign_V_General},
                 {"*=", RValueOp_MulAssign_V, RValueOp_MulAssign_V_General},
                 {"/=", RValueOp_DivAssign_V, RValueOp_DivAssign_V_General}};
  using Compare = bool (*)(const RValue*, int32_t);
  const struct {
    const char* name;
    Compare fast, general;
  } compares[] = {{"==", RValueOp_Equal_VI, RValueOp_Equal_VI_General},
                  {"!=", RValueOp_NotEqual_VI, RValueOp_NotEqual_VI_General},
                  {"<", RValueOp_Less_VI, RValueOp_Less_VI_General},
                  {"<=", RValueOp_LessEqual_VI, RValueOp_LessEqual_VI_General},
                  {">", RValueOp_Greater_VI, RValueOp_Greater_VI_General},
                  {">=", RValueOp_GreaterEqual_VI, RValueOp_GreaterEqual_VI_General}};
  for (double x : values) {
    for (double y : values) {
      const RValue a = RValue_Real(x), b = RValue_Real(y);
      for (const auto& op : binaries) {
        for (Prior p : priors) {
          SCOPED_TRACE(std::string(op.name) + " " + std::to_string(x) + " " + std::to_string(y) + " prior " +
                       std::to_string(int(p)));
          RValue fast = prior(p), general = prior(p);
          op.fast(&fast, &a, &b);
          op.general(&general, &a, &b);
          EXPECT_TRUE(SameCell(fast, general));
          RValue_Release(&fast);
          RValue_Release(&general);
        }
        // The result may be an operand.
        RValue fast = a, general = a;
        op.fast(&fast, &fast, &b);
        op.general(&general, &general, &b);
        EXPECT_TRUE(SameCell(fast, general)) << op.name << " onto its operand " << x << " " << y;
      }
      for (const auto& op : assigns) {
        RValue fast = a, general = a;
        op.fast(&fast, &b);
        op.general(&general, &b);
        EXPECT_TRUE(SameCell(fast, general)) << op.name << " " << x << " " << y;
      }
    }
    for (int32_t n : {0, 3, -2, INT32_MAX, INT32_MIN}) {
      const RValue v = RValue_Real(x);
      for (const auto& op : compares)
        EXPECT_EQ(op.fast(&v, n), op.general(&v, n)) << x << " " << op.name << " " << n;
    }
  }
  // The epsilon decides at its edge, as it is set.
  const double saved = Math_Epsilon;
  for (double eps : {0.0, 1e-5, 0.5, -1.0}) {
    Math_Epsilon = eps;
    for (double x : {3.0, 3.0 + 1e-5, 3.0 - 1e-5, 3.5, 2.5, 3.0 + 2e-5}) {
      const RValue v = RValue_Real(x);
      for (const auto& op : compares)
        EXPECT_EQ(op.fast(&v, 3), op.general(&v, 3)) << "epsilon " << eps << ": " << x << " " << op.name << " 3";
    }
  }
  Math_Epsilon = saved;
}
