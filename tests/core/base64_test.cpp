/*
 * Checks the Base64 encoder, the size helpers and the decoder against fixed texts, then joins them
 * in a round trip. The encoded size counts the terminator while the decoded size does not, so
 * callers add one byte themselves when they ask the decoder to terminate. The decoder takes a
 * capacity and keeps what fits.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fills the buffer with '#' first, so a zero in the last place must have been written by the
// encoder. The terminator is then dropped to leave the text alone.
std::string Encode(const std::string& in) {
  std::string out(size_t(Base64_EncodedSize(int64_t(in.size()))), '#');
  Base64_Encode(in.data(), int64_t(in.size()), out.data());
  EXPECT_EQ(out.back(), '\0') << "terminated";
  out.pop_back();
  return out;
}

TEST(Base64Test, Encode) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"", ""},        {"M", "TQ=="},        {"Ma", "TWE="},
                        {"Man", "TWFu"}, {"Many", "TWFueQ=="}, {"\xff\xfe\xfd", "//79"}};
  for (const Case& c : cases) EXPECT_EQ(Encode(c.in), c.out) << c.in;
  EXPECT_EQ(Base64_EncodedSize(0), 1);
  EXPECT_EQ(Base64_EncodedSize(4), 9);
}

TEST(Base64Test, DecodedSize) {
  struct Case {
    const char* text;
    int32_t size;
  };
  // Six bits come from each character and only whole bytes count: "TWF" holds 18 bits and gives 2,
  // "T" holds 6 and gives 0.
  const Case cases[] = {{"", 0},    {"TWFu", 3},     {"TWE=", 2},     {"TQ==", 1},
                        {"TWF", 2}, {"TWFuTWFu", 6}, {"TWFueQ==", 4}, {"T", 0}};
  for (const Case& c : cases) EXPECT_EQ(Base64_DecodedSize(c.text), c.size) << c.text;
  EXPECT_EQ(Base64_DecodedSize(nullptr), 0);
}

TEST(Base64Test, DecodeRespectsCapacityAndTerminator) {
  char out[8];
  memset(out, '#', sizeof out);
  // The terminator is paid for out of the capacity: 3 leaves room for two of the three bytes of
  // "Man".
  EXPECT_EQ(Base64_Decode("TWFu", 3, out, true), 2);
  EXPECT_EQ(std::string(out, 3), std::string("Ma\0", 3));

  memset(out, '#', sizeof out);
  EXPECT_EQ(Base64_Decode("TWFu", 3, out, false), 3);
  EXPECT_EQ(std::string(out, 4), "Man#") << "no terminator";

  memset(out, '#', sizeof out);
  EXPECT_EQ(Base64_Decode("TWFu", 1, out, true), 0);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[1], '#');
  EXPECT_EQ(Base64_Decode("TWFu", 0, out, true), 0);
}

TEST(Base64Test, DecodeStopsAtPaddingOrAForeignCharacter) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  const Case cases[] = {{"TQ==", "M"},      {"TWE=", "Ma"}, {"TWFu\nTWFu", "Man"}, {"TWFu TWFu", "Man"},
                        {"TWFuTQ", "ManM"}, {"TW=Fu", "M"}, {"-TWFu", ""},         {"T", ""}};
  for (const Case& c : cases) {
    char out[16];
    const int32_t n = Base64_Decode(c.text, sizeof out, out, true);
    EXPECT_EQ(std::string(out, size_t(n)), c.bytes) << c.text;
    EXPECT_EQ(out[n], '\0');
  }
}

TEST(Base64Test, RoundTripsEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(char(i));
  // These lengths leave 1, 2, 0 and 1 bytes over after groups of three, so each form of padding
  // occurs.
  for (size_t n : {size_t(1), size_t(2), size_t(255), size_t(256)}) {
    const std::string in = all.substr(0, n);
    const std::string text = Encode(in);
    const int32_t size = Base64_DecodedSize(text.c_str());
    EXPECT_EQ(size, int32_t(n));
    std::vector<char> out(size_t(size) + 1);
    EXPECT_EQ(Base64_Decode(text.c_str(), size + 1, out.data(), true), size);
    EXPECT_EQ(std::string(out.data(), size_t(size)), in);
  }
}

}  // namespace
