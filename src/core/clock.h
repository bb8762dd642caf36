// The process-wide microsecond clock (CLOCK_MONOTONIC, counted from Clock_Init) and the frame
// wait built on it: sleep until an absolute wake-up time a little before the deadline, then poll
// the clock (pumping window messages on the main thread) until the deadline. How early the sleep
// ends follows the wake-up lateness measured on this machine, capped by the sleep margin and by
// kClockMaxSpinUs, so a waiting thread does not keep a core busy.
#pragma once

#include <atomic>
#include <cstdint>

void Clock_Init();
// Microseconds since Clock_Init.
int64_t Clock_Now();
// The clock's base reading at Clock_Init, kept for seeding the random generator.
int64_t Clock_Base();

// The most the wait polls before its deadline: how long the sleep may end early (default 10 ms,
// in milliseconds); negative values count as 0, and 0 sleeps right up to the deadline.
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

// The longest the wait ever polls, whatever the margin and the measured lateness.
constexpr int64_t kClockMaxSpinUs = 300;

// Tracks the median of how late a sleep wakes (stochastic quantile steps: up by 1 us when a
// wake-up is later than the estimate, down by 1 us otherwise). Waking that much early, half the
// wake-ups poll the clock a few microseconds and half land as little past the deadline: the
// frame loop counts each frame from where the last one's wait ended, so a wake-up always late
// would slow the game, while aiming at a high percentile polled the clock (and pumped messages)
// for most of the lateness every frame, the largest cost of an idle frame.
struct WakeLateness {
  int64_t estimate = 100;
  void Record(int64_t lateUs);
  // How long before the deadline to wake, within [0, kClockMaxSpinUs].
  int64_t Lead() const;
};

// What the wait runs on; tests give a fake one to check the numbers without sleeping.
class ClockWaitBackend {
 public:
  virtual ~ClockWaitBackend() = default;
  virtual int64_t Now() = 0;
  // Sleeps until Now() reads at least t (or a little later).
  virtual void SleepUntil(int64_t t) = 0;
  virtual void Poll() = 0;
  // How long before the deadline the sleep should end for the wake-up not to be late.
  virtual int64_t WakeLead() { return 0; }
};

// The wait's algorithm over a backend: sleep until the deadline less min(margin, WakeLead()),
// then poll until the deadline (or until the clock reads earlier than at the start).
void Clock_WaitWith(ClockWaitBackend& backend, int64_t us, int32_t sleepMarginMs);

// A clock that moves only when told to, when the wait sleeps, or by pollStep on each polling
// turn: frame-loop tests run on it without real sleeping. Worker threads read it through
// Clock_Now while the test's thread moves it.
class ManualClock final : public ClockWaitBackend {
 public:
  explicit ManualClock(int64_t start = 0, int64_t pollStep = 100) : now_(start), pollStep_(pollStep) {}
  int64_t Now() override { return now_.load(std::memory_order_relaxed); }
  void SleepUntil(int64_t t) override {
    if (t > Now()) now_.store(t, std::memory_order_relaxed);
  }
  void Poll() override { now_.fetch_add(pollStep_, std::memory_order_relaxed); }
  void Advance(int64_t us) { now_.fetch_add(us, std::memory_order_relaxed); }
  void Set(int64_t us) { now_.store(us, std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> now_;
  int64_t pollStep_;
};

// Test hook: while a backend is set, Clock_Now reads it and Clock_Wait runs on it (main thread
// only; nothing else may wait meanwhile). Null returns to the real clock.
void Clock_SetBackend(ClockWaitBackend* backend);

// Sleeps the calling thread for ms milliseconds (whole sleep even when signals interrupt it).
void Thread_SleepMs(int64_t ms);
