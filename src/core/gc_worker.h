// The collector's worker thread, "GC Thread", and the frees it defers to the main thread.
//
// The sweep removes unreachable objects from the registry and queues them; the worker runs each
// one's FreeOnWorker. Work that belongs to the main thread (string and array reference counts,
// array deletes, the pools and the free-cell list) is recorded in the DeferredList and finished by
// GC_FinishDeferredFrees while no batch is outstanding. A batch is outstanding while
// completed < requested; the two counters are the only things both threads touch during a batch.
#pragma once

#include <cstdint>

#include "core/object.h"

// Owned by the worker between hand-over and completion.
struct DeferredList {
  RValue* freeCellHead;  // cells the worker emptied, chained through their payload
  RValue* freeCellTail;
  RValue** values;      // cells holding a string or an array to be released on the main thread
  uint8_t* valueFlags;  // 1: a property-map cell (recycle it), 0: an array element
  int32_t valueCapacity;
  int32_t valueCount;
  VXObjectBase** arrays;  // array objects (kind 5) to delete on the main thread
  int32_t arrayCapacity;
  int32_t arrayCount;
};

void DeferredList_AddValue(DeferredList* list, RValue* cell, bool memberCell);
void DeferredList_AddArray(DeferredList* list, VXObjectBase* array);
void DeferredList_AddFreeCell(DeferredList* list, RValue* cell);

// Runs an object's FreeOnWorker, then chains kinds 0, 2, 3 and 4 for their pools (worker thread).
void GC_FreeOnWorkerAndPool(VXObjectBase* obj, bool keepSmallMap, DeferredList* deferred);

void GC_StartThread();
// Stops and joins the worker (tests and orderly teardown; the runtime itself never stops it).
void GC_StopThread();
bool GC_WorkerRunning();
void GC_QueueThreadFree(VXObjectBase* obj);
int GC_QueueCount();
// End of a sweep: a non-empty queue becomes the worker's next batch; else the worker time is 0.
void GC_HandOverBatch();
// Frees the queue on the calling (main) thread the way the worker would, then finishes the frees.
void GC_RunBatchInline();
// The same, stopping once the clock passes deadline (microseconds, Clock_Now; -1: none); true when
// everything is freed. A later call carries on.
bool GC_RunBatchInlineUntil(int64_t deadline);
// Blocks until the worker has no batch outstanding, then finishes its deferred frees.
void GC_WaitForWorker();
void GC_FinishDeferredFrees();
// The same within a deadline (-1: none); true when the deferred frees are all done.
bool GC_FinishDeferredFreesUntil(int64_t deadline);
bool GC_BatchOutstanding();
int64_t GC_WorkerTime();
// The worker sleeps on a condition until a batch is handed over or it is asked to stop.
