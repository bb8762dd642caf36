// Variable references: decoding, reading, storing and deleting through every scope.
#include "vm/vm_parts.h"

#include "core/array.h"
#include "core/gc.h"
#include "jslib/js_convert.h"
#include "jslib/js_error.h"
#include "jslib/js_function.h"
#include "script/global_vars.h"
#include "script/instance_hooks.h"
#include "script/variable_access.h"

using namespace vm;

namespace vm {

// ---- variable references -------------------------------------------------------------------

// Decodes a reference whose parts lie at p (top first).
VarRef DecodeRef(uint32_t word, uint32_t ref, const uint8_t* p) {
  VarRef r{};
  r.id = static_cast<int32_t>(ref & VREF_ID_MASK);
  r.flagA = (ref & VREF_FLAG_A) != 0;
  r.flagB = r.flagA && (ref & VREF_NO_INDEX) != 0;
  r.index = ARRAY_INDEX_NONE;
  int at = 0;
  if (!(ref & VREF_NO_INDEX) || r.flagB) {
    r.index = Rd<int32_t>(p + at);
    at += 4;
  }
  if (ref & VREF_SCOPE_IMMEDIATE) {
    r.scope = VM_Immediate(word);
  } else {
    r.scope = Rd<int32_t>(p + at);
    at += 4;
  }
  if (ref & VREF_SCOPE_INSTANCE) r.scope = InstanceScope(r.scope);
  r.inst = RValue_Unset();
  r.key = RValue_Unset();
  if (r.scope == -9 || r.scope == -10) {
    r.inst = RdV(p + at);
    at += 16;
    if (r.scope == -10) {
      r.key = RdV(p + at);
      at += 16;
    }
  }
  r.consumed = at;
  return r;
}

// A -9 or -10 scope taken from the stack names values below it; the preparer checked them only
// where it knew the scope. Anywhere else those values may be entries of another kind.
bool StackScopeRefused(BytecodeContext* ctx, uint32_t ref, int32_t scope) {
  if ((ref & VREF_SCOPE_IMMEDIATE) || (scope != -9 && scope != -10)) return false;
  const Prepared* p = PreparedOf(ctx->buffer);
  const int32_t k = ctx->wordIndex[ctx->current / 4];
  if ((p->flags[k] & (scope == -9 ? kScopeNineChecked : kScopeTenChecked)) != 0) return false;
  VM_Error(ctx, "Malformed bytecode in %s", ctx->name ? ctx->name : "<unknown>");
  return true;
}

// The instance a -9/-10 value names, null after the error.
VXObjectBase* InstanceOfValue(BytecodeContext* ctx, const VarRef& r, const RValue& v,
                              bool* undefinedOrUnset) {
  *undefinedOrUnset = false;
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
      int32_t t = RValue_ToInt32(&v);
      VXObjectBase* o = Instance_FirstOfTarget(t);
      if (o == nullptr) Runtime_FatalError("Unable to find instance for object index %d", t);
      return o;
    }
    case VALUE_OBJECT:
      return v.obj;
    case VALUE_PTR:
      return static_cast<VXObjectBase*>(v.ptr);
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
      *undefinedOrUnset = true;
      return nullptr;
    default: {
      int32_t t = RValue_ToInt32(&v);
      VXObjectBase* o = Instance_FindById(t);
      if (o == nullptr) Runtime_FatalError("Unable to get object for index %d\n", t);
      (void)ctx;
      (void)r;
      return o;
    }
  }
}

const char* NameOf(BytecodeContext* ctx, int32_t scope, int32_t id) {
  const char* n = VarName_NameOf(ctx->name, scope, id);
  return n ? n : "<unknown>";
}

void ReadLocal(BytecodeContext* ctx, VXObjectBase* locals, const VarRef& r, RValue* out, bool* ok) {
  RValue* cell = LocalCell(locals, r.id, r.flagA);
  if (cell == nullptr) return;
  if (r.flagA && cell->Kind() != VALUE_ARRAY) {
    RValue_Release(cell);
    RValue_InitArray(cell, RValue_ArrayCreate());
  }
  if (r.index == ARRAY_INDEX_NONE) {
    if (cell->Kind() != VALUE_UNSET) RValueOp_CopyInit(out, cell);
    return;
  }
  VXObjectBase* savedContainer = ArrayVariableContainer;
  ArrayVariableContainer = locals;
  ArrayIndexError_Clear();
  RValue_ArrayIndex(out, cell, ctx->self, r.index, r.flagA, r.flagB);
  ArrayVariableContainer = savedContainer;
  if (ArrayIndexError.flag) *ok = false;
}

// Reads the variable; false when the read failed.
bool ReadVariable(BytecodeContext* ctx, const VarRef& r, RValue* out) {
  bool ok = true;
  switch (r.scope) {
    case -1:
      ok = Var_Get(ctx->self, r.id, r.index, out, r.flagA, r.flagB);
      break;
    case -2:
      ok = Var_Get(ctx->other, r.id, r.index, out, r.flagA, r.flagB);
      break;
    case -5:
      ok = GlobalVar_Get(r.id, r.index, out, r.flagA, r.flagB);
      break;
    case -6:
      ok = GlobalVar_Flag(r.id) == 1 ? GlobalVar_Get(r.id, r.index, out, r.flagA, r.flagB)
                                     : Var_Get(ctx->self, r.id, r.index, out, r.flagA, r.flagB);
      break;
    case -7:
      // A read for writing through makes the cell.
      ReadLocal(ctx, r.flagA ? VM_EnsureLocals(ctx) : ctx->locals, r, out, &ok);
      break;
    case -8: {
      if (r.id >= 100000 && ctx->locals != nullptr && LocalCell(ctx->locals, r.id, false) != nullptr) {
        ReadLocal(ctx, ctx->locals, r, out, &ok);
        if (ok && out->Kind() != VALUE_UNSET) break;
        *out = RValue_Unset();
        ok = true;
      }
      ok = Var_Get(ctx->self, r.id, r.index, out, r.flagA, r.flagB);
      break;
    }
    case -11:
      ok = GlobalVar_GetScoped(r.id, r.index, out);
      break;
    case -12: {
      for (VXObjectBase* o = ctx->locals; o != nullptr; o = o->prototype) {
        RValue* cell = LocalCell(o, r.id, false);
        if (cell == nullptr || cell->Kind() == VALUE_UNSET) continue;
        ReadLocal(ctx, o, r, out, &ok);
        if (ok) break;
      }
      break;
    }
    case -13: {
      int32_t n = r.id & 0xFF, levels = (r.id >> 8) & 0xFF;
      if (levels == 0) {
        if (ctx->arguments != nullptr && n < ctx->argumentCount) RValueOp_CopyInit(out, &ctx->arguments[n]);
      } else {
        VXObjectBase* o = ctx->locals;
        for (int32_t k = 0; k < levels && o != nullptr; ++k) o = o->prototype;
        RValue* argsObj = o ? LocalCell(o, 0, false) : nullptr;
        if (argsObj && argsObj->Kind() == VALUE_OBJECT && argsObj->obj) {
          RValue* holder = LocalCell(argsObj->obj, 1, false);
          if (holder && holder->Kind() == VALUE_OBJECT && holder->obj) {
            RValue* cell = LocalCell(holder->obj, n, false);
            if (cell && cell->Kind() != VALUE_UNSET) RValueOp_CopyInit(out, cell);
          }
        }
      }
      break;
    }
    case -14:
      break;
    case -15: {
      int32_t n = r.id - (BuiltinVar_FirstGlobalId + 2);
      if (ctx->arguments != nullptr && n >= 0 && n < ctx->argumentCount)
        RValueOp_CopyInit(out, &ctx->arguments[n]);
      break;
    }
    case -16: {
      VXObjectBase* st = VM_CodeStatics(ctx->code);
      ok = st != nullptr && Var_Get(st, r.id, r.index, out, r.flagA, r.flagB);
      break;
    }
    case -9:
    case -10: {
      bool bad = false;
      if (r.scope == -10 && r.inst.Kind() == VALUE_ARRAY) {
        int32_t k = RValue_ToInt32(&r.key);
        ArrayIndexError_Clear();
        RValue src = r.inst;
        RValue_ArrayIndex(out, &src, ctx->self, k, false, false);
        if (ArrayIndexError.flag) ok = false;
        break;
      }
      if (r.scope == -10 && r.inst.Kind() == VALUE_OBJECT && r.inst.obj != nullptr) {
        if (JS_IsClass(r.inst.obj, "Array")) {
          RValue got = RValue_Unset();
          if (JS_ArrayGetIndex(&r.inst, &r.key, &got)) RValueOp_CopyInit(out, &got);
        } else {
          RValue name = RValue_Unset();
          JS_ToString(&name, &r.key);
          RValue got = RValue_Unset();
          JS_Get(r.inst.obj, &got, RValue_StringText(&name));
          if (got.Kind() != VALUE_UNSET) RValueOp_CopyInit(out, &got);
          RValue_Release(&name);
        }
        break;
      }
      VXObjectBase* o = InstanceOfValue(ctx, r, r.inst, &bad);
      if (bad) {
        if (g_badRefsIgnored) {
          *out = RValue_Undefined();
          break;
        }
        char text[512];
        std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", "<unknown_object>",
                      NameOf(ctx, r.scope, r.id), r.id, r.index);
        if (r.inst.Kind() == VALUE_UNDEFINED) ThrowTypeError(text);
        ThrowReferenceError(text);
      }
      if (o != nullptr) ok = Var_Get(o, r.id, r.index, out, r.flagA, r.flagB);
      break;
    }
    case -4:
      InstanceNotFound = true;
      break;
    default:
      ok = Var_GetOnId(r.scope, r.id, r.index, out, r.flagA, r.flagB);
      if (!ok && InstanceNotFound) {
        const char* on = Object_NameOf(r.scope);
        VM_Error(ctx, "Unable to find any instance for object index '%d' name '%s'", r.scope,
                 on ? on : "<undefined>");
      }
      break;
  }
  return ok;
}

// Whether a code entry's first instruction is an instruction start that the preparer saw with an
// empty stack (a later instruction of the same code would run on entries that are not there).
bool EntryStartsEmpty(CCode* code) {
  VMBuffer* b = code->bytecode;
  if (!VMBuffer_PrepareHandlers(b)) return true;  // the stopping handler reports it
  const Prepared* p = PreparedOf(b);
  const int32_t at = EntryOffset(code);
  const int32_t k = p->wordIndex[at / 4];
  return (at == 0 || k != 0) && p->layoutAt[k] == 0;
}

// ---- pop -----------------------------------------------------------------------------------

// Stores value by the reference; false when the store failed.
bool StoreVariable(BytecodeContext* ctx, const VarRef& r, const RValue* value) {
  switch (r.scope) {
    case -16: {
      VXObjectBase* st = VM_CodeStatics(ctx->code);
      return st != nullptr && Var_Set(st, r.id, r.index, value);
    }
    case -15: {
      int32_t n = r.id - (BuiltinVar_FirstGlobalId + 2);
      if (ctx->arguments != nullptr && n >= 0 && n < ctx->argumentCount)
        RValue_AssignIndexed(&ctx->arguments[n], value, ctx->self, r.index);
      return true;
    }
    case -13: {
      int32_t n = r.id & 0xFF, levels = (r.id >> 8) & 0xFF;
      if (levels == 0) {
        if (ctx->arguments != nullptr && n < ctx->argumentCount) {
          RValue_Release(&ctx->arguments[n]);
          RValueOp_CopyInit(&ctx->arguments[n], value);
        }
        return true;
      }
      VXObjectBase* o = ctx->locals;
      for (int32_t k = 0; k < levels && o != nullptr; ++k) o = o->prototype;
      RValue* argsObj = o ? LocalCell(o, 0, false) : nullptr;
      if (argsObj == nullptr || argsObj->Kind() != VALUE_OBJECT || argsObj->obj == nullptr) {
        VM_Error(ctx, "Unable to find any instance for argument scope '%d / %d'", n, levels);
        return true;
      }
      RValue* holder = LocalCell(argsObj->obj, 1, false);
      if (holder && holder->Kind() == VALUE_OBJECT && holder->obj) {
        RValue* cell = LocalCell(holder->obj, n, true);
        RValue_Release(cell);
        RValueOp_CopyInit(cell, value);
      }
      return true;
    }
    case -12: {
      for (VXObjectBase* o = ctx->locals; o != nullptr; o = o->prototype) {
        RValue* cell = LocalCell(o, r.id, false);
        if (cell == nullptr || cell->Kind() == VALUE_UNSET) continue;
        GC_PushRoot(o);
        RValue_AssignIndexed(cell, value, ctx->self, r.index);
        GC_PopRoot();
        return true;
      }
      return true;
    }
    case -11:
      GlobalVar_SetScoped(r.id, r.index, value);
      return true;
    case -10: {
      if (r.inst.Kind() == VALUE_ARRAY) {
        RValue arr = r.inst;
        RValue_AssignIndexed(&arr, value, ctx->self, RValue_ToInt32(&r.key));
        return true;
      }
      if (r.inst.Kind() == VALUE_OBJECT && r.inst.obj != nullptr) {
        RValue name = RValue_Unset();
        if (JS_ToString(&name, &r.key) != 0 || name.Kind() != VALUE_STRING) {
          RValue_Release(&name);
          ThrowTypeError("could not convert array-style access key to a string");
        }
        const char* n = RValue_StringText(&name);
        RValue member = RValue_Unset();
        JS_GetProperty(r.inst.obj, &member, n);
        if (JS_IsAccessorPairValue(&member))
          JS_CallSetter(r.inst.obj, value, &member);
        else
          JS_Put(r.inst.obj, value, n, false);
        RValue_Release(&name);
        return true;
      }
      if (g_badRefsIgnored) return true;
      char text[512];
      std::snprintf(text, sizeof text, "Variable %s[%s](%d, %d) cannot be resolved.", "<unknown_object>",
                    NameOf(ctx, r.scope, r.id), r.id, r.index);
      ThrowTypeError(text);
    }
    case -9: {
      bool bad = false;
      VXObjectBase* o = InstanceOfValue(ctx, r, r.inst, &bad);
      if (bad) {
        if (g_badRefsIgnored) return true;
        char text[512];
        std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", "<unknown_object>",
                      NameOf(ctx, r.scope, r.id), r.id, r.index);
        ThrowTypeError(text);
      }
      return o == nullptr || Var_Set(o, r.id, r.index, value);
    }
    case -8:
    case -6:
      if (GlobalVar_Flag(r.id) == 1) {
        GlobalVar_Set(r.id, r.index, value);
        return true;
      }
      return Var_Set(ctx->self, r.id, r.index, value);
    case -7: {
      if (VM_EnsureLocals(ctx) == nullptr) return true;
      RValue* cell = LocalCell(ctx->locals, r.id, true);
      GC_PushRoot(ctx->locals);
      RValue_AssignIndexed(cell, value, ctx->self, r.index);
      GC_PopRoot();
      return true;
    }
    case -5:
      GlobalVar_Set(r.id, r.index, value);
      return true;
    case -2:
      return Var_Set(ctx->other, r.id, r.index, value);
    case -1:
      return Var_Set(ctx->self, r.id, r.index, value);
    default:
      if (r.scope >= 0) return Var_SetOnId(r.scope, r.id, r.index, value);
      VM_Error(ctx, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.scope,
               NameOf(ctx, r.scope, r.id));
      return true;
  }
}

bool DeleteVariable(BytecodeContext* ctx, const VarRef& r) {
  switch (r.scope) {
    case -12:
      for (VXObjectBase* o = ctx->locals; o != nullptr; o = o->prototype) {
        RValue* cell = LocalCell(o, r.id, false);
        if (cell == nullptr || cell->Kind() == VALUE_UNSET) continue;
        if (cell->flags & RVF_CONFIGURABLE) {
          RValue_Release(cell);
          return true;
        }
        return false;
      }
      return false;
    case -11:
      return GlobalVar_Delete(r.id, r.index);
    case -10: {
      if ((r.inst.Kind() == VALUE_UNSET)) ThrowReferenceError("Cannot find variable to delete");
      if (r.inst.Kind() != VALUE_OBJECT || r.inst.obj == nullptr) return false;
      RValue name = RValue_Unset();
      JS_ToString(&name, &r.key);
      bool done = JS_Delete(r.inst.obj, RValue_StringText(&name), false);
      RValue_Release(&name);
      return done;
    }
    case -9:
      if (r.inst.Kind() == VALUE_UNSET) ThrowReferenceError("Cannot find variable to delete");
      return false;
    case -7: {
      RValue* cell = LocalCell(ctx->locals, r.id, false);
      return cell != nullptr && cell->Kind() == VALUE_UNDEFINED;
    }
    default:
      return false;
  }
}

}  // namespace vm
