/*
 * Creates structs and static structs, finds the static struct of a function id, and routes
 * function ids called from compiled code. Static structs are made on first request and then stored
 * on the script or code entry, so later requests get the same one. Code_CallFunction picks the
 * target by id range: built-ins first, then scripts, then extension functions through a hook that
 * may be unset.
 */
#include "script/method_values.h"

#include "core/gc.h"
#include "core/method.h"
#include "core/object.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/code_entry.h"
#include "script/compiled_link.h"
#include "script/function_table.h"
#include "script/language_helpers.h"
#include "script/script_table.h"
#include "script/variable_names.h"

// The default toString of static structs: a method wrapping the struct-to-text routine.
static void F_StructToString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  if (self == nullptr) {
    result = RValue_Undefined();
    return;
  }
  Struct_ToText(self, &result);
}

void Struct_InstallDefaultToString(VXObjectBase* structObj) {
  CScriptRef* m = new CScriptRef(0, VALUE_UNSET);
  m->nativeFunction = F_StructToString;
  m->className = "method";
  m->name = "toString";
  RValue* cell = structObj->GetOrAddMemberById(VarName_FindOrAdd("toString"));
  *cell = RValue_Object(m);
  cell->flags = RVF_CONFIGURABLE | RVF_WRITABLE;
  // The method was stored straight into the member cell, so the collector has to be told of the
  // new reference from the struct.
  GC_WriteBarrier(structObj, m);
}

void Struct_NewValue(RValue* out) {
  VXObjectBase* s =
      VXObjectBase::CreatePooled(CompiledCode_InstanceCount(), VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  *out = RValue_Object(s);
}

VXObjectBase* Struct_NewStatic() {
  RValue v;
  Struct_NewValue(&v);
  VXObjectBase* s = v.obj;
  s->prototype = nullptr;
  s->flags |= OBJ_EXTENSIBLE;
  s->className = "[[Method]]";
  Struct_InstallDefaultToString(s);
  // Scripts and code entries hold their static struct by plain pointer, so the pin is what keeps
  // it from being collected.
  GC_PinObject(s);
  return s;
}

VXObjectBase* Struct_GetPrototype(VXObjectBase* structObj) {
  return structObj != nullptr ? structObj->prototype : nullptr;
}

void Struct_SetPrototype(VXObjectBase* structObj, VXObjectBase* prototype) {
  if (structObj != nullptr) structObj->SetPrototype(prototype);
}

void Struct_SetClassNameOnce(VXObjectBase* structObj, const char* text) {
  // The flag decides, not the text: a className assigned directly, as in Struct_NewStatic, can
  // still be replaced once through here.
  if (structObj == nullptr || (structObj->flags & OBJ_CLASS_NAME_SET) != 0) return;
  structObj->className = text;
  structObj->flags |= OBJ_CLASS_NAME_SET;
}

VXObjectBase* Script_GetStatics(int32_t functionId) {
  if (functionId < SCRIPT_ID_BASE) return nullptr;
  if (CScript* s = Script_Get(functionId - SCRIPT_ID_BASE)) {
    if (s->statics == nullptr) s->statics = Struct_NewStatic();
    return s->statics;
  }
  // Reached when no script fills that slot. Id 100007 means script 7 if there is one, otherwise
  // the code entry whose codeIndex is 7.
  for (CCode* c = CodeEntryList; c != nullptr; c = c->next) {
    // The sum is taken in 64 bits because a large codeIndex plus the base would overflow int32_t.
    if (static_cast<int64_t>(c->codeIndex) + SCRIPT_ID_BASE == functionId) {
      if (c->statics == nullptr) c->statics = Struct_NewStatic();
      return c->statics;
    }
  }
  return nullptr;
}

ExtensionCall Code_ExtensionCall = nullptr;

RValue* Code_CallFunction(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t argc, int32_t id,
                          RValue** args) {
  if (argc < 0) argc = 0;
  if (id >= 0 && id < FunctionTable_Count) return FunctionTable_Call(self, other, result, argc, id, args);
  // The upper bound keeps extension ids away from the script table, however many scripts it holds.
  if (id >= SCRIPT_ID_BASE && id < FUNCTION_ID_EXTENSION_BASE && Script_IsValid(id)) {
    // Script_Run takes a contiguous argument array; borrow the values (no reference change).
    RValue small[16];
    RValue* vals = argc <= 16 ? small : new RValue[static_cast<size_t>(argc)];
    for (int32_t i = 0; i < argc; ++i) vals[i] = *args[i];
    Script_Run(id, self, other, argc, result, vals);
    if (vals != small) delete[] vals;
    return result;
  }
  // Extension functions are numbered from zero on their own side: id 500002 arrives as index 2.
  // With no hook installed the call falls through to the error below.
  if (id >= FUNCTION_ID_EXTENSION_BASE && Code_ExtensionCall != nullptr) {
    Code_ExtensionCall(self, other, result, argc, id - FUNCTION_ID_EXTENSION_BASE, args);
    return result;
  }
  Runtime_FatalError("attempting to call invalid function with script index %d", id);
  return result;
}
