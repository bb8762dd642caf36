// Date values and the date routines behind the date built-ins and the current-time variables.
// A date value is a real counting days since 1899-12-30 00:00 (the Unix epoch is 25569); the
// fraction is the time of day. Dates are taken apart in the local zone or in UTC with the
// reentrant C library calls, so no process-wide state is changed. Times before 1970 are refused,
// whatever the C library would accept, so every platform gives the same answers.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

constexpr double kDateUnixEpoch = 25569.0;

// The zone flag: true for local time (the default), false for UTC.
bool Date_GetLocalZone();
void Date_SetLocalZone(bool local);

double Date_FromSeconds(int64_t t);
// False for NaN, values outside the 64-bit time range and times before 1970.
bool Date_ToSeconds(double d, int64_t* t);
// Takes a date value apart in the zone chosen by local; false when the conversion is refused.
bool Date_Breakdown(double d, bool local, struct tm* out);
// The present moment's fields in the flag's zone.
bool Date_CurrentTime(struct tm* out);
double Date_CurrentDateTime();

bool Date_IsLeapYear(int64_t year);
int Date_DaysInMonth(int64_t year, int month);  // month 1-12
int64_t Date_SecondsIntoYear(int64_t year, int month, int64_t day, int64_t hour, int64_t minute,
                             int64_t second);
bool Date_ValidDate(int32_t day, int32_t month, int32_t year);
bool Date_ValidDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                        int32_t second);

// date_create_datetime: false when the fields give a time before 1970 or none; *d then holds the
// value of the failed time -1.
bool Date_Create(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                 double* d);

enum DateField { DATE_YEAR, DATE_MONTH, DATE_WEEK, DATE_DAY, DATE_HOUR, DATE_MINUTE, DATE_SECOND };
// date_inc_*: always in UTC; -1 when d cannot be taken apart.
double Date_Increment(double d, DateField field, int32_t amount);
// date_get_year .. date_get_weekday (-1 on failure), by field: year, month 1-12, day 1-31, hour,
// minute, second; DATE_WEEK asks for the weekday here.
double Date_GetField(double d, DateField field);
double Date_GetWeekday(double d);
double Date_GetDayOfYear(double d);
double Date_GetWeek(double d);
double Date_GetHourOfYear(double d);
double Date_GetMinuteOfYear(double d);
double Date_GetSecondOfYear(double d);
double Date_DaysInMonthOf(double d);
double Date_DaysInYearOf(double d);
double Date_LeapYearOf(double d);
double Date_IsToday(double d);
double Date_CompareDateTime(double a, double b);
double Date_CompareDate(int32_t a, int32_t b);
double Date_CompareTime(double a, double b);
double Date_Span(double a, double b, DateField unit);
enum DateStringKind { DATE_STRING_DATE, DATE_STRING_TIME, DATE_STRING_DATETIME };
// strftime of "%x", "%X" or "%c" under the user's default locale; "invalid time" on failure.
std::string Date_String(double d, DateStringKind kind);
