/*
 * Sets up and tears down callable objects: their two RValue fields are released on destruction,
 * while statics is a plain pointer that is not.
 */
#include "core/method.h"

#include "core/gc.h"
#include "core/value_ops.h"

CScriptRef::CScriptRef(int count, int defaultKind) : VXObjectBase(count, defaultKind) {
  objectKind = OBJECT_KIND_METHOD;
  capturedThis = RValue_Unset();
  boundSelf = RValue_Unset();
  RegisterNew();
}

CScriptRef::~CScriptRef() {
  RValue_Release(&capturedThis);
  RValue_Release(&boundSelf);
}

void CScriptRef::BindSelf(VXObjectBase* self) {
  // Releasing first covers both paths below, since each overwrites the old value.
  RValue_Release(&boundSelf);
  if (self == nullptr) {
    boundSelf = RValue_Unset();
    return;
  }
  boundSelf = RValue_Object(self);
  GC_WriteBarrier(this, self);
}

void CScriptRef::SetStatics(VXObjectBase* staticsObject) {
  statics = staticsObject;
  GC_WriteBarrier(this, staticsObject);
}
