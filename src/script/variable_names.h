// Variable names and ids.
//
// Ids: 0 .. 9999 built-in variables (the built-in variable table); 100000 + p user variables, p
// the position in UserNameList (names known to the object model) or RuntimeNameList (names of the
// compiled code; the two agree for every compiled name); 1000000 + p names a bytecode data file
// registers with scope -6. VarNameMap maps names to ids; its keys are owned copies.
#pragma once

#include <cstdint>
#include <vector>

#include "script/text_id_map.h"

constexpr int32_t VARID_USER_BASE = 100000;
constexpr int32_t VARID_SCOPE6_BASE = 1000000;

// A growable list of owned name copies by position (null for an empty position).
struct NameList {
  int32_t capacity = 0;
  int32_t count = 0;
  int32_t step = 8;
  std::vector<char*> names;  // size() == capacity
};

struct CodeLocals {
  char* codeName = nullptr;
  int32_t count = 0;
  std::vector<char*> names;
};

extern NameList UserNameList;
extern NameList GlobalNameList;
extern std::vector<char*> RuntimeNameList;
extern std::vector<CodeLocals> CodeLocalsTable;

void VarName_Init(int32_t globalCount, int32_t instanceCount);
int32_t VarName_Register(const char* name, int32_t scope, int32_t position);
int32_t VarName_FindOrAdd(const char* name);
int32_t VarName_Find(const char* name);
int32_t VarName_FindSlot(const void* object, const char* name);
int32_t VarName_IdOf(const char* name);
int32_t VarName_FindOrAddGlobal(const char* name);
const char* VarName_NameOf(const char* codeName, int32_t scope, int32_t id);
// kind: 0 instance, 1 global, 2 local, 4 any.
int32_t VarName_Resolve(const char* name, int32_t kind);
// The locals part of the FUNC chunk at offset inside the data-file image (all offsets absolute).
// Returns false, leaving the table empty, when a count or offset lies outside the image.
bool VarName_LoadCodeLocals(const uint8_t* image, uint32_t imageLength, uint32_t offset);
void VarName_Free();
// Appends a name to GlobalNameList (link step 5).
void VarName_AddGlobalName(const char* name);
// Frees everything, RuntimeNameList included (tests and process exit).
void VarName_Reset();

// Resolves a local name while the interpreter runs a code entry (set by the interpreter).
using VarNameLocalResolver = int32_t (*)(const char* name);
extern VarNameLocalResolver VarName_LocalResolver;
