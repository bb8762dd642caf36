/*
 * Connects the core to the script runtime by filling the core's hook tables with functions from
 * this layer, plus two small adapters for variable checks and stack traces.
 */
#include "script/runtime_hooks.h"

#include "core/error_display.h"
#include "core/object_library_hooks.h"
#include "core/object_hooks.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/builtin_variables.h"
#include "script/compiled_link.h"
#include "script/function_table.h"
#include "script/global_vars.h"
#include "script/method_values.h"
#include "script/script_exception.h"
#include "script/script_table.h"
#include "script/variable_access.h"
#include "script/variable_names.h"

static bool InstanceVarExists(VXObjectBase* instance, int32_t id) {
  RValue out;
  bool ok = Var_Get(instance, id, ARRAY_INDEX_NONE, &out, false, false);
  // A successful read is not enough: a variable that exists but holds the unset value is reported
  // as missing.
  bool set = ok && out.Kind() != VALUE_UNSET;
  RValue_Release(&out);
  return set;
}

// Walks from the head frame through the previous links; the visitor ends the walk early by
// returning false.
static void ForEachTraceFrame(bool (*visit)(void* ctx, const char* name, int32_t line), void* ctx) {
  for (ScriptTraceFrame* f = ScriptTrace_Head; f != nullptr; f = f->previous)
    if (!visit(ctx, f->functionName, f->line)) return;
}

void ScriptRuntime_InstallHooks() {
  Object_NameHooks.findOrAdd = VarName_FindOrAdd;
  Object_NameHooks.findSlot = [](const VXObjectBase* object, const char* name) {
    return VarName_FindSlot(object, name);
  };
  Object_NameHooks.builtinFind = BuiltinVar_Find;
  Object_NameHooks.instanceVarExists = InstanceVarExists;
  RuntimeErrorHooks hooks = RuntimeError_Hooks();
  hooks.forEachTraceFrame = ForEachTraceFrame;
  // GlobalObject is read at each call, so the hook follows a later change of the pointer.
  hooks.globalObject = [] { return GlobalObject; };
  hooks.makeScriptException = MakeScriptException;
  RuntimeError_SetHooks(hooks);
  // The script table sets this same pointer again whenever it is cleared or a script is added.
  FunctionTable_ScriptLookup = Script_FindByName;
  JS_Hooks.callMethodValue = Method_CallValue;
}
