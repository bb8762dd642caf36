/*
 * Checks the handover between the sweep in GC_Step and the background thread that frees what the
 * sweep found dead. The usual path is to start the thread, leave a struct unreachable, step once
 * and call GC_WaitForWorker before reading pool or holder counts, because the worker may still be
 * changing them. Other tests switch the handover off, or stop the thread in place of waiting.
 */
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
  // Unregistering happens in the step itself, so this holds before the wait; only the pooling
  // below needs the worker to have finished.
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
  // The four holders are the members of keeper and dead plus array slots 0 and 3. Once dead and
  // its array are freed only keeper's hold is left, so a missed release would leave more than 1
  // and a repeated one fewer.
  EXPECT_EQ(RValue_StringHolders(record), 4);

  GC_Step(0);
  GC_WaitForWorker();
  EXPECT_EQ(RValue_StringHolders(record), 1);
  EXPECT_STREQ(record->text, "shared text");
  EXPECT_TRUE(IsRegistered(keeper));
}

TEST_F(GCWorkerTest, WorkerTimeIsZeroAfterASweepThatQueuedNothing) {
  GC_StartThread();
  NewStruct();
  GC_Step(0);
  GC_WaitForWorker();
  GC_Step(0);
  EXPECT_EQ(GC_WorkerTime(), 0);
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
  // There is no wait before these checks: the thread is running, but with the setting off the step
  // does the freeing itself.
  EXPECT_FALSE(GC_BatchOutstanding());
  EXPECT_EQ(GC_QueueCount(), 0);
  EXPECT_EQ(ObjectPool_Head(OBJECT_KIND_STRUCT), lost) << "freed and pooled within the step";
}

TEST_F(GCWorkerTest, AnIdleWorkerWakesForEachBatchAndForAStop) {
  // Several starts and stops while idle: a missed wake-up would hang the join.
  for (int round = 0; round < 3; ++round) {
    GC_StartThread();
    GC_StopThread();
    EXPECT_FALSE(GC_WorkerRunning());
  }
  GC_StartThread();
  for (int batch = 0; batch < 20; ++batch) {
    NewStruct()->AddString("s", "x", 0);
    GC_Step(0);
    // Draining each batch before the next step makes the worker go through 20 separate handovers
    // instead of one long one.
    GC_WaitForWorker();
    EXPECT_FALSE(GC_BatchOutstanding()) << batch;
    EXPECT_EQ(GC_QueueCount(), 0) << batch;
  }
}

TEST_F(GCWorkerTest, StoppingTheWorkerFinishesItsBatch) {
  GC_StartThread();
  for (int i = 0; i < 200; ++i) NewStruct()->AddString("s", "x", 0);
  GC_Step(0);
  // Stop is requested with no wait in between, so the batch may be only partly done at that
  // moment; all 200 structs must still be pooled when the call returns.
  GC_StopThread();
  EXPECT_FALSE(GC_BatchOutstanding());
  EXPECT_EQ(GC_QueueCount(), 0);
  EXPECT_EQ(ObjectPool_Count(OBJECT_KIND_STRUCT), 200);
}

}  // namespace
