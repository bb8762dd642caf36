// Collector state shared by the collector's own files (marking, sweeping, the worker). Main thread.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "core/property_map.h"

namespace gc_detail {

struct GrayEntry {
  void* ptr;
  uint8_t isValue;
  uint8_t forced;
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

// Lazily built generation records (no global constructors).
Generation* Generations();
void PushGray(void* ptr, bool isValue, bool forced);
// Drops gray-stack entries that name obj (an object freed while a collection runs).
void ScrubGray(VXObjectBase* obj);
int64_t NowMicros();

}  // namespace gc_detail
