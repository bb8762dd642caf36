#include "world/clock_now.h"

#include "core/clock.h"

namespace {
// Moves one microsecond a polling turn, so a wait ends exactly on its deadline. Never destroyed:
// a worker thread may still read the clock through it while the process exits.
ManualClock& Manual() {
  static ManualClock* const manual = new ManualClock(0, 1);
  return *manual;
}
}  // namespace

int64_t Clock_NowMicros() {
  return Clock_Now();
}

void Clock_UseManual(bool on, int64_t start) {
  Manual().Set(start);
  Clock_SetBackend(on ? &Manual() : nullptr);
}

void Clock_Advance(int64_t micros) {
  Manual().Advance(micros);
}

void Clock_WaitMicros(int64_t micros, int32_t sleepMarginMs) {
  Clock_WaitWithMargin(micros, sleepMarginMs);
}
