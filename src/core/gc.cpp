// The collector: state, write barrier, container stack, mark-and-sweep, promotion and the step.
#include "core/gc.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/clock.h"
#include "core/console.h"
#include "core/gc_container.h"
#include "core/gc_debug.h"
#include "core/gc_internal.h"
#include "core/gc_worker.h"
#include "core/memory_manager.h"
#include "core/object_library_hooks.h"
#include "core/property_map.h"
#include "core/value_gc.h"
#include "core/value_ops.h"

namespace gc_detail {
int32_t collecting = 0;
int32_t epoch = 1;
int32_t markingLimit = 0;
bool forcedMark = true;
int32_t markedCount = 0;
int32_t collectedGeneration = 0;
int32_t rangeLow = 0;
int32_t rangeHigh = 0;
int32_t phase = kPhaseIdle;
}  // namespace gc_detail

using namespace gc_detail;

namespace {

constexpr float kSurvivorGrowthLimit = 2.0f;
constexpr int32_t kSmallMarked = 200;
constexpr int64_t kSmallTime = 500;
constexpr float kFreedPerMarkedLimit = 4.0f;
constexpr float kFreedRatioLimit = 0.5f;
constexpr float kFreedRatioDecay = 1.1f;
constexpr double kTimeRatioLimit = 2.0;
constexpr float kQuotaFactor = 3.0f;
constexpr float kQuotaSmoothing = 0.02f;
constexpr int32_t kClockEvery = 32;

Generation g_gens[kGenerations];
bool g_gensReady;
int32_t g_birthGeneration;
bool g_enabled = true;
bool g_collectRequest;
int32_t g_nextGeneration;
int32_t g_lastCollectedGeneration;
int32_t g_collectionFrame;
bool g_finished;
int64_t g_frameBudget = 100;
bool g_workerActive = true;
bool g_workerSetting = true;
uint32_t* g_bitmap;
int32_t g_bitmapWords;
int32_t g_bitCount;
int32_t g_lastObjectCount = -1;
float g_smoothedGrowth;
int64_t g_stepStart;
int64_t g_deadline;
bool g_objectLibrary;
int32_t g_stepEntryLimit;
bool g_warnedBirthGeneration;
GCDisposeHook g_disposeHook;
GCExtraRootsHook g_extraRootsHook;
void (*g_debugSink)(const char* text);

// Phase cursors of the collection in progress.
int32_t g_clearWord;
int32_t g_clearEnd;
const OpenHashMap::Entry* g_rootEntries;
int32_t g_rootsCapacity;
int32_t g_rootCursor;
int32_t g_sweepCursor;
int32_t g_sweepSeen;
int32_t g_sweepCountAtStart;
int32_t g_compactIndex;
int32_t g_compactCursor;
int32_t g_compactHigh;

VXObjectBase** g_rootStack;
int32_t g_rootCount;
int32_t g_rootCapacity;

void SetNone(Generation& gen) {
  gen.lowestIndex = 0x7FFFFFFF;
  gen.highestIndex = -1;
}

void Widen(Generation& gen, int32_t index) {
  if (index < gen.lowestIndex) gen.lowestIndex = index;
  if (index > gen.highestIndex) gen.highestIndex = index;
}

bool InRange(int32_t index) {
  return index >= rangeLow && index < rangeHigh;
}

void RegistryRemoveAt(int32_t index, VXObjectBase* obj) {
  ObjectRegistry_Remove(index);
  obj->registryIndex = -1;
}

bool WorkerUsable() {
  return g_workerSetting && GC_WorkerRunning();
}

// "dispose" is due for unreachable slot-less plain structs of a library-enabled data file.
bool DisposeDue(VXObjectBase* obj) {
  return g_objectLibrary && obj->objectKind == OBJECT_KIND_STRUCT && obj->slots == nullptr &&
         (obj->flags & OBJ_DISPOSED) == 0;
}

void AddExtraRoot(Generation& gen, VXObjectBase* obj) {
  if (gen.extraCount == gen.extraCapacity) {
    const int32_t cap = gen.extraCapacity == 0 ? 4 : gen.extraCapacity * 2;
    MM_REALLOC_INTO(&gen.extraRoots, sizeof(VXObjectBase*) * static_cast<size_t>(cap));
    gen.extraCapacity = cap;
  }
  gen.extraRoots[gen.extraCount++] = obj;
}

// Processes gray entries; false when the budget ran out first (incremental only). Work is
// counted in entries, a slice of a large object's members weighing as several; the clock is read
// at every 32 units of work once the quota is reached.
bool DrainGray(bool nonIncremental, int32_t quota) {
  int32_t processed = 0;
  int64_t work = 0;
  int64_t nextClock = kClockEvery;
  while (grayProgress < grayCount) {
    const GrayEntry entry = grayStack[grayProgress];
    const int64_t scannedBefore = scannedMembers;
    if (entry.ptr != nullptr) {
      if (entry.isValue) {
        GC_MarkValue(static_cast<const RValue*>(entry.ptr));
      } else if (entry.part != 0) {
        ResumeMembers(static_cast<VXObjectBase*>(entry.ptr), entry);
      } else {
        auto* obj = static_cast<VXObjectBase*>(entry.ptr);
        if (entry.forced) forcedMark = true;
        obj->Mark(g_bitmap, g_bitCount);
        obj->flags &= ~static_cast<uint32_t>(OBJ_GRAY);
      }
    }
    ++grayProgress;
    ++processed;
    work += 1 + (scannedMembers - scannedBefore) / kMembersPerEntry;
    if (nonIncremental) continue;
    if (g_stepEntryLimit > 0 && processed >= g_stepEntryLimit && grayProgress < grayCount) return false;
    if (work >= nextClock) {
      nextClock = (work / kClockEvery + 1) * kClockEvery;
      if (work >= quota && NowMicros() > g_deadline) return false;
    }
  }
  return true;
}

// Runs "dispose" of every unreachable candidate before anything is freed, then marks what each
// disposed struct still holds: it survives this collection, so its members must too.
void RunDisposeCalls(int g) {
  if (!g_objectLibrary) return;
  GCDisposeHook call = g_disposeHook != nullptr ? g_disposeHook : Object_CallDispose;
  const int32_t first = grayCount;
  struct Disposed {
    VXObjectBase* obj;
    int32_t index;
  };
  Disposed* disposed = nullptr;
  int32_t disposedCount = 0;
  int32_t disposedCapacity = 0;
  for (int32_t i = rangeLow; i < rangeHigh && i < ObjectRegistry.capacity; ++i) {
    if (i < g_bitCount && (g_bitmap[i >> 5] >> (i & 31)) & 1u) continue;
    VXObjectBase* obj = ObjectRegistry.objects[i];
    if (obj == nullptr || obj->generation > g || (obj->flags & OBJ_GRAY) != 0) continue;
    if (!DisposeDue(obj)) continue;
    if (!call(obj)) continue;
    ++Generations()[g].lastFreed;
    GC_MarkObject(obj, true);
    if (disposedCount == disposedCapacity) {
      disposedCapacity = disposedCapacity == 0 ? 16 : disposedCapacity * 2;
      MM_REALLOC_INTO(&disposed, sizeof(Disposed) * static_cast<size_t>(disposedCapacity));
    }
    disposed[disposedCount++] = Disposed{obj, i};
  }
  if (grayCount == first) return;
  const int32_t limit = markingLimit;
  markingLimit = g;
  grayProgress = first;
  DrainGray(true, 0);
  markingLimit = limit;
  // Marking cleared the disposed flag of the survivors; set it again so that the next collection
  // that finds them unreachable frees them. One freed meanwhile has left its registry entry, which
  // no new object can take inside the collected range.
  for (int32_t i = 0; i < disposedCount; ++i) {
    if (ObjectRegistry.objects[disposed[i].index] == disposed[i].obj) disposed[i].obj->flags |= OBJ_DISPOSED;
  }
  MM_FREE(disposed);
  // Processed entries must not outlive the step: their objects may be freed before the next one.
  grayCount = 0;
  grayProgress = 0;
}

void SweepOne(Generation* gens, int g, VXObjectBase* obj, int32_t index) {
  if (obj->registryIndex != index) {
    GC_DebugPrintf("Entry in wrong slot - entry = %d, actual = %d\n", obj->registryIndex, index);
  }
  for (int k = 0; k <= g; ++k) gens[k].remembered->Remove(obj);
  ++gens[g].lastFreed;
  if (obj->objectKind == OBJECT_KIND_METHOD) {
    if (obj->registryIndex != index) RegistryRemoveAt(index, obj);
    VXObjectBase::FreeNow(obj, false);
    return;
  }
  // Survivors of a dispose call were marked above; a disposed object found again is freed.
  obj->DetachBeforeFree();
  RegistryRemoveAt(index, obj);
  GC_QueueThreadFree(obj);
}

// Tests: the entry limit also bounds the units of every other phase in a step.
bool LimitReached(int32_t units) {
  return g_stepEntryLimit > 0 && units >= g_stepEntryLimit;
}

bool MarkBit(int32_t i) {
  return i < g_bitCount && ((g_bitmap[i >> 5] >> (i & 31)) & 1u) != 0;
}

// Sweeps on from the sweep cursor; false when the deadline passed first (incremental only). A word
// of the bitmap with every bit set is passed over without reading the registry.
bool SweepRange(Generation* gens, int g, bool nonIncremental) {
  const int32_t end = rangeHigh < ObjectRegistry.capacity ? rangeHigh : ObjectRegistry.capacity;
  int32_t i = g_sweepCursor;
  int32_t work = 0;
  int32_t units = 0;
  while (i < end) {
    if (!nonIncremental && LimitReached(units++)) {
      g_sweepCursor = i;
      return false;
    }
    if ((i & 31) == 0 && i + 32 <= end && i + 32 <= g_bitCount && g_bitmap[i >> 5] == 0xFFFFFFFFu) {
      g_sweepSeen += 32;
      i += 32;
      ++work;
      if (g_sweepSeen >= g_sweepCountAtStart) i = end;
    } else {
      VXObjectBase* obj = ObjectRegistry.objects[i];
      if (MarkBit(i)) {
        ++g_sweepSeen;
      } else if (obj != nullptr) {
        ++g_sweepSeen;
        // A gray object was reached after marking ended (a store during a dispose call): keep it.
        if (obj->generation <= g && (obj->flags & OBJ_GRAY) == 0) {
          SweepOne(gens, g, obj, i);
          work += 8;
        }
      }
      ++work;
      const bool wordEnd = (i & 31) == 31;
      ++i;
      if (wordEnd && g_sweepSeen >= g_sweepCountAtStart) i = end;
    }
    if (!nonIncremental && work >= 256) {
      work = 0;
      if (i < end && NowMicros() > g_deadline) {
        g_sweepCursor = i;
        return false;
      }
    }
  }
  g_sweepCursor = end;
  return true;
}

void RememberedInsert(Generation* gens, int k, VXObjectBase* obj) {
  OpenHashMap* rs = gens[k].remembered;
  if (phase == kPhaseRoots && k == collectedGeneration && g_rootCursor > 0 && rs->entries == g_rootEntries) {
    // Displacement moves entries forward only, within the run from obj's home to its first empty
    // entry, and an entry may skip several places. When that run reaches the table's end, any of
    // its entries not yet scanned can be carried round to the start, behind the scan: gray them
    // (they are roots of this collection anyway). A rebuild restarts the scan instead.
    const OpenHashMap::Entry* entries = rs->entries;
    const int32_t last = rs->capacity - 1;
    const int32_t home = OpenHashMapBase::HashPointer(obj) & rs->mask;
    int32_t i = home;
    while (i < last && entries[i].hash != 0) ++i;
    if (i == last && entries[last].hash != 0) {
      for (int32_t j = home > g_rootCursor ? home : g_rootCursor; j <= last; ++j) {
        if (entries[j].hash != 0 && entries[j].value != obj)
          GC_MarkObject(static_cast<VXObjectBase*>(entries[j].value), true);
      }
    }
  }
  rs->Insert(obj, obj);
}

void RememberedRemove(Generation* gens, int k, VXObjectBase* obj) {
  OpenHashMap* rs = gens[k].remembered;
  if (phase == kPhaseRoots && k == collectedGeneration && g_rootCursor > 0 && g_rootCursor < rs->capacity &&
      rs->entries == g_rootEntries) {
    // Back-shifting can move the entry at the scan position one place back, behind the scan.
    const OpenHashMap::Entry& at = rs->entries[g_rootCursor];
    if (at.hash != 0 && at.value != obj) GC_MarkObject(static_cast<VXObjectBase*>(at.value), true);
  }
  rs->Remove(obj);
}

// Clears the mark bits of the collected range, in pieces between clock reads.
bool ClearBits(bool nonIncremental) {
  const int32_t end = g_clearEnd < g_bitmapWords ? g_clearEnd : g_bitmapWords;
  const int32_t piece = g_stepEntryLimit > 0 && !nonIncremental ? g_stepEntryLimit : 2048;
  while (g_clearWord < end) {
    const int32_t n = end - g_clearWord < piece ? end - g_clearWord : piece;
    std::memset(g_bitmap + g_clearWord, 0, sizeof(uint32_t) * static_cast<size_t>(n));
    g_clearWord += n;
    if (!nonIncremental && g_clearWord < end && (g_stepEntryLimit > 0 || NowMicros() > g_deadline)) return false;
  }
  phase = kPhaseRoots;
  return true;
}

// Grays generation g's remembered set as forced roots, resuming where the last step stopped. A
// rebuilt table starts the scan again; inserts and removes meanwhile gray what they could move
// behind the scan (RememberedInsert, RememberedRemove).
bool GrayRoots(Generation* gens, int g, bool nonIncremental) {
  OpenHashMap* rs = gens[g].remembered;
  if (rs->entries != g_rootEntries || rs->capacity != g_rootsCapacity) {
    g_rootEntries = rs->entries;
    g_rootsCapacity = rs->capacity;
    g_rootCursor = 0;
  }
  int32_t n = 0;
  while (g_rootCursor < rs->capacity) {
    if (!nonIncremental && LimitReached(n)) return false;
    const OpenHashMap::Entry& e = rs->entries[g_rootCursor++];
    if (e.hash != 0) GC_MarkObject(static_cast<VXObjectBase*>(e.value), true);
    if (!nonIncremental && (++n & 63) == 0 && g_rootCursor < rs->capacity && NowMicros() > g_deadline) {
      return false;
    }
  }
  g_rootEntries = nullptr;
  phase = kPhaseMarking;
  return true;
}

// Promotion and compaction begin: the remembered sets move up and the index ranges are rebuilt as
// the walk goes. The walked region is kept from new objects until the walk ends.
void BeginCompaction(Generation* gens, int g) {
  for (int k = g - 2; k >= 0; --k) {
    // The union of the two sets: the smaller is entered into the larger, which takes the upper
    // generation's place, so that a large young set moves up without a pass over it.
    if (gens[k].remembered->count > gens[k + 1].remembered->count) {
      OpenHashMap* larger = gens[k].remembered;
      gens[k].remembered = gens[k + 1].remembered;
      gens[k + 1].remembered = larger;
    }
    OpenHashMap* from = gens[k].remembered;
    for (int32_t i = 0; i < from->capacity; ++i) {
      if (from->entries[i].hash != 0) {
        gens[k + 1].remembered->Insert(reinterpret_cast<void*>(from->entries[i].key), from->entries[i].value);
      }
    }
    from->Clear();
  }
  int32_t low = 0x7FFFFFFF;
  int32_t high = -1;
  for (int k = 0; k <= g; ++k) {
    if (gens[k].lowestIndex < low) low = gens[k].lowestIndex;
    if (gens[k].highestIndex > high) high = gens[k].highestIndex;
    SetNone(gens[k]);
  }
  if (high >= ObjectRegistry.capacity) high = ObjectRegistry.capacity - 1;
  g_compactIndex = low;
  g_compactCursor = low;
  g_compactHigh = high;
  rangeLow = low <= high ? low : 0;
  rangeHigh = low <= high ? high + 1 : 0;
  phase = kPhaseCompacting;
}

bool CompactRange(Generation* gens, int g, bool nonIncremental) {
  int32_t work = 0;
  int32_t units = 0;
  while (g_compactIndex <= g_compactHigh) {
    if (!nonIncremental && LimitReached(units++)) return false;
    const int32_t i = g_compactIndex++;
    VXObjectBase* obj = ObjectRegistry.objects[i];
    ++work;
    if (obj != nullptr) {
      if (obj->generation < g - 1) ++obj->generation;
      while (g_compactCursor < i && ObjectRegistry.objects[g_compactCursor] != nullptr) ++g_compactCursor;
      if (g_compactCursor < i) {
        ObjectRegistry.objects[g_compactCursor] = obj;
        ObjectRegistry.objects[i] = nullptr;
        obj->registryIndex = g_compactCursor;
      }
      Widen(gens[obj->generation], obj->registryIndex);
      work += 4;
    }
    if (!nonIncremental && work >= 256) {
      work = 0;
      if (g_compactIndex <= g_compactHigh && NowMicros() > g_deadline) return false;
    }
  }
  ObjectRegistry.freeCount = 0;
  return true;
}

void UpdateStatistics(Generation* gens, int g, int frame) {
  Generation& gen = gens[g];
  if (gen.lastCollectionFrame < 0) {
    gen.baselineMarked = markedCount;
    gen.baselineFreed = gen.lastFreed;
  } else if (frame - gen.lastCollectionFrame > 1) {
    for (int k = g + 1; k < kGenerations; ++k) {
      if (gens[k].lastCollectionFrame > gen.lastCollectionFrame) {
        gen.baselineMarked = markedCount;
        gen.freedRatio =
            markedCount > 0 ? static_cast<float>(gen.lastFreed) / static_cast<float>(markedCount) : 4096.0f;
      }
    }
  }
  gen.lastCollectionFrame = frame;
  gen.lastMarked = markedCount;
  gen.collectionTime += NowMicros() - g_stepStart;
  collecting = 0;
  phase = kPhaseIdle;
  rangeLow = 0;
  rangeHigh = 0;
}

void StartCollection(Generation* gens, int g) {
  ++epoch;
  collectedGeneration = g;
  gens[g].collectionTime = 0;
  int32_t low = 0x7FFFFFFF;
  int32_t high = -1;
  for (int k = 0; k <= g; ++k) {
    if (gens[k].lowestIndex < low) low = gens[k].lowestIndex;
    if (gens[k].highestIndex > high) high = gens[k].highestIndex;
  }
  rangeLow = high >= low ? low : 0;
  rangeHigh = high >= low ? high + 1 : 0;
  // Only the entries not yet processed are still gray (or resume a sliced object); the processed
  // ones may name objects freed since (FreeNow scrubs only pending entries). Entries are left only
  // by a collection that a non-incremental one cut short, so this runs in a step without a budget.
  for (int32_t i = grayProgress; i < grayCount; ++i) {
    if (grayStack[i].ptr != nullptr && !grayStack[i].isValue) {
      static_cast<VXObjectBase*>(grayStack[i].ptr)->flags &= ~static_cast<uint32_t>(OBJ_GRAY | OBJ_SLICED);
    }
  }
  grayCount = 0;
  grayBase = 0;
  markedCount = 0;
  collecting = 1;
  markingLimit = g;
  grayProgress = 0;
  // Only the range's bits are read by the sweep; the rest may keep stale bits.
  phase = kPhaseClearing;
  g_clearWord = rangeLow >> 5;
  g_clearEnd = (rangeHigh + 31) >> 5;
  g_rootEntries = nullptr;
  g_rootCursor = 0;
  if (g == kGenerations - 1) {
    // Nothing ever enters the oldest generation's remembered set: without these roots a full
    // collection would free the global object and everything pinned while the game runs on.
    GC_MarkObject(Value_GlobalObject(), true);
    GC_MarkObject(GC_GlobalContainer(), true);
  }
}

// One step of a collection: it starts when none is in progress, then each phase (clearing the
// range's mark bits, graying the roots, marking, sweeping, freeing without the worker, promotion
// and compaction) goes on until the deadline, or to the end when non-incremental.
void MarkAndSweep(int g, int frame, bool nonIncremental) {
  Generation* gens = Generations();
  const bool starting = collecting == 0;
  if (starting && (g < 0 || g >= kGenerations)) return;

  const int32_t words = (ObjectRegistry.capacity + 31) / 32;
  if (words > g_bitmapWords) {
    MM_REALLOC_INTO(&g_bitmap, sizeof(uint32_t) * static_cast<size_t>(words));
    std::memset(g_bitmap + g_bitmapWords, 0, sizeof(uint32_t) * static_cast<size_t>(words - g_bitmapWords));
    g_bitmapWords = words;
  }
  g_bitCount = ObjectRegistry.capacity;

  g_stepStart = NowMicros();
  g_deadline = g_stepStart + g_frameBudget;
  const int64_t deadline = nonIncremental ? -1 : g_deadline;
  if (starting) {
    StartCollection(gens, g);
  } else {
    g = collectedGeneration;
  }
  Generation& gen = gens[g];
  auto pause = [&]() { gen.collectionTime += NowMicros() - g_stepStart; };

  // The main-thread end of the worker's last batch shares the step's budget.
  if (phase != kPhaseFreeing && !GC_BatchOutstanding() && !GC_FinishDeferredFreesUntil(deadline)) {
    pause();
    return;
  }

  if (phase <= kPhaseMarking) {
    gen.extraCount = 0;
    if (g_extraRootsHook != nullptr) {
      VXObjectBase* roots[8];
      const int n = g_extraRootsHook(roots, 8);
      for (int i = 0; i < n && i < 8; ++i) {
        if (roots[i] != nullptr) AddExtraRoot(gen, roots[i]);
      }
    }
    for (int32_t i = 0; i < gen.extraCount; ++i) GC_MarkObject(gen.extraRoots[i], true);
  }

  int32_t quota = 0;
  if (g_lastObjectCount >= 0) {
    const int32_t grown =
        ObjectRegistry.count > g_lastObjectCount ? ObjectRegistry.count - g_lastObjectCount : 0;
    g_smoothedGrowth = static_cast<float>(grown) * kQuotaFactor * kQuotaSmoothing +
                       (1.0f - kQuotaSmoothing) * g_smoothedGrowth;
    quota = static_cast<int32_t>(g_smoothedGrowth);
  }
  g_lastObjectCount = ObjectRegistry.count;
  // A quota that followed a bulk load would hold a step for tens of thousands of entries
  // whatever the budget: it is kept within what the budget can pay for.
  const int64_t quotaCap = g_frameBudget * 2 > kClockEvery ? g_frameBudget * 2 : kClockEvery;
  if (quota > quotaCap) quota = static_cast<int32_t>(quotaCap);

  if (phase == kPhaseClearing && !ClearBits(nonIncremental)) return pause();
  if (phase == kPhaseRoots && !GrayRoots(gens, g, nonIncremental)) return pause();
  if (phase == kPhaseMarking) {
    if (!DrainGray(nonIncremental, quota)) return pause();
    // Every entry is processed and none is gray: the next start has nothing to un-gray.
    grayCount = 0;
    grayProgress = 0;
    if (GC_BatchOutstanding()) {
      if (!nonIncremental) return pause();
      GC_WaitForWorker();
    }
    if (!GC_FinishDeferredFreesUntil(deadline)) return pause();
    g_workerActive = WorkerUsable();
    markingLimit = 5;
    gen.lastFreed = 0;
    g_sweepCountAtStart = ObjectRegistry.count;
    RunDisposeCalls(g);
    g_sweepCursor = rangeLow;
    g_sweepSeen = 0;
    phase = kPhaseSweeping;
  }
  if (phase == kPhaseSweeping) {
    if (!SweepRange(gens, g, nonIncremental)) return pause();
    if (g_workerActive) {
      GC_HandOverBatch();
      if (g >= 2) BeginCompaction(gens, g);
    } else {
      phase = kPhaseFreeing;
    }
  }
  if (phase == kPhaseFreeing) {
    // Freeing at once still releases every value before any array is deleted.
    if (!GC_RunBatchInlineUntil(deadline)) return pause();
    if (g >= 2) BeginCompaction(gens, g);
  }
  if (phase == kPhaseCompacting && !CompactRange(gens, g, nonIncremental)) return pause();
  UpdateStatistics(gens, g, frame);
  g_finished = true;
}

int ChooseNextGeneration(Generation* gens, int g) {
  Generation& gen = gens[g];
  auto promote = [&]() {
    if (g + 1 >= 4) {
      gens[3].baselineMarked = gens[3].lastMarked;
      return 3;
    }
    return g + 1;
  };
  if (gen.baselineMarked == 0) return 0;
  if (gen.lastMarked <= kSmallMarked && gen.collectionTime <= kSmallTime) return 0;
  const float denom = static_cast<float>(gen.baselineMarked - gen.baselineFreed);
  const float growth = denom > 0 ? static_cast<float>(gen.lastMarked - gen.lastFreed) / denom : 0.0f;
  if (growth > kSurvivorGrowthLimit) return promote();
  if (g < 3 && gen.lastMarked > 0) {
    if (gen.freedRatio == 0.0f) return promote();
    if (gen.freedRatio > 0.0f) {
      const float perMarked = static_cast<float>(gen.lastFreed) / static_cast<float>(gen.lastMarked);
      const bool up = perMarked < kFreedPerMarkedLimit && perMarked / gen.freedRatio < kFreedRatioLimit;
      gen.freedRatio *= kFreedRatioDecay;
      if (up) return promote();
    }
  }
  if (g == 1 || g == 2) {
    const int64_t younger = gens[g - 1].collectionTime;
    if (younger > 0 &&
        static_cast<double>(gen.collectionTime) / static_cast<double>(younger) > kTimeRatioLimit) {
      return promote();
    }
  }
  return 0;
}

#ifdef VX_GC_STRESS
// Stress builds check the heap after every step and stop at the first broken invariant.
void StressCheckHeap() {
  std::string report;
  if (GC_CheckHeap(&report)) return;
  std::fprintf(stderr, "collector invariants broken:\n%s", report.c_str());
  std::abort();
}
#endif

}  // namespace

namespace gc_detail {

Generation* Generations() {
  if (!g_gensReady) {
    for (int k = 0; k < kGenerations; ++k) {
      Generation& gen = g_gens[k];
      gen.remembered = new OpenHashMap(16);
      gen.number = k;
      SetNone(gen);
      gen.lastCollectionFrame = -1;
      gen.freedRatio = 4096.0f;
    }
    g_gensReady = true;
  }
  return g_gens;
}

int64_t NowMicros() {
  return Clock_Now();
}

uint32_t* MarkBitmap() {
  return g_bitmap;
}
int32_t MarkBitCount() {
  return g_bitmap != nullptr ? g_bitCount : 0;
}

int EffectiveGeneration(const VXObjectBase* obj) {
  if (phase == kPhaseCompacting && obj->generation < collectedGeneration - 1 &&
      obj->registryIndex >= g_compactIndex && obj->registryIndex <= g_compactHigh) {
    return obj->generation + 1;
  }
  return obj->generation;
}

int32_t RootScanCursor() {
  return g_rootCursor;
}

bool AwaitingCompaction(const VXObjectBase* obj) {
  return phase == kPhaseCompacting && obj->registryIndex >= g_compactIndex && obj->registryIndex <= g_compactHigh;
}

bool Condemned(const VXObjectBase* obj) {
  const int32_t i = obj->registryIndex;
  return phase == kPhaseSweeping && i >= g_sweepCursor && InRange(i) && !MarkBit(i) &&
         obj->generation <= collectedGeneration && (obj->flags & OBJ_GRAY) == 0 &&
         i < ObjectRegistry.capacity && ObjectRegistry.objects[i] == obj;
}

void WriteBarrierSlow(VXObjectBase* c, VXObjectBase* t) {
  bool grayed = false;
  // Once marking is over nothing is grayed: everything reachable is marked already.
  const bool marking = collecting != 0 && phase <= kPhaseMarking;
  auto grayable = [&]() {
    return InRange(t->registryIndex) && t->markEpoch != epoch && t->generation <= collectedGeneration;
  };
  if (marking && grayable() && (c->markEpoch == epoch || !InRange(c->registryIndex))) {
    GC_MarkObject(t, false);
    grayed = true;
  }
  const int tg = EffectiveGeneration(t);
  const int cg = EffectiveGeneration(c);
  if (tg < cg) {
    Generation* gens = Generations();
    RememberedInsert(gens, tg, t);
    if (marking && !grayed && grayable()) GC_MarkObject(t, false);
    for (int k = tg + 1; k < cg && k < kGenerations; ++k) RememberedInsert(gens, k, c);
  }
}

}  // namespace gc_detail

// ---------------------------------------------------------------------------------------------
// Container stack

void GC_PushRoot(VXObjectBase* obj) {
  if (g_rootCount == g_rootCapacity) {
    const int32_t cap = g_rootCapacity == 0 ? 1 : g_rootCapacity * 2;
    MM_REALLOC_INTO(&g_rootStack, sizeof(VXObjectBase*) * static_cast<size_t>(cap));
    g_rootCapacity = cap;
  }
  g_rootStack[g_rootCount++] = obj;
}

void GC_PopRoot() {
  if (g_rootCount > 0) --g_rootCount;
}

VXObjectBase* GC_TopRoot() {
  return g_rootCount > 0 ? g_rootStack[g_rootCount - 1] : nullptr;
}

int GC_RootDepth() {
  return g_rootCount;
}

// ---------------------------------------------------------------------------------------------
// Generations and settings

int GC_BirthGeneration() {
  return g_birthGeneration;
}
void GC_SetBirthGeneration(int generation) {
  g_birthGeneration = generation < 0 ? 0 : (generation > 4 ? 4 : generation);
}
int GC_Epoch() {
  return epoch;
}

void GC_NoteNewIndex(VXObjectBase* obj) {
  if (obj->registryIndex < 0 || obj->generation < 0 || obj->generation >= kGenerations) return;
  Widen(Generations()[obj->generation], obj->registryIndex);
}

bool GC_MarkingRange(int* low, int* high) {
  if (collecting == 0) {
    *low = 0;
    *high = 0;
    return false;
  }
  *low = rangeLow;
  *high = rangeHigh;
  return true;
}

bool GC_IsPresent() {
  return true;
}
bool GC_IsCondemned(const VXObjectBase* obj) {
  return obj != nullptr && phase == kPhaseSweeping && Condemned(obj);
}
bool GC_IsEnabled() {
  return g_enabled;
}
void GC_SetEnabled(bool enabled) {
  g_enabled = enabled;
}
void GC_RequestCollect() {
  g_collectRequest = true;
  g_nextGeneration = 3;
}
int64_t GC_GetFrameBudget() {
  return g_frameBudget;
}
void GC_SetFrameBudget(int64_t microseconds) {
  g_frameBudget = microseconds < 0 ? 0 : microseconds;
}
void GC_SetWorkerSetting(bool on) {
  g_workerSetting = on;
}
bool GC_WorkerSetting() {
  return g_workerSetting;
}
void GC_SetExtraRootsHook(GCExtraRootsHook hook) {
  g_extraRootsHook = hook;
}
void GC_SetDisposeHook(GCDisposeHook hook) {
  g_disposeHook = hook;
}
void GC_SetObjectLibraryEnabled(bool on) {
  g_objectLibrary = on;
}
void GC_SetStepEntryLimit(int entries) {
  g_stepEntryLimit = entries < 0 ? 0 : entries;
}
void GC_SetDebugSink(void (*sink)(const char* text)) {
  g_debugSink = sink;
}

void GC_DebugPrintf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (g_debugSink != nullptr) {
    g_debugSink(text);
  } else if (DebugConsole != nullptr) {
    DebugConsole->WriteFormatted(text);
  }
}

void GC_ForgetObject(VXObjectBase* obj) {
  if (obj == nullptr) return;
  Generation* gens = Generations();
  const int gen = EffectiveGeneration(obj);
  const int top = gen < kGenerations ? gen : kGenerations - 1;
  for (int k = 0; k <= top; ++k) RememberedRemove(gens, k, obj);
}

GCStats GC_GetStats() {
  GCStats s{};
  Generation* gens = Generations();
  const int g = g_lastCollectedGeneration;
  if (g_finished && g >= 0 && g < kGenerations) {
    s.objectsTouched = gens[g].lastMarked;
    s.objectsCollected = gens[g].lastFreed;
    s.traversalTime = gens[g].collectionTime;
  }
  s.collectionTime = GC_WorkerTime();
  s.gcFrame = g_collectionFrame;
  s.generationCollected = g;
  for (int32_t i = 0; i < ObjectRegistry.capacity; ++i) {
    const VXObjectBase* obj = ObjectRegistry.objects[i];
    if (obj != nullptr && obj->generation >= 0 && obj->generation < kGenerations)
      ++s.objectsInGeneration[obj->generation];
  }
  return s;
}

// ---------------------------------------------------------------------------------------------
// The step

namespace {

void FinishInProgress(Generation* gens) {
  const int g = collectedGeneration;
  MarkAndSweep(g, g_collectionFrame, true);
  g_lastCollectedGeneration = g;
  g_nextGeneration = ChooseNextGeneration(gens, g);
  ++g_collectionFrame;
}

}  // namespace

void GC_Step(int requestedGeneration) {
  g_finished = false;
  if (requestedGeneration < 0 && g_birthGeneration == kGenerations - 1 && !g_warnedBirthGeneration) {
    // Frame steps run after the load: objects born in generation 4 now would never be collected.
    g_warnedBirthGeneration = true;
    GC_DebugPrintf("GC_Step: objects are still born in generation 4 (the data-file load did not reset it)\n");
  }
  if (!g_enabled && !g_collectRequest) return;
#ifdef VX_GC_STRESS
  // Every step is a whole, unbudgeted collection of everything but the load-time generation.
  if (requestedGeneration < 0) requestedGeneration = 3;
#endif
  bool nonIncremental = false;
  Generation* gens = Generations();
  if (g_collectRequest || requestedGeneration >= 0) {
    // Marking can be dropped, but a sweep or compaction under way is finished first: the half
    // promoted heap and the condemned objects must not outlive it.
    if (collecting != 0 && phase >= kPhaseSweeping) FinishInProgress(gens);
    collecting = 0;
    phase = kPhaseIdle;
    nonIncremental = true;
    g_collectRequest = false;
  }
  int g;
  if (collecting == 0) {
    g = requestedGeneration >= 0 ? requestedGeneration : g_nextGeneration;
    if (g >= kGenerations) return;
    g_nextGeneration = g;
    for (int k = 0; k < g; ++k) {
      OpenHashMap* rs = gens[k].remembered;
      if (rs->capacity > 16 && rs->capacity > 16 * rs->count) rs->ShrinkToFit(16);
    }
  } else {
    g = collectedGeneration;
  }
  MarkAndSweep(g, g_collectionFrame, nonIncremental);
#ifdef VX_GC_STRESS
  StressCheckHeap();
#endif
  if (collecting != 0) return;
  g_lastCollectedGeneration = g;
  g_nextGeneration = ChooseNextGeneration(gens, g);
  ++g_collectionFrame;
}

bool GC_StepFinished() {
  return g_finished;
}
bool GC_CollectionInProgress() {
  return collecting != 0;
}
int GC_NextGeneration() {
  return g_nextGeneration;
}
void GC_SetNextGeneration(int generation) {
  if (generation >= 0 && generation <= 4) g_nextGeneration = generation;
}

namespace {
bool g_headless;
void (*g_shutdownHook)();
}  // namespace

void GC_SetHeadless(bool headless) {
  g_headless = headless;
}
void GC_SetShutdownHook(void (*hook)()) {
  g_shutdownHook = hook;
}

void GC_CollectAll() {
  if (g_headless) return;
  const bool enabled = g_enabled;
  g_enabled = true;
  GC_Step(4);
  GC_WaitForWorker();
  g_enabled = enabled;
}

void GC_Reset() {
  if (collecting != 0 && phase >= kPhaseSweeping) FinishInProgress(Generations());
  GC_WaitForWorker();
  g_nextGeneration = 0;
  g_collectionFrame = 0;
  Generation* gens = Generations();
  for (int k = 0; k < kGenerations; ++k) {
    Generation& gen = gens[k];
    gen.remembered->Clear();
    gen.extraCount = 0;
    SetNone(gen);
    gen.lastCollectionFrame = -1;
    gen.baselineMarked = 0;
    gen.baselineFreed = 0;
    gen.lastMarked = 0;
    gen.lastFreed = 0;
    gen.freedRatio = 4096.0f;
    gen.collectionTime = 0;
  }
  // Objects that are still registered stay collectable: their ranges are rebuilt, not dropped.
  for (int32_t i = 0; i < ObjectRegistry.capacity; ++i) {
    const VXObjectBase* obj = ObjectRegistry.objects[i];
    if (obj != nullptr && obj->generation >= 0 && obj->generation < kGenerations)
      Widen(gens[obj->generation], i);
  }
  // Young collections find the pinned objects through the remembered sets: enter them again.
  if (GCObjectContainer* container = GC_GlobalContainer()) {
    const OpenHashMap* map = container->map;
    for (int32_t i = 0; i < map->capacity; ++i) {
      if (map->entries[i].hash != 0) GC_WriteBarrier(container, static_cast<VXObjectBase*>(map->entries[i].value));
    }
  }
}

void GC_Shutdown() {
  GC_WaitForWorker();
  VXObjectBase* global = Value_GlobalObject();
  if (global != nullptr) GC_ForgetObject(global);
  if (g_shutdownHook != nullptr) g_shutdownHook();
  GC_SetGlobalContainer(nullptr);
}

void GC_FreeProcessState() {
  // The worker must not outlive the state it frees into.
  GC_StopThread();
  if (g_gensReady) {
    for (int k = 0; k < kGenerations; ++k) {
      delete g_gens[k].remembered;
      g_gens[k].remembered = nullptr;
      MM_FREE(g_gens[k].extraRoots);
      g_gens[k].extraRoots = nullptr;
      g_gens[k].extraCount = g_gens[k].extraCapacity = 0;
    }
    g_gensReady = false;
  }
  MM_FREE(g_bitmap);
  g_bitmap = nullptr;
  g_bitmapWords = 0;
  MM_FREE(g_rootStack);
  g_rootStack = nullptr;
  g_rootCount = g_rootCapacity = 0;
  MM_FREE(grayStack);
  grayStack = nullptr;
  grayCount = 0;
  grayCapacity = 0;
  grayProgress = 0;
  grayBase = 0;
}
