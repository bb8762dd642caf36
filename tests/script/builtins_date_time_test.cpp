#include "script/builtins_date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

class DateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Date_GetLocalZone();
    Date_SetLocalZone(false);
  }
  void TearDown() override { Date_SetLocalZone(saved_); }

  static double Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    double v = 0;
    EXPECT_TRUE(Date_Create(y, mo, d, h, mi, s, &v));
    return v;
  }
  bool saved_ = true;
};

TEST_F(DateTest, EpochAndFields) {
  const double epoch = Utc(1970, 1, 1);
  EXPECT_NEAR(epoch, 25569.0000058, 1e-7);
  EXPECT_EQ(Date_GetField(epoch, DATE_YEAR), 1970);
  const double d = Utc(2024, 2, 29, 13, 45, 30);
  EXPECT_EQ(Date_GetField(d, DATE_YEAR), 2024);
  EXPECT_EQ(Date_GetField(d, DATE_MONTH), 2);
  EXPECT_EQ(Date_GetField(d, DATE_DAY), 29);
  EXPECT_EQ(Date_GetField(d, DATE_HOUR), 13);
  EXPECT_EQ(Date_GetField(d, DATE_MINUTE), 45);
  EXPECT_EQ(Date_GetField(d, DATE_SECOND), 30);
  EXPECT_EQ(Date_GetWeekday(d), 4);  // a Thursday
  EXPECT_EQ(Date_DaysInMonthOf(d), 29);
  EXPECT_EQ(Date_DaysInYearOf(d), 366);
  EXPECT_EQ(Date_LeapYearOf(d), 1);
  EXPECT_EQ(Date_GetHourOfYear(d), (31 + 28) * 24 + 13);
  EXPECT_EQ(Date_GetSecondOfYear(d), ((31 + 28) * 1440 + 13 * 60 + 45) * 60 + 30);
}

TEST_F(DateTest, DayOfYearAndWeek) {
  EXPECT_EQ(Date_GetDayOfYear(Utc(2023, 1, 1)), 1);
  EXPECT_EQ(Date_GetDayOfYear(Utc(2024, 12, 31, 23, 59, 59)), 366);
  EXPECT_EQ(Date_GetWeek(Utc(2023, 1, 6)), 0);
  EXPECT_EQ(Date_GetWeek(Utc(2023, 1, 7)), 1);
}

TEST_F(DateTest, IncrementNormalisesInUtc) {
  const double jan31 = Utc(2023, 1, 31, 10);
  const double r = Date_Increment(jan31, DATE_MONTH, 1);
  EXPECT_EQ(Date_GetField(r, DATE_MONTH), 3);
  EXPECT_EQ(Date_GetField(r, DATE_DAY), 3);
  const double leap = Date_Increment(Utc(2024, 1, 31), DATE_MONTH, 1);
  EXPECT_EQ(Date_GetField(leap, DATE_DAY), 2);
  EXPECT_EQ(Date_GetField(Date_Increment(jan31, DATE_MONTH, 13), DATE_YEAR), 2024);
  EXPECT_EQ(Date_GetField(Date_Increment(jan31, DATE_WEEK, 1), DATE_DAY), 7);
  EXPECT_EQ(Date_GetField(Date_Increment(jan31, DATE_HOUR, 14), DATE_DAY), 1);
  EXPECT_EQ(Date_Increment(100.0, DATE_DAY, 1), -1);  // before 1970: cannot be taken apart
  // Back before 1970 is the failed time -1, not the library's negative time.
  EXPECT_DOUBLE_EQ(Date_Increment(jan31, DATE_YEAR, -100), Date_FromSeconds(-1));
  EXPECT_DOUBLE_EQ(Date_Increment(jan31, DATE_YEAR, INT32_MAX), Date_FromSeconds(-1));
}

TEST_F(DateTest, Validity) {
  struct Case {
    int y, mo, d, h, mi, s;
    bool want;
  };
  const Case cases[] = {
      {2000, 2, 29, 23, 59, 59, true}, {1900, 2, 29, 0, 0, 0, false}, {1969, 12, 31, 0, 0, 0, false},
      {2023, 2, 29, 0, 0, 0, false},   {2023, 4, 31, 0, 0, 0, false}, {2023, 13, 1, 0, 0, 0, false},
      {2023, 1, 1, 24, 0, 0, false},   {2023, 1, 1, -1, 0, 0, false}, {2023, 1, 1, 0, 0, 60, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Date_ValidDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s), c.want) << c.y << "-" << c.mo << "-" << c.d;
}

// Pre-1970 times are refused everywhere, even where the C library would take them.
TEST_F(DateTest, Before1970IsRefused) {
  double v = 0;
  EXPECT_FALSE(Date_Create(1969, 12, 31, 0, 0, 0, &v));
  EXPECT_DOUBLE_EQ(v, Date_FromSeconds(-1));
  EXPECT_FALSE(Date_Create(INT32_MIN, INT32_MIN, 1, 0, 0, 0, &v));
  EXPECT_EQ(Date_GetField(1000.0, DATE_YEAR), -1);
  EXPECT_EQ(Date_GetDayOfYear(1000.0), 0);
  EXPECT_EQ(Date_GetWeek(1000.0), -1);
  EXPECT_EQ(Date_DaysInYearOf(1000.0), 365);
  EXPECT_EQ(Date_String(1000.0, DATE_STRING_DATE), "invalid time");
  EXPECT_EQ(Date_String(NAN, DATE_STRING_TIME), "invalid time");
  EXPECT_EQ(Date_GetField(1e30, DATE_YEAR), -1);
  EXPECT_EQ(Date_IsToday(1000.0), 0);
  // Seconds truncate toward zero: less than a second before the epoch is the epoch itself,
  // more than that is refused.
  EXPECT_EQ(Date_GetField(kDateUnixEpoch - 0.5 / 86400, DATE_YEAR), 1970);
  EXPECT_EQ(Date_GetField(kDateUnixEpoch - 1.5 / 86400, DATE_YEAR), -1);
}

// Local midnight of 1 January 1970 east of UTC lies before the epoch: refused like any earlier
// time, while west of UTC the epoch itself reads back as a 1969 local time.
TEST_F(DateTest, LocalZoneAroundTheEpoch) {
  const char* old = std::getenv("TZ");
  const std::string keep = old ? old : "";
  Date_SetLocalZone(true);
  setenv("TZ", "CET-1", 1);
  tzset();
  double v = 0;
  EXPECT_FALSE(Date_Create(1970, 1, 1, 0, 0, 0, &v));
  EXPECT_DOUBLE_EQ(v, Date_FromSeconds(-1));
  EXPECT_TRUE(Date_Create(1970, 1, 1, 1, 0, 0, &v));
  setenv("TZ", "EST5", 1);
  tzset();
  EXPECT_EQ(Date_GetField(Date_FromSeconds(0), DATE_YEAR), 1969);
  EXPECT_EQ(Date_GetField(Date_FromSeconds(0), DATE_HOUR), 19);
  if (old) {
    setenv("TZ", keep.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(DateTest, ComparisonsAndSpans) {
  EXPECT_EQ(Date_CompareDate(int32_t(10.9), int32_t(10.1)), 0);
  EXPECT_EQ(Date_CompareTime(10.9, 11.1), 1);
  EXPECT_EQ(Date_CompareDateTime(NAN, 1), -1);
  EXPECT_EQ(Date_CompareDateTime(2, 1), 1);
  EXPECT_NEAR(Date_Span(100.0, 130.4375, DATE_MONTH), 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(Date_Span(1.0, 1.5, DATE_HOUR), 12.0);
}

TEST_F(DateTest, TodayStringsAndLocalZone) {
  EXPECT_EQ(Date_IsToday(Date_CurrentDateTime()), 1);
  EXPECT_FALSE(Date_String(Utc(2020, 6, 1, 12), DATE_STRING_DATETIME).empty());

  const char* old = std::getenv("TZ");
  std::string keep = old ? old : "";
  setenv("TZ", "EST5", 1);
  tzset();
  Date_SetLocalZone(true);
  double v = 0;
  ASSERT_TRUE(Date_Create(1970, 1, 1, 0, 0, 0, &v));  // midnight in UTC-5 is 05:00 UTC
  EXPECT_NEAR(v, 25569 + 5.0 / 24 + 0.5 / 86400, 1e-9);
  EXPECT_EQ(Date_GetField(v, DATE_HOUR), 0);
  Date_SetLocalZone(false);
  EXPECT_EQ(Date_GetField(v, DATE_HOUR), 5);
  if (old) {
    setenv("TZ", keep.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
