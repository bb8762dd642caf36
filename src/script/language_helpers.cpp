/*
 * Implements the helper functions that script code calls by name for typeof, new, throw,
 * instanceof, array and object literals and for-in loops, and registers them in the function
 * table. Throwing and the end of catch and finally blocks work together through one pending
 * exception kept in globals. A for-in loop runs through three helpers that pass a heap-allocated
 * state inside an iterator value: one makes it, one steps it and one frees it. Struct building and
 * struct text are also offered to other code.
 */
#include "script/language_helpers.h"

#include <string>
#include <vector>

#include "core/array.h"
#include "core/array_record.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/method.h"
#include "core/object_library_hooks.h"
#include "core/property_map.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/function_table.h"
#include "script/global_vars.h"
#include "script/instance_hooks.h"
#include "script/method_values.h"
#include "script/object_kind.h"
#include "script/script_table.h"
#include "script/variable_names.h"

RValue Exception_UnhandledHandler = {{0}, 0, VALUE_UNSET};
RValue Exception_Pending = {{0}, 0, VALUE_UNSET};
// Tells whether a throw is still unhandled. A separate flag is needed because undefined can itself
// be thrown, so the value alone cannot show it.
bool Exception_IsPending = false;

// Gives the collector the object or array that the pending value holds, or null for other kinds.
// Both kinds are read through the obj member of the value.
VXObjectBase* Exception_PendingRoot() {
  const uint32_t k = Exception_Pending.Kind();
  return k == VALUE_OBJECT || k == VALUE_ARRAY ? Exception_Pending.obj : nullptr;
}

namespace {

// The language's TypeErrors and ReferenceErrors: thrown by the object library while it is built.
void LanguageError(int type, const char* message) {
  // Callers return right after this function, so they do not depend on the hook leaving by an
  // exception.
  if (JS_Hooks.throwError != nullptr) {
    JS_Hooks.throwError(type, message);
    return;
  }
  Runtime_FatalError("%s: %s", type == 0 ? "TypeError" : "ReferenceError", message);
}

bool IsNumber(uint32_t k) {
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

bool IsMethod(const RValue& v) {
  return v.Kind() == VALUE_OBJECT && v.obj != nullptr && v.obj->objectKind == OBJECT_KIND_METHOD;
}

std::string TextOf(const RValue& v) {
  TextBuilder b;
  RValue_ToText(&b, &v);
  // The text is copied before the builder is freed, because the pointer belongs to the builder.
  std::string s = TextBuilder_Text(&b);
  TextBuilder_Free(&b);
  return s;
}

void F_Print(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  std::string t = argc > 0 ? TextOf(args[0]) : std::string();
  DebugConsole->WriteFormatted(t.c_str());
  result = RValue_Undefined();
}

void F_Fail(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  std::string t = argc > 0 ? TextOf(args[0]) : std::string();
  Runtime_FatalError(t.c_str());
}

void F_TypeOf(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  const char* name = "undefined";
  if (argc > 0) {
    switch (args[0].Kind()) {
      case VALUE_REAL:
      case VALUE_INT32:
      case VALUE_INT64:
        name = "number";
        break;
      case VALUE_STRING:
        name = "string";
        break;
      case VALUE_UNDEFINED:
      case VALUE_UNSET:
        name = "undefined";
        break;
      // A null object pointer also reads as "object", since IsMethod rejects it before looking at
      // its kind.
      case VALUE_OBJECT:
        name = IsMethod(args[0]) ? "function" : "object";
        break;
      case VALUE_NULL:
        name = "object";
        break;
      case VALUE_BOOL:
        name = "boolean";
        break;
      default:
        name = "[[unknown]]";
    }
  }
  RValue_InitCString(&result, name);
}

void F_New(RValue& result, VXObjectBase*, VXObjectBase* other, int argc, RValue* args) {
  if (argc < 1 || args[0].Kind() != VALUE_OBJECT) {
    // An unset value means that the name was never defined and gives a ReferenceError (1); a value
    // of the wrong kind gives a TypeError (0).
    if (argc >= 1 && args[0].Kind() == VALUE_UNSET)
      LanguageError(1, "Trying to find a constructor which does not exist");
    else
      LanguageError(0, "Trying to construct something which isn't an object");
    return;
  }
  if (!IsMethod(args[0])) {
    LanguageError(0, "Trying to construct something that isn't a function");
    return;
  }
  CScriptRef* m = static_cast<CScriptRef*>(args[0].obj);
  if (m->construct == nullptr) {
    LanguageError(0, "Trying to construct something that does not have a constructor");
    return;
  }
  GCRootScope root(m);
  // The method itself is argument 0, so the constructor sees the list from argument 1 on, one
  // shorter. It fills the result itself.
  m->construct(result, m, other, argc - 1, args + 1);
}

// The arguments are the caller's values lent through the function table: the caller releases
// them, so only the result is set here.
void F_Delete(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  result = RValue_Undefined();
}

// Shared by the names that need an entry in the table but no work; the result stays as the caller
// set it.
void F_Nothing(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}

void F_ExceptionUnhandledHandler(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  RValue handler = argc > 0 ? args[0] : RValue_Undefined();
  RValue made = RValue_Undefined();
  if (IsNumber(handler.Kind())) {
    int32_t id = RValue_ToInt32(&handler);
    // Ids between the end of the function table and 99999 name neither a built-in nor a script, so
    // they are refused even if a method could be made.
    if (!Method_FromFunctionId(&made, id) || (id >= FunctionTable_Count && id < 100000)) {
      Runtime_FatalError("attempting to call invalid function with script index %d", id);
      return;
    }
    handler = made;
  } else if (!JS_IsCallable(&handler)) {
    Runtime_FatalError("argument needs to be callable");
    return;
  }
  // The old handler is unpinned before the new one is pinned, so setting the same handler twice
  // still leaves it pinned.
  if (Exception_UnhandledHandler.Kind() == VALUE_OBJECT && Exception_UnhandledHandler.obj != nullptr)
    GC_UnpinObject(Exception_UnhandledHandler.obj);
  if (handler.Kind() == VALUE_OBJECT && handler.obj != nullptr) GC_PinObject(handler.obj);
  RValue_Release(&Exception_UnhandledHandler);
  RValueOp_CopyInit(&Exception_UnhandledHandler, &handler);
}

[[noreturn]] void ThrowPending() {
  VXARSException e;
  // Undefined gets its text here instead of going through the conversion. The pending value is
  // copied and not cleared, so F_FinishFinally can throw it again.
  e.message = Exception_Pending.Kind() == VALUE_UNDEFINED ? "undefined" : TextOf(Exception_Pending);
  e.longMessage = e.message;
  RValueOp_CopyInit(&e.value, &Exception_Pending);
  throw e;
}

void F_Throw(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  RValue_Release(&Exception_Pending);
  if (argc > 0)
    RValueOp_CopyInit(&Exception_Pending, &args[0]);
  else
    Exception_Pending = RValue_Undefined();
  // Must be set before ThrowPending, which does not return.
  Exception_IsPending = true;
  ThrowPending();
}

// The catch has the value on its own stack now: the pending copy goes, so that nothing the
// collector cannot see holds it past the catch.
void F_FinishCatch(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
  Exception_IsPending = false;
  RValue_Release(&Exception_Pending);
  Exception_Pending = RValue_Unset();
}

void F_FinishFinally(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  // A catch that ran to F_FinishCatch has cleared the flag, and the code after the finally block
  // goes on. Otherwise the exception is still on its way out and is thrown again.
  if (!Exception_IsPending) return;
  ThrowPending();
}

void F_ScriptRef(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc < 1) return;
  int32_t id = RValue_ToInt32(&args[0]);
  if (id < 100000 || !Script_IsValid(id)) return;
  RValue m;
  if (Method_FromFunctionId(&m, id)) {
    // Replaces the class name on the new method, so a script reference is shown as "Function",
    // unlike the "method" that F_Method sets.
    m.obj->className = "Function";
    result = m;
  }
}

void F_InstanceOf(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  // The operands arrive in reverse: argument 0 is the right-hand side and argument 1 the left. The
  // left one is checked first, so its error wins when both are unset.
  RValue right = argc > 0 ? args[0] : RValue_Unset();
  RValue left = argc > 1 ? args[1] : RValue_Unset();
  if (left.Kind() == VALUE_UNSET) {
    LanguageError(1, "lhs of instanceof does not exist");
    return;
  }
  if (right.Kind() == VALUE_UNSET) {
    LanguageError(1, "rhs of instanceof does not exist");
    return;
  }
  // Set before the remaining checks, so a null object on the right answers false without an error.
  result = RValue_Bool(false);
  if (right.Kind() != VALUE_OBJECT) {
    LanguageError(0, "Trying to look for instances of something which isn't an object");
    return;
  }
  if (right.obj == nullptr) return;
  if (!IsMethod(right)) {
    LanguageError(0, "Trying to find instances of something which isn't a function (2)");
    return;
  }
  CScriptRef* m = static_cast<CScriptRef*>(right.obj);
  if (m->hasInstance == nullptr) {
    LanguageError(0, "Trying to find instances of something which isn't a function (1)");
    return;
  }
  result = RValue_Bool(m->hasInstance(m, &left));
}

void F_This(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  result = RValue_Object(self);
}
void F_Other(RValue& result, VXObjectBase*, VXObjectBase* other, int, RValue*) {
  result = RValue_Object(other);
}
void F_Null(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  result = RValue_Null();
}
// Gives a value of object kind with a null pointer, which is not the same kind as the one F_Null
// gives.
void F_NullObject(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  result = RValue_Object(nullptr);
}
void F_Global(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  result = RValue_Object(GlobalObject);
}

void F_GetInstance(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
  // The default of -4 matches no branch below, so a call without arguments gives a null object.
  int32_t t = argc > 0 ? RValue_ToInt32(&args[0]) : -4;
  VXObjectBase* found = nullptr;
  if (t == -1) {
    found = self;
  } else if (t == -2) {
    found = other;
  } else if (Instance_HooksInstalled()) {
    if (t >= 100000) {
      found = Instance_FindById(t);
    } else if (t == -3 || t >= 0) {
      // Target -3 takes the first eligible instance in the active list, where the index is
      // ignored; zero and up takes the first one in that object type's list.
      Instance_ForEach(t == -3 ? INSTLIST_ACTIVE : INSTLIST_OBJECT, t, [&](VXObjectBase* inst) {
        if (!Instance_IsEligible(inst)) return true;
        found = inst;
        return false;
      });
    }
  }
  result = RValue_Object(found);
}

void F_NewARSArray(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_InitArray(&result, a);
  // The length is set first so that the slots exist before the loop copies into them.
  RValue_ArraySetLength(a, argc);
  // The copies charge their objects and arrays to the top of the container stack: the new array.
  GCRootScope root(a);
  for (int i = 0; i < argc; ++i) RValueOp_CopyInit(&a->elements[i], &args[i]);
}

void F_NewObject(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  Struct_FromPairs(&result, argc, args);
}

void F_NewARSObject(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  // The struct goes into the result at the start, and the constructor's own return value is
  // dropped at the end. The error paths below therefore leave the result holding this struct.
  Struct_FromPairs(&result, 0, nullptr);
  VXObjectBase* st = result.obj;
  RValue ctor = RValue_Undefined();
  if (argc > 0 && args[0].Kind() == VALUE_OBJECT) {
    ctor = args[0];
  } else if (argc > 0 && args[0].Kind() == VALUE_UNSET) {
    LanguageError(1, "Trying to find a constructor which does not exist");
    return;
  } else if (argc > 0) {
    int32_t id = RValue_ToInt32(&args[0]);
    if (id >= 100000) {
      // A script id is resolved through the global that bears the script's name. If that global is
      // set, its value is the constructor, so statics kept on that method are shared by later
      // calls.
      const char* bare = Script_DisplayName(id);
      int32_t nameId = VarName_FindOrAdd(bare);
      RValue* member = GlobalObject != nullptr ? GlobalObject->FindMemberById(nameId) : nullptr;
      if (member == nullptr || member->Kind() == VALUE_UNSET) {
        RValue m;
        if (Method_FromFunctionId(&m, id) && GlobalObject != nullptr) {
          RValue* cell = GlobalObject->GetOrAddMemberById(nameId);
          RValue_Release(cell);
          *cell = m;
          // With no attribute bits the global is neither enumerable nor configurable, so
          // GlobalVar_Delete refuses to remove it.
          cell->flags = 0;
          GC_WriteBarrier(GlobalObject, m.obj);
          member = cell;
        }
      }
      if (member != nullptr) ctor = *member;
    } else {
      // A plain value below the script range is kept as it is and fails the method check that
      // follows.
      ctor = args[0];
    }
  }
  if (!IsMethod(ctor)) {
    LanguageError(0, "Trying to construct something that isn't a function");
    return;
  }
  CScriptRef* m = static_cast<CScriptRef*>(ctor.obj);
  // The new object inherits from the constructor's statics, so members kept there are found
  // through the prototype.
  st->SetPrototype(m->statics);
  GCRootScope root(st);
  m->BindSelf(st);
  // Compiled methods carry their function, not their script: find the script through it.
  CScript* script = m->script != nullptr ? m->script : Script_FindByFunction(m->compiledFunction);
  if (script != nullptr) st->className = script->name;
  if ((m->flags & OBJ_CONSTRUCTOR) == 0) {
    // The method was already bound to the new struct above, so the binding is undone before the
    // error is reported.
    m->BindSelf(nullptr);
    Runtime_FatalError("target function for 'new' must be a constructor");
    return;
  }
  int n = argc > 0 ? argc - 1 : 0;
  std::vector<RValue*> ptrs(static_cast<size_t>(n));
  // Method_Call takes pointers to the arguments. With argc 3, n is 2 and the pointers lead to
  // args[1] and args[2], past the constructor.
  for (int i = 0; i < n; ++i) ptrs[static_cast<size_t>(i)] = &args[i + 1];
  RValue scratch = RValue_Undefined();
  Method_Call(st, self, &scratch, n, &ctor, ptrs.data());
  RValue_Release(&scratch);
}

void F_NewProperty(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  VXObjectBase* pair = VXObjectBase::CreatePooled(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR_PAIR, false);
  auto put = [&](int id, const RValue* v) {
    RValue* cell = pair->GetOrAddMemberById(id);
    // Anything that is not an object is stored as a null pointer, but the cell still gets the
    // accessor kind.
    VXObjectBase* o = v != nullptr && v->Kind() == VALUE_OBJECT ? v->obj : nullptr;
    cell->obj = o;
    cell->flags = 0;
    cell->kind = VALUE_ACCESSOR;
    GC_WriteBarrier(pair, o);
  };
  // The order is swapped: member 0 takes argument 1 and member 1 takes argument 0. A missing
  // argument leaves a null accessor.
  put(0, argc > 1 ? &args[1] : nullptr);
  put(1, argc > 0 ? &args[0] : nullptr);
  result = RValue_Object(pair);
}

// For-in: an iterator value holding the member names of the object at the start.
struct ForInState {
  std::vector<std::string> names;
  size_t next = 0;
};

void F_ForInIterator(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  uint32_t k = argc > 0 ? args[0].Kind() : VALUE_UNDEFINED;
  // Looping over nothing is no error: the iterator is undefined, and F_ForInDelete accepts that.
  if (k == VALUE_UNDEFINED || k == VALUE_NULL || k == VALUE_UNSET) {
    result = RValue_Undefined();
    return;
  }
  if (JS_Hooks.forInKeys != nullptr) {
    ForInState* st = new ForInState;
    auto add = [](void* context, const char* name) { static_cast<ForInState*>(context)->names.emplace_back(name); };
    if (!JS_Hooks.forInKeys(&args[0], add, st)) {
      // No iterator value refers to the state yet, so it has to be freed here.
      delete st;
      LanguageError(0, "Cannot convert argument of for-in loop to an object");
      return;
    }
    // The value carries a bare pointer to the state, which F_ForInDelete frees.
    result.ptr = st;
    result.flags = 0;
    result.kind = VALUE_ITERATOR;
    return;
  }
  if (k != VALUE_OBJECT || args[0].obj == nullptr) {
    LanguageError(0, "Cannot convert argument of for-in loop to an object");
    return;
  }
  ForInState* st = new ForInState;
  if (PropertyMap* map = args[0].obj->propertyMap) {
    for (int32_t i = 0; i < map->capacity; ++i) {
      const PropertyMap::Entry& e = map->entries[i];
      // Hash 0 marks an empty slot, and unset members do not exist for the script. Names come out
      // in slot order, which need not be the order in which they were added.
      if (e.hash == 0 || e.cell->Kind() == VALUE_UNSET) continue;
      st->names.emplace_back(VarName_NameOf(nullptr, -1, e.key));
    }
  }
  result.ptr = st;
  result.flags = 0;
  result.kind = VALUE_ITERATOR;
}

ForInState* IteratorOf(int argc, RValue* args) {
  if (argc < 1 || args[0].Kind() != VALUE_ITERATOR || args[0].ptr == nullptr) {
    Runtime_FatalError(
        "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
    return nullptr;
  }
  return static_cast<ForInState*>(args[0].ptr);
}

void F_ForInGetNext(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  ForInState* st = IteratorOf(argc, args);
  if (st == nullptr) return;
  // Undefined tells the loop that the names are used up. The list is not checked against the
  // object again, so a member removed during the loop is still named.
  if (st->next >= st->names.size()) {
    result = RValue_Undefined();
    return;
  }
  RValue_InitCString(&result, st->names[st->next++].c_str());
}

void F_ForInDelete(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc > 0 && args[0].Kind() == VALUE_UNDEFINED) return;
  ForInState* st = IteratorOf(argc, args);
  delete st;
  // Overwriting the iterator keeps the freed pointer from being used again; a second delete of the
  // same value returns at the first test.
  if (st != nullptr) args[0] = RValue_Undefined();
}

struct Row {
  const char* name;
  BuiltinFunction fn;
  // The count given to FunctionTable_Add. Zero does not mean that no arguments come: F_NewARSArray
  // is listed with 0 and still reads argc values.
  int32_t argc;
};

const Row kHelpers[] = {
    {"$PRINT", F_Print, 1},
    {"$FAIL", F_Fail, 1},
    {"$ERROR", F_Fail, 1},
    {"ERROR", F_Fail, 1},
    {"testFailed", F_Fail, 1},
    {"@@typeof@@", F_TypeOf, 1},
    {"@@new@@", F_New, 1},
    {"@@delete@@", F_Delete, 1},
    {"@@try_hook@@", F_Nothing, 2},
    {"@@try_unhook@@", F_Nothing, 0},
    {"exception_unhandled_handler", F_ExceptionUnhandledHandler, 1},
    {"@@throw@@", F_Throw, 1},
    {"@@finish_catch@@", F_FinishCatch, 0},
    {"@@finish_finally@@", F_FinishFinally, 0},
    {"@@script_ref@@", F_ScriptRef, 0},
    {"@@instanceof@@", F_InstanceOf, 2},
    {"@@This@@", F_This, 0},
    {"@@Null@@", F_Null, 0},
    {"@@NullObject@@", F_NullObject, 0},
    {"@@Other@@", F_Other, 0},
    {"@@Global@@", F_Global, 0},
    {"@@GetInstance@@", F_GetInstance, 1},
    {"@@GlobalScope@@", F_Global, 0},
    {"@@NewARSArray@@", F_NewARSArray, 0},
    {"@@NewArray@@", F_NewARSArray, 0},
    {"@@NewObject@@", F_NewObject, 0},
    {"@@NewARSObject@@", F_NewARSObject, 0},
    {"@@NewProperty@@", F_NewProperty, 0},
    {"@@CopyStatic@@", F_Nothing, 1},
    {"@@ForInIterator@@", F_ForInIterator, 0},
    {"@@ForInIteratorGetNext@@", F_ForInGetNext, 0},
    {"@@ForInIteratorDelete@@", F_ForInDelete, 0},
};

}  // namespace

void RegisterLanguageHelpers() {
  for (const Row& r : kHelpers) FunctionTable_Add(r.name, r.fn, r.argc);
}

// Arguments alternate between name and value. A last name without a value is ignored, so argc 3
// makes one member.
void Struct_FromPairs(RValue* out, int argc, const RValue* args) {
  Struct_NewValue(out);
  VXObjectBase* st = out->obj;
  st->flags |= OBJ_EXTENSIBLE;
  st->className = "Object";
  if (JS_Hooks.initPlainObject != nullptr) JS_Hooks.initPlainObject(st);
  GCRootScope root(st);
  for (int i = 0; i + 1 < argc; i += 2) {
    const char* name = RValue_StringText(&args[i]);
    RValue* cell = st->GetOrAddMemberById(VarName_FindOrAdd(name));
    // The cell may already hold a value when a name occurs twice; it is released and the later
    // value wins.
    RValue_Release(cell);
    RValueOp_CopyInit(cell, &args[i + 1]);
    // Set after the copy, which may bring along the flags of the source value.
    cell->flags = RVF_ENUMERABLE | RVF_CONFIGURABLE | RVF_WRITABLE;
  }
}

// Writes the set members as "name : value" with commas between them, in slot order. Two undefined
// members a and b can give { a : undefined, b : undefined }, and an empty struct gives the braces
// with two spaces between them.
void Struct_ToText(VXObjectBase* structObj, RValue* out) {
  std::string text = "{ ";
  bool first = true;
  if (PropertyMap* map = structObj->propertyMap) {
    for (int32_t i = 0; i < map->capacity; ++i) {
      const PropertyMap::Entry& e = map->entries[i];
      if (e.hash == 0 || e.cell->Kind() == VALUE_UNSET) continue;
      if (!first) text += ", ";
      first = false;
      text += VarName_NameOf(nullptr, -1, e.key);
      text += " : ";
      const RValue& v = *e.cell;
      if (v.Kind() == VALUE_UNDEFINED) {
        text += "undefined";
      } else if (v.Kind() == VALUE_OBJECT && v.obj == structObj) {
        text += "\"Warning: recursive struct found\"";
      } else {
        text += TextOf(v);
      }
    }
  }
  text += " }";
  RValue_InitCString(out, text.c_str());
}
