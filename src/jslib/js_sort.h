// The in-place sort of Array.prototype.sort: a recursive quicksort over whole cells (value,
// flags and kind travel together) with a pluggable comparator. Not stable.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

// Negative when x sorts first, 0 equal, positive after; kSortFailed when a conversion failed or
// the comparison function cannot be called; kSortPending when a script exception is pending.
using JSSortCompare = int32_t (*)(const RValue* context, const RValue* x, const RValue* y);
constexpr int32_t kSortFailed = -5;
constexpr int32_t kSortPending = -4;

// Sorts cells [lo, hi] (inclusive); 0, or the comparator's failure code.
int32_t JS_QuickSort(RValue* cells, int32_t lo, int32_t hi, const RValue* context, JSSortCompare compare);
// Text order by bytes; undefined sorts last.
int32_t JS_SortCompareDefault(const RValue* context, const RValue* x, const RValue* y);
// The sign of the comparison function's result, truncated toward zero.
int32_t JS_SortCompareScript(const RValue* function, const RValue* x, const RValue* y);
