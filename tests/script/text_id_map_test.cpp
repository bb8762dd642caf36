#include "script/text_id_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TextIdMap, GrowsOnTheInsertionThatFinds77Keys) {
  TextIdMap map;
  TextIdMap_Init(map, 128);
  EXPECT_EQ(map.threshold, 76);
  std::vector<std::string> keys;
  for (int i = 0; i < 78; ++i) keys.push_back("key" + std::to_string(i));
  for (int i = 0; i < 77; ++i) TextIdMap_Insert(map, keys[i].c_str(), i);
  EXPECT_EQ(map.capacity, 128);
  TextIdMap_Insert(map, keys[77].c_str(), 77);
  EXPECT_EQ(map.capacity, 256);
  EXPECT_EQ(map.count, 78);
  for (int i = 0; i < 78; ++i) {
    TextIdMapEntry* e = TextIdMap_Find(map, keys[i].c_str());
    ASSERT_NE(e, nullptr) << keys[i];
    EXPECT_EQ(e->value, i);
  }
  EXPECT_EQ(TextIdMap_Find(map, "absent"), nullptr);
  EXPECT_EQ(TextIdMap_FindSlot(map, "absent"), -1);
}

TEST(TextIdMap, ReinsertReplacesValueAndKeepsCount) {
  TextIdMap map;
  TextIdMap_Init(map, 8);
  TextIdMap_Insert(map, "x", 1);
  TextIdMap_Insert(map, "y", 2);
  std::string again = "x";
  TextIdMap_Insert(map, again.c_str(), 5);
  EXPECT_EQ(map.count, 2);
  EXPECT_EQ(TextIdMap_Find(map, "x")->value, 5);
  EXPECT_EQ(TextIdMap_Find(map, "y")->value, 2);
}

TEST(TextIdMap, EmptyTextIsAKeyLikeAnyOther) {
  // MurmurHash3 of the empty text is 0, the empty-slot marker; the key must still be found.
  TextIdMap map;
  TextIdMap_Init(map, 8);
  TextIdMap_Insert(map, "", 9);
  TextIdMapEntry* e = TextIdMap_Find(map, "");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value, 9);
  EXPECT_EQ(map.count, 1);
}
