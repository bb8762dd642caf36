// The built-in variables that the script runtime answers itself: the arguments of the running
// script call and the constant-valued variables.
#pragma once

#include "script/builtin_variables.h"

// Sets the routines of a variable of this family; leaves them untouched for other names.
void BuiltinVar_ScriptRoutines(const char* name, BuiltinVarGetter* getter, BuiltinVarSetter* setter);
