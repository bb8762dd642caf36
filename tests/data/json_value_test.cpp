#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/json_value.h"

namespace {

std::string Written(JsonValue* v) {
  std::string s = JsonToText(v);
  JsonRelease(v);
  return s;
}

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
  JsonObjectAdd(obj, "a", arr);
  EXPECT_EQ(Written(obj), "{ \"a\": [ 1, [ 2 ] ] }");
  EXPECT_EQ(Written(JsonNewArray()), "[ ]");
  EXPECT_EQ(Written(JsonNewObject()), "{ }");
  JsonValue* withNull = JsonNewArray();
  JsonArrayAdd(withNull, nullptr);
  EXPECT_EQ(Written(withNull), "[ null ]");
}

TEST(JsonWriter, DuplicateMemberMovesToEnd) {
  JsonValue* obj = JsonNewObject();
  JsonObjectAdd(obj, "k", JsonNewInt(1));
  JsonObjectAdd(obj, "m", JsonNewInt(2));
  JsonObjectAdd(obj, "k", JsonNewInt(3));
  EXPECT_EQ(Written(obj), "{ \"m\": 2, \"k\": 3 }");
}

TEST(JsonMemberTable, GrowsAtTwelfthMemberAndKeepsOrder) {
  JsonValue* obj = JsonNewObject();
  JsonMemberTable* t = JsonObjectTable(obj);
  for (int i = 0; i < 11; ++i) JsonObjectAdd(obj, std::to_string(i).c_str(), JsonNewInt(i));
  EXPECT_EQ(t->size, 16);
  JsonObjectAdd(obj, "11", JsonNewInt(11));
  EXPECT_EQ(t->size, 32);
  EXPECT_EQ(t->resizes, 1);
  int expected = 0;
  for (JsonMemberEntry* e = t->head; e; e = e->next, ++expected)
    EXPECT_EQ(std::string(static_cast<const char*>(e->key)), std::to_string(expected));
  EXPECT_EQ(expected, 12);
  EXPECT_EQ(JsonAsInt(JsonObjectFind(obj, "7")), 7);
  EXPECT_EQ(JsonObjectFind(obj, "missing"), nullptr);
  JsonRelease(obj);
}

TEST(JsonMemberTable, DeleteRefusesFreedSlotsAndForeignEntries) {
  JsonMemberTable* t = JsonMemberTable_New(4, nullptr, nullptr);
  JsonMemberTable_Insert(t, "a", "1");
  JsonMemberEntry* e = JsonMemberTable_LookupEntry(t, "a");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(JsonMemberTable_DeleteEntry(t, e), 0);
  EXPECT_EQ(JsonMemberTable_DeleteEntry(t, e), -1);
  JsonMemberEntry foreign{};
  EXPECT_EQ(JsonMemberTable_DeleteEntry(t, &foreign), -2);
  EXPECT_EQ(JsonMemberTable_DeleteKey(t, "a"), -1);
  EXPECT_EQ(t->count, 0);
  JsonMemberTable_Free(t);
}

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

TEST(JsonArrayList, PutGrowsAndFreesReplacedItem) {
  JsonValue* arr = JsonNewArray();
  JsonArrayList* list = arr->payload.array;
  EXPECT_EQ(JsonArrayList_Put(list, 40, JsonNewInt(1)), 0);
  EXPECT_EQ(list->capacity, 64);
  EXPECT_EQ(JsonArrayLength(arr), 41);
  EXPECT_EQ(JsonArrayItem(arr, 3), nullptr);
  EXPECT_EQ(JsonArrayList_Put(list, 40, JsonNewInt(2)), 0);  // the first item is released
  EXPECT_EQ(JsonAsInt(JsonArrayItem(arr, 40)), 2);
  EXPECT_EQ(JsonArrayItem(arr, 41), nullptr);
  EXPECT_EQ(JsonArrayItem(arr, -1), nullptr);
  JsonRelease(arr);
}

}  // namespace
