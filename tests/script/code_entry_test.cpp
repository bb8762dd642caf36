#include "script/code_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "script/runtime_flags.h"

namespace {

std::vector<uint8_t> image;

bool Source(int32_t index, CodeEntrySource* out) {
  if (index != 0) return false;
  *out = CodeEntrySource{image.data(), static_cast<uint32_t>(image.size()), 16};
  return true;
}

struct BytecodeEntryTest : ::testing::Test {
  void SetUp() override {
    image.assign(128, 0);
    Code_CompiledCode = false;
    Code_EntryCount = 1;
    CodeEntry_Source = Source;
    std::memcpy(&image[100], "code_fish", 10);
  }
  void TearDown() override {
    Code_CompiledCode = true;
    Code_EntryCount = 0;
    CodeEntry_Source = nullptr;
    Code_BytecodeVersion = 17;
  }
  void Put32(size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); }
  void Put16(size_t at, uint16_t v) { std::memcpy(&image[at], &v, 2); }
};

}  // namespace

TEST_F(BytecodeEntryTest, NewFormEntry) {
  Code_BytecodeVersion = 17;
  Put32(16, 100);            // name
  Put32(20, 8);              // length
  Put16(24, 3);              // locals
  Put16(26, (5 << 13) | 2);  // argument word
  Put32(28, 64 - 28);        // code at 64, relative to word 3
  Put32(32, 0);              // parent offset
  CCode c(0, false);
  ASSERT_NE(c.bytecode, nullptr);
  EXPECT_STREQ(c.name, "code_fish");
  EXPECT_EQ(c.bytecode->length, 8);
  EXPECT_EQ(c.bytecode->code, image.data() + 64);
  EXPECT_EQ(c.locals, 3u);
  EXPECT_EQ(c.arguments, 2u);
  EXPECT_EQ(c.argumentFlags, 5u);
  EXPECT_EQ(c.kind, 1);
  EXPECT_EQ(c.ready, 1);
}

TEST_F(BytecodeEntryTest, OldFormAndEntriesOutsideTheImage) {
  Code_BytecodeVersion = 14;
  Put32(16, 100);
  Put32(20, 4);
  CCode old(0, false);
  ASSERT_NE(old.bytecode, nullptr);
  EXPECT_EQ(old.bytecode->code, image.data() + 24);
  EXPECT_EQ(old.locals, 0u);
  Put32(20, 0x7FFFFFF0);  // a length past the image: no code
  CCode longer(0, false);
  EXPECT_EQ(longer.bytecode, nullptr);
  CCode none(5, false);  // beyond the CODE chunk
  EXPECT_EQ(none.bytecode, nullptr);
  EXPECT_EQ(none.name, nullptr);
}
