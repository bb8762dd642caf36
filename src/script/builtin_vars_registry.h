// Registration of every built-in variable in its fixed order (instance scope first, then global
// scope, then the operating-system variables), so that table positions are the variables' ids.
//
// The routines of a variable come from the module that owns its state: it hands them over by
// name with BuiltinVar_Provide before BuiltinVar_RegisterAll runs. A variable nobody provides
// reads undefined, and ignores writes unless it is read-only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/builtin_variables.h"

void BuiltinVar_Provide(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter);
void BuiltinVar_ClearProvided();
// Rows provided so far, one per name however often they are provided again.
size_t BuiltinVar_ProvidedCount();

void BuiltinVar_RegisterAll();
void BuiltinVar_RegisterInstanceScope();
void BuiltinVar_RegisterGlobalScope();

// The order of registration, for tests: name and whether it is read-only.
int32_t BuiltinVar_ListedCount();
const char* BuiltinVar_ListedName(int32_t index, bool* readOnly);

// The conversions every getter and setter follows.
double BuiltinVar_Number(const RValue* value);
int32_t BuiltinVar_NearestInt(double v);         // ties to even; 0 outside int32 and for NaN
int32_t BuiltinVar_NearestIntOfFloat(double v);  // narrowed to float first
int32_t BuiltinVar_Truncate(double v);
bool BuiltinVar_FlagA(double v);  // nearest integer above 0.5
bool BuiltinVar_FlagB(double v);  // nearest integer of the float not 0
bool BuiltinVar_FlagC(double v);  // the number above 0.5
// The slot of an array index: 0 .. slots - 1, anything else (no index, negative) slot 0.
int32_t BuiltinVar_Slot(int32_t arrayIndex, int32_t slots);
void BuiltinVar_SetReal(RValue* out, double v);
