// The built-in variable table: a name, a getter and an optional setter per built-in variable.
//
// A row's position is the variable's id (ids below 10000 are built-in). Instance-scope variables
// come first (ids 0 .. BuiltinVar_FirstGlobalId - 1), global-scope ones after them. self is typed
// as the object base because a method bound to a struct runs with the struct as self: the table
// checks the object kind before an instance-scope getter or setter sees it, so their routines may
// treat self as a CInstance (unless the row was marked with BuiltinVar_AcceptAnySelf).
#pragma once

#include <cstdint>

#include "core/rvalue.h"
#include "script/text_id_map.h"

class VXObjectBase;

// Getter: (self, array index or ARRAY_INDEX_NONE, out) -> success. out is unset on entry.
using BuiltinVarGetter = bool (*)(VXObjectBase* self, int32_t arrayIndex, RValue* out);
// Setter: (self, array index, value to store) -> success.
using BuiltinVarSetter = bool (*)(VXObjectBase* self, int32_t arrayIndex, const RValue* value);

struct BuiltinVarEntry {
  char* name;
  BuiltinVarGetter getter;
  BuiltinVarSetter setter;
  uint8_t hasSetter;
  uint8_t anySelf;  // the routines accept a self that is not an instance
};

constexpr int32_t BUILTIN_VAR_MAX = 500;
constexpr int32_t BUILTIN_VAR_ID_LIMIT = 10000;  // every id below this is treated as built-in

struct BuiltinVarTableData {
  BuiltinVarEntry rows[BUILTIN_VAR_MAX];
  int32_t count;
  TextIdMap names;
};

extern BuiltinVarTableData BuiltinVarTable;
// Id of the first global-scope variable; stored by the global-scope registration.
extern int32_t BuiltinVar_FirstGlobalId;

// Empties the table and makes a fresh name map of 128 slots.
void BuiltinVar_InitTable();
void BuiltinVar_Register(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter, int flag = 0);
// Marks a row whose routines handle a self that is not an instance themselves (e.g. `id`).
void BuiltinVar_AcceptAnySelf(int32_t index);
int32_t BuiltinVar_Find(const char* name);
const char* BuiltinVar_NameOf(int32_t index);
int32_t BuiltinVar_Count();
// True when an instance-scope row may run on self (an instance, or a row that accepts any self).
bool BuiltinVar_SelfFits(int32_t index, const VXObjectBase* self);
// Makes out unset, then calls the row's getter. False for ids outside the table. An instance-scope
// variable read on a self that is not an instance raises a script error and returns false.
bool BuiltinVar_Get(VXObjectBase* self, int32_t index, int32_t arrayIndex, RValue* out);
// Calls the row's setter; a row without one reports "unable to set built in variable %s\n".
bool BuiltinVar_Set(VXObjectBase* self, int32_t index, int32_t arrayIndex, const RValue* value);
// Shutdown: frees every name, clears the rows and frees the global flag table.
void BuiltinVar_ClearAll();
