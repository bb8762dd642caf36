// The Date constructor and Date.prototype: construction, Date.now, Date.UTC, Date.parse and
// toISOString work; the other prototype methods raise ReferenceError "unimplemented function".
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/gc.h"
#include "core/method.h"
#include "core/value_ops.h"
#include "jslib/js_convert.h"
#include "jslib/js_date_math.h"
#include "jslib/js_error.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "jslib/js_standard.h"
#include "script/builtins_utf8.h"
#include "script/global_vars.h"

namespace {

// The clock is read through std::time, which usually counts whole seconds, so the milliseconds of
// a current time come out as 000.
double Now() {
  return double(std::time(nullptr)) * 1000.0;
}

// The fallback covers an argument that was not passed; one that was passed, undefined included,
// goes through RValue_ArgReal.
double ArgOr(int argc, RValue* args, int i, double fallback) {
  return i < argc ? RValue_ArgReal(args, i) : fallback;
}

// Two-digit years mean the twentieth century: 99 becomes 1999, while 100 and -1 stay as they are.
// The test y == y is false for NaN, which passes through unchanged.
double FullYear(double y) {
  return y == y && y >= 0 && y <= 99 ? y + 1900 : y;
}

// Expects out to hold nothing, so callers release their result first. The new object stays rooted
// until its time is stored, because adding the member may allocate while nothing else is known to
// hold the object.
void NewDate(RValue* out, double t) {
  JS_NewPlainObject(out);
  VXObjectBase* d = out->obj;
  GCRootScope root(d);
  d->className = kClassDate;
  d->SetPrototype(JS_Roots.datePrototype);
  JS_AddMember(d, "[[PrimitiveValue]]", RValue_Real(t), 0);
}

// Reads exactly n ASCII digits; false (nothing consumed) otherwise.
bool Digits(const char*& p, const char* end, int n, int* value) {
  // Works on a copy of the position, so p and *value change only once all n digits are read.
  // ParseIso relies on this to keep its defaults for fields it cannot read.
  const char* q = p;
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (q >= end) return false;
    const char* at = q;
    const uint32_t c = Utf8_NextCodePoint(q, end);
    if (c < '0' || c > '9') {
      q = at;
      return false;
    }
    v = v * 10 + int(c - '0');
  }
  p = q;
  *value = v;
  return true;
}

// Moves p only on a match, which lets ParseIso test for '+' and then for '-' at the same place.
bool Separator(const char*& p, const char* end, char c) {
  if (p >= end) return false;
  const char* q = p;
  if (Utf8_NextCodePoint(q, end) != uint32_t(uint8_t(c))) return false;
  p = q;
  return true;
}

// Reads a prefix of the form YYYY-MM-DDTHH:MM:SS.mmm with an optional offset and returns
// milliseconds since 1970 in UTC. Reading stops at the first mismatch and the fields not reached
// keep their defaults: "2015-03" gives 1 March 2015, 00:00.
double ParseIso(const std::string& s) {
  const char* p = s.data();
  const char* end = p + s.size();
  int year = 1970, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0, ms = 0;
  int sign = 0, offH = 0, offM = 0;
  // The lambda exists for its early returns: each one ends the reading but still falls through to
  // the calculation below.
  [&] {
    if (!Digits(p, end, 4, &year) || !Separator(p, end, '-')) return;
    if (!Digits(p, end, 2, &month) || !Separator(p, end, '-')) return;
    if (!Digits(p, end, 2, &day) || !Separator(p, end, 'T')) return;
    if (!Digits(p, end, 2, &hours) || !Separator(p, end, ':')) return;
    if (!Digits(p, end, 2, &minutes) || !Separator(p, end, ':')) return;
    if (!Digits(p, end, 2, &seconds) || !Separator(p, end, '.')) return;
    if (!Digits(p, end, 3, &ms)) return;
    if (Separator(p, end, '+'))
      sign = 1;
    else if (Separator(p, end, '-'))
      sign = -1;
    else
      return;
    // A sign without two hour digits after it counts as no offset at all.
    if (!Digits(p, end, 2, &offH)) {
      sign = 0;
      return;
    }
    // The colon is optional, so "+02:00" and "+0200" give the same offset.
    Separator(p, end, ':');
    if (!Digits(p, end, 2, &offM)) offM = 0;
  }();
  // Fields are not range-checked here; JS_MakeDay carries excess months and days over, so month 13
  // becomes January of the next year.
  const double dayValue = JS_MakeDay(year, month - 1, day);
  const double timeValue = JS_MakeTime(hours, minutes, seconds, ms);
  if (!std::isfinite(dayValue) || !std::isfinite(timeValue)) return JS_LibraryNaN();
  // An offset ahead of UTC is subtracted: 12:00 at +02:00 has sign 1 and becomes 10:00 UTC.
  return JS_MakeDate(dayValue, timeValue) - sign * JS_MakeTime(offH, offM, 0, 0);
}

// Shared by the call and construct forms. A single argument is a text to parse or a time value
// taken as it is, without JS_TimeClip; two or more are year, month from 0, day from 1, and then
// the time fields, with no time zone adjustment.
double TimeOfArguments(int argc, RValue* args) {
  if (argc == 0) return Now();
  if (argc == 1) {
    if (args[0].Kind() == VALUE_STRING) return ParseIso(RValue_StringText(&args[0]));
    return RValue_ArgReal(args, 0);
  }
  const double year = FullYear(RValue_ArgReal(args, 0));
  const double month = RValue_ArgReal(args, 1);
  const double day = ArgOr(argc, args, 2, 1);
  const double h = ArgOr(argc, args, 3, 0), m = ArgOr(argc, args, 4, 0), s = ArgOr(argc, args, 5, 0);
  const double ms = ArgOr(argc, args, 6, 0);
  return JS_TimeClip(JS_MakeDate(JS_MakeDay(year, month, day), JS_MakeTime(h, m, s, ms)));
}

void JS_DateConstruct(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  // The arguments are converted before result is released, so an exception thrown by a conversion
  // leaves result as it was.
  const double t = TimeOfArguments(argc, args);
  RValue_Release(&result);
  NewDate(&result, t);
}

void JS_DateCall(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  RValue d;
  NewDate(&d, TimeOfArguments(argc, args));
  // Only the local d refers to this object, and JS_ToString may run script code, so it has to be
  // rooted for the conversion.
  GCRootScope root(d.obj);
  RValue t = RValue_Unset();
  JS_ToString(&t, &d);
  RValue_Release(&result);
  result = t;
}

void F_Now(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  RValue_Release(&result);
  result = RValue_Real(Now());
}

void F_UTC(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  const double year = FullYear(ArgOr(argc, args, 0, 0));
  const double dayValue = JS_MakeDay(year, ArgOr(argc, args, 1, 0), ArgOr(argc, args, 2, 1));
  const double timeValue = JS_MakeTime(ArgOr(argc, args, 3, 0), ArgOr(argc, args, 4, 0), ArgOr(argc, args, 5, 0),
                                       ArgOr(argc, args, 6, 0));
  RValue_Release(&result);
  double t = JS_LibraryNaN();
  if (std::isfinite(dayValue) && std::isfinite(timeValue)) {
    // The same bound and rounding as JS_TimeClip: 8.64e15 ms is 100 million days either side of
    // 1970, both ends included.
    const double v = dayValue * kMsPerDay + timeValue;
    if (std::isfinite(v) && std::fabs(v) <= 8.64e15) t = std::floor(v);
  }
  result = RValue_Real(t);
}

void F_Parse(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  const RValue v = JS_Arg(argc, args, 0);
  // The text is held in a string of its own, so releasing result cannot disturb it before it is
  // parsed.
  const std::string text = RValue_ArgString(&v, 0);
  RValue_Release(&result);
  result = RValue_Real(ParseIso(text));
}

// std::fmod takes the sign of the dividend, so a negative remainder is lifted by b to land in the
// range of a clock field: Modulo(-1, 1000) is 999.
double Modulo(double a, double b) {
  const double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}

void F_ToISOString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  const RValue* p = self != nullptr ? JS_FindOwnCell(self, "[[PrimitiveValue]]") : nullptr;
  // The test is for an own numeric [[PrimitiveValue]], not for the class name. JS_ThrowRangeError
  // must not return, since p is read straight after.
  if (p == nullptr || p->Kind() != VALUE_REAL) JS_ThrowRangeError("NoMessage");
  const double t = p->real;
  // An invalid time has no text, nor has one outside the time-clip bound (whose years no longer fit
  // the fields).
  if (std::isnan(JS_TimeClip(t))) JS_ThrowRangeError("NoMessage");
  // Flooring before each Modulo keeps times before 1970 right: t = -1 gives 999 ms, 59 s, 59 min
  // and 23 h, on 31 December 1969.
  const int ms = int(Modulo(t, 1000));
  const int seconds = int(Modulo(std::floor(t / 1000), 60));
  const int minutes = int(Modulo(std::floor(t / 60000), 60));
  const int hours = int(Modulo(std::floor(t / 3600000), 24));
  const int day = int(JS_DateFromTime(t)), month = int(JS_MonthFromTime(t)) + 1, year = int(JS_YearFromTime(t));
  char buf[1024];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, day, hours, minutes, seconds, ms);
  RValue_Release(&result);
  RValue_InitCString(&result, buf);
}

}  // namespace

void JS_InitDate() {
  RValue pv;
  JS_NewPlainObject(&pv);
  VXObjectBase* proto = pv.obj;
  proto->className = kClassDate;
  // Made a root before the methods are added, as each of them may allocate; NewDate takes its
  // prototype from here.
  JS_SetRoot(&JS_Roots.datePrototype, proto);
  const char* const stubs[] = {
      "toString", "toDateString", "toTimeString", "toLocaleString", "toLocaleDateString", "toLocaleTimeString",
      "valueOf", "getTime", "getFullYear", "getUTCFullYear", "getMonth", "getUTCMonth", "getDate", "getUTCDate",
      "getDay", "getUTCDay", "getHours", "getUTCHours", "getMinutes", "getUTCMinutes", "getSeconds",
      "getUTCSeconds", "getMilliseconds", "getUTCMilliseconds", "getTimezoneOffset", "setTime",
      "setMilliseconds", "setUTCMilliseconds", "setSeconds", "setUTCSeconds", "setMinutes", "setUTCMinutes",
      "setHours", "setUTCHours", "setDate", "setUTCDate", "setMonth", "setUTCMonth", "setFullYear",
      "setUTCFullYear", "toUTCString"};
  static_assert(sizeof(stubs) / sizeof(stubs[0]) == 41);
  for (const char* name : stubs) JS_AddMethod(proto, name, JS_Unimplemented, 0);
  JS_AddMethod(proto, "toISOString", F_ToISOString, 0);
  JS_AddMethod(proto, "toJSON", JS_Unimplemented, 0);
  CScriptRef* ctor = JS_NewNativeFunction(JS_DateCall, 7, true);
  GCRootScope root(ctor);
  // A plain call runs JS_DateCall and yields text, while construction goes through this pointer
  // and yields an object.
  ctor->construct = JS_DateConstruct;
  JS_AddMember(ctor, "now", RValue_Object(JS_NewNativeFunction(F_Now, 0, false)), 0);
  JS_AddMember(ctor, "UTC", RValue_Object(JS_NewNativeFunction(F_UTC, 7, false)), 0);
  JS_AddMember(ctor, "parse", RValue_Object(JS_NewNativeFunction(F_Parse, 0, false)), 0);
  // Constructor and prototype are linked both ways. The link from the rooted prototype also holds
  // ctor after the local root ends, even when there is no GlobalObject to register it with.
  JS_AddMember(proto, "constructor", RValue_Object(ctor), 0);
  JS_SetSlot(ctor, 0, proto, RVF_CONFIGURABLE | RVF_WRITABLE);
  if (GlobalObject != nullptr) GlobalObject->AddRValue("Date", RValue_Object(ctor), 0);
}
