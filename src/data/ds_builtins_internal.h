// Shared helpers of the data-structure built-in family (argument checks, result copies).
#pragma once

#include <cstdint>

#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "core/rvalue.h"
#include "core/value_ops.h"
#include "data/ds_core.h"

#define DS_BUILTIN(name) \
  void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

inline constexpr const char* kDSNoSuchIndex = "Data structure with index does not exist.";

// The container at the index argument, or null after the error.
template <class T>
T* DS_ArgContainer(DSTable<T>& table, const RValue* args, int index) {
  T* c = table.At(RValue_ArgInt32(args, index));
  if (!c) Runtime_FatalError(kDSNoSuchIndex);
  return c;
}

inline void DS_SetReal(RValue& result, double d) {
  RValue_Release(&result);
  result = RValue_Real(d);
}

inline void DS_SetBool(RValue& result, bool b) {
  RValue_Release(&result);
  result = RValue_Bool(b);
}

// A value read out of a container for a script, without the nested-container marks, which no
// value a script receives may carry.
inline void DS_SetCopy(RValue& result, const RValue* v) {
  RValue_Release(&result);
  RValueOp_CopyInit(&result, v);
  result.kind = v->kind & KIND_MASK;
}

inline void DS_SetText(RValue& result, char* text) {
  RValue_SetCString(&result, text ? text : "");
  if (text) MemMgr_Free(text);
}

// A legacy flag given as a number: true above 0.
inline bool DS_ArgLegacy(int argc, const RValue* args, int index) {
  return argc > index && RValue_ArgInt32(args, index) > 0;
}

void DS_RegisterStackQueue();
void DS_RegisterLists();
void DS_RegisterMaps();
void DS_RegisterPriorities();
void DS_RegisterGrids();
