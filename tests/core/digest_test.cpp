/*
 * Checks SHA-1 and MD5 against known digests and tests how their contexts may be used. A context
 * is reset, fed in one or more pieces, finished and then turned into hex, in that order. SHA-1
 * also reports misuse through the result of its finish call, which the tests follow across
 * repeated finishes and late additions.
 */
#include "core/digest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Feeds the same text repeat times into one context. A message of a million characters thus needs
// no large string, and the running length is tested across many adds.
std::string Sha1Of(const std::string& s, int repeat = 1) {
  Sha1Context ctx;
  Sha1_Reset(&ctx);
  for (int i = 0; i < repeat; ++i) Sha1_Add(&ctx, s.data(), s.size());
  EXPECT_TRUE(Sha1_Finish(&ctx));
  return Sha1_HexDigest(ctx);
}

std::string Md5Of(const std::string& s, int repeat = 1) {
  Md5Context ctx;
  Md5_Init(&ctx);
  for (int i = 0; i < repeat; ++i) Md5_Update(&ctx, s.data(), s.size());
  Md5_Final(&ctx);
  return Md5_HexDigest(ctx);
}

// One message with both expected digests, the message being input written repeat times. A null md5
// means that only SHA-1 is checked.
struct Vector {
  std::string input;
  int repeat;
  const char* sha1;
  const char* md5;
};

TEST(Digest, StandardVectors) {
  const Vector cases[] = {
      {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d", "900150983cd24fb0d6963f7d28e17f72"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1", "8215ef0796a20bcaaae116d3876c664a"},
      {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f", "7707d6ae4e027c70eea2a935c2296f21"},
      {"0123456701234567012345670123456701234567012345670123456701234567", 10,
       "dea356a2cddd90c7a7ecedc5ebb563934f460452", nullptr},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", 1,
       "50abf5706a150990a08b2c5ea40fa0e585554732", "57edf4a22be3c955ac49da2e2107b67a"},
      {"message digest", 1, "c12252ceda8be8994d5fa0290a47231c1d16aae3", "f96b697d7cb7938d525a2f31aaf161d0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sha1Of(c.input, c.repeat), c.sha1) << c.input.substr(0, 20);
    if (c.md5) {
      EXPECT_EQ(Md5Of(c.input, c.repeat), c.md5) << c.input.substr(0, 20);
    }
  }
}

// 55 bytes pad within one block, 56 need a second; split adds must equal one add.
TEST(Digest, PaddingBoundaryAndSplitAdds) {
  // Blocks have 64 bytes, and padding needs one marker byte and an eight-byte length: 55 + 1 + 8 =
  // 64 just fits, while 56 spills over. 119 and 120 are the same boundary one block later.
  for (size_t n : {55u, 56u, 63u, 64u, 65u, 119u, 120u}) {
    std::string msg(n, 'x');
    Sha1Context a, b;
    Sha1_Reset(&a);
    Sha1_Reset(&b);
    Sha1_Add(&a, msg.data(), n);
    // Adding single bytes forces the context to hold partial blocks between calls.
    for (char ch : msg) Sha1_Add(&b, &ch, 1);
    ASSERT_TRUE(Sha1_Finish(&a));
    ASSERT_TRUE(Sha1_Finish(&b));
    EXPECT_EQ(Sha1_HexDigest(a), Sha1_HexDigest(b)) << n;

    Md5Context m1, m2;
    Md5_Init(&m1);
    Md5_Init(&m2);
    Md5_Update(&m1, msg.data(), n);
    for (char ch : msg) Md5_Update(&m2, &ch, 1);
    Md5_Final(&m1);
    Md5_Final(&m2);
    EXPECT_EQ(Md5_HexDigest(m1), Md5_HexDigest(m2)) << n;
  }
  // Fixed digests are needed as well, because two equal results could both be wrong in the same
  // way.
  EXPECT_EQ(Sha1Of(std::string(55, 'a')), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
  EXPECT_EQ(Sha1Of(std::string(56, 'a')), "c2db330f6083854c99d4b5bfb6e8f29f201be699");
  EXPECT_EQ(Md5Of(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
  EXPECT_EQ(Md5Of(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
}

TEST(Digest, Sha1AddAfterFinishCorrupts) {
  Sha1Context ctx;
  Sha1_Reset(&ctx);
  Sha1_Add(&ctx, "abc", 3);
  ASSERT_TRUE(Sha1_Finish(&ctx));
  EXPECT_TRUE(Sha1_Finish(&ctx));  // a second finish changes nothing
  EXPECT_EQ(Sha1_HexDigest(ctx), "a9993e364706816aba3e25717850c26c9cd0d89d");
  Sha1_Add(&ctx, "d", 0);  // zero length does nothing
  EXPECT_TRUE(Sha1_Finish(&ctx));
  // Real data after a finish puts the context in an error state, which shows up in the result of
  // the next finish. Adding zero bytes above did not cause it.
  Sha1_Add(&ctx, "d", 1);
  EXPECT_FALSE(Sha1_Finish(&ctx));
}

// One context reset after each finish gives each message's own digest.
TEST(Digest, AContextServesManyMessages) {
  Sha1Context sha;
  Md5Context md5;
  // The empty message follows "abc" so that bytes or lengths left over from the earlier message
  // would change its digest. "abc" comes back last to show that the context still starts afresh.
  for (const char* text : {"abc", "", "message digest", "abc"}) {
    Sha1_Reset(&sha);
    Sha1_Add(&sha, text, std::strlen(text));
    ASSERT_TRUE(Sha1_Finish(&sha));
    EXPECT_EQ(Sha1_HexDigest(sha), Sha1Of(text)) << text;
    Md5_Init(&md5);
    Md5_Update(&md5, text, std::strlen(text));
    Md5_Final(&md5);
    EXPECT_EQ(Md5_HexDigest(md5), Md5Of(text)) << text;
  }
  // The loop compares the code with itself, so this known value ties the final result to the
  // standard.
  EXPECT_EQ(Sha1_HexDigest(sha), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

}  // namespace
