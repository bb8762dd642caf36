/*
 * Checks the library's numeric side: the Math functions, the texts a Number gives, and the Number
 * constructor with its prototype. Math rows go in and come back as doubles, compared so that NaN
 * and the sign of zero count; text rows run as methods on a newly constructed Number object.
 * Methods are looked up by name on a holder object and then run with JS_CallMethod.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/method.h"
#include "jslib_fixture.h"

namespace {

struct MathNumber : JSLibTest {
  VXObjectBase* Global(const char* name) { return GlobalObject->FindMember(name)->obj; }
  // The method is looked up on holder but runs on self, so it can be applied to an object that
  // lacks it, as with valueOf on a plain object below. The guard releases the arguments on return
  // and on a throw, so callers hand over any string they pass.
  RValue Call(VXObjectBase* holder, VXObjectBase* self, const char* method, std::vector<RValue> args = {}) {
    RValue f;
    JS_Get(holder, &f, method);
    EXPECT_TRUE(JS_IsCallableValue(&f)) << method;
    RValue r = RValue_Undefined();
    ReleaseAll guard{args};
    JS_CallMethod(self, self, &r, f.obj, int(args.size()), args.data());
    return r;
  }
  double Math(const char* name, std::vector<double> args) {
    std::vector<RValue> v;
    for (double d : args) v.push_back(RValue_Real(d));
    RValue r = Call(Global("Math"), Global("Math"), name, v);
    EXPECT_EQ(r.Kind(), uint32_t(VALUE_REAL)) << name;
    return r.real;
  }
  // Goes through construct, as new does, and so yields a wrapper object; calling the same function
  // plainly yields a real.
  VXObjectBase* Number(double d) {
    RValue r = RValue_Undefined(), v = RValue_Real(d);
    static_cast<CScriptRef*>(Global("Number"))->construct(r, Global("Number"), nullptr, 1, &v);
    return r.obj;
  }
  std::string NumberMethod(double x, const char* method, std::vector<RValue> args = {}) {
    VXObjectBase* n = Number(x);
    return Text(Call(n, n, method, std::move(args)));
  }
};

// A plain == would make NaN differ from itself and take -0.0 for 0.0, hiding the sign that rows
// such as abs(-0.0) check.
bool SameReal(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// With no arguments max gives -inf and min gives inf, the starting points of their searches. Ties
// in round go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, while -0.5 gives
// a positive zero. pow(1, inf) is NaN as in JavaScript, where the C function gives 1.
TEST_F(MathNumber, MathTable) {
  const double inf = HUGE_VAL, nan = std::nan("");
  struct Row {
    const char* fn;
    std::vector<double> args;
    double expect;
  } rows[] = {
      {"sqrt", {}, nan},          {"max", {}, -inf},           {"min", {}, inf},
      {"max", {1, nan, 3}, nan},  {"min", {2, 1}, 1},          {"max", {-0.0, 0.0}, -0.0},
      {"round", {2.5}, 2},        {"round", {3.5}, 4},         {"round", {-0.5}, 0},
      {"round", {3e9}, 0},        {"round", {-2.5}, -2},       {"abs", {-0.0}, 0.0},
      {"pow", {nan, 0}, 1},       {"pow", {1, inf}, nan},      {"pow", {-8, 1.0 / 3}, nan},
      {"pow", {-inf, 3}, -inf},   {"pow", {-0.0, -3}, -inf},   {"pow", {-2, 1e10}, nan},
      {"pow", {-0.0, 1e10}, 0.0}, {"pow", {2, 10}, 1024},      {"atan2", {1, 1}, std::atan2(1.0, 1.0)},
      {"floor", {-1.5}, -2},      {"ceil", {1.2}, 2},          {"atan2", {1}, nan},
  };
  // The second Math call sits in the failure message and is evaluated only when the check fails.
  for (const Row& r : rows) EXPECT_TRUE(SameReal(Math(r.fn, r.args), r.expect)) << r.fn << " gave " << Math(r.fn, r.args);
  for (int i = 0; i < 200; ++i) {
    const double x = Math("random", {5});
    EXPECT_GE(x, 0);
    EXPECT_LT(x, 32767);
  }
  RValue pi;
  JS_Get(Global("Math"), &pi, "PI");
  EXPECT_EQ(pi.real, M_PI);
  // No bits at all means PI can be neither written, listed nor deleted.
  EXPECT_EQ(pi.flags, 0u);
  // A Math argument that cannot be converted is a TypeError.
  VXObjectBase* bad = NewObject();
  bad->SetPrototype(nullptr);  // neither valueOf nor toString
  EXPECT_EQ(ThrownName([&] { Call(Global("Math"), Global("Math"), "abs", {RValue_Object(bad)}); }), "TypeError");
}

// Rows checked against node where the standard agrees; the exact ties follow the C formatter
// (node's (2.5).toFixed(0) is "3").
TEST_F(MathNumber, NumberTexts) {
  // Radix 10 drops the leading zero (".1") while radix 2 keeps it ("0.1"). -255.5 in radix 2 is
  // 11111111 for 255 and .1 for the half. The double nearest 1.005 lies slightly below it, so two
  // digits give "1.00".
  struct Row {
    double x;
    const char* method;
    std::vector<double> args;
    const char* expect;
  } rows[] = {
      {255, "toString", {16}, "ff"},
      {-255.5, "toString", {2}, "-11111111.1"},
      {0.5, "toString", {2}, "0.1"},
      {0.1, "toString", {10}, ".1"},
      {0.1, "toString", {}, ".1"},
      {1e21, "toFixed", {2}, "1e+21"},
      {-1e21, "toFixed", {2}, "-1000000000000000000000.00"},
      {5, "toFixed", {0}, "5"},
      {2.5, "toFixed", {0}, "2"},
      {1.005, "toFixed", {2}, "1.00"},
      {12345, "toExponential", {}, "1.23450e+04"},
      {12345, "toExponential", {1}, "1.2e+04"},
      {123, "toPrecision", {5}, "123.00"},
      {-123, "toPrecision", {5}, "-123.0"},
      {123, "toPrecision", {}, "123"},
      {0.000123, "toPrecision", {2}, "0.00012"},
      {123456, "toPrecision", {2}, "1.2e+05"},
  };
  for (const Row& r : rows) {
    std::vector<RValue> args;
    for (double d : r.args) args.push_back(RValue_Real(d));
    EXPECT_EQ(NumberMethod(r.x, r.method, args), r.expect) << r.x << " " << r.method;
  }
  // 0.1 in radix 3 never ends: the text stops inside its buffer.
  EXPECT_LT(NumberMethod(0.1, "toString", {RValue_Real(3)}).size(), 1280u);
  // The three arguments lie just outside the ES5 ranges: radix 2 to 36, 0 to 20 digits for
  // toFixed, 1 to 21 for toPrecision.
  EXPECT_EQ(ThrownName([&] { NumberMethod(1, "toString", {RValue_Real(37)}); }), "RangeError");
  EXPECT_EQ(ThrownName([&] { NumberMethod(1, "toFixed", {RValue_Real(21)}); }), "RangeError");
  EXPECT_EQ(ThrownName([&] { NumberMethod(1, "toPrecision", {RValue_Real(0)}); }), "RangeError");
  // Two arguments: the plain conversion.
  EXPECT_EQ(NumberMethod(255, "toString", {RValue_Real(16), RValue_Real(2)}), "255");
}

TEST_F(MathNumber, ConstructorAndPrototype) {
  VXObjectBase* ctor = Global("Number");
  RValue r = RValue_Undefined();
  // Called as a plain function, without an object, Number converts: no argument gives 0 and "12"
  // gives 12.
  JS_CallMethod(nullptr, nullptr, &r, ctor, 0, nullptr);
  EXPECT_EQ(r.real, 0);
  RValue twelve = Str("12");
  JS_CallMethod(nullptr, nullptr, &r, ctor, 1, &twelve);
  EXPECT_EQ(r.real, 12);
  RValue_Release(&twelve);
  // Number.prototype itself carries the value 0, so valueOf works on it; a plain object carries no
  // number and gets a TypeError.
  EXPECT_EQ(Call(JS_Roots.numberPrototype, JS_Roots.numberPrototype, "valueOf").real, 0);
  EXPECT_EQ(ThrownName([&] { Call(JS_Roots.numberPrototype, NewObject(), "valueOf"); }), "TypeError");
  // The constructor's prototype link is Object.prototype: no "call" member reaches it.
  EXPECT_FALSE(JS_HasProperty(ctor, "call"));
  RValue nanConst;
  JS_Get(ctor, &nanConst, "NaN");
  EXPECT_TRUE(JS_IsLibraryNaN(nanConst.real));
  // Numbers are wrapped by ToObject, and the wrapper converts back.
  RValue n = RValue_Real(7), w = RValue_Unset();
  // Status 0 means the conversion worked; without it the wrapper read below would not be there.
  ASSERT_EQ(F_JS_ToObject(&w, &n), 0);
  RValue back = RValue_Unset();
  JS_ToNumberStatus(&back, &w, 0);
  EXPECT_EQ(back.real, 7);
}

}  // namespace
