#include "runner/clock_now.h"

#include "core/clock.h"

namespace {
// Moves one microsecond a polling turn, so a wait ends exactly on its deadline.
ManualClock g_manual(0, 1);
}  // namespace

int64_t Clock_NowMicros() {
  return Clock_Now();
}

void Clock_UseManual(bool on, int64_t start) {
  g_manual.Set(start);
  Clock_SetBackend(on ? &g_manual : nullptr);
}

void Clock_Advance(int64_t micros) {
  g_manual.Advance(micros);
}

void Clock_WaitMicros(int64_t micros, int32_t sleepMarginMs) {
  Clock_WaitWithMargin(micros, sleepMarginMs);
}
