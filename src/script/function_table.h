// The built-in function table: one row per script-callable built-in; the row's index is its id.
//
// BuiltinFunctionEntry and CurrentBuiltin are declared with the value layout (core/rvalue.h), so
// that the argument getters can name the running built-in.
//
// Id ranges: below 100000 built-ins (rows of this table), from 100000 scripts (index + 100000),
// from 500000 extension functions (index + 500000). Rows are never removed one by one, so ids stay
// valid from registration on.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

constexpr int32_t FUNCTION_ID_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_ID_EXTENSION_BASE = 500000;
constexpr int32_t FUNCTION_TABLE_GROWTH = 500;

extern BuiltinFunctionEntry* FunctionTable;
extern int32_t FunctionTable_Count;
extern int32_t FunctionTable_Capacity;
// Lookups of the neighbouring registries, filled by their owners; null means "not found".
// Each returns the index (not the id) or -1.
extern int32_t (*FunctionTable_ScriptLookup)(const char* name);
extern int32_t (*FunctionTable_ExtensionLookup)(const char* name);

// Appends a row and returns its id; the flag is accepted and not stored.
int32_t FunctionTable_Add(const char* name, BuiltinFunction implementation, int32_t argumentCount,
                          bool flag = false);
// Scripts first, then extension functions, then built-ins (lowest id first). *id is -1 when not found.
bool FunctionId_Resolve(const char* name, int32_t* id);
// The lowest row id named exactly name, -1 when none (built-ins only).
int32_t FunctionTable_Find(const char* name);
// Fills the outputs (any may be null) from row id; nothing is written for an id outside the table.
void FunctionTable_Get(int32_t id, const BuiltinFunctionEntry** row, BuiltinFunction* implementation,
                       int32_t* argumentCount);
// The first row named exactly name gets the new implementation; no match changes nothing.
void FunctionTable_Replace(const char* name, BuiltinFunction implementation);
// Calls row id with copies of *args[0..argc) (borrowed, no reference change), padded with
// undefined up to the row's fixed count (argc itself is passed unchanged); result is released
// first. The id and count are not checked here: compiled code calls through Code_CallFunction
// (method_values.h), which refuses ids that name no row, script or extension function.
RValue* FunctionTable_Call(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t argc, int32_t id,
                           RValue** args);
// The same with the values side by side (args[0..argc)).
RValue* FunctionTable_CallValues(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t argc,
                                 int32_t id, const RValue* args);
void FunctionTable_Free();
