/*
 * Connects the Date_ functions to the script runtime: each routine reads its arguments from args,
 * calls a Date_ function or does a little arithmetic, and leaves the answer in result. Templates
 * produce one routine per field, unit, text kind or wrapped function, because a table row holds a
 * plain function pointer and cannot carry a parameter. Date_BuiltinRows hands out the table of
 * script names, routines and argument counts.
 */
#include "script/builtins_date.h"

#include <cmath>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/builtins_date_time.h"
#include "script/builtins_rows.h"

namespace {

void SetReal(RValue& result, double v) {
  Builtin_SetReal(result, v);
}

template <DateField kField>
VX_BUILTIN(F_DateInc) {
  // Sets up result as a real number holding 0, so that the last line only has to store the value.
  // The numeric routines below follow the same pattern.
  SetReal(result, 0);
  const double d = RValue_ArgReal(args, 0);
  // The amount is an int32, so a fraction of a unit cannot be added.
  const int32_t amount = RValue_ArgInt32(args, 1);
  result.real = Date_Increment(d, kField, amount);
}

template <DateField kField>
VX_BUILTIN(F_DateGet) {
  SetReal(result, 0);
  result.real = Date_GetField(RValue_ArgReal(args, 0), kField);
}

// Wraps a function that takes one date and returns a number. The function is a template argument,
// so each wrapped function gets its own routine.
template <double (*kFn)(double)>
VX_BUILTIN(F_DateOf) {
  SetReal(result, 0);
  result.real = kFn(RValue_ArgReal(args, 0));
}

template <DateField kUnit>
VX_BUILTIN(F_DateSpan) {
  SetReal(result, 0);
  const double a = RValue_ArgReal(args, 0);
  const double b = RValue_ArgReal(args, 1);
  result.real = Date_Span(a, b, kUnit);
}

// Does not start from a real 0 as the others do, because the result is a string.
template <DateStringKind kKind>
VX_BUILTIN(F_DateString) {
  const double d = RValue_ArgReal(args, 0);
  Builtin_SetString(result, Date_String(d, kKind));
}

VX_BUILTIN(F_DateCompareDatetimeFn) {
  SetReal(result, 0);
  const double a = RValue_ArgReal(args, 0);
  const double b = RValue_ArgReal(args, 1);
  result.real = Date_CompareDateTime(a, b);
}

VX_BUILTIN(F_DateCompareDateFn) {
  SetReal(result, 0);
  // Both dates become int32 before the comparison, so Date_CompareDate never sees a time of day.
  // The other two comparisons pass the full doubles on.
  const int32_t a = RValue_ArgInt32(args, 0);
  const int32_t b = RValue_ArgInt32(args, 1);
  result.real = Date_CompareDate(a, b);
}

VX_BUILTIN(F_DateCompareTimeFn) {
  SetReal(result, 0);
  const double a = RValue_ArgReal(args, 0);
  const double b = RValue_ArgReal(args, 1);
  result.real = Date_CompareTime(a, b);
}

// Keeps the whole part of the date: 45000.75 gives 45000 and -1.5 gives -1.
VX_BUILTIN(F_DateDateOf) {
  SetReal(result, 0);
  const double d = RValue_ArgReal(args, 0);
  // Toward zero as int32; NaN and values past the range give 0 rather than undefined behaviour.
  result.real = d > -2147483649.0 && d < 2147483648.0 ? double(int32_t(d)) : 0.0;
}

VX_BUILTIN(F_DateTimeOf) {
  SetReal(result, 0);
  const double d = RValue_ArgReal(args, 0);
  // Keeps the sign of the date: 45000.75 gives 0.75 and -1.25 gives -0.25.
  result.real = d - std::trunc(d);
}

}  // namespace

VX_BUILTIN(F_DateCurrentDatetime) {
  SetReal(result, Date_CurrentDateTime());
}

VX_BUILTIN(F_DateCreateDatetime) {
  SetReal(result, 0);
  int32_t f[6];
  // Reads six arguments without looking at argc, so the count of 6 in the table row has to match.
  for (int i = 0; i < 6; ++i) f[i] = RValue_ArgInt32(args, i);
  double d = 0;
  const bool ok = Date_Create(f[0], f[1], f[2], f[3], f[4], f[5], &d);
  // Stored before the error is raised, so result already holds whatever Date_Create left in d, or
  // 0 if it wrote nothing.
  result.real = d;
  if (!ok) Runtime_FatalError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
}

// Takes the same six numbers as F_DateCreateDatetime, but answers 1 or 0 and raises no error for
// an invalid date.
VX_BUILTIN(F_DateValidDatetime) {
  SetReal(result, 0);
  int32_t f[6];
  for (int i = 0; i < 6; ++i) f[i] = RValue_ArgInt32(args, i);
  result.real = Date_ValidDateTime(f[0], f[1], f[2], f[3], f[4], f[5]) ? 1 : 0;
}

// The templates have internal linkage, so this and the next two routines give one instance of each
// a name that other files can link to.
VX_BUILTIN(F_DateGetYear) {
  F_DateGet<DATE_YEAR>(result, self, other, argc, args);
}
VX_BUILTIN(F_DateIncMonth) {
  F_DateInc<DATE_MONTH>(result, self, other, argc, args);
}
VX_BUILTIN(F_DateDatetimeString) {
  F_DateString<DATE_STRING_DATETIME>(result, self, other, argc, args);
}

VX_BUILTIN(F_DateSetTimezone) {
  SetReal(result, 0);
  // The script value is inverted: 0 turns the local zone on, and any other number turns it off.
  Date_SetLocalZone(RValue_ArgInt32(args, 0) == 0);
}

// Mirrors the inversion in F_DateSetTimezone: after setting 0 it reads 0, and after setting 5 it
// reads 1.
VX_BUILTIN(F_DateGetTimezone) {
  SetReal(result, Date_GetLocalZone() ? 0 : 1);
}

// The rows are static, so the pointer stays valid and must not be freed. count must not be null.
// The number in each row is how many arguments its routine reads, so change both together.
const BuiltinRow* Date_BuiltinRows(int* count) {
  static const BuiltinRow rows[] = {
      {"date_current_datetime", F_DateCurrentDatetime, 0},
      {"date_create_datetime", F_DateCreateDatetime, 6},
      {"date_valid_datetime", F_DateValidDatetime, 6},
      {"date_inc_year", F_DateInc<DATE_YEAR>, 2},
      {"date_inc_month", F_DateInc<DATE_MONTH>, 2},
      {"date_inc_week", F_DateInc<DATE_WEEK>, 2},
      {"date_inc_day", F_DateInc<DATE_DAY>, 2},
      {"date_inc_hour", F_DateInc<DATE_HOUR>, 2},
      {"date_inc_minute", F_DateInc<DATE_MINUTE>, 2},
      {"date_inc_second", F_DateInc<DATE_SECOND>, 2},
      {"date_get_year", F_DateGet<DATE_YEAR>, 1},
      {"date_get_month", F_DateGet<DATE_MONTH>, 1},
      {"date_get_week", F_DateOf<Date_GetWeek>, 1},
      {"date_get_day", F_DateGet<DATE_DAY>, 1},
      {"date_get_hour", F_DateGet<DATE_HOUR>, 1},
      {"date_get_minute", F_DateGet<DATE_MINUTE>, 1},
      {"date_get_second", F_DateGet<DATE_SECOND>, 1},
      {"date_get_weekday", F_DateOf<Date_GetWeekday>, 1},
      {"date_get_day_of_year", F_DateOf<Date_GetDayOfYear>, 1},
      {"date_get_hour_of_year", F_DateOf<Date_GetHourOfYear>, 1},
      {"date_get_minute_of_year", F_DateOf<Date_GetMinuteOfYear>, 1},
      {"date_get_second_of_year", F_DateOf<Date_GetSecondOfYear>, 1},
      {"date_year_span", F_DateSpan<DATE_YEAR>, 2},
      {"date_month_span", F_DateSpan<DATE_MONTH>, 2},
      {"date_week_span", F_DateSpan<DATE_WEEK>, 2},
      {"date_day_span", F_DateSpan<DATE_DAY>, 2},
      {"date_hour_span", F_DateSpan<DATE_HOUR>, 2},
      {"date_minute_span", F_DateSpan<DATE_MINUTE>, 2},
      {"date_second_span", F_DateSpan<DATE_SECOND>, 2},
      {"date_compare_datetime", F_DateCompareDatetimeFn, 2},
      {"date_compare_date", F_DateCompareDateFn, 2},
      {"date_compare_time", F_DateCompareTimeFn, 2},
      {"date_date_of", F_DateDateOf, 1},
      {"date_time_of", F_DateTimeOf, 1},
      {"date_datetime_string", F_DateString<DATE_STRING_DATETIME>, 1},
      {"date_date_string", F_DateString<DATE_STRING_DATE>, 1},
      {"date_time_string", F_DateString<DATE_STRING_TIME>, 1},
      {"date_days_in_month", F_DateOf<Date_DaysInMonthOf>, 1},
      {"date_days_in_year", F_DateOf<Date_DaysInYearOf>, 1},
      {"date_leap_year", F_DateOf<Date_LeapYearOf>, 1},
      {"date_is_today", F_DateOf<Date_IsToday>, 1},
      {"date_set_timezone", F_DateSetTimezone, 1},
      {"date_get_timezone", F_DateGetTimezone, 0},
  };
  *count = int(sizeof rows / sizeof rows[0]);
  return rows;
}
