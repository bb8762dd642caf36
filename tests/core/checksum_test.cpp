/*
 * Compares a CRC-32 and a MurmurHash3 with published values, and the CRC also with zlib over many
 * lengths and offsets. The CRC is returned without the usual final inversion, so the expected
 * numbers are complements of the familiar ones. Null texts hash like empty ones.
 */
#include "core/checksum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(Crc32Test, KnownVectorsWithoutTheFinalInversion) {
  Crc32_InitTable();
  struct Case {
    const char* text;
    uint32_t crc;
  };
  // The usual CRC of "123456789" is CBF43926, and its complement is 340BC6D9. With no input the
  // starting value of all ones remains, which is also the result for null and for counts of zero
  // or less.
  const Case cases[] = {{"123456789", 0x340BC6D9u}, {"abc", 0xCADBBE3Du}, {"", 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    EXPECT_EQ(Crc32_Bytes(c.text, int32_t(strlen(c.text))), c.crc) << c.text;
    EXPECT_EQ(Crc32_Text(c.text), c.crc) << c.text;
  }
  EXPECT_EQ(Crc32_Text(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32_Bytes("abc", 0), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32_Bytes("abc", -5), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32_Bytes(nullptr, 10), 0xFFFFFFFFu);
}

TEST(Crc32Test, IsTheComplementOfZlibsCrc) {
  std::vector<uint8_t> bytes(100000);
  uint32_t x = 12345;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = uint8_t(x >> 24);
  }
  // Lengths and starts on either side of the eight-byte steps.
  for (size_t start : {size_t(0), size_t(1), size_t(5)}) {
    for (size_t n : {size_t(1), size_t(3), size_t(7), size_t(8), size_t(9), size_t(255), size_t(4096),
                     bytes.size() - start}) {
      const uint32_t ours = Crc32_Bytes(bytes.data() + start, int32_t(n));
      const uint32_t theirs = uint32_t(crc32(0L, bytes.data() + start, uInt(n)));
      EXPECT_EQ(ours, ~theirs) << start << "+" << n;
    }
  }
  // A text stops at its terminator.
  const char text[] = "stop\0here";
  EXPECT_EQ(Crc32_Text(text), Crc32_Bytes("stop", 4));
}

TEST(MurmurHashTest, KnownVectors) {
  struct Case {
    const char* text;
    uint32_t seed;
    uint32_t hash;
  };
  // The last rows cover every tail length and a non-zero seed.
  const Case cases[] = {{"", 0, 0},
                        {"hello", 0, 0x248BFA47u},
                        {"abc", 0, 0xB3DD93FAu},
                        {"", 1, 0x514E28B7u},
                        {"a", 0, 0x3C2569B2u},
                        {"ab", 0, 0x9BBFD75Fu},
                        {"abcd", 0, 0x43ED676Au},
                        {"Hello, world!", 1234, 0xFAF6CDB3u}};
  // The hash works on four-byte blocks: "abcd" leaves no tail, "hello" one byte, "ab" two and
  // "abc" three.
  for (const Case& c : cases) {
    EXPECT_EQ(Hash_Murmur3(c.text, uint32_t(strlen(c.text)), c.seed), c.hash) << c.text << " seed " << c.seed;
  }
  // The short form matches the full hash with seed 0.
  EXPECT_EQ(HashCString("hello"), 0x248BFA47u);
  EXPECT_EQ(HashCString(""), 0u);
  EXPECT_EQ(HashCString(nullptr), 0u);
}

}  // namespace
