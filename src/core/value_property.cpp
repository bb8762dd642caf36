#include "core/value_property.h"

// Until the object base is in there are no accessor objects.
VXObjectBase* NativeProperty_Create(VXObjectBase*, BuiltinFunction, BuiltinFunction) {
  return nullptr;
}
bool NativeProperty_Is(const VXObjectBase*) {
  return false;
}
void NativeProperty_Get(VXObjectBase*, RValue*, VXObjectBase*, int32_t) {}
void NativeProperty_Set(VXObjectBase*, const RValue*, VXObjectBase*, int32_t) {}
