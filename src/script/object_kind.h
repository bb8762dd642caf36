// Object-kind tests used across the script runtime.
#pragma once

#include "core/object.h"

inline bool Object_IsInstance(const VXObjectBase* obj) {
  return obj != nullptr && obj->objectKind == OBJECT_KIND_INSTANCE;
}
