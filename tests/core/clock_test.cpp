#include "core/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A clock that moves only when the wait sleeps or polls; it wakes exactly when asked.
class FakeBackend : public ClockWaitBackend {
 public:
  int64_t now = 1000;
  int64_t pollStep = 100;
  int64_t lead = 200;
  std::vector<int64_t> wakes;  // wake-up times asked for, from the start of the wait
  int polls = 0;

  int64_t Now() override { return now; }
  void SleepUntil(int64_t t) override {
    wakes.push_back(t - 1000);
    if (t > now) now = t;
  }
  void Poll() override {
    ++polls;
    now += pollStep;
  }
  int64_t WakeLead() override { return lead; }
};

struct WaitCase {
  int64_t us;
  int32_t margin;
  int64_t lead;
  std::vector<int64_t> wakes;
  int64_t waited;  // time that passed on the fake clock
};

TEST(ClockWait, SleepsToTheDeadlineLessTheLeadThenPolls) {
  const WaitCase cases[] = {
      {0, 10, 200, {}, 0},
      {-5, 10, 200, {}, 0},
      {16666, 10, 200, {16466}, 16666},        // a 60 fps frame: polls only the measured lead
      {16666, 0, 200, {16666}, 16666},         // no margin: sleeps right up to the deadline
      {500, 10, 200, {300}, 500},              // a short wait still sleeps most of it
      {150, 10, 200, {}, 200},                 // shorter than the lead: polling only
      {20000, 1, 5000, {19000}, 20000},        // the margin caps the lead
      {20000, -4, 200, {20000}, 20000},        // a negative margin counts as none
      {5000000, 10, 200, {2999800}, 3000000},  // capped at 3 seconds
  };
  for (const WaitCase& c : cases) {
    FakeBackend b;
    b.lead = c.lead;
    Clock_WaitWith(b, c.us, c.margin);
    EXPECT_EQ(b.wakes, c.wakes) << "us=" << c.us << " margin=" << c.margin;
    EXPECT_EQ(b.now - 1000, c.waited) << "us=" << c.us << " margin=" << c.margin;
  }
}

TEST(ClockWait, StopsWhenTheClockRunsBackwards) {
  FakeBackend b;
  b.pollStep = -50;
  Clock_WaitWith(b, 150, 10);
  EXPECT_EQ(b.polls, 1);
}

TEST(ClockWait, LatenessEstimateFollowsTheMedianAndCapsTheLead) {
  WakeLateness w;
  EXPECT_EQ(w.Lead(), 100);
  w.Record(5000);  // one late wake-up moves it a little
  EXPECT_EQ(w.estimate, 101);
  w.Record(0);
  EXPECT_EQ(w.estimate, 100);
  // Wake-ups 20..119 us late, evenly: the estimate settles near 70, half of them past it.
  for (int round = 0; round < 200; ++round)
    for (int late = 0; late < 100; ++late) w.Record(20 + (late * 37) % 100);
  EXPECT_NEAR(static_cast<double>(w.estimate), 70.0, 5.0);
  for (int i = 0; i < 200; ++i) w.Record(0);
  EXPECT_EQ(w.estimate, 0);  // never below zero
  // Always 2 ms late: the estimate climbs past what the wait may spin.
  for (int i = 0; i < 1000; ++i) w.Record(2000);
  EXPECT_GT(w.estimate, kClockMaxSpinUs);
  EXPECT_EQ(w.Lead(), kClockMaxSpinUs);
  for (int i = 0; i < 100000; ++i) w.Record(0);
  EXPECT_EQ(w.Lead(), 0);
}

// Sixty-frames-a-second waits on a clock whose sleeps wake 20-119 us late, learning the lateness
// as the real clock does. The frame loop counts each frame from where the last wait ended, so what
// a wait overshoots its deadline by adds up into a slower game, and what it polls is a busy core:
// both stay within a few microseconds a frame once the estimate has settled.
class LateBackend : public ClockWaitBackend {
 public:
  int64_t now = 0;
  int64_t polled = 0;
  int k = 0;
  WakeLateness lateness;
  int64_t Now() override { return now; }
  void SleepUntil(int64_t t) override {
    const int64_t late = 20 + (k++ * 37) % 100;
    if (t > now) now = t;
    now += late;
    lateness.Record(late);
  }
  void Poll() override { now += 1, polled += 1; }
  int64_t WakeLead() override { return lateness.Lead(); }
};

TEST(ClockWait, FramesNeitherRunLateNorPollOnceTheLatenessIsLearned) {
  LateBackend b;
  for (int frame = 0; frame < 2000; ++frame) Clock_WaitWith(b, 16667, 10);  // learning
  const int64_t start = b.now, polledBefore = b.polled;
  constexpr int kFrames = 1000;
  for (int frame = 0; frame < kFrames; ++frame) Clock_WaitWith(b, 16667, 10);
  const double overshoot = double(b.now - start) / kFrames - 16667;
  const double polled = double(b.polled - polledBefore) / kFrames;
  EXPECT_LT(overshoot, 15.0);
  EXPECT_LT(polled, 15.0);
}

TEST(ClockWait, RealWaitTakesAtLeastTheTime) {
  Clock_Init();
  for (int32_t margin : {0, 10}) {
    const int64_t start = Clock_Now();
    Clock_WaitWithMargin(2000, margin);
    EXPECT_GE(Clock_Now() - start, 2000) << margin;
  }
}

TEST(ClockTest, CountsFromInit) {
  Clock_Init();
  const int64_t a = Clock_Now();
  EXPECT_GE(a, 0);
  EXPECT_LT(a, 1000000);
  EXPECT_GT(Clock_Base(), 0);
  Clock_SetSleepMargin(3);
  EXPECT_EQ(Clock_SleepMargin(), 3);
  Clock_SetSleepMargin(10);
}

}  // namespace

namespace {

TEST(ClockTest, ManualBackendDrivesNowAndWait) {
  Clock_Init();
  ManualClock manual(5000, 250);
  Clock_SetBackend(&manual);
  EXPECT_EQ(Clock_Now(), 5000);
  manual.Advance(100);
  EXPECT_EQ(Clock_Now(), 5100);
  Clock_WaitFrame(16666);  // a manual clock wakes on time: no polling
  EXPECT_EQ(Clock_Now(), 5100 + 16666);
  Clock_SetBackend(nullptr);
  EXPECT_LT(Clock_Now(), 5000);
}

}  // namespace
