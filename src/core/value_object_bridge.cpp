#include "core/value_object_bridge.h"

// Until the object base is in no object reaches the value module.
uint32_t* Value_ObjectVisitStamp(VXObjectBase*) {
  static uint32_t none = 0;
  return &none;
}
int32_t Value_ObjectKind(const VXObjectBase*) {
  return -1;
}
