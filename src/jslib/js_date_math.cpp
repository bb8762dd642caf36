/*
 * Calendar arithmetic on doubles that count milliseconds or days from the start of 1970, with no
 * time zone. One direction builds a time: JS_MakeDay and JS_MakeTime feed JS_MakeDate, and
 * JS_TimeClip bounds the result. The other takes a time apart, finding the year first, then the
 * day within it, then month and date. Months count from 0 and dates from 1, and the functions
 * share no changing state.
 */
#include "jslib/js_date_math.h"

#include <cmath>

#include "jslib/js_convert.h"

namespace {

const double kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool Finite(double x) {
  return std::isfinite(x);
}

}  // namespace

// The three floors count the leap days between 1970 and y: for 2000 this is 10950 + 7 - 0 + 0 =
// 10957. Flooring keeps it right for years before 1970 too.
double JS_DayFromYear(double y) {
  return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
         std::floor((y - 1601) / 400);
}

double JS_TimeFromYear(double year) {
  return kMsPerDay * JS_DayFromYear(std::floor(year));
}

double JS_YearFromTime(double t) {
  if (!Finite(t)) return JS_LibraryNaN();
  // An estimate, then a year at a time: the same answer as stepping from 1970, in few steps.
  double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
  // Past 2^53 a year step is lost in rounding; the estimate is as near as a double can say.
  if (!(std::fabs(y) < 9007199254740992.0)) return y;
  while (JS_TimeFromYear(y) > t) y -= 1;
  while (JS_TimeFromYear(y + 1) <= t) y += 1;
  // Here t lies from the start of year y up to, but not including, the start of y + 1.
  return y;
}

double JS_DaysInYear(double y) {
  if (std::fmod(y, 4) != 0) return 365;
  if (std::fmod(y, 100) != 0) return 366;
  if (std::fmod(y, 400) != 0) return 365;
  return 366;
}

double JS_DayWithinYear(double t) {
  return std::floor(t / kMsPerDay) - JS_DayFromYear(JS_YearFromTime(t));
}

double JS_MonthFromTime(double t) {
  const double d = JS_DayWithinYear(t);
  const double leap = JS_DaysInYear(JS_YearFromTime(t)) != 365 ? 1 : 0;
  if (d >= 0 && d < 31) return 0;
  if (d >= 31 && d < 59 + leap) return 1;
  const double lower[10] = {59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const double upper[10] = {90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  for (int m = 0; m < 10; ++m)
    if (d >= lower[m] + leap && d < upper[m] + leap) return m + 2;
  // Reached for NaN, which fails every comparison above; JS_DateFromTime then answers NaN.
  return -1;
}

double JS_DateFromTime(double t) {
  const double d = JS_DayWithinYear(t);
  const double leap = JS_DaysInYear(JS_YearFromTime(t)) != 365 ? 1 : 0;
  const double m = JS_MonthFromTime(t);
  if (m == 0) return d + 1;
  if (m == 1) return d - 30;
  const double offset[10] = {58, 89, 119, 150, 180, 211, 242, 272, 303, 333};
  // Each offset is one less than the month's first day. For 1 March of a leap year d is 60, and 60
  // - 58 - 1 gives 1.
  if (m >= 2 && m <= 11) return d - offset[int(m) - 2] - leap;
  return JS_LibraryNaN();
}

double JS_MakeTime(double h, double m, double s, double ms) {
  if (!Finite(h) || !Finite(m) || !Finite(s) || !Finite(ms)) return JS_LibraryNaN();
  return std::floor(h) * kMsPerHour + std::floor(m) * kMsPerMinute + std::floor(s) * kMsPerSecond +
         std::floor(ms);
}

double JS_MakeDay(double year, double month, double date) {
  if (!Finite(year) || !Finite(month) || !Finite(date)) return JS_LibraryNaN();
  const double y = std::floor(year), m = std::floor(month), dt = std::floor(date);
  // Months outside 0 to 11 carry into the year: month 14 of 2015 becomes month 2 of 2016, and
  // month -1 becomes December of the year before.
  const double ym = y + std::floor(m / 12);
  const double mn = m - 12 * std::floor(m / 12);
  // kMonthStart describes a common year, so from March on a leap year needs one more day.
  const double leapExtra = mn >= 2 && JS_DaysInYear(ym) == 366 ? kMsPerDay : 0;
  return std::floor((JS_TimeFromYear(ym) + kMonthStart[int(mn)] * kMsPerDay + leapExtra) / kMsPerDay) + dt - 1;
}

double JS_MakeDate(double day, double time) {
  if (!Finite(day) || !Finite(time)) return JS_LibraryNaN();
  return day * kMsPerDay + time;
}

double JS_TimeClip(double t) {
  if (!Finite(t) || std::fabs(t) > 8.64e15) return JS_LibraryNaN();
  return std::floor(t);
}
