/*
 * Builds JSON values by hand and checks how they are written, looked up, converted and released.
 * Adding a value to a container passes its reference on, so a test releases only the root, mostly
 * through Written, which writes and then releases. Values come either from the heap or from an
 * arena, and the two kinds may be mixed within one document. An arena stays alive as long as a
 * value from it is referenced, even after the creator has released its own reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "data/json_value.h"

namespace {

// Consumes the caller's reference. The text is copied into a std::string first, so the result does
// not depend on the value after its release.
std::string Written(JsonValue* v) {
  std::string s = JsonToText(v);
  JsonRelease(v);
  return s;
}

// Doubles are written with up to 32 significant digits, which is why 0.1 shows the digits of its
// nearest binary value. Whole doubles get ".0", so that they read back as doubles and not as
// integers.
TEST(JsonWriter, NumberForms) {
  EXPECT_EQ(Written(JsonNewDouble(3)), "3.0");
  EXPECT_EQ(Written(JsonNewDouble(-0.0)), "-0.0");
  EXPECT_EQ(Written(JsonNewDouble(1)), "1.0");
  EXPECT_EQ(Written(JsonNewDouble(0.1)), "0.10000000000000000555111512312578");
  EXPECT_EQ(Written(JsonNewDouble(1e22)), "10000000000000000000000.0");
  EXPECT_EQ(Written(JsonNewInt(-7)), "-7");
  EXPECT_EQ(Written(JsonNewBoolean(1)), "true");
  EXPECT_EQ(Written(JsonNewNull()), "null");
  EXPECT_STREQ(JsonToText(nullptr), "null");
}

TEST(JsonWriter, Escaping) {
  EXPECT_EQ(Written(JsonNewString("a\tb\x01/\\\"\f\xc3\xa9\x7f")),
            "\"a\\tb\\u0001\\/\\\\\\\"\\u000c\xc3\xa9\x7f\"");
}

TEST(JsonWriter, Spacing) {
  JsonValue* obj = JsonNewObject();
  JsonValue* arr = JsonNewArray();
  JsonArrayAdd(arr, JsonNewInt(1));
  JsonValue* inner = JsonNewArray();
  JsonArrayAdd(inner, JsonNewInt(2));
  JsonArrayAdd(arr, inner);
  // From here obj holds arr, which holds inner, so releasing obj frees all three.
  JsonObjectAdd(obj, "a", arr);
  EXPECT_EQ(Written(obj), "{ \"a\": [ 1, [ 2 ] ] }");
  EXPECT_EQ(Written(JsonNewArray()), "[ ]");
  EXPECT_EQ(Written(JsonNewObject()), "{ }");
  JsonValue* withNull = JsonNewArray();
  JsonArrayAdd(withNull, nullptr);
  EXPECT_EQ(Written(withNull), "[ null ]");
}

// Replacing a member does not keep its old place: the new "k" goes behind "m".
TEST(JsonWriter, DuplicateMemberMovesToEnd) {
  JsonValue* obj = JsonNewObject();
  JsonObjectAdd(obj, "k", JsonNewInt(1));
  JsonObjectAdd(obj, "m", JsonNewInt(2));
  JsonObjectAdd(obj, "k", JsonNewInt(3));
  EXPECT_EQ(Written(obj), "{ \"m\": 2, \"k\": 3 }");
}

// Past the linear-search size an index takes over; order, lookup and replacement hold throughout.
TEST(JsonObject, ManyMembersKeepOrderAndLookups) {
  for (JsonArena* arena : {static_cast<JsonArena*>(nullptr), JsonArenaNew()}) {
    JsonValue* obj = JsonArenaNewObject(arena);
    // The test gives up its own reference, yet uses the arena below; obj keeps it alive until its
    // release. In the first round the arena is null and the same calls make plain heap values.
    JsonArenaRelease(arena);
    for (int i = 0; i < 40; ++i) JsonObjectAdd(obj, std::to_string(i).c_str(), JsonArenaNewInt(arena, i));
    JsonObjectAdd(obj, "7", JsonNewInt(70));  // replaced and moved to the end
    EXPECT_TRUE(JsonObjectDelete(obj, "3"));
    EXPECT_FALSE(JsonObjectDelete(obj, "3"));
    const JsonObjectBody* m = JsonObjectMembers(obj);
    // 40 members less the deleted "3" leave 39; replacing "7" does not change the count. "4" moves
    // up to index 3, and "7" sits last at index 38.
    ASSERT_EQ(m->count, 39);
    EXPECT_STREQ(m->members[3].name, "4");
    EXPECT_STREQ(m->members[38].name, "7");
    for (int i = 0; i < 40; ++i) {
      const JsonValue* v = JsonObjectFind(obj, std::to_string(i).c_str());
      if (i == 3)
        EXPECT_EQ(v, nullptr);
      else
        EXPECT_EQ(JsonAsInt(v), i == 7 ? 70 : i) << i;
    }
    EXPECT_EQ(JsonObjectFind(obj, "missing"), nullptr);
    JsonRelease(obj);
  }
}

// An arena's values hold the document: a member kept past the root's release stays readable, and
// heap values linked into an arena container are released with it (the sanitizers see both).
TEST(JsonArena, ReferencesHoldTheDocument) {
  JsonArena* arena = JsonArenaNew();
  JsonValue* root = JsonArenaNewObject(arena);
  JsonValue* list = JsonArenaNewArray(arena);
  JsonArenaRelease(arena);
  JsonArrayAdd(list, JsonArenaNewString(arena, "kept", -1));
  JsonArrayAdd(list, JsonNewString("heap"));
  JsonObjectAdd(root, "list", list);
  JsonObjectAdd(root, "n", JsonNewInt(3));
  // This reference must be taken before the root goes, as it is what keeps the list and its arena
  // alive.
  JsonValue* held = JsonRetain(JsonObjectFind(root, "list"));
  JsonRelease(root);
  EXPECT_EQ(JsonArenaOf(held), arena);
  EXPECT_EQ(std::string(JsonToText(held)), "[ \"kept\", \"heap\" ]");
  // An arena value put into a heap container keeps its arena alive through the container.
  JsonValue* outer = JsonNewArray();
  // Hands the retained reference to outer, so held needs no release of its own.
  JsonArrayAdd(outer, held);
  EXPECT_EQ(Written(outer), "[ [ \"kept\", \"heap\" ] ]");
}

// A string converts by its leading number, so "12.5x" gives 12.5 and, as an integer, 12. Doubles
// are cut toward zero: -2.9 gives -2, where rounding down would give -3. NaN counts as true, a
// null value as false and zero.
TEST(JsonAccessors, Conversions) {
  JsonValue* s = JsonNewString("12.5x");
  EXPECT_DOUBLE_EQ(JsonAsDouble(s), 12.5);
  EXPECT_EQ(JsonAsInt(s), 12);
  EXPECT_TRUE(JsonAsBoolean(s));
  JsonRelease(s);
  JsonValue* d = JsonNewDouble(-2.9);
  EXPECT_EQ(JsonAsInt(d), -2);
  JsonRelease(d);
  JsonValue* nan = JsonNewDouble(std::nan(""));
  EXPECT_TRUE(JsonAsBoolean(nan));
  JsonRelease(nan);
  EXPECT_FALSE(JsonAsBoolean(nullptr));
  EXPECT_EQ(JsonAsDouble(nullptr), 0);
}

TEST(JsonArray, PutGrowsAndFreesReplacedItem) {
  JsonValue* arr = JsonNewArray();
  // Putting at 40 in an empty array makes the length 41, and the skipped places read as null.
  EXPECT_TRUE(JsonArrayPut(arr, 40, JsonNewInt(1)));
  EXPECT_EQ(JsonArrayLength(arr), 41);
  EXPECT_EQ(JsonArrayItem(arr, 3), nullptr);
  EXPECT_TRUE(JsonArrayPut(arr, 40, JsonNewInt(2)));  // the first item is released
  EXPECT_EQ(JsonAsInt(JsonArrayItem(arr, 40)), 2);
  EXPECT_EQ(JsonArrayItem(arr, 41), nullptr);
  EXPECT_EQ(JsonArrayItem(arr, -1), nullptr);
  // The refused put carries a null item, so no reference is left to release.
  EXPECT_FALSE(JsonArrayPut(arr, -1, nullptr));
  JsonRelease(arr);
}

// Doubles whose exact decimal form is short take a shortcut; it must agree with the general form.
TEST(JsonWriter, ShortDoublesMatchTheGeneralForm) {
  const double cases[] = {0.25, -12.5, 1e-4, 0.0001220703125, 123456789.125, 9007199254740991.0,
                          4503599627370495.5, 0.3, 1e15 + 0.5, 2.5e-5};
  for (double d : cases) {
    char expected[64];
    // The general form gives 32 significant digits with trailing zeros dropped. A whole number
    // such as 9007199254740991 then has no point, and ".0" is added below to match the writer.
    snprintf(expected, sizeof expected, "%.32g", d);
    std::string e = expected;
    if (e.find('.') == std::string::npos) e += ".0";
    EXPECT_EQ(Written(JsonNewDouble(d)), e) << d;
  }
}

}  // namespace
