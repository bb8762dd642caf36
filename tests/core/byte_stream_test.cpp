/*
 * Exercises a growable byte buffer with a single read and write position, and the inflating of
 * zlib data held in it. Writes grow the storage and fill unused space with zeros, while reads stop
 * at the capacity and leave missing bytes as zero. Many checks therefore depend on both the
 * position and the capacity, and several tests set the capacity directly to place the end exactly.
 * Texts and inflated streams returned to the caller are released by the caller.
 */
#include "core/byte_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/memory_manager.h"

namespace {

// A stream that frees itself.
struct Stream : ByteStream {
  explicit Stream(int64_t capacity = 0) { Init(capacity); }
  ~Stream() { Free(); }
  // Copies everything up to the capacity, whatever the position, so a comparison with it also
  // checks the capacity.
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(data, data + capacity); }
};

// Copies a text handed out by the stream and releases the original, so a check fits in one
// expression. Null turns into "<null>", which keeps it distinct from an empty text.
std::string TakeText(char* text) {
  std::string s = text ? text : "<null>";
  MemMgr_Free(text);
  return s;
}

TEST(ByteStreamTest, FromHexReadsLeadingPairs) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {{"0aFF10", {0x0A, 0xFF, 0x10}},
                        {"0aZ1", {0x0A}},
                        {"abc", {0xAB}},
                        {"Z1", {}},
                        {"fF", {0xFF}},
                        {"1", {}}};
  for (const Case& c : cases) {
    // Starting with 32 bytes and position 5 shows that decoding sets the capacity to the number of
    // decoded bytes and rewinds. Decoding ends at the first pair that is not complete hex: "0aZ1"
    // gives one byte, and the lone 'c' of "abc" is dropped.
    Stream s(32);
    s.position = 5;
    ASSERT_TRUE(s.FromHex(c.text));
    EXPECT_EQ(s.Bytes(), c.bytes) << c.text;
    EXPECT_EQ(s.position, 0) << c.text;
  }
  Stream s;
  s.WriteInt32(7);
  ASSERT_TRUE(s.FromHex(""));
  EXPECT_EQ(s.Size(), 4) << "an empty text changes nothing";
  EXPECT_EQ(s.Tell(), 4);
}

TEST(ByteStreamTest, ToHexCoversTheBytesBeforeThePosition) {
  Stream s;
  EXPECT_EQ(s.ToHex(), nullptr);
  const uint8_t bytes[] = {0x0A, 0xFF};
  s.Write(bytes, 2);
  EXPECT_EQ(TakeText(s.ToHex()), "0AFF");
  s.Seek(0, 0);
  EXPECT_EQ(s.ToHex(), nullptr);
  // A position past the end shows only the bytes that exist.
  s.Seek(10, 0);
  // Each byte gives two digits, and the four of "0AFF" are already counted. The rest of the
  // storage must be zeros, however much the stream has allocated.
  EXPECT_EQ(TakeText(s.ToHex()), "0AFF" + std::string(s.Size() * 2 - 4, '0'));
}

TEST(ByteStreamTest, StringsAreCountedBytes) {
  Stream s;
  ASSERT_TRUE(s.WriteString("abc"));
  // A four-byte count and three characters, with no terminator stored.
  ASSERT_EQ(s.Tell(), 7);
  EXPECT_EQ(std::vector<uint8_t>(s.data, s.data + 7), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c'}));
  ASSERT_TRUE(s.WriteString(nullptr));
  ASSERT_TRUE(s.WriteString(""));
  s.Seek(0, 0);
  EXPECT_EQ(TakeText(s.ReadString()), "abc");
  EXPECT_EQ(s.ReadString(), nullptr) << "count 0";
  EXPECT_EQ(s.ReadString(), nullptr);
  // Null and empty texts are both stored as a bare zero count, so the end is 7 + 4 + 4 = 15, and
  // both read back as null.
  EXPECT_EQ(s.Tell(), 15);
}

TEST(ByteStreamTest, CorruptStringCountsStayInsideTheStream) {
  // A count far beyond the stream takes what remains; a negative count gives nothing.
  Stream s;
  s.WriteInt32(0x7FFFFFFF);
  s.Write("xy", 2);
  const int32_t size = s.Size();
  s.Seek(0, 0);
  // The text takes all the bytes after the count, including zeros left by growth. Going through
  // c_str() cuts the expected value at the first zero, as TakeText does with the actual one.
  EXPECT_EQ(TakeText(s.ReadString()), std::string("xy") + std::string(size_t(size - 6), '\0').c_str());
  EXPECT_EQ(s.position, s.capacity);

  Stream n;
  n.WriteInt32(-5);
  n.Write("abcdef", 6);
  n.Seek(0, 0);
  EXPECT_EQ(n.ReadString(), nullptr);

  // Only two bytes of the count remain: they are the low bytes, the rest zero.
  Stream t;
  const uint8_t bytes[] = {9, 9, 2, 0};
  t.Write(bytes, 4);
  // Puts the end right after the fourth byte, so that a read from position 2 finds just the bytes
  // 2 and 0 of a count.
  t.capacity = 4;
  t.Seek(2, 0);
  char* empty = t.ReadString();
  ASSERT_NE(empty, nullptr) << "count 2 with nothing left: an empty text";
  EXPECT_EQ(TakeText(empty), "");
  EXPECT_EQ(t.position, 4);
}

TEST(ByteStreamTest, NumbersAreLittleEndian) {
  Stream s;
  s.WriteInt32(0x11223344);
  s.WriteInt64(-2);
  s.WriteReal(1.5);
  // The values lie back to back without padding: the 32-bit number in bytes 0 to 3, the 64-bit one
  // in 4 to 11 and the real in 12 to 19. The highest byte of each comes last.
  EXPECT_EQ(s.data[0], 0x44);
  EXPECT_EQ(s.data[3], 0x11);
  EXPECT_EQ(s.data[4], 0xFE);
  EXPECT_EQ(s.data[11], 0xFF);
  EXPECT_EQ(s.data[19], 0x3F);  // 1.5 = 0x3FF8000000000000
  EXPECT_EQ(s.data[18], 0xF8);
  s.Seek(0, 0);
  EXPECT_EQ(s.ReadInt32(), 0x11223344);
  EXPECT_EQ(s.ReadInt64(), -2);
  EXPECT_EQ(s.ReadReal(), 1.5);
}

TEST(ByteStreamTest, ReadsNeverPassTheEnd) {
  Stream s(6);
  for (int i = 0; i < 6; ++i) s.data[i] = uint8_t(i + 1);

  s.Seek(6, 0);
  EXPECT_EQ(s.ReadInt32(), 0);
  EXPECT_EQ(s.Tell(), 6) << "at the capacity nothing moves";
  EXPECT_EQ(s.ReadInt64(), 0);
  EXPECT_EQ(s.ReadReal(), 0.0);

  s.Seek(4, 0);
  // Bytes 4 and 5 hold 5 and 6. They become the low bytes of the result, and the position moves by
  // the two bytes read, not by four.
  EXPECT_EQ(s.ReadInt32(), 0x0605) << "the bytes that remain, the rest zero";
  EXPECT_EQ(s.Tell(), 6);
  s.Seek(2, 0);
  EXPECT_EQ(s.ReadInt64(), 0x06050403);
  EXPECT_EQ(s.Tell(), 6);

  uint8_t out[16] = {};
  s.Seek(3, 0);
  EXPECT_EQ(s.Read(out, 16), 3);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(s.Read(out, 16), 0);
  s.Seek(0, 0);
  EXPECT_EQ(s.Read(nullptr, 4), 0);
  EXPECT_EQ(s.Read(out, -1), 0);
  EXPECT_EQ(s.Tell(), 0);

  // A position past the end is legal. Reads there give nothing and must not pull the position back
  // to the capacity.
  s.Seek(100, 0);
  EXPECT_EQ(s.ReadInt32(), 0);
  EXPECT_EQ(s.Read(out, 4), 0);
  EXPECT_EQ(s.Tell(), 100);
}

TEST(ByteStreamTest, SeekNeverGoesBeforeTheStart) {
  Stream s(10);
  struct Case {
    int32_t offset;
    int origin;
    int32_t expected;
  };
  // The cases share one stream and must run in this order, because origin 1 counts from where the
  // previous case ended: 4 + 3 = 7. Origin 2 counts from the capacity, so -2 gives 8 and 20 gives
  // 30. Results below zero become 0, and the unknown origin 7 leaves the position at 30.
  const Case cases[] = {{4, 0, 4}, {3, 1, 7},   {-2, 2, 8},  {-100, 1, 0}, {-3, 0, 0},
                        {5, 0, 5}, {-11, 2, 0}, {20, 2, 30}, {1, 7, 30}};
  for (const Case& c : cases) {
    EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected) << c.offset << " from " << c.origin;
    EXPECT_EQ(s.Tell(), c.expected);
  }
}

TEST(ByteStreamTest, GrowthDoublesOrTakesWhatIsNeededAndZeroFills) {
  Stream s(8);
  s.Seek(4, 0);
  const std::vector<uint8_t> ten(10, 0xEE);
  // Writing 10 bytes at position 4 needs 14, and doubling 8 gives 16, which leaves bytes 14 and 15
  // as zeros. The later write needs 100, more than twice 16, so the capacity becomes exactly 100.
  EXPECT_EQ(s.Write(ten.data(), 10), 10);
  EXPECT_EQ(s.Size(), 16);
  EXPECT_EQ(s.data[14], 0);
  EXPECT_EQ(s.data[15], 0);
  s.Seek(0, 0);
  const std::vector<uint8_t> hundred(100, 1);
  EXPECT_EQ(s.Write(hundred.data(), 100), 100);
  EXPECT_EQ(s.Size(), 100);

  EXPECT_EQ(s.Write(nullptr, 4), 0);
  EXPECT_EQ(s.Write(ten.data(), 0), 0);
  EXPECT_EQ(s.Write(ten.data(), -3), 0);

  // A write past the end leaves zeros in the gap.
  Stream g;
  g.Seek(5, 0);
  g.WriteInt32(-1);
  EXPECT_EQ(g.Size(), 9);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(g.data[i], 0);
}

// A view borrows the caller's bytes until an operation needs more room than they offer. The plain
// type is used here with InitView, so each test stream has to be freed by hand.
TEST(ByteStreamTest, AViewIsCopiedBeforeItGrows) {
  uint8_t owner[4] = {1, 2, 3, 4};
  ByteStream v;
  v.InitView(owner, 4);
  EXPECT_EQ(v.ReadInt32(), 0x04030201);
  // The read before it moved the position to 4, the end of the view, so these four bytes cannot
  // fit in the borrowed storage.
  v.WriteInt32(0x55);  // needs room: the stream takes its own storage
  EXPECT_FALSE(v.external);
  EXPECT_NE(v.data, owner);
  EXPECT_EQ(v.data[0], 1);
  EXPECT_EQ(v.data[4], 0x55);
  EXPECT_EQ(owner[3], 4) << "the owner's bytes are untouched";
  v.Free();

  ByteStream w;
  w.InitView(owner, 4);
  // Five decoded bytes do not fit in the four borrowed ones. The owner's first byte must stay 1
  // and not become AA.
  ASSERT_TRUE(w.FromHex("AABBCCDDEE"));
  EXPECT_FALSE(w.external);
  EXPECT_EQ(owner[0], 1);
  w.Free();
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& in) {
  // The size goes in as the room available and comes back as the length used, hence the resize
  // after the call.
  uLongf size = compressBound(uLong(in.size()));
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress(out.data(), &size, in.data(), uLong(in.size())), Z_OK);
  out.resize(size);
  return out;
}

// Repeatable data from a fixed seed. The values stay between 0 and 75, because the random part is
// at most 12 and the ramp at most 63.
std::vector<uint8_t> Sample(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 7;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = uint8_t((x >> 16) % 13 + (i % 64));  // compressible, not trivial
  }
  return v;
}

TEST(ZDecompressStreamTest, InflatesALengthPrefixedSection) {
  const std::vector<uint8_t> plain = Sample(200000);  // many 16 KB chunks each way
  const std::vector<uint8_t> packed = Compress(plain);
  Stream src;
  src.WriteInt32(12345);
  src.WriteInt32(int32_t(packed.size()));
  src.Write(packed.data(), int64_t(packed.size()));
  src.WriteInt32(99);  // what follows the section
  // Skips the first number, so the section begins at its length field in the middle of a stream
  // rather than at the start.
  src.Seek(4, 0);
  ByteStream* out = ZDecompressStream(&src);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Tell(), 0);
  // The result may have spare capacity beyond the inflated data, so only the first plain.size()
  // bytes are compared.
  ASSERT_GE(out->capacity, int64_t(plain.size()));
  EXPECT_EQ(std::vector<uint8_t>(out->data, out->data + plain.size()), plain);
  EXPECT_EQ(src.ReadInt32(), 99) << "the source is left just past the section";
  ZDecompressStream_Free(out);
}

TEST(ZDecompressStreamTest, AtTheEndTheWholeSourceIsTheSection) {
  const std::vector<uint8_t> plain = Sample(5000);
  const std::vector<uint8_t> packed = Compress(plain);
  Stream src;
  src.Write(packed.data(), int64_t(packed.size()));
  // Makes the position equal to the capacity. In that state no length field is read and the source
  // is taken as compressed data from its first byte.
  src.capacity = int64_t(packed.size());
  ASSERT_EQ(src.position, src.capacity);
  ByteStream* out = ZDecompressStream(&src);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(out->data, out->data + plain.size()), plain);
  EXPECT_EQ(src.position, src.capacity);
  ZDecompressStream_Free(out);
}

TEST(ZDecompressStreamTest, BadSectionsGiveNull) {
  const std::vector<uint8_t> packed = Compress(Sample(50000));
  // Builds a source from a length field and a body, with the end placed right after the body, and
  // tells whether inflating gave a stream. The stated length may differ from the real one on
  // purpose.
  auto run = [](const std::vector<uint8_t>& body, int32_t length) {
    Stream src;
    src.WriteInt32(length);
    src.Write(body.data(), int64_t(body.size()));
    src.capacity = src.position;
    src.Seek(0, 0);
    ByteStream* out = ZDecompressStream(&src);
    EXPECT_LE(src.position, src.capacity);
    const bool ok = out != nullptr;
    ZDecompressStream_Free(out);
    return ok;
  };
  EXPECT_TRUE(run(packed, int32_t(packed.size())));
  std::vector<uint8_t> truncated(packed.begin(), packed.begin() + long(packed.size() / 2));
  EXPECT_FALSE(run(truncated, int32_t(truncated.size())));
  EXPECT_FALSE(run(truncated, int32_t(packed.size()))) << "a length past the end reads only what is there";
  std::vector<uint8_t> corrupt = packed;
  // Damages the first byte of the zlib header, so the data is refused before any of it is
  // inflated.
  corrupt[0] ^= 0xFF;
  EXPECT_FALSE(run(corrupt, int32_t(corrupt.size())));
  EXPECT_FALSE(run(packed, -7));

  // Data that needs a preset dictionary.
  z_stream zs{};
  ASSERT_EQ(deflateInit(&zs, 6), Z_OK);
  const char dict[] = "dictionary";
  // The dictionary has to be set after deflateInit and before the first deflate call. The zlib
  // header then says that one is needed, and inflate cannot go on without it.
  deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dict), sizeof dict);
  std::vector<uint8_t> in(1000, 'd'), out(2000);
  zs.next_in = in.data();
  zs.avail_in = uInt(in.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  EXPECT_FALSE(run(out, int32_t(out.size())));
}

TEST(ZDecompressStreamTest, AnOutOfMemoryErrorIsRaisedOutsideZlib) {
  const std::vector<uint8_t> packed = Compress(Sample(1000));
  Stream src;
  src.Write(packed.data(), int64_t(packed.size()));
  src.capacity = src.position;
  const MemMgr_OutOfMemoryFn old = MemMgr_GetOutOfMemoryCallback();
  // The callback reports by throwing. A C++ exception should not unwind through zlib's C frames,
  // so the error has to be raised once zlib has returned.
  MemMgr_SetOutOfMemoryCallback([](const char* text, int) { throw std::runtime_error(text); });
  MemMgr_SetHeapFailureCountdown(0, 4000);  // zlib's state and window
  EXPECT_THROW(ZDecompressStream(&src), std::runtime_error);
  MemMgr_SetHeapFailureCountdown(-1);
  MemMgr_SetOutOfMemoryCallback(old);
  // And afterwards it works.
  src.Seek(0, 2);
  ByteStream* out = ZDecompressStream(&src);
  EXPECT_NE(out, nullptr);
  ZDecompressStream_Free(out);
}

}  // namespace
