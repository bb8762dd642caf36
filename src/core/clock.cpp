/*
 * Keeps a microsecond clock relative to a stored base and builds waits on it that sleep first and
 * poll at the end. Clock_Wait adds the shared margin, Clock_WaitWithMargin picks the installed
 * backend or a RealBackend, and Clock_WaitWith runs the algorithm on it. Each real sleep feeds its
 * lateness back into the lead used by later waits. Until Clock_Init stores a base, times count
 * from the monotonic clock's own zero.
 */
#include "core/clock.h"

#include <sys/prctl.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

constexpr int64_t kMaxWaitUs = 3000000;
constexpr int64_t kMaxLatenessEstimateUs = 20000;

std::atomic<int64_t> g_base{0};
std::atomic<int32_t> g_sleepMargin{10};
std::atomic<void (*)()> g_poll{nullptr};
std::atomic<ClockWaitBackend*> g_override{nullptr};
// The real clock's lateness estimate; waits on several threads share it (relaxed is enough: it is
// only a hint for the next wait).
std::atomic<int64_t> g_lateness{WakeLateness{}.estimate};

int64_t MonotonicUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The kernel's default 50 us timer slack would land on top of every wake-up; a waiting thread
// asks for none once.
void TightenTimerSlack() {
  // Timer slack belongs to the thread, so the flag does too.
  thread_local bool done = false;
  if (done) return;
  done = true;
  // Asks for 1 ns, because 0 would restore the thread's default slack.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

class RealBackend final : public ClockWaitBackend {
 public:
  int64_t Now() override { return MonotonicUs() - g_base.load(std::memory_order_acquire); }
  void SleepUntil(int64_t t) override {
    TightenTimerSlack();
    const int64_t abs = t + g_base.load(std::memory_order_acquire);
    const timespec ts{static_cast<time_t>(abs / 1000000), static_cast<long>((abs % 1000000) * 1000)};
    // The target is absolute, so sleeping again after a signal does not lengthen the wait. The
    // call returns its error code instead of setting errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
    WakeLateness w;
    w.estimate = g_lateness.load(std::memory_order_relaxed);
    w.Record(Now() - t);
    g_lateness.store(w.estimate, std::memory_order_relaxed);
  }
  void Poll() override {
    if (auto poll = g_poll.load(std::memory_order_acquire)) poll();
  }
  int64_t WakeLead() override {
    WakeLateness w;
    w.estimate = g_lateness.load(std::memory_order_relaxed);
    return w.Lead();
  }
};

}  // namespace

// Moves by 1 whatever the size of the miss: from 100, a wake-up 5000 us late gives 101, and one 90
// us late then gives 100. A single outlier therefore hardly shifts later waits.
void WakeLateness::Record(int64_t lateUs) {
  if (lateUs > estimate) {
    estimate += 1;
    if (estimate > kMaxLatenessEstimateUs) estimate = kMaxLatenessEstimateUs;
  } else if (estimate > 0) {
    estimate -= 1;
  }
}

int64_t WakeLateness::Lead() const {
  if (estimate < 0) return 0;
  return estimate < kClockMaxSpinUs ? estimate : kClockMaxSpinUs;
}

void Clock_Init() {
  g_base.store(MonotonicUs(), std::memory_order_release);
}

int64_t Clock_Now() {
  if (ClockWaitBackend* b = g_override.load(std::memory_order_acquire)) return b->Now();
  return MonotonicUs() - g_base.load(std::memory_order_acquire);
}

int64_t Clock_Base() {
  return g_base.load(std::memory_order_acquire);
}

void Clock_SetBackend(ClockWaitBackend* backend) {
  g_override.store(backend, std::memory_order_release);
}

void Clock_SetSleepMargin(int32_t ms) {
  g_sleepMargin.store(ms, std::memory_order_relaxed);
}

int32_t Clock_SleepMargin() {
  return g_sleepMargin.load(std::memory_order_relaxed);
}

void Clock_SetPollHook(void (*poll)()) {
  g_poll.store(poll, std::memory_order_release);
}

// With us = 16000, a margin of 10 ms and a lead of 100, it sleeps until start + 15900 and polls
// the last 100 us. With us = 80 the lead is not below the wait, so it only polls.
void Clock_WaitWith(ClockWaitBackend& backend, int64_t us, int32_t sleepMarginMs) {
  if (us < 1) return;
  const int64_t start = backend.Now();
  if (us > kMaxWaitUs) us = kMaxWaitUs;
  const int64_t margin = sleepMarginMs < 0 ? 0 : static_cast<int64_t>(sleepMarginMs) * 1000;
  int64_t lead = backend.WakeLead();
  if (lead > margin) lead = margin;
  if (lead < us) backend.SleepUntil(start + us - lead);
  for (;;) {
    const int64_t elapsed = backend.Now() - start;
    // A clock set back during the wait gives a negative elapsed time; leaving then avoids polling
    // until it catches up.
    if (elapsed >= us || elapsed < 0) break;
    backend.Poll();
  }
}

void Clock_WaitWithMargin(int64_t us, int32_t sleepMarginMs) {
  if (ClockWaitBackend* b = g_override.load(std::memory_order_acquire)) {
    Clock_WaitWith(*b, us, sleepMarginMs);
    return;
  }
  RealBackend backend;
  Clock_WaitWith(backend, us, sleepMarginMs);
}

void Clock_Wait(int64_t us) {
  Clock_WaitWithMargin(us, Clock_SleepMargin());
}

void Clock_WaitFrame(int64_t us) {
  Clock_Wait(us);
}

// Sleeps in real time even while a backend is installed.
void Thread_SleepMs(int64_t ms) {
  if (ms <= 0) return;
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
  timespec rem{};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &req, &rem) == EINTR) req = rem;
}
