#include "script/script_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An SCPT body at offset 16 of an image: {u32 n, n record offsets}, records {u32 name, i32 code}.
std::vector<uint8_t> MakeImage(const std::vector<const char*>& names, bool gap) {
  std::vector<uint8_t> img(512, 0);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&img[at], &v, 4); };
  size_t body = 16, records = 128, text = 256;
  put(body, static_cast<uint32_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    if (gap && i == 1) continue;  // record offset 0: an empty slot
    put(body + 4 + 4 * i, static_cast<uint32_t>(records));
    put(records, static_cast<uint32_t>(text));
    put(records + 4, static_cast<uint32_t>(i));
    std::memcpy(&img[text], names[i], std::strlen(names[i]) + 1);
    records += 8;
    text += std::strlen(names[i]) + 1;
  }
  return img;
}

struct ScriptTableTest : ::testing::Test {
  std::vector<uint8_t> img = MakeImage({"ars_Script_walk", "skipped", "jump", "jump"}, true);
  void SetUp() override { ASSERT_TRUE(Script_ReadChunk(img.data(), static_cast<uint32_t>(img.size()), 16)); }
  void TearDown() override { Script_Free(); }
};

}  // namespace

TEST_F(ScriptTableTest, LookupsByIndexIdAndName) {
  EXPECT_EQ(Script_Count(), 4);
  EXPECT_EQ(Script_Get(1), nullptr);
  for (int k = -1; k < 6; ++k) EXPECT_EQ(Script_IsValid(k), Script_IsValid(100000 + k)) << k;
  EXPECT_TRUE(Script_IsValid(2));
  EXPECT_FALSE(Script_IsValid(1));
  EXPECT_FALSE(Script_IsValid(99999));
  EXPECT_EQ(Script_FindByName("jump"), 3);  // the higher index of two equal names
  EXPECT_EQ(Script_FindByName("walk"), -1);
  EXPECT_EQ(Script_FindByPrefixedName("walk"), 100000);
  EXPECT_EQ(Script_FindByPrefixedName("jump"), 100003);
  EXPECT_EQ(Script_FindByPrefixedName("fly"), -1);
  EXPECT_STREQ(Script_DisplayName(100000), "walk");
  EXPECT_STREQ(Script_DisplayName(2), "jump");
  EXPECT_STREQ(Script_DisplayName(-1), "<undefined>");
  EXPECT_STREQ(Script_NameOf(1), "<undefined>");
  EXPECT_STREQ(Script_Get(3)->name, "jump");
  EXPECT_EQ(Script_Get(3)->codeIndex, 3);
}

TEST(ScriptTableChunk, MalformedChunksAreRefused) {
  std::vector<uint8_t> img = MakeImage({"a", "b"}, false);
  uint32_t huge = 0x7FFFFFFF;
  std::vector<uint8_t> bad = img;
  std::memcpy(&bad[16], &huge, 4);
  EXPECT_FALSE(Script_ReadChunk(bad.data(), static_cast<uint32_t>(bad.size()), 16));
  EXPECT_EQ(Script_Count(), 0);
  bad = img;
  uint32_t past = 5000;
  std::memcpy(&bad[20], &past, 4);  // a record offset beyond the image
  EXPECT_FALSE(Script_ReadChunk(bad.data(), static_cast<uint32_t>(bad.size()), 16));
  EXPECT_FALSE(Script_ReadChunk(img.data(), 8, 16));
  EXPECT_TRUE(Script_ReadChunk(img.data(), static_cast<uint32_t>(img.size()), 16));
  EXPECT_EQ(Script_Count(), 2);
  Script_Free();
}
