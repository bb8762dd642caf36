#include "core/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A clock that moves only when the wait sleeps or polls.
class FakeBackend : public ClockWaitBackend {
 public:
  int64_t now = 1000;
  int64_t pollStep = 100;
  std::vector<int64_t> sleeps;
  int polls = 0;

  int64_t Now() override { return now; }
  void SleepMs(int64_t ms) override {
    sleeps.push_back(ms);
    now += ms * 1000;
  }
  void Poll() override {
    ++polls;
    now += pollStep;
  }
};

struct WaitCase {
  int64_t us;
  int32_t margin;
  std::vector<int64_t> sleeps;
  int64_t waited;  // time that passed on the fake clock
};

TEST(ClockWait, SleepsLessTheMarginThenPolls) {
  const WaitCase cases[] = {
      {0, 10, {}, 0},           {-5, 10, {}, 0},
      {500, 10, {}, 500},                                        // below the margin: polling only
      {10999, 10, {}, 11000},                                    // (10999 - 10000) / 1000 truncates to 0
      {16666, 10, {6}, 16700},                                   // a 60 fps frame
      {16666, 0, {16}, 16700},  {5000000, 10, {2990}, 3000000},  // capped at 3 seconds
      {20000, -4, {20}, 20000},                                  // a negative margin counts as none
  };
  for (const WaitCase& c : cases) {
    FakeBackend b;
    Clock_WaitWith(b, c.us, c.margin);
    EXPECT_EQ(b.sleeps, c.sleeps) << "us=" << c.us << " margin=" << c.margin;
    EXPECT_EQ(b.now - 1000, c.waited) << "us=" << c.us << " margin=" << c.margin;
  }
}

TEST(ClockWait, StopsWhenTheClockRunsBackwards) {
  FakeBackend b;
  b.pollStep = -50;
  Clock_WaitWith(b, 500, 10);
  EXPECT_EQ(b.polls, 1);
}

TEST(ClockWait, RealWaitTakesAtLeastTheTime) {
  Clock_Init();
  int polls = 0;
  static int* counter = &polls;
  Clock_SetPollHook([] { ++*counter; });
  const int64_t start = Clock_Now();
  Clock_Wait(2000);
  const int64_t took = Clock_Now() - start;
  Clock_SetPollHook(nullptr);
  EXPECT_GE(took, 2000);
  EXPECT_GT(polls, 0);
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
  Clock_WaitFrame(16666);  // sleeps 6 ms, then polls in steps of 250
  EXPECT_EQ(Clock_Now(), 5100 + 16750);
  Clock_SetBackend(nullptr);
  EXPECT_LT(Clock_Now(), 5000);
}

}  // namespace
