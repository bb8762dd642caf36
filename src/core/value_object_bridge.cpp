/*
 * Gives the value module access to an object's visit stamp and kind.
 */
#include "core/value_object_bridge.h"

#include "core/object.h"

uint32_t* Value_ObjectVisitStamp(VXObjectBase* object) {
  // Points into the object itself, so object must not be null and writes change its stamp.
  return reinterpret_cast<uint32_t*>(&object->visitStamp);
}
int32_t Value_ObjectKind(const VXObjectBase* object) {
  return object ? object->objectKind : -1;
}
