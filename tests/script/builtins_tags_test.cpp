#include "script/builtins_tags.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "builtins_call_fixture.h"
#include "core/array.h"
#include "core/console.h"
#include "script/builtins_resource.h"
#include "wadbuild/chunk_tags.h"
#include "support/recording_console.h"

namespace {

using Tags = std::vector<const char*>;

// Body offset and size of a chunk in a built data file.
bool FindChunk(const std::vector<uint8_t>& image, const char* tag, uint32_t* offset, uint32_t* size) {
  size_t at = 8;
  while (at + 8 <= image.size()) {
    uint32_t len;
    std::memcpy(&len, image.data() + at + 4, 4);
    if (std::memcmp(image.data() + at, tag, 4) == 0) {
      *offset = uint32_t(at + 8);
      *size = len;
      return true;
    }
    at += 8 + len;
  }
  return false;
}

class TagsTest : public BuiltinCallTest {
 protected:
  void SetUp() override {
    TagManager_Free();
    Asset_ClearTables();
    FunctionTable_Free();
    Resource_RegisterBuiltins();
  }
  void TearDown() override {
    TagManager_Free();
    Asset_ClearTables();
    BuiltinCallTest::TearDown();
  }
  std::vector<uint8_t> image_;
  bool Load(const std::vector<std::string>& tags, const std::vector<wadbuild::TaggedAsset>& assets,
            uint32_t version = 1) {
    wadbuild::WadBuilder b;
    wadbuild::writeTags(b, tags, assets, version);
    image_ = b.build();
    uint32_t off = 0, size = 0;
    if (!FindChunk(image_, "TAGS", &off, &size)) return false;
    return Tags_ReadChunk(image_.data(), uint32_t(image_.size()), off, size);
  }
  static std::vector<std::string> Strings(const std::vector<const char*>* list) {
    std::vector<std::string> out;
    if (list)
      for (const char* t : *list) out.emplace_back(t);
    return out;
  }
};

TEST_F(TagsTest, ChunkRoundTripUsesTheFileTexts) {
  ASSERT_TRUE(Load({"enemy", "boss"}, {{1, 3, {"enemy", "boss"}}, {0, 7, {"enemy"}}, {1, 4, {"loot"}}}));
  EXPECT_EQ(Strings(TagManager_GetTags(3, 1)), (std::vector<std::string>{"enemy", "boss"}));
  EXPECT_EQ(Strings(TagManager_GetTags(4, 1)), (std::vector<std::string>{"loot"}));
  const char* inFile = (*TagManager_GetTags(3, 1))[0];
  EXPECT_TRUE(inFile >= reinterpret_cast<const char*>(image_.data()) &&
              inFile < reinterpret_cast<const char*>(image_.data() + image_.size()));
  // Adding the same text at run time finds the interned one: nothing new.
  EXPECT_FALSE(TagManager_AddTags(3, 1, Tags{"enemy"}));
  std::vector<int32_t> any = TagManager_FindAssetIds(Tags{"enemy"}, -1);
  std::sort(any.begin(), any.end());
  EXPECT_EQ(any, (std::vector<int32_t>{3, 7}));
  EXPECT_EQ(TagManager_FindAssetIds(Tags{"enemy"}, 0), (std::vector<int32_t>{7}));
}

TEST_F(TagsTest, WrongVersionLeavesEverythingUntagged) {
  RecordingConsole rec;
  tagIConsole* saved = ReleaseConsole;
  ReleaseConsole = &rec;
  EXPECT_TRUE(Load({"a"}, {{1, 0, {"a"}}}, 2));
  ReleaseConsole = saved;
  EXPECT_EQ(rec.text_, "unknown TAGS_VERSION:2 expected:1\n");
  EXPECT_EQ(TagManager_GetTags(0, 1), nullptr);
}

TEST_F(TagsTest, MalformedChunkIsRefused) {
  ASSERT_TRUE(Load({"a"}, {{1, 0, {"a"}}}));
  uint32_t off = 0, size = 0;
  ASSERT_TRUE(FindChunk(image_, "TAGS", &off, &size));
  std::vector<uint8_t> bad = image_;
  const uint32_t huge = 0x7FFFFFF0;
  std::memcpy(bad.data() + off + 4, &huge, 4);  // N far past the body
  EXPECT_FALSE(Tags_ReadChunk(bad.data(), uint32_t(bad.size()), off, size));
  EXPECT_EQ(TagManager_GetTags(0, 1), nullptr);
  EXPECT_FALSE(Tags_ReadChunk(bad.data(), uint32_t(bad.size()), off, uint32_t(bad.size())));
}

TEST_F(TagsTest, ListOperations) {
  EXPECT_TRUE(TagManager_AddTags(5, 1, Tags{"x", "x"}));
  EXPECT_EQ(Strings(TagManager_GetTags(5, 1)), (std::vector<std::string>{"x"}));
  EXPECT_FALSE(TagManager_AddTags(5, 1, Tags{"x"}));
  EXPECT_FALSE(TagManager_AddTags(-1, 1, Tags{"x"}));

  EXPECT_FALSE(TagManager_AddTags(6, 1, Tags{"", ""}));
  ASSERT_NE(TagManager_GetTags(6, 1), nullptr);
  EXPECT_TRUE(TagManager_ClearTags(6, 1));
  EXPECT_FALSE(TagManager_ClearTags(9, 1));

  TagManager_AddTags(7, 2, Tags{"a", "b", "c"});
  EXPECT_TRUE(TagManager_RemoveTags(7, 2, Tags{"a"}));
  EXPECT_EQ(Strings(TagManager_GetTags(7, 2)), (std::vector<std::string>{"c", "b"}));
  EXPECT_FALSE(TagManager_RemoveTags(7, 2, Tags{"zzz"}));

  // Texts never seen as tags are ignored by the has-tests.
  EXPECT_TRUE(TagManager_HasTags(7, 2, Tags{"never"}, true));
  EXPECT_FALSE(TagManager_HasTags(7, 2, Tags{"never"}, false));
  EXPECT_FALSE(TagManager_HasTags(8, 2, Tags{"never"}, true));
  EXPECT_TRUE(TagManager_HasTags(7, 2, Tags{"b", "c"}, true));
  EXPECT_FALSE(TagManager_HasTags(7, 2, Tags{"b", "a"}, true));
  EXPECT_TRUE(TagManager_HasTags(7, 2, Tags{"a", "b"}, false));
}

TEST_F(TagsTest, FindAssetIdsByKindOrAnyKind) {
  TagManager_AddTags(3, 0, Tags{"m"});
  TagManager_AddTags(4, 1, Tags{"n", "m"});
  TagManager_AddTags(9, 1, Tags{"n"});
  std::vector<int32_t> any = TagManager_FindAssetIds(Tags{"m"}, -1);
  std::sort(any.begin(), any.end());
  EXPECT_EQ(any, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(TagManager_FindAssetIds(Tags{"m"}, 0), (std::vector<int32_t>{3}));
  EXPECT_TRUE(TagManager_FindAssetIds(Tags{"never"}, -1).empty());
  // An asset that holds two of the wanted tags is reported once.
  std::vector<int32_t> both = TagManager_FindAssetIds(Tags{"m", "n"}, 1);
  std::sort(both.begin(), both.end());
  EXPECT_EQ(both, (std::vector<int32_t>{4, 9}));
}

TEST_F(TagsTest, TablesGrowPastTheThreshold) {
  std::vector<std::string> names;
  for (int i = 0; i < 77; ++i) TagManager_AddTags(i, 1, Tags{"t"});
  EXPECT_EQ(TagManager_AssetCapacity(), 128);
  TagManager_AddTags(77, 1, Tags{"t"});
  EXPECT_EQ(TagManager_AssetCapacity(), 256);
  for (int i = 0; i < 78; ++i) ASSERT_NE(TagManager_GetTags(i, 1), nullptr) << i;
  EXPECT_EQ(TagManager_FindAssetIds(Tags{"t"}, 1).size(), 78u);
}

TEST_F(TagsTest, BuiltinArgumentRules) {
  Asset_SetTable(
      ASSET_SPRITE, [](const char* n) { return std::strcmp(n, "spr_fish") == 0 ? 2 : -1; },
      [](int32_t i) -> const char* { return i == 2 ? "spr_fish" : nullptr; });
  EXPECT_EQ(Real("asset_add_tags", {S("spr_fish"), S("water")}), 1);
  const RValue& tags = Call("asset_get_tags", {S("spr_fish")});
  ASSERT_EQ(tags.Kind(), uint32_t(VALUE_ARRAY));
  ASSERT_EQ(tags.arr->length, 1);
  EXPECT_STREQ(RValue_StringText(RValue_ArrayElementPtr(&tags, 0)), "water");
  EXPECT_EQ(ErrorOf("asset_get_tags", {R(2)}), "asset_get_tags() - asset type argument is required");
  EXPECT_EQ(ErrorOf("tag_get_asset_ids", {S("water")}), "tag_get_asset_ids() - wrong number of arguments");
  EXPECT_EQ(Real("asset_has_tags", {R(2), S("water"), R(ASSET_SPRITE)}), 1);
  EXPECT_EQ(Real("asset_has_any_tag", {R(2), S("fire"), R(ASSET_SPRITE)}), 0);
  const RValue& names = Call("tag_get_assets", {S("water")});
  ASSERT_EQ(names.arr->length, 1);
  EXPECT_STREQ(RValue_StringText(RValue_ArrayElementPtr(&names, 0)), "spr_fish");

  RecordingConsole rec;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &rec;
  EXPECT_EQ(Real("asset_add_tags", {S("spr_fish"), R(5)}), 0);
  RValue empty = RValue_Undefined();
  RValue_InitArray(&empty, RValue_ArrayCreate());
  EXPECT_EQ(Real("asset_remove_tags", {S("spr_fish"), empty}), 0);
  DebugConsole = saved;
  EXPECT_EQ(rec.text_,
            "asset_add_tags: parameter 2 should be string or array of strings\n"
            "asset_remove_tags: array parameter 2 invalid\n");
}

}  // namespace

namespace {

// Every byte of a real chunk body flipped in turn: the reader either loads or refuses, and never
// reads outside the image (the address sanitizer watches).
TEST(TagsChunk, CorruptBodiesAreReadSafely) {
  wadbuild::WadBuilder b;
  wadbuild::writeTags(b, {"x", "y"}, {{1, 2, {"x"}}, {0, 5, {"x", "y"}}});
  const std::vector<uint8_t> image = b.build();
  uint32_t off = 0, size = 0;
  ASSERT_TRUE(FindChunk(image, "TAGS", &off, &size));
  for (uint32_t i = 0; i < size; ++i) {
    for (uint8_t v : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
      std::unique_ptr<uint8_t[]> copy(new uint8_t[image.size()]);
      std::memcpy(copy.get(), image.data(), image.size());
      copy[off + i] = v;
      Tags_ReadChunk(copy.get(), uint32_t(image.size()), off, size);
      const std::vector<const char*>* tags = TagManager_GetTags(5, 0);
      if (tags) {
        for (const char* t : *tags) EXPECT_LT(t, reinterpret_cast<const char*>(copy.get() + image.size()));
      }
      TagManager_Free();
    }
  }
}

}  // namespace
