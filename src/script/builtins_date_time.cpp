/*
 * Turns day-count reals into calendar fields and back, passing through whole Unix seconds and the
 * C library's struct tm. Reading runs from Date_ToSeconds to Date_Breakdown and then to a field or
 * a count worked out from the fields; building fills a struct tm and returns through
 * FieldsToSeconds and Date_FromSeconds. The zone flag is shared by the routines and consulted at
 * each call, so the same value can read differently after it changes. Failures travel as a false
 * return or as -1 seconds, and callers turn them into their own fallback values.
 */
#include "script/builtins_date_time.h"

#include <locale.h>
#include <cmath>

namespace {

bool g_localZone = true;

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The library's inverse conversions, with the one failure value -1 for anything before 1970.
int64_t FieldsToSeconds(struct tm* tm, bool local) {
  // Both calls carry out-of-range fields into the next larger one and rewrite *tm to match. Since
  // negative times are refused as a whole, -1 cannot be confused with a real result.
  const time_t t = local ? mktime(tm) : timegm(tm);
  if (t < 0) return -1;
  return int64_t(t);
}

int64_t Trunc(double v) {
  return int64_t(v);
}

}  // namespace

bool Date_GetLocalZone() {
  return g_localZone;
}
void Date_SetLocalZone(bool local) {
  g_localZone = local;
}

double Date_FromSeconds(int64_t t) {
  // The half second keeps the round trip exact: dividing by 86400 rounds, and without it a value
  // could fall just below its second and truncate to the one before. For t = 10 the way back gives
  // about 10.5, which truncates to 10.
  return (double(t) + 0.5) / 86400.0 + kDateUnixEpoch;
}

bool Date_ToSeconds(double d, int64_t* t) {
  const double s = (d - kDateUnixEpoch) * 86400.0;
  // Outside the int64 range the truncation would be undefined; NaN fails every comparison.
  if (!(s > -9.2e18 && s < 9.2e18)) return false;
  *t = Trunc(s);
  return *t >= 0;
}

bool Date_Breakdown(double d, bool local, struct tm* out) {
  int64_t t;
  if (!Date_ToSeconds(d, &t)) return false;
  const time_t tt = time_t(t);
  return (local ? localtime_r(&tt, out) : gmtime_r(&tt, out)) != nullptr;
}

bool Date_CurrentTime(struct tm* out) {
  const time_t now = time(nullptr);
  if (now < 0) return false;
  return (g_localZone ? localtime_r(&now, out) : gmtime_r(&now, out)) != nullptr;
}

double Date_CurrentDateTime() {
  return Date_FromSeconds(int64_t(time(nullptr)));
}

bool Date_IsLeapYear(int64_t year) {
  // 2024 and 2000 are leap years, 1900 is not.
  return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0);
}

int Date_DaysInMonth(int64_t year, int month) {
  if (month < 1 || month > 12) return 0;
  return month == 2 && Date_IsLeapYear(year) ? 29 : kMonthDays[month - 1];
}

int64_t Date_SecondsIntoYear(int64_t year, int month, int64_t day, int64_t hour, int64_t minute,
                             int64_t second) {
  if (year < 0) return 0;
  int64_t days = 0;
  for (int m = 1; m < month && m <= 12; ++m) days += Date_DaysInMonth(year, m);
  // The day is one-based, hence the -1. For 1 March 2023 at 00:00:00, days is 31 + 28 = 59 and the
  // result 59 * 86400 = 5097600.
  return ((days + day - 1) * 1440 + hour * 60 + minute) * 60 + second;
}

bool Date_ValidDate(int32_t day, int32_t month, int32_t year) {
  return year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= Date_DaysInMonth(year, month);
}

bool Date_ValidDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                        int32_t second) {
  // The unsigned casts turn negative values into huge ones, so one comparison rejects both ends of
  // the range.
  return Date_ValidDate(day, month, year) && uint32_t(hour) <= 23 && uint32_t(minute) <= 59 &&
         uint32_t(second) <= 59;
}

bool Date_Create(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                 double* d) {
  struct tm tm {};
  // Guards the subtractions below, year - 1900 and month - 1, against int overflow.
  if (year < INT32_MIN + 1900 || month == INT32_MIN) {
    *d = Date_FromSeconds(-1);
    return false;
  }
  tm.tm_year = year - 1900 < 0 ? 0 : year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Lets mktime work out for itself whether daylight saving applies at that local time.
  tm.tm_isdst = -1;
  // Fields are carried, not checked: month 13 of 2023 with day 1 gives 1 January 2024. Strict
  // checking is the job of Date_ValidDateTime.
  const int64_t t = FieldsToSeconds(&tm, g_localZone);
  *d = Date_FromSeconds(t);
  return t != -1;
}

double Date_Increment(double d, DateField field, int32_t amount) {
  struct tm tm;
  // Taking apart and rebuilding both in UTC makes a day step exactly 86400 seconds, whatever the
  // zone flag says.
  if (!Date_Breakdown(d, false, &tm)) return -1;
  int* slot = nullptr;
  int64_t add = amount;
  switch (field) {
    case DATE_YEAR:
      slot = &tm.tm_year;
      break;
    case DATE_MONTH:
      slot = &tm.tm_mon;
      break;
    case DATE_WEEK:
      slot = &tm.tm_mday;
      // Done in 64 bits, as seven times a large int32 amount does not fit an int.
      add *= 7;
      break;
    case DATE_DAY:
      slot = &tm.tm_mday;
      break;
    case DATE_HOUR:
      slot = &tm.tm_hour;
      break;
    case DATE_MINUTE:
      slot = &tm.tm_min;
      break;
    case DATE_SECOND:
      slot = &tm.tm_sec;
      break;
  }
  // The chosen field is only added to; the rebuild carries the excess. 31 January 2023 plus one
  // month becomes "31 February" and so 3 March.
  const int64_t v = int64_t(*slot) + add;
  // A field pushed past int would make the library's normalisation overflow; call it a failed
  // conversion, as a date far outside the calendar is.
  if (v > INT32_MAX || v < INT32_MIN) return Date_FromSeconds(-1);
  *slot = int(v);
  tm.tm_isdst = 0;
  return Date_FromSeconds(FieldsToSeconds(&tm, false));
}

double Date_GetField(double d, DateField field) {
  struct tm tm;
  if (!Date_Breakdown(d, g_localZone, &tm)) return -1;
  switch (field) {
    case DATE_YEAR:
      return tm.tm_year + 1900.0;
    case DATE_MONTH:
      return tm.tm_mon + 1;
    case DATE_DAY:
      return tm.tm_mday;
    case DATE_HOUR:
      return tm.tm_hour;
    case DATE_MINUTE:
      return tm.tm_min;
    case DATE_SECOND:
      return tm.tm_sec;
    // The weekday runs from 0 for Sunday to 6 for Saturday.
    case DATE_WEEK:
      return tm.tm_wday;
  }
  return -1;
}

double Date_GetWeekday(double d) {
  return Date_GetField(d, DATE_WEEK);
}

namespace {

// Seconds into the year of d, with an extra day when dayOffset is 1; -1 on failure.
int64_t SecondsIntoYearOf(double d, int dayOffset) {
  struct tm tm;
  if (!Date_Breakdown(d, g_localZone, &tm)) return -1;
  // An offset of 1 makes the day count start at one: on 1 January the whole days come to 1 instead
  // of 0. The hour, minute and second counts pass 0 and start at zero.
  return Date_SecondsIntoYear(tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday + dayOffset, tm.tm_hour,
                              tm.tm_min, tm.tm_sec);
}

}  // namespace

double Date_GetDayOfYear(double d) {
  const int64_t s = SecondsIntoYearOf(d, 1);
  return s < 0 ? 0 : double(s / 86400);
}

double Date_GetWeek(double d) {
  const int64_t s = SecondsIntoYearOf(d, 1);
  // Weeks are counted from 0 in blocks tied to the year, not to weekdays: 6 January gives 6 / 7 =
  // 0, 7 January gives 1.
  return s < 0 ? -1 : double((s / 86400) / 7);
}

double Date_GetHourOfYear(double d) {
  const int64_t s = SecondsIntoYearOf(d, 0);
  return s < 0 ? 0 : double(s / 3600);
}

double Date_GetMinuteOfYear(double d) {
  const int64_t s = SecondsIntoYearOf(d, 0);
  return s < 0 ? 0 : double(s / 60);
}

double Date_GetSecondOfYear(double d) {
  const int64_t s = SecondsIntoYearOf(d, 0);
  return s < 0 ? 0 : double(s);
}

double Date_DaysInMonthOf(double d) {
  struct tm tm;
  if (!Date_Breakdown(d, g_localZone, &tm)) return 0;
  return Date_DaysInMonth(tm.tm_year + 1900LL, tm.tm_mon + 1);
}

double Date_DaysInYearOf(double d) {
  struct tm tm;
  if (!Date_Breakdown(d, g_localZone, &tm)) return 365;
  return Date_IsLeapYear(tm.tm_year + 1900LL) ? 366 : 365;
}

double Date_LeapYearOf(double d) {
  struct tm tm;
  if (!Date_Breakdown(d, g_localZone, &tm)) return 0;
  return Date_IsLeapYear(tm.tm_year + 1900LL) ? 1 : 0;
}

double Date_IsToday(double d) {
  struct tm a, now;
  if (!Date_Breakdown(d, g_localZone, &a) || !Date_CurrentTime(&now)) return 0;
  return a.tm_year == now.tm_year && a.tm_mon == now.tm_mon && a.tm_yday == now.tm_yday ? 1 : 0;
}

double Date_CompareDateTime(double a, double b) {
  // The comparison is exact, with no tolerance for rounding.
  if (a == b) return 0;
  return a > b ? 1 : -1;
}

double Date_CompareDate(int32_t a, int32_t b) {
  if (a == b) return 0;
  return b < a ? 1 : -1;
}

double Date_CompareTime(double a, double b) {
  double ia, ib;
  // Only the fractions are compared, so 1.25 and 2.25, the same hour on different days, give 0.
  return Date_CompareDateTime(std::modf(a, &ia), std::modf(b, &ib));
}

double Date_Span(double a, double b, DateField unit) {
  const double diff = std::fabs(a - b);
  switch (unit) {
    case DATE_SECOND:
      return diff * 86400.0;
    case DATE_MINUTE:
      return diff * 1440.0;
    case DATE_HOUR:
      return diff * 24.0;
    case DATE_DAY:
      return diff;
    case DATE_WEEK:
      return diff * 0.14285714285714285;
    case DATE_MONTH:
      // Months and years are averages from a 365.25-day year: 12 / 365.25 here and 1 / 365.25
      // below.
      return diff * 0.03285420944558522;
    case DATE_YEAR:
      return diff * 0.0027378507871321013;
  }
  return diff;
}

namespace {

// The user's default locale as an object of its own, so strftime_l formats by it while the rest
// of the runtime keeps the "C" locale.
locale_t UserTimeLocale() {
  // Built once per thread on first use; "C" steps in when the user's locale cannot be loaded.
  thread_local locale_t loc = [] {
    locale_t l = newlocale(LC_ALL_MASK, "", locale_t(0));
    if (!l) l = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return l;
  }();
  return loc;
}

}  // namespace

std::string Date_String(double d, DateStringKind kind) {
  struct tm tm;
  if (!Date_Breakdown(d, g_localZone, &tm)) return "invalid time";
  const char* fmt = kind == DATE_STRING_DATE ? "%x" : kind == DATE_STRING_TIME ? "%X" : "%c";
  char buf[1024];
  // strftime_l returns 0 when the text does not fit, which makes the result an empty string.
  const size_t n = strftime_l(buf, sizeof buf, fmt, &tm, UserTimeLocale());
  return std::string(buf, n);
}
