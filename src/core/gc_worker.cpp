// The "GC Thread": frees what the sweep queued, paced to the frame rate, and the main-thread end
// of those frees.
#include "core/gc_worker.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/clock.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/value_ops.h"
#include "core/worker_thread.h"

namespace {

// Main thread writes the queue and requested; the worker writes completed and the worker time.
// Both counters change under the hand-over lock so that neither side misses the other's wake-up;
// the worker sleeps on batchReady and the waiting main thread on batchDone.
VXObjectBase** g_queue;
int32_t g_queueCount;
int32_t g_queueCapacity;
int32_t g_batchSize;
std::atomic<int32_t> g_requested{0};
std::atomic<int32_t> g_completed{0};
std::atomic<int64_t> g_workerTime{0};
WorkerThread* g_thread;
struct HandOver {
  std::mutex lock;
  std::condition_variable batchReady;
  std::condition_variable batchDone;
};
// Never destroyed: the worker still waits on it while the process exits, and destroying a
// condition with a waiter blocks.
HandOver& Sync() {
  static HandOver* const sync = new HandOver;
  return *sync;
}

// The queue is a batch (handed to the worker or being freed inline) rather than a sweep's
// running list; only a batch is emptied when its frees are finished.
bool g_queueIsBatch;
int32_t g_inlineFreed;  // queue entries already freed by the inline path
DeferredList g_deferred;
VXObjectBase* g_kindHead[kObjectPoolCount];
VXObjectBase* g_kindTail[kObjectPoolCount];

template <typename T>
void Grow(T** array, int32_t* capacity, int32_t count) {
  if (count < *capacity) return;
  const int32_t cap = *capacity == 0 ? 1 : *capacity * 2;
  MM_REALLOC_INTO(array, sizeof(T) * static_cast<size_t>(cap));
  *capacity = cap;
}

void FreeBatch(int32_t n) {
  for (int32_t i = 0; i < n; ++i) GC_FreeOnWorkerAndPool(g_queue[i], false, &g_deferred);
}

bool Outstanding() {
  return g_completed.load(std::memory_order_acquire) < g_requested.load(std::memory_order_acquire);
}

// Sleeps until a batch is handed over or the thread is asked to stop: an idle game costs no CPU
// here. The worker time is what freeing the last batch took.
int32_t WorkerLoop(WorkerThread* thread) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(Sync().lock);
      Sync().batchReady.wait(lock, [thread] { return thread->StopRequested() || Outstanding(); });
      if (!Outstanding()) return 0;  // asked to stop with nothing left to do
    }
    const int64_t start = Clock_Now();
    FreeBatch(g_batchSize);
    g_workerTime.store(Clock_Now() - start, std::memory_order_relaxed);
    {
      std::lock_guard<std::mutex> lock(Sync().lock);
      g_completed.fetch_add(1, std::memory_order_acq_rel);
    }
    Sync().batchDone.notify_all();
  }
}

}  // namespace

void DeferredList_AddValue(DeferredList* list, RValue* cell, bool memberCell) {
  if (list->valueCount == list->valueCapacity) {
    const int32_t cap = list->valueCapacity == 0 ? 1 : list->valueCapacity * 2;
    MM_REALLOC_INTO(&list->values, sizeof(RValue*) * static_cast<size_t>(cap));
    MM_REALLOC_INTO(&list->valueFlags, static_cast<size_t>(cap));
    list->valueCapacity = cap;
  }
  list->values[list->valueCount] = cell;
  list->valueFlags[list->valueCount] = memberCell ? 1 : 0;
  ++list->valueCount;
}

void DeferredList_AddArray(DeferredList* list, VXObjectBase* array) {
  Grow(&list->arrays, &list->arrayCapacity, list->arrayCount);
  list->arrays[list->arrayCount++] = array;
}

void DeferredList_AddFreeCell(DeferredList* list, RValue* cell) {
  cell->ptr = list->freeCellHead;
  if (list->freeCellHead == nullptr) list->freeCellTail = cell;
  list->freeCellHead = cell;
}

void GC_FreeOnWorkerAndPool(VXObjectBase* obj, bool keepSmallMap, DeferredList* deferred) {
  const int kind = obj->objectKind;
  obj->FreeOnWorker(keepSmallMap, deferred);  // non-pooled kinds are deleted here
  if (kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR_PAIR || kind == OBJECT_KIND_METHOD ||
      kind == OBJECT_KIND_NATIVE_ACCESSOR) {
    // As FreeNow does: a reused object must not carry its former class name.
    obj->className = nullptr;
    obj->poolLink = g_kindHead[kind];
    if (g_kindHead[kind] == nullptr) g_kindTail[kind] = obj;
    g_kindHead[kind] = obj;
    obj->poolLink2 = nullptr;
  }
}

void GC_StartThread() {
  if (g_thread != nullptr) return;
  g_thread = new WorkerThread();
  if (!g_thread->Start(WorkerLoop, 0, "GC Thread", WorkerThread::kPriorityNormal)) {
    delete g_thread;
    g_thread = nullptr;
  }
}

void GC_StopThread() {
  if (g_thread == nullptr) return;
  GC_WaitForWorker();
  {
    std::lock_guard<std::mutex> lock(Sync().lock);
    g_thread->RequestStop();
  }
  Sync().batchReady.notify_all();
  g_thread->Join();
  delete g_thread;
  g_thread = nullptr;
}

bool GC_WorkerRunning() {
  return g_thread != nullptr;
}

void GC_QueueThreadFree(VXObjectBase* obj) {
  if (obj == nullptr) return;
  Grow(&g_queue, &g_queueCapacity, g_queueCount);
  g_queue[g_queueCount++] = obj;
}

int GC_QueueCount() {
  return g_queueCount;
}

bool GC_BatchOutstanding() {
  return Outstanding();
}

void GC_HandOverBatch() {
  if (g_queueCount > 0) {
    g_batchSize = g_queueCount;
    g_queueIsBatch = true;
    {
      std::lock_guard<std::mutex> lock(Sync().lock);
      g_requested.fetch_add(1, std::memory_order_acq_rel);
    }
    Sync().batchReady.notify_one();
  } else {
    g_workerTime.store(0, std::memory_order_relaxed);
  }
}

void GC_RunBatchInline() {
  GC_RunBatchInlineUntil(-1);
}

bool GC_RunBatchInlineUntil(int64_t deadline) {
  g_queueIsBatch = true;
  while (g_inlineFreed < g_queueCount) {
    GC_FreeOnWorkerAndPool(g_queue[g_inlineFreed++], false, &g_deferred);
    if (deadline >= 0 && (g_inlineFreed & 31) == 0 && Clock_Now() > deadline) return false;
  }
  return GC_FinishDeferredFreesUntil(deadline);
}

void GC_WaitForWorker() {
  if (g_thread != nullptr) {
    std::unique_lock<std::mutex> lock(Sync().lock);
    Sync().batchDone.wait(lock, [] { return !Outstanding(); });
  }
  if (g_thread == nullptr && GC_BatchOutstanding()) {
    // The worker is gone: finish its batch here.
    FreeBatch(g_batchSize);
    g_completed.store(g_requested.load());
  }
  GC_FinishDeferredFrees();
}

void GC_FinishDeferredFrees() {
  GC_FinishDeferredFreesUntil(-1);
}

bool GC_FinishDeferredFreesUntil(int64_t deadline) {
  if (GC_BatchOutstanding()) return false;
  if (g_queueIsBatch && g_inlineFreed > 0 && g_inlineFreed < g_queueCount) {
    // An inline batch stopped at a deadline: its remaining objects are freed first.
    while (g_inlineFreed < g_queueCount) GC_FreeOnWorkerAndPool(g_queue[g_inlineFreed++], false, &g_deferred);
  }
  for (int k = 0; k < kObjectPoolCount; ++k) {
    if (g_kindHead[k] == nullptr) continue;
    ObjectPool_Splice(k, g_kindHead[k], g_kindTail[k]);
    g_kindHead[k] = nullptr;
    g_kindTail[k] = nullptr;
  }
  DeferredList& d = g_deferred;
  int32_t done = 0;
  auto late = [&]() { return deadline >= 0 && (++done & 63) == 0 && Clock_Now() > deadline; };
  // Last in, first out, as one pass from the end would go.
  while (d.valueCount > 0) {
    const int32_t i = --d.valueCount;
    RValue* cell = d.values[i];
    const uint32_t kind = cell->kind & KIND_MASK;
    if (kind == VALUE_STRING || kind == VALUE_ARRAY) {
      RValue_Release(cell);
    } else {
      GC_DebugPrintf("Invalid rval found in decref list\n");
    }
    cell->i64 = 0;
    cell->flags = 0;
    cell->kind = VALUE_UNSET;
    if (d.valueFlags[i] == 1) DeferredList_AddFreeCell(&d, cell);
    if (late()) return false;
  }
  while (d.arrayCount > 0) {
    VXObjectBase* array = d.arrays[--d.arrayCount];
    if (array == nullptr) {
      GC_DebugPrintf("NULL array found in free list\n");
      continue;
    }
    delete array;
    if (late()) return false;
  }
  if (d.freeCellHead != nullptr) MemberCell_SpliceFreeChain(d.freeCellHead, d.freeCellTail);
  d.freeCellHead = nullptr;
  d.freeCellTail = nullptr;
  if (g_queueIsBatch) {
    g_queueCount = 0;
    g_inlineFreed = 0;
    g_queueIsBatch = false;
  }
  return true;
}

int64_t GC_WorkerTime() {
  return g_workerTime.load(std::memory_order_relaxed);
}
