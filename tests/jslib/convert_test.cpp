/*
 * Checks how the script library turns values into numbers, integers, text, booleans and
 * primitives, and how it compares them. Tests mostly walk a table of inputs and expected results,
 * calling a conversion that reports success as status 0 and writes its answer through an out
 * value. Text goes in through the fixture's Str and is released by the test once it has been used.
 * The last two tests leave the tables: one drives an object's own valueOf and toString, the other
 * goes through the value module's JS_ToNumber rather than the library's status function.
 */
#include <cmath>
#include <limits>

#include "jslib_fixture.h"

namespace {

using Convert = JSLibTest;

// Converts one text and flattens the answer to a double. The result may arrive as a 64-bit integer
// in i64 or as a real, so the kind picks the field to read; a caller that cares which one it was
// passes kind. The source string can be released before the result is read because the result is a
// number.
double NumberOf(const char* text, uint32_t* kind = nullptr) {
  RValue s = JSLibTest::Str(text);
  RValue out = RValue_Unset();
  EXPECT_EQ(JS_ToNumberStatus(&out, &s, 0), 0);
  RValue_Release(&s);
  if (kind) *kind = out.Kind();
  return out.Kind() == VALUE_INT64 ? double(out.i64) : out.real;
}

TEST_F(Convert, TextToNumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* text;
    double value;
  } rows[] = {
      {"", 0},           {"   ", 0},         {" 12 ", 12},         {"12px", nan},       {"0x1A", 26},
      {"0x", nan},       {"0xg", nan},       {"Infinity", HUGE_VAL}, {"+Infinity", HUGE_VAL},
      {"-Infinity", -HUGE_VAL}, {"infinity", nan}, {".5", 0.5},   {"1e3", 1000},       {"\xC2\xA0" "5", 5},
      {"-12.5e-1", -1.25}, {"+7", 7},         {"1e", nan},          {"abc", nan},        {"\xE3\x80\x80" "3", 3},
      {"inf", nan},      {"-nan", nan},      {"5.", 5},            {"0x10 ", 16},
      // A sign hands the rest to the C library's decimal reading, which takes hex and inf too.
      {"-0x1A", -26},    {"+0x10", 16},      {"-inf", -HUGE_VAL},  {"+INF ", HUGE_VAL}, {"-0x", nan},
      {"- 5", nan},      {"-", nan},         {"-1e400", -HUGE_VAL}, {"-12px", nan},
  };
  for (const Row& r : rows) {
    const double got = NumberOf(r.text);
    // NaN compares unequal to itself, so rows that expect it need isnan instead of EXPECT_EQ.
    if (std::isnan(r.value))
      EXPECT_TRUE(std::isnan(got)) << '"' << r.text << '"';
    else
      EXPECT_EQ(got, r.value) << '"' << r.text << '"';
  }
  // The library's NaN has its own bit pattern.
  EXPECT_TRUE(JS_IsLibraryNaN(NumberOf("12px")));
}

// 0xFFFFFFFF does not fit a signed 32-bit integer and comes back as the 64-bit integer 4294967295.
// With all 64 bits set the answer is -1, and its kind is real, so the kind changes back at the far
// end.
TEST_F(Convert, HexTextBeyond32BitsIsInt64) {
  uint32_t kind = 0;
  EXPECT_EQ(NumberOf("0xFFFFFFFF", &kind), 4294967295.0);
  EXPECT_EQ(kind, uint32_t(VALUE_INT64));
  EXPECT_EQ(NumberOf("0xFFFFFFFFFFFFFFFF", &kind), -1);
  EXPECT_EQ(kind, uint32_t(VALUE_REAL));
}

// Fractions are dropped first and the rest wraps modulo 2^32: -1.5 becomes -1, which is 4294967295
// unsigned, and 4294967301 is 2^32 + 5, so both forms give 5. The two results differ only in how
// the top bit is read, as 2147483648 shows. NaN, infinity and 1e20 are expected to give 0.
TEST_F(Convert, Int32AndUint32) {
  struct Row {
    double in, int32, uint32;
  } rows[] = {
      {2147483648.0, -2147483648.0, 2147483648.0},
      {4294967295.0, -1, 4294967295.0},
      {-1.5, -1, 4294967295.0},
      {1e20, 0, 0},
      {-1, -1, 4294967295.0},
      {std::nan(""), 0, 0},
      {HUGE_VAL, 0, 0},
      {4294967301.0, 5, 5},
  };
  for (const Row& r : rows) {
    RValue v = RValue_Real(r.in), a = RValue_Unset(), b = RValue_Unset();
    ASSERT_EQ(JS_ToInt32(&a, &v), 0);
    ASSERT_EQ(JS_ToUint32(&b, &v), 0);
    EXPECT_EQ(a.real, r.int32) << r.in;
    EXPECT_EQ(b.real, r.uint32) << r.in;
  }
}

// The shortest digits, laid out as the reference formatter does: exponent form below 1e-4 and
// beyond 5 places past the digits, no zero before a leading point.
TEST_F(Convert, NumberText) {
  // 1e6 has one digit and six places after it, hence "1e+06", while 100 has only two and stays
  // plain. 12345678901234567890 shortens to 17 digits plus three zeros, so it is written out in
  // full.
  struct Row {
    double d;
    const char* text;
  } rows[] = {
      {1e21, "1e+21"},   {0.1, ".1"},         {-0.0, "0"},         {123, "123"},
      {1e6, "1e+06"},    {123456, "123456"},  {1.5, "1.5"},        {0.001, ".001"},
      {0.0001, ".0001"}, {0.00001, "1e-05"},  {1e-7, "1e-07"},     {100, "100"},
      {1234567, "1234567"}, {-2.5, "-2.5"},  {1.0 / 3, ".3333333333333333"},
      {12345678901234567890.0, "12345678901234567000"}, {1e100, "1e+100"}, {5e-324, "5e-324"},
      {std::nan(""), "NaN"}, {-HUGE_VAL, "-Infinity"}, {HUGE_VAL, "Infinity"},
  };
  for (const Row& r : rows) {
    RValue v = RValue_Real(r.d), out;
    ASSERT_EQ(JS_ToString(&out, &v), 0);
    EXPECT_EQ(Text(out), r.text);
  }
}

// Kinds other than numbers and strings have fixed texts. A pointer has no script meaning and gets
// the placeholder "[[unknown]]" instead of a failure status.
TEST_F(Convert, ToStringOfOtherKinds) {
  RValue out;
  RValue i = RValue_Int32(7);
  JS_ToString(&out, &i);
  EXPECT_EQ(Text(out), "7");
  RValue u = RValue_Undefined();
  JS_ToString(&out, &u);
  EXPECT_EQ(Text(out), "undefined");
  RValue b = RValue_Bool(true);
  JS_ToString(&out, &b);
  EXPECT_EQ(Text(out), "true");
  RValue p = RValue_Pointer(nullptr);
  JS_ToString(&out, &p);
  EXPECT_EQ(Text(out), "[[unknown]]");
}

TEST_F(Convert, WhiteSpaceClasses) {
  // The accepted set is wider than the usual spaces and line ends: 0x0903 is a combining mark,
  // 0xE000 a private use character and 0xD800 a lone surrogate, and all three count as white space
  // here.
  for (uint32_t c : {32u, 9u, 13u, 160u, 8232u, 0x2029u, 0x3000u, 0xFEFFu, 0x0903u, 0xE000u, 0xD800u})
    EXPECT_TRUE(JS_IsWhiteSpace(c)) << c;
  // Adding 0u makes the letter unsigned, so the braced list has a single element type. 0x110000 is
  // one past the last Unicode code point and must be refused.
  for (uint32_t c : {'a' + 0u, 0u, 31u, 127u, 0x0300u, 0x110000u, 0x4E00u}) EXPECT_FALSE(JS_IsWhiteSpace(c)) << c;
}

struct EqRow {
  RValue x, y;
  bool loose, strict;
};

// Strict equality compares numbers across their storage kinds, so Int32 5 equals real 5, and a
// boolean counts as a number too: true is strictly equal to 1. Null matches undefined loosely but
// does not match 0.
TEST_F(Convert, Equality) {
  RValue one = Str("1"), zero = Str("0");
  VXObjectBase* o = NewObject();
  RValue obj = RValue_Object(o);
  const EqRow rows[] = {
      {RValue_Null(), RValue_Undefined(), true, false},
      {RValue_Null(), RValue_Real(0), false, false},
      {one, RValue_Real(1), true, false},
      {RValue_Bool(true), RValue_Real(1), true, true},
      {RValue_Real(std::nan("")), RValue_Real(std::nan("")), false, false},
      {RValue_Int32(5), RValue_Real(5), true, true},
      {RValue_Real(0), RValue_Real(-0.0), true, true},
      {obj, obj, true, true},
      {RValue_Bool(false), zero, true, false},
  };
  for (const EqRow& r : rows) {
    RValue out;
    ASSERT_EQ(JS_Equals(&out, &r.x, &r.y), 0);
    // The answer is a boolean value whose truth is held in the real field.
    EXPECT_EQ(out.real != 0, r.loose) << r.x.Kind() << " == " << r.y.Kind();
    EXPECT_EQ(JS_StrictEquals(&r.x, &r.y), r.strict) << r.x.Kind() << " === " << r.y.Kind();
  }
  RValue_Release(&one);
  RValue_Release(&zero);
  // An array value is never strictly equal to itself.
  RValue arr = RValue_OfKind(VALUE_ARRAY);
  EXPECT_FALSE(JS_StrictEquals(&arr, &arr));
}

TEST_F(Convert, RelationalComparison) {
  struct Row {
    RValue x, y;
    int expect;  // 1 true, 0 false, -1 undefined
  } rows[] = {
      {Str("abc"), Str("abd"), 1}, {Str("ab"), Str("abc"), 1}, {Str("abc"), Str("ab"), 0},
      {Str("b"), Str("a"), 0},     {RValue_Real(1), RValue_Real(std::nan("")), -1},
      {RValue_Real(1), RValue_Real(2), 1}, {RValue_Real(-0.0), RValue_Real(0), 0},
      {Str("\xC3\xA9"), Str("z"), 0},  // code point order, not bytes as signed
      {Str("10"), RValue_Real(9), 0},
  };
  // The rows own their strings, so the loop takes them by non-const reference and releases both
  // sides after use. The row "10" against 9 compares as numbers and is false; as text "10" would
  // come before "9".
  for (Row& r : rows) {
    RValue out;
    ASSERT_EQ(JS_Compare(&out, &r.x, &r.y, true), 0);
    // An undecided comparison, such as one with NaN, is told by the kind of the result, not by its
    // number.
    if (r.expect < 0)
      EXPECT_EQ(out.Kind(), uint32_t(VALUE_UNDEFINED));
    else
      EXPECT_EQ(out.real, r.expect);
    RValue_Release(&r.x);
    RValue_Release(&r.y);
  }
}

// Only the empty string is false among texts: "0" is true although the number it converts to is 0.
TEST_F(Convert, ToBooleanTable) {
  RValue empty = Str(""), text = Str("0");
  EXPECT_FALSE(JS_ToBoolean(&empty));
  EXPECT_TRUE(JS_ToBoolean(&text));
  RValue nan = RValue_Real(std::nan(""));
  EXPECT_FALSE(JS_ToBoolean(&nan));
  RValue obj = RValue_Object(NewObject());
  EXPECT_TRUE(JS_ToBoolean(&obj));
  RValue_Release(&empty);
  RValue_Release(&text);
}

// valueOf answering an object is passed over for toString; both answering objects fail.
void ReturnsSelf(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  result = RValue_Object(self);
}
void ReturnsText(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  RValue_InitCString(&result, "seven");
}

// With hint 0, valueOf is asked first and answers the object itself, so toString supplies "seven".
// Once toString also answers the object, no primitive is left and the status is 1 instead of 0.
TEST_F(Convert, DefaultValueSkipsObjectResults) {
  VXObjectBase* o = NewObject();
  JS_AddMethod(o, "valueOf", ReturnsSelf, 0);
  JS_AddMethod(o, "toString", ReturnsText, 0);
  RValue v = RValue_Object(o), out = RValue_Unset();
  ASSERT_EQ(F_JS_ToPrimitive(&out, &v, 0), 0);
  EXPECT_EQ(Text(out), "seven");
  JS_AddMethod(o, "toString", ReturnsSelf, 0);
  out = RValue_Unset();
  EXPECT_EQ(F_JS_ToPrimitive(&out, &v, 0), 1);
  // == with such an object raises the side's TypeError.
  RValue one = RValue_Real(1);
  // Comparing a number with an object needs the object's primitive, so the failed conversion
  // surfaces here as a thrown error rather than as a status.
  EXPECT_EQ(ThrownName([&] {
              RValue r;
              JS_Equals(&r, &one, &v);
            }),
            "TypeError");
}

TEST_F(Convert, CoreConversionsReachTheLibrary) {
  // The value module's ToNumber goes through the installed hook.
  RValue s = Str("\xC2\xA0 0x10 "), out = RValue_Unset();
  JS_ToNumber(&out, &s, 0);
  EXPECT_EQ(out.real, 16);
  RValue_Release(&s);
  // Its callers read reals, also for texts beyond 32 bits.
  RValue big = Str("0xFFFFFFFF");
  // The status function hands this same text back as a 64-bit integer. Callers of JS_ToNumber read
  // the real field directly, so the kind has to be real here.
  JS_ToNumber(&out, &big, 0);
  EXPECT_EQ(out.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(out.real, 4294967295.0);
  RValue_Release(&big);
}

}  // namespace
