// Variable access by id on a target: one object (instance or struct), a number that denotes
// instances (-3 all, an object index 0..99999, an instance id from 100000), or a value.
// Built-in variables go through their getter and setter; every other variable is a member.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class VXObjectBase;

// Raised when no instance matched a numeric target.
extern bool InstanceNotFound;
// The static struct of the code entry the interpreter runs, or null (installed by the interpreter).
extern VXObjectBase* (*Var_InterpreterStatics)();

bool Var_Get(VXObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
bool Var_Set(VXObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value);

bool Var_GetOnId(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
bool Var_GetOnIdChecked(int32_t target, int32_t id, int32_t arrayIndex, RValue* out);
bool Var_SetOnId(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);
VXObjectBase* Instance_FirstOfTarget(int32_t target);

void Var_GetOnTarget(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out);
bool Var_SetOnTarget(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value);

bool Var_GetSlotOnTarget(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                         bool grow);
bool Var_GetSlotOnId(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
// The name of the first object a target number denotes, for the interpreter's messages; raises
// InstanceNotFound and gives "<unknown_object>" when there is none.
const char* Var_ObjectNameForMessage(VXObjectBase* self, VXObjectBase* other, int32_t target);

void Var_SetSlotOnTarget(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value);
bool Var_SetSlotOnId(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);
