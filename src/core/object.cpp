#include "core/object.h"

#include "core/gc.h"
#include "core/property_map.h"

// Interim bodies: members and pools arrive with the object model proper.

void (*ObjectPatternFree)(void* pattern) = nullptr;

VXObjectBase::VXObjectBase(int count, int defaultKind)
    : slotCount(count), slotCapacity(count), birthEpoch(GC_Epoch()), defaultSlotKind(defaultKind) {}

VXObjectBase::~VXObjectBase() {
  delete propertyMap;
}

RValue* VXObjectBase::FindOrCreateMember(int) {
  return nullptr;
}
RValue* VXObjectBase::FindOrCreateOwnMember(int) {
  return nullptr;
}
bool VXObjectBase::Mark(uint32_t*, int) {
  return false;
}
void VXObjectBase::MarkSelf(uint32_t*, int) {}
void VXObjectBase::MarkChildren() {}
void VXObjectBase::Free(bool) {}
void VXObjectBase::FreeOnWorker(bool, DeferredList*) {}
void VXObjectBase::DetachBeforeFree() {}
void VXObjectBase::RegisterNew() {
  generation = GC_BirthGeneration();
}
