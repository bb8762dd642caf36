// The frame loop's view of the core clock (core/clock.h), with a manual mode for tests.
#pragma once

#include <cstdint>

int64_t Clock_NowMicros();
// Waits until the given number of microseconds has passed (at most 3000000): sleeps for all but
// the margin (milliseconds) in whole milliseconds, then polls the clock.
void Clock_WaitMicros(int64_t micros, int32_t sleepMarginMs);

// Test hook: a manual clock that only moves when the test (or a wait) moves it.
void Clock_UseManual(bool on, int64_t start = 0);
void Clock_Advance(int64_t micros);
