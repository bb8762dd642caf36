#include "core/float_int.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(FloatInt, EdgeValuesSaturateAndNaNIsZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double p31 = 2147483648.0, p63 = 9223372036854775808.0;
  struct Case {
    double v;
    int32_t i32;
    int64_t i64;
  } cases[] = {
      {nan, 0, 0},
      {-nan, 0, 0},
      {inf, INT32_MAX, INT64_MAX},
      {-inf, INT32_MIN, INT64_MIN},
      {p31, INT32_MAX, 2147483648LL},
      {-p31, INT32_MIN, -2147483648LL},
      {p31 - 1, INT32_MAX, 2147483647LL},
      {p31 - 0.5, INT32_MAX, 2147483647LL},
      {-p31 - 1, INT32_MIN, -2147483649LL},
      {p63, INT32_MAX, INT64_MAX},
      {-p63, INT32_MIN, INT64_MIN},
      {std::nextafter(p63, 0.0), INT32_MAX, 9223372036854774784LL},
      {1e36, INT32_MAX, INT64_MAX},
      {-2.9, -2, -2},
      {2.9, 2, 2},
      {-0.0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Float_ToInt32(c.v), c.i32) << c.v;
    EXPECT_EQ(Float_ToInt64(c.v), c.i64) << c.v;
  }
}

}  // namespace
