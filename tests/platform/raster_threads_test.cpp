#include "platform/raster_threads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

TEST(RasterThreads, CountFollowsTheAreaWithinOneAndTheCap) {
  struct Case {
    int32_t w, h, cores, want;
  } cases[] = {
      {160, 128, 15, 1},   {384, 384, 15, 1},  {385, 384, 15, 2}, {640, 480, 15, 3}, {1280, 1024, 15, 8},
      {1920, 1080, 15, 8}, {1280, 1024, 2, 2}, {0, 0, 15, 1},     {-5, 100, 0, 1},
  };
  for (const Case& k : cases)
    EXPECT_EQ(RasterThreads_For(k.w, k.h, k.cores), k.want) << k.w << " x " << k.h << " on " << k.cores;
}

// Puts LP_NUM_THREADS back as it was around a test.
class RasterThreadsEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* v = std::getenv("LP_NUM_THREADS");
    had_ = v != nullptr;
    if (v) saved_ = v;
  }
  void TearDown() override {
    if (had_)
      setenv("LP_NUM_THREADS", saved_.c_str(), 1);
    else
      unsetenv("LP_NUM_THREADS");
  }
  bool had_ = false;
  std::string saved_;
};

TEST_F(RasterThreadsEnv, TheUsersValueWinsAndTheFirstChoiceStays) {
  setenv("LP_NUM_THREADS", "6", 1);
  EXPECT_FALSE(RasterThreads_Choose(160, 128));
  EXPECT_EQ(RasterThreads_Current(), 6);
  unsetenv("LP_NUM_THREADS");
  EXPECT_EQ(RasterThreads_Current(), -1);
  // One thread's worth is drawn on the calling thread.
  EXPECT_TRUE(RasterThreads_Choose(160, 128));
  EXPECT_EQ(RasterThreads_Current(), 0);
  EXPECT_FALSE(RasterThreads_Choose(1920, 1080));
  EXPECT_EQ(RasterThreads_Current(), 0);
  unsetenv("LP_NUM_THREADS");
  EXPECT_TRUE(RasterThreads_Choose(1920, 1080));
  const int32_t big = RasterThreads_For(1920, 1080, int32_t(std::thread::hardware_concurrency()));
  EXPECT_EQ(RasterThreads_Current(), big == 1 ? 0 : big);
  setenv("LP_NUM_THREADS", "many", 1);
  EXPECT_EQ(RasterThreads_Current(), -1);
}

}  // namespace
