// Strings shared between the main thread, the collector's worker and an asynchronous worker. The
// file is also built under ThreadSanitizer (core_tsan_tests), where a race on a count fails.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/worker_thread.h"
#include "gc_fixture.h"

namespace {

using gctest::NewStruct;
using gctest::Store;

using StringThreads = gctest::GCTest;

// What the main thread hands the asynchronous worker, and what comes back.
struct Mailbox {
  std::mutex lock;
  std::vector<RValue> toWorker;
  std::vector<RValue> fromWorker;
};

void ReleaseAll(std::vector<RValue>* values) {
  for (RValue& v : *values) RValue_Release(&v);
  values->clear();
}

// Like a loader or request thread: copies and drops what it is given, makes strings of its own and
// hands both back.
int32_t AsyncMain(WorkerThread* thread) {
  auto* box = reinterpret_cast<Mailbox*>(thread->UserValue());
  std::vector<RValue> taken;
  while (!thread->StopRequested()) {
    {
      std::lock_guard<std::mutex> hold(box->lock);
      taken.swap(box->toWorker);
    }
    std::vector<RValue> back;
    for (RValue& v : taken) {
      for (int k = 0; k < 8; ++k) {
        RValue copy;
        RValueOp_CopyInit(&copy, &v);
        RValue_Release(&copy);
      }
      RValue made;
      const std::string text = std::string(RValue_StringText(&v)) + " seen";
      RValue_InitCString(&made, text.c_str());
      RValue kept;
      RValueOp_CopyInit(&kept, &v);
      RValue_Release(&v);
      back.push_back(kept);
      back.push_back(made);
    }
    taken.clear();
    {
      std::lock_guard<std::mutex> hold(box->lock);
      for (RValue& v : back) box->fromWorker.push_back(v);
    }
    std::this_thread::yield();
  }
  return 0;
}

TEST_F(StringThreads, TheMainThreadTheCollectorsWorkerAndAnAsyncWorkerShareStrings) {
  GC_StartThread();
  ASSERT_TRUE(GC_WorkerRunning());
  constexpr int kLong = 6;
  RValue longLived[kLong];
  for (int i = 0; i < kLong; ++i) RValue_InitCString(&longLived[i], ("long lived " + std::to_string(i)).c_str());

  Mailbox box;
  WorkerThread async;
  ASSERT_TRUE(async.Start(AsyncMain, reinterpret_cast<uintptr_t>(&box), "String Async", WorkerThread::kPriorityNormal));

  std::vector<RValue> received;
  for (int frame = 0; frame < 120; ++frame) {
    // Strings made this frame: the main thread's count is plain until another thread drops one.
    RValue fresh[4];
    for (int i = 0; i < 4; ++i) {
      RValue_InitCString(&fresh[i], ("frame " + std::to_string(frame) + " " + std::to_string(i)).c_str());
    }
    // Objects the collector frees, each holding fresh and long-lived strings; every fourth stays
    // reachable for a while. The worker drops the strings in slots itself and hands those of
    // named members back to the main thread.
    for (int k = 0; k < 12; ++k) {
      VXObjectBase* s = VXObjectBase::CreatePooled(2, VALUE_UNDEFINED, OBJECT_KIND_STRUCT, true);
      RValue_Assign(&s->slots[0], &fresh[k % 4]);
      RValue_Assign(&s->slots[1], &longLived[k % kLong]);
      s->AddRValue("a", fresh[(k + 1) % 4], 0);
      if (k % 4 == 0) Store(root, ("keep" + std::to_string(k)).c_str(), s);
    }
    {
      std::lock_guard<std::mutex> hold(box.lock);
      for (int i = 0; i < 4; ++i) {
        RValue copy;
        RValueOp_CopyInit(&copy, &fresh[i]);
        box.toWorker.push_back(copy);
      }
      RValue copy;
      RValueOp_CopyInit(&copy, &longLived[frame % kLong]);
      box.toWorker.push_back(copy);
      received.swap(box.fromWorker);
    }
    for (RValue& v : received) {
      RValue copy;
      RValueOp_CopyInit(&copy, &v);
      if (frame % 3 == 0) NewStruct()->AddRValue("back", copy, 0);
      RValue_Release(&copy);
    }
    ReleaseAll(&received);
    for (int n = 0; n < 500; ++n) {
      RValue copy;
      RValueOp_CopyInit(&copy, &fresh[n % 4]);
      RValue again;
      RValueOp_CopyInit(&again, &longLived[n % kLong]);
      RValue_Release(&copy);
      RValue_Release(&again);
    }
    for (RValue& v : fresh) RValue_Release(&v);
    GC_Step(0);  // a young collection each frame; the worker frees it while the next frame runs
    RValue_StringMergeQueued();
  }

  async.RequestStop();
  async.Join();
  ReleaseAll(&box.toWorker);
  ReleaseAll(&box.fromWorker);
  for (int k = 0; k < 12; k += 4) gctest::Drop(root, ("keep" + std::to_string(k)).c_str());
  GC_CollectAll();
  GC_WaitForWorker();
  RValue_StringMergeQueued();
  for (int i = 0; i < kLong; ++i) {
    EXPECT_EQ(RValue_StringHolders(longLived[i].str), 1) << i;
    EXPECT_EQ(RValue_StringText(&longLived[i]), "long lived " + std::to_string(i));
    RValue_Release(&longLived[i]);
  }
}

}  // namespace
