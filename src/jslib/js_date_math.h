// Time-value arithmetic of the Date objects: milliseconds since 1970-01-01 UTC on the proleptic
// Gregorian calendar, no leap seconds, NaN for an invalid time. Pure functions of doubles.
#pragma once

constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;

double JS_DayFromYear(double year);
double JS_TimeFromYear(double year);
double JS_YearFromTime(double time);
double JS_DaysInYear(double year);
double JS_DayWithinYear(double time);
double JS_MonthFromTime(double time);
double JS_DateFromTime(double time);
double JS_MakeTime(double hour, double minute, double second, double ms);
double JS_MakeDay(double year, double month, double date);
double JS_MakeDate(double day, double time);
double JS_TimeClip(double time);
