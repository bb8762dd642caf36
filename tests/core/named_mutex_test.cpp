/*
 * Checks that a mutex which makes itself on first lock is reentrant, shuts out other threads and
 * can be found by name, and that the RefMutex functions lock in the same way. The threaded tests
 * bump a plain counter under the lock, so lost updates show as a total that is too small.
 */
#include "core/named_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(NamedMutexTest, MadeOnFirstLockAndReentrant) {
  NamedMutex m;
  EXPECT_FALSE(m.IsCreated());
  EXPECT_TRUE(m.Lock());
  EXPECT_TRUE(m.IsCreated());
  EXPECT_TRUE(m.Lock());  // the same thread again
  m.Unlock();
  // Each Lock needs its own Unlock, so the mutex is free only now and may be destroyed.
  m.Unlock();
  m.Destroy();
  EXPECT_FALSE(m.IsCreated());
  m.InitCopy("again");
  EXPECT_TRUE(m.IsCreated());
}

TEST(NamedMutexTest, ExcludesOtherThreads) {
  NamedMutex m;
  m.Init("Counter");
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        NamedMutexLock hold(m);
        // The second guard locks on the same thread and would hang if the mutex were not
        // reentrant. The total is 4 threads x 20000 = 80000.
        NamedMutexLock again(m);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
}

TEST(NamedMutexTest, HeldLockBlocksAnotherThread) {
  NamedMutex m;
  m.Lock();
  std::atomic<bool> got{false};
  std::thread other([&] {
    m.Lock();
    got = true;
    m.Unlock();
  });
  // The sleep gives the other thread time to reach Lock. A slow start cannot fail the check, since
  // the flag stays false either way.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(got.load());
  m.Unlock();
  other.join();
  EXPECT_TRUE(got.load());
}

TEST(NamedMutexTest, FirstUseRaceMakesOneLock) {
  for (int round = 0; round < 20; ++round) {
    // A fresh mutex each round makes the four threads race to create it. If two of them made
    // separate locks, increments could overlap and the total could miss 4 x 200 = 800.
    NamedMutex m;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
          m.Lock();
          ++counter;
          m.Unlock();
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 800);
  }
}

TEST(NamedMutexTest, FoundByName) {
  NamedMutex* a = NamedMutex_Get("HttpMutex");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(NamedMutex_Get("HttpMutex"), a);
  EXPECT_NE(NamedMutex_Get("SocketMutex"), a);
  EXPECT_EQ(NamedMutex_Get(""), nullptr);
  EXPECT_EQ(NamedMutex_Get(nullptr), nullptr);
  EXPECT_TRUE(a->IsCreated());
}

TEST(NamedMutexTest, RefMutexIsReentrantAndExcludesOtherThreads) {
  RefMutex_Init();
  RefMutex_Lock();
  RefMutex_Lock();
  std::atomic<bool> got{false};
  std::thread other([&] {
    RefMutex_Lock();
    got = true;
    RefMutex_Unlock();
  });
  RefMutex_Unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(got.load());  // still held once
  RefMutex_Unlock();
  other.join();
  EXPECT_TRUE(got.load());

  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        RefMutex_Lock();
        RefMutex_Lock();
        ++counter;
        RefMutex_Unlock();
        RefMutex_Unlock();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
}

}  // namespace
