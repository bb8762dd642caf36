// A merge sort for the container sorts. The value comparison is not a strict weak order (arrays
// are never equal, undefined is -2 against anything), so the sort must stay inside its range
// whatever the comparator answers; a merge sort does by construction.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// Sorts items[0, n) so that less(a, b) orders them; T is moved bitwise.
template <class T, class Less>
void DS_MergeSort(T* items, int32_t n, Less less) {
  if (n < 2) return;
  std::vector<T> tmp(static_cast<size_t>(n));
  T* src = items;
  T* dst = tmp.data();
  for (int32_t width = 1; width < n; width *= 2) {
    for (int32_t lo = 0; lo < n; lo += 2 * width) {
      int32_t mid = lo + width < n ? lo + width : n;
      int32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      int32_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) dst[k++] = less(src[j], src[i]) ? src[j++] : src[i++];
      while (i < mid) dst[k++] = src[i++];
      while (j < hi) dst[k++] = src[j++];
    }
    T* t = src;
    src = dst;
    dst = t;
  }
  if (src != items) memcpy(static_cast<void*>(items), src, sizeof(T) * size_t(n));
}
