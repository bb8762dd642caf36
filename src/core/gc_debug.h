// Heap walker for tests and debugging: checks the registry and the collector's invariants.
//
// - every registry entry's object knows its index and lies in its generation's index range;
// - remembered sets: a child younger than its holder is in its own generation's set, and the
//   holder in the sets of every generation in between;
// - while a collection is in progress, no black object (and no object made during the collection)
//   refers to a white object that the collection may still free;
// - weak references and their targets agree.
#pragma once

#include <string>

#include "core/object.h"

// Calls fn for every object that obj holds strongly (prototype, members, slots, array elements,
// container entries, a method's bound values and statics).
void GC_ForEachChild(VXObjectBase* obj, void (*fn)(VXObjectBase* child, void* user), void* user);

// True when every invariant holds; otherwise false with one line per violation in *report.
bool GC_CheckHeap(std::string* report);
