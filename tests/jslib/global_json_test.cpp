/*
 * Tests the global functions, the library object reachable as "ad", and JSON parsing and writing.
 * Calls find a function by name on the global or JSON object and run it with that same object as
 * self. Parse results are inspected as live objects and arrays, while stringify results are
 * compared as exact text. Two tests shut the library down and start it again, because the global
 * links and the mirrored function table follow that cycle; they must leave it running.
 */
#include <cmath>
#include <string>
#include <vector>

#include "core/method.h"
#include "jslib/js_array.h"
#include "jslib_fixture.h"
#include "script/function_table.h"

namespace {

struct GlobalJson : JSLibTest {
  // The holder serves both as the place of the lookup and as self. The arguments are a by-value
  // copy, and the guard over them is set up before the call so that it also covers a throw.
  RValue Call(VXObjectBase* holder, const char* method, std::vector<RValue> args = {}) {
    RValue f;
    JS_Get(holder, &f, method);
    EXPECT_TRUE(JS_IsCallableValue(&f)) << method;
    RValue r = RValue_Undefined();
    ReleaseAll guard{args};
    JS_CallMethod(holder, holder, &r, f.obj, int(args.size()), args.data());
    return r;
  }
  RValue G(const char* method, std::vector<RValue> args) { return Call(GlobalObject, method, std::move(args)); }
  VXObjectBase* Json() {
    RValue j;
    JS_Get(GlobalObject, &j, "JSON");
    return j.obj;
  }
};

TEST_F(GlobalJson, IsNaNAndIsFinite) {
  EXPECT_EQ(G("isNaN", {Str("abc")}).real, 1);
  // The argument is converted to a number first, so undefined counts as NaN and "12" does not.
  EXPECT_EQ(G("isNaN", {RValue_Undefined()}).real, 1);
  EXPECT_EQ(G("isNaN", {Str("12")}).real, 0);
  EXPECT_EQ(G("isFinite", {RValue_Real(HUGE_VAL)}).real, 0);
  EXPECT_EQ(G("isFinite", {Str("3")}).real, 1);
}

TEST_F(GlobalJson, ParseIntAndParseFloat) {
  const double nan = std::nan("");
  struct Row {
    const char* text;
    // In this table 0 means that the radix argument is left out entirely, not passed as 0.
    double radix;  // 0: none
    double expect;
  } ints[] = {
      {"  42px", 0, 42}, {"-0x1A", 0, -26}, {"0x1A", 16, 26}, {"z", 36, 35},     {"12", 1, nan},
      {"12", 37, nan},   {"", 0, nan},      {"abc", 0, nan},  {"\x0B" "5", 0, nan}, {"4294967297", 0, 1},
      {"+7", 0, 7},      {"ff", 16, 255},   {"1010", 2, 10},
  };
  // Reading stops at the first character that is no digit, so "42px" is 42. Radix 1 and 37 lie
  // outside 2 to 36 and give NaN. The result wraps at 32 bits: 4294967297 is 2^32 + 1 and gives 1.
  // A vertical tab is not skipped as leading space.
  for (const Row& r : ints) {
    std::vector<RValue> args = {Str(r.text)};
    if (r.radix != 0) args.push_back(RValue_Real(r.radix));
    const double got = G("parseInt", args).real;
    if (std::isnan(r.expect))
      EXPECT_TRUE(std::isnan(got)) << r.text;
    else
      EXPECT_EQ(got, r.expect) << r.text;
  }
  EXPECT_EQ(G("parseFloat", {Str(" 3.5e2x")}).real, 350);
  EXPECT_TRUE(std::isnan(G("parseFloat", {Str("abc")}).real));
  // Here an overflowing text gives NaN, whereas Number reads such a text as infinity.
  EXPECT_TRUE(std::isnan(G("parseFloat", {Str("1e999")}).real));
  EXPECT_TRUE(std::isnan(G("parseInt", {}).real));
  EXPECT_EQ(ThrownName([&] { G("encodeURI", {Str("a")}); }), "ReferenceError");
}

TEST_F(GlobalJson, LibraryGlobalMirrorsTheTables) {
  RValue ad;
  JS_Get(GlobalObject, &ad, "ad");
  ASSERT_EQ(ad.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(ad.flags, uint32_t(RVF_ENUMERABLE));
  RValue self;
  JS_Get(GlobalObject, &self, "global");
  EXPECT_EQ(self.obj, GlobalObject);
  // The library object must not contain the entry that leads back to the global object.
  EXPECT_FALSE(JS_HasProperty(ad.obj, "global"));
  // Global-scope lookups that miss in GlobalObject go on into it, until the library shuts down.
  EXPECT_EQ(GlobalObject->poolLink2, ad.obj);
  JSLib_Shutdown();
  EXPECT_EQ(GlobalObject->poolLink2, nullptr);
  // Starts the library again so that this test does not leave it shut down.
  JS_InitStandardObjects();
}

// A name registered twice: the mirror holds the row that calls by name reach, the first.
TEST_F(GlobalJson, LibraryGlobalTakesTheFirstRowOfAName) {
  // The lambdas capture nothing, which lets them convert to the plain function pointers the table
  // takes. Their results, 1 and 2, tell which row was called.
  auto first = [](RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { r = RValue_Real(1); };
  auto second = [](RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) { r = RValue_Real(2); };
  // Rows are appended, so the old count is also the id of the first new row, and the value needed
  // later to drop both.
  const int32_t before = FunctionTable_Count;
  FunctionTable_Add("vx_named_twice", first, 0);
  FunctionTable_Add("vx_named_twice", second, 0);
  // The mirror is filled while the library starts, so a restart is needed for it to take in the
  // new rows.
  JSLib_Shutdown();
  JS_InitStandardObjects();
  RValue ad;
  JS_Get(GlobalObject, &ad, "ad");
  ASSERT_EQ(ad.Kind(), uint32_t(VALUE_OBJECT));
  RValue r = Call(ad.obj, "vx_named_twice", {});
  EXPECT_EQ(RValue_ToReal(&r), 1);
  int32_t id = -1;
  ASSERT_TRUE(FunctionId_Resolve("vx_named_twice", &id));
  EXPECT_EQ(id, before);
  JSLib_Shutdown();
  // The rows are cut off while the library is down, so the mirror built by the next start no
  // longer refers to them.
  FunctionTable_Count = before;
  JS_InitStandardObjects();
}

TEST_F(GlobalJson, JsonParse) {
  RValue v = Call(Json(), "parse", {Str("{\"a\":[1,{\"b\":null}]}")});
  ASSERT_EQ(v.Kind(), uint32_t(VALUE_OBJECT));
  RValue a;
  JS_Get(v.obj, &a, "a");
  ASSERT_TRUE(JSArray_IsArray(&a));
  EXPECT_EQ(JSArray_Length(a.obj), 2u);
  RValue inner;
  JS_Get(a.obj, &inner, "1");
  RValue b;
  // JSON null is read as undefined. The member still exists on the object, but its kind is
  // undefined.
  JS_GetOwn(inner.obj, &b, "b");
  EXPECT_EQ(b.Kind(), uint32_t(VALUE_UNDEFINED));
  RValue_Release(&inner);
  RValue_Release(&a);
  RValue empty = Call(Json(), "parse", {Str("[]")});
  EXPECT_EQ(JSArray_Length(empty.obj), 0u);
  std::string message;
  try {
    Call(Json(), "parse", {Str("[1] 2")});
  } catch (const VXARSException& e) {
    RValue m;
    JS_Get(e.value.obj, &m, "message");
    message = Text(m);
  }
  EXPECT_EQ(message.rfind("JSON.parse - unexpected non-whitespace character at pos ", 0), 0u) << message;
  // Text the tokenizer stops in before its end reports where it stopped.
  struct Row {
    // Positions count from 0: in "[1,@]" the @ is at 3, and in "[1 2]" so is the 2. A null message
    // asks only for the common beginning, leaving the position open.
    const char* text;
    const char* message;
  } rows[] = {
      {"[1,@]", "JSON.parse - unexpected non-whitespace character at pos 3 of input"},
      {"[1 2]", "JSON.parse - unexpected non-whitespace character at pos 3 of input"},
      {"{\"a\":1,}x", nullptr},
      // Text that ends inside a value is read to its end: the tokenizer's own error.
      {"{\"a\":", "JSON.parse - error parsing input data"},
  };
  for (const Row& row : rows) {
    const char* text = row.text;
    // Cleared for each row, so that a parse which throws nothing cannot pass on the message of the
    // row before.
    message.clear();
    try {
      Call(Json(), "parse", {Str(text)});
    } catch (const VXARSException& e) {
      RValue m;
      JS_Get(e.value.obj, &m, "message");
      message = Text(m);
    }
    if (row.message != nullptr)
      EXPECT_EQ(message, row.message);
    else
      EXPECT_EQ(message.rfind("JSON.parse - unexpected non-whitespace character at pos ", 0), 0u) << text << ": " << message;
  }
  EXPECT_EQ(ThrownName([&] { Call(Json(), "parse", {Str("{\"a\":")}); }), "SyntaxError");
}

TEST_F(GlobalJson, JsonStringify) {
  VXObjectBase* o = NewObject();
  RValue one = RValue_Real(1);
  JS_Put(o, &one, "n", false);
  // Written as the engine writes any struct.
  EXPECT_EQ(Text(Call(Json(), "stringify", {RValue_Object(o)})), "{ \"n\": 1.0 }");
}

// Arrays are written as JSON arrays, their members in order and holes as null, wherever they
// sit; numbers that JSON cannot hold are written null.
TEST_F(GlobalJson, JsonStringifyWritesArraysAndNumbersJsonCanRead) {
  auto viaParse = [&](const char* text) { return Call(Json(), "parse", {Str(text)}); };
  RValue holes;
  // Starts empty; writing index 2 below makes the length 3 and leaves 0 and 1 as holes.
  JSArray_New(&holes, 0);
  RValue three = RValue_Real(3);
  JS_Put(holes.obj, &three, "2", false);
  struct Row {
    const char* name;
    RValue value;
    const char* want;
  } rows[] = {
      {"array", viaParse("[1,\"a\",[2,\"b\"]]"), "[ 1.0, \"a\", [ 2.0, \"b\" ] ]"},
      {"empty array", viaParse("[]"), "[ ]"},
      {"array member", viaParse("{\"a\":[1,{\"b\":[]}]}"), "{ \"a\": [ 1.0, { \"b\": [ ] } ] }"},
      {"holes", holes, "[ null, null, 3.0 ]"},
      {"NaN", RValue_Real(std::nan("")), "null"},
      {"Infinity", RValue_Real(HUGE_VAL), "null"},
      {"-Infinity", RValue_Real(-HUGE_VAL), "null"},
      {"NaN member", viaParse("[0]"), "[ null ]"},
  };
  RValue nan = RValue_Real(std::nan(""));
  // Valid JSON has no way to spell NaN, so the parsed [0] is altered afterwards. The index 7 ties
  // this line to the last row: a row inserted before it means changing the index.
  JS_Put(rows[7].value.obj, &nan, "0", false);
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Text(Call(Json(), "stringify", {r.value})), r.want);
  }
}

// A literal that ends the text completes there.
TEST_F(GlobalJson, JsonParseOfALiteralAtTheEndOfTheText) {
  // A boolean result carries its truth as 1 or 0 in the real field.
  EXPECT_EQ(Call(Json(), "parse", {Str("true")}).real, 1);
  EXPECT_EQ(Call(Json(), "parse", {Str("false")}).real, 0);
  EXPECT_EQ(Call(Json(), "parse", {Str("null")}).Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Call(Json(), "parse", {Str(" null ")}).Kind(), uint32_t(VALUE_UNDEFINED));
  RValue a = Call(Json(), "parse", {Str("[true,false,null]")});
  EXPECT_EQ(JSArray_Length(a.obj), 3u);
  RValue_Release(&a);
  // A literal cut short by the end of the text is an error, not a shorter match.
  EXPECT_EQ(ThrownName([&] { Call(Json(), "parse", {Str("tru")}); }), "SyntaxError");
  EXPECT_EQ(ThrownName([&] { Call(Json(), "parse", {Str("nul")}); }), "SyntaxError");
}

// Decimal texts beyond the double range read as the nearest double does: infinity past it, the
// largest double for a text that rounds to it.
TEST_F(GlobalJson, NumbersOutOfRangeReadAsInfinityOrTheRoundedValue) {
  // The largest double is about 1.7976931348623157e308. A last digit of 8 still lies closer to it
  // than to the next step and rounds down, while 9 passes the halfway point and becomes infinity.
  // At the small end, 1e-400 falls to zero and 4.9e-324 is the smallest double above it.
  const struct {
    const char* text;
    double want;
  } rows[] = {
      {"1e1000", HUGE_VAL},
      {"-1e1000", -HUGE_VAL},
      {"1.7976931348623159e308", HUGE_VAL},
      {"1.7976931348623158e308", 1.7976931348623157e308},
      {"1e-400", 0},
      {"-1e-400", -0.0},
      {"4.9e-324", 4.9e-324},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(G("Number", {Str(r.text)}).real, r.want);
  }
  // isFinite converts its text in the same way, so the overflow to infinity decides its answer
  // too.
  EXPECT_EQ(G("isFinite", {Str("1e1000")}).real, 0);
  EXPECT_EQ(G("isFinite", {Str("1.7976931348623157e308")}).real, 1);
}

}  // namespace
