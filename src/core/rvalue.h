// The tagged script value and the counted string behind string values.
//
// RValue layout (16 bytes, stored inline everywhere):
//   bytes 0-7   payload: double (real, bool), int32 in the low 4 bytes, int64, an address
//               (pointer, iterator), CountedString* (string), RefDynamicArrayOfRValue* (array) or
//               VXObjectBase* (object, accessor)
//   bytes 8-11  flags: 8 = owned pointer; member attribute bits 1 enumerable, 2 configurable, 4 writable
//   bytes 12-15 kind word: low 24 bits the kind, high 8 bits free for container flags
#pragma once

#include <cstdint>

class VXObjectBase;
class CInstance;
struct RefDynamicArrayOfRValue;

enum RValueKind : uint32_t {
  VALUE_REAL = 0,
  VALUE_STRING = 1,
  VALUE_ARRAY = 2,
  VALUE_PTR = 3,
  VALUE_VEC3 = 4,
  VALUE_UNDEFINED = 5,
  VALUE_OBJECT = 6,
  VALUE_INT32 = 7,
  VALUE_VEC4 = 8,
  VALUE_VEC44 = 9,
  VALUE_INT64 = 10,
  VALUE_ACCESSOR = 11,
  VALUE_NULL = 12,
  VALUE_BOOL = 13,
  VALUE_ITERATOR = 14,
  VALUE_UNSET = 0x00FFFFFF,
};

constexpr uint32_t KIND_MASK = 0x00FFFFFF;

enum RValueFlags : uint32_t {
  RVF_ENUMERABLE = 1,
  RVF_CONFIGURABLE = 2,
  RVF_WRITABLE = 4,
  RVF_OWNED_POINTER = 8,
};

// Zero-terminated UTF-8 text with a byte length without the terminator; text may be null.
//
// Holders are counted in two places so that the game thread, which makes and drops nearly every
// string, counts with plain integer operations:
//   ownerCount  holders counted by the owning thread (the process's main thread), which alone
//               reads and writes it;
//   shared      an atomic word: holders counted by every other thread, times 4, plus the flags
//               merged (1: all holders are in shared and ownerCount is 0 for good) and queued (2:
//               waiting for the owning thread to merge). Before the merge it may be negative, when
//               another thread drops a reference the owning thread counted.
// The record is freed when both counts are 0 (value_ops.h). Records made on other threads start
// merged. The size is unchanged by the split: ownerCount and shared fill what was one count and
// the tail padding.
struct CountedString {
  char* text;
  int32_t ownerCount;
  int32_t length;
  // Bytes at the start known to be well-formed UTF-8, raised by searches so that an unchanging
  // text is checked once (read and written through atomic_ref; 0 when nothing is known).
  int32_t wellFormed;
  int32_t shared;
};

static_assert(sizeof(CountedString) == 24, "CountedString is 24 bytes");

struct RValue {
  union {
    double real;
    int32_t i32;
    int64_t i64;
    void* ptr;
    CountedString* str;
    RefDynamicArrayOfRValue* arr;
    VXObjectBase* obj;
  };
  uint32_t flags;
  uint32_t kind;

  uint32_t Kind() const { return kind & KIND_MASK; }
};

static_assert(sizeof(RValue) == 16, "RValue is 16 bytes");

// The one signature of every built-in function: result, self, other, argument count, arguments.
// self and other are typed as the object base: a method bound to a struct runs with the struct as
// self, so code that needs an instance checks the object kind before treating it as one.
using BuiltinFunction = void (*)(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                                 RValue* args);

// One row of the built-in function table (script/function_table.h); its index is the function id.
struct BuiltinFunctionEntry {
  char name[64];  // NUL-terminated; a longer name is cut here and kept whole in longName
  BuiltinFunction implementation;
  int32_t argumentCount;  // -1: any number
  int32_t reserved;       // always -1
  char* longName;         // the full name when it does not fit the field, else null
};

// The full name of a row.
inline const char* BuiltinFunctionEntry_Name(const BuiltinFunctionEntry* row) {
  return row->longName ? row->longName : row->name;
}

// The row being run by FunctionTable_Call, null outside calls (main thread only).
extern const BuiltinFunctionEntry* CurrentBuiltin;
