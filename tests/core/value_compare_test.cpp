#include "core/value_compare.h"

#include <cmath>
#include <limits>

#include "data/buffer.h"
#include "value_test_buffer.h"
#include "value_test_util.h"

namespace {

using ValueCompare = ValueTest;

constexpr double kEps = 1e-5;
const double kInf = std::numeric_limits<double>::infinity();

struct Case {
  const char* what;
  RValue lhs;
  RValue rhs;
  int expected;
};

TEST_F(ValueCompare, NumbersAndIntegers) {
  const Case cases[] = {
      {"0.1+0.2 vs 0.3", RValue_Real(0.1 + 0.2), RValue_Real(0.3), 0},
      {"1 vs 1.00002", RValue_Real(1), RValue_Real(1.00002), -1},
      {"2 vs 1", RValue_Real(2), RValue_Real(1), 1},
      {"nan vs 1", RValue_Real(std::nan("")), RValue_Real(1), 1},
      {"1 vs nan", RValue_Real(1), RValue_Real(std::nan("")), 1},
      {"inf vs inf", RValue_Real(kInf), RValue_Real(kInf), 0},
      {"-inf vs -inf", RValue_Real(-kInf), RValue_Real(-kInf), 0},
      {"bool true vs 1", RValue_Bool(true), RValue_Real(1), 0},
      {"int32 2^24+1 vs 2^24", RValue_Int32(16777217), RValue_Real(16777216.0), 0},
      {"2^24 vs int32 2^24+1", RValue_Real(16777216.0), RValue_Int32(16777217), 0},
      {"int64 2^24+1 vs 2^24", RValue_Int64(16777217), RValue_Real(16777216.0), 1},
      {"real 3 vs int64 5", RValue_Real(3), RValue_Int64(5), -1},
      {"nan vs int32", RValue_Real(std::nan("")), RValue_Int32(0), 1},
      {"int32 vs nan", RValue_Int32(0), RValue_Real(std::nan("")), 1},
      {"bool 1.9 vs int32 1", RValue_Bool(true), RValue_Int32(1), 0},
      {"int64 3 vs bool 1", RValue_Int64(3), RValue_Bool(true), 1},
      {"int32 vs int32", RValue_Int32(-5), RValue_Int32(7), -1},
      {"int32 vs int64", RValue_Int32(-1), RValue_Int64(-1), 0},
      {"int64 vs int64", RValue_Int64(INT64_MAX), RValue_Int64(1), 1},
      {"int32 wraps", RValue_Int32(INT32_MAX), RValue_Int32(-1), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(RValue_Compare(&c.lhs, &c.rhs, kEps, true), c.expected) << c.what;
}

TEST_F(ValueCompare, TextsAgainstTextsAndNumbers) {
  RValue a = Str("a"), b = Str("b"), empty = Str(""), five = Str("5.000001"), fiveAbc = Str("5abc"),
         abc = Str("abc"), yes = Str("true"), num = Str("12");
  const RValue absent = RValue_OfKind(VALUE_STRING);  // no record
  const Case cases[] = {
      {"a vs b", a, b, -1},
      {"a vs a", a, a, 0},
      {"b vs a", b, a, 1},
      {"absent vs empty", absent, empty, 0},
      {"empty vs absent", empty, absent, 0},
      {"absent vs a", absent, a, 1},
      {"a vs absent", a, absent, 1},
      {"5 vs 5.000001", RValue_Real(5), five, -1},
      {"5 vs 5abc", RValue_Real(5), fiveAbc, 0},
      {"5abc vs 4", fiveAbc, RValue_Real(4), 1},
      {"bool true vs text true", RValue_Bool(true), yes, 0},
      {"text true vs bool false", yes, RValue_Bool(false), 1},
      {"int32 12 vs text 12", RValue_Int32(12), num, 0},
      {"text 12 vs int64 13", num, RValue_Int64(13), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(RValue_Compare(&c.lhs, &c.rhs, kEps, true), c.expected) << c.what;

  EXPECT_EQ(RValue_Compare(&abc, &abc, kEps, true), 0);
  const RValue five0 = RValue_Real(5);
  EXPECT_EQ(RValue_Compare(&five0, &abc, kEps, false), 1);
  EXPECT_EQ(ScriptErrorOf([&] { RValue_Compare(&five0, &abc, kEps, true); }),
            "unable to convert string \"abc\" to float");
  const RValue t = RValue_Bool(true), i = RValue_Int32(1);
  EXPECT_EQ(ScriptErrorOf([&] { RValue_Compare(&abc, &t, kEps, true); }),
            "unable to convert string \"abc\" to bool");
  EXPECT_EQ(ScriptErrorOf([&] { RValue_Compare(&i, &abc, kEps, true); }),
            "unable to convert string \"abc\" to int64");
  {
    SuppressErrors quiet;
    EXPECT_EQ(RValue_Compare(&i, &abc, kEps, true), 1);
  }
  for (RValue* v : {&a, &b, &empty, &five, &fiveAbc, &abc, &yes, &num}) RValue_Release(v);
}

TEST_F(ValueCompare, UndefinedIsUnorderedAgainstNumbers) {
  const RValue zero = RValue_Real(0), undef = RValue_Undefined();
  const int r = RValue_Compare(&zero, &undef, kEps, true);
  EXPECT_EQ(r, -2);
  EXPECT_FALSE(r == -1);           // 0 < undefined
  EXPECT_FALSE(r == 0 || r == 1);  // 0 >= undefined
  EXPECT_TRUE(r != 0);             // 0 != undefined
  EXPECT_EQ(RValue_Compare(&undef, &undef, kEps, true), 0);
  const RValue obj = RValue_Object(nullptr);
  EXPECT_EQ(RValue_Compare(&obj, &undef, kEps, true), -2);
}

TEST_F(ValueCompare, IdentityOfObjectsPointersAndArrays) {
  alignas(16) char storage[32];
  const RValue p1 = RValue_Object(reinterpret_cast<VXObjectBase*>(&storage[0]));
  const RValue p2 = RValue_Object(reinterpret_cast<VXObjectBase*>(&storage[16]));
  EXPECT_EQ(RValue_Compare(&p1, &p1, kEps, true), 0);
  EXPECT_EQ(RValue_Compare(&p1, &p2, kEps, true), 1);  // lower address on the left gives 1
  EXPECT_EQ(RValue_Compare(&p2, &p1, kEps, true), -1);
  const RValue q1 = RValue_Pointer(&storage[0]), q2 = RValue_Pointer(&storage[8]);
  EXPECT_EQ(RValue_Compare(&q1, &q2, kEps, true), 1);

  RValue a = ArrayOf({RValue_Real(1)}), b = ArrayOf({RValue_Real(1)});
  const RValue undef = RValue_Undefined(), one = RValue_Real(1), nullArr = RValue_OfKind(VALUE_ARRAY);
  EXPECT_EQ(RValue_Compare(&a, &a, kEps, true), 0);
  EXPECT_EQ(RValue_Compare(&a, &b, kEps, true), 1);
  EXPECT_EQ(RValue_Compare(&a, &undef, kEps, true), 1);
  EXPECT_EQ(RValue_Compare(&undef, &nullArr, kEps, true), 0);
  EXPECT_EQ(ScriptErrorOf([&] { RValue_Compare(&a, &one, kEps, true); }), "Illegal array use");
  EXPECT_EQ(RValue_Compare(&one, &a, kEps, false), 1);
  RValue_Release(&a);
  RValue_Release(&b);
}

TEST_F(ValueCompare, UnsetSides) {
  RValue s = Str("x");
  const RValue unset = RValue_Unset(), one = RValue_Real(1), nul = RValue_Null();
  EXPECT_EQ(RValue_Compare(&unset, &s, kEps, false), 1);
  EXPECT_EQ(RValue_Compare(&nul, &unset, kEps, false), 1);
  EXPECT_EQ(ScriptErrorOf([&] { RValue_Compare(&unset, &one, kEps, false); }),
            "Cannot compare unset variables");
  EXPECT_EQ(ScriptErrorOf([&] { RValue_Compare(&unset, &unset, kEps, false); }),
            "Cannot compare unset variables");
  {
    SuppressErrors quiet;
    EXPECT_EQ(RValue_Compare(&one, &unset, kEps, false), 0);
    EXPECT_TRUE(quiet.pending());
  }
  RValue_Release(&s);
}

TEST_F(ValueCompare, OtherPairsOrderByTheLeftKind) {
  const RValue real = RValue_Real(1), nul = RValue_Null(), v3 = RValue_OfKind(VALUE_VEC3);
  EXPECT_EQ(RValue_Compare(&real, &nul, kEps, true), -1);
  EXPECT_EQ(RValue_Compare(&nul, &real, kEps, true), 1);
  EXPECT_EQ(RValue_Compare(&v3, &v3, kEps, true), 1);
}

// ---- serial form --------------------------------------------------------------------------------

using ValueSerial = ValueTest;

TEST_F(ValueSerial, NestedArrayBytesAndRoundTrip) {
  RValue ab = Str("ab");
  RValue inner = ArrayOf({RValue_Real(2)});
  RValue outer = ArrayOf({RValue_Real(1), ab, inner});
  MemoryBuffer buf;
  RValue_Serialize(&outer, &buf);

  MemoryBuffer expected;
  expected.PutS32(2);
  expected.PutS32(3);
  expected.PutS32(0);
  expected.PutF64(1.0);
  expected.PutS32(1);
  expected.PutText("ab");
  expected.PutS32(2);
  expected.PutS32(1);
  expected.PutS32(0);
  expected.PutF64(2.0);
  EXPECT_EQ(buf.bytes, expected.bytes);

  RValue back;
  RValue_Deserialize(&back, &buf);
  ASSERT_EQ(back.kind, uint32_t(VALUE_ARRAY));
  EXPECT_EQ(back.arr->owner, nullptr);
  EXPECT_EQ(back.arr->refCount, 1);
  EXPECT_EQ(TextOf(back), "[ 1,\"ab\",[ 2 ] ]");
  for (RValue* v : {&ab, &inner, &outer, &back}) RValue_Release(v);
}

TEST_F(ValueSerial, PayloadsByKindWord) {
  RValue absent = RValue_OfKind(VALUE_STRING);
  const RValue values[] = {RValue_Int32(-9),
                           RValue_Int64(0x123456789LL),
                           RValue_Bool(true),
                           RValue_Pointer(reinterpret_cast<void*>(0xBEEF)),
                           RValue_Undefined(),
                           absent,
                           RValue_OfKind(VALUE_INT32 | 0x02000000u)};
  MemoryBuffer buf;
  for (const RValue& v : values) RValue_Serialize(&v, &buf);
  RValue back[7];
  for (RValue& v : back) RValue_Deserialize(&v, &buf);
  EXPECT_EQ(back[0].kind, uint32_t(VALUE_INT32));
  EXPECT_EQ(back[0].i32, -9);
  EXPECT_EQ(back[1].i64, 0x123456789LL);
  EXPECT_EQ(back[2].kind, uint32_t(VALUE_BOOL));
  EXPECT_EQ(back[2].real, 1.0);
  EXPECT_EQ(back[3].ptr, reinterpret_cast<void*>(0xBEEF));
  EXPECT_EQ(back[4].kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_STREQ(RValue_StringText(&back[5]), "\x04");   // an absent text travels as code 4
  EXPECT_EQ(back[6].kind, VALUE_INT32 | 0x02000000u);  // flagged words carry no payload
  EXPECT_EQ(buf.pos, buf.bytes.size());
  for (RValue& v : back) RValue_Release(&v);
}

TEST_F(ValueSerial, StructTravelsAsItsKindWordAlone) {
  alignas(16) char storage[16];
  const RValue s = RValue_Object(reinterpret_cast<VXObjectBase*>(storage));
  MemoryBuffer buf;
  RValue_Serialize(&s, &buf);
  EXPECT_EQ(buf.bytes.size(), 4u);
  RValue back;
  RValue_Deserialize(&back, &buf);
  EXPECT_EQ(back.kind, uint32_t(VALUE_OBJECT));
  EXPECT_EQ(back.obj, nullptr);
  EXPECT_EQ(TextOf(back), "null");
}

TEST_F(ValueSerial, SelfContainingArrayEnds) {
  RValue a = ArrayOf({RValue_Real(1)});
  RValue_ArraySetElement(&a, &a, nullptr, 1);
  MemoryBuffer buf;
  RValue_Serialize(&a, &buf);
  RValue back;
  RValue_Deserialize(&back, &buf);
  EXPECT_EQ(TextOf(back), "[ 1,[  ] ]");
  RValue_Release(&a);
  RValue_Release(&back);
}

TEST_F(ValueSerial, CorruptLengthReadsOnlyWhatIsThere) {
  MemoryBuffer buf;
  buf.PutS32(2);
  buf.PutS32(0x7FFFFFFF);  // claims two billion elements
  buf.PutS32(0);
  buf.PutF64(5.0);
  RValue back;
  RValue_Deserialize(&back, &buf);
  ASSERT_EQ(back.kind, uint32_t(VALUE_ARRAY));
  EXPECT_LE(back.arr->length, 2);
  EXPECT_EQ(back.arr->elements[0].real, 5.0);
  RValue_Release(&back);
}

// Saved games come from outside: any bytes must read back as some values without harm.
TEST_F(ValueSerial, ArbitraryBytesReadSafely) {
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 300; ++round) {
    MemoryBuffer buf;
    const int n = int(next() % 64);
    for (int i = 0; i < n; ++i) {
      const uint32_t r = next();
      if (r % 3 == 0) {
        buf.PutS32(int32_t(r % 16));  // mostly plausible kind words
      } else if (r % 3 == 1) {
        buf.PutS32(int32_t(r));  // lengths of any size
      } else {
        buf.bytes.push_back(uint8_t(r));
      }
    }
    while (buf.pos < buf.bytes.size()) {
      const size_t before = buf.pos;
      RValue v;
      RValue_Deserialize(&v, &buf);
      // Every read moves on and stays inside the bytes.
      ASSERT_GT(buf.pos, before) << "round " << round;
      ASSERT_LE(buf.pos, buf.bytes.size()) << "round " << round;
      if (v.Kind() != VALUE_UNSET) {
        // Whatever was read is a whole value: it writes and reads back the same.
        const std::string text = TextOf(v);
        MemoryBuffer again;
        RValue_Serialize(&v, &again);
        again.pos = 0;
        RValue w;
        RValue_Deserialize(&w, &again);
        EXPECT_EQ(again.pos, again.bytes.size()) << "round " << round;
        EXPECT_EQ(TextOf(w), text) << "round " << round;
        RValue_Release(&w);
      }
      RValue_Release(&v);
    }
  }
}

TEST_F(ValueSerial, RoundTripThroughTheEngineBuffer) {
  RValue text = Str("h\xc3\xa9llo");
  RValue value = ArrayOf({RValue_Int32(-3), text, RValue_Int64(-1), ArrayOf({RValue_Bool(true)})});
  RValue_Release(&value.arr->elements[3]);  // ArrayOf copied the inner array value
  value.arr->elements[3] = ArrayOf({RValue_Bool(true)});
  BufferObject buffer;
  RValue_Serialize(&value, &buffer);
  buffer.Seek(eSeek_Start, 0);
  RValue back;
  RValue_Deserialize(&back, &buffer);
  EXPECT_EQ(TextOf(back), TextOf(value));
  EXPECT_EQ(back.arr->elements[2].kind, uint32_t(VALUE_INT64));
  EXPECT_EQ(back.arr->elements[2].i64, -1);
  // Past the end the buffer's rule applies: nothing is read and no value is made up.
  RValue more;
  RValue_Deserialize(&more, &buffer);
  EXPECT_NE(more.Kind(), uint32_t(VALUE_STRING));
  RValue_Release(&more);
  for (RValue* v : {&text, &value, &back}) RValue_Release(v);
}

}  // namespace
