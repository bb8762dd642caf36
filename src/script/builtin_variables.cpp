/*
 * Keeps a fixed array of rows indexed by variable id, and a name map that leads from a name to the
 * same index. Registration appends a row and enters its name; reads and writes by id check the
 * range, the routine and the kind of self before they call through the row's function pointer.
 * BuiltinVar_InitTable has to run before the first registration, because it sets up the map that
 * the names go into.
 */
#include "script/builtin_variables.h"

#include <cstring>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/global_vars.h"
#include "script/object_kind.h"
#include "script/sys_message.h"

BuiltinVarTableData BuiltinVarTable{};
// Global-scope registration overwrites this with the row count reached by then.
int32_t BuiltinVar_FirstGlobalId = 89;

// The copy includes the terminator and belongs to the caller, who frees it with delete[]. A null
// text is not allowed.
static char* CopyText(const char* text) {
  size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

// Walks the whole array rather than the first count rows; unused rows have a null name, for which
// delete[] does nothing. Resetting each row makes a second call harmless.
static void ClearRows() {
  for (BuiltinVarEntry& row : BuiltinVarTable.rows) {
    delete[] row.name;
    row = BuiltinVarEntry{};
  }
  BuiltinVarTable.count = 0;
}

void BuiltinVar_InitTable() {
  ClearRows();
  TextIdMap_Init(BuiltinVarTable.names, 128);
}

// The last parameter is ignored. A full table shows the message and stays unchanged.
void BuiltinVar_Register(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter, int) {
  if (BuiltinVarTable.count >= BUILTIN_VAR_MAX) {
    SysMessage_Show("INTERNAL ERROR: Adding too many variables");
    return;
  }
  BuiltinVarEntry& row = BuiltinVarTable.rows[BuiltinVarTable.count];
  delete[] row.name;
  row.name = CopyText(name);
  row.getter = getter;
  row.setter = setter;
  row.hasSetter = setter != nullptr ? 1 : 0;
  row.anySelf = 0;
  // The map keys are the table's own copies, so callers may pass transient texts.
  TextIdMap_Insert(BuiltinVarTable.names, row.name, BuiltinVarTable.count);
  // Raised last, so that the map entry above holds this row's own position.
  ++BuiltinVarTable.count;
}

void BuiltinVar_AcceptAnySelf(int32_t index) {
  if (index >= 0 && index < BuiltinVarTable.count) BuiltinVarTable.rows[index].anySelf = 1;
}

int32_t BuiltinVar_Find(const char* name) {
  const TextIdMapEntry* e = TextIdMap_Find(BuiltinVarTable.names, name);
  return e != nullptr ? e->value : -1;
}

const char* BuiltinVar_NameOf(int32_t index) {
  if (index < 0 || index >= BuiltinVarTable.count) return "<unknown built-in variable>";
  return BuiltinVarTable.rows[index].name;
}

int32_t BuiltinVar_Count() {
  return BuiltinVarTable.count;
}

// Does no range check for instance-scope ids: a negative index would read outside the rows, so
// callers check first. With the first global id at 89, id 88 needs a fitting self and id 89 does
// not.
bool BuiltinVar_SelfFits(int32_t index, const VXObjectBase* self) {
  if (index >= BuiltinVar_FirstGlobalId) return true;
  return Object_IsInstance(self) || BuiltinVarTable.rows[index].anySelf != 0;
}

bool BuiltinVar_Get(VXObjectBase* self, int32_t index, int32_t arrayIndex, RValue* out) {
  *out = RValue_Unset();
  // Ids at or above the count name no row: refuse them rather than call through a null getter.
  if (index < 0 || index >= BUILTIN_VAR_ID_LIMIT || index >= BuiltinVarTable.count) return false;
  const BuiltinVarEntry& row = BuiltinVarTable.rows[index];
  if (row.getter == nullptr) return false;
  if (!BuiltinVar_SelfFits(index, self)) {
    Runtime_FatalError("unable to get built in variable %s: self is not an instance", row.name);
    return false;
  }
  return row.getter(self, arrayIndex, out);
}

bool BuiltinVar_Set(VXObjectBase* self, int32_t index, int32_t arrayIndex, const RValue* value) {
  if (index < 0 || index >= BUILTIN_VAR_ID_LIMIT || index >= BuiltinVarTable.count) return false;
  const BuiltinVarEntry& row = BuiltinVarTable.rows[index];
  // Tested before self, so writing a read-only variable gives this message whatever self is.
  if (row.setter == nullptr) {
    Runtime_FatalError("unable to set built in variable %s\n", row.name);
    return false;
  }
  if (!BuiltinVar_SelfFits(index, self)) {
    Runtime_FatalError("unable to set built in variable %s: self is not an instance", row.name);
    return false;
  }
  return row.setter(self, arrayIndex, value);
}

void BuiltinVar_ClearAll() {
  ClearRows();
  TextIdMap_Free(BuiltinVarTable.names);
  GlobalVars_FreeFlags();
}
