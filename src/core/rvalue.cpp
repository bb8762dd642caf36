// Counted strings and the storage rules of values.
#include <cstring>

#include "core/array.h"
#include "core/object_library_hooks.h"
#include "core/value_gc.h"
#include "core/value_memory.h"
#include "core/value_ops.h"
#include "core/value_property.h"

const BuiltinFunctionEntry* CurrentBuiltin = nullptr;

OwnedObject::~OwnedObject() = default;

namespace {

const char kEmpty[] = "";

CountedString* NewRecord() {
  auto* record = static_cast<CountedString*>(Value_Alloc(sizeof(CountedString)));
  record->text = nullptr;
  record->refCount = 1;
  record->length = 0;
  record->wellFormed = 0;
  return record;
}

}  // namespace

// ---- counted strings ----------------------------------------------------------------------------

CountedString* RValue_StringAlloc(int32_t length) {
  if (length < 0) length = 0;
  CountedString* record = NewRecord();
  record->text = static_cast<char*>(Value_Alloc(size_t(length) + 1));
  record->text[length] = '\0';
  record->length = length;
  return record;
}

CountedString* RValue_StringCopyN(const char* text, size_t length) {
  if (text == nullptr) return NewRecord();
  if (length > size_t(INT32_MAX)) length = size_t(INT32_MAX);
  CountedString* record = RValue_StringAlloc(int32_t(length));
  std::memcpy(record->text, text, length);
  return record;
}

CountedString* RValue_StringCopy(const char* text) {
  if (text == nullptr) return NewRecord();
  return RValue_StringCopyN(text, std::strlen(text));
}

void RValue_StringAddRef(CountedString* record) {
  if (record == nullptr) return;
  RValue_StringCountUp(record);
}

CountedString* RValue_StringRelease(CountedString* record) {
  if (record == nullptr) return nullptr;
  if (RValue_StringCountDown(record)) RValue_StringFree(record);
  return nullptr;
}

void RValue_StringFree(CountedString* record) {
  Value_Free(record->text);
  record->text = nullptr;
  record->length = 0;
  Value_Free(record);
}

const char* RValue_StringText(const RValue* value) {
  if ((value->kind & KIND_MASK) != VALUE_STRING || value->str == nullptr || value->str->text == nullptr) {
    return kEmpty;
  }
  return value->str->text;
}

// ---- string values ------------------------------------------------------------------------------

void RValue_InitCString(RValue* value, const char* text) {
  value->str = RValue_StringCopy(text ? text : kEmpty);
  value->flags = 0;
  value->kind = VALUE_STRING;
}

void RValue_InitStringN(RValue* value, const char* text, size_t length) {
  value->str = text ? RValue_StringCopyN(text, length) : RValue_StringCopy(kEmpty);
  value->flags = 0;
  value->kind = VALUE_STRING;
}

void RValue_SetCString(RValue* value, const char* text) {
  // Copy first: the text may be the value's own.
  RValue made;
  RValue_InitCString(&made, text);
  RValue_Release(value);
  *value = made;
}

void RValue_SetCountedString(RValue* value, CountedString* record) {
  // Take the reference first: the record may be the one the value holds.
  RValue_StringAddRef(record);
  RValue_Release(value);
  value->str = record;
  value->flags = 0;
  value->kind = VALUE_STRING;
}

// ---- storage rules ------------------------------------------------------------------------------

void RValue_ReleaseSlow(RValue* value) {
  switch (value->kind & KIND_MASK) {
    case VALUE_STRING:
      value->str = RValue_StringRelease(value->str);
      break;
    case VALUE_ARRAY:
      RValue_ArrayDecRef(value->arr);
      if (value->arr) RValue_ArrayStampOwner(value->arr);
      break;
    case VALUE_PTR:
      if ((value->flags & RVF_OWNED_POINTER) && value->ptr) delete static_cast<OwnedObject*>(value->ptr);
      break;
    default:
      break;
  }
}

void RValue_CopyInitSlow(RValue* dest, const RValue* src) {
  dest->flags = src->flags;
  dest->kind = src->kind;
  switch (src->kind & KIND_MASK) {
    case VALUE_STRING:
      dest->str = src->str;
      RValue_StringAddRef(src->str);
      break;
    case VALUE_ARRAY:
      dest->arr = src->arr;
      if (src->arr) {
        RValue_ArrayIncRef(src->arr);
        RValue_ArrayStampOwner(src->arr);
        Value_WriteBarrier(Value_TopRoot(), Array_AsObject(src->arr));
      }
      break;
    case VALUE_OBJECT:
      dest->obj = src->obj;
      Value_WriteBarrier(Value_TopRoot(), src->obj);
      break;
    default:
      dest->i64 = src->i64;
      break;
  }
}

bool RValue_IsNativeAccessor(const RValue* value) {
  return value->kind == VALUE_OBJECT && value->obj != nullptr && NativeProperty_Is(value->obj);
}

void RValue_Assign(RValue* dest, const RValue* src, VXObjectBase* self, int32_t index) {
  if (RValue_IsNativeAccessor(dest)) {
    NativeProperty_Set(dest->obj, src, self, index);
    return;
  }
  if (dest == src) return;
  // Copy before releasing: the source may live inside what the destination holds.
  RValue copy;
  RValueOp_CopyInit(&copy, src);
  RValue_Release(dest);
  *dest = copy;
}

void RValue_ReadThrough(RValue* dest, const RValue* src, VXObjectBase* self, int32_t index) {
  if (RValue_IsNativeAccessor(src)) {
    NativeProperty_Get(src->obj, dest, self, index);
    return;
  }
  if (dest == src) return;
  RValue copy;
  RValueOp_CopyInit(&copy, src);
  RValue_Release(dest);
  *dest = copy;
}

void RValue_Shutdown() {}
