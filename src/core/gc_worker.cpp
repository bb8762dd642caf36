// The "GC Thread": frees what the sweep queued, paced to the frame rate, and the main-thread end
// of those frees.
#include "core/gc_worker.h"

#include <atomic>
#include <thread>

#include "core/clock.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/value_ops.h"
#include "core/worker_thread.h"

namespace {

constexpr int64_t kMaxSleepMicros = 40000;

// Main thread writes the queue and requested; the worker writes completed and the worker time.
VXObjectBase** g_queue;
int32_t g_queueCount;
int32_t g_queueCapacity;
int32_t g_batchSize;
std::atomic<int32_t> g_requested{0};
std::atomic<int32_t> g_completed{0};
std::atomic<int64_t> g_workerTime{0};
WorkerThread* g_thread;
int (*g_fpsSource)();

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

int32_t WorkerLoop(WorkerThread* thread) {
  int64_t lastStart = -1;
  int64_t deadline = -1;
  int64_t sleep = -1;
  bool firstPass = true;
  while (!thread->StopRequested()) {
    const int64_t now = Clock_Now();
    const bool outstanding =
        g_completed.load(std::memory_order_acquire) < g_requested.load(std::memory_order_acquire);
    if (!firstPass) {
      deadline = GC_WorkerDeadline(now, lastStart, outstanding, g_fpsSource != nullptr ? g_fpsSource() : 1);
    }
    if (outstanding) {
      FreeBatch(g_batchSize);
      g_completed.fetch_add(1, std::memory_order_acq_rel);
    }
    if (deadline >= 0) {
      const int64_t t = Clock_Now();
      g_workerTime.store(t - now, std::memory_order_relaxed);
      sleep = GC_WorkerNextSleep(sleep, deadline, t);
      Clock_WaitFrame(sleep);
    }
    lastStart = now;
    firstPass = false;
  }
  return 0;
}

}  // namespace

int64_t GC_WorkerDeadline(int64_t now, int64_t lastStart, bool outstanding, int fps) {
  if (fps < 2) fps = 1;
  const int64_t frame = 1000000 / fps;
  const int64_t interval = outstanding ? now - lastStart : frame;
  int64_t wait = interval < frame ? interval : frame;
  if (wait > kMaxSleepMicros) wait = kMaxSleepMicros;
  return now + wait;
}

int64_t GC_WorkerNextSleep(int64_t sleep, int64_t deadline, int64_t t) {
  if (sleep < 0) return 0;  // the first pass with a deadline
  const double x = static_cast<double>(deadline - t) * 0.7;
  if (x < static_cast<double>(sleep)) {
    sleep = static_cast<int64_t>(x);
  } else {
    sleep += static_cast<int64_t>(static_cast<double>(deadline - t - sleep) * 0.02);
  }
  return sleep < 0 ? 0 : sleep;
}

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
  g_thread->RequestStop();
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
  return g_completed.load(std::memory_order_acquire) < g_requested.load(std::memory_order_acquire);
}

void GC_HandOverBatch() {
  if (g_queueCount > 0) {
    g_batchSize = g_queueCount;
    g_requested.fetch_add(1, std::memory_order_acq_rel);
  } else {
    g_workerTime.store(0, std::memory_order_relaxed);
  }
}

void GC_RunBatchInline() {
  FreeBatch(g_queueCount);
  GC_FinishDeferredFrees();
}

void GC_WaitForWorker() {
  while (GC_BatchOutstanding()) {
    if (g_thread == nullptr) break;  // nothing will ever finish it
    std::this_thread::yield();
  }
  if (g_thread == nullptr && GC_BatchOutstanding()) {
    // The worker is gone: finish its batch here.
    FreeBatch(g_batchSize);
    g_completed.store(g_requested.load());
  }
  GC_FinishDeferredFrees();
}

void GC_FinishDeferredFrees() {
  if (GC_BatchOutstanding()) return;
  for (int k = 0; k < kObjectPoolCount; ++k) {
    if (g_kindHead[k] == nullptr) continue;
    ObjectPool_Splice(k, g_kindHead[k], g_kindTail[k]);
    g_kindHead[k] = nullptr;
    g_kindTail[k] = nullptr;
  }
  DeferredList& d = g_deferred;
  for (int32_t i = d.valueCount - 1; i >= 0; --i) {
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
  }
  for (int32_t i = d.arrayCount - 1; i >= 0; --i) {
    if (d.arrays[i] == nullptr) {
      GC_DebugPrintf("NULL array found in free list\n");
      continue;
    }
    delete d.arrays[i];
  }
  if (d.freeCellHead != nullptr) MemberCell_SpliceFreeChain(d.freeCellHead, d.freeCellTail);
  d.freeCellHead = nullptr;
  d.freeCellTail = nullptr;
  d.valueCount = 0;
  d.arrayCount = 0;
  g_queueCount = 0;
}

int64_t GC_WorkerTime() {
  return g_workerTime.load(std::memory_order_relaxed);
}

void GC_SetFpsSource(int (*fps)()) {
  g_fpsSource = fps;
}
