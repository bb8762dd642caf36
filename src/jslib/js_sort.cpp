#include "jslib/js_sort.h"

#include <cstring>
#include <utility>

#include "core/object.h"
#include "core/value_ops.h"
#include "jslib/js_convert.h"
#include "jslib/js_function.h"

int32_t JS_QuickSort(RValue* v, int32_t lo, int32_t hi, const RValue* ctx, JSSortCompare cmp) {
  // Three ways around the pivot, one comparison per cell: a run of equal values is finished in one
  // pass instead of one cell per pass. Recurse into the smaller part and loop over the larger, so
  // sorted input cannot exhaust the stack.
  while (lo < hi) {
    std::swap(v[lo], v[lo + (hi - lo) / 2]);
    const RValue pivot = v[lo];
    int32_t lt = lo, i = lo + 1, gt = hi;
    while (i <= gt) {
      const int32_t r = cmp(ctx, &v[i], &pivot);
      if (r == kSortFailed || r == kSortPending) return r;
      if (r < 0)
        std::swap(v[lt++], v[i++]);
      else if (r > 0)
        std::swap(v[i], v[gt--]);
      else
        ++i;
    }
    int32_t r;
    if (lt - lo < hi - gt) {
      r = JS_QuickSort(v, lo, lt - 1, ctx, cmp);
      lo = gt + 1;
    } else {
      r = JS_QuickSort(v, gt + 1, hi, ctx, cmp);
      hi = lt - 1;
    }
    if (r != 0) return r;
  }
  return 0;
}

int32_t JS_SortCompareDefault(const RValue*, const RValue* x, const RValue* y) {
  if (x->Kind() == VALUE_UNDEFINED) return 1;
  if (y->Kind() == VALUE_UNDEFINED) return -1;
  RValue a = RValue_Unset(), b = RValue_Unset();
  int st = JS_ToString(&a, x);
  if (st == 0) st = JS_ToString(&b, y);
  int32_t r;
  if (st == 1) {
    r = kSortFailed;
  } else if (st == 2) {
    r = kSortPending;
  } else {
    const int c = std::strcmp(RValue_StringText(&a), RValue_StringText(&b));
    r = c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  RValue_Release(&a);
  RValue_Release(&b);
  return r;
}

int32_t JS_SortCompareScript(const RValue* f, const RValue* x, const RValue* y) {
  if (f->Kind() != VALUE_OBJECT || f->obj == nullptr || f->obj->objectKind != OBJECT_KIND_METHOD)
    return kSortFailed;
  RValue args[2];
  RValueOp_CopyInit(&args[0], x);
  RValueOp_CopyInit(&args[1], y);
  RValue result = RValue_Undefined();
  int st;
  try {
    st = JS_CallMethod(nullptr, nullptr, &result, f->obj, 2, args);
  } catch (...) {
    RValue_Release(&args[0]);
    RValue_Release(&args[1]);
    RValue_Release(&result);
    throw;
  }
  RValue_Release(&args[0]);
  RValue_Release(&args[1]);
  if (st == 2) {
    RValue_Release(&result);
    return kSortPending;
  }
  RValue n = RValue_Real(0);
  JS_ToNumberStatus(&n, &result, 0);
  RValue_Release(&result);
  const double d = n.Kind() == VALUE_REAL ? n.real : 0;
  const int32_t t = d != d ? 0 : d >= 2147483647.0 ? 2147483647 : d <= -2147483648.0 ? INT32_MIN : int32_t(d);
  return t < 0 ? -1 : t > 0 ? 1 : 0;
}
