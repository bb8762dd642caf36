/*
 * Checks JSON in both directions: json_encode and json_decode work on maps and lists named by
 * index, json_stringify and json_parse on script values, and DSMap_ToJsonText and DSMap_FromJson
 * serve callers in C++. The script functions are called by name through datatest::Call, which
 * returns a result carrying a value or an error text. Indexes restart at 0 for each case because
 * the fixture resets the container tables, so the literal 0, 1 and 2 in the calls follow the order
 * of creation, counted separately for maps and lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/array.h"
#include "core/memory_manager.h"
#include "core/object.h"
#include "core/object_hooks.h"
#include "core/value_ops.h"
#include "data/ds_core.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/json_convert.h"
#include "data_test_support.h"
#include "script/variable_names.h"

namespace {

using datatest::Arg;
using datatest::Call;

class JsonBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    datatest::EnsureBuiltins();
    // Struct members are named through the variable-name table.
    if (!Object_NameHooks.findOrAdd) Object_NameHooks.findOrAdd = VarName_FindOrAdd;
  }
  void TearDown() override { datatest::ResetDataState(); }
  // Runs once after the last case: the variable names are shared by the whole suite, while the
  // containers are reset after each case.
  static void TearDownTestSuite() { VarName_Reset(); }
};

std::string Stringify(const RValue& v) {
  return Call("json_stringify", {v}).Text();
}

// The caller owns the returned string and has to release it.
RValue Str(const char* s) {
  RValue v;
  RValue_InitCString(&v, s);
  return v;
}

// Returns a pointer into the map's own entry, or null for an absent key. It is good only while
// that entry exists, and the map index must be live because it is not checked here.
const RValue* MapValue(int32_t map, const char* key) {
  RValue k = Str(key);
  DSMapElement* e = DS_Maps.At(map)->FindElement(&k);
  RValue_Release(&k);
  return e ? &e->value : nullptr;
}

TEST_F(JsonBuiltins, EncodeMapsWithNestedContainers) {
  Call("ds_map_create");
  // A bare 10 arrives as a real and is written 10.0; the explicit int32 further down is written
  // 10.
  Call("ds_map_add", {0, "score", 10});
  EXPECT_EQ(Call("json_encode", {0}).Text(), "{ \"score\": 10.0 }");
  Call("ds_map_create");
  Call("ds_map_add", {1, "n", RValue_Int32(10)});
  EXPECT_EQ(Call("json_encode", {1}).Text(), "{ \"n\": 10 }");
  Call("ds_list_create");
  Call("ds_list_add", {0, 1, "two"});
  Call("ds_map_create");
  Call("ds_map_add_list", {2, "l", 0});
  EXPECT_EQ(Call("json_encode", {2}).Text(), "{ \"l\": [ 1.0, \"two\" ] }");
  // The map still holds the mark and index of the list, but the index no longer leads to one, so
  // null is written. A top-level index without a map gives an empty text instead.
  Call("ds_list_destroy", {0});
  EXPECT_EQ(Call("json_encode", {2}).Text(), "{ \"l\": null }");
  EXPECT_EQ(Call("json_encode", {99}).Text(), "");
}

// The outer map is written, its member leads to map 0 again and is written once, and the third
// meeting becomes null. Without that cut the output would never end.
TEST_F(JsonBuiltins, SelfHoldingMapIsWrittenOnceMoreThenNull) {
  Call("ds_map_create");
  Call("ds_map_add_map", {0, "me", 0});
  EXPECT_EQ(Call("json_encode", {0}).Text(), "{ \"me\": { \"me\": null } }");
}

// The result is a map even if the text is not an object: an array, a plain text or broken JSON is
// stored under the key "default".
TEST_F(JsonBuiltins, DecodeWrapping) {
  int32_t m = int32_t(Call("json_decode", {"hello"}).Real());
  ASSERT_GE(m, 0);
  EXPECT_STREQ(RValue_StringText(MapValue(m, "default")), "hello");
  m = int32_t(Call("json_decode", {"[1, 2]"}).Real());
  const RValue* list = MapValue(m, "default");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->kind, VALUE_REAL | DS_MARK_LIST);
  CDS_List* l = DS_Lists.At(int32_t(list->real));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->count, 2);
  m = int32_t(Call("json_decode", {"["}).Real());
  EXPECT_STREQ(RValue_StringText(MapValue(m, "default")), "[");
  m = int32_t(Call("json_decode", {3}).Real());
  // A number given as the argument is first turned into text with two decimals, and that text is
  // what gets stored.
  EXPECT_STREQ(RValue_StringText(MapValue(m, "default")), "3.00");
  // Quotes in a plain text stay part of the text instead of adding members.
  m = int32_t(Call("json_decode", {"x\", \"admin\": \"1"}).Real());
  EXPECT_EQ(DS_Maps.At(m)->Count(), 1);
  EXPECT_STREQ(RValue_StringText(MapValue(m, "default")), "x\", \"admin\": \"1");
  // A UTF-8 byte order mark before the object is skipped, so the member is found directly and not
  // under "default".
  m = int32_t(Call("json_decode", {"\xEF\xBB\xBF{\"a\": 1}"}).Real());
  EXPECT_EQ(MapValue(m, "a")->real, 1);
}

TEST_F(JsonBuiltins, DecodeLeavesOutNullsAndNumbersInnerFirst) {
  int32_t m = int32_t(Call("json_decode", {"{\"a\": null, \"b\": {\"c\": true}, \"d\": [null]}"}).Real());
  EXPECT_EQ(MapValue(m, "a"), nullptr);
  const RValue* b = MapValue(m, "b");
  ASSERT_NE(b, nullptr);
  const int32_t inner = int32_t(b->real);
  // Nested maps are created before the one that holds them, so the inner index is the lower one.
  EXPECT_LT(inner, m);
  EXPECT_EQ(MapValue(int32_t(b->real), "c")->real, 1);
  CDS_List* d = DS_Lists.At(int32_t(MapValue(m, "d")->real));
  ASSERT_NE(d, nullptr);
  // A null is dropped as a map member but kept as undefined in a list, where leaving it out would
  // shift the later positions.
  EXPECT_EQ(d->entries[0].kind, VALUE_UNDEFINED);
  // Destroying the outer map destroys the nested ones.
  Call("ds_map_destroy", {m});
  EXPECT_EQ(DS_Maps.At(inner), nullptr);
}

// An int64 takes one of three forms. 2^53 + 1 has no exact double, so it becomes a tagged hex
// string; 2^40 is written as a real with .0; 12 stays a plain integer. The lowest int32,
// -2147483648, already takes the real form.
TEST_F(JsonBuiltins, StringifyForms) {
  EXPECT_EQ(Stringify(RValue_Int64((int64_t(1) << 53) + 1)), "\"@i64@20000000000001$i64$\"");
  EXPECT_EQ(Stringify(RValue_Int64(int64_t(1) << 40)), "1099511627776.0");
  EXPECT_EQ(Stringify(RValue_Int64(-2147483648LL)), "-2147483648.0");
  EXPECT_EQ(Stringify(RValue_Int64(12)), "12");
  EXPECT_EQ(Stringify(RValue_OfKind(VALUE_UNDEFINED)), "null");
  EXPECT_EQ(Stringify(RValue_Bool(true)), "true");
  EXPECT_EQ(Stringify(RValue_OfKind(VALUE_VEC3)), "null");
  RValue arr;
  RValue_InitArray(&arr, RValue_ArrayCreate());
  // The array is its own first element, and here the cycle is cut at the first repeat, unlike the
  // map above, which is written once more.
  RValue_AssignIndexed(&arr, &arr, nullptr, 0);
  EXPECT_EQ(Stringify(arr), "[ null ]");
  RValue_Release(&arr);
  EXPECT_EQ(Call("json_stringify").error, "json_stringify expects a parameter");
}

// Nesting deeper than any fixed bound is written whole, level by level, and so is a map chain far
// deeper than the machine stack could follow frame by frame.
TEST_F(JsonBuiltins, DeepNestingIsWrittenWhole) {
  constexpr int kArrays = 513;
  RValue inner;
  RValue_InitArray(&inner, RValue_ArrayCreate());
  RValue seven = RValue_Real(7);
  RValue_AssignIndexed(&inner, &seven, nullptr, 0);
  for (int i = 1; i < kArrays; ++i) {
    RValue outer;
    RValue_InitArray(&outer, RValue_ArrayCreate());
    RValue_AssignIndexed(&outer, &inner, nullptr, 0);
    // The outer array holds its own reference by now, so releasing the local one leaves the inner
    // array alive; inner then takes over the outer handle for the next round.
    RValue_Release(&inner);
    inner = outer;
  }
  std::string want;
  for (int i = 0; i < kArrays; ++i) want += "[ ";
  want += "7.0";
  for (int i = 0; i < kArrays; ++i) want += " ]";
  EXPECT_EQ(Stringify(inner), want);
  RValue_Release(&inner);

  constexpr int kMaps = 50000;
  for (int i = 0; i < kMaps; ++i) Call("ds_map_create");
  // Map i holds map i + 1 under "m", from 0 up to 49999, so encoding map 0 has to follow the
  // entire chain.
  for (int i = 0; i + 1 < kMaps; ++i) Call("ds_map_add_map", {i, "m", i + 1});
  Call("ds_map_add", {kMaps - 1, "v", 1});
  const std::string text = Call("json_encode", {0}).Text();
  // Counting braces shows that no level was cut short to null; the rfind check from position 0
  // only tests how the text begins.
  EXPECT_EQ(std::count(text.begin(), text.end(), '{'), kMaps);
  EXPECT_EQ(std::count(text.begin(), text.end(), '}'), kMaps);
  EXPECT_EQ(text.rfind("{ \"m\": { \"m\": ", 0), 0u);
  EXPECT_NE(text.find("{ \"v\": 1.0 }"), std::string::npos);
}

// Numbers JSON has no form for are written null.
TEST_F(JsonBuiltins, NonFiniteRealsAreWrittenNull) {
  EXPECT_EQ(Stringify(RValue_Real(std::nan(""))), "null");
  EXPECT_EQ(Stringify(RValue_Real(HUGE_VAL)), "null");
  EXPECT_EQ(Stringify(RValue_Real(-HUGE_VAL)), "null");
  Call("ds_map_create");
  Call("ds_map_add", {0, "x", std::nan("")});
  EXPECT_EQ(Call("json_encode", {0}).Text(), "{ \"x\": null }");
}

TEST_F(JsonBuiltins, ParseToScriptValues) {
  EXPECT_EQ(Call("json_parse", {"true"}).Real(), 1);
  datatest::Result i = Call("json_parse", {"7"});
  EXPECT_EQ(i.Kind(), VALUE_REAL);
  datatest::Result big = Call("json_parse", {"\"@i64@ff$i64$\""});
  EXPECT_EQ(big.Kind(), VALUE_INT64);
  EXPECT_EQ(big.value.i64, 255);
  // A tag without digits between its marks is not a number and comes back as the plain string.
  EXPECT_EQ(Call("json_parse", {"\"@i64@$i64$\""}).Text(), "@i64@$i64$");
  // A lone null is reported like malformed text, although null inside an array is accepted and
  // becomes undefined.
  EXPECT_EQ(Call("json_parse", {"null"}).error, "JSON parse error");
  EXPECT_EQ(Call("json_parse", {"{oops"}).error, "JSON parse error");
  EXPECT_EQ(Call("json_parse", {4}).error, "json_parse : expects a string argument");
  datatest::Result arr = Call("json_parse", {"[1, null, \"x\"]"});
  ASSERT_EQ(arr.Kind(), VALUE_ARRAY);
  EXPECT_EQ(arr.value.arr->length, 3);
  EXPECT_EQ(arr.value.arr->elements[1].kind, VALUE_UNDEFINED);
  datatest::Result obj = Call("json_parse", {"{\"a\": 1, \"gone\": null}"});
  ASSERT_EQ(obj.Kind(), VALUE_OBJECT);
  // The null member is left out of the struct, and the parsed 1 is a real, hence 1.0.
  EXPECT_EQ(Stringify(obj.value), "{ \"a\": 1.0 }");
}

// A reply or file with a number past the double's range keeps its size and sign.
TEST_F(JsonBuiltins, ParseNumbersPastTheDoublesRange) {
  datatest::Result big = Call("json_parse", {"[1e1000, -1e1000, -1e-400]"});
  ASSERT_EQ(big.Kind(), VALUE_ARRAY);
  ASSERT_EQ(big.value.arr->length, 3);
  EXPECT_EQ(big.value.arr->elements[0].real, HUGE_VAL);
  EXPECT_EQ(big.value.arr->elements[1].real, -HUGE_VAL);
  // -1e-400 is too small for a double and becomes -0.0; comparing with zero could not show the
  // lost sign, so the sign bit is tested.
  EXPECT_TRUE(std::signbit(big.value.arr->elements[2].real));
  // 310 nines exceed the largest double, about 1.8e308, so overflow must also be handled for
  // digits without an exponent.
  datatest::Result digits = Call("json_parse", {("-" + std::string(310, '9')).c_str()});
  EXPECT_EQ(digits.Real(), -HUGE_VAL);
}

// Texts with escapes, control characters and UTF-8, and reals that need all 17 digits, come back
// from json_parse exactly as json_stringify was given them.
TEST_F(JsonBuiltins, StringsAndRealsRoundTrip) {
  const char* texts[] = {
      "plain",
      "quote \" and backslash \\ and slash /",
      "line\nfeed\rreturn\ttab\bback\fform",
      "\x01\x02\x1f control",
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x9f",  // two, three and four UTF-8 bytes
      "",
  };
  for (const char* t : texts) {
    RValue v = Str(t);
    const std::string json = Stringify(v);
    RValue_Release(&v);
    datatest::Result back = Call("json_parse", {json.c_str()});
    ASSERT_EQ(back.Kind(), VALUE_STRING) << json;
    EXPECT_EQ(back.Text(), t) << json;
  }
  // Includes the smallest subnormal, the largest finite double and 2^53 - 1. The comparison is
  // exact, so losing a single final digit in the text fails.
  const double reals[] = {0.1, 1.0 / 3.0, 2.0 / 3.0, 123456789.12345678, 9007199254740991.0,
                          1e-300, 5e-324, 1.7976931348623157e308, -0.5, 0.30000000000000004};
  for (double d : reals) {
    const std::string json = Stringify(RValue_Real(d));
    datatest::Result back = Call("json_parse", {json.c_str()});
    ASSERT_EQ(back.Kind(), VALUE_REAL) << json;
    EXPECT_EQ(back.Real(), d) << json;
  }
}

TEST_F(JsonBuiltins, MapToJsonTextAndBack) {
  int32_t m = DSMap_NewFromEntries(2, "id", 3.0, static_cast<const char*>(nullptr), "url", 0.0, "http://x");
  char* text = nullptr;
  DSMap_ToJsonText(m, &text);
  ASSERT_NE(text, nullptr);
  int32_t back = DSMap_FromJson(text, -1);
  // The text belongs to the caller and is freed before the new map is read, so the strings in the
  // map must be its own copies.
  MemMgr_Free(text);
  ASSERT_GE(back, 0);
  EXPECT_EQ(MapValue(back, "id")->real, 3);
  EXPECT_STREQ(RValue_StringText(MapValue(back, "url")), "http://x");
  // Unlike json_decode, this call does not wrap an array or broken text under "default"; it
  // returns -1.
  EXPECT_EQ(DSMap_FromJson("[1]", -1), -1);
  EXPECT_EQ(DSMap_FromJson("{broken", -1), -1);
}

}  // namespace
