/*
 * Runs real threads through WorkerThread and checks what the body saw, what Join leaves behind and
 * how a running body ends. The bodies are plain functions, so RecordBody reports through g_seen,
 * which must point at a live Seen from before Start until after Join.
 */
#include "core/worker_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

struct Seen {
  std::atomic<bool> ran{false};
  intptr_t slot = -1;
  std::string name;
  uint64_t user = 0;
  bool termMutexMade = false;
};

Seen* g_seen = nullptr;

int32_t RecordBody(WorkerThread* t) {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  g_seen->name = name;
  g_seen->slot = ThreadSlot_Get();
  g_seen->user = t->UserValue();
  g_seen->termMutexMade = t->TermMutex()->IsCreated();
  g_seen->ran = true;
  return 42;
}

// Returns only once a stop is requested, so a started thread can't finish early and Running()
// holds until RequestStop.
int32_t LoopUntilStopped(WorkerThread* t) {
  int32_t turns = 0;
  while (!t->StopRequested()) {
    ++turns;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return turns;
}

TEST(WorkerThreadTest, RunsBodyWithClearedSlotAndCutName) {
  Seen seen;
  g_seen = &seen;
  // A nonzero slot here makes the worker's 0 meaningful: the slot is per thread, not inherited
  // from the starter.
  ThreadSlot_Set(1);
  EXPECT_TRUE(Thread_IsMainThread());
  WorkerThread t;
  EXPECT_TRUE(t.TermMutex()->IsCreated());
  ASSERT_TRUE(t.Start(RecordBody, 0x1234567890ull, "A Very Long Worker Name", WorkerThread::kPriorityNormal));
  t.Join();
  EXPECT_TRUE(seen.ran);
  EXPECT_FALSE(t.Running());
  EXPECT_EQ(t.Result(), 42);
  EXPECT_EQ(seen.slot, 0);
  // Linux thread names hold 15 characters plus the terminator, so the 23-character name ends after
  // "Wor".
  EXPECT_EQ(seen.name, "A Very Long Wor");
  EXPECT_EQ(seen.user, 0x1234567890ull);
  EXPECT_TRUE(seen.termMutexMade);
  EXPECT_TRUE(Thread_IsMainThread());
  ThreadSlot_Set(0);
  g_seen = nullptr;
}

TEST(WorkerThreadTest, StopsWhenAskedAndOnDestruction) {
  WorkerThread t;
  ASSERT_TRUE(t.Start(LoopUntilStopped, 0, "GC Thread", WorkerThread::kPriorityBelowNormal));
  EXPECT_TRUE(t.Running());
  EXPECT_FALSE(t.Start(LoopUntilStopped, 0, "twice", 1));  // one thread per wrapper
  t.RequestStop();
  t.Join();
  EXPECT_FALSE(t.Running());

  // The destructor stops a running body.
  auto* u = new WorkerThread;
  ASSERT_TRUE(u->Start(LoopUntilStopped, 0, "Audio", WorkerThread::kPriorityTimeCritical));
  delete u;
}

TEST(WorkerThreadTest, NullCallbackIsRefused) {
  WorkerThread t;
  EXPECT_FALSE(t.Start(nullptr, 0, "x", 1));
  EXPECT_NE(t.LastError(), 0);
  EXPECT_FALSE(t.Running());
}

}  // namespace
