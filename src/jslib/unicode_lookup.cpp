/*
 * Answers space and case queries by binary search, so the ranges must stay sorted by first without
 * overlap, and the case maps by from.
 */
#include <algorithm>

#include "jslib/unicode_tables.h"

bool Unicode_InSpaceTable(uint32_t c) {
  const UnicodeRange* end = kUnicodeSpaceRanges + kUnicodeSpaceRangeCount;
  const UnicodeRange* r =
      std::upper_bound(kUnicodeSpaceRanges, end, c, [](uint32_t v, const UnicodeRange& x) { return v < x.first; });
  // Only the range before r can hold c; at the table's start there is none to read.
  return r != kUnicodeSpaceRanges && c <= r[-1].last;
}

namespace {
uint32_t MapOf(const UnicodeCaseMap* table, int count, uint32_t c) {
  const UnicodeCaseMap* end = table + count;
  const UnicodeCaseMap* m =
      std::lower_bound(table, end, c, [](const UnicodeCaseMap& x, uint32_t v) { return x.from < v; });
  // A code point without an entry maps to itself.
  return m != end && m->from == c ? m->to : c;
}
}  // namespace

uint32_t Unicode_ToUpper(uint32_t c) {
  return MapOf(kUnicodeUpperMap, kUnicodeUpperMapCount, c);
}
uint32_t Unicode_ToLower(uint32_t c) {
  return MapOf(kUnicodeLowerMap, kUnicodeLowerMapCount, c);
}
