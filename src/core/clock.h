// The process-wide microsecond clock (CLOCK_MONOTONIC, counted from Clock_Init) and the frame
// wait built on it: sleep for the wait less the sleep margin in whole milliseconds, then poll
// the clock (pumping window messages on the main thread) until the time is up.
#pragma once

#include <cstdint>

void Clock_Init();
// Microseconds since Clock_Init.
int64_t Clock_Now();
// The clock's base reading at Clock_Init, kept for seeding the random generator.
int64_t Clock_Base();

// Milliseconds the frame wait leaves to polling (default 10); negative values count as 0.
void Clock_SetSleepMargin(int32_t ms);
int32_t Clock_SleepMargin();

// Called on every polling turn of the wait (the window layer installs its message pump, which
// does nothing off the main thread). Null for none.
void Clock_SetPollHook(void (*poll)());

// Waits us microseconds, at most 3 seconds; nothing for us < 1.
void Clock_Wait(int64_t us);
// The same with a margin of its own instead of the process-wide one.
void Clock_WaitWithMargin(int64_t us, int32_t sleepMarginMs);
void Clock_WaitFrame(int64_t us);

// What the wait runs on; tests give a fake one to check the numbers without sleeping.
class ClockWaitBackend {
 public:
  virtual ~ClockWaitBackend() = default;
  virtual int64_t Now() = 0;
  virtual void SleepMs(int64_t ms) = 0;
  virtual void Poll() = 0;
};

// The wait's algorithm over a backend.
void Clock_WaitWith(ClockWaitBackend& backend, int64_t us, int32_t sleepMarginMs);

// A clock that moves only when told to, when the wait sleeps, or by pollStep on each polling
// turn: frame-loop tests run on it without real sleeping.
class ManualClock final : public ClockWaitBackend {
 public:
  explicit ManualClock(int64_t start = 0, int64_t pollStep = 100) : now_(start), pollStep_(pollStep) {}
  int64_t Now() override { return now_; }
  void SleepMs(int64_t ms) override { now_ += ms * 1000; }
  void Poll() override { now_ += pollStep_; }
  void Advance(int64_t us) { now_ += us; }
  void Set(int64_t us) { now_ = us; }

 private:
  int64_t now_;
  int64_t pollStep_;
};

// Test hook: while a backend is set, Clock_Now reads it and Clock_Wait runs on it (main thread
// only; nothing else may wait meanwhile). Null returns to the real clock.
void Clock_SetBackend(ClockWaitBackend* backend);

// Sleeps the calling thread for ms milliseconds (whole sleep even when signals interrupt it).
void Thread_SleepMs(int64_t ms);
