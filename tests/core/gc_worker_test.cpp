#include "core/gc_worker.h"

#include <gtest/gtest.h>

#include <string>

#include "core/memory_manager.h"
#include "gc_fixture.h"

namespace {

using gctest::IsRegistered;
using gctest::Member;
using gctest::NewStruct;
using gctest::Store;

using GCWorkerTest = gctest::GCTest;

TEST_F(GCWorkerTest, AStructFreedOnTheWorkerIsPooledAndReused) {
  GC_StartThread();
  ASSERT_TRUE(GC_WorkerRunning());
  VXObjectBase* lost = NewStruct();
  lost->className = "Old";
  lost->AddString("s", "bye", 0);
  GC_Step(0);
  EXPECT_EQ(lost->registryIndex, -1);
  GC_WaitForWorker();
  EXPECT_EQ(ObjectPool_Head(OBJECT_KIND_STRUCT), lost);
  VXObjectBase* fresh = NewStruct();
  EXPECT_EQ(fresh, lost);
  EXPECT_EQ(fresh->className, nullptr);
  EXPECT_EQ(fresh->propertyMap, nullptr);
  EXPECT_TRUE(IsRegistered(fresh));
}

TEST_F(GCWorkerTest, ArrayStringsFreedOnTheWorkerAreReleasedExactlyOnce) {
  GC_StartThread();
  // A string shared between a live struct, a dead struct and a dead array.
  VXObjectBase* keeper = NewStruct();
  Store(root, "keeper", keeper);
  keeper->AddString("s", "shared text", 0);
  CountedString* record = Member(keeper, "s")->str;
  VXObjectBase* dead = NewStruct();
  dead->AddRValue("s", *Member(keeper, "s"), 0);
  RValue arr;
  RValue_InitArray(&arr, RValue_ArrayCreate());
  RValue_ArraySetElement(&arr, Member(keeper, "s"), nullptr, 0);
  RValue_ArraySetElement(&arr, Member(keeper, "s"), nullptr, 3);
  dead->AddRValue("arr", arr, 0);
  RValue_Release(&arr);
  EXPECT_EQ(record->refCount, 4);

  GC_Step(0);
  GC_WaitForWorker();
  EXPECT_EQ(record->refCount, 1);
  EXPECT_STREQ(record->text, "shared text");
  EXPECT_TRUE(IsRegistered(keeper));
}

TEST_F(GCWorkerTest, WorkerTimeIsZeroAfterASweepThatQueuedNothing) {
  GC_StartThread();
  NewStruct();
  GC_Step(0);
  GC_WaitForWorker();
  GC_Step(0);
  // The worker may overwrite it with its next idle pass; the hand-over itself writes 0.
  EXPECT_LE(GC_WorkerTime(), 40000);
  GC_StopThread();
  GC_Step(0);
  EXPECT_EQ(GC_WorkerTime(), 0);
}

TEST_F(GCWorkerTest, WithTheWorkerSettingOffTheSweepFreesAtOnce) {
  GC_StartThread();
  GC_SetWorkerSetting(false);
  VXObjectBase* lost = NewStruct();
  RValue arr;
  RValue_InitArray(&arr, RValue_ArrayCreate());
  RValue text;
  RValue_InitCString(&text, "element");
  RValue_ArraySetElement(&arr, &text, nullptr, 0);
  RValue_Release(&text);
  lost->AddRValue("arr", arr, 0);
  RValue_Release(&arr);
  GC_Step(0);
  EXPECT_FALSE(GC_BatchOutstanding());
  EXPECT_EQ(GC_QueueCount(), 0);
  EXPECT_EQ(ObjectPool_Head(OBJECT_KIND_STRUCT), lost) << "freed and pooled within the step";
}

TEST_F(GCWorkerTest, StoppingTheWorkerFinishesItsBatch) {
  GC_StartThread();
  for (int i = 0; i < 200; ++i) NewStruct()->AddString("s", "x", 0);
  GC_Step(0);
  GC_StopThread();
  EXPECT_FALSE(GC_BatchOutstanding());
  EXPECT_EQ(GC_QueueCount(), 0);
  EXPECT_EQ(ObjectPool_Count(OBJECT_KIND_STRUCT), 200);
}

TEST(GCWorkerPacingTest, DeadlineIsAFrameAtMostAndNeverPast40Ms) {
  struct Case {
    int64_t now, lastStart;
    bool outstanding;
    int fps;
    int64_t expected;
  };
  const Case cases[] = {
      {1000000, 0, false, 60, 1000000 + 16666},     // idle: one frame
      {1000000, 995000, true, 60, 1000000 + 5000},  // busy: the last pass's interval
      {1000000, 0, true, 60, 1000000 + 16666},      // busy but slow: still one frame
      {1000000, 0, false, 1, 1000000 + 40000},      // below 2 fps the frame is a second: capped
      {1000000, 0, false, 0, 1000000 + 40000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GC_WorkerDeadline(c.now, c.lastStart, c.outstanding, c.fps), c.expected) << c.fps;
  }
}

TEST(GCWorkerPacingTest, SleepDropsFastAndRisesSlowly) {
  EXPECT_EQ(GC_WorkerNextSleep(-1, 10000, 0), 0);       // first pass
  EXPECT_EQ(GC_WorkerNextSleep(0, 10000, 0), 200);      // 0 + 2 % of 10000
  EXPECT_EQ(GC_WorkerNextSleep(9000, 10000, 0), 7000);  // 70 % of the time left is less
  EXPECT_EQ(GC_WorkerNextSleep(5000, 10000, 0), 5100);  // 7000 is not less: + 2 % of 5000
  EXPECT_EQ(GC_WorkerNextSleep(100, 10000, 20000), 0);  // past the deadline
}

}  // namespace
