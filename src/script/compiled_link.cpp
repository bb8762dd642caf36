/*
 * Connects the registered compiled tables to the loaded program and turns the names in them into
 * ids. The expected order is CompiledCode_SetTables, CompiledCode_BeginLoad,
 * CompiledCode_RegisterNames, then CompiledCode_ResolveIds. The link record shares the tables'
 * arrays, so resolved ids are written into the registered records themselves.
 */
#include "script/compiled_link.h"

#include "core/code_call_word.h"

#include "script/builtin_variables.h"
#include "script/function_table.h"
#include "script/global_vars.h"
#include "script/variable_names.h"

ScriptTraceFrame* ScriptTrace_Head = nullptr;
CompiledLink* Code_Link = nullptr;
int32_t Code_Count = 0;

static const CompiledTables* RegisteredTables = nullptr;
static int32_t GlobalCount = 0;
static int32_t InstanceCount = 0;

// Only the pointer is kept, so the tables must outlive their use. An existing link record does not
// change until it is filled again.
void CompiledCode_SetTables(const CompiledTables* tables) {
  RegisteredTables = tables;
  Code_CallTargetsChanged();
}

bool CompiledCode_Link(CompiledLink* link) {
  *link = CompiledLink{};
  link->traceHead = &ScriptTrace_Head;
  if (RegisteredTables != nullptr) {
    link->globalVariableCount = RegisteredTables->globalVariableCount;
    link->instanceVariableCount = RegisteredTables->instanceVariableCount;
    link->entryCount = RegisteredTables->entryCount;
    link->variables = RegisteredTables->variables;
    link->functions = RegisteredTables->functions;
    link->table = RegisteredTables->table;
  }
  return false;
}

void CompiledCode_BeginLoad() {
  // An existing record is refilled in place, so pointers to it stay valid across loads.
  if (Code_Link == nullptr) Code_Link = new CompiledLink{};
  CompiledCode_Link(Code_Link);
  Code_Count = Code_Link->entryCount;
  Code_CallTargetsChanged();
}

void CompiledCode_RegisterNames(bool globalObjectExists, bool keepNames) {
  if (Code_Link == nullptr) CompiledCode_BeginLoad();
  const CompiledLink& link = *Code_Link;
  // A count of zero leaves the earlier value standing, as does an existing global object for the
  // global count.
  if (!globalObjectExists && link.globalVariableCount >= 1) GlobalCount = link.globalVariableCount;
  if (link.instanceVariableCount >= 1) InstanceCount = link.instanceVariableCount;
  if (!keepNames) VarName_Init(GlobalCount, InstanceCount);
  GlobalVars_SetCount(GlobalCount);
  // The counts are trusted only as far as the null-terminated record list reaches.
  int32_t records = 0;
  if (link.variables != nullptr)
    while (link.variables[records] != nullptr) ++records;
  // Both loops start at record 0, so the same leading records serve as instance and global names.
  // With a count of 5 and 3 records, three names are registered.
  for (int32_t k = 0; k < InstanceCount && k < records; ++k) VarName_Register(link.variables[k]->name, -1, k);
  for (int32_t k = 0; k < GlobalCount && k < records; ++k) VarName_AddGlobalName(link.variables[k]->name);
  // Only records still at -1 are looked up as built-ins, which leaves ids already assigned alone.
  for (int32_t k = 0; k < records; ++k)
    if (link.variables[k]->id == -1) link.variables[k]->id = BuiltinVar_Find(link.variables[k]->name);
}

void CompiledCode_ResolveIds() {
  if (Code_Link == nullptr) return;
  const CompiledLink& link = *Code_Link;
  if (link.variables != nullptr)
    for (VariableRef** v = link.variables; *v != nullptr; ++v) (*v)->id = VarName_IdOf((*v)->name);
  if (link.functions != nullptr)
    for (FunctionRef** f = link.functions; *f != nullptr; ++f) {
      int32_t id = -1;
      FunctionId_Resolve((*f)->name, &id);
      (*f)->id = id;
    }
  // This runs after the function list, so a record found in both ends with the id chosen here.
  if (link.table != nullptr)
    for (int32_t k = 0; k < Code_Count; ++k) {
      FunctionRef* rec = link.table[k].idRecord;
      if (rec == nullptr) continue;
      int32_t id = -1;
      FunctionId_Resolve(link.table[k].name, &id);
      // An id of 0 or below counts as unresolved and is replaced from the code index: entry 7 gets
      // 100007.
      rec->id = id > 0 ? id : 100000 + k;
    }
}

int32_t CompiledCode_GlobalCount() {
  return GlobalCount;
}
int32_t CompiledCode_InstanceCount() {
  return InstanceCount;
}

CompiledEntry* CompiledCode_Entry(int32_t codeIndex) {
  codeIndex &= 0x7FFFFFFF;
  // Masking rules out negative indices, so the upper bound is enough; -1 becomes 0x7FFFFFFF and
  // gives null unless the table were that long.
  if (Code_Link == nullptr || Code_Link->table == nullptr || codeIndex >= Code_Count) return nullptr;
  return &Code_Link->table[codeIndex];
}

// The registered tables stay set, so a new load can follow. Clearing the counts keeps that load
// from inheriting them.
void CompiledCode_Unload() {
  delete Code_Link;
  Code_Link = nullptr;
  Code_Count = 0;
  Code_CallTargetsChanged();
  GlobalCount = 0;
  InstanceCount = 0;
}
