// Float-to-integer conversions that saturate. A plain cast of NaN or of a value outside the
// target's range is undefined, and stored or computed floats reach such casts easily.
#pragma once

#include <cstdint>

// Truncates toward zero; NaN gives 0 and values past either end give that end.
inline int32_t Float_ToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483648.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

inline int64_t Float_ToInt64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9223372036854775808.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}
