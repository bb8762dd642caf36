#include "core/value_gc.h"

// Until the collector is in, the barrier and the root stack have nothing to record.
void Value_WriteBarrier(VXObjectBase*, VXObjectBase*) {}
VXObjectBase* Value_TopRoot() {
  return nullptr;
}
void Value_PushRoot(VXObjectBase*) {}
void Value_PopRoot() {}
VXObjectBase* Value_GlobalObject() {
  return nullptr;
}
