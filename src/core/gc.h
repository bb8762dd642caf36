// The generational, incremental mark-and-sweep collector over the ObjectRegistry.
//
// Generations 0 (youngest) to 4 (everything made while the data file loads). A generation-g
// collection traces from g's remembered set and the extra roots, marks within the frame budget
// (gc_target_frame_time, 100 us by default) and resumes next frame, then sweeps the registry index
// range of generations 0..g. The C++ stack is never scanned: an object stays alive only while it is
// reachable from a remembered set, a pinned container or an extra root.
//
// Barrier rule: every store of an object or array T into an object C calls GC_WriteBarrier(C, T).
// When gen(T) < gen(C), T joins its own generation's remembered set and C those of the generations
// in between; during marking T is grayed when C is already black or outside the marked range. Value
// copies charge GC_TopRoot(), so code that writes members pushes the container first (GC_PushRoot)
// and pops it afterwards. The container stack is NOT a root set.
//
// The global container, when older than the collected generation, reaches its collected members
// through the younger generations' remembered sets (pinning entered each there), not its map: a
// young collection costs what the young generations hold, not every pinned object.
#pragma once

#include <cstdint>

#include "core/object.h"

namespace gc_detail {
extern int32_t collecting;  // a collection has started and not finished
void WriteBarrierSlow(VXObjectBase* container, VXObjectBase* target);
}  // namespace gc_detail

inline void GC_WriteBarrier(VXObjectBase* container, VXObjectBase* target) {
  if (container == nullptr || target == nullptr) return;
  if (gc_detail::collecting == 0 && target->generation >= container->generation) return;
  gc_detail::WriteBarrierSlow(container, target);
}

// The container (root) stack. Pop on an empty stack does nothing; Top of an empty stack is null.
void GC_PushRoot(VXObjectBase* obj);
void GC_PopRoot();
VXObjectBase* GC_TopRoot();
int GC_RootDepth();

// Push for the lifetime of a scope.
class GCRootScope {
 public:
  explicit GCRootScope(VXObjectBase* obj) { GC_PushRoot(obj); }
  ~GCRootScope() { GC_PopRoot(); }
  GCRootScope(const GCRootScope&) = delete;
  GCRootScope& operator=(const GCRootScope&) = delete;
};

// Graying, for Mark operations of other subsystems' objects.
void GC_MarkObject(VXObjectBase* obj, bool forced);
void GC_MarkValue(const RValue* value);

// The per-frame step (-1: automatic generation; 0..4: that generation, non-incremental).
void GC_Step(int requestedGeneration);
// Full, non-incremental collection of every generation, then the worker's frees.
void GC_CollectAll();
// Remove an object from the remembered sets of generations 0 up to its own.
void GC_ForgetObject(VXObjectBase* obj);
// Empties the remembered sets, then enters the global container's members in them again.
void GC_Reset();
void GC_Shutdown();
// Stops the worker and frees the generations' sets, root lists, bitmap and stacks (process exit).
void GC_FreeProcessState();
// -headless: GC_CollectAll does nothing.
void GC_SetHeadless(bool headless);
// Run by GC_Shutdown after the worker is idle: clears the engine's pointers to long-lived objects.
void GC_SetShutdownHook(void (*hook)());

// Step results, for the frame step and tests.
bool GC_StepFinished();
bool GC_CollectionInProgress();
int GC_NextGeneration();
// Sets the generation of the next automatic collection (benchmarks and tests).
void GC_SetNextGeneration(int generation);

// Keep an object alive through the global object container (no-op without one).
void GC_PinObject(VXObjectBase* obj);
void GC_UnpinObject(VXObjectBase* obj);

// Birth generation and epoch given to new objects; the data-file load sets generation 4.
int GC_BirthGeneration();
void GC_SetBirthGeneration(int generation);
int GC_Epoch();
// Widen the object's generation index range to its registry index.
void GC_NoteNewIndex(VXObjectBase* obj);
// The registry range being marked: true while a collection is in progress.
bool GC_MarkingRange(int* low, int* high);
// True while the collector stamps new objects (it is always present in this runtime).
bool GC_IsPresent();
// True for an object found unreachable whose sweep, spread over frames, has not reached it yet:
// weak references read it as gone.
bool GC_IsCondemned(const VXObjectBase* obj);

// Settings behind the gc built-ins.
bool GC_IsEnabled();
void GC_SetEnabled(bool enabled);
void GC_RequestCollect();  // gc_collect: the next step collects generation 3 in one go
int64_t GC_GetFrameBudget();
void GC_SetFrameBudget(int64_t microseconds);  // negative gives 0
void GC_SetWorkerSetting(bool on);             // "MultithreadGCOn" / "MultithreadGCOff"
bool GC_WorkerSetting();

// What gc_get_stats reports.
struct GCStats {
  int32_t objectsTouched;
  int32_t objectsCollected;
  int64_t traversalTime;
  int64_t collectionTime;  // the worker's last pass
  int32_t gcFrame;
  int32_t generationCollected;
  int32_t objectsInGeneration[5];
};
GCStats GC_GetStats();

// Extra roots of each collection (the engine's dummy instances while a room is current).
using GCExtraRootsHook = int (*)(VXObjectBase** out, int max);
void GC_SetExtraRootsHook(GCExtraRootsHook hook);

// "dispose" support: whether the data file enables the script object library; and the call.
using GCDisposeHook = bool (*)(VXObjectBase* obj);  // true when a callable "dispose" was called
void GC_SetDisposeHook(GCDisposeHook hook);
void GC_SetObjectLibraryEnabled(bool on);

// Tests: an incremental step also ends after this many gray entries, and every other phase after
// this many units (words cleared, remembered entries, registry indices swept or compacted; 0: only
// the budget counts), so that interleavings of collection and mutation do not depend on the
// machine's speed.
void GC_SetStepEntryLimit(int entries);

// Debug console sink for the collector's diagnostics (null: stderr).
void GC_SetDebugSink(void (*sink)(const char* text));
void GC_DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
