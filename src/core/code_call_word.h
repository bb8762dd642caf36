// The switches that send every compiled call through the full code-entry run (code execution
// off, the entry trace, the profiler) share one aligned word with a code generation, so that the
// event dispatcher tests all of them and its cached compiled function with one compare.
#pragma once

#include <cstdint>
#include <cstring>

struct alignas(8) CodeCallWord {
  bool executionOff = false;
  bool traceEntries = false;
  bool profilerActive = false;
  uint8_t spare = 0;
  // Moves whenever a compiled function resolved from a code entry may have become stale.
  uint32_t generation = 1;
};
static_assert(sizeof(CodeCallWord) == 8);
inline CodeCallWord Code_CallWord;

// A compiled function resolved while this value was current (all switches off) is still the
// one to call directly.
inline uint64_t Code_CallKey() {
  uint64_t w;
  std::memcpy(&w, &Code_CallWord, sizeof w);
  return w;
}
// True when some switch asks for the full run.
inline bool Code_CallSwitchesOn() {
  return (Code_CallKey() & 0xFFFFFFFFu) != 0;
}
// Code entries were made, dropped or re-bound: cached compiled functions are resolved again.
inline void Code_CallTargetsChanged() {
  ++Code_CallWord.generation;
}
// Never equal to Code_CallKey() (a switch byte is 0 or 1): the value of an empty cache.
constexpr uint64_t kNoCallKey = ~uint64_t{0};
