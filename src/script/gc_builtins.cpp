/*
 * Builds method values from a context and a function, and answers which function id and which
 * bound object a method has. A script method carries either its script or its compiled function
 * pointer, and making and looking up methods both depend on that split. Methods made here share
 * one cached prototype and take their statics from the script, so two methods of one script see
 * the same statics. Lookups that find nothing return without writing the result.
 */
#include "script/gc_builtins.h"

#include <string>

#include "core/gc.h"
#include "core/gc_container.h"
#include "core/method.h"
#include "core/object.h"
#include "core/object_library_hooks.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/code_entry.h"
#include "script/compiled_link.h"
#include "script/function_table.h"
#include "script/instance_hooks.h"
#include "script/method_values.h"
#include "script/script_table.h"

namespace {

VXObjectBase* g_methodPrototype;

// The method text: "function", then " " and the function's name when it has one.
void F_MethodToString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  std::string text = "function";
  if (self != nullptr && self->objectKind == OBJECT_KIND_METHOD) {
    const char* name = static_cast<CScriptRef*>(self)->name;
    if (name != nullptr && *name != '\0') text += std::string(" ") + name;
  }
  RValue_InitCString(&result, text.c_str());
}

// The instance a numeric context names, as the target iterator finds it; null when none.
VXObjectBase* ContextInstance(int32_t id, VXObjectBase* self, VXObjectBase* other) {
  if (id == -1) return self;
  if (id == -2) return other;
  if (id >= 100000) return Instance_FindById(id);
  // Instance_IsEligible calls the flagsOf hook unchecked, so the walk must not start before the
  // hooks are installed. Negative ids other than -1 and -2 name nothing here.
  if (id < 0 || !Instance_HooksInstalled()) return nullptr;
  VXObjectBase* found = nullptr;
  Instance_ForEach(INSTLIST_OBJECT, id, [&](VXObjectBase* inst) {
    // Returning true skips a destroyed or deactivated instance and goes on; the first eligible one
    // ends the walk.
    if (!Instance_IsEligible(inst)) return true;
    found = inst;
    return false;
  });
  return found;
}

// Looks at the script, then at its code entry, and makes a new statics object only when both have
// none. The answer is written back to both, so the next method made from either finds the same
// object.
VXObjectBase* StaticsFor(CScript* script) {
  VXObjectBase* statics = script->statics;
  if (statics == nullptr && script->code != nullptr) statics = script->code->statics;
  if (statics == nullptr) statics = Struct_NewStatic();
  script->statics = statics;
  if (script->code != nullptr) script->code->statics = statics;
  return statics;
}

bool Callable(const RValue* value) {
  return JS_IsCallable(value);
}

}  // namespace

VXObjectBase* Method_SharedPrototype() {
  if (g_methodPrototype != nullptr) return g_methodPrototype;
  VXObjectBase* proto = VXObjectBase::CreatePooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  proto->className = "[[Method]]";
  proto->prototype = nullptr;
  proto->flags = OBJ_EXTENSIBLE;
  auto* toString = new CScriptRef(0, VALUE_UNSET);
  toString->className = "Function";
  toString->nativeFunction = F_MethodToString;
  toString->name = "toString";
  proto->AddObject("toString", toString, RVF_CONFIGURABLE | RVF_WRITABLE);
  // Without the global container nothing would keep a cached prototype alive: each method then
  // holds its own.
  if (GC_GlobalContainer() == nullptr) return proto;
  // Pinned before it is cached, because the static pointer alone does not keep the object alive.
  GC_PinObject(proto);
  g_methodPrototype = proto;
  return proto;
}

void Method_ResetSharedPrototype() {
  g_methodPrototype = nullptr;
}

void F_Method(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args) {
  VXObjectBase* context = nullptr;
  const uint32_t contextKind = args[0].Kind();
  if (contextKind == VALUE_OBJECT) {
    context = args[0].obj;
  } else if (contextKind != VALUE_UNDEFINED) {
    const int32_t id = RValue_ToInt32(&args[0]);
    context = ContextInstance(id, self, other);
    // Id -16 may resolve to nothing and gives an unbound method; for other ids a null context is
    // fatal, even for -1 when self is null.
    if (context == nullptr && id != -16) {
      Runtime_FatalError("Unable to find instance for id %d", id);
      return;
    }
  }

  CScript* script = nullptr;
  if (args[1].Kind() == VALUE_OBJECT) {
    VXObjectBase* fn = args[1].obj;
    if (fn == nullptr || fn->objectKind != OBJECT_KIND_METHOD) return;
    auto* given = static_cast<CScriptRef*>(fn);
    // A given method may hold its script directly or only a compiled function; in the second case
    // the script is searched by that function. A purely native method has neither and yields no
    // result.
    script = given->script;
    if (script == nullptr && given->compiledFunction != nullptr)
      script = Script_FindByFunction(given->compiledFunction);
    if (script == nullptr) return;
  } else {
    const int32_t id = RValue_ToInt32(&args[1]);
    if (id == -1) return;
    // Only the low 24 bits select a built-in, so 0x1000005 selects entry 5 if the table is that
    // long. The test for -1 has to come first, since masking would turn it into 0xFFFFFF.
    if ((id & 0xFFFFFF) < FunctionTable_Count) {
      if (Method_FromFunctionId(&result, id & 0xFFFFFF)) result.flags = 1;
      return;
    }
    if ((id & 0x1000000) != 0) return;
    script = id >= SCRIPT_ID_BASE ? Script_Get(id - SCRIPT_ID_BASE) : Script_FindByCode(id);
    if (script == nullptr) return;
  }

  RValue value;
  Method_NewValue(&value);
  auto* m = static_cast<CScriptRef*>(value.obj);
  m->className = "method";
  m->SetStatics(StaticsFor(script));
  m->SetPrototype(Method_SharedPrototype());
  m->name = script->name;
  if (script->IsConstructor()) m->flags |= OBJ_CONSTRUCTOR;
  if (context != nullptr) m->BindSelf(context);
  // Exactly one of the two links is set, by the same test that F_MethodGetIndex uses to match
  // table entries.
  if (script->code != nullptr) {
    m->script = script;
  } else if (script->compiled != nullptr) {
    m->compiledFunction = reinterpret_cast<void*>(script->compiled->function);
  }
  result = value;
}

void F_MethodGetIndex(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  if (!Callable(&args[0])) return;
  auto* m = static_cast<CScriptRef*>(args[0].obj);
  if (m->compiledFunction != nullptr || m->script != nullptr) {
    // Runs from the end, so the highest index wins when several entries match. Entry 3 gives
    // SCRIPT_ID_BASE + 3, an id that F_Method takes back.
    for (int32_t i = ScriptTable.count - 1; i >= 0; --i) {
      CScript* s = ScriptTable.scripts[static_cast<size_t>(i)];
      if (s == nullptr) continue;
      const bool match = s->code != nullptr
                             ? s == m->script
                             : (s->compiled != nullptr && m->compiledFunction != nullptr &&
                                reinterpret_cast<void*>(s->compiled->function) == m->compiledFunction);
      if (match) {
        result = RValue_Real(i + SCRIPT_ID_BASE);
        return;
      }
    }
    // A script method that is not in the table stops here and is never looked up among the
    // built-ins.
    return;
  }
  for (int32_t i = FunctionTable_Count - 1; i >= 0; --i) {
    if (m->nativeFunction != nullptr && FunctionTable[i].implementation == m->nativeFunction) {
      result = RValue_Real(i);
      return;
    }
  }
}

void F_MethodGetSelf(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  if (!Callable(&args[0])) return;
  auto* m = static_cast<CScriptRef*>(args[0].obj);
  if (m->boundSelf.Kind() != VALUE_OBJECT || m->boundSelf.obj == nullptr) return;
  VXObjectBase* bound = m->boundSelf.obj;
  // An instance is reported by its id when the idOf hook is set; structs, and instances without
  // that hook, are returned as objects.
  if (bound->objectKind == OBJECT_KIND_INSTANCE && Instance_Hooks.idOf != nullptr) {
    result = RValue_Real(Instance_Hooks.idOf(bound));
  } else {
    result = RValue_Object(bound);
  }
}
