/*
 * Tests the buffer classes directly, without builtins or files: typed reads and writes, alignment,
 * growing, wrapping, seeking, filling and block copies. Values go in through the Write helpers and
 * mostly come back through Val, which releases what it holds. Many cases depend on the position
 * that the previous call left, so the order of the calls is part of the test. The wrap fill is
 * checked against plainWrapFill, a slow walk that serves as the model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/value_ops.h"
#include "data/buffer.h"
#include "data/half.h"

namespace {

RValue Num(double d) {
  return RValue_Real(d);
}

// Starts as undefined so that a test can tell a value that was never written, and releases the
// result at the end of its scope, since a read may have put a string in it.
struct Val {
  RValue v{};
  Val() { v.kind = VALUE_UNDEFINED; }
  ~Val() { RValue_Release(&v); }
};

int Write(BufferObject& b, int type, double d) {
  RValue v = Num(d);
  return b.Write(BufferDataType(type), &v);
}

// The text value is released only after Write has returned, because the buffer reads the
// characters during the call.
int WriteText(BufferObject& b, int type, const char* s) {
  RValue v;
  RValue_InitCString(&v, s);
  int r = b.Write(BufferDataType(type), &v);
  RValue_Release(&v);
  return r;
}

TEST(BufferModel, EffectiveAlignment) {
  struct {
    int requested, effective;
  } cases[] = {{1, 1}, {3, 4}, {300, 512}, {512, 1}, {1024, 1}, {600, 128}, {0, 1}, {8, 8}};
  for (auto c : cases) EXPECT_EQ(Buffer_EffectiveAlignment(c.requested), c.effective) << c.requested;
}

TEST(BufferModel, GrowBufferDoublesUntilTheValueFits) {
  Buffer_Standard b(1, eBuffer_Grow, 1);
  // The size goes 1, 2, 4 for three bytes. The fourth byte is new space and must be zero, and used
  // counts only what was written.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Write(b, eBuffer_U8, 10 + i), 0);
  EXPECT_EQ(b.size, 4);
  EXPECT_EQ(b.data[3], 0);
  EXPECT_EQ(b.used, 3);
  Buffer_Standard empty(0, eBuffer_Grow, 1);
  EXPECT_EQ(Write(empty, eBuffer_F64, 1.5), 0);
  EXPECT_EQ(empty.size, 8);
}

TEST(BufferModel, FixedBufferRefusesWhatDoesNotFit) {
  Buffer_Standard b(3, eBuffer_Fixed, 1);
  // -2 means the value does not fit and -1 an unknown type; neither moves the position. A read
  // past the end returns -1 and also stores the real -3 in its output.
  EXPECT_EQ(Write(b, eBuffer_U32, 7), -2);
  EXPECT_EQ(b.position, 0);
  EXPECT_EQ(b.used, 0);
  EXPECT_EQ(Write(b, 99, 7), -1);
  Val out;
  EXPECT_EQ(b.Read(eBuffer_U32, &out.v), -1);
  EXPECT_EQ(out.v.real, -3);
}

TEST(BufferModel, AlignmentPadsBeforeTypedAccess) {
  Buffer_Standard b(16, eBuffer_Fixed, 4);
  b.data[1] = 0xAB;
  Write(b, eBuffer_U8, 1);
  // The position is 1 after the first byte and is padded to 4, so the value fills bytes 4 to 7.
  Write(b, eBuffer_U32, 2);
  EXPECT_EQ(b.position, 8);
  EXPECT_EQ(b.used, 8);
  EXPECT_EQ(b.data[1], 0xAB);  // the gap keeps its content
  uint32_t v;
  memcpy(&v, b.data + 4, 4);
  EXPECT_EQ(v, 2u);
}

TEST(BufferModel, WrapBufferShiftsTheAlignmentGrid) {
  Buffer_Standard b(6, eBuffer_Wrap, 4);
  Write(b, eBuffer_U32, 0x11223344);
  // The second value starts at 4, puts two bytes at the end and two at the start. The alignment
  // grid goes on counting through the seam: a lap of 6 shifts it by 6 mod 4 = 2, so position 2, 8
  // bytes into the stream, counts as aligned.
  EXPECT_EQ(Write(b, eBuffer_U32, double(0xAABBCCDD)), 0);
  EXPECT_EQ(b.data[4], 0xDD);
  EXPECT_EQ(b.data[5], 0xCC);
  EXPECT_EQ(b.data[0], 0xBB);
  EXPECT_EQ(b.data[1], 0xAA);
  EXPECT_EQ(b.wrapPhase, 2);
  EXPECT_EQ(b.position, 2);
}

TEST(BufferModel, ReadsBackEveryType) {
  Buffer_Standard b(0, eBuffer_Grow, 1);
  Write(b, eBuffer_U8, 255);
  Write(b, eBuffer_S8, -2);
  Write(b, eBuffer_U16, 65535);
  Write(b, eBuffer_S16, -300);
  Write(b, eBuffer_U32, 4294967295.0);
  Write(b, eBuffer_S32, -5);
  Write(b, eBuffer_F16, 1.5);
  Write(b, eBuffer_F32, 0.25);
  Write(b, eBuffer_F64, 0.1);
  Write(b, eBuffer_Bool, 1);
  WriteText(b, eBuffer_String, "hi");
  Write(b, eBuffer_U64, 12345678901.0);
  // Text is stored without a terminator, so it has to come last; a typed value after it would be
  // read as part of the text.
  WriteText(b, eBuffer_Text, "tx");
  b.Seek(eSeek_Start, 0);
  Val v;
  struct {
    int type;
    uint32_t kind;
    double number;
  } expected[] = {{eBuffer_U8, VALUE_INT32, 255},           {eBuffer_S8, VALUE_INT32, -2},
                  {eBuffer_U16, VALUE_INT32, 65535},        {eBuffer_S16, VALUE_INT32, -300},
                  {eBuffer_U32, VALUE_INT64, 4294967295.0}, {eBuffer_S32, VALUE_INT32, -5},
                  {eBuffer_F16, VALUE_REAL, 1.5},           {eBuffer_F32, VALUE_REAL, 0.25},
                  {eBuffer_F64, VALUE_REAL, 0.1},           {eBuffer_Bool, VALUE_INT32, 1}};
  // The reads must follow the order of the writes, as each goes on where the last one stopped. U32
  // comes back as a 64-bit integer because 4294967295 does not fit in 32 signed bits.
  for (auto e : expected) {
    ASSERT_EQ(b.Read(BufferDataType(e.type), &v.v), 0) << e.type;
    EXPECT_EQ(v.v.kind, e.kind) << e.type;
    double got = v.v.kind == VALUE_INT32 ? v.v.i32 : v.v.kind == VALUE_INT64 ? double(v.v.i64) : v.v.real;
    EXPECT_EQ(got, e.number) << e.type;
  }
  ASSERT_EQ(b.Read(eBuffer_String, &v.v), 0);
  EXPECT_STREQ(RValue_StringText(&v.v), "hi");
  ASSERT_EQ(b.Read(eBuffer_U64, &v.v), 0);
  EXPECT_EQ(v.v.i64, 12345678901);
  ASSERT_EQ(b.Read(eBuffer_Text, &v.v), 0);
  EXPECT_STREQ(RValue_StringText(&v.v), "tx");
}

TEST(BufferModel, StringAtLastByteRunsToTheEnd) {
  Buffer_Standard b(4, eBuffer_Fixed, 1);
  memcpy(b.data, "abcd", 4);
  b.Seek(eSeek_Start, 3);
  Val v;
  EXPECT_EQ(b.Read(eBuffer_String, &v.v), 0);
  EXPECT_STREQ(RValue_StringText(&v.v), "d");
  // The string has no terminator, but the position still steps over one: 3 + 1 + 1 = 5, one past
  // the size. The next read has to cope with a position beyond the end.
  EXPECT_EQ(b.position, 5);
  EXPECT_EQ(b.Read(eBuffer_U8, &v.v), -1);
  EXPECT_EQ(v.v.real, -3);
}

TEST(BufferModel, PeekAndPokeLeaveThePosition) {
  Buffer_Standard b(8, eBuffer_Fixed, 1);
  RValue seven = Num(7);
  b.Poke(2, eBuffer_U8, &seven);
  Val v;
  b.Peek(2, eBuffer_Bool, &v.v);
  // Peeking a bool gives the stored byte, 7, and does not reduce it to 0 or 1.
  EXPECT_EQ(v.v.i32, 7);
  b.Poke(7, eBuffer_U32, &seven);  // does not fit
  // The poke at 2 raised used to 3, and the refused one at 7 must not raise it further.
  EXPECT_EQ(b.used, 3);
  Val untouched;
  b.Peek(6, eBuffer_U32, &untouched.v);
  EXPECT_EQ(untouched.v.kind, VALUE_UNDEFINED);
  EXPECT_EQ(b.position, 0);
  Buffer_Standard w(4, eBuffer_Wrap, 1);
  RValue big = Num(double(0x04030201));
  w.Poke(6, eBuffer_U32, &big);  // 6 mod 4 = 2, wraps round
  EXPECT_EQ(w.data[2], 1);
  EXPECT_EQ(w.data[1], 4);
}

// Every typed value written across the end of a wrap buffer reads back the same from there.
TEST(BufferModel, TypedReadsAcrossTheWrapSeam) {
  struct Case {
    int type, bytes;
    double value;
  } cases[] = {{eBuffer_U16, 2, 0xBEEF}, {eBuffer_S16, 2, -12345},      {eBuffer_U32, 4, 4000000000.0},
               {eBuffer_S32, 4, -2000000000}, {eBuffer_F16, 2, -1.5}, {eBuffer_F32, 4, 0.15625},
               {eBuffer_F64, 8, 0.1},         {eBuffer_U64, 8, 1234567890123.0}};
  for (const Case& c : cases) {
    // For 2 bytes this is start 8 alone, for 8 bytes starts 2 to 8. The values are exact in their
    // types, such as 0.15625 as a 32-bit float, so the round trip can be compared for equality.
    for (int start = 9 - c.bytes + 1; start < 9; ++start) {  // every start whose bytes cross the end
      Buffer_Standard w(9, eBuffer_Wrap, 1);
      w.Seek(eSeek_Start, start);
      ASSERT_EQ(Write(w, c.type, c.value), 0) << c.type << " at " << start;
      EXPECT_EQ(w.position, (start + c.bytes) % 9) << c.type << " at " << start;
      w.Seek(eSeek_Start, start);
      Val back;
      ASSERT_EQ(w.Read(BufferDataType(c.type), &back.v), 0) << c.type << " at " << start;
      EXPECT_EQ(RValue_ToReal(&back.v), c.value) << c.type << " at " << start;
      Val peeked;
      w.Peek(start, BufferDataType(c.type), &peeked.v);
      EXPECT_EQ(RValue_ToReal(&peeked.v), c.value) << "peek " << c.type << " at " << start;
    }
  }
}

TEST(BufferModel, Seek) {
  Buffer_Standard b(10, eBuffer_Fixed, 1);
  EXPECT_EQ(b.Seek(eSeek_End, 0), 10);
  // Seeking from the end counts backwards: 10 - 15 is below zero and is held at 0.
  EXPECT_EQ(b.Seek(eSeek_End, 15), 0);
  EXPECT_EQ(b.Seek(eSeek_Start, -3), 0);
  EXPECT_EQ(b.Seek(eSeek_Relative, -3), 0);
  EXPECT_EQ(b.Seek(7, 5), 0);
  Buffer_Standard w(6, eBuffer_Wrap, 4);
  // Moving 8 on in 6 bytes passes the seam once and shifts the grid by 2. Moving back 5 from 2
  // crosses it again, to 3, and must undo the shift.
  EXPECT_EQ(w.Seek(eSeek_Relative, 8), 2);
  EXPECT_EQ(w.wrapPhase, 2);
  EXPECT_EQ(w.Seek(eSeek_Relative, -5), 3);
  EXPECT_EQ(w.wrapPhase, 0);
}

TEST(BufferModel, HugeSeekThenWriteIsRefusedNotOverflowed) {
  Buffer_Standard b(4, eBuffer_Grow, 1);
  b.Seek(eSeek_Start, 0x7FFFFFF0);
  // The write would end at 0x7FFFFFF4, which still fits in int32_t, but doubling from 4 would have
  // to go past 2^30 to 2^31, which does not.
  EXPECT_EQ(Write(b, eBuffer_U32, 1), -2);
  EXPECT_EQ(b.size, 4);
}

TEST(BufferModel, Half) {
  // 65504 is the largest finite half; 65520 lies midway to the next step and becomes infinity.
  // 1.00048828125 is midway between 0x3C00 and 0x3C01 and goes up, so ties are not rounded to
  // even.
  struct {
    float in;
    uint16_t half;
  } cases[] = {{1.0f, 0x3C00},           {65519.0f, 0x7BFF}, {65520.0f, 0x7C00}, {98304.0f, 0x7C00},
               {1.00048828125f, 0x3C01}, {1e-14f, 0},        {-2.0f, 0xC000}};
  for (auto c : cases) EXPECT_EQ(Half_FromFloatValue(c.in), c.half) << c.in;
  EXPECT_EQ(Half_ToFloatValue(0x3C01), 1.0009765625f);
  EXPECT_EQ(Half_ToFloatValue(0x0001), 5.9604644775390625e-08f);
  EXPECT_EQ(Half_ToFloatValue(0xFC00), -INFINITY);
}

TEST(BufferModel, FillPlacesValuesAndGaps) {
  Buffer_Standard b(5, eBuffer_Fixed, 1);
  memset(b.data, 0xEE, 5);
  RValue v = Num(0x0102);
  // A count of -1 fills to the end. Two 16-bit values take four bytes, and the fifth, too small
  // for a third, is zeroed as a gap.
  b.Fill(0, -1, eBuffer_U16, &v, 0, true);
  const uint8_t expected[] = {0x02, 0x01, 0x02, 0x01, 0x00};
  EXPECT_EQ(memcmp(b.data, expected, 5), 0);
  EXPECT_EQ(b.used, 5);
  Buffer_Standard a(8, eBuffer_Fixed, 4);
  RValue one = Num(1);
  // Offset 1 is moved up to the next multiple of 4, so the only value lands at 4; the next place
  // would be 8, outside the buffer.
  a.Fill(1, -1, eBuffer_U8, &one, 0, true);
  const uint8_t aligned[] = {0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(memcmp(a.data, aligned, 8), 0);
}

// The fill of a wrap buffer walked plainly, one placement after another over the whole count:
// a value every step (alignment multiples or the stride) while it fits, gaps between.
std::vector<uint8_t> plainWrapFill(std::vector<uint8_t> bytes, int32_t alignment, int64_t offset,
                                   int64_t count, const std::vector<uint8_t>& value, int32_t stride,
                                   bool zeroGaps) {
  const int64_t size = int64_t(bytes.size());
  // Brings a negative offset into range, for example -4 in 9 bytes to 5. From here on positions
  // run on without wrapping and are reduced only when a byte is stored, so alignment is measured
  // over all laps.
  const int64_t start = ((offset % size) + size) % size, end = start + count;
  const int64_t len = stride > 0 ? std::min<int64_t>(int64_t(value.size()), stride) : int64_t(value.size());
  auto up = [&](int64_t x) { return (x + alignment - 1) / alignment * alignment; };
  int64_t at = stride > 0 ? start : up(start);
  for (int64_t i = start; i < at && i < end; ++i)
    if (zeroGaps) bytes[size_t(i % size)] = 0;
  while (at < end) {
    // A value that would cross the end is not written in part: placeEnd stays at at, nextAt
    // becomes end, and the rest counts as a gap. With size 5, offset 2 and count 11, five 16-bit
    // values end at 12 and the last byte is a gap.
    const int64_t placeEnd = at + len <= end ? at + len : at;
    for (int64_t i = at; i < placeEnd; ++i) bytes[size_t(i % size)] = value[size_t(i - at)];
    const int64_t nextAt = placeEnd == at ? end : (stride > 0 ? at + stride : up(at + len));
    for (int64_t i = placeEnd; i < std::min(nextAt, end); ++i)
      if (zeroGaps) bytes[size_t(i % size)] = 0;
    at = nextAt;
  }
  return bytes;
}

TEST(BufferModel, AFillThatGoesRoundAWrapBufferManyTimesEndsAsTheWholeWalkWould) {
  struct Case {
    int32_t size, alignment, offset, count, type;
    double value;
    int32_t stride;
    bool zeroGaps;
  };
  const Case cases[] = {
      {1, 1, 0, 1000, eBuffer_U8, 7, 0, true},
      {5, 1, 0, 1003, eBuffer_U16, 0x0102, 0, true},
      {6, 4, 1, 997, eBuffer_U8, 9, 0, true},
      {7, 2, 3, 1001, eBuffer_U32, 0x0A0B0C0D, 0, true},
      {7, 2, 3, 1001, eBuffer_U32, 0x0A0B0C0D, 0, false},
      {9, 1, -4, 999, eBuffer_U16, 0x0304, 5, true},
      {8, 8, 2, 640, eBuffer_F64, 1.5, 0, true},
      {5, 1, 2, 11, eBuffer_U16, 0x0506, 0, true},
      {3, 1, 0, 4, eBuffer_U32, 0x01020304, 0, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "size " << k.size << " alignment " << k.alignment << " offset " << k.offset << " count "
                 << k.count << " type " << k.type << " stride " << k.stride << " zero gaps " << k.zeroGaps);
    Buffer_Standard b(k.size, eBuffer_Wrap, k.alignment);
    std::vector<uint8_t> before(size_t(k.size));
    // Gives each byte its own starting value, so that bytes the fill leaves alone show up when
    // zeroGaps is false.
    for (int32_t i = 0; i < k.size; ++i) before[size_t(i)] = uint8_t(0xE0 + i);
    memcpy(b.data, before.data(), before.size());
    RValue v = Num(k.value);
    // Poke encodes the value as the buffer itself would, so the model needs no encoding of its
    // own.
    Buffer_Standard probe(16, eBuffer_Fixed, 1);
    probe.Poke(0, k.type, &v);
    const std::vector<uint8_t> value(probe.data, probe.data + Buffer_DataTypeSize(k.type));
    b.Fill(k.offset, k.count, k.type, &v, k.stride, k.zeroGaps);
    // Passes the alignment the buffer settled on, not the one requested, since those can differ.
    const std::vector<uint8_t> want =
        plainWrapFill(before, b.alignment, k.offset, k.count, value, k.stride, k.zeroGaps);
    EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + k.size), want);
    EXPECT_EQ(b.used, k.size);
  }
  // The stall the skip exists for: a fill of 2^31 - 1 bytes into one byte.
  Buffer_Standard one(1, eBuffer_Wrap, 1);
  RValue v = Num(42);
  one.Fill(0, 0x7FFFFFFF, eBuffer_U8, &v, 0, true);
  EXPECT_EQ(one.data[0], 42);
}

TEST(BufferModel, ResizeBelowPositionResetsIt) {
  Buffer_Standard b(16, eBuffer_Grow, 1);
  for (int i = 0; i < 10; ++i) Write(b, eBuffer_U8, i);
  b.Resize(4);
  // The position was 10, beyond the new size, and goes back to 0 rather than to the new end.
  EXPECT_EQ(b.position, 0);
  EXPECT_EQ(b.used, 4);
  EXPECT_EQ(b.data[3], 3);
}

TEST(BufferModel, CopyInRules) {
  const uint8_t src[] = {1, 2, 3, 4, 5, 6};
  Buffer_Standard fixed(4, eBuffer_Fixed, 1);
  // The result is the end offset in the destination, not the number of bytes: two fit from offset
  // 2, which gives 4. Starting at 4, the size itself, leaves no room and gives -1.
  EXPECT_EQ(Buffer_CopyIn(&fixed, src, 6, 0, -1, 2, false, false, false), 4);
  EXPECT_EQ(fixed.data[2], 1);
  EXPECT_EQ(fixed.data[3], 2);
  EXPECT_EQ(Buffer_CopyIn(&fixed, src, 6, 0, -1, 4, false, false, false), -1);
  Buffer_Standard grow(0, eBuffer_Grow, 1);
  EXPECT_EQ(Buffer_CopyIn(&grow, src, 6, 1, 3, 2, true, false, false), 5);
  EXPECT_EQ(grow.size, 5);
  EXPECT_EQ(grow.data[4], 4);
  Buffer_Standard wrap(4, eBuffer_Wrap, 1);
  // Three bytes from offset 3 land at 3, 0 and 1, so the end offset wraps to (3 + 3) mod 4 = 2.
  EXPECT_EQ(Buffer_CopyIn(&wrap, src, 6, 0, 3, 3, false, true, false), 2);
  EXPECT_EQ(wrap.data[3], 1);
  EXPECT_EQ(wrap.data[0], 2);
  EXPECT_EQ(Buffer_CopyIn(&wrap, nullptr, 6, 0, 3, 0, false, true, false), -1);
}

TEST(BufferModel, FastBufferTakesBytesOnly) {
  Buffer_Fast f(2);
  EXPECT_EQ(Write(f, eBuffer_U16, 1), -4);
  // Only the low byte is kept, so 0x1FF becomes 0xFF. Reading it back gives a real, where a
  // standard buffer gives a 32-bit integer.
  EXPECT_EQ(Write(f, eBuffer_U8, 0x1FF), 0);
  EXPECT_EQ(f.data[0], 0xFF);
  Write(f, eBuffer_U8, 2);
  EXPECT_EQ(Write(f, eBuffer_U8, 3), -2);
  Val v;
  f.Seek(eSeek_Start, 0);
  EXPECT_EQ(f.Read(eBuffer_U8, &v.v), 0);
  EXPECT_EQ(v.v.kind, VALUE_REAL);
  EXPECT_EQ(v.v.real, 255);
}

TEST(BufferModel, BlocksClipOrGrow) {
  const uint8_t bytes[] = {9, 8, 7, 6, 5};
  Buffer_Standard fixed(3, eBuffer_Fixed, 1);
  EXPECT_EQ(fixed.WriteBlock(bytes, 1, 5), 3);
  EXPECT_EQ(fixed.position, 3);
  EXPECT_EQ(fixed.WriteBlock(bytes, 1, 5), 0);
  Buffer_Standard grow(1, eBuffer_Grow, 1);
  EXPECT_EQ(grow.WriteBlock(bytes, 1, 5), 5);
  // A block grows the buffer to just what it needs, 5, and not by doubling to 8.
  EXPECT_EQ(grow.size, 5);
  uint8_t out[8] = {};
  grow.Seek(eSeek_Start, 3);
  // Eight bytes are asked for at position 3 of 5, so only the last two, 6 and 5, are copied.
  EXPECT_EQ(grow.ReadBlock(out, 1, 8), 2);
  EXPECT_EQ(out[1], 5);
}

}  // namespace
