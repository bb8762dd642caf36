// Named constants: names such as c_red or vk_space with their values, for the places that look
// names up at run time. Entries are only appended; the newest entry of a name wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/rvalue.h"

struct ConstantTableData {
  int32_t count = 0;
  std::vector<char*> names;
  std::vector<RValue> values;
};

extern ConstantTableData ConstantTable;

void Constant_Add(const char* name, const RValue* value);
void Constant_AddReal(const char* name, double number);
bool Constant_IsValidName(const char* text);
bool Constant_Declare(const char* text);
// The game options' constant names, in list order (set by the options reader).
extern std::vector<const char*> Constant_OptionNames;
bool Code_Constant_Prepare(size_t* failed = nullptr);
bool Constant_Evaluate(const char* name, RValue* out);
RValue* Constant_Find(const char* name);
void Constant_FreeAll();
void Constant_RegisterBuiltins();

// Asset lookup by name (installed by the resource module): the index, or -1.
extern int32_t (*Constant_AssetLookup)(const char* name);
// The operating-system constants of the platform layer (os_*, device_*, browser_*).
extern void (*Constant_OsConstantsHook)();
