// The push family (values, variables, locals, globals, built-ins, immediates) and dup.
#include "vm/vm_parts.h"

#include <algorithm>

#include "core/array.h"
#include "core/gc.h"
#include "jslib/js_function.h"
#include "script/global_vars.h"
#include "script/instance_hooks.h"
#include "script/variable_access.h"

using namespace vm;

namespace vm {

// ---- push family ---------------------------------------------------------------------------

uint8_t* DoPushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx) {
  const uint32_t ref = Rd<uint32_t>(operand);
  VarRef r = DecodeRef(word, ref, sp);
  if (StackScopeRefused(ctx, ref, r.scope)) return sp;
  GC_PushRoot(nullptr);
  RValue out = RValue_Unset();
  InstanceNotFound = false;
  struct PopRoot {
    ~PopRoot() { GC_PopRoot(); }
  } popRoot;
  // The instance and key the reference took off the stack go on every way out, a throw included.
  RValue inst = r.inst, key = r.key;
  auto releaseRefs = [&] {
    if (r.scope == -9 || r.scope == -10) RValue_Release(&inst);
    if (r.scope == -10) RValue_Release(&key);
  };
  bool ok;
  try {
    ok = ReadVariable(ctx, r, &out);
  } catch (...) {
    releaseRefs();
    RValue_Release(&out);
    throw;
  }
  releaseRefs();
  if (out.Kind() == VALUE_UNSET && !Code_ScriptObjectLibrary && ok && r.scope != -4) {
    if (!g_badRefsIgnored)
      VM_Error(ctx, "Variable %s.%s(%d, %d) not set before reading it.",
               Var_ObjectNameForMessage(ctx->self, ctx->other, r.scope), NameOf(ctx, r.scope, r.id), r.id,
               r.index);
    else
      out = RValue_Undefined();
  }
  if (!ok) {
    if (ArrayIndexError.flag)
      VM_Error(ctx, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
               ArrayIndexError.index, ArrayIndexError.length, r.scope, NameOf(ctx, r.scope, r.id), r.id,
               r.index);
    else if (InstanceNotFound)
      VM_Error(ctx, "Unable to find any instance for object index '%d' name '%s'", r.scope,
               Object_NameOf(r.scope) ? Object_NameOf(r.scope) : "<undefined>");
    else
      VM_Error(ctx, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", r.scope,
               NameOf(ctx, r.scope, r.id), r.id, r.index);
  }
  uint8_t* at = sp + r.consumed - 16;
  WrV(at, out);
  return at;
}

// The prepared form of push.v of a local without an index: a set member is copied directly; any
// other case takes the general read (and its messages).
uint8_t* DoPushLocalVarFast(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx) {
  const uint32_t ref = Rd<uint32_t>(operand);
  if (ctx->locals != nullptr) {
    const RValue* cell = LocalCell(ctx->locals, static_cast<int32_t>(ref & VREF_ID_MASK), false);
    if (cell != nullptr) {
      const uint32_t k = cell->Kind();
      if (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL) {
        sp -= 16;
        WrV(sp, *cell);
        return sp;
      }
    }
  }
  return DoPushVariable(word, sp, operand, ctx);
}

uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx) {
  switch (VM_Type1(word)) {
    case VMT_DOUBLE:
    case VMT_LONG:
      sp -= 8;
      std::memcpy(sp, operand, 8);
      return sp;
    case VMT_FLOAT:
    case VMT_INT:
    case VMT_BOOL:
      sp -= 4;
      std::memcpy(sp, operand, 4);
      return sp;
    case VMT_VAR:
      return DoPushVariable(word, sp, operand, ctx);
    case VMT_STRING: {
      int32_t n = Rd<int32_t>(operand);
      const char* text = nullptr;
      int32_t length = 0;
      CountedString* s = nullptr;
      if (VM_DataString != nullptr && VM_DataString(n, &text, &length))
        s = NewString(text, static_cast<size_t>(length));
      sp -= 8;
      Wr<CountedString*>(sp, s);
      return sp;
    }
    case VMT_DEBUG_STRING: {
      int32_t n = Rd<int32_t>(operand);
      CountedString* s = nullptr;
      if (VM_DebugStrings != nullptr && n >= 0 && n < VM_DebugStringCount && VM_DebugStrings[n] != nullptr)
        s = RValue_StringCopy(VM_DebugStrings[n]);
      sp -= 8;
      Wr<CountedString*>(sp, s);
      return sp;
    }
    case VMT_IMMEDIATE:
      sp -= 4;
      Wr<int32_t>(sp, VM_Immediate(word));
      return sp;
    default:
      return sp;
  }
}

// Copies a member cell into a new value entry with reference counting.
void CopyCellTo(uint8_t* at, const RValue* cell) {
  RValue v;
  RValueOp_CopyInit(&v, cell);
  if (v.Kind() == VALUE_ARRAY && v.arr != nullptr) {
    if (v.arr->owner == nullptr) v.arr->owner = CurrentArrayOwner;
  }
  WrV(at, v);
}

// Pushes a copy of a local's or global's cell. An unset one is reported (report) unless such
// reads are quiet, and pushes unset, or undefined when quiet (a local without a cell stays unset).
template <class Report>
static inline uint8_t* PushCell(uint8_t* sp, const RValue* cell, bool missingStaysUnset, Report report) {
  sp -= 16;
  if (cell == nullptr || cell->Kind() == VALUE_UNSET) {
    if (!Code_ScriptObjectLibrary && !g_badRefsIgnored) report();
    const bool undefined = g_badRefsIgnored && (cell != nullptr || !missingStaysUnset);
    WrV(sp, undefined ? RValue_Undefined() : RValue_Unset());
    return sp;
  }
  CopyCellTo(sp, cell);
  return sp;
}

uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx) {
  int32_t id = static_cast<int32_t>(Rd<uint32_t>(operand) & 0x7FFFFFFu);
  RValue* cell = LocalCell(ctx->locals, id, false);
  return PushCell(sp, cell, true, [&] {
    VM_Error(ctx, "local variable %s(%d, %d) not set before reading it.", NameOf(ctx, -7, id), id,
             static_cast<int32_t>(0x80000000u));
  });
}

uint8_t* DoPushGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx) {
  int32_t id = static_cast<int32_t>(Rd<uint32_t>(operand) & 0x7FFFFFFu);
  RValue* cell = GlobalObject != nullptr ? GlobalObject->FindMemberById(id) : nullptr;
  if (GlobalObject != nullptr && GlobalObject->slots != nullptr && id >= 0 && id < GlobalObject->slotCount)
    cell = &GlobalObject->slots[id];
  return PushCell(sp, cell, false, [&] {
    VM_Error(ctx, "global variable name '%s' index (%d) not set before reading it.", NameOf(ctx, -5, id), id);
  });
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx) {
  int32_t id = static_cast<int32_t>(Rd<uint32_t>(operand) & 0x7FFFFFFu);
  RValue out = RValue_Unset();
  if (id >= BuiltinVar_Count()) {
    VM_Error(ctx, "DoPushBuiltin :: variable index is out of range %d max is %d", id, BuiltinVar_Count());
  } else {
    BuiltinVar_Get(nullptr, id, ARRAY_INDEX_NONE, &out);
  }
  sp -= 16;
  WrV(sp, out);
  return sp;
}

uint8_t* DoPushImmediate(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext*) {
  sp -= 4;
  Wr<int32_t>(sp, VM_Immediate(word));
  return sp;
}

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  const int t = VM_Type1(word);
  if (t > 6) return sp;
  const uint32_t imm = word & 0xFFFF;
  const int size = StackEntrySize(t);
  uint8_t* limit = reinterpret_cast<uint8_t*>(ctx->callRecord);
  if (imm & 0x8000) {
    const int c = static_cast<int>(imm & 0x7FF), s = static_cast<int>((imm >> 11) & 0xF);
    if (t != VMT_INT && t != VMT_VAR) {
      Runtime_FatalError("Argument type %d currently unhandled by DoDup swap mode", t);
      return sp;
    }
    const size_t top = static_cast<size_t>(c) * size, below = static_cast<size_t>(s) * size;
    if (sp + top + below > limit) {
      VM_Error(ctx, "DoDup :: Execution Error");
      return sp;
    }
    // The top c entries go under the s below them, in place (a count of 0 moves nothing).
    std::rotate(sp, sp + top, sp + top + below);
    return sp;
  }
  const int n = static_cast<int>(imm & 0x7FFF) + 1;
  const size_t bytes = static_cast<size_t>(n) * size;
  if (sp + bytes > limit) {
    VM_Error(ctx, "DoDup :: Execution Error");
    return sp;
  }
  sp = GrowFor(sp, ctx, static_cast<int64_t>(bytes) + kRoom);
  uint8_t* out = sp - bytes;
  std::memcpy(out, sp, bytes);
  if (t == VMT_VAR) {
    for (int k = 0; k < n; ++k) {
      RValue cell = RdV(sp + 16 * k);
      CopyCellTo(out + 16 * k, &cell);
    }
  } else if (t == VMT_STRING) {
    for (int k = 0; k < n; ++k) {
      CountedString* s = Rd<CountedString*>(sp + 8 * k);
      Wr<CountedString*>(out + 8 * k, s ? NewString(s->text, s->text ? std::strlen(s->text) : 0) : nullptr);
    }
  }
  return out;
}

}  // namespace vm
