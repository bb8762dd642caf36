// Script arrays: a growable row of values with copy-on-write decided by an owner stamp.
//
// The code whose owner token (CurrentArrayOwner) an array carries writes it in place; any other code
// clones it first unless the reference count is 1. The count only steers copy-on-write: arrays are
// freed by the collector, never at a count of 0. New cells read as the real 0 (all bytes zero).
#pragma once

#include <cstdint>

#include "core/array_record.h"
#include "core/rvalue.h"
#include "core/value_ops.h"

// Owner token of the running code; compiled functions set it on entry and restore it on exit.
extern void* CurrentArrayOwner;
// The containing array of the last reference returned by RValue_ArrayIndex with the write flag.
extern RefDynamicArrayOfRValue* ArrayIndexContainer;
// The object whose variable is being accessed, set by the variable-access routines; the container
// named by the write barrier when an indexed write turns a variable into an array (null: global).
extern VXObjectBase* ArrayVariableContainer;

// Left by the element accessors when an index was out of range; read and cleared by callers.
struct ArrayIndexErrorRecord {
  uint8_t flag;    // 1: an index was out of range
  int32_t index;   // the offending index
  int32_t zero;    // always 0
  int32_t length;  // the array's length, 0 when the value was not an array
  int32_t minusOne;
};
extern ArrayIndexErrorRecord ArrayIndexError;
void ArrayIndexError_Clear();

RefDynamicArrayOfRValue* RValue_ArrayCreate();
void RValue_ArrayStampOwner(RefDynamicArrayOfRValue* array);
inline void RValue_ArrayIncRef(RefDynamicArrayOfRValue* array) {
  if (array) ++array->refCount;
}
inline void RValue_ArrayDecRef(RefDynamicArrayOfRValue* array) {
  if (array) --array->refCount;
}
// A clone for owner; the source loses one reference. Null gives null.
RefDynamicArrayOfRValue* RValue_ArrayClone(RefDynamicArrayOfRValue* source, void* owner);
// Sets the length, growing zero-filled storage; shrinking only lowers the length (the caller
// releases the cells it cuts off).
void RValue_ArraySetLength(RefDynamicArrayOfRValue* array, int32_t length);

// Makes value a new array value (reference count 1, no owner). No release of what it held.
void RValue_InitArray(RValue* value, RefDynamicArrayOfRValue* array);

// Element address, null when value is not an array, has no record or index is out of range.
RValue* RValue_ArrayElementPtr(const RValue* value, int32_t index);
// Prepares an element write by compiled code; returns the cell, null for a negative index.
RValue* RValue_ArrayMakeWritable(RValue* value, int32_t index);
// Store into dest, or into element index of the array it holds (ARRAY_INDEX_NONE: no index).
void RValue_AssignIndexed(RValue* dest, const RValue* src, VXObjectBase* self, int32_t index);
// The element write without copy-on-write.
void RValue_ArraySetElement(RValue* arrayValue, const RValue* src, VXObjectBase* self, int32_t index);
// The element read (write = false) or a reference to the cell (write = true, a pointer value).
void RValue_ArrayIndex(RValue* result, RValue* source, VXObjectBase* self, int32_t index, bool write,
                       bool grow);

// Adds one built-in row (FunctionTable_Add of the script runtime).
using ArrayBuiltinAdder = int32_t (*)(const char* name, BuiltinFunction implementation, int32_t argumentCount,
                                      bool flag);
// Adds the 22 array rows, array_length to @@array_set_owner@@, in their fixed order.
void Array_RegisterBuiltins(ArrayBuiltinAdder add);
// Hands every array implementation over by name (for families that register the rows themselves).
void Array_ProvideBuiltins(void (*provide)(const char* name, BuiltinFunction implementation));
// The core of array_set_2D for compiled code: [first][second] = value of the array value (or a
// reference to one), the row created on demand.
void Array_Set2D(RValue* arrayValue, int32_t first, int32_t second, const RValue* value);
