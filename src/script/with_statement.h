// The with-statement: a snapshot of the instances a target denotes, visited from the last
// gathered to the first. Entry 0 of a pass list is always null and ends the iteration.
//
// Compiled code:  WithIterator it; if (With_Begin(&it, &self, &other, &target) > 0)
//                   do { body } while (With_Next(&it, &self));
//                 With_End(&it, &self, &other);   // in every case
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class VXObjectBase;

struct WithIterator {
  VXObjectBase* savedSelf;
  VXObjectBase* savedOther;
  VXObjectBase** passList;
  VXObjectBase** cursor;
};

int32_t With_Begin(WithIterator* it, VXObjectBase** self, VXObjectBase** other, const RValue* target);
bool With_Next(WithIterator* it, VXObjectBase** self);
void With_End(WithIterator* it, VXObjectBase** self, VXObjectBase** other);

// Gathers the eligible instances of an object index (its list, then the pending lists) into the
// iterator; returns the pass count.
int32_t With_CollectObject(WithIterator* it, VXObjectBase** self, VXObjectBase** other, int32_t objectIndex);

// Runs With_End when the scope closes, so an exception from the body restores self and other.
struct WithScope {
  WithIterator it{};
  VXObjectBase** self;
  VXObjectBase** other;
  WithScope(VXObjectBase** s, VXObjectBase** o) : self(s), other(o) {}
  ~WithScope() { With_End(&it, self, other); }
  WithScope(const WithScope&) = delete;
  WithScope& operator=(const WithScope&) = delete;
};
