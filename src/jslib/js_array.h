// Array objects: class "Array", prototype Array.prototype, the Array get and define hooks that
// route all-digit names to the element store (slot 1), a "length" accessor (bits 6) and, in
// slot 0, a bare struct whose "constructor" refers back to the Array.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class VXObjectBase;

// out = a new Array of length 0 with room for capacity elements.
void JSArray_New(RValue* out, int32_t capacity);
void JSArray_Construct(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void JSArray_GetHook(VXObjectBase* object, RValue* out, const char* name);
int JSArray_DefineHook(VXObjectBase* object, const char* name, RValue* desc, bool throwFlag);
int JSArray_DefineMember(VXObjectBase* object, const RValue* value, const char* name);
void JSArray_LengthGetter(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
// Appends a counted copy at the end of an Array's element store.
void JSArray_Push(VXObjectBase* array, const RValue* value);
bool JSArray_IsArray(const RValue* value);

// The generic member operations the Array methods use on any self.
uint32_t JSArray_Length(VXObjectBase* self);
void JSArray_IndexName(uint32_t k, char* out);
