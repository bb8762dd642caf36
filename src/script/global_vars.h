// The global variables: members of GlobalObject by variable id, the global flag table, and the
// save block that game saves carry.
//
// Save block (buffer typed writes): s32 G, then G values in the value serial form (the members
// with ids 100000 .. 100000 + G - 1: the compiled code's globals), s32 F, then F flags as s32.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rvalue.h"

class VXObjectBase;
class IBuffer;

extern VXObjectBase* GlobalObject;
// The object whose member an access reads or writes (write-barrier container); null otherwise.
extern VXObjectBase* CurrentMemberOwner;
extern std::vector<uint8_t> GlobalFlagTable;

// Creates GlobalObject (slot hint = the larger of the global and instance counts), pinned.
VXObjectBase* GlobalObject_Create(int32_t slotHint);
// Forgets GlobalObject (shutdown and tests; the collector reclaims it once unpinned).
void GlobalObject_Destroy();

bool GlobalVar_Get(int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
void GlobalVar_Set(int32_t id, int32_t arrayIndex, const RValue* value);
bool GlobalVar_GetScoped(int32_t id, int32_t arrayIndex, RValue* out);
void GlobalVar_SetScoped(int32_t id, int32_t arrayIndex, const RValue* value);
bool GlobalVar_Delete(int32_t id, int32_t arrayIndex);
uint8_t GlobalVar_Flag(int32_t id);
void GlobalVars_ResetFlags();
void GlobalVars_FreeFlags();
// The number G of globals the save block carries (the data file's global variable count).
void GlobalVars_SetCount(int32_t count);
int32_t GlobalVars_Count();
bool GlobalVars_WriteSave(IBuffer* buffer);
bool GlobalVars_ReadSave(IBuffer* buffer);

// Getter/setter hooks of the script object library for accessor pairs (kind 2) held by globals.
struct AccessorHooks {
  void (*callGetter)(VXObjectBase* scope, VXObjectBase* accessor, RValue* out);
  void (*callSetter)(VXObjectBase* scope, VXObjectBase* accessor, const RValue* value);
};
extern AccessorHooks Accessor_Hooks;
