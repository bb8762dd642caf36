// What the value module reads of the object base.
#pragma once

#include <cstdint>

class VXObjectBase;

// The object's visit stamp (recursion guard of the text form).
uint32_t* Value_ObjectVisitStamp(VXObjectBase* object);
// The object kind (0 struct, 1 instance, 2 accessor pair, 3 method, 4 native accessor, 5 array, ...).
int32_t Value_ObjectKind(const VXObjectBase* object);
