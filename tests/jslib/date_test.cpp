/*
 * Tests the script Date type from the outside, by calling its constructor and methods as a script
 * would. The fixture builds dates from numbers, calls methods by name and reads the stored time
 * straight from the object's cell. Most expectations compare that time, or its ISO text, with a
 * date built another way. The last test covers times too large to have a text, which are still
 * stored as given.
 */
#include <cmath>
#include <string>
#include <vector>

#include "core/method.h"
#include "jslib/js_date_math.h"
#include "jslib_fixture.h"

namespace {

struct Dates : JSLibTest {
  VXObjectBase* Ctor() { return GlobalObject->FindMember("Date")->obj; }
  // Runs the constructor with the arguments as passed. The guard is declared before the call so
  // that it is also in scope when the constructor throws.
  VXObjectBase* MakeFrom(std::vector<RValue> args) {
    RValue r = RValue_Undefined();
    ReleaseAll guard{args};
    static_cast<CScriptRef*>(Ctor())->construct(r, Ctor(), nullptr, int(args.size()), args.data());
    return r.obj;
  }
  VXObjectBase* Make(std::vector<double> args) {
    std::vector<RValue> v;
    for (double d : args) v.push_back(RValue_Real(d));
    return MakeFrom(v);
  }
  // The method is looked up on holder but runs with self as its object, so a method can be
  // borrowed from elsewhere.
  RValue Call(VXObjectBase* holder, VXObjectBase* self, const char* method, std::vector<RValue> args = {}) {
    RValue f;
    JS_Get(holder, &f, method);
    EXPECT_TRUE(JS_IsCallableValue(&f)) << method;
    RValue r = RValue_Undefined();
    ReleaseAll guard{args};
    JS_CallMethod(self, self, &r, f.obj, int(args.size()), args.data());
    return r;
  }
  std::string Iso(VXObjectBase* d) { return Text(Call(d, d, "toISOString")); }
  // Reads the internal cell because getTime is one of the methods that only raise an error.
  double Time(VXObjectBase* d) { return JS_FindOwnCell(d, "[[PrimitiveValue]]")->real; }
  double Parse(const char* text) { return Call(Ctor(), Ctor(), "parse", {Str(text)}).real; }
  double Utc(std::vector<double> args) {
    std::vector<RValue> v;
    for (double d : args) v.push_back(RValue_Real(d));
    return Call(Ctor(), Ctor(), "UTC", v).real;
  }
};

TEST_F(Dates, ConstructionAndIsoText) {
  EXPECT_EQ(Iso(Make({2000, 0, 1})), "2000-01-01T00:00:00.000Z");
  // Years from 0 to 99 would mean the 1900s, so 99 is 1999, while 100 is taken literally and
  // padded to "0100".
  EXPECT_EQ(Iso(Make({99, 11, 31})).substr(0, 4), "1999");
  EXPECT_EQ(Iso(Make({100, 0})).substr(0, 4), "0100");
  EXPECT_EQ(Iso(Make(std::vector<double>{0.0})), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(Iso(Make(std::vector<double>{-1.0})), "1969-12-31T23:59:59.999Z");
  // A single number is stored untouched, fraction included. As a separate millisecond part the
  // same 1.5 is cut to 1.
  EXPECT_EQ(Time(Make(std::vector<double>{1.5})), 1.5);
  EXPECT_EQ(Time(Make({2000, 0, 1, 0, 0, 0, 1.5})), Time(Make({2000, 0, 1})) + 1);
  // Without arguments the date is the current time, in whole seconds.
  EXPECT_EQ(std::fmod(Time(Make(std::vector<double>{})), 1000), 0);
  EXPECT_EQ(Iso(Make({2000, 12, 1})), "2001-01-01T00:00:00.000Z");
}

TEST_F(Dates, UtcParseAndNow) {
  EXPECT_EQ(Utc({2000, 0}), Time(Make({2000, 0})));
  EXPECT_EQ(Utc({}), JS_MakeDate(JS_MakeDay(1900, 0, 1), 0));
  EXPECT_EQ(Parse("2000-01-01"), Time(Make({2000, 0, 1})));
  EXPECT_EQ(Parse("2000-01-01T12:30:15.250Z"), Time(Make({2000, 0, 1, 12, 30, 15, 250})));
  // The offset is subtracted: one o'clock at +01:00 is midnight UTC. Below, text that is no date
  // is expected to give 0.
  EXPECT_EQ(Parse("2000-01-01T01:00:00.000+01:00"), Time(Make({2000, 0, 1})));
  EXPECT_EQ(Parse("2000-01-01T12"), Time(Make({2000, 0, 1, 12})));
  EXPECT_EQ(Parse("hello"), 0);
  // Writing a time and parsing it back must lose nothing. 253402300799999 is the last millisecond
  // of year 9999, the final one with a four-digit year.
  for (double t : {0.0, 946684800123.0, 253402300799999.0, 1234567890.0}) {
    VXObjectBase* d = Make(std::vector<double>{t});
    EXPECT_EQ(Parse(Iso(d).c_str()), t) << Iso(d);
  }
  EXPECT_EQ(std::fmod(Call(Ctor(), Ctor(), "now").real, 1000), 0);
}

TEST_F(Dates, StubsAndErrors) {
  VXObjectBase* d = Make(std::vector<double>{0.0});
  // The method exists and is callable, but calling it raises the error; calling Date without
  // constructing does the same.
  EXPECT_EQ(ThrownName([&] { Call(d, d, "getTime"); }), "ReferenceError");
  EXPECT_EQ(ThrownName([&] {
              RValue r = RValue_Undefined();
              JS_CallMethod(nullptr, nullptr, &r, Ctor(), 0, nullptr);
            }),
            "ReferenceError");
  EXPECT_EQ(ThrownName([&] { Call(JS_Roots.datePrototype, JS_Roots.datePrototype, "toISOString"); }), "RangeError");
  // A NaN month makes the whole time NaN. The date can still be built, and only asking for its
  // text fails.
  VXObjectBase* invalid = Make({2000, std::nan("")});
  EXPECT_EQ(ThrownName([&] { Iso(invalid); }), "RangeError");
}

TEST_F(Dates, TimesBeyondTheClipBound) {
  // The bound itself still has a text; past it there is none, however far.
  EXPECT_EQ(Iso(Make(std::vector<double>{8.64e15})), "275760-09-13T00:00:00.000Z");
  EXPECT_EQ(Iso(Make(std::vector<double>{-8.64e15})), "-271821-04-20T00:00:00.000Z");
  for (double t : {8.64e15 + 1, -8.64e15 - 1, 1e20, -1e20, 1e30, 1.7e308}) {
    VXObjectBase* d = Make(std::vector<double>{t});
    EXPECT_EQ(Time(d), t);
    EXPECT_EQ(ThrownName([&] { Iso(d); }), "RangeError") << t;
  }
  // The year of a huge time is found without stepping past what a double can count.
  for (double t : {1e20, -1e20, 1e30, -1e30, 1.7e308}) {
    const double y = JS_YearFromTime(t);
    // Compares with the mean Gregorian year as a ratio, since the absolute difference grows with
    // the time. Leaving out the 1970 offset costs little: 1e20 ms is about 3.17e9 years, so the
    // error is about 6.2e-7, inside the 1e-6 allowed.
    EXPECT_NEAR(y / (t / (86400000.0 * 365.2425)), 1.0, 1e-6) << t;
  }
  EXPECT_EQ(JS_YearFromTime(JS_TimeFromYear(275760)), 275760);
  EXPECT_EQ(JS_YearFromTime(JS_TimeFromYear(275760) - 1), 275759);
}

}  // namespace
