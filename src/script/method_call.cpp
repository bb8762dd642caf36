/*
 * Builds method values and calls them. A value made from a compiled function, a function id or a
 * built-in's name keeps its target in one of three CScriptRef fields: compiledFunction,
 * nativeFunction or script. Method_Call tests them in that order and gives the target its
 * arguments either as the caller's pointers or as a contiguous array of copies. A method with none
 * of the three goes on to the object model's JS_CallMethodValue. Method_CallValue serves callers
 * whose arguments are already contiguous, and turns them into the pointer array that Method_Call
 * takes.
 */
#include <vector>

#include "core/gc.h"
#include "core/method.h"
#include "core/object_library_hooks.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/code_entry.h"
#include "script/function_table.h"
#include "script/method_values.h"
#include "script/script_table.h"

void Method_NewValue(RValue* out) {
  CScriptRef* m = new CScriptRef(CompiledCode_InstanceCount(), VALUE_UNSET);
  *out = RValue_Object(m);
}

static CScript* ScriptOfFunction(CompiledFunction function) {
  for (CScript* s : ScriptTable.scripts)
    if (s != nullptr && s->compiled != nullptr && s->compiled->function == function) return s;
  return nullptr;
}

// A script and its code entry must share one static struct, because Script_GetStatics can reach it
// through either. A struct already made on the code entry is adopted, otherwise a new one is made,
// and the result is written back to the entry.
static VXObjectBase* StaticsOf(CScript* s) {
  if (s->statics == nullptr)
    s->statics = s->code != nullptr && s->code->statics != nullptr ? s->code->statics : Struct_NewStatic();
  if (s->code != nullptr) s->code->statics = s->statics;
  return s->statics;
}

void Method_Bind(RValue* out, CompiledFunction function, VXObjectBase* self) {
  Method_NewValue(out);
  CScriptRef* m = static_cast<CScriptRef*>(out->obj);
  // Method_Call prefers a bound self to the one its caller passes, so a method left unbound runs
  // on the caller's self.
  if (self != nullptr) m->BindSelf(self);
  m->compiledFunction = reinterpret_cast<void*>(function);
  if (CScript* s = ScriptOfFunction(function)) {
    if (s->IsConstructor()) m->flags |= OBJ_CONSTRUCTOR;
    m->SetStatics(StaticsOf(s));
    m->name = s->name;
  }
}

bool Method_FromFunctionId(RValue* out, int32_t id) {
  if (id < 0) return false;
  if (id < FunctionTable_Count) {
    Method_NewValue(out);
    CScriptRef* m = static_cast<CScriptRef*>(out->obj);
    m->className = "method";
    m->nativeFunction = FunctionTable[id].implementation;
    m->name = BuiltinFunctionEntry_Name(&FunctionTable[id]);
    return true;
  }
  if (id < SCRIPT_ID_BASE) return false;
  // Script ids are the table index plus SCRIPT_ID_BASE: id 100003 is script 3. Ids between the
  // built-in count and the base were refused above.
  CScript* s = Script_Get(id - SCRIPT_ID_BASE);
  if (s == nullptr) return false;
  Method_NewValue(out);
  CScriptRef* m = static_cast<CScriptRef*>(out->obj);
  m->className = "method";
  m->SetStatics(StaticsOf(s));
  m->name = s->name;
  if (s->IsConstructor()) m->flags |= OBJ_CONSTRUCTOR;
  // A script with a code entry is kept as the script itself and runs through Script_Run, while a
  // compiled one is reduced to its function pointer. A script bound to neither yields a method
  // without a target, for which Method_CallValue returns 1.
  if (s->code != nullptr)
    m->script = s;
  else if (s->compiled != nullptr)
    m->compiledFunction = reinterpret_cast<void*>(s->compiled->function);
  return true;
}

bool Method_FromGlobalName(RValue* out, const char* name) {
  int32_t id = -1;
  // Name resolution looks at scripts first, so the upper bound is needed to refuse an id that
  // belongs to a script.
  if (name == nullptr || !FunctionId_Resolve(name, &id) || id < 0 || id >= FunctionTable_Count) return false;
  return Method_FromFunctionId(out, id);
}

static bool IsNumber(uint32_t k) {
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

RValue* Method_Call(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t argc,
                    const RValue* function, RValue** args) {
  if (argc < 0) argc = 0;
  // Holds the temporary method made for a numeric id. It is declared out here because function
  // points at it for the rest of the call.
  RValue made = RValue_Undefined();
  if (IsNumber(function->Kind())) {
    int32_t id = RValue_ToInt32(function);
    // Script_IsValid also takes a bare index, so without the base check an id in the gap above the
    // built-ins could count as a script.
    bool valid = id >= 0 && (id < FunctionTable_Count || (id >= SCRIPT_ID_BASE && Script_IsValid(id)));
    if (!valid || !Method_FromFunctionId(&made, id)) {
      Runtime_FatalError("attempting to call invalid function with script index %d", id);
      Runtime_FatalError("argument is not a method, unable to call");
      return result;
    }
    function = &made;
  }
  if (function->Kind() != VALUE_OBJECT || function->obj == nullptr ||
      function->obj->objectKind != OBJECT_KIND_METHOD) {
    Runtime_FatalError("argument is not a method, unable to call");
    return result;
  }
  CScriptRef* m = static_cast<CScriptRef*>(function->obj);
  // The old result is dropped only once the callable has passed its checks, so the error returns
  // above leave it untouched.
  RValue_Release(result);
  VXObjectBase* callSelf =
      m->boundSelf.Kind() == VALUE_OBJECT && m->boundSelf.obj != nullptr ? m->boundSelf.obj : self;
  if (m->compiledFunction != nullptr) {
    reinterpret_cast<CompiledFunction>(m->compiledFunction)(callSelf, other, result, argc, args);
    return result;
  }
  // Other methods take a contiguous array of copies.
  RValue small[8];
  // Eight arguments fit in the local array; a ninth moves all of them to the vector.
  std::vector<RValue> large;
  RValue* vals = small;
  if (argc > 8) {
    large.resize(static_cast<size_t>(argc));
    vals = large.data();
  }
  for (int32_t i = 0; i < argc; ++i) RValueOp_CopyInit(&vals[i], args[i]);
  // The destructor releases the copies on a normal return and also when an exception unwinds the
  // call. It is declared after small and large, so it runs while their storage still exists.
  struct Release {
    RValue* v;
    int32_t n;
    ~Release() {
      for (int32_t i = 0; i < n; ++i) RValue_Release(&v[i]);
    }
  } release{vals, argc};
  if (m->nativeFunction != nullptr) {
    m->nativeFunction(*result, callSelf, other, argc, vals);
  } else if (m->script != nullptr) {
    // Script_Run wants an index, so the script is searched for by address. If it is no longer in
    // the table, index stays -1, Script_Run returns false and result keeps its released state.
    int32_t index = -1;
    for (int32_t i = 0; i < ScriptTable.count; ++i)
      if (ScriptTable.scripts[i] == m->script) index = i;
    Script_Run(index, callSelf, other, argc, result, vals);
  } else {
    JS_CallMethodValue(callSelf, result, function, argc, vals);
  }
  return result;
}

int Method_CallValue(VXObjectBase* self, RValue* result, const RValue* method, int argc, RValue* args) {
  if (method == nullptr || method->Kind() != VALUE_OBJECT || method->obj == nullptr ||
      method->obj->objectKind != OBJECT_KIND_METHOD)
    return 1;
  const CScriptRef* m = static_cast<const CScriptRef*>(method->obj);
  // A method with nothing behind it would come back here through Method_Call's last branch.
  if (m->compiledFunction == nullptr && m->nativeFunction == nullptr && m->script == nullptr) return 1;
  if (argc < 0) argc = 0;
  RValue* small[8];
  std::vector<RValue*> large;
  RValue** ptrs = small;
  if (argc > 8) {
    large.resize(static_cast<size_t>(argc));
    ptrs = large.data();
  }
  // Only addresses are gathered here; Method_Call makes copies where its target needs a contiguous
  // array.
  for (int i = 0; i < argc; ++i) ptrs[i] = &args[i];
  Method_Call(self, self, result, argc, method, ptrs);
  return 0;
}
