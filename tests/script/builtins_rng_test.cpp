#include "script/builtins_rng.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/memory_manager.h"

namespace {

// Restores the global generator so the order of tests does not matter.
class RngTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = Rng_SaveState(); }
  void TearDown() override { Rng_RestoreState(saved_); }
  RngState saved_{};
};

TEST_F(RngTest, KnownSequences) {
  struct Case {
    uint32_t seed;
    std::vector<uint32_t> out;
  };
  const Case cases[] = {
      {0, {0xcf0c5fec, 0xe6e40fce, 0x4d8d590e, 0xee447205, 0x8ca676e8}},
      {12345, {0x9f2e1bc8, 0xea6d9b00, 0x3610b680, 0x57740f7f, 0x855f164b}},
      {0xffffffff, {0x012963b2, 0xd56008e0, 0xa3ed13c4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Rng_Seed(c.seed), c.seed);
    EXPECT_EQ(Rng_GetSeed(), c.seed);
    for (uint32_t want : c.out) EXPECT_EQ(Rng_Next(), want) << c.seed;
  }
}

TEST_F(RngTest, SeedStateWordsAreSmallLcgValues) {
  Rng_Seed(0);
  RngState s = Rng_SaveState();
  EXPECT_EQ(s.words[0], 38u);
  EXPECT_EQ(s.words[1], 162u);
  EXPECT_EQ(s.index, 0u);
  for (uint32_t w : s.words) EXPECT_LT(w, 65536u);
}

TEST_F(RngTest, BoundedDrawsStayInRangeAndConsumeOutputs) {
  Rng_Seed(7);
  for (int i = 0; i < 2000; ++i) {
    int64_t v = Rng_Int64Below(-3);
    EXPECT_LE(v, 0);
    EXPECT_GT(v, -3);
    EXPECT_LT(Rng_Int64Below(5), 5);
    EXPECT_LT(Rng_IntBelow(-10), 10u);
    double r = Rng_Real(1.0);
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
  }
  EXPECT_EQ(Rng_Int64Below(0), 0);
  EXPECT_EQ(Rng_IntBelow(0), 0u);
  EXPECT_EQ(Rng_Int64Below(INT64_MIN) <= 0, true);

  // A 64-bit draw takes two outputs: low word first, bit 63 of the second cleared.
  Rng_Seed(0);
  Rng_Next();
  Rng_Next();
  const uint32_t third = Rng_Next();
  Rng_Seed(0);
  const uint64_t r1 = Rng_Next(), r2 = Rng_Next();
  Rng_Seed(0);
  const uint64_t v = ((r2 << 32) & ~(uint64_t(1) << 63)) | r1;
  EXPECT_EQ(Rng_Int64Below(1000003), int64_t(v % 1000003));
  EXPECT_EQ(Rng_Next(), third);
}

TEST_F(RngTest, SeedFromTimeMixesHalves) {
  const int64_t t = 0x0000000100000002LL;
  const uint32_t want = (1u + 2u) ^ 0u ^ uint32_t(uint64_t(t) << 16);
  EXPECT_EQ(Rng_SeedFromTime(t), want);
  EXPECT_EQ(Rng_GetSeed(), want);
}

}  // namespace

namespace {

TEST(TextNarrowWide, KeepsTheLowBytes) {
  const char16_t wide[] = {u'a', 0x0142, u'z', 0};
  char* narrow = Text_NarrowWide(wide);
  ASSERT_NE(narrow, nullptr);
  EXPECT_STREQ(narrow, "a\x42z");
  MemMgr_Free(narrow);
  EXPECT_EQ(Text_NarrowWide(nullptr), nullptr);
}

}  // namespace
