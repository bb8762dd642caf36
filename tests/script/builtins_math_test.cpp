/*
 * Calls the math builtins by name through the function table, the way a script would, and checks
 * results, result kinds and error texts. The fixture rebuilds the table before each test, so the
 * positions checked are those of this family alone. The comparison epsilon and the random
 * generator are shared global state that some tests change, so both are saved in SetUp and put
 * back in TearDown. The Direct variants of min and max are called as plain functions instead, with
 * pointers to their arguments.
 */
#include "script/builtins_math.h"

#include <cmath>

#include "builtins_call_fixture.h"
#include "core/array.h"
#include "core/object.h"
#include "script/builtins_rng.h"
#include "script/value_operators.h"

namespace {

class MathBuiltins : public BuiltinCallTest {
 protected:
  void SetUp() override {
    // Rows left from an earlier test would shift each position, so the table is emptied before
    // registering.
    FunctionTable_Free();
    Math_RegisterBuiltins();
    epsilon_ = Math_Epsilon;
    rng_ = Rng_SaveState();
  }
  void TearDown() override {
    Math_Epsilon = epsilon_;
    Rng_RestoreState(rng_);
    BuiltinCallTest::TearDown();
  }
  double epsilon_ = 0;
  RngState rng_{};
};

TEST_F(MathBuiltins, RegistersTheFamilyInOrder) {
  ASSERT_EQ(FunctionTable_Count, 138);
  EXPECT_STREQ(FunctionTable[0].name, "is_bool");
  EXPECT_STREQ(FunctionTable[13].name, "vxAsm");
  EXPECT_STREQ(FunctionTable[44].name, "random");
  EXPECT_STREQ(FunctionTable[91].name, "string");
  EXPECT_STREQ(FunctionTable[137].name, "weak_ref_any_alive");
  // A count of -1 marks a row that takes a varying number of values: min is called below with
  // three and with two.
  EXPECT_EQ(FunctionTable[82].argumentCount, -1);                                 // min
  EXPECT_EQ(FunctionTable[50].implementation, FunctionTable[51].implementation);  // randomize, randomise
}

TEST_F(MathBuiltins, RoundingAndSigns) {
  struct Case {
    const char* fn;
    double in, want;
  };
  // Halves round to the even neighbour: 0.5 gives 0, 1.5 gives 2 and -2.5 gives -2. NaN and 1e300
  // round to 0. The computed sine of M_PI is a tiny non-zero number, which has to come out as 0
  // for this comparison to hold.
  const Case cases[] = {
      {"round", 0.5, 0},      {"round", 1.5, 2}, {"round", -2.5, -2}, {"round", NAN, 0},
      {"round", 1e300, 0},    {"sign", NAN, -1}, {"sign", -0.0, 0},   {"sign", -3, -1},
      {"frac", -2.25, -0.25}, {"abs", -0.0, 0},  {"floor", -1.5, -2}, {"ceil", -1.5, -1},
      {"sqr", -3, 9},         {"log2", 8, 3},    {"sin", M_PI, 0},    {"degtorad", 180, M_PI},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Real(c.fn, {R(c.in)}), c.want) << c.fn << "(" << c.in << ")";
  // The comparison above treats 0.0 and -0.0 as equal, so the sign bit is tested separately: abs
  // drops it and sqrt keeps it.
  EXPECT_FALSE(std::signbit(Real("abs", {R(-0.0)})));
  EXPECT_TRUE(std::signbit(Real("sqrt", {R(-0.0)})));
  EXPECT_EQ(ErrorOf("sqrt", {R(-1)}), "Cannot apply sqrt to negative number.");
  EXPECT_DOUBLE_EQ(Real("logn", {R(2), R(8)}), 3);
}

TEST_F(MathBuiltins, InverseTrigRangeAndEpsilon) {
  // An input just past 1 counts as 1, whose arc cosine is 0, while 1.1 is too far out and raises
  // the error.
  EXPECT_EQ(Real("arccos", {R(1.000005)}), 0);
  EXPECT_EQ(ErrorOf("arccos", {R(1.1)}), "Error in function arccos().");
  EXPECT_EQ(ErrorOf("arcsin", {R(NAN)}), "Error in function arcsin().");
  // The degree variant reports its error under the name of the radian one.
  EXPECT_EQ(ErrorOf("darccos", {R(-1.5)}), "Error in function arccos().");
  EXPECT_DOUBLE_EQ(Real("darcsin", {R(1)}), 90);

  // The sine is about 1e-6 and is flushed to exactly 0 under the starting epsilon. With the
  // epsilon at 1e-11 the same call gives a non-zero result.
  EXPECT_EQ(Real("sin", {R(1e-6)}), 0);
  // Zero is not stored as given: the epsilon ends up at the floor of 1e-11.
  Call("math_set_epsilon", {R(0)});
  EXPECT_EQ(Real("math_get_epsilon", {}), 1e-11);
  EXPECT_NE(Real("sin", {R(1e-6)}), 0);
  // 1, -0.5 and NaN are ignored, so the earlier 1e-11 is still there afterwards, whereas 0.25 is
  // accepted.
  Call("math_set_epsilon", {R(1)});
  Call("math_set_epsilon", {R(-0.5)});
  Call("math_set_epsilon", {R(NAN)});
  EXPECT_EQ(Real("math_get_epsilon", {}), 1e-11);
  Call("math_set_epsilon", {R(0.25)});
  EXPECT_EQ(Real("math_get_epsilon", {}), 0.25);
}

TEST_F(MathBuiltins, MinMaxKeepTheWinnersKind) {
  RValue three = R(3);
  const RValue& m = Call("max", {R(1), three, R(3)});
  EXPECT_EQ(m.real, 3);
  // The text is compared by its numeric value, 7 against 2, but is returned as text.
  EXPECT_EQ(Text("max", {S("7"), R(2)}), "7");
  EXPECT_EQ(Real("max", {}), 0);
  // NaN loses when it comes after a number, but in first place it stays the result, so the order
  // of arguments matters.
  EXPECT_EQ(Real("min", {R(4), R(NAN), R(2)}), 2);
  EXPECT_TRUE(std::isnan(Real("min", {R(NAN), R(1)})));
  // With an even count the upper of the two middle values is taken: 1, 2, 3, 4 gives 3, not 2.5.
  EXPECT_EQ(Real("median", {R(4), R(1), R(3), R(2)}), 3);
  EXPECT_EQ(Real("mean", {}), 0);
  EXPECT_EQ(Real("mean", {R(1), R(2), R(6)}), 3);
  EXPECT_EQ(Real("clamp", {R(5), R(0), R(3)}), 3);
  EXPECT_EQ(Real("lerp", {R(2), R(4), R(0.5)}), 3);
}

TEST_F(MathBuiltins, DirectMinMaxTakePointersAndNameTheBadArgument) {
  RValue a = R(2), b = S("9"), c = R(5);
  RValue* args[] = {&a, &b, &c};
  RValue out = RValue_Undefined();
  max_Direct(&out, 3, args);
  ASSERT_EQ(out.Kind(), uint32_t(VALUE_STRING));  // the text that reads as 9 wins, as itself
  // The result is a string here, so it is released before out is used for the next call.
  RValue_Release(&out);
  min_Direct(&out, 3, args);
  EXPECT_EQ(out.real, 2);
  RValue bad = RValue_Undefined();
  // The undefined value is at index 2, and the message counts arguments from 1, hence "argument
  // 3".
  RValue* withBad[] = {&a, &c, &bad};
  std::string message;
  try {
    max_Direct(&out, 3, withBad);
  } catch (const VXARSException& e) {
    message = e.message;
  }
  EXPECT_NE(message.find("argument 3"), std::string::npos) << message;
  RValue_Release(&out);
}

TEST_F(MathBuiltins, DirectionsAndLengths) {
  // The y axis points down, so a target at y -5 lies at 90 degrees, and one at (3, 3) lies at 315.
  EXPECT_EQ(Real("point_direction", {R(0), R(0), R(0), R(-5)}), 90);
  EXPECT_EQ(Real("point_direction", {R(0), R(0), R(3), R(3)}), 315);
  // Straight right gives a zero with its sign bit set, which a comparison with 0 would not show.
  EXPECT_TRUE(std::signbit(Real("point_direction", {R(0), R(0), R(5), R(0)})));
  const double lx = Real("lengthdir_x", {R(1), R(90)});
  EXPECT_EQ(lx, 0);
  // A length slightly above a whole number snaps to it, 3.00004 to 3, while 2.99995 on the next
  // line keeps its fraction.
  EXPECT_EQ(Real("lengthdir_y", {R(3.00004), R(270)}), 3);
  EXPECT_NEAR(Real("lengthdir_x", {R(2.99995), R(0)}), 2.99995, 1e-6);
  EXPECT_FLOAT_EQ(float(Real("point_distance", {R(0), R(0), R(3), R(4)})), 5);
  // The result is the short way round: 10 - 350 is -340, and a full turn added makes 20.
  EXPECT_EQ(Real("angle_difference", {R(10), R(350)}), 20);
  EXPECT_EQ(Real("angle_difference", {R(350), R(10)}), -20);
  EXPECT_EQ(Real("dot_product_3d", {R(1), R(2), R(3), R(4), R(5), R(6)}), 32);
  EXPECT_FLOAT_EQ(float(Real("dot_product_normalized", {R(2), R(0), R(0), R(5)})), 0);
}

TEST_F(MathBuiltins, KindTestsAndConversions) {
  EXPECT_EQ(Real("is_real", {RValue_Int32(3)}), 0);
  EXPECT_EQ(Real("is_numeric", {RValue_Bool(true)}), 1);
  EXPECT_EQ(Real("is_string", {S("x")}), 1);
  EXPECT_EQ(Real("is_undefined", {RValue_Undefined()}), 1);
  // Text that is no number is not NaN either, and trying it must leave no error pending, as
  // checked below.
  EXPECT_EQ(Real("is_nan", {S("abc")}), 0);
  EXPECT_EQ(Real("is_nan", {R(NAN)}), 1);
  EXPECT_EQ(Real("is_infinity", {R(-INFINITY)}), 1);
  EXPECT_FALSE(ErrorPending);
  EXPECT_EQ(Call("bool", {R(0.7)}).Kind(), uint32_t(VALUE_BOOL));
  EXPECT_EQ(Call("int64", {R(7.9)}).Kind(), uint32_t(VALUE_INT64));
  EXPECT_EQ(Real("real", {S("12.5")}), 12.5);
  EXPECT_EQ(Call("instanceof", {R(5)}).Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(ErrorOf("instanceof", {R(1), R(2)}), "too many arguments to instanceof");
}

TEST_F(MathBuiltins, InstanceofNamesTheObjectKindAndClass) {
  struct Case {
    int32_t objectKind;
    const char* className;
    const char* want;  // null: undefined
  };
  // Structs answer with their class name: the script prefix is cut, anything with the ___struct___
  // marker becomes "struct", and a missing name gives "<unknown>". The other listed kinds have a
  // fixed word, and kind 4 gives undefined.
  const Case cases[] = {
      {OBJECT_KIND_STRUCT, nullptr, "<unknown>"},
      {OBJECT_KIND_STRUCT, "ars_Script_Vector2", "Vector2"},
      {OBJECT_KIND_STRUCT, "___struct___12", "struct"},
      {OBJECT_KIND_STRUCT, "ars_Script____struct___3", "struct"},
      {OBJECT_KIND_STRUCT, "Plain", "Plain"},
      {OBJECT_KIND_INSTANCE, nullptr, "instance"},
      {OBJECT_KIND_ACCESSOR_PAIR, nullptr, "accessor"},
      {OBJECT_KIND_METHOD, nullptr, "function"},
      {OBJECT_KIND_WEAKREF, nullptr, "weakref"},
      {4, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    VXObjectBase obj(0, VALUE_UNSET);
    obj.objectKind = c.objectKind;
    obj.className = c.className;
    const RValue& r = Call("instanceof", {RValue_Object(&obj)});
    if (c.want) {
      ASSERT_EQ(r.Kind(), uint32_t(VALUE_STRING)) << c.want;
      EXPECT_STREQ(RValue_StringText(&r), c.want);
    } else {
      EXPECT_EQ(r.Kind(), uint32_t(VALUE_UNDEFINED)) << c.objectKind;
    }
    RValue_Release(&result_);
    // The object is destroyed at the end of this pass, so it goes back to being a plain struct
    // instead of the kind borrowed for the case.
    obj.objectKind = OBJECT_KIND_STRUCT;
  }
  EXPECT_EQ(Call("instanceof", {RValue_Object(nullptr)}).Kind(), uint32_t(VALUE_UNDEFINED));
}

TEST_F(MathBuiltins, IsMatrixWantsSixteenNumbers) {
  // Builds an array of n int32 values with odd at index 5, so that one element decides the answer.
  // The array goes into owned_ rather than being released by the caller.
  auto matrix = [&](int n, RValue odd) {
    RValue a = RValue_Undefined();
    RValue_InitArray(&a, RValue_ArrayCreate());
    for (int i = 0; i < n; ++i) {
      const RValue v = i == 5 ? odd : RValue_Int32(i);
      RValue_ArraySetElement(&a, &v, nullptr, i);
    }
    owned_.push_back(a);
    return a;
  };
  EXPECT_EQ(Real("is_matrix", {matrix(16, R(1))}), 1);
  EXPECT_EQ(Real("is_matrix", {matrix(16, RValue_Int64(1))}), 1);
  EXPECT_EQ(Real("is_matrix", {matrix(16, S("1"))}), 0);
  EXPECT_EQ(Real("is_matrix", {matrix(16, RValue_Bool(true))}), 0);
  EXPECT_EQ(Real("is_matrix", {matrix(15, R(1))}), 0);
  EXPECT_EQ(Real("is_matrix", {R(16)}), 0);
}

TEST_F(MathBuiltins, RandomRowsFollowTheSeed) {
  // The seed is kept as an unsigned 32-bit number, so -1 reads back as 4294967295.
  Call("random_set_seed", {R(-1)});
  EXPECT_EQ(Real("random_get_seed", {}), 4294967295.0);
  Call("random_set_seed", {R(99)});
  std::vector<double> first;
  // Each pass draws four values from one generator. The replay below must make the same calls in
  // the same order, and so steps through the list by four.
  for (int i = 0; i < 5; ++i) {
    first.push_back(Real("random", {R(10)}));
    first.push_back(Real("irandom", {R(-3)}));
    first.push_back(Real("irandom_range", {R(5), R(2)}));
    first.push_back(Call("choose", {R(1), R(2), R(3)}).real);
  }
  Call("random_set_seed", {R(99)});
  for (size_t i = 0; i < first.size(); i += 4) {
    EXPECT_EQ(Real("random", {R(10)}), first[i]);
    const double ir = Real("irandom", {R(-3)});
    EXPECT_EQ(ir, first[i + 1]);
    // A negative limit gives whole numbers from -3 up to 0, and reversed range bounds are put in
    // order.
    EXPECT_TRUE(ir >= -3 && ir <= 0);
    const double rr = Real("irandom_range", {R(5), R(2)});
    EXPECT_EQ(rr, first[i + 2]);
    EXPECT_TRUE(rr >= 2 && rr <= 5);
    EXPECT_EQ(Call("choose", {R(1), R(2), R(3)}).real, first[i + 3]);
  }
  EXPECT_EQ(Real("irandom", {R(0)}), 0);
  const double r = Real("random_range", {R(5), R(2)});
  // Unlike irandom_range, the upper bound is left out here.
  EXPECT_TRUE(r >= 2 && r < 5);
  const double seed = Real("randomize", {});
  EXPECT_EQ(Real("random_get_seed", {}), seed);
}

}  // namespace
