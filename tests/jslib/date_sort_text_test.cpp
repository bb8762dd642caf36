/*
 * Exercises the helpers beneath the script types directly: calendar arithmetic in milliseconds,
 * the sort routine, and the UTF-16 and digit text functions. The date tests are plain TESTs that
 * pass only numbers, while the sorting and text tests run in the library fixture. Sorting takes
 * inclusive bounds and a comparison function, either native or one that calls a script function,
 * and reports failure by status or by letting the script's exception through. Native comparison
 * functions record what happened in file-level counters, which a test must set before it sorts.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/method.h"
#include "jslib/js_date_math.h"
#include "jslib/js_error.h"
#include "jslib/js_sort.h"
#include "jslib/js_text.h"
#include "jslib_fixture.h"

namespace {

// Times are milliseconds from the start of 1970. The start of 2000 is day 30 * 365 + 7 = 10957,
// the 7 being the leap days from 1972 to 1996.
TEST(DateMath, YearsAndDays) {
  EXPECT_EQ(JS_TimeFromYear(1970), 0);
  EXPECT_EQ(JS_TimeFromYear(1971), 365 * kMsPerDay);
  EXPECT_EQ(JS_TimeFromYear(1972), 730 * kMsPerDay);
  EXPECT_EQ(JS_TimeFromYear(1969), -365 * kMsPerDay);
  EXPECT_EQ(JS_TimeFromYear(2000), 10957 * kMsPerDay);
  EXPECT_EQ(JS_YearFromTime(0), 1970);
  // One millisecond before 1970 belongs to 1969, so the division must round down and not toward
  // zero.
  EXPECT_EQ(JS_YearFromTime(-1), 1969);
  // Months count from 0 while days of the month count from 1, so this is 29 February.
  const double feb29 = JS_MakeDate(JS_MakeDay(2000, 1, 29), 0);
  EXPECT_EQ(JS_YearFromTime(feb29), 2000);
  EXPECT_EQ(JS_MonthFromTime(feb29), 1);
  EXPECT_EQ(JS_DateFromTime(feb29), 29);
  const double mar1 = feb29 + kMsPerDay;
  EXPECT_EQ(JS_MonthFromTime(mar1), 2);
  EXPECT_EQ(JS_DateFromTime(mar1), 1);
  EXPECT_EQ(JS_DaysInYear(1900), 365);
  EXPECT_EQ(JS_DaysInYear(2000), 366);
  // Far from 1970 in both directions.
  EXPECT_EQ(JS_YearFromTime(JS_TimeFromYear(-271821)), -271821);
  EXPECT_EQ(JS_YearFromTime(JS_TimeFromYear(275760) - 1), 275759);
}

TEST(DateMath, MakeDayTimeAndClip) {
  // Day 10957 starts the year 2000; 31 days of January and 29 of February lead to 11017. Months
  // outside 0 to 11 carry into the neighbouring year.
  EXPECT_EQ(JS_MakeDay(2000, 2, 1), 11017);
  EXPECT_EQ(JS_MakeDay(2000, 12, 1), JS_MakeDay(2001, 0, 1));
  EXPECT_EQ(JS_MakeDay(2000, -1, 1), JS_MakeDay(1999, 11, 1));
  EXPECT_TRUE(std::isnan(JS_MakeDay(2000, NAN, 1)));
  // Each part is cut to a whole number before it is scaled, so 1.5 hours counts as one hour,
  // 3600000 ms.
  EXPECT_EQ(JS_MakeTime(1.5, 0, 0, 0), 3600000);
  EXPECT_TRUE(std::isnan(JS_MakeTime(INFINITY, 0, 0, 0)));
  EXPECT_TRUE(std::isnan(JS_TimeClip(8.64e15 + 1)));
  EXPECT_EQ(JS_TimeClip(8.64e15), 8.64e15);
  // Clipping also makes the time whole, and it rounds down: -0.5 becomes -1.
  EXPECT_EQ(JS_TimeClip(-0.5), -1);
}

using Sorting = JSLibTest;

std::vector<std::string> Texts(const std::vector<RValue>& v) {
  std::vector<std::string> out;
  for (const RValue& x : v) {
    if (x.Kind() == VALUE_UNDEFINED) {
      out.push_back("undefined");
      continue;
    }
    RValue t;
    JS_ToString(&t, &x);
    out.push_back(JSLibTest::Text(t));
  }
  return out;
}

TEST_F(Sorting, DefaultOrderIsTextWithUndefinedLast) {
  std::vector<RValue> v = {RValue_Real(10), RValue_Undefined(), RValue_Real(9), RValue_Real(1)};
  // The upper bound is the last index, not the count. As text "10" sorts before "9", and undefined
  // goes last without being compared as the word.
  ASSERT_EQ(JS_QuickSort(v.data(), 0, 3, nullptr, JS_SortCompareDefault), 0);
  EXPECT_EQ(Texts(v), (std::vector<std::string>{"1", "10", "9", "undefined"}));
}

int calls = 0;
int32_t Counting(const RValue*, const RValue*, const RValue*) {
  ++calls;
  return 0;
}

TEST_F(Sorting, EmptyAndSingleRangesCallNothing) {
  RValue one = RValue_Real(1);
  calls = 0;
  // With inclusive bounds, 0 to 0 is one element and 0 to -1 is none; neither may reach the
  // comparison.
  EXPECT_EQ(JS_QuickSort(&one, 0, 0, nullptr, Counting), 0);
  EXPECT_EQ(JS_QuickSort(&one, 0, -1, nullptr, Counting), 0);
  EXPECT_EQ(calls, 0);
}

void Half(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  result = RValue_Real(0.5);
}
void Descending(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  // A negative result puts the first argument first: for 3 and 1 it is 1 - 3 = -2, so 3 leads. The
  // arguments are read only when both were passed.
  result = RValue_Real(argc == 2 ? args[1].real - args[0].real : 0);
}
int throwAfter = 0;
void Throws(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  // Counts down on each call, so a start value of 9 lets eight comparisons answer -1 and throws on
  // the ninth.
  if (--throwAfter <= 0) JS_ThrowRangeError("stop");
  result = RValue_Real(-1);
}

TEST_F(Sorting, ScriptComparator) {
  std::vector<RValue> v;
  for (double d : {3, 1, 4, 1, 5, 9, 2, 6}) v.push_back(RValue_Real(d));
  RValue desc = RValue_Object(JS_NewNativeFunction(Descending, 2, false));
  ASSERT_EQ(JS_QuickSort(v.data(), 0, int32_t(v.size()) - 1, &desc, JS_SortCompareScript), 0);
  EXPECT_EQ(Texts(v), (std::vector<std::string>{"9", "6", "5", "4", "3", "2", "1", "1"}));
  // 0.5 truncates to 0: everything is equal, and the comparison is still called.
  RValue half = RValue_Object(JS_NewNativeFunction(Half, 2, false));
  RValue x = RValue_Real(1), y = RValue_Real(2);
  EXPECT_EQ(JS_SortCompareScript(&half, &x, &y), 0);
  RValue notFn = RValue_Real(3);
  // A comparator that cannot be called is reported by the status value kSortFailed, not by an
  // exception.
  EXPECT_EQ(JS_SortCompareScript(&notFn, &x, &y), kSortFailed);
  // A throwing comparison ends the sort wherever it throws.
  RValue thrower = RValue_Object(JS_NewNativeFunction(Throws, 2, false));
  throwAfter = 9;
  EXPECT_EQ(ThrownName([&] { JS_QuickSort(v.data(), 0, int32_t(v.size()) - 1, &thrower, JS_SortCompareScript); }),
            "RangeError");
}

// The input is in exactly the reverse of the wanted order. A quicksort that split off one element
// at a time would nest 20000 calls deep on it.
TEST_F(Sorting, SortedInputOfManyElementsDoesNotRecurseDeeply) {
  std::vector<RValue> v;
  for (int i = 0; i < 20000; ++i) v.push_back(RValue_Real(i));
  RValue desc = RValue_Object(JS_NewNativeFunction(Descending, 2, false));
  ASSERT_EQ(JS_QuickSort(v.data(), 0, int32_t(v.size()) - 1, &desc, JS_SortCompareScript), 0);
  EXPECT_EQ(v.front().real, 19999);
  EXPECT_EQ(v.back().real, 0);
}

using TextUtilities = JSLibTest;

TEST_F(TextUtilities, Utf16Form) {
  const char* text = "A\xC3\xA9\xF0\x9F\x98\x80";  // A, e acute, U+1F600
  C_UTF16String s(text);
  // A and e acute take one unit each and U+1F600 takes two: 0xF600 above 0x10000 splits into
  // 0xD800 + 0x3D and 0xDC00 + 0x200.
  ASSERT_EQ(s.length, 4);
  EXPECT_EQ(s.units[2], 0xD83D);
  EXPECT_EQ(s.units[3], 0xDE00);
  EXPECT_EQ(JS_Utf16UnitAt(text, 3), 0xDE00);
  // An index equal to the length answers 0 rather than failing.
  EXPECT_EQ(JS_Utf16UnitAt(text, 4), 0);
  RValue out;
  s.SubstringToUtf8(&out, 2, 1);  // half a pair: its own three bytes
  EXPECT_EQ(Text(out), "\xED\xA0\xBD");
  // The arguments are a start and a count of units. With both halves in range the pair is joined
  // again into one four-byte sequence.
  s.SubstringToUtf8(&out, 1, 3);
  EXPECT_EQ(Text(out), "\xC3\xA9\xF0\x9F\x98\x80");
  // These are the last code points that fit one, two and three bytes, so an off-by-one in a width
  // limit shows up here.
  C_UTF16String widths("\x7F\xDF\xBF\xEF\xBF\xBF");  // U+007F, U+07FF, U+FFFF
  widths.SubstringToUtf8(&out, 0, 3);
  EXPECT_EQ(Text(out), "\x7F\xDF\xBF\xEF\xBF\xBF");
}

TEST_F(TextUtilities, MatchAtAndDigits) {
  // A match returns the index just after it, 1 + 2 = 3; -1 means no match, also when the text ends
  // too early.
  EXPECT_EQ(JS_MatchAt("xab", 1, "ab"), 3);
  EXPECT_EQ(JS_MatchAt("xab", 2, "ab"), -1);
  // Larger than the 1100-digit limit passed below, which leaves room for the terminator.
  char buf[1280];
  JS_IntegerDigits(255, buf, 16);
  EXPECT_STREQ(buf, "ff");
  JS_IntegerDigits(0, buf, 10);
  EXPECT_STREQ(buf, "0");
  JS_FractionDigits(0.5, buf, 2, 1100);
  EXPECT_STREQ(buf, "1");
  // Only the digits after the point are written, without the point: 0.75 is 3/4, the single digit
  // 3 in radix 4.
  JS_FractionDigits(0.75, buf, 4, 1100);
  EXPECT_STREQ(buf, "3");
  // 0.1 in radix 3 does not end: it stops at the limit, inside the buffer.
  JS_FractionDigits(0.1, buf, 3, 1100);
  EXPECT_LE(std::strlen(buf), 1100u);
}

}  // namespace
