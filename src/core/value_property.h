// Native accessor objects (class "Property", object kind 4): members 0 owner, 1 getter, 2 setter,
// each a pointer value. Reads and writes of a cell holding one call the getter or setter.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

VXObjectBase* NativeProperty_Create(VXObjectBase* owner, BuiltinFunction getter, BuiltinFunction setter);
bool NativeProperty_Is(const VXObjectBase* object);
// getter(self, self, out, 1, {int64 index}); self is the owner, else the caller's self.
void NativeProperty_Get(VXObjectBase* property, RValue* out, VXObjectBase* self, int32_t index);
// setter(self, self, scratch, 1, {value, int64 index}).
void NativeProperty_Set(VXObjectBase* property, const RValue* value, VXObjectBase* self, int32_t index);
