// Collector state shared by the collector's own files (marking, sweeping, the worker). Main thread.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "core/property_map.h"

namespace gc_detail {

// An object entry with part 0 grays one object; a resume entry (part 1 to 3) carries on scanning
// the members of an object already marked, from cursor in that part (whole: in one piece).
struct GrayEntry {
  void* ptr;
  uint8_t isValue;
  uint8_t forced;
  uint8_t part;
  uint8_t whole;
  int32_t cursor;
};

// The parts of an object's members that are scanned in slices. The global container's members
// come from its map, or, outside the collected generations, from the younger remembered sets.
enum MemberPart : uint8_t {
  kPartMap = 1,
  kPartElements = 2,
  kPartContainer = 3,
  kPartRemembered = 4,
  kPartHeld = 5,  // what a GCValueHolder holds outside its members
  kPartEnd = 6,
};

// Members scanned per slice of a large object, and how many of them weigh as one gray entry
// against the clock.
constexpr int32_t kSliceMembers = 128;
constexpr int32_t kMembersPerEntry = 8;

// The phases of a collection in progress.
enum Phase : int32_t {
  kPhaseIdle,
  kPhaseClearing,    // clearing the mark bits of the range
  kPhaseRoots,       // graying the remembered set
  kPhaseMarking,     // draining the gray stack
  kPhaseSweeping,    // sweeping the range
  kPhaseFreeing,     // freeing the swept objects on the main thread (no worker)
  kPhaseCompacting,  // promotion and compaction
};

struct Generation {
  OpenHashMap* remembered;
  VXObjectBase** extraRoots;
  int32_t extraCount;
  int32_t extraCapacity;
  int32_t number;
  int32_t lowestIndex;
  int32_t highestIndex;
  int32_t lastCollectionFrame;
  int32_t baselineMarked;
  int32_t baselineFreed;
  int32_t lastMarked;
  int32_t lastFreed;
  float freedRatio;
  int64_t collectionTime;
};

constexpr int kGenerations = 5;

extern int32_t epoch;
extern int32_t markingLimit;
extern bool forcedMark;
extern int32_t markedCount;
extern int32_t collectedGeneration;
extern int32_t rangeLow;
extern int32_t rangeHigh;

extern int32_t phase;
// The gray stack: entries [grayProgress, grayCount) are still to process. Processed entries are
// dropped from the front when the stack is full; grayBase counts those dropped in the running
// collection, so that an object's grayIndex (grayBase + position when pushed) stays valid.
extern GrayEntry* grayStack;
extern int32_t grayCount;
extern int32_t grayProgress;
extern int32_t grayBase;
extern int32_t grayCapacity;
// Members scanned by Mark and resume entries since the collection began (work accounting).
extern int64_t scannedMembers;

// Lazily built generation records (no global constructors).
Generation* Generations();
void PushGray(void* ptr, bool isValue, bool forced);
// Drops the gray-stack entry of obj (an object freed while a collection runs).
void ScrubGray(VXObjectBase* obj);
// Scans the large parts of a marked object (property map, array elements, container map, what a
// value holder holds) from
// part and cursor, at most one slice unless whole, and pushes a resume entry for the rest.
void ScanMembers(VXObjectBase* obj, int part, int32_t cursor, bool whole);
// Carries on a resume entry.
void ResumeMembers(VXObjectBase* obj, const GrayEntry& entry);
// The generation an object has once the running compaction reaches it.
int EffectiveGeneration(const VXObjectBase* obj);
// True for an object that the running sweep will free: unreachable, not yet swept.
bool Condemned(const VXObjectBase* obj);
// Where the graying of the remembered set has got to (tests).
int32_t RootScanCursor();
// True for an object in the region that the running compaction has still to walk.
bool AwaitingCompaction(const VXObjectBase* obj);
int64_t NowMicros();

}  // namespace gc_detail
