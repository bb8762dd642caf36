/*
 * Answers argument, argument0 to argument15 and argument_count from CurrentArgs and
 * CurrentArgCount, and supplies getters for variables with a fixed value. The numbered variables
 * are template instances that pass their number to one shared reader and one shared writer. A
 * static table pairs names with routines, and registration searches it through
 * BuiltinVar_ScriptRoutines when no getter was provided for a name.
 */
#include "script/builtin_vars_args.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/array.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/code_entry.h"

namespace {

// An argument that was not passed reads as undefined and counts as success: in a call with two
// arguments, argument2 is undefined and raises no error.
bool readArgument(int32_t n, VXObjectBase* self, int32_t arrayIndex, RValue* out) {
  *out = RValue_Undefined();
  if (!CurrentArgs || CurrentArgCount <= n) return true;
  RValue* slot = &CurrentArgs[n];
  if (arrayIndex == ARRAY_INDEX_NONE) {
    RValueOp_CopyInit(out, slot);
    return true;
  }
  // Indexing a value that is not an array leaves out undefined, and the read still returns true.
  if (slot->Kind() != VALUE_ARRAY) {
    Runtime_FatalError("trying to index a variable which is not an array");
    return true;
  }
  RValue_ArrayIndex(out, slot, self, arrayIndex, false, false);
  return true;
}

// Slots past the running call's count are not storage of the call: such writes go nowhere.
bool writeArgument(int32_t n, VXObjectBase* self, int32_t arrayIndex, const RValue* value) {
  if (!CurrentArgs || n >= CurrentArgCount) return true;
  // Assigns into the call's own storage, so later reads of the same argument see the new value.
  RValue_AssignIndexed(&CurrentArgs[n], value, self, arrayIndex);
  return true;
}

// A getter is not told which variable it serves, so the number is built into the function: each N
// yields its own function pointer.
template <int N>
bool getArgumentN(VXObjectBase* self, int32_t arrayIndex, RValue* out) {
  return readArgument(N, self, arrayIndex, out);
}
template <int N>
bool setArgumentN(VXObjectBase* self, int32_t arrayIndex, const RValue* value) {
  return writeArgument(N, self, arrayIndex, value);
}

// Here the index picks the argument, not an element inside it. Unlike the numbered variables, an
// argument that was not passed raises an error: with two arguments, index 1 works and index 2
// fails.
bool getArgument(VXObjectBase*, int32_t arrayIndex, RValue* out) {
  *out = RValue_Undefined();
  if (arrayIndex < 0 || arrayIndex >= CurrentArgCount || !CurrentArgs) {
    Runtime_FatalError("illegal access of argument, argument is not provided to script");
    return true;
  }
  RValueOp_CopyInit(out, &CurrentArgs[arrayIndex]);
  return true;
}

bool setArgument(VXObjectBase* self, int32_t arrayIndex, const RValue* value) {
  // As unsigned, a negative index becomes a large number, so one comparison covers both ends.
  // Index 3 writes argument 3, while -1 and 16 both write argument 0.
  const uint32_t u = static_cast<uint32_t>(arrayIndex);
  return writeArgument(u <= 15 ? static_cast<int32_t>(u) : 0, self, ARRAY_INDEX_NONE, value);
}

bool getArgumentCount(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(CurrentArgCount);
  return true;
}
bool getZero(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(0);
  return true;
}
// The address has all bits set, which keeps it distinct from pointer_null.
bool getPointerInvalid(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Pointer(reinterpret_cast<void*>(~uintptr_t(0)));
  return true;
}
bool getPointerNull(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Pointer(nullptr);
  return true;
}
bool getUndefined(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Undefined();
  return true;
}
bool getNaN(VXObjectBase*, int32_t, RValue* out) {
  // A quiet NaN with the sign bit set. Copying the bits fixes the exact pattern, which a computed
  // NaN would not guarantee.
  const uint64_t bits = 0xFFF8000000000000ull;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  *out = RValue_Real(d);
  return true;
}
bool getInfinity(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(std::numeric_limits<double>::infinity());
  return true;
}

struct Row {
  const char* name;
  BuiltinVarGetter getter;
  BuiltinVarSetter setter;
};
// Found by name, so the order here does not affect ids. A null setter goes with a variable that is
// listed as read-only.
const Row kRows[] = {
    {"argument_relative", getZero, nullptr},
    {"argument", getArgument, setArgument},
    {"argument0", getArgumentN<0>, setArgumentN<0>},
    {"argument1", getArgumentN<1>, setArgumentN<1>},
    {"argument2", getArgumentN<2>, setArgumentN<2>},
    {"argument3", getArgumentN<3>, setArgumentN<3>},
    {"argument4", getArgumentN<4>, setArgumentN<4>},
    {"argument5", getArgumentN<5>, setArgumentN<5>},
    {"argument6", getArgumentN<6>, setArgumentN<6>},
    {"argument7", getArgumentN<7>, setArgumentN<7>},
    {"argument8", getArgumentN<8>, setArgumentN<8>},
    {"argument9", getArgumentN<9>, setArgumentN<9>},
    {"argument10", getArgumentN<10>, setArgumentN<10>},
    {"argument11", getArgumentN<11>, setArgumentN<11>},
    {"argument12", getArgumentN<12>, setArgumentN<12>},
    {"argument13", getArgumentN<13>, setArgumentN<13>},
    {"argument14", getArgumentN<14>, setArgumentN<14>},
    {"argument15", getArgumentN<15>, setArgumentN<15>},
    {"argument_count", getArgumentCount, nullptr},
    {"pointer_invalid", getPointerInvalid, nullptr},
    {"pointer_null", getPointerNull, nullptr},
    {"undefined", getUndefined, nullptr},
    {"NaN", getNaN, nullptr},
    {"infinity", getInfinity, nullptr},
};

}  // namespace

// Names are compared exactly, including case. On a match both outputs are overwritten, even with a
// null setter.
void BuiltinVar_ScriptRoutines(const char* name, BuiltinVarGetter* getter, BuiltinVarSetter* setter) {
  for (const Row& r : kRows)
    if (std::strcmp(r.name, name) == 0) {
      *getter = r.getter;
      *setter = r.setter;
      return;
    }
}
