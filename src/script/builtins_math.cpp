/*
 * Implements the math, type-test and conversion built-ins, the direct forms that take plain C++
 * values, and the table that registers the family. A typical built-in sets its result to real 0,
 * reads its arguments by index and then fills in the number, so an early return still leaves a
 * real. Math_Epsilon is shared state: it decides when trigonometric results become 0 and how far
 * inverse functions may overstep their domain. Precision differs by function, some working in
 * float and others in double, and changing it changes results that scripts see.
 */
#include "script/builtins_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/array.h"
#include "core/object_library_hooks.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/builtins_random.h"
#include "script/builtins_rng.h"
#include "script/builtins_rows.h"
#include "script/builtins_string.h"
#include "script/builtins_text.h"
#include "script/function_table.h"
#include "script/global_vars.h"
#include "script/value_operators.h"

namespace {

constexpr double kPi = 3.141592653589793;
// The float constant serves the direction and lengthdir routines, which work in single precision
// throughout.
constexpr float kPiF = 3.1415927f;

double Snap(double v) {
  // Clears rounding residue such as sin(pi), about 1.2e-16, whenever it is smaller than the
  // current epsilon.
  return std::fabs(v) < Math_Epsilon ? 0.0 : v;
}

// Type tests and numeric built-ins leave a real even when an argument read stops them.
void StartReal(RValue& result) {
  RValue_Release(&result);
  result = RValue_Real(0);
}

// The expression sees the argument as x. Storing only result.real is enough, because StartReal has
// already set the kind.
#define REAL_FN(fname, expr)                  \
  VX_BUILTIN(fname) {                         \
    StartReal(result);                        \
    const double x = RValue_ArgReal(args, 0); \
    result.real = (expr);                     \
  }
// Both arguments are read in order before the expression runs, as x and then y.
#define REAL2_FN(fname, expr)                 \
  VX_BUILTIN(fname) {                         \
    StartReal(result);                        \
    const double x = RValue_ArgReal(args, 0); \
    const double y = RValue_ArgReal(args, 1); \
    result.real = (expr);                     \
  }

bool InUnitRange(double x) {
  // NaN fails both comparisons and so counts as out of range.
  return x >= -1.0 - Math_Epsilon && x <= 1.0 + Math_Epsilon;
}
double Clamp1(double x) {
  // Pulls values admitted by the epsilon margin back to the exact limit; asin or acos of anything
  // beyond 1 would be NaN.
  return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
}

float LengthdirSnap(float v) {
  const float whole = std::trunc(v);
  // Truncation goes toward zero, so only values just past a whole number snap: 5.00005 becomes 5,
  // while 4.99995 stays.
  return std::fabs(v - whole) < 0.0001f ? whole : v;
}

bool IsNumberKind(uint32_t kind) {
  // Booleans are left out here, although F_IsNumeric accepts them.
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

// Serves the direct forms, whose arguments come as separate pointers. The numbers read are used
// only for comparing; the result is a copy of the winning argument itself, with its own kind.
template <bool kMax>
void MinMax(RValue& result, int argc, const RValue* const* args) {
  RValue_Release(&result);
  if (argc <= 0) {
    result = RValue_Real(0);
    return;
  }
  // The argument reader names an argument by its place in one array, so the values are read from
  // a plain copy laid out that way (read only: no reference is taken or dropped).
  RValue small[16];
  std::vector<RValue> large;
  RValue* flat = small;
  // Up to 16 arguments fit the stack array; only longer lists allocate.
  if (argc > 16) {
    large.resize(size_t(argc));
    flat = large.data();
  }
  for (int i = 0; i < argc; ++i) flat[i] = *args[i];
  RValueOp_CopyInit(&result, args[0]);
  double best = RValue_ArgReal(flat, 0);
  for (int i = 1; i < argc; ++i) {
    const double v = RValue_ArgReal(flat, i);
    // The strict comparison keeps the earliest of equal values. A NaN in first place stays the
    // result, since nothing compares greater or less than it, and a later NaN never wins.
    if (kMax ? v > best : v < best) {
      RValue_Release(&result);
      RValueOp_CopyInit(&result, args[i]);
      best = v;
    }
  }
}

// The same selection for script calls, whose arguments already lie side by side, so no flat copy
// is needed.
template <bool kMax>
void MinMaxArgs(RValue& result, int argc, RValue* args) {
  // The argument getters name arguments by index, so read each one from its own slot.
  RValue_Release(&result);
  if (argc <= 0) {
    result = RValue_Real(0);
    return;
  }
  RValueOp_CopyInit(&result, &args[0]);
  double best = RValue_ArgReal(args, 0);
  for (int i = 1; i < argc; ++i) {
    const double v = RValue_ArgReal(args, i);
    if (kMax ? v > best : v < best) {
      // The earlier choice is released before the new one is copied over it.
      RValue_Release(&result);
      RValueOp_CopyInit(&result, &args[i]);
      best = v;
    }
  }
}

}  // namespace

// ---- trigonometry ----

REAL_FN(F_Sin, Snap(std::sin(x)))
REAL_FN(F_Tan, Snap(std::tan(x)))
VX_BUILTIN(F_Cos) {
  StartReal(result);
  // Works in float, unlike the sine and tangent above: the cosine of pi / 2 comes out near
  // -4.4e-8, and turns into 0 only if the epsilon is larger than that.
  const float x = float(RValue_ArgReal(args, 0));
  result.real = Snap(double(std::cos(x)));
}
VX_BUILTIN(F_Arcsin) {
  StartReal(result);
  const double x = double(RValue_ArgFloat(args, 0));
  // The 0 set by StartReal is what result holds on this path.
  if (!InUnitRange(x)) return Runtime_FatalError("Error in function arcsin().");
  result.real = Snap(std::asin(Clamp1(x)));
}
VX_BUILTIN(F_Arccos) {
  StartReal(result);
  const double x = RValue_ArgReal(args, 0);
  if (!InUnitRange(x)) return Runtime_FatalError("Error in function arccos().");
  result.real = Snap(std::acos(Clamp1(x)));
}
// The two-argument arctangents pass their arguments straight on, so scripts give y first and x
// second.
REAL_FN(F_Arctan, Snap(std::atan(x)))
REAL2_FN(F_Arctan2, Snap(std::atan2(x, y)))
REAL_FN(F_Dsin, Snap(std::sin(x* kPi / 180.0)))
REAL_FN(F_Dcos, Snap(std::cos(x* kPi / 180.0)))
REAL_FN(F_Dtan, Snap(std::tan(x* kPi / 180.0)))
VX_BUILTIN(F_Darcsin) {
  StartReal(result);
  const double x = RValue_ArgReal(args, 0);
  if (!InUnitRange(x)) return Runtime_FatalError("Error in function arcsin().");
  // The conversion to degrees comes before the snap, so the epsilon is measured in degrees here
  // and in the arctangent forms below.
  result.real = Snap(std::asin(Clamp1(x)) * 180.0 / kPi);
}
VX_BUILTIN(F_Darccos) {
  StartReal(result);
  const double x = RValue_ArgReal(args, 0);
  if (!InUnitRange(x)) return Runtime_FatalError("Error in function arccos().");
  result.real = Snap(std::acos(Clamp1(x)) * 180.0 / kPi);
}
REAL_FN(F_Darctan, Snap(std::atan(x) * 180.0 / kPi))
REAL2_FN(F_Darctan2, Snap(std::atan2(x, y) * 180.0 / kPi))
REAL_FN(F_Degtorad, x* kPi / 180.0)
REAL_FN(F_Radtodeg, x * 180.0 / kPi)

// ---- numbers ----

double Math_Round(double x) {
  // Through a signed 64-bit integer; NaN, infinities and values out of its range give 0.
  if (!(x > -9.2233720368547758e18 && x < 9.2233720368547758e18)) return 0.0;
  // With the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The
  // integer step also turns -0.0 into plain 0.
  return double(int64_t(std::nearbyint(x)));
}

// The fraction keeps the sign of its input: -1.25 gives -0.25.
REAL_FN(F_Abs, std::fabs(x))
REAL_FN(F_Round, Math_Round(x))
REAL_FN(F_Floor, std::floor(x))
REAL_FN(F_Ceil, std::ceil(x))
REAL_FN(F_Frac, x - std::trunc(x))
REAL_FN(F_Sign, sign_Direct(x))
VX_BUILTIN(F_Sqrt) {
  StartReal(result);
  const double x = RValue_ArgReal(args, 0);
  // Written as a negated test so that NaN is refused along with negative numbers.
  if (!(x >= 0)) return Runtime_FatalError("Cannot apply sqrt to negative number.");
  result.real = std::sqrt(x);
}
// The logarithms make no domain check: ln of 0 gives minus infinity and of a negative number NaN.
// F_Logn takes the base first, so base 2 with 8 gives 3.
REAL_FN(F_Sqr, x* x)
REAL_FN(F_Exp, std::exp(x))
REAL_FN(F_Ln, std::log(x))
REAL_FN(F_Log2, std::log(x) / std::log(2.0))
REAL_FN(F_Log10, std::log10(x))
REAL2_FN(F_Power, std::pow(x, y))
REAL2_FN(F_Logn, std::log(y) / std::log(x))

VX_BUILTIN(F_Min) {
  MinMaxArgs<false>(result, argc, args);
}
VX_BUILTIN(F_Max) {
  MinMaxArgs<true>(result, argc, args);
}

VX_BUILTIN(F_Mean) {
  StartReal(result);
  if (argc <= 0) return;
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += RValue_ArgReal(args, i);
  result.real = sum / argc;
}

VX_BUILTIN(F_Median) {
  StartReal(result);
  if (argc <= 0) return;
  std::vector<double> values(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) values[size_t(i)] = RValue_ArgReal(args, i);
  const size_t mid = size_t(argc) / 2;
  // Only the middle position has to be right, so a partial sort is enough. For an even count this
  // is the upper of the two middle values: 1, 2, 3, 4 gives 3, with no averaging.
  std::nth_element(values.begin(), values.begin() + ptrdiff_t(mid), values.end(),
                   // NaN sorts last, which keeps the order strict for the library.
                   [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
  result.real = values[mid];
}

VX_BUILTIN(F_Choose) {
  RValue_Release(&result);
  if (argc <= 0) {
    result = RValue_Real(0);
    return;
  }
  int n = int(float(Rng_IntBelow(argc)));
  // The trip through float can round a very large index up, so it is held to the last argument.
  if (n > argc - 1) n = argc - 1;
  RValueOp_CopyInit(&result, &args[n]);
}

VX_BUILTIN(F_Clamp) {
  StartReal(result);
  const double x = RValue_ArgReal(args, 0);
  const double lo = RValue_ArgReal(args, 1);
  const double hi = RValue_ArgReal(args, 2);
  // The lower bound is applied first and the upper one last, so with crossed bounds the upper
  // wins: 5 between 10 and 1 gives 1.
  const double m = lo > x ? lo : x;
  result.real = hi < m ? hi : m;
}

VX_BUILTIN(F_Lerp) {
  StartReal(result);
  const double a = RValue_ArgReal(args, 0);
  const double b = RValue_ArgReal(args, 1);
  const double t = RValue_ArgReal(args, 2);
  // t is not limited to 0..1; from 0 to 10 with t = 1.5 the result is 15.
  result.real = a + t * (b - a);
}

VX_BUILTIN(F_AngleDifference) {
  StartReal(result);
  const float a = RValue_ArgFloat(args, 0);
  const float b = RValue_ArgFloat(args, 1);
  // The inner remainder lies between -360 and 360, and adding 540 makes it positive before the
  // second one. For 10 and 350: -340 + 540 = 200, less 180 gives 20. The result runs from -180 up
  // to but not including 180, so exactly opposite angles give -180.
  result.real = double(std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

float Math_PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  // Vertical lines get exact answers without atan2. The y axis points down, so a larger y2 means
  // 270; two equal points give 0.
  if (dx == 0.0f) {
    if (dy > 0) return 270.0f;
    if (dy < 0) return 90.0f;
    return 0.0f;
  }
  const float a = std::atan2(dy, dx) * 180.0f / kPiF;
  // Flips the angle for the downward y axis and brings it into 0..360: dx = 1, dy = 1 gives 45 and
  // so 315, while dy = -1 gives -45 and so 45.
  return a <= 0 ? -a : 360.0f - a;
}

VX_BUILTIN(F_PointDirection) {
  StartReal(result);
  const float x1 = RValue_ArgFloat(args, 0), y1 = RValue_ArgFloat(args, 1);
  const float x2 = RValue_ArgFloat(args, 2), y2 = RValue_ArgFloat(args, 3);
  result.real = double(Math_PointDirection(x1, y1, x2, y2));
}

VX_BUILTIN(F_PointDistance) {
  StartReal(result);
  const float x1 = RValue_ArgFloat(args, 0), y1 = RValue_ArgFloat(args, 1);
  const float x2 = RValue_ArgFloat(args, 2), y2 = RValue_ArgFloat(args, 3);
  result.real = double(std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1)));
}

VX_BUILTIN(F_PointDistance3d) {
  StartReal(result);
  float v[6];
  // The order is x1, y1, z1, x2, y2, z2.
  for (int i = 0; i < 6; ++i) v[i] = RValue_ArgFloat(args, i);
  const float dx = v[3] - v[0], dy = v[4] - v[1], dz = v[5] - v[2];
  result.real = double(std::sqrt(dx * dx + dy * dy + dz * dz));
}

VX_BUILTIN(F_LengthdirX) {
  StartReal(result);
  const float len = RValue_ArgFloat(args, 0), dir = RValue_ArgFloat(args, 1);
  result.real = lengthdir_x_Direct(len, dir);
}

VX_BUILTIN(F_LengthdirY) {
  StartReal(result);
  const float len = RValue_ArgFloat(args, 0), dir = RValue_ArgFloat(args, 1);
  result.real = lengthdir_y_Direct(len, dir);
}

VX_BUILTIN(F_DotProduct) {
  StartReal(result);
  double v[4];
  for (int i = 0; i < 4; ++i) v[i] = RValue_ArgReal(args, i);
  // The first two arguments are one vector and the last two the other.
  result.real = v[0] * v[2] + v[1] * v[3];
}

VX_BUILTIN(F_DotProduct3d) {
  StartReal(result);
  double v[6];
  for (int i = 0; i < 6; ++i) v[i] = RValue_ArgReal(args, i);
  result.real = v[2] * v[5] + (v[0] * v[3] + v[1] * v[4]);
}

VX_BUILTIN(F_DotProductNormalised) {
  StartReal(result);
  float v[4];
  for (int i = 0; i < 4; ++i) v[i] = RValue_ArgFloat(args, i);
  const float dot = v[0] * v[2] + v[1] * v[3];
  // Computed in float, unlike the plain dot product. A vector of length zero makes this 0 / 0,
  // which is NaN.
  result.real = double(dot / (std::sqrt(v[0] * v[0] + v[1] * v[1]) * std::sqrt(v[2] * v[2] + v[3] * v[3])));
}

VX_BUILTIN(F_DotProduct3dNormalised) {
  StartReal(result);
  float v[6];
  for (int i = 0; i < 6; ++i) v[i] = RValue_ArgFloat(args, i);
  const float dot = v[0] * v[3] + v[1] * v[4] + v[2] * v[5];
  const float la = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const float lb = std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5]);
  result.real = double(dot / (la * lb));
}

VX_BUILTIN(F_MathGetEpsilon) {
  StartReal(result);
  result.real = Math_Epsilon;
}

VX_BUILTIN(F_MathSetEpsilon) {
  const double e = RValue_ArgReal(args, 0);
  // Out-of-range values and NaN change nothing and raise no error.
  if (!(e >= 0.0 && e < 1.0)) return;
  // Zero is replaced by a tiny positive value, because Snap compares with a strict less-than and
  // the epsilon should still catch residue near 0.
  Math_Epsilon = e == 0.0 ? 1e-11 : e;
}

// ---- kind tests and conversions ----

namespace {

template <uint32_t kKind>
VX_BUILTIN(F_IsKind) {
  StartReal(result);
  // An exact match on one kind: an int32 value fails is_real although is_numeric accepts it.
  result.real = args[0].kind == kKind ? 1 : 0;
}

}  // namespace

VX_BUILTIN(F_IsNumeric) {
  StartReal(result);
  const uint32_t k = args[0].Kind();
  result.real = k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL ? 1 : 0;
}

VX_BUILTIN(F_IsMatrix) {
  StartReal(result);
  const RValue& v = args[0];
  // A native matrix value passes at once; otherwise the value must be an array of exactly 16
  // numbers, and each early return leaves the 0 from StartReal.
  if (v.kind == VALUE_VEC44) {
    result.real = 1;
    return;
  }
  if (v.kind != VALUE_ARRAY || !v.arr || v.arr->length != 16) return;
  for (int i = 0; i < 16; ++i) {
    const RValue* e = RValue_ArrayElementPtr(&v, i);
    if (!e || !IsNumberKind(e->kind)) return;
  }
  result.real = 1;
}

VX_BUILTIN(F_IsStruct) {
  StartReal(result);
  const RValue& v = args[0];
  // The object kind is read only after the value is known to be an object and not null.
  result.real = v.kind == VALUE_OBJECT && v.obj && v.obj->objectKind == OBJECT_KIND_STRUCT ? 1 : 0;
}

VX_BUILTIN(F_IsMethod) {
  StartReal(result);
  result.real = args[0].kind == VALUE_OBJECT && JS_IsCallable(&args[0]) ? 1 : 0;
}

namespace {

double ReadQuietly(const RValue* args) {
  // Saves both error flags, silences the read, then puts them back. An argument that is not a
  // number therefore raises nothing here, and an error that was already pending stays pending.
  const bool suppressed = ErrorsSuppressed, pending = ErrorPending;
  ErrorsSuppressed = true;
  const double d = RValue_ArgReal(args, 0);
  ErrorsSuppressed = suppressed;
  ErrorPending = pending;
  return d;
}

}  // namespace

VX_BUILTIN(F_IsNan) {
  StartReal(result);
  result.real = std::isnan(ReadQuietly(args)) ? 1 : 0;
}

VX_BUILTIN(F_IsInfinity) {
  StartReal(result);
  result.real = std::isinf(ReadQuietly(args)) ? 1 : 0;
}

VX_BUILTIN(F_Real) {
  // A value that is already real skips the general conversion.
  if (args[0].Kind() == VALUE_REAL) {
    RValue_Release(&result);
    result = RValue_Real(args[0].real);
    return;
  }
  StartReal(result);
  result.real = RValue_ToReal(&args[0]);
}

VX_BUILTIN(F_Bool) {
  // The conversion runs before result is touched, as in the int64 and pointer forms below.
  const bool b = RValue_ToBool(&args[0]);
  RValue_Release(&result);
  result = RValue_Bool(b);
}

VX_BUILTIN(F_Int64) {
  const int64_t v = RValue_ToInt64(&args[0]);
  RValue_Release(&result);
  result = RValue_Int64(v);
}

VX_BUILTIN(F_Ptr) {
  void* p = RValue_ToPointer(&args[0]);
  RValue_Release(&result);
  result = RValue_Pointer(p);
}

VX_BUILTIN(F_Instanceof) {
  RValue_Release(&result);
  if (argc != 1) return Runtime_FatalError("too many arguments to instanceof");
  const RValue& v = args[0];
  // Anything but an object returns here without a name being set.
  if (v.Kind() != VALUE_OBJECT || !v.obj) return;
  const VXObjectBase* obj = v.obj;
  const char* name = nullptr;
  switch (obj->objectKind) {
    case OBJECT_KIND_INSTANCE:
      name = "instance";
      break;
    case OBJECT_KIND_ACCESSOR_PAIR:
      name = "accessor";
      break;
    case OBJECT_KIND_METHOD:
      name = "function";
      break;
    case OBJECT_KIND_WEAKREF:
      name = "weakref";
      break;
    case OBJECT_KIND_STRUCT: {
      const char* cls = obj->className;
      if (!cls) {
        // A struct without a class name is either the global object or reported as unknown.
        name = obj == GlobalObject ? "global" : "<unknown>";
        break;
      }
      // The script prefix has to go first, because the test for unnamed structs looks at what
      // follows it: "ars_Script_Enemy" gives "Enemy", and "ars_Script____struct___5" gives
      // "struct".
      if (std::strncmp(cls, "ars_Script_", 11) == 0) cls += 11;
      name = std::strncmp(cls, "___struct___", 12) == 0 ? "struct" : cls;
      break;
    }
    default:
      return;
  }
  RValue_InitCString(&result, name);
}

// ---- direct forms ----

double abs_Direct(double x) {
  return std::fabs(x);
}
double degtorad_Direct(double x) {
  return x * kPi / 180.0;
}
double sign_Direct(double x) {
  if (x > 0) return 1;
  // Negative zero compares equal to 0 and gives 0 too.
  if (x == 0) return 0;
  return -1;  // negative, or NaN
}
double ord_Direct(const char* text) {
  if (!text) return 0;
  return String_Ord(std::string_view(text, std::strlen(text)));
}
double point_direction_Direct(float x1, float y1, float x2, float y2) {
  return double(Math_PointDirection(x1, y1, x2, y2));
}
double lengthdir_x_Direct(float len, float dir) {
  const float r = dir * kPiF / 180.0f;
  // For length 10 at 90 degrees the float cosine leaves about -4.4e-7, which the snap brings to 0.
  return double(LengthdirSnap(std::cos(r) * len));
}
double lengthdir_y_Direct(float len, float dir) {
  const float r = dir * kPiF / 180.0f;
  // Negated because y grows downward: length 10 at 90 degrees gives -10.
  return double(LengthdirSnap(-(std::sin(r) * len)));
}
void max_Direct(RValue* result, int argc, RValue** args) {
  MinMax<true>(*result, argc, args);
}
void min_Direct(RValue* result, int argc, RValue** args) {
  MinMax<false>(*result, argc, args);
}

void ArrayOwner_Set(int64_t owner) {
  // The number is stored as an opaque pointer-sized mark; nothing here dereferences it.
  CurrentArrayOwner = reinterpret_cast<void*>(owner);
}

// ---- registration ----

void Math_RegisterBuiltins() {
  // Each row holds the script name, the function and the argument count, where -1 stands for a
  // variable count. A null function means this table supplies only the name and count.
  const BuiltinRow head[] = {
      {"is_bool", F_IsKind<VALUE_BOOL>, 1},
      {"is_real", F_IsKind<VALUE_REAL>, 1},
      {"is_numeric", F_IsNumeric, 1},
      {"is_string", F_IsKind<VALUE_STRING>, 1},
      {"is_array", F_IsKind<VALUE_ARRAY>, 1},
      {"is_undefined", F_IsKind<VALUE_UNDEFINED>, 1},
      {"is_int32", F_IsKind<VALUE_INT32>, 1},
      {"is_int64", F_IsKind<VALUE_INT64>, 1},
      {"is_ptr", F_IsKind<VALUE_PTR>, 1},
      {"is_vec3", F_IsKind<VALUE_VEC3>, 1},
      {"is_vec4", F_IsKind<VALUE_VEC4>, 1},
      {"is_matrix", F_IsMatrix, 1},
      {"is_struct", F_IsStruct, 1},
      {"vxAsm", nullptr, 1},
      {"method", nullptr, 2},
      {"method_get_index", nullptr, 1},
      {"method_get_self", nullptr, 1},
      {"is_method", F_IsMethod, 1},
      {"is_nan", F_IsNan, 1},
      {"is_infinity", F_IsInfinity, 1},
      {"typeof", nullptr, 1},
      {"instanceof", F_Instanceof, 1},
  };
  // The array rows come from the array module, in its fixed order and with the argument counts
  // its built-ins check (3 for array_get_2D, 4 for the array_set_2D forms).
  const BuiltinRow rest[] = {
      {"random", F_Random, 1},
      {"random_range", F_RandomRange, 2},
      {"irandom", F_Irandom, 1},
      {"irandom_range", F_IrandomRange, 2},
      {"random_set_seed", F_RandomSetSeed, 1},
      {"random_get_seed", F_RandomGetSeed, 0},
      {"randomize", F_Randomize, 0},
      {"randomise", F_Randomize, 0},
      {"abs", F_Abs, 1},
      {"round", F_Round, 1},
      {"floor", F_Floor, 1},
      {"ceil", F_Ceil, 1},
      {"sign", F_Sign, 1},
      {"frac", F_Frac, 1},
      {"sqrt", F_Sqrt, 1},
      {"sqr", F_Sqr, 1},
      {"exp", F_Exp, 1},
      {"ln", F_Ln, 1},
      {"log2", F_Log2, 1},
      {"log10", F_Log10, 1},
      {"sin", F_Sin, 1},
      {"cos", F_Cos, 1},
      {"tan", F_Tan, 1},
      {"arcsin", F_Arcsin, 1},
      {"arccos", F_Arccos, 1},
      {"arctan", F_Arctan, 1},
      {"arctan2", F_Arctan2, 2},
      {"dsin", F_Dsin, 1},
      {"dcos", F_Dcos, 1},
      {"dtan", F_Dtan, 1},
      {"darcsin", F_Darcsin, 1},
      {"darccos", F_Darccos, 1},
      {"darctan", F_Darctan, 1},
      {"darctan2", F_Darctan2, 2},
      {"degtorad", F_Degtorad, 1},
      {"radtodeg", F_Radtodeg, 1},
      {"power", F_Power, 2},
      {"logn", F_Logn, 2},
      {"min", F_Min, -1},
      {"max", F_Max, -1},
      {"mean", F_Mean, -1},
      {"median", F_Median, -1},
      {"choose", F_Choose, -1},
      {"clamp", F_Clamp, 3},
      {"lerp", F_Lerp, 3},
      {"real", F_Real, 1},
      {"bool", F_Bool, 1},
      {"string", F_String, 1},
      {"int64", F_Int64, 1},
      {"ptr", F_Ptr, 1},
      {"string_format", F_StringFormat, 3},
      {"chr", F_Chr, 1},
      {"ansi_char", F_AnsiChar, 1},
      {"ord", F_Ord, 1},
      {"string_length", F_StringLength, 1},
      {"string_pos", F_StringPos, 2},
      {"string_pos_ext", F_StringPosExt, 3},
      {"string_last_pos", F_StringLastPos, 2},
      {"string_last_pos_ext", F_StringLastPosExt, 3},
      {"string_copy", F_StringCopy, 3},
      {"string_char_at", F_StringCharAt, 2},
      {"string_ord_at", F_StringOrdAt, 2},
      {"string_byte_length", F_StringByteLength, 1},
      {"string_byte_at", F_StringByteAt, 2},
      {"string_set_byte_at", F_StringSetByteAt, 3},
      {"string_delete", F_StringDelete, 3},
      {"string_insert", F_StringInsert, 3},
      {"string_lower", F_StringLower, 1},
      {"string_upper", F_StringUpper, 1},
      {"string_repeat", F_StringRepeat, 2},
      {"string_letters", F_StringLetters, 1},
      {"string_digits", F_StringDigits, 1},
      {"string_lettersdigits", F_StringLettersDigits, 1},
      {"string_replace", F_StringReplace, 3},
      {"string_replace_all", F_StringReplaceAll, 3},
      {"string_count", F_StringCount, 2},
      {"string_hash_to_newline", F_StringHashToNewline, 1},
      {"point_distance", F_PointDistance, 4},
      {"point_direction", F_PointDirection, 4},
      {"lengthdir_x", F_LengthdirX, 2},
      {"lengthdir_y", F_LengthdirY, 2},
      {"point_distance_3d", F_PointDistance3d, 6},
      {"dot_product", F_DotProduct, 4},
      {"dot_product_normalised", F_DotProductNormalised, 4},
      {"dot_product_normalized", F_DotProductNormalised, 4},
      {"dot_product_3d", F_DotProduct3d, 6},
      {"dot_product_3d_normalised", F_DotProduct3dNormalised, 6},
      {"dot_product_3d_normalized", F_DotProduct3dNormalised, 6},
      {"math_set_epsilon", F_MathSetEpsilon, 1},
      {"math_get_epsilon", F_MathGetEpsilon, 0},
      {"angle_difference", F_AngleDifference, 2},
      {"weak_ref_create", nullptr, 1},
      {"weak_ref_alive", nullptr, 1},
      {"weak_ref_any_alive", nullptr, -1},
  };
  // The 22 is the array module's share, written by hand, so a change in that module's row count
  // must be carried over here; new rows in head or rest need a new total.
  static_assert(sizeof head / sizeof head[0] + 22 + sizeof rest / sizeof rest[0] == 138,
                "the math family has 138 rows");
  // The three calls must keep this order, which places the array rows between the type tests and
  // the numeric rows.
  Builtin_AddRows(head);
  Array_RegisterBuiltins(FunctionTable_Add);
  Builtin_AddRows(rest);
}
