#include "script/code_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

TEST(CodeText, TextToBool) {
  struct {
    const char* text;
    bool ok;
    uint8_t value;
  } cases[] = {{"0.6", true, 1}, {"TRUE", true, 1}, {"0.5", true, 0}, {"False", true, 0}, {"yes", false, 9}};
  for (auto& c : cases) {
    uint8_t out = 9;
    EXPECT_EQ(Text_ToBool(c.text, &out), c.ok) << c.text;
    EXPECT_EQ(out, c.value) << c.text;
  }
}

TEST(CodeText, NumbersSaturateAndReportConsumption) {
  int32_t i = 0;
  EXPECT_TRUE(Text_ToInt32("99999999999", &i));
  EXPECT_EQ(i, INT32_MAX);
  EXPECT_TRUE(Text_ToInt32("-99999999999", &i));
  EXPECT_EQ(i, INT32_MIN);
  EXPECT_TRUE(Text_ToInt32("42abc", &i));
  EXPECT_EQ(i, 42);
  EXPECT_FALSE(Text_ToInt32("abc", &i));
  double d = 1;
  EXPECT_FALSE(Text_ToReal("x", &d));
  EXPECT_EQ(d, 0);
  int64_t l = 0;
  EXPECT_TRUE(Text_ToInt64("-9000000000", &l));
  EXPECT_EQ(l, -9000000000LL);
}

TEST(CodeText, StringsAndRadix) {
  char* c = String_Concat("ab", nullptr);
  EXPECT_STREQ(c, "ab");
  Runtime_Free(c);
  c = String_Concat("ab", "cd");
  EXPECT_STREQ(c, "abcd");
  Runtime_Free(c);
  EXPECT_EQ(String_Concat(nullptr, nullptr), nullptr);
  EXPECT_EQ(String_BoundedLength("abc", 2), 2u);
  EXPECT_EQ(String_BoundedLength("abc", 10), 3u);
  char buf[66];
  Text_FromIntRadix(255, buf, 16);
  EXPECT_STREQ(buf, "ff");
  Text_FromIntRadix(INT64_MIN, buf, 2);
  EXPECT_EQ(std::strlen(buf), 65u);
  Text_FromIntRadix(-5, buf, 10);
  EXPECT_STREQ(buf, "-5");
}

TEST(CodeText, OperandsStayInsideTheCode) {
  uint8_t code[8] = {};
  int32_t seven = 7;
  std::memcpy(code, &seven, 4);
  RValue v{};
  v.flags = 0x55;
  const uint8_t* p = VM_ReadOperand(&v, 2, code, code + 8);
  EXPECT_EQ(p, code + 4);
  EXPECT_EQ(v.kind, uint32_t(VALUE_REAL));
  EXPECT_EQ(v.real, 7);
  EXPECT_EQ(v.flags, 0x55u);                               // only the kind is set
  EXPECT_EQ(VM_ReadOperand(&v, 5, code, code + 8), code);  // 16 bytes do not fit
  EXPECT_EQ(VM_ReadOperand(&v, 9, code, code + 8), code);
  EXPECT_EQ(v.kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(VM_ReadOperand(&v, 42, code, code + 8), code);
}
